/*
 * Hosts an effect's editor in a plain X window. Create opens the display and the window,
 * OpenEditor hands the window to the effect, Idle keeps the editor running and CloseEditor ends
 * it. The destructor only releases the window and the display and tells the effect nothing, so
 * CloseEditor comes first.
 */
#include "tools/EditorHostWindow.h"

#include <algorithm>

#include "tools/VSTHostEffect.h"

namespace Tarsk::Tools
{

CEditorHostWindow::~CEditorHostWindow()
{
    if (!m_display)
        return;
    if (m_window)
        XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

bool CEditorHostWindow::Create(std::string* error)
{
    if (m_display)
        return true;
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
    {
        if (error)
            *error = "cannot open the X display (is DISPLAY set?)";
        return false;
    }
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 640, 480, 0, 0, 0);
    XStoreName(m_display, m_window, "tarsk-vsthost");
    XSync(m_display, False);
    return true;
}

bool CEditorHostWindow::OpenEditor(CVSTHostEffect& effect, std::string* error)
{
    // Without a display this returns false and leaves the error text alone; with the editor
    // already open it returns true.
    if (!m_display || m_editorOpen)
        return m_editorOpen;
    if (!(effect.GetFlags() & effFlagsHasEditor))
    {
        if (error)
            *error = "the effect has no editor";
        return false;
    }
    ERect* rect = nullptr;
    effect.Dispatch(effEditGetRect, 0, 0, &rect);
    // An absent or empty rectangle keeps the 640 × 480 size, and larger sides are cut to 8192.
    if (rect && rect->right > rect->left && rect->bottom > rect->top)
        XResizeWindow(m_display, m_window, unsigned(std::min(rect->right - rect->left, 8192)),
                      unsigned(std::min(rect->bottom - rect->top, 8192)));
    XMapWindow(m_display, m_window);
    // Waits until the server has handled the requests, before the effect is given the window.
    XSync(m_display, False);
    if (effect.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(m_window)) == 0)
    {
        if (error)
            *error = "the effect refused to open its editor";
        XUnmapWindow(m_display, m_window);
        return false;
    }
    m_editorOpen = true;
    return true;
}

void CEditorHostWindow::Idle(CVSTHostEffect& effect, int times)
{
    for (int i = 0; i < times && m_editorOpen; ++i)
    {
        effect.Dispatch(effEditIdle);
        XSync(m_display, False);
    }
}

void CEditorHostWindow::CloseEditor(CVSTHostEffect& effect)
{
    if (!m_editorOpen)
        return;
    // The effect closes its editor while the window still exists.
    effect.Dispatch(effEditClose);
    m_editorOpen = false;
    XUnmapWindow(m_display, m_window);
    XSync(m_display, False);
}

}  // namespace Tarsk::Tools
