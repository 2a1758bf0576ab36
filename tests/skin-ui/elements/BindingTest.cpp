/*
 * Checks how the elements handler links targets to a skin model's objects by id, and what becomes
 * of those links when the skin data is unloaded or cleared. The Bind calls come first and name
 * objects that do not exist yet; loading the markup then creates the objects, resolves the links
 * and logs those that fail. The factory lives only in an inner block, while the targets, the log
 * and the skin belong to the test or its fixture, so links are examined after the factory is gone.
 * Unload moves targets to the model's placeholders, whereas Clear alone can let a control go
 * without one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ElementsTestSupport.h"
#include "SkinEngine/ObjectKindTexts.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "datamodel/ParamControl.h"
#include "datamodel/ParamTextViewer.h"
#include "datamodel/ParamViewerConfig.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::CTestSkinWidget;
using ElementsTest::Texts;
using ElementsTest::TRecordingTarget;

namespace
{

// Builds the attributes a markup element would carry, so that the Bind methods can be called
// without parsing one. An empty list gives an element with no attributes.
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
        // Both ids are added by hand, before the markup is read, because nothing in this markup
        // refers to either object. The load returns false as soon as a link made beforehand fails,
        // even though the objects themselves are created.
        factory.GetHandler().GetModelBuilder().GetReferencedIds()->Add("s1");
        factory.GetHandler().GetModelBuilder().GetReferencedIds()->Add("a1");
        return factory.LoadString(
            R"(<SKIN><STRING id="s1" default="text"/><ACTION type="DisplayMessageBox" id="a1" message="hi"/></SKIN>)",
            nullptr);
    }
    int Count(const std::string& text)
    {
        // Compares whole messages and looks at errors only, so the result is the number of exact
        // repeats of the text.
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
    CoreUtilities::CMemMessageLog m_log;
    CSkinParser m_parser{&m_log};
    // Members are destroyed in reverse order of declaration, so the skin goes before the targets,
    // the log and the parser declared above it, and its release commands still find them alive.
    CTestSkinWidget m_skin{nullptr, &m_log};
    // Taken from m_skin and so declared after it. The same model is still used after Unload and
    // Clear, and for the next load.
    ISkinModel& m_model = *m_skin.skinData.GetModel();
};

TEST_F(Binding, LinksReportEachFailureAndUnloadReturnsEveryTargetToItsPlaceholder)
{
    {
        CSkinUIFactory factory(&m_log, &m_parser, &m_skin, nullptr, nullptr);
        CSkinUIElementsHandler& handler = factory.GetHandler();
        handler.BindParamById(&unknown, Attributes({{"param_id", "nope"}}));
        // The prefix makes the handler read "x_param_id", whose "s1" exists but is a string. If
        // the plain "param_id" were read instead, the error for "nope" would be counted twice
        // below.
        handler.BindParamById(&wrongKind, Attributes({{"x_param_id", "s1"}, {"param_id", "nope"}}), "x_");
        // With no attribute the id is empty, which is why the message expected for it starts
        // directly with the colon.
        handler.BindAction(&noId, Attributes({}));
        // With both attributes present, "action" wins and "action_id" is ignored, so this "nope"
        // adds no error either.
        handler.BindAction(&both, Attributes({{"action", "a1"}, {"action_id", "nope"}}));
        handler.BindString(&text, Attributes({{"string_id", "s1"}}));
        handler.BindConstString(&constText, Attributes({{"string_id", "s1"}}));
        EXPECT_FALSE(Load(factory));
    }
    EXPECT_EQ(Count("nope: Unknown identifier (object does not exist)."), 1);
    EXPECT_EQ(Count("s1: Unknown parameter identifier (wrong object type)."), 1);
    EXPECT_EQ(Count(": Unknown identifier (object does not exist)."), 1);
    // The closing error comes once per load, not once per failed link: three links failed here.
    EXPECT_EQ(Count("Fatal error: skin loading failed"), 1);

    // The objects can be found although the load returned false, so the links that did resolve
    // have something to point to.
    auto* a1 = FindObjectById<DataModel::Objects::IConstAction>(m_model.GetObjects(), "a1", false);
    auto* s1 = FindObjectById<DataModel::ICaptureString>(m_model.GetObjects(), "s1", false);
    ASSERT_NE(a1, nullptr);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(both.connected, a1);
    EXPECT_EQ(text.connected, s1);
    EXPECT_EQ(constText.connected, static_cast<DataModel::IConstCaptureString*>(s1));
    // A failed link connects nothing at load time, not even a placeholder; that comes with the
    // unload.
    EXPECT_EQ(unknown.connections + wrongKind.connections + noId.connections, 0);

    // The unload treats all six targets alike, whether their link had resolved or not, and gives
    // each the placeholder of its own kind.
    m_skin.skinData.Unload();
    EXPECT_EQ(unknown.connected, m_model.GetMissingParam());
    EXPECT_EQ(wrongKind.connected, m_model.GetMissingParam());
    EXPECT_EQ(noId.connected, m_model.GetMissingAction());
    EXPECT_EQ(both.connected, m_model.GetMissingAction());
    EXPECT_EQ(text.connected, m_model.GetMissingString());
    EXPECT_EQ(constText.connected, static_cast<DataModel::IConstCaptureString*>(m_model.GetMissingString()));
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
        // "s1" exists but is a string, so this link fails for its type while the other three fail
        // for an unknown id.
        handler.BindSurface(&surface, Attributes({{"surface_id", "s1"}}));
        handler.BindParamInfo(&config, Attributes({{"param_info_id", "gone"}}));
        EXPECT_FALSE(Load(factory));
    }
    // The parameter, the curve and the parameter info each log the same text for "gone", which
    // makes three.
    EXPECT_EQ(Count("gone: Unknown identifier (object does not exist)."), 3);
    EXPECT_EQ(Count("s1: Unknown read only surface identifier (wrong object type)."), 1);
    // The failed link leaves the config as it was built, with a null info, until the unload.
    EXPECT_EQ(config.GetParamInfo(), nullptr);

    m_skin.skinData.Unload();
    EXPECT_EQ(param.connected, static_cast<DataModel::IConstCaptureParam*>(m_model.GetMissingParam()));
    EXPECT_EQ(curve.connected, static_cast<DataModel::IConstCaptureCurve*>(m_model.GetMissingCurve()));
    EXPECT_EQ(surface.connected, static_cast<DataModel::IConstCaptureSurface*>(m_model.GetMissingSurface()));
    // The config now holds a pointer into the placeholder parameter, which belongs to the model.
    EXPECT_EQ(config.GetParamInfo(), &m_model.GetMissingParam()->GetInfo());
    config.SetParamInfo(nullptr);  // the placeholder goes with the model, before the fixture's config
}

// Controls that outlive their skin: an unload moves them to the placeholder; clearing the skin data lets
// them go of its objects without that move, closing a gesture still open, so that nothing points into
// the destroyed model. A target with no quiet form still goes to the placeholder.
TEST_F(Binding, ClearingTheSkinDataReleasesControlsWithoutThePlaceholder)
{
    // Counts the end-of-capture events; one instance listens to the parameter and another to the
    // control, because each has an event of its own.
    struct SCounter : public Core::ICommand
    {
        void Execute() override { ++count; }
        int count = 0;
    };
    // The same setup is taken down in two ways: by Clear alone, and by Unload followed by Clear.
    for (const bool unloadFirst : {false, true})
    {
        SCOPED_TRACE(unloadFirst ? "unload, then clear" : "clear");
        DataModel::Controls::CParamControl control(nullptr);
        DataModel::Controls::CParamTextControl textControl(nullptr);
        TRecordingTarget<DataModel::ICaptureParam> recording;
        SCounter paramEnds, controlEnds;
        {
            CSkinUIFactory factory(&m_log, &m_parser, &m_skin, nullptr, nullptr);
            CSkinUIElementsHandler& handler = factory.GetHandler();
            handler.GetModelBuilder().GetReferencedIds()->Add("p1");
            handler.BindParamById(&control, Attributes({{"param_id", "p1"}}));
            handler.BindParamById(&textControl, Attributes({{"param_id", "p1"}}));
            handler.BindParamById(&recording, Attributes({{"param_id", "p1"}}));
            ASSERT_TRUE(factory.LoadString(R"(<SKIN><PARAM id="p1" max="10" default="5"/></SKIN>)", nullptr))
                << testing::PrintToString(Texts(m_log));
        }
        auto* p1 = FindObjectById<DataModel::ICaptureParam>(m_model.GetObjects(), "p1", false);
        ASSERT_NE(p1, nullptr);
        ASSERT_EQ(control.GetParam(), p1);
        ASSERT_EQ(textControl.GetParam(), p1);
        ASSERT_EQ(recording.connected, p1);

        p1->GetEndCaptureEventProvider()->AddListener(&paramEnds);
        control.GetEndCaptureEventProvider()->AddListener(&controlEnds);
        // The gesture is left open on purpose, so that the release has a capture to end on p1.
        control.BeginCapture();
        ASSERT_TRUE(p1->IsCaptured());

        if (unloadFirst)
        {
            // Moving the control to the placeholder ends its open gesture, so the parameter and
            // the control each report one end of capture.
            m_skin.skinData.Unload();
            // An element released alone keeps working, on the placeholder.
            EXPECT_EQ(control.GetParam(), m_model.GetMissingParam());
            EXPECT_EQ(textControl.GetParam(), m_model.GetMissingParam());
            EXPECT_EQ(recording.connected, m_model.GetMissingParam());
            EXPECT_EQ(paramEnds.count, 1);
            EXPECT_EQ(controlEnds.count, 1);
            // The position now goes to the placeholder. The p1 object still exists at this point,
            // since its destruction waits for Clear, and its value is still the default 5.
            control.SetPosition(1);
            EXPECT_EQ(p1->GetValue(), 5);
            m_skin.skinData.Clear();
            // Its release ran with the unload: it stays on the placeholder, which goes with the model.
            control.SetParam(nullptr);
            textControl.SetParam(nullptr);
        }
        else
        {
            // Without an unload first, the controls end up with no parameter at all, while the
            // recording target, which has no quiet form, is moved to the placeholder.
            m_skin.skinData.Clear();
            EXPECT_EQ(control.GetParam(), nullptr);
            EXPECT_EQ(textControl.GetParam(), nullptr);
            EXPECT_FALSE(control.IsCaptured());
            // The open gesture is closed here too, and the control's own listeners hear of it
            // once.
            EXPECT_EQ(controlEnds.count, 1);
            EXPECT_EQ(recording.connected, m_model.GetMissingParam());
            // Let go of, not moved: nothing listens to the placeholder.
            auto* placeholderEvent =
                dynamic_cast<Core::CEventProvider*>(m_model.GetMissingParam()->GetValueChangedEventProvider());
            ASSERT_NE(placeholderEvent, nullptr);
            // A control moved to the placeholder and back off it could leave a listener behind;
            // zero shows that none is attached.
            EXPECT_EQ(placeholderEvent->GetListenersCount(), 0);
            // Usable, and destroyed cleanly, after the model's objects are gone.
            control.SetPosition(1);
            control.BeginCapture();
            control.EndCapture();
        }
        // The counters are declared after the control and so destroyed before it, so this listener
        // must come off first or the control would keep a pointer to a dead one. The listener on
        // p1 needs no removal, because p1 is already gone.
        control.GetEndCaptureEventProvider()->RemoveAllListeners(&controlEnds);
        m_log.Clear();
    }
}

}  // namespace
