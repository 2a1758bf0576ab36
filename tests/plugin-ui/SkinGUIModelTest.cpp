// The editor's skin model: what of the running plug-in and of the editor a loaded skin sees, and the
// failed loads. The editor opens in a window of a second X connection standing for the host's.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EditorInHostWindowFixture.h"
#include "OnScreenSupport.h"
#include "SkinEngine/SkinModel.h"
#include "StereoCoreFixture.h"
#include "core/Command.h"
#include "datamodel/Action.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "tests/support/XvfbServer.h"
#include "skin-ui/GUISkinWidget.h"

namespace PublicationTest
{
namespace
{

// Counts its runs.
struct SCountingCommand : Core::ICommand
{
    void Execute() override { ++runs; }
    int runs = 0;
};

// Fixture for the skin model tests. ConnectEditor() builds a core, connects the editor to it and
// hands over the things a skin may name; Find() and Get() then look into the loaded skin's model.
// A derived fixture changes only ModelDocument() to test against another core.
class SkinGUIModel : public CEditorInHostWindow
{
protected:
    // The core's plug-in model document; empty: none.
    virtual std::string ModelDocument() const { return std::string(); }

    void ConnectEditor() override
    {
        m_stereo = std::make_unique<SStereoCore>(ModelDocument());
        m_gui.Connect(&m_stereo->core->GetGUIConnections());
        // Each request is noted before its command is made, so a test can tell which setup
        // commands were asked for. The fixture keeps no pointer to the new command; a test reaches
        // it through the published action.
        m_gui.SetControlSetupCommandFactory([this](bool isOutput, int32_t index) -> Core::ICommand* {
            m_setupRequests.emplace_back(isOutput, index);
            return new SCountingCommand;
        });
        // The editor gets the addresses of fixture members, and a test compares the published
        // object with &m_undo, so the skin must see this very action and not a copy.
        m_gui.SetSkinAction("OpenMenu", &m_openMenu);
        m_gui.SetSkinAction("Undo", &m_undo);
    }

    // Null means either that no skin is loaded or that the loaded one lacks the id. A test that
    // expects null must therefore check separately that the load succeeded.
    Runtime::IDynamicObject* Find(const char* id)
    {
        return m_gui.GetSkinWidget() ? m_gui.GetSkinWidget()->GetModel().GetObjects().Find(id) : nullptr;
    }
    template <class T>
    T* Get(const char* id)
    {
        return Runtime::QueryInterface<T>(Find(id));
    }

    DataModel::Objects::CAction m_openMenu;
    DataModel::Objects::CAction m_undo;
    // One pair per factory call, in call order: {false, 0} is the request for input 0.
    std::vector<std::pair<bool, int32_t>> m_setupRequests;
};

TEST_F(SkinGUIModel, ASkinReferringToNoEditorIdentifierGetsOnlyThePluginObjectsItNames)
{
    ASSERT_TRUE(OpenWith(R"(<PARAM_TEXT_CONTROL param_id="dsp.input1"/>)"));
    EXPECT_NE(Get<DataModel::ICaptureParam>("dsp.input1"), nullptr);
    // The first two are set by ConnectEditor(), so they exist in the editor and are missing here
    // only because the skin does not name them. dsp.input2 is the neighbour of the one parameter
    // the skin does name.
    for (const char* id : {"OpenMenu", "Undo", "current_preset.name", "current_preset.modified",
                           "Show_dsp.input0_ControlSetup", "dsp.input2", "dsp.private_output0"})
        EXPECT_EQ(Find(id), nullptr) << id;
    EXPECT_TRUE(m_setupRequests.empty());
    EXPECT_EQ(m_gui.GetLoadedSkinFile().find("skin1.xml") != std::string::npos, true);
}

TEST_F(SkinGUIModel, ReferencedActionsSetupCommandsAndPresetObjectsArePublished)
{
    ASSERT_TRUE(OpenWith(R"(<INVISIBLE_ACTION_BUTTON action_id="Show_dsp.input0_ControlSetup" width="8" height="8"/>)"
                         R"(<INVISIBLE_ACTION_BUTTON action_id="Undo" width="8" height="8"/>)"
                         R"(<TEXT string_id="current_preset.name"/>)"
                         R"(<PARAM_TEXT param_id="current_preset.modified"/>)"));
    // Only the setup command the skin names is made.
    EXPECT_EQ(m_setupRequests, (std::vector<std::pair<bool, int32_t>>{{false, 0}}));
    auto* setup = Get<DataModel::Objects::IConstAction>("Show_dsp.input0_ControlSetup");
    ASSERT_NE(setup, nullptr);
    setup->Execute();
    // The action is run through its interface, then the count is read from the command inside the
    // concrete CAction. A count of 1 shows that the action passed the call on to the factory's
    // command exactly once.
    auto* command = dynamic_cast<SCountingCommand*>(
        dynamic_cast<DataModel::Objects::CAction*>(setup)->GetCommand());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->runs, 1);
    EXPECT_EQ(Get<DataModel::Objects::IConstAction>("Undo"), &m_undo);
    EXPECT_EQ(Find("OpenMenu"), nullptr);

    auto* name = Get<DataModel::IConstCaptureString>("current_preset.name");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->GetInfo().GetName(), "Preset Name");
    // The object was fetched before the name is set, so reading "Crunch" through the same pointer
    // shows that it is updated in place, without a new load.
    m_gui.SetCurrentPresetName("Crunch");
    EXPECT_STREQ(name->GetValue(), "Crunch");

    auto* modified = Get<DataModel::IConstCaptureParam>("current_preset.modified");
    ASSERT_NE(modified, nullptr);
    EXPECT_EQ(modified->GetInfo().GetType(), uint32_t(DataModel::Objects::kParamTypeBoolean));
    EXPECT_EQ(modified->GetValue(), 0.0);
    CCountingCommand count;
    modified->GetValueChangedEventProvider()->AddListener(&count);
    m_gui.SetChangedSincePresetLoaded(true);
    EXPECT_EQ(modified->GetValue(), 1.0);
    // Setting the same value again must not notify: true counts 1, the second true nothing, false
    // makes 2.
    m_gui.SetChangedSincePresetLoaded(true);
    m_gui.SetChangedSincePresetLoaded(false);
    EXPECT_EQ(modified->GetValue(), 0.0);
    EXPECT_EQ(count.count, 2);
    // The listener lives on this test's stack and the next load replaces the model's objects, so
    // it is taken off while both still exist.
    modified->GetValueChangedEventProvider()->RemoveAllListeners(&count);

    // The next load makes everything afresh: no object of the previous skin stays.
    ASSERT_TRUE(m_gui.BuildModelAndLoadSkin(WriteSkin("")));
    EXPECT_EQ(Find("Show_dsp.input0_ControlSetup"), nullptr);
    EXPECT_EQ(Find("current_preset.name"), nullptr);
}

TEST_F(SkinGUIModel, ASkinControlMovesThePluginParameterAndFollowsTheHost)
{
    ASSERT_TRUE(OpenWith(R"(<PARAM_TEXT_CONTROL param_id="dsp.input1"/>)"));
    auto* gain = Get<DataModel::ICaptureParam>("dsp.input1");
    ASSERT_NE(gain, nullptr);
    DataModel::ICaptureParam& host = m_stereo->inputs.At(1);
    // A change from the skin's side is expected at the host parameter at once, whereas the host's
    // change below arrives only after events have been pumped, hence the wait.
    gain->SetValue(12.0);
    EXPECT_EQ(host.GetValue(), 12.0);
    host.SetValue(-6.0);
    EXPECT_TRUE(PluginUITest::PumpUntil([&] { return gain->GetValue() == -6.0; }));
}

TEST_F(SkinGUIModel, FailedAttemptsAnswerFalseWithAReason)
{
    // Not open: nothing to load into.
    EXPECT_FALSE(m_gui.BuildModelAndLoadSkin(WriteSkin("")));
    EXPECT_EQ(m_gui.GetLoadLog().GetCountOfKind(Core::IMessageLog::kError), 1);

    ASSERT_TRUE(m_gui.Open(reinterpret_cast<void*>(m_host)));
    const std::string missing = m_stereo->root + "/nothing.xml";
    EXPECT_FALSE(m_gui.BuildModelAndLoadSkin(missing));
    EXPECT_EQ(m_gui.GetSkinWidget(), nullptr);
    // The skin's own report, then the editor's.
    EXPECT_GE(m_gui.GetLoadLog().GetCountOfKind(Core::IMessageLog::kError), 1);
    EXPECT_TRUE(m_gui.GetLoadedSkinFile().empty());

    const std::string broken = m_stereo->root + "/broken.xml";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the load reads it. The document stops inside a tag, which no XML parser may accept.
    std::ofstream(broken) << "<SKIN><TEXT value=";
    EXPECT_FALSE(m_gui.BuildModelAndLoadSkin(broken));
    EXPECT_EQ(m_gui.GetSkinWidget(), nullptr);
    EXPECT_FALSE(m_gui.BuildModelAndLoadSkin(""));

    // A good skin still loads afterwards, and gives the editor its size.
    ASSERT_TRUE(m_gui.BuildModelAndLoadSkin(WriteSkin("")));
    int32_t width = 0, height = 0;
    m_gui.GetSize(width, height);
    EXPECT_EQ(width, 120);
    EXPECT_EQ(height, 60);
}

// The built-in actions go with the connection: a skin that uses them is closed before they go, whether
// the editor is disconnected or connected again.
TEST_F(SkinGUIModel, ConnectingAgainOrDisconnectingClosesASkinThatUsesTheBuiltInActions)
{
    const char* buttons = R"(<INVISIBLE_ACTION_BUTTON action="Redo" width="10" height="10"/>)"
                          R"(<INVISIBLE_ACTION_BUTTON action="NextPreset" width="10" height="10"/>)";
    ASSERT_TRUE(OpenWith(buttons));
    // Without this check the closing below would prove little, as the skin might not hold the
    // action at all. ConnectEditor() sets no "Redo", so it comes from the editor itself.
    ASSERT_NE(Find("Redo"), nullptr);
    // The same connections again: even a reconnection that changes nothing must close the skin.
    m_gui.Connect(&m_stereo->core->GetGUIConnections());
    EXPECT_FALSE(m_gui.IsOpen());
    EXPECT_EQ(m_gui.GetSkinWidget(), nullptr);

    ASSERT_TRUE(OpenWith(buttons));
    ASSERT_NE(Find("NextPreset"), nullptr);
    m_gui.Connect(nullptr);
    EXPECT_FALSE(m_gui.IsOpen());
    EXPECT_EQ(m_gui.GetSkinWidget(), nullptr);
}

// The factory default skin (as it stands in the source tree) refers to every host parameter, both
// equaliser curves and the meters of the build it is loaded into, and its top bar to the presets, the
// preset's name and modified mark, undo, redo and the main menu.
TEST(FactoryDefaultSkin, RefersToEveryHostParameterBothEqualiserCurvesAndTheMeters)
{
    TARSK_REQUIRE_XVFB();
    const std::string skin = std::string(TARSK_TEST_DATA_DIR) + "/../../fulminor/factory/Skins/default.xml";
    // Every listed index lies below its build's count: at most 27 of 29, and 15 of 17. Indices
    // left out of a list are not checked either way.
    const struct
    {
        const char* privateOutputs;
        std::vector<int> meters;
    } builds[] = {{"29", {0, 2, 4, 5, 6, 8, 10, 12, 14, 15, 16, 18, 20, 22, 24, 25, 27}},
                  {"17", {0, 2, 3, 4, 6, 8, 9, 10, 12, 14, 15}}};
    for (const auto& build : builds)
    {
        SCOPED_TRACE(build.privateOutputs);
        AppEngine::CGUISkinWidget widget;
        widget.SetShowLoadingReport(false);
        // The define has to be set before the skin is parsed, since the references found depend on
        // it. A new widget for each build keeps the other build's value out.
        widget.SetSkinDefine("PLUGIN_PRIVATE_OUTPUT_PARAMS_COUNT", build.privateOutputs);
        const AppEngine::ISkinModelExposure* referenced = widget.PreParseSkin(skin.c_str());
        ASSERT_NE(referenced, nullptr);
        // Inputs 0 to 88 must be there and 89 must not, which fixes the end of the range. A new
        // host parameter means changing this bound and the check after the loop together.
        for (int i = 0; i < 89; ++i)
            EXPECT_TRUE(referenced->Contains(("dsp.input" + std::to_string(i)).c_str())) << i;
        EXPECT_FALSE(referenced->Contains("dsp.input89"));
        for (const char* curve : {"dsp.output_curve0", "dsp.output_curve15"})
            EXPECT_TRUE(referenced->Contains(curve)) << curve;
        for (int meter : build.meters)
            EXPECT_TRUE(referenced->Contains(("dsp.private_output" + std::to_string(meter)).c_str())) << meter;
        for (const char* id : {"PreviousPreset", "NextPreset", "OpenPresetsMenu", "current_preset.name",
                               "current_preset.modified", "Undo", "Redo", "OpenMenu"})
            EXPECT_TRUE(referenced->Contains(id)) << id;
    }
}

class SkinGUIPluginModel : public SkinGUIModel
{
protected:
    std::string ModelDocument() const override
    {
        // Both parameters are exposed, but the test's skin names only "amount", so the absence of
        // "hidden" comes from the skin's references and not from the flag. The default of 3 is not
        // zero, so a proxy that never received the model's value would be noticed.
        return R"(<MODEL id="plugin"><PARAM id="amount" max="10" default="3" exposed="true"/>)"
               R"(<PARAM id="hidden" max="10" exposed="true"/></MODEL>)";
    }
};

TEST_F(SkinGUIPluginModel, ThePluginModelsExposedObjectsReachTheSkinThroughProxies)
{
    ASSERT_TRUE(OpenWith(R"(<PARAM_TEXT_CONTROL param_id="plugin.amount"/>)"));
    auto* amount = Get<DataModel::ICaptureParam>("plugin.amount");
    ASSERT_NE(amount, nullptr);
    // The proxy may not hold the model's value right after the load, so events are pumped until it
    // reads 3.
    EXPECT_TRUE(PluginUITest::PumpUntil([&] { return amount->GetValue() == 3.0; }));
    EXPECT_EQ(Find("plugin.hidden"), nullptr) << "only what the skin refers to";
}

}  // namespace
}  // namespace PublicationTest
