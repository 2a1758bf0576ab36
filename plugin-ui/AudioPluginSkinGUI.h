#pragma once
// The effect's user interface: a skin hosted by a skin widget inside the host's editor window. It loads
// the user's choice of skin and falls back on the factory default skin when that fails; the skin is
// loaded when the editor opens and unloaded when it closes. Everything here runs on the user-interface
// thread except the state-load bracket.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/EventProvider.h"
#include "core/MemMessageLog.h"
#include "plugin/CustomPluginGUI.h"
#include "plugin/GUIConnections.h"
#include "plugin/PluginGUI.h"

namespace Tarsk::GUI
{
class CIsolationWidget;
}

namespace Tarsk::AppEngine
{
class CGUISkinWidget;
class ISkinModelExposure;
}

namespace Tarsk::DataModel::Objects
{
class IConstAction;
class CAction;
}

namespace Tarsk::Audio::Plugin
{

class CAudioPluginSkinGUI : public virtual ICustomPluginGUI
{
public:
    static constexpr const char* kTypeId = ICustomPluginGUI::kSkinGUIClassId;

    CAudioPluginSkinGUI();
    ~CAudioPluginSkinGUI() override;

    CAudioPluginSkinGUI(const CAudioPluginSkinGUI&) = delete;
    CAudioPluginSkinGUI& operator=(const CAudioPluginSkinGUI&) = delete;

    void Connect(const IPluginGUIConnections* connections) override;
    Core::IEventProvider* GetStateChangedEvent() override { return &m_stateChangedEvent; }
    void BeginStateLoad() override { ++m_stateLoadDepth; }
    void EndStateLoad() override { --m_stateLoadDepth; }

    // The open skin's size; before any open, the size the default skin declares.
    void GetSize(int32_t& width, int32_t& height) const override;
    Core::IEventProvider* GetSizeChangedEvent() override { return &m_sizeChangedEvent; }
    // The parent is the host's native window id. False without one or when it is not a window.
    bool Open(void* parentView) override;
    void SetVisible(bool visible) override;
    void Close() override;
    void* GetNativeView() const override;
    void Idle() override;

    bool IsOpen() const { return m_root != nullptr; }
    // The skin file the next open loads (empty: the factory default).
    void SetSkinFile(const char* path) override;
    void SetHostedMode(bool hosted) override { m_hostedMode = hosted; }
    bool IsHostedMode() const { return m_hostedMode; }
    const std::string& GetSkinFile() const { return m_skinFile; }
    const std::string& GetLoadedSkinFile() const { return m_loadedSkinFile; }
    AppEngine::CGUISkinWidget* GetSkinWidget() const { return m_skin; }

    // One load attempt of a skin file into the open host view: the objects made for the previous skin
    // go, a fresh skin widget pre-parses the file, gets the plug-in's objects, the editor's actions and
    // the "current_preset." objects the skin refers to (nothing else), and loads it. False, with the
    // reason in the load log, when the editor is not open or the pre-parse or load failed.
    bool BuildModelAndLoadSkin(const std::string& path);
    // What the last load attempt reported.
    const CoreUtilities::CMemMessageLog& GetLoadLog() const { return m_loadLog; }

    // An editor action a skin may run under the identifier; published to a skin only when it refers to
    // it, in the order the actions were set. Not owned; a null action takes the identifier out.
    void SetSkinAction(const char* id, DataModel::Objects::IConstAction* action);
    // Makes the per-parameter MIDI and automation setup command of input or output number index (null:
    // none). Without a factory no setup command is published.
    using ControlSetupCommandFactory = std::function<Core::ICommand*(bool isOutput, int32_t index)>;
    void SetControlSetupCommandFactory(ControlSetupCommandFactory factory) { m_setupFactory = std::move(factory); }

    // The "current_preset." objects' sources; the setters notify only a change.
    const char* GetCurrentPresetName() const { return m_presetName.c_str(); }
    void SetCurrentPresetName(const char* name);
    Core::IEventProvider* GetPresetNameChangedEvent() { return &m_presetNameChangedEvent; }
    bool IsChangedSincePresetLoaded() const { return m_changedSincePresetLoaded; }
    void SetChangedSincePresetLoaded(bool changed);
    Core::IEventProvider* GetChangedSincePresetLoadedEvent() { return &m_changedSincePresetLoadedEvent; }

    // "version", "useDefault" and, for a chosen skin, "skinFile".
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    std::string DefaultSkinPath() const;
    void DestroyViews();
    // The skin widget and the objects made for its skin.
    void DestroySkin();
    AppEngine::CGUISkinWidget* CreateSkinWidget();
    void CollectSkinObjects(AppEngine::CGUISkinWidget& skin, const AppEngine::ISkinModelExposure& referenced,
                            std::vector<std::pair<std::string, DataModel::Objects::IConstAction*>>& actions);
    void OnDefaultInputMIDISettingsEdited();
    void OnDefaultOutputMIDISettingsEdited();

    CGUIConnections m_connections;
    bool m_connected = false;
    Core::CEventProvider m_stateChangedEvent;
    Core::CEventProvider m_sizeChangedEvent;
    std::atomic<int32_t> m_stateLoadDepth{0};
    GUI::CIsolationWidget* m_root = nullptr;    // owned
    AppEngine::CGUISkinWidget* m_skin = nullptr;  // owned
    uintptr_t m_hostWindow = 0;
    bool m_visible = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::string m_skinFile;
    std::string m_loadedSkinFile;
    CoreUtilities::CMemMessageLog m_loadLog;
    std::vector<std::pair<std::string, DataModel::Objects::IConstAction*>> m_skinActions;  // not owned
    ControlSetupCommandFactory m_setupFactory;
    // The setup actions made for the loaded skin; its model borrows them.
    std::vector<std::unique_ptr<DataModel::Objects::CAction>> m_skinObjects;
    bool m_hostedMode = false;
    std::string m_presetName;
    Core::CEventProvider m_presetNameChangedEvent;
    bool m_changedSincePresetLoaded = false;
    Core::CEventProvider m_changedSincePresetLoadedEvent;
    Core::TCommand<CAudioPluginSkinGUI> m_inputMIDIDefaultsEdited;
    Core::TCommand<CAudioPluginSkinGUI> m_outputMIDIDefaultsEdited;
};

// The plug-in's user interface, created with new for the plug-in description.
IPluginGUI* CreatePluginGUI();

}  // namespace Tarsk::Audio::Plugin
