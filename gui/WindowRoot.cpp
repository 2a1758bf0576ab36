/*
 * Keeps a window's requested state in fields and passes it to the native window when there is one.
 * Getters for position, title and size ask the native window first and refresh the field, since it
 * can change without these setters. The content widget is followed through two listeners: its size
 * drives the window's content area, and its deletion makes the window forget it.
 */
#include <algorithm>
#include <cmath>

#include "gui/WidgetRoot.h"
#include "gui/Window.h"
#include "gui/x11/OSXGUIUtils.h"

namespace Tarsk::GUI
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
namespace Native = OSXGUIUtils;

CWindowRoot::CWindowRoot()
    : m_ContentSizeListener(this, &CWindowRoot::OnContentSizeChanged),
      m_ContentDeletedListener(this, &CWindowRoot::OnContentDeleted)
{
}

CWindowRoot::~CWindowRoot()
{
    // The deleted event fires while the content pointer is still set, but the derived parts are
    // gone: GetContentWidget() is implemented in CWindowBase, so a listener must not call it.
    m_DefaultButtonManager.RemoveAllButtons();
    m_DeletedEvent.Notify();
    m_pNativeWindow = nullptr;
    if (IWidget* pContent = m_ContentWidget.Get())
    {
        Tarsk::Core::ICommand* pListener = &m_ContentSizeListener;
        pContent->GetSizeChangedEvent().RemoveAllListeners(pListener);
        // Both listeners have to go before the widget is released: deleting an owned widget fires
        // its deleted event, which would otherwise enter OnContentDeleted in the middle of Set.
        WatchContentDeletion(pContent, false);
    }
    m_ContentWidget.Set(nullptr, false);
}

void CWindowRoot::SetEnabled(bool bEnabled)
{
    if (bEnabled == m_bEnabled)
        return;
    m_bEnabled = bEnabled;
    m_EnabledChangedEvent.Notify();
}

void* CWindowRoot::GetNativeWindow()
{
    return m_pNativeWindow ? Native::GetOwningWindow(m_pNativeWindow) : nullptr;
}

void CWindowRoot::SetVisible(bool bVisible)
{
    if (bVisible == m_bVisible)
        return;
    // The field changes before the native call, so code reached from ShowWindow already reads the
    // new state; listeners hear of it last.
    m_bVisible = bVisible;
    if (m_pNativeWindow)
        Native::ShowWindow(m_pNativeWindow, bVisible);
    m_VisibilityChangedEvent.Notify();
}

bool CWindowRoot::IsShown()
{
    return m_pNativeWindow && Native::IsWindowVisible(m_pNativeWindow);
}

void CWindowRoot::SetPosition(const C2DPoint& position)
{
    m_Position = position;
    if (m_pNativeWindow && Native::GetWindowPosition(m_pNativeWindow) != position)
        Native::SetWindowPosition(m_pNativeWindow, position);
}

void CWindowRoot::MoveBy(const Tarsk::Core::C2DVector& offset)
{
    // With a window, m_Position is left alone and GetPosition() refreshes it later. Without one,
    // (10, 20) moved by (5, -5) is stored as (15, 15).
    if (m_pNativeWindow)
        Native::MoveWindowBy(m_pNativeWindow, offset.dx, offset.dy);
    else
        m_Position = C2DPoint(m_Position.x + offset.dx, m_Position.y + offset.dy);
}

C2DPoint CWindowRoot::GetPosition()
{
    if (m_pNativeWindow)
        m_Position = Native::GetWindowPosition(m_pNativeWindow);
    return m_Position;
}

void CWindowRoot::BringToFront()
{
    if (m_pNativeWindow)
        Native::ActivateWindow(m_pNativeWindow);
}

bool CWindowRoot::IsTransparent()
{
    return m_pNativeWindow && !Native::IsWindowOpaque(m_pNativeWindow);
}

void CWindowRoot::SetFocus(bool bFocus)
{
    // Nothing can be made "not key" on its own: focus goes elsewhere when another window takes it.
    if (bFocus && m_pNativeWindow)
        Native::MakeWindowKey(m_pNativeWindow);
}

bool CWindowRoot::HasFocus()
{
    return m_pNativeWindow && Native::IsWindowKey(m_pNativeWindow);
}

void CWindowRoot::SetOpacity(float opacity)
{
    // NaN must be caught first: clamp would let it through, and as it equals nothing, the check
    // below would never stop a repeat. A value of 1.7 becomes 1.0, which on a new window changes
    // nothing and fires no event.
    if (std::isnan(opacity))
        opacity = 1.0f;
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (opacity == m_Opacity)
        return;
    m_Opacity = opacity;
    if (m_pNativeWindow)
        Native::SetWindowAlpha(m_pNativeWindow, opacity);
    m_OpacityChangedEvent.Notify();
}

void CWindowRoot::SetTopMost()
{
    // No field remembers this request, so it has no effect before the window is created.
    if (m_pNativeWindow)
        Native::SetWindowTopMost(m_pNativeWindow);
}

void CWindowRoot::SetTitle(const char* title)
{
    m_Title = title ? title : "";
    if (m_pNativeWindow)
        Native::SetWindowTitle(m_pNativeWindow, m_Title.GetCString());
}

const char* CWindowRoot::GetTitle()
{
    if (m_pNativeWindow)
        Native::GetWindowTitle(m_pNativeWindow, m_Title);
    // The text belongs to m_Title, which a later SetTitle or GetTitle may rewrite; copy it to keep
    // it.
    return m_Title.GetCString();
}

void CWindowRoot::SetSize(const C2DSize& size)
{
    m_Size = size;
    if (m_pNativeWindow && Native::GetWindowSize(m_pNativeWindow) != size)
        Native::SetWindowSize(m_pNativeWindow, size);
}

C2DSize CWindowRoot::GetSize() const
{
    if (!m_pNativeWindow)
        return C2DSize();
    m_Size = Native::GetWindowSize(m_pNativeWindow);
    return m_Size;
}

void CWindowRoot::Destroy()
{
    if (m_pNativeWindow)
        Native::DestroyWindow(m_pNativeWindow);
}

C2DSize CWindowRoot::GetClientSize()
{
    return m_pNativeWindow ? Native::GetWindowClientSize(m_pNativeWindow) : C2DSize();
}

C2DRectangle CWindowRoot::GetClientRect()
{
    return m_pNativeWindow ? Native::GetWindowClientRect(m_pNativeWindow) : C2DRectangle();
}

void CWindowRoot::OnContentDeleted()
{
    m_ContentWidget.Detach();
}

void CWindowRoot::WatchContentDeletion(IWidget* pWidget, bool bWatch)
{
    auto* pRoot = dynamic_cast<CWidgetRoot*>(pWidget);
    if (!pRoot)
        return;
    // Removing first keeps a single registration when the same widget is watched twice. Widgets
    // not derived from CWidgetRoot have returned above and are not watched, so a borrowed one must
    // be taken out of the window before it is deleted.
    pRoot->GetDeletedEvent().RemoveAllListeners(&m_ContentDeletedListener);
    if (bWatch)
        pRoot->GetDeletedEvent().AddListener(m_ContentDeletedListener);
}

void CWindowRoot::OnContentSizeChanged()
{
    if (IWidget* pContent = m_ContentWidget.Get(); pContent && m_pNativeWindow)
        Native::SetWindowContentSize(m_pNativeWindow, pContent->GetSize());
}

}  // namespace Tarsk::GUI
