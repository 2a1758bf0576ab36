#pragma once
// The effect's user interface: a skin hosted by a skin widget inside the host's editor window. It loads
// the user's choice of skin and falls back on the factory default skin when that fails; the skin is
// loaded when the editor opens and unloaded when it closes. Everything here runs on the user-interface
// thread except the state-load bracket.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/EventProvider.h"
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
    bool m_hostedMode = false;
};

// The plug-in's user interface, created with new for the plug-in description.
IPluginGUI* CreatePluginGUI();

}  // namespace Tarsk::Audio::Plugin
