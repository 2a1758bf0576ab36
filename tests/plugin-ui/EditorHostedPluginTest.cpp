// Skins of the effect's editor that host other plug-ins through "load_plugin_action" elements: the action
// is made and connected in the editor's skins, records its changes as edit gestures of the open skin and
// reaches the plug-in's preferences (the global model).

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "EditorInHostWindowFixture.h"
#include "SkinEngine/CustomActions.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "StereoCoreFixture.h"
#include "core/HistoryManager.h"
#include "hosting/LoadAudioPluginAction.h"
#include "hosting/LoadAudioPluginActionFactory.h"
#include "plugin-ui/AudioPluginModel.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin/CustomPropertySetup.h"
#include "tests/support/CountingHistory.h"
#include "tests/support/XvfbServer.h"
#include "skin-ui/GUISkinWidget.h"

namespace PublicationTest
{
namespace
{

class EditorHostedPlugin : public CEditorInHostWindow
{
protected:
    // The core's global model document; empty: none.
    virtual std::string GlobalModelDocument() const { return std::string(); }

    void ConnectEditor() override
    {
        const std::string global = GlobalModelDocument();
        m_stereo = std::make_unique<SStereoCore>(std::string(), [&global](const std::string& root) {
            if (global.empty())
                return;
            std::filesystem::create_directories(root + "/factory/Model");
            std::ofstream(root + "/factory/Model/global.model") << global;
        });
        m_record = dynamic_cast<const CGUIConnections&>(m_stereo->core->GetGUIConnections());
        m_record.m_history = &m_history;
        m_gui.Connect(&m_record);
    }

    AppEngine::CSkinModel& Model() { return m_gui.GetSkinWidget()->GetModel(); }
    Audio::PluginHost::CLoadAudioPluginAction* Action(const char* id)
    {
        auto* wrapper = dynamic_cast<AppEngine::CCustomActionWrapper*>(
            Runtime::QueryInterface<DataModel::Objects::IAction>(Model().GetObjects().Find(id)));
        return wrapper ? dynamic_cast<Audio::PluginHost::CLoadAudioPluginAction*>(wrapper->GetCustomAction())
                       : nullptr;
    }

    CGUIConnections m_record;
    TarskTest::CCountingHistory m_history;
};

// A slot for one hosted plug-in: the property, its name and the button that opens the action's menu.
const char* const kSlotSkin = R"(<PROPERTY id="slot"/><STRING id="slot_name"/>)"
                              R"(<ACTION type="load_plugin_action" id="loader" plugin_property_id="slot")"
                              R"( plugin_name_string_id="slot_name"/>)"
                              R"(<TEXT string_id="slot_name"/>)"
                              R"(<INVISIBLE_ACTION_BUTTON action_id="loader" width="8" height="8"/>)";

TEST_F(EditorHostedPlugin, ASkinOfTheEditorHostsAPluginThroughTheLoadPluginAction)
{
    ASSERT_TRUE(OpenWith(kSlotSkin));
    Audio::PluginHost::CLoadAudioPluginAction* action = Action("loader");
    ASSERT_NE(action, nullptr);
    // Connected: bound to the skin's property, it shows that no plug-in is loaded yet.
    auto* name = Runtime::QueryInterface<DataModel::ICaptureString>(Model().GetObjects().Find("slot_name"));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->GetValue(), Audio::PluginHost::CLoadAudioPluginAction::kNoPluginName);
    EXPECT_EQ(action->GetPluginValue(), nullptr);
    EXPECT_EQ(m_gui.GetLoadLog().GetCountOfKind(Core::IMessageLog::kError), 0);
    // The editor's own sample rate reaches the values the action makes.
    EXPECT_EQ(action->GetAudioSettings().sampleRate, 48000.0);

    // A skin without the element gets no such action, and the next skin of the editor can use it again.
    ASSERT_TRUE(m_gui.BuildModelAndLoadSkin(WriteSkin("")));
    EXPECT_EQ(Model().GetObjects().Find("loader"), nullptr);
    ASSERT_TRUE(m_gui.BuildModelAndLoadSkin(WriteSkin(kSlotSkin)));
    EXPECT_NE(Action("loader"), nullptr);
}

TEST_F(EditorHostedPlugin, AHostedChangeIsOneEditOfTheOpenSkin)
{
    Audio::PluginHost::IChangeBracket& bracket = m_gui.GetHostingChangeBracket();
    // Nothing open: nothing recorded, nothing breaks.
    bracket.BeginChange();
    m_gui.GetRelayCommand().Execute();
    bracket.EndChange();
    EXPECT_EQ(m_history.steps, 0);

    ASSERT_TRUE(OpenWith(kSlotSkin));
    m_history.steps = 0;
    // Nested brackets around the change command: one step when the outer one ends, and the preset is changed.
    bracket.BeginChange();
    bracket.BeginChange();
    m_gui.GetRelayCommand().Execute();
    bracket.EndChange();
    EXPECT_EQ(m_history.steps, 0);
    EXPECT_FALSE(m_gui.IsChangedSincePresetLoaded());
    bracket.EndChange();
    EXPECT_EQ(m_history.steps, 1);
    EXPECT_TRUE(m_gui.IsChangedSincePresetLoaded());

    // A bracket without a change records nothing; an unmatched end is ignored.
    bracket.BeginChange();
    bracket.EndChange();
    bracket.EndChange();
    EXPECT_EQ(m_history.steps, 1);

    // A change begun on a skin that went is not ended on the next one, whose own gestures still count.
    bracket.BeginChange();
    ASSERT_TRUE(m_gui.BuildModelAndLoadSkin(WriteSkin(kSlotSkin)));
    bracket.EndChange();
    EXPECT_EQ(m_history.steps, 1);
    bracket.BeginChange();
    m_gui.GetRelayCommand().Execute();
    bracket.EndChange();
    EXPECT_EQ(m_history.steps, 2);
}

class EditorHostedPluginWithPreferences : public EditorHostedPlugin
{
protected:
    std::string GlobalModelDocument() const override
    {
        return R"(<MODEL id="prefs"><STRING id="vst_folder" default="/opt/vst" exposed="true"/></MODEL>)";
    }
};

TEST_F(EditorHostedPluginWithPreferences, NewHostedValuesReachThePluginsGlobalModel)
{
    auto* models = dynamic_cast<Audio::Plugin::IAudioPluginModel*>(m_record.GetPluginModel());
    ASSERT_NE(models, nullptr);
    const AppEngine::ISkinModel* global = models->GetGlobalModel();
    ASSERT_NE(global, nullptr);
    const Audio::Plugin::ICustomPropertyModel* preferences = m_gui.GetHostingPropertyModel();
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->GetObjectsDictionary(), &global->GetObjects());
    EXPECT_EQ(preferences->GetThreadInvoker(), global->GetThreadInvoker());
    EXPECT_NE(preferences->GetObjectsDictionary()->Find("vst_folder"), nullptr);

    // Without a plug-in model there are no preferences to hand over.
    m_record.m_pluginModel = nullptr;
    m_gui.Connect(&m_record);
    EXPECT_EQ(m_gui.GetHostingPropertyModel(), nullptr);
}

TEST_F(EditorHostedPlugin, APluginModelWithoutAGlobalModelOffersNoPreferenceObjects)
{
    const Audio::Plugin::ICustomPropertyModel* preferences = m_gui.GetHostingPropertyModel();
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->GetObjectsDictionary(), nullptr);
    EXPECT_EQ(preferences->GetThreadInvoker(), nullptr);
}

}  // namespace
}  // namespace PublicationTest
