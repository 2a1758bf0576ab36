/*
 * Implements the forwarding half of the input targets. An event that a handler does not override
 * climbs from target to parent target until one treats it or the chain ends, where it is dropped.
 * The native targets end such a chain differently: they pass the event's native message to the
 * widget's window procedure for the platform's own handling.
 */
#include "gui/InputTargets.h"

#include "gui/WidgetInterfaces.h"

namespace Tarsk::GUI
{

// Generates one forwarder per mouse operation. The event goes on by reference and unchanged, so
// its position is not converted for the parent target.
#define TARSK_FORWARD_MOUSE(Operation, EventType)          \
    void CMouseTarget::Operation(const EventType& event)   \
    {                                                       \
        if (m_pParent)                                      \
            m_pParent->Operation(event);                    \
    }

TARSK_FORWARD_MOUSE(OnLeftButtonDown, IMouseEvent)
TARSK_FORWARD_MOUSE(OnLeftButtonUp, IMouseEvent)
TARSK_FORWARD_MOUSE(OnLeftClick, IMouseEvent)
TARSK_FORWARD_MOUSE(OnLeftDoubleClick, IMouseEvent)
TARSK_FORWARD_MOUSE(OnRightButtonDown, IMouseEvent)
TARSK_FORWARD_MOUSE(OnRightButtonUp, IMouseEvent)
TARSK_FORWARD_MOUSE(OnRightClick, IMouseEvent)
TARSK_FORWARD_MOUSE(OnRightDoubleClick, IMouseEvent)
TARSK_FORWARD_MOUSE(OnMouseEnter, IMouseEvent)
TARSK_FORWARD_MOUSE(OnMouseMove, IMouseEvent)
TARSK_FORWARD_MOUSE(OnMouseHover, IMouseEvent)
TARSK_FORWARD_MOUSE(OnMouseLeave, IEvent)
TARSK_FORWARD_MOUSE(OnMouseDrag, IMouseEvent)
TARSK_FORWARD_MOUSE(OnMouseWheel, IMouseWheelEvent)

#undef TARSK_FORWARD_MOUSE

void CKeyboardTarget::OnKeyDown(const IKeyEvent& event)
{
    if (m_pParent)
        m_pParent->OnKeyDown(event);
}

void CKeyboardTarget::OnKeyUp(const IKeyEvent& event)
{
    if (m_pParent)
        m_pParent->OnKeyUp(event);
}

void CKeyboardTarget::OnCharacter(const IKeyEvent& event)
{
    if (m_pParent)
        m_pParent->OnCharacter(event);
}

bool CKeyboardTarget::WantsKey(const IKeyEvent& event)
{
    // A chain that ends without a taker answers false, which leaves the key to the platform.
    return m_pParent && m_pParent->WantsKey(event);
}

void CKeyboardTarget::OnFocusGained(const IEvent& event)
{
    if (m_pParent)
        m_pParent->OnFocusGained(event);
}

void CKeyboardTarget::OnFocusLost(const IEvent& event)
{
    if (m_pParent)
        m_pParent->OnFocusLost(event);
}

void CNativeMouseTarget::Default(const IEvent& event)
{
    // GetNativeEvent returns a reference even for events without a platform message, so only the
    // window procedure needs a null check.
    if (m_pWindowProc)
        m_pWindowProc->DefaultProc(event.GetNativeEvent());
}

void CNativeKeyboardTarget::Default(const IEvent& event)
{
    if (m_pWindowProc)
        m_pWindowProc->DefaultProc(event.GetNativeEvent());
}

}  // namespace Tarsk::GUI
