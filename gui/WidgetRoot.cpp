/*
 * Keeps a widget's enabled, visible, opacity, cursor, position and size state and applies it
 * through the native view in m_pView. Position and size are caches: while a view is attached their
 * getters read the view and overwrite the stored value, and without one they answer what was last
 * stored. The setters that raise a change event store the new value first, so a listener that asks
 * the widget reads the new state.
 */
#include "gui/WidgetRoot.h"

#include <algorithm>
#include <cmath>

#include "gui/Cursor.h"
#include "gui/WidgetAdapter.h"
#include "gui/x11/OSXGUIUtils.h"

namespace Tarsk::GUI
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
namespace Native = OSXGUIUtils;

bool IsInKeyWindow(IObject* pObject)
{
    void* pWindow = pObject ? pObject->GetNativeWindow() : nullptr;
    return pWindow && Native::IsWindowKey(pWindow);
}

CWidgetRoot::CWidgetRoot() = default;

CWidgetRoot::~CWidgetRoot()
{
    // Listeners run while the view pointer and the cursor are still set, but the derived parts are
    // already destroyed, so virtual calls made from here reach this class's versions.
    m_DeletedEvent.Notify();
    m_pView = nullptr;
    delete m_pCursor;
    m_pCursor = nullptr;
}

void CWidgetRoot::SetEnabled(bool bEnabled)
{
    // Setting the same value again touches neither the view nor the listeners.
    if (bEnabled == m_bEnabled)
        return;
    m_bEnabled = bEnabled;
    Native::EnableView(m_pView, bEnabled);
    m_EnabledChangedEvent.Notify();
}

void* CWidgetRoot::GetNativeWindow()
{
    return m_pView ? Native::GetViewWindow(m_pView) : nullptr;
}

void CWidgetRoot::SetVisible(bool bVisible)
{
    if (bVisible == m_bVisible)
        return;
    m_bVisible = bVisible;
    Native::ShowView(m_pView, bVisible);
    m_VisibilityChangedEvent.Notify();
}

bool CWidgetRoot::IsShown()
{
    // Asks the view rather than m_bVisible, so a widget without a view is not shown even after
    // SetVisible(true).
    return m_pView && Native::IsViewVisible(m_pView);
}

void CWidgetRoot::SetPosition(const C2DPoint& position)
{
    m_Position = position;
    if (m_pView && GetPosition() != position)
    {
        Native::SetViewPosition(m_pView, position);
        // GetPosition above overwrote m_Position with the view's old place. Moving from (10, 10)
        // to (30, 40) would otherwise leave (10, 10) stored.
        m_Position = position;
    }
}

void CWidgetRoot::MoveBy(const Tarsk::Core::C2DVector& offset)
{
    // With a view, m_Position stays as it was until the next GetPosition reads the view.
    if (m_pView)
        Native::MoveViewBy(m_pView, offset.dx, offset.dy);
    else
        m_Position += offset;
}

C2DPoint CWidgetRoot::GetPosition()
{
    if (m_pView)
        m_Position = Native::GetViewPosition(m_pView);
    return m_Position;
}

C2DPoint CWidgetRoot::GetNativePosition()
{
    return m_pView ? Native::GetViewPosition(m_pView) : GetScreenPosition();
}

C2DPoint CWidgetRoot::GetScreenPosition()
{
    return m_pView ? Native::GetViewScreenPosition(m_pView) : m_Position;
}

void CWidgetRoot::BringToFront()
{
    Native::BringViewToFront(m_pView);
}

void CWidgetRoot::PlaceAbove(IWidget* pWidget)
{
    if (pWidget)
        Native::PlaceViewAbove(m_pView, pWidget->GetNativeHandle());
}

bool CWidgetRoot::IsTransparent()
{
    return !Native::IsViewOpaque(m_pView);
}

void CWidgetRoot::SetFocus(bool bFocus)
{
    if (!m_pView)
        return;
    if (bFocus)
        Native::FocusView(m_pView);
    // Giving the focus away has no native counterpart: the view keeps the keys until another takes them.
}

bool CWidgetRoot::HasFocus()
{
    return m_pView && Native::ViewHasFocus(m_pView);
}

void CWidgetRoot::SetOpacity(float opacity)
{
    // NaN passes through clamp and equals nothing, itself included, so without this each such call
    // would repaint and notify.
    if (std::isnan(opacity))
        opacity = 1.0f;
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (opacity == m_Opacity)
        return;
    m_Opacity = opacity;
    InvalidateAll();
    m_OpacityChangedEvent.Notify();
}

bool CWidgetRoot::HitTest(const C2DPoint& point)
{
    return m_pView && Native::ViewHitTest(m_pView, point);
}

void CWidgetRoot::SetCursor(const ICursor* pCursor)
{
    delete m_pCursor;
    m_pCursor = pCursor ? pCursor->Clone() : nullptr;
}

IWidget* CWidgetRoot::GetParent()
{
    return m_pView ? GetOrAdaptWidget(Native::GetParentView(m_pView)) : nullptr;
}

void CWidgetRoot::SetParent(IWidget* pParent)
{
    if (m_pView && pParent)
        Native::SetViewParent(m_pView, pParent->GetNativeHandle());
}

IWidgetIterator* CWidgetRoot::CreateChildrenIterator()
{
    return new CWidgetIterator(this);
}

void CWidgetRoot::DestroyNative()
{
    if (!m_pView)
        return;
    void* pView = m_pView;
    // Cleared before the view is destroyed, so calls that come back during the destruction find no
    // view and a nested DestroyNative returns at once.
    m_pView = nullptr;
    Native::DestroyView(pView);
}

void CWidgetRoot::SetSize(const C2DSize& size)
{
    m_Size = size;
    // Compares with the view directly, not through GetSize, which would overwrite the m_Size just
    // stored.
    if (m_pView && Native::GetViewSize(m_pView) != size)
        Native::SetViewSize(m_pView, size);
}

C2DSize CWidgetRoot::GetSize() const
{
    if (m_pView)
        m_Size = Native::GetViewSize(m_pView);
    return m_Size;
}

C2DSize CWidgetRoot::GetClientSize()
{
    return m_pView ? Native::GetViewSize(m_pView) : m_Size;
}

C2DRectangle CWidgetRoot::GetClientRect()
{
    return C2DRectangle(C2DPoint(), GetClientSize());
}

}  // namespace Tarsk::GUI
