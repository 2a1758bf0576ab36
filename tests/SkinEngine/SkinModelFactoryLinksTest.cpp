/*
 * Builds each kind of link element from a small document and checks how values travel from sources
 * to targets. The fixture publishes the objects first; Build then wraps the element in a model,
 * parses it and reports success, and the tests change a source and read the target. Covered are
 * merging functions, formulas, trigger conditions, capture gestures, text formatting and timers,
 * along with the errors for bad input. Tests that build several times on the same identifiers
 * empty the model in between, which also ends the life of the objects they held pointers to.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "core/Command.h"
#include "core/MemMessageLog.h"
#include "datamodel/CaptureObjects.h"
#include "math/formula/FormulaCompiler.h"
#include "tests/support/ManualTimerProvider.h"

namespace
{

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using DataModel::Objects::CCaptureCurve;
using DataModel::Objects::CCaptureParam;
using DataModel::Objects::CCaptureString;

// A model whose objects are published before the document is read, as the plug-in publishes its own.
class SkinModelFactoryLinks : public ::testing::Test
{
protected:
    // Publishes a parameter and returns it for direct use; the model keeps it, so the pointer is
    // good only until DestroyObjects. The maximum is set before the value because a parameter
    // holds its value within its range.
    CCaptureParam* AddParam(const char* id, double value = 0.0)
    {
        auto* param = new CCaptureParam;
        param->GetInfo().SetMax(1);
        param->SetValue(value);
        EXPECT_TRUE(model.ExposeParam(id, param, nullptr, 1));
        return param;
    }

    // The formula must compile with x as its variable, since the result is used without a check.
    // The curve copies the function, so the compiled one may be freed on return.
    CCaptureCurve* AddCurve(const char* id, const char* formula)
    {
        auto* curve = new CCaptureCurve;
        std::unique_ptr<Math::IFunction> function(Math::CFormulaCompiler::CompileFunction(formula, "x"));
        curve->SetValue(*function);
        EXPECT_TRUE(model.ExposeCurve(id, curve, nullptr, 1));
        return curve;
    }

    CCaptureString* AddString(const char* id, const char* value)
    {
        auto* text = new CCaptureString;
        text->SetValue(value);
        EXPECT_TRUE(model.ExposeString(id, text, nullptr, 1));
        return text;
    }

    // The log is cleared first, so Errors afterwards speaks of this build alone. Parser and
    // factory are gone when the call returns, and the links must go on working without them. The
    // content is placed in XML as it stands, so special characters have to be escaped by the
    // caller.
    bool Build(const std::string& content)
    {
        log.Clear();
        CSkinParser parser(&log);
        CSkinModelFactory factory(&log, &parser, &model, nullptr);
        return parser.ParseString(("<MODEL>" + content + "</MODEL>").c_str());
    }

    std::vector<std::string> Errors() const
    {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
            if (log.GetRecords()[i].kind == Core::IMessageLog::kError)
                texts.push_back(log.GetRecords()[i].text.GetCString());
        return texts;
    }

    CoreUtilities::CMemMessageLog log;
    // The timers and the log are declared before the model, which holds their addresses, so they
    // are destroyed after it.
    TarskTest::CManualTimerProvider timers;
    CSkinModel model{&timers, nullptr, nullptr, &log};
};

// The unknown x makes the build fail but is left out of the merge and not counted as zero: (0.2 +
// 0.6) / 2 is 0.4, where three sources would give about 0.27. The later steps give (0.4 + 0.6) / 2
// = 0.5 and (0.4 + 1.0) / 2 = 0.7.
TEST_F(SkinModelFactoryLinks, AMultiLinkConnectsTheKnownSourcesAndReportsTheUnknownOne)
{
    CCaptureParam* a = AddParam("a", 0.2);
    CCaptureParam* b = AddParam("b", 0.6);
    CCaptureParam* t = AddParam("t");
    EXPECT_FALSE(Build(R"(<PARAM_MULTI_LINK from="a;x;b" to="t"/>)"));
    EXPECT_EQ(Errors(), std::vector<std::string>{"x: Unknown identifier (object does not exist)."});
    EXPECT_DOUBLE_EQ(t->GetValue(), 0.4) << "the two known sources are merged, with the mean";
    a->SetValue(0.4);
    EXPECT_DOUBLE_EQ(t->GetValue(), 0.5);
    b->SetValue(1.0);
    EXPECT_DOUBLE_EQ(t->GetValue(), 0.7);
}

// A comparison holds when each neighbouring pair satisfies it: 0.1 < 0.5 < 0.9 gives 1. Feeding
// the first result into the next comparison would instead test 1 < 0.9 and give 0. An unknown name
// falls back to the mean, (0.1 + 0.2 + 0.6) / 3 = 0.3, without failing the build.
TEST_F(SkinModelFactoryLinks, MuxFunctionsMergeTheSourcesInListOrder)
{
    const struct
    {
        const char* mux;
        double values[3];
        double merged;
    } cases[] = {
        {"&lt;", {0.1, 0.5, 0.9}, 1.0}, {"&lt;", {0.1, 0.9, 0.5}, 0.0}, {">=", {0.9, 0.9, 0.5}, 1.0},
        {"max", {0.1, 0.9, 0.5}, 0.9}, {"min", {0.3, 0.9, 0.5}, 0.3}, {"unknown", {0.1, 0.2, 0.6}, 0.3},
    };
    for (const auto& c : cases)
    {
        // Frees the identifiers, so that a, b, c and t can be published again with the values of
        // the next case.
        model.DestroyObjects();
        AddParam("a", c.values[0]);
        AddParam("b", c.values[1]);
        AddParam("c", c.values[2]);
        // The target starts at 0.75, which is not the result of any case, so a link that
        // transferred nothing would be noticed.
        CCaptureParam* t = AddParam("t", 0.75);
        EXPECT_TRUE(Build(std::string(R"(<PARAM_MULTI_LINK from="a;b;c" to="t" mux_function=")") + c.mux + "\"/>"))
            << c.mux;
        EXPECT_DOUBLE_EQ(t->GetValue(), c.merged) << c.mux << " " << c.values[1];
    }
}

// A change outside the bounds is dropped, not clamped: after 0.9 the target still holds 0.6 and
// not the upper bound of 0.75.
TEST_F(SkinModelFactoryLinks, TriggerBoundsLimitWhichSourceChangesAreCarriedOver)
{
    CCaptureParam* a = AddParam("a", 0.5);
    CCaptureParam* t = AddParam("t");
    EXPECT_TRUE(Build(R"(<PARAM_MULTI_LINK from="a" to="t" mux_function="max" trigger_min="0.25" trigger_max="0.75"/>)"));
    a->SetValue(0.6);
    EXPECT_DOUBLE_EQ(t->GetValue(), 0.6);
    a->SetValue(0.9);
    EXPECT_DOUBLE_EQ(t->GetValue(), 0.6) << "above trigger_max";
    a->SetValue(0.1);
    EXPECT_DOUBLE_EQ(t->GetValue(), 0.6) << "below trigger_min";
}

// With "modify" the target is left alone when the link is joined and follows the next change of a source.
TEST_F(SkinModelFactoryLinks, ModifyOnlyLinksWaitForTheNextSourceChange)
{
    // Single and multi links handle the condition in separate elements, so both are run through
    // the same steps.
    const char* const elements[] = {
        R"(<PARAM_LINK from="a" to="t" trigger_condition="modify"/>)",
        R"(<PARAM_MULTI_LINK from="a" to="t" trigger_condition="modify"/>)",
    };
    for (const char* element : elements)
    {
        model.DestroyObjects();
        CCaptureParam* a = AddParam("a", 0.5);
        CCaptureParam* t = AddParam("t", 0.25);
        EXPECT_TRUE(Build(element)) << element;
        EXPECT_EQ(t->GetValue(), 0.25) << element;
        a->SetValue(0.75);
        EXPECT_EQ(t->GetValue(), 0.75) << element;
    }
    model.DestroyObjects();
    AddParam("a", 0.5);
    CCaptureParam* t = AddParam("t", 0.25);
    // The contrast to the loop above: the target moves from 0.25 to 0.5 during the build, and the
    // unfamiliar condition is accepted without an error.
    EXPECT_TRUE(Build(R"(<PARAM_LINK from="a" to="t" trigger_condition="other"/>)"));
    EXPECT_EQ(t->GetValue(), 0.5) << "any other condition transfers at once";
}

TEST_F(SkinModelFactoryLinks, ALinkFormulaReplacesTheResponseCurve)
{
    AddParam("a", 0.5);
    CCaptureParam* t = AddParam("t");
    // Both a formula and a response curve are given, and the formula wins: 0.5 * 0.5 is 0.25. The
    // variable attribute names the letter the formula uses.
    EXPECT_TRUE(Build(R"(<PARAM_LINK from="a" to="t" formula="v*v" variable="v" response_curve="exp"/>)"));
    EXPECT_DOUBLE_EQ(t->GetValue(), 0.25);

    model.DestroyObjects();
    AddParam("a", 0.5);
    t = AddParam("t", 0.1);
    // The broken formula fails the build, but the link is still joined and passes the value
    // unchanged, which takes the target from 0.1 to 0.5.
    EXPECT_FALSE(Build(R"(<PARAM_LINK id="L" from="a" to="t" formula="v*("/>)"));
    EXPECT_EQ(Errors(), std::vector<std::string>{"Cannot create curve for link, invalid formula."});
    EXPECT_DOUBLE_EQ(t->GetValue(), 0.5) << "the link stays, with its previous transfer function";

    model.DestroyObjects();
    AddParam("a", 0.5);
    AddParam("b", 0.5);
    t = AddParam("t");
    // Both sources hold 0.5, so halving before or after taking the mean gives the same 0.25; the
    // order is not tested here.
    EXPECT_TRUE(Build(R"(<PARAM_MULTI_LINK from="a;b" to="t" formula="x/2"/>)"));
    EXPECT_DOUBLE_EQ(t->GetValue(), 0.25) << "the variable is x by default";
}

// The link names its target before the document has created it. This works only because
// identifiers are looked up when the model element closes, not when the link element is read.
TEST_F(SkinModelFactoryLinks, ACurveLinkFindsATargetPublishedAfterIt)
{
    CCaptureCurve* from = AddCurve("f", "2*x");
    CSkinParser parser(&log);
    CSkinModelFactory factory(&log, &parser, &model, nullptr);
    model.GetReferencedIds().Add("*");
    // An element after the link publishes its target, as an object element does.
    CCaptureCurve* late = nullptr;
    // Stands in for an object element: its method runs during parsing, publishes a new curve and
    // passes the pointer out through made. The returned result tells the parser whether the
    // element succeeded.
    struct CLate
    {
        CSkinModel* model;
        CCaptureCurve** made;
        bool Publish(const Containers::IConstNamedAttributes&)
        {
            *made = new CCaptureCurve;
            return model->ExposeCurve("late", *made, nullptr, 1);
        }
    } publisher{&model, &late};
    // Registered before parsing starts, since the handler is called as soon as the LATE element
    // opens.
    parser.RegisterOpenElementHandler(
        "LATE", new Core::TArgReturnCommand<CLate, bool, const Containers::IConstNamedAttributes&>(&publisher,
                                                                                                     &CLate::Publish));
    EXPECT_TRUE(parser.ParseString(R"(<MODEL><CURVE_LINK from="f" to="late"/><LATE/></MODEL>)"));
    ASSERT_NE(late, nullptr);
    EXPECT_DOUBLE_EQ(late->GetValue().Evaluate(3), 6.0);
    std::unique_ptr<Math::IFunction> square(Math::CFormulaCompiler::CompileFunction("x*x", "x"));
    // The link stays live after the build: the target follows from 2 * 3 = 6 to 3 * 3 = 9.
    from->SetValue(*square);
    EXPECT_DOUBLE_EQ(late->GetValue().Evaluate(3), 9.0);
    EXPECT_TRUE(Errors().empty());
}

// At 3 the sources give 6 and 3, hence 9, 18, 3 and 2 for the four operations, with the first
// source as the left operand. An unknown name or a missing attribute means the sum; a remainder
// would have given 0 instead of 9.
TEST_F(SkinModelFactoryLinks, CurveMultiLinksMergeWithTheNamedOperation)
{
    const struct
    {
        const char* mux;
        double atThree;
    } cases[] = {{"+", 9.0}, {"*", 18.0}, {"-", 3.0}, {"/", 2.0}, {"%", 9.0}, {nullptr, 9.0}};
    for (const auto& c : cases)
    {
        model.DestroyObjects();
        AddCurve("a", "2*x");
        AddCurve("b", "x");
        CCaptureCurve* t = AddCurve("t", "0");
        std::string element = R"(<CURVE_MULTI_LINK from="a;b" to="t")";
        if (c.mux)
            element += std::string(" mux_function=\"") + c.mux + "\"";
        EXPECT_TRUE(Build(element + "/>")) << (c.mux ? c.mux : "none");
        EXPECT_DOUBLE_EQ(t->GetValue().Evaluate(3), c.atThree) << (c.mux ? c.mux : "none");
    }
}

// Both ends take lists divided by semicolons, and each target receives the whole joined text. A
// change of one source joins all the pieces again.
TEST_F(SkinModelFactoryLinks, StringMultiLinksJoinWithTheirSeparator)
{
    AddString("a", "left");
    CCaptureString* b = AddString("b", "right");
    CCaptureString* t = AddString("t", "");
    CCaptureString* u = AddString("u", "");
    EXPECT_TRUE(Build(R"(<STRING_MULTI_LINK from="a;b" to="t;u" separator=" | "/>)"));
    EXPECT_STREQ(t->GetValue(), "left | right");
    b->SetValue("up");
    EXPECT_STREQ(u->GetValue(), "left | up");

    // The model is kept for this second build, so b still holds "up". Without a separator the
    // pieces follow each other directly.
    t = AddString("v", "");
    EXPECT_TRUE(Build(R"(<STRING_MULTI_LINK from="a;b" to="v"/>)"));
    EXPECT_STREQ(t->GetValue(), "leftup");
}

// The multi links keep an empty piece of their lists as an identifier; a missing end fails the element.
TEST_F(SkinModelFactoryLinks, MultiLinkListsAreLookedUpPieceByPiece)
{
    AddParam("a");
    AddParam("t");
    // "a;" splits into a and an empty piece. The empty one is looked up like any other, which is
    // why the message has no name before its colon.
    EXPECT_FALSE(Build(R"(<PARAM_MULTI_LINK from="a;" to="t"/>)"));
    EXPECT_EQ(Errors(), std::vector<std::string>{": Unknown identifier (object does not exist)."});
    // The missing attribute is the only error reported. That a is a parameter and not a string is
    // not mentioned, so the element is rejected before its sources are looked up.
    EXPECT_FALSE(Build(R"(<STRING_MULTI_LINK from="a"/>)"));
    EXPECT_EQ(Errors(), std::vector<std::string>{"STRING_MULTI_LINK: invalid link, missing to attribute."});
}

// A gesture on an object that is both a source and a target is relayed to the other targets only.
TEST_F(SkinModelFactoryLinks, AMultiLinkTargetThatIsAlsoASourceBeginsGesturesOnTheOthersOnly)
{
    CCaptureParam* a = AddParam("a");
    CCaptureParam* b = AddParam("b");
    CCaptureParam* c = AddParam("c");
    EXPECT_TRUE(Build(R"(<PARAM_MULTI_LINK from="a;b" to="a;b;c" mux_function="max"/>)"));
    // Counts the begin events of a. If the link relayed the gesture back to its own source, the
    // count would be 2.
    struct CCount
    {
        int count = 0;
        void Add() { ++count; }
    } beginsOnA;
    Core::TCommand<CCount> countBegins(&beginsOnA, &CCount::Add);
    a->GetBeginCaptureEventProvider()->AddListener(countBegins);
    a->BeginCapture();
    EXPECT_EQ(beginsOnA.count, 1) << "only the source's own gesture";
    EXPECT_TRUE(b->IsCaptured());
    EXPECT_TRUE(c->IsCaptured());
    // Ending the gesture on the source must release the others too; otherwise they would remain
    // captured.
    a->EndCapture();
    EXPECT_FALSE(b->IsCaptured());
    EXPECT_FALSE(c->IsCaptured());
    EXPECT_FALSE(a->IsCaptured());
    // The command is a local and the parameter lives on in the model, so it is removed before it
    // goes out of scope.
    a->GetBeginCaptureEventProvider()->RemoveAllListeners(&countBegins);
}

// The format ".3" gives three decimals, and the result takes the place of {value} in the content,
// so 0.5 becomes "0.500".
TEST_F(SkinModelFactoryLinks, AParamToStringLinkWritesTheFormattedValue)
{
    AddParam("a", 0.5);
    CCaptureString* t = AddString("t", "");
    EXPECT_TRUE(Build(R"(<PARAM_TO_STRING_LINK from="a" to="t" value_format=".3" content="{value}"/>)"));
    EXPECT_STREQ(t->GetValue(), "0.500");
    // The only error expected is the unknown target; the unusual format adds no message of its
    // own.
    EXPECT_FALSE(Build(R"(<PARAM_TO_STRING_LINK from="a" to="x" value_format="x"/>)"));
    const std::vector<std::string> errors = Errors();
    EXPECT_EQ(errors, std::vector<std::string>{"x: Unknown identifier (object does not exist)."});
}

TEST_F(SkinModelFactoryLinks, AnAnimatedLinkRunsOnTheModelsTimerWithItsPeriodAndDuration)
{
    CCaptureParam* a = AddParam("a", 0.5);
    CCaptureParam* t = AddParam("t");
    // Must precede the build, so that the period counts as referenced and can be found in the
    // model below.
    model.GetReferencedIds().Add("G.refresh_time_ms");
    EXPECT_TRUE(Build(R"(<PARAM_ANIMATED_LINK id="G" from="a" to="t" refresh_time_ms="20" duration_ms="0"/>)"));
    // The period comes from the attribute, and the timer is requested from the provider that was
    // given to the model.
    EXPECT_EQ(timers.GetOnlyPeriod(), 20);
    EXPECT_EQ(t->GetValue(), 0.5) << "a zero duration moves the target at once";
    // The test does not fire the timer at any point, so with a zero duration the new value has to
    // arrive within SetValue itself.
    a->SetValue(0.25);
    EXPECT_EQ(t->GetValue(), 0.25);
    auto* period = Runtime::QueryInterface<DataModel::ICaptureParam>(model.GetObjects().Find("G.refresh_time_ms"));
    ASSERT_NE(period, nullptr);
    // The published period is live: writing to it must replace the running timer's period, here 20
    // by 40, without another build.
    period->SetValue(40);
    EXPECT_EQ(timers.GetOnlyPeriod(), 40);
}

}  // namespace
