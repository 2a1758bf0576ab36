#pragma once
// The effect's user interface: a skin hosted by a skin widget inside the host's editor window. It loads
// the user's choice of skin and falls back on the factory default skin when that fails; the skin is
// loaded when the editor opens and unloaded when it closes. Everything here runs on the user-interface
// thread except the state-load bracket.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/EventProvider.h"
#include "plugin/GUIConnections.h"
#include "plugin/PluginGUI.h"

namespace Tarsk::GUI
{
class CIsolationWidget;
}

namespace Tarsk::AppEngine
{
class CGUISkinWidget;
}

namespace Tarsk::Audio::Plugin
{

class CPluginSettingsDialog;
class IConstMIDICCMessage;

class CAudioPluginSkinGUI : public virtual IPluginGUI
{
public:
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
    void SetSkinFile(const char* path) { m_skinFile = path ? path : ""; }
    const std::string& GetLoadedSkinFile() const { return m_loadedSkinFile; }
    AppEngine::CGUISkinWidget* GetSkinWidget() const { return m_skin; }

    // "version", "useDefault" and, for a chosen skin, "skinFile".
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    std::string DefaultSkinPath() const;
    bool LoadInto(const std::string& path);
    void DestroyViews();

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

    // MIDI and automation setup and the settings dialogs (AudioPluginSkinGUISettings.cpp).
public:
    // The per-parameter menu behind a skin's "Show_dsp.input<k>_ControlSetup" (and "dsp.output") action.
    class CMIDIAutomSetupCommand;
    // The setup command of input (output) parameter index for the loaded skin, owned by the caller and
    // deleted before the skin goes; null without MIDI settings, a skin or such a parameter.
    CMIDIAutomSetupCommand* CreateMIDIAutomSetupCommand(bool isOutput, int32_t index);
    // "Current Preset Settings" on a page (-1: the page the dialog remembers); only with MIDI settings
    // and an open skin.
    void ShowPresetSettings(int32_t page);
    // "Global Settings"; only with global settings and an open skin.
    void ShowGlobalSettings();
    void ResetPresetMIDISettings();
    void ClearInputDefaultsFlag();
    void ClearOutputDefaultsFlag();
    // The preset settings on the input (1) and output (2) page, and the two flag-clearing operations.
    Core::ICommand& GetInputSettingsCommand();
    Core::ICommand& GetOutputSettingsCommand();
    Core::ICommand& GetClearInputDefaultsCommand();
    Core::ICommand& GetClearOutputDefaultsCommand();
    // The settings dialog in its modal run; none otherwise.
    CPluginSettingsDialog* GetRunningSettingsDialog() const;

    // The skin choice and change tracking that the settings apply: minimal stand-ins (the section of the
    // same name in AudioPluginSkinGUISettings.cpp) until the editor's skin loading and state code takes
    // them over.
    bool IsUsingGlobalSkin() const;
    void SetUseGlobalSkin(bool useGlobal);
    // The skin file the editor shows (the global one while the global skin is used).
    const std::string& GetCurrentSkinPath() const;
    void SetCurrentSkinPath(const std::string& path);
    bool IsChangedSincePresetLoaded() const;
    void SetChangedSincePresetLoaded(bool changed);
    Core::IEventProvider* GetChangedSincePresetLoadedEvent();
    // Asks the history for a new point unless it is restoring; nothing without a history.
    void AddHistoryPoint();
    // Loads the current skin path (falling back on the factory skin) on the next turn of the user-
    // interface loop: the request may come from inside the skin that goes.
    void RequestSkinReload();
    // Runs the skin widget's state-change and edit-change listeners.
    Core::ICommand& GetRelayCommand();

private:
    struct SSettingsMembers;
    struct SSettingsMembersDeleter
    {
        void operator()(SSettingsMembers* members) const;
    };
    SSettingsMembers& Settings() const;
    // The skin's objects of the settings code go before the skin widget.
    void ReleaseSkinSettingsObjects();
    void ReloadSkinNow();
    void RunRelay();
    void ShowInputSettingsPage();
    void ShowOutputSettingsPage();
    mutable std::unique_ptr<SSettingsMembers, SSettingsMembersDeleter> m_pSettings;
};

// The plug-in's user interface, created with new for the plug-in description.
IPluginGUI* CreatePluginGUI();

}  // namespace Tarsk::Audio::Plugin
