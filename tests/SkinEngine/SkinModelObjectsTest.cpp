/*
 * Checks how the object elements of a skin's markup (parameters, curves, surfaces, strings,
 * properties and the value parameters that read curves and surfaces) become objects of the model.
 * Build parses a fragment in one of two ways: with everything referenced, or with a first pass
 * that runs the factory's pre-parse handlers ahead of the real one. Find then fetches an object by
 * the interface wanted, and Errors gives the logged errors of the latest build. The model lives as
 * long as one test, so repeated builds within a test add to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "core/MemMessageLog.h"
#include "datamodel/CaptureObjects.h"

namespace
{

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using Strings = std::vector<std::string>;

class SkinModelObjects : public ::testing::Test
{
protected:
    // With preParse the same text is parsed twice, and Build itself references nothing. Without it
    // "*" is added to the referenced ids, so each element is built whether or not something refers
    // to it. A failing first pass ends the build before any object is made.
    bool Build(const char* content, bool preParse)
    {
        log.Clear();
        CSkinParser parser(&log);
        CSkinModelFactory factory(&log, &parser, &model, nullptr);
        const std::string text = std::string("<MODEL>") + content + "</MODEL>";
        if (preParse)
        {
            // Handlers are reset before each registration, so that a pass runs with its own set
            // and not with that of the other pass.
            parser.ResetElementHandlers();
            factory.RegisterPreParseHandlers();
            if (!parser.ParseString(text.c_str()))
                return false;
            parser.ResetElementHandlers();
            factory.RegisterElementHandlers();
        }
        else
            model.GetReferencedIds().Add("*");
        return parser.ParseString(text.c_str());
    }

    Strings Errors() const
    {
        Strings texts;
        for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
            if (log.GetRecords()[i].kind == Core::IMessageLog::kError)
                texts.push_back(log.GetRecords()[i].text.GetCString());
        return texts;
    }

    template <class T>
    T* Find(const char* id)
    {
        return Runtime::QueryInterface<T>(model.GetObjects().Find(id));
    }

    // ValueToText hands over an array that the caller must release with delete[], so the text is
    // copied into the result first. A null text becomes an empty string.
    static std::string Format(const DataModel::Objects::IConstParamInfo& info, double value)
    {
        char* text = nullptr;
        info.GetValueToText()->ValueToText(&text, value);
        std::string result = text ? text : "";
        delete[] text;
        return result;
    }

    // Declared before the model, which keeps its address, so that it is destroyed after it.
    CoreUtilities::CMemMessageLog log;
    CSkinModel model{nullptr, nullptr, nullptr, &log};
};

// A boolean needs no limits in the markup: its range comes out as 0 to 1. The second parameter
// names no type and takes its range from min and max.
TEST_F(SkinModelObjects, ParamsTakeTheirDescriptorAndDefault)
{
    ASSERT_TRUE(Build(R"(<PARAM id="on" type="boolean" default="1"/><PARAM id="gain" min="-6" max="6" default="2"/>)",
                      false));
    auto* on = Find<DataModel::ICaptureParam>("on");
    auto* gain = Find<DataModel::ICaptureParam>("gain");
    ASSERT_NE(on, nullptr);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(on->GetInfo().GetMin(), 0.0);
    EXPECT_EQ(on->GetInfo().GetMax(), 1.0);
    EXPECT_EQ(on->GetValue(), 1.0);
    EXPECT_EQ(gain->GetInfo().GetMin(), -6.0);
    EXPECT_EQ(gain->GetValue(), 2.0);
}

TEST_F(SkinModelObjects, AnUnreferencedObjectIsNotMade)
{
    // The script would not compile: it is never looked at.
    ASSERT_TRUE(Build(R"(<PARAM id="p" on_value_changed_script="this is no script ("/><STRING id="s"/>
                         <CURVE id="c"/><PROPERTY id="q"/>)",
                      true));
    for (const char* id : {"p", "s", "c", "q"})
        EXPECT_EQ(model.GetObjects().Find(id), nullptr) << id;
    EXPECT_TRUE(Errors().empty());
}

// A new curve or surface is constant at its default, so any position gives the same value. The one
// value_format ".3" serves both axes of the curve: 0.25 reads "0.250" and 1.5 reads "1.500".
TEST_F(SkinModelObjects, CurvesAndSurfacesStartAsTheirDefaults)
{
    ASSERT_TRUE(Build(R"(<CURVE id="c" y_default="0.5" y_max="2" value_format=".3" name="Response"/>
                         <SURFACE id="s" z_default="0.25" z_max="1"/>)",
                      false));
    auto* curve = Find<DataModel::ICaptureCurve>("c");
    auto* surface = Find<DataModel::ICaptureSurface>("s");
    ASSERT_NE(curve, nullptr);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(curve->GetValue().Evaluate(0.1), 0.5);
    EXPECT_EQ(curve->GetValue().Evaluate(0.9), 0.5);
    EXPECT_STREQ(curve->GetInfo().GetName(), "Response");
    EXPECT_EQ(Format(curve->GetInfo().GetXInfo(), 0.25), "0.250");
    EXPECT_EQ(Format(curve->GetInfo().GetYInfo(), 1.5), "1.500");
    EXPECT_EQ(surface->GetValue().Evaluate(0.3, 0.7), 0.25);
}

TEST_F(SkinModelObjects, StringsAndPropertiesSucceedEvenWhenTheirIdIsTaken)
{
    ASSERT_TRUE(Build(R"(<STRING id="s" default="hello"/><PROPERTY id="q" name="Colour"/>)", false));
    auto* text = Find<DataModel::ICaptureString>("s");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetValue(), "hello");
    EXPECT_NE(Find<DataModel::ICaptureCustomProperty>("q"), nullptr);
    // The second build goes into the same model, where s is taken. It logs an error but still
    // returns true, and the first object stays with its text, so the pointer fetched earlier
    // remains usable.
    EXPECT_TRUE(Build(R"(<STRING id="s" default="again"/>)", false));
    EXPECT_EQ(Errors(), Strings{"'s' : this object identifier already exists, use another identifier."});
    EXPECT_STREQ(text->GetValue(), "hello");
}

// The sources stand before the parameters that read them. Because the curve and the surface are
// constant, the expected values do not depend on x; one parameter may serve as both x and y.
TEST_F(SkinModelObjects, ValueParamsReadTheirSourcesOnceLinked)
{
    ASSERT_TRUE(Build(R"(<CURVE id="c" y_default="0.75"/><PARAM id="x" default="0.5"/>
                         <CURVE_VALUE_PARAM id="v" curve_id="c" x_param_id="x"/>
                         <SURFACE id="s" z_default="0.125"/>
                         <SURFACE_VALUE_PARAM id="w" surface_id="s" x_param_id="x" y_param_id="x"/>)",
                      false));
    auto* v = Find<DataModel::IConstCaptureParam>("v");
    auto* w = Find<DataModel::IConstCaptureParam>("w");
    ASSERT_NE(v, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(v->GetValue(), 0.75);
    EXPECT_EQ(w->GetValue(), 0.125);
}

TEST_F(SkinModelObjects, ObjectElementsReportTheirFaults)
{
    // The last case shows that checking goes on after the first error: y_param_id is missing, and
    // the surface and x are still looked up and reported in that order.
    const struct
    {
        const char* element;
        Strings errors;
    } cases[] = {
        {R"(<PARAM/>)", {"Cannot create parameter, id field is empty."}},
        {R"(<CURVE id=""/>)", {"Cannot create curve, id field is empty."}},
        {R"(<SURFACE/>)", {"Cannot create surface, id field is empty."}},
        {R"(<STRING/>)", {"Cannot create string, id field is empty."}},
        {R"(<PROPERTY/>)", {"Cannot create property, id field is empty."}},
        {R"(<CURVE id="c1"/><CURVE_VALUE_PARAM id="v1" curve_id="c1"/>)", {"Cannot create curve, an id field is missing."}},
        {R"(<SURFACE_VALUE_PARAM id="w1" surface_id="nothing" x_param_id="x"/>)",
         {"Cannot create surface, an id field is missing.", "nothing: Unknown identifier (object does not exist).",
          "x: Unknown identifier (object does not exist)."}},
    };
    // The model is not emptied between cases, so those that name an object use identifiers of
    // their own (c1, v1, w1) to avoid clashes.
    for (const auto& c : cases)
    {
        EXPECT_FALSE(Build(c.element, false)) << c.element;
        EXPECT_EQ(Errors(), c.errors) << c.element;
    }
    // The value parameter without its x is there, bound to its curve.
    auto* v = Find<DataModel::IConstCaptureParam>("v1");
    ASSERT_NE(v, nullptr);
}

}  // namespace
