#pragma once
// The top-level window in which the load-plug-in action shows a hosted plug-in's editor. It opens the
// editor when its native window opens, keeps its content at the editor's size (an editor that resizes
// itself resizes the window; a size beyond the screen's work area is held to it), gives the editor an idle
// call every 50 ms while open, closes the editor when the window closes, and titles itself with a prefix
// followed by the plug-in's name. User-interface thread only.

#include <cstdint>

#include "core/CharString.h"
#include "core/Command.h"
#include "datamodel/ProductInfo.h"
#include "gui/Buttons.h"
#include "gui/WidgetInterfaces.h"
#include "plugin/PluginEditor.h"

namespace Tarsk::GUI
{
class CIsolationWidget;
}

namespace Tarsk::Audio::PluginHost
{

class CPluginEditorWindow : public GUI::CFrameWindow
{
public:
    // Title bar with close and minimise buttons, not resizable, zoom disabled.
    static constexpr uint32_t kWindowFlags = 35;
    static constexpr int32_t kIdlePeriodMs = 50;
    static constexpr const char* kLoadingTitle = "Loading...";
    static constexpr const char* kDefaultPluginName = "Plug-In";

    // Opens the window's editor when it opens and closes it when it closes; every other event goes on
    // to the window's default handling.
    class CWindowEvents : public GUI::CWidgetEventsTarget
    {
    public:
        explicit CWindowEvents(CPluginEditorWindow& window);
        bool OnOpen(const GUI::IWindowCreateEvent& event) override;
        void OnClose(const GUI::IEvent& event) override;

    private:
        CPluginEditorWindow& m_window;
    };

    CPluginEditorWindow();
    ~CPluginEditorWindow() override;
    CPluginEditorWindow(const CPluginEditorWindow&) = delete;
    CPluginEditorWindow& operator=(const CPluginEditorWindow&) = delete;

    // Closes the editor attached before (and its window), attaches this one (not owned) and creates the
    // native window over the parent window, which opens the editor. The name source is the hosted
    // plug-in's product information or null. False, without a window, for no editor or a failed creation.
    bool SetEditor(Plugin::IPluginEditor* editor, const DataModel::Objects::IConstProductInfo* nameSource,
                   void* parentWindow);
    void SetTitlePrefix(const char* text);
    // Closes the attached editor, then the native window.
    void Destroy() override;
    bool CreateInNativeWindow(void* pOwnerWindow) override;
    GUI::IWidgetEventsTarget* GetEventsTarget() override { return &m_events; }

    Plugin::IPluginEditor* GetEditor() const { return m_editor; }
    const char* GetTitlePrefix() const { return m_prefix.GetCString(); }
    const char* GetPluginName() const { return m_pluginName.GetCString(); }
    // The widget the editor's size is given to; none without a native window.
    GUI::IWidget* GetContentWidgetOfEditor() const;
    bool IsIdleRegistered() const { return m_idleCommand != nullptr; }
    // Whether the editor opened in the window when it was created last.
    bool IsEditorOpen() const { return m_editorOpen; }

private:
    bool OnWindowOpen();
    void OnWindowClose();
    void OnIdle();
    void OnEditorSizeChanged();
    // The size the window gives an editor that asks for this one: no more than the screen's work area holds
    // beside the window's frame. The editor keeps the size it asked for; what lies beyond is not shown.
    Core::C2DSize HeldToWorkArea(const Core::C2DSize& size);
    void ApplyTitle();
    void RemoveIdle();
    void DetachEditor();
    void DestroyEmbedding();

    Plugin::IPluginEditor* m_editor = nullptr;  // not owned
    Core::TCommand<CPluginEditorWindow> m_sizeListener;
    CWindowEvents m_events;
    Core::TCommand<CPluginEditorWindow>* m_idleCommand = nullptr;  // owned by the timer provider while there
    Core::CCharString m_prefix;
    Core::CCharString m_pluginName;
    GUI::CIsolationWidget* m_content = nullptr;  // owned by the window as its content widget
    bool m_editorOpen = false;
    // The native child window the editor is opened in (0: none).
    uintptr_t m_embedding = 0;
};

}  // namespace Tarsk::Audio::PluginHost
