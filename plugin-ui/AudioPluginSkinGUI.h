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

#include "core/EventProvider.h"
#include "plugin/GUIConnections.h"
#include "plugin/PluginGUI.h"

namespace Tarsk::GUI
{
class CIsolationWidget;
class IMenu;
}  // namespace Tarsk::GUI

namespace Tarsk::DataModel::Objects
{
class IConstAction;
}

namespace Tarsk::Containers
{
template <class T>
class IFolder;
template <class T>
class IVector;
}  // namespace Tarsk::Containers

namespace Tarsk::AppEngine
{
class CGUISkinWidget;
}

namespace Tarsk::Audio::Plugin
{

class IPreset;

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

    // ---- Presets, main menu, about box and web pages (AudioPluginSkinGUIPresets.cpp, AudioPluginSkinGUIMenu.cpp)
    // User-interface thread only. Each command does nothing without the interface it needs.
    void LoadPresetFile();
    void SaveCurrentPreset();
    void SavePresetAs();
    void SaveAsUserDefault();
    void ClearUserDefault();
    void NextPreset();
    void PreviousPreset();
    void CopyPreset();
    void PastePreset();
    bool CanPastePreset() const;
    void ApplyPreset(IPreset& preset);
    void SetProgramChangeChannel(int32_t channel);
    // "Preset_" + company + "_" + package + "_" + sub-folder (or the product's vendor and short name).
    std::string GetPresetClipboardType() const;
    // The path "Save" writes to: the current preset's file unless it is a factory preset; "" otherwise.
    std::string GetSaveablePresetPath() const;
    void OpenPresetsMenu();
    void FillPresetsMenu(GUI::IMenu& menu);
    void OpenMenu();
    void ShowAbout();
    void OpenSkinsWebPage();
    void OpenWebSite();
    void OpenManual();
    void OpenLegalInformation();

    // What the menus and the preset commands need of the rest of the editor (skin choice, settings
    // dialogs, change tracking, undo). Unset entries leave their part out: no skin entries, the global
    // skin in use, disabled skin and settings entries, no Undo and Redo entries, no flag to clear.
    struct SMenuHooks
    {
        std::function<void(GUI::IMenu&)> addSkinFolderItems;  // the skin entries with their separators
        std::function<void()> loadSkin;
        std::function<void()> useGlobalSkin;
        std::function<void()> saveAsGlobalSkin;
        std::function<bool()> isUsingGlobalSkin;
        std::function<void()> showPresetSettings;
        std::function<void()> showGlobalSettings;
        std::function<DataModel::Objects::IConstAction*()> undoAction;  // borrowed; null: none
        std::function<DataModel::Objects::IConstAction*()> redoAction;
        // Changed since preset loaded becomes false (notified when it was true).
        std::function<void()> clearChangedFlag;
        // Unset: the history records a step at once (when not restoring).
        std::function<void()> addHistoryPoint;
    };
    SMenuHooks& GetMenuHooks() { return m_menuHooks; }

private:
    // Programs are numbered as the core numbers program changes: every preset of a bank in list order,
    // however deep its folder (offset runs on through nested folders). Bank -1: no numbers. Both answer
    // the number of presets placed, nested ones included. keepAlive holds the list for the entries.
    int32_t FillFolderSubMenu(GUI::IMenu& menu, const Containers::IFolder<int>& folder,
                              Containers::IVector<IPreset>& list, int32_t bank, int32_t& offset,
                              const std::shared_ptr<const void>& keepAlive);
    int32_t FillFolderContent(GUI::IMenu& menu, const Containers::IFolder<int>& folder,
                              Containers::IVector<IPreset>& list, int32_t bank, int32_t& offset, bool topLevel,
                              const std::shared_ptr<const void>& keepAlive);
    void ClearPresetChangedFlag();
    void AddPresetHistoryPoint();
    void ShowPresetError(const char* text, const char* title) const;

    SMenuHooks m_menuHooks;
    // ---- end of presets and menus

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
};

// The plug-in's user interface, created with new for the plug-in description.
IPluginGUI* CreatePluginGUI();

}  // namespace Tarsk::Audio::Plugin
