/*
 * Checks how targets are linked to objects of a skin model by the ids in their attributes. Links
 * are requested on the factory's handler before the skin is loaded, since the objects do not exist
 * yet, and loading resolves them and logs each failure. Unloading the skin data then connects
 * every target to the model's placeholder for its kind, including targets whose link failed. The
 * recording targets keep the last object connected and the number of connections, which the tests
 * compare with the model's own objects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ElementsTestSupport.h"
#include "SkinEngine/ObjectKindTexts.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/elements/SkinUIFactory.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "datamodel/ParamViewerConfig.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::CTestSkinWidget;
using ElementsTest::Texts;
using ElementsTest::TRecordingTarget;

namespace
{

// Builds the attribute set that an element in the skin text would carry, from name and value
// pairs.
Containers::CNamedAttributes Attributes(std::initializer_list<std::pair<const char*, const char*>> values)
{
    Containers::CNamedAttributes attributes;
    for (const auto& [name, value] : values)
        attributes.SetValue(name, value);
    return attributes;
}

class Binding : public ::testing::Test
{
protected:
    // The skin's model holds a string "s1" and an action "a1" (referenced, as the pre-parse of the
    // elements that bind them would have recorded).
    bool Load(CSkinUIFactory& factory)
    {
        factory.GetHandler().GetModelBuilder().GetReferencedIds()->Add("s1");
        factory.GetHandler().GetModelBuilder().GetReferencedIds()->Add("a1");
        return factory.LoadString(
            R"(<SKIN><STRING id="s1" default="text"/><ACTION type="DisplayMessageBox" id="a1" message="hi"/></SKIN>)",
            nullptr);
    }
    // Counts the errors whose whole text is equal to the given one. A partial match would also
    // count the message for "nope" when looking for the one that starts with the colon.
    int Count(const std::string& text)
    {
        const std::vector<std::string> errors = Texts(m_log, Core::IMessageLog::kError);
        return int(std::count(errors.begin(), errors.end(), text));
    }

    // The targets outlive the skin data, which runs its release commands when it goes.
    TRecordingTarget<DataModel::ICaptureParam> unknown, wrongKind;
    TRecordingTarget<DataModel::Objects::IConstAction> noId, both;
    TRecordingTarget<DataModel::ICaptureString> text;
    TRecordingTarget<DataModel::IConstCaptureString> constText;
    TRecordingTarget<DataModel::IConstCaptureParam> param;
    TRecordingTarget<DataModel::IConstCaptureCurve> curve;
    TRecordingTarget<DataModel::IConstCaptureSurface> surface;
    DataModel::Controls::CParamViewerConfig config{nullptr};
    // The log is declared before the parser and the skin, which keep its address, so it is
    // destroyed after them.
    CoreUtilities::CMemMessageLog m_log;
    CSkinParser m_parser{&m_log};
    CTestSkinWidget m_skin{nullptr, &m_log};
    // The tests go on using this reference after Unload, to compare the targets with the
    // placeholders.
    ISkinModel& m_model = *m_skin.skinData.GetModel();
};

TEST_F(Binding, LinksReportEachFailureAndUnloadReturnsEveryTargetToItsPlaceholder)
{
    {
        CSkinUIFactory factory(&m_log, &m_parser, &m_skin, nullptr, nullptr);
        CSkinUIElementsHandler& handler = factory.GetHandler();
        handler.BindParamById(&unknown, Attributes({{"param_id", "nope"}}));
        // The prefix selects "x_param_id", so "s1" is looked up and the plain "param_id" is
        // ignored. "s1" is a string, which gives the wrong type error.
        handler.BindParamById(&wrongKind, Attributes({{"x_param_id", "s1"}, {"param_id", "nope"}}), "x_");
        handler.BindAction(&noId, Attributes({}));
        // When both attributes are present, "action" wins over "action_id". Otherwise "nope" would
        // be reported twice instead of once.
        handler.BindAction(&both, Attributes({{"action", "a1"}, {"action_id", "nope"}}));
        handler.BindString(&text, Attributes({{"string_id", "s1"}}));
        handler.BindConstString(&constText, Attributes({{"string_id", "s1"}}));
        // A single failed link makes the load return false, yet the valid links are still made, as
        // the checks below show.
        EXPECT_FALSE(Load(factory));
    }
    EXPECT_EQ(Count("nope: Unknown identifier (object does not exist)."), 1);
    EXPECT_EQ(Count("s1: Unknown parameter identifier (wrong object type)."), 1);
    EXPECT_EQ(Count(": Unknown identifier (object does not exist)."), 1);
    EXPECT_EQ(Count("Fatal error: skin loading failed"), 1);

    // The factory is gone by now, and the objects are still found because the model holds them.
    auto* a1 = FindObjectById<DataModel::Objects::IConstAction>(m_model.GetObjects(), "a1", false);
    auto* s1 = FindObjectById<DataModel::ICaptureString>(m_model.GetObjects(), "s1", false);
    ASSERT_NE(a1, nullptr);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(both.connected, a1);
    EXPECT_EQ(text.connected, s1);
    EXPECT_EQ(constText.connected, static_cast<DataModel::IConstCaptureString*>(s1));
    // A failed link leaves its target untouched during loading; the placeholder comes only with
    // the unload.
    EXPECT_EQ(unknown.connections + wrongKind.connections + noId.connections, 0);

    // Runs the release commands, which replace every connected object by a placeholder before a
    // target could be left with a pointer to an object that is gone.
    m_skin.skinData.Unload();
    EXPECT_EQ(unknown.connected, m_model.GetMissingParam());
    EXPECT_EQ(wrongKind.connected, m_model.GetMissingParam());
    EXPECT_EQ(noId.connected, m_model.GetMissingAction());
    EXPECT_EQ(both.connected, m_model.GetMissingAction());
    EXPECT_EQ(text.connected, m_model.GetMissingString());
    EXPECT_EQ(constText.connected, static_cast<DataModel::IConstCaptureString*>(m_model.GetMissingString()));
    // The placeholder is a complete parameter with its own texts, so a target can still be asked
    // for its name after the unload.
    EXPECT_STREQ(unknown.connected->GetInfo().GetName(), "?");
    EXPECT_STREQ(unknown.connected->GetObjectInfo().GetComment(), "Parameter not found");
}

TEST_F(Binding, TargetsWhoseLinksAllFailedStillGoBackToThePlaceholders)
{
    {
        CSkinUIFactory factory(&m_log, &m_parser, &m_skin, nullptr, nullptr);
        CSkinUIElementsHandler& handler = factory.GetHandler();
        handler.BindConstParamById(&param, Attributes({{"param_id", "gone"}}));
        handler.BindCurve(&curve, Attributes({{"y_curve_id", "gone"}}), "y_");
        // "s1" exists but is no surface, so this link fails by type, while the other three fail
        // because "gone" does not exist.
        handler.BindSurface(&surface, Attributes({{"surface_id", "s1"}}));
        handler.BindParamInfo(&config, Attributes({{"param_info_id", "gone"}}));
        EXPECT_FALSE(Load(factory));
    }
    EXPECT_EQ(Count("gone: Unknown identifier (object does not exist)."), 3);
    EXPECT_EQ(Count("s1: Unknown read only surface identifier (wrong object type)."), 1);
    // The failed link leaves the config without parameter info until the unload.
    EXPECT_EQ(config.GetParamInfo(), nullptr);

    m_skin.skinData.Unload();
    EXPECT_EQ(param.connected, static_cast<DataModel::IConstCaptureParam*>(m_model.GetMissingParam()));
    EXPECT_EQ(curve.connected, static_cast<DataModel::IConstCaptureCurve*>(m_model.GetMissingCurve()));
    EXPECT_EQ(surface.connected, static_cast<DataModel::IConstCaptureSurface*>(m_model.GetMissingSurface()));
    // The config stores a pointer to the info inside the placeholder parameter, not the parameter
    // itself.
    EXPECT_EQ(config.GetParamInfo(), &m_model.GetMissingParam()->GetInfo());
    config.SetParamInfo(nullptr);  // the placeholder goes with the model, before the fixture's config
}

}  // namespace
