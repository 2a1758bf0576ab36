/*
 * Shows one plug-in editor at a time in a frame window. SetEditor attaches an editor and creates
 * the native window, whose open event travels through CWindowEvents to OnWindowOpen; there the
 * content view, the native child window and the idle timer are made and the editor is opened in
 * the child. Later size changes arrive through m_sizeListener and resize child and content
 * together. m_editorOpen pairs each successful Open with one Close, whichever of the closing paths
 * comes first, and the editor is closed before the child window it lives in is destroyed.
 */
#include "hosting/PluginEditorWindow.h"

#include "core/TimerProvider.h"
#include "gui/GUIUtils.h"
#include "gui/HostEmbedding.h"
#include "gui/IsolationWidget.h"

#include <algorithm>
#include <string>

namespace Tarsk::Audio::PluginHost
{

CPluginEditorWindow::CWindowEvents::CWindowEvents(CPluginEditorWindow& window)
    : GUI::CWidgetEventsTarget(&window.m_EventsHandler), m_window(window)
{
}

bool CPluginEditorWindow::CWindowEvents::OnOpen(const GUI::IWindowCreateEvent&)
{
    m_window.OnWindowOpen();
    // A window whose editor failed to open stays, at its size, rather than vanishing under the user: the
    // toolkit would close it on a false answer.
    return true;
}

void CPluginEditorWindow::CWindowEvents::OnClose(const GUI::IEvent&)
{
    m_window.OnWindowClose();
}

CPluginEditorWindow::CPluginEditorWindow()
    : m_sizeListener(this, &CPluginEditorWindow::OnEditorSizeChanged), m_events(*this), m_prefix(""), m_pluginName("")
{
}

CPluginEditorWindow::~CPluginEditorWindow()
{
    if (m_editor)
    {
        // The editor is not owned and may outlive this window, so it must let go of the listener,
        // a member of this object. Doing it before Close also keeps a size change during closing
        // from calling back.
        m_editor->GetSizeChangedEvent().RemoveAllListeners(&m_sizeListener);
        if (m_editorOpen)
            m_editor->Close();
        m_editorOpen = false;
        // With the pointer and the flag cleared, a close event raised by the base Destroy below
        // finds no editor to close again.
        m_editor = nullptr;
    }
    DestroyEmbedding();
    RemoveIdle();
    // The native window goes now, while this object's handlers still exist.
    GUI::CWindowBase::Destroy();
}

bool CPluginEditorWindow::CreateInNativeWindow(void* pOwnerWindow)
{
    if (!CreateWithFlags(pOwnerWindow, kWindowFlags))
        return false;
    RemoveWindowButton(kButtonZoom);
    return true;
}

void CPluginEditorWindow::DetachEditor()
{
    if (!m_editor)
        return;
    m_editor->GetSizeChangedEvent().RemoveAllListeners(&m_sizeListener);
    if (m_editorOpen)
        m_editor->Close();
    // Lowered before Destroy, which would otherwise close the editor a second time. The pointer is
    // cleared last.
    m_editorOpen = false;
    Destroy();
    m_editor = nullptr;
}

bool CPluginEditorWindow::SetEditor(Plugin::IPluginEditor* editor,
                                    const DataModel::Objects::IConstProductInfo* nameSource, void* parentWindow)
{
    // Returns at once when no editor is attached, so the two calls after it do the clean-up for
    // that case.
    DetachEditor();
    DestroyEmbedding();
    // A window left from a failed attachment goes too: each editor gets a window of its own.
    Destroy();
    m_editor = editor;
    if (!editor)
        return false;
    editor->GetSizeChangedEvent().AddListener(&m_sizeListener);
    // Stands in the title bar while the window is created and the editor opens; ApplyTitle
    // replaces it afterwards.
    SetTitle(kLoadingTitle);
    const bool created = CreateInNativeWindow(parentWindow);
    const char* name = nameSource ? nameSource->GetName() : nullptr;
    // Only a missing name source gives the default name. A source whose name is null gives an
    // empty one, and the title is then the prefix alone.
    m_pluginName = nameSource ? (name ? name : "") : kDefaultPluginName;
    ApplyTitle();
    // Tells of the native window only: it can be true although the editor failed to open, which
    // IsEditorOpen shows.
    return created;
}

void CPluginEditorWindow::SetTitlePrefix(const char* text)
{
    const char* value = text ? text : "";
    if (m_prefix == value)
        return;
    m_prefix = value;
    ApplyTitle();
}

void CPluginEditorWindow::ApplyTitle()
{
    const std::string title = std::string(m_prefix.GetCString()) + m_pluginName.GetCString();
    SetTitle(title.c_str());
}

void CPluginEditorWindow::Destroy()
{
    if (m_editor && m_editorOpen)
    {
        // Lowered before Close, so that a close event arriving meanwhile does not close the editor
        // again. The editor itself stays attached.
        m_editorOpen = false;
        m_editor->Close();
    }
    DestroyEmbedding();
    GUI::CFrameWindow::Destroy();
}

GUI::IWidget* CPluginEditorWindow::GetContentWidgetOfEditor() const
{
    return m_content;
}

bool CPluginEditorWindow::OnWindowOpen()
{
    m_editorOpen = false;
    m_content = nullptr;
    // The content of an earlier window went with its views.
    SetContentWidget(nullptr, false);
    if (m_editor)
    {
        // The content is a plain view of the editor's size; the window follows its size.
        auto* content = new GUI::CIsolationWidget;
        // The child window gets this full size and the content the held one. An editor 3000 wide
        // on a work area of 1920, leaving the frame aside, has a 3000 wide child in a 1920 wide
        // content.
        const Core::C2DSize size = m_editor->GetSize();
        const Core::C2DSize shown = HeldToWorkArea(size);
        content->SetPosition(Core::C2DPoint(0, 0));
        content->SetSize(shown);
        if (GUI::IWidget* root = GetContentWidget(); root && content->Create(root))
        {
            SetContentWidget(content, true);
            m_content = content;
        }
        else
            delete content;
        // The editor gets a native child window of its own, as in any host.
        m_embedding = GUI::HostEmbedding::CreateEmbeddingWindow(GetContentView(), size.width, size.height);
        if (m_embedding != 0 && m_editor->Open(reinterpret_cast<void*>(m_embedding)))
        {
            m_editorOpen = true;
            // The size is read again because an editor may change it while opening.
            OnEditorSizeChanged();
        }
    }
    if (System::ITimerProvider* timers = GetTimerProvider())
    {
        RemoveIdle();
        m_idleCommand = new Core::TCommand<CPluginEditorWindow>(this, &CPluginEditorWindow::OnIdle);
        if (!timers->AddTimer(kIdlePeriodMs, m_idleCommand))
        {
            // The provider did not take the command, so it is still owned here; the null pointer
            // makes IsIdleRegistered answer false.
            delete m_idleCommand;
            m_idleCommand = nullptr;
        }
    }
    return m_editorOpen;
}

void CPluginEditorWindow::OnWindowClose()
{
    // After Destroy the flag is already down and the child gone, so this part acts when the window
    // closes by another way.
    if (m_editor && m_editorOpen)
    {
        m_editorOpen = false;
        m_editor->Close();
    }
    DestroyEmbedding();
    RemoveIdle();
    m_content = nullptr;
}

void CPluginEditorWindow::RemoveIdle()
{
    if (!m_idleCommand)
        return;
    Core::ICommand* command = m_idleCommand;
    // Cleared before the removal, so the field never points at a command that has gone. Without a
    // provider nobody else can free it, hence the delete.
    m_idleCommand = nullptr;
    if (System::ITimerProvider* timers = GetTimerProvider())
        timers->RemoveTimer(command, true);
    else
        delete command;
}

void CPluginEditorWindow::OnIdle()
{
    if (m_editor)
        m_editor->Idle();
}

void CPluginEditorWindow::OnEditorSizeChanged()
{
    if (!m_editor)
        return;
    const Core::C2DSize size = m_editor->GetSize();
    if (m_embedding)
        GUI::HostEmbedding::SetEmbeddingWindowSize(m_embedding, size.width, size.height);
    if (m_content)
        m_content->SetSize(HeldToWorkArea(size));
}

Core::C2DSize CPluginEditorWindow::HeldToWorkArea(const Core::C2DSize& size)
{
    const Core::C2DRectangle area = GUI::GUIUtils::GetScreenWorkArea();
    if (area.IsEmpty())
        return size;
    // The frame the window manager adds, once it has told of it, takes its part of the area.
    const Core::C2DSize frame = GetSize();
    const Core::C2DSize client = GetClientSize();
    // With a frame of 1286 x 759 around a client area of 1280 x 720, the frame takes 6 x 39. On a
    // work area of 1920 x 1040 an editor of 2000 x 900 is then held to 1914 x 900. The lower limit
    // of 0 covers a frame size not yet known.
    const int32_t frameWidth = std::max(0, frame.width - client.width);
    const int32_t frameHeight = std::max(0, frame.height - client.height);
    // The inner max keeps the upper bound at 1 or more, since std::clamp requires that it is not
    // below the lower one.
    return Core::C2DSize(std::clamp(size.width, 1, std::max(1, area.size.width - frameWidth)),
                         std::clamp(size.height, 1, std::max(1, area.size.height - frameHeight)));
}

void CPluginEditorWindow::DestroyEmbedding()
{
    if (!m_embedding)
        return;
    const uintptr_t window = m_embedding;
    // Zeroed before the call, so a nested or repeated call returns at the check above.
    m_embedding = 0;
    GUI::HostEmbedding::DestroyEmbeddingWindow(window);
}

}  // namespace Tarsk::Audio::PluginHost
