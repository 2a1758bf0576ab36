/*
 * Turns X11 events into the answers the framework's event objects give: default handling, key
 * codes, characters, modifier state, pointer positions and wheel steps. The native events re-send
 * their message through a superclass record and keep its answer, while the input events hold a
 * reference to a native event and compute each answer from its XEvent on demand, so both must
 * outlive them. Key translation goes through one Xlib lookup, used by both the code and the
 * character query. Click counting stands apart as one shared counter that compares each press with
 * the previous one.
 */
#include "gui/x11/OSXNativeEvents.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>

#include "gui/x11/X11Class.h"
#include "gui/x11/X11View.h"

namespace Tarsk::GUI
{

namespace Private
{

// Checks that the record responds before sending, and leaves the event's stored result untouched
// when it does not. KeepResult is virtual, so each event class decides what to retain of the
// answer.
void COSXNativeEvent::CallDefault(void* pSuperclass)
{
    auto* pClass = static_cast<CX11Class*>(pSuperclass);
    if (!pClass || !m_Selector || !pClass->RespondsToSelector(m_Selector))
        return;
    KeepResult(SendToClass(pClass, m_pReceiver, m_Selector, GetMessageArgument()));
}

void COSXNativeNSEvent::CallDefault(void* pSuperclass)
{
    // Both conditions must hold: an input message without its X event is not sent on even when
    // passing on is allowed.
    if (m_bPassOn && m_pEvent)
        COSXNativeEvent::CallDefault(pSuperclass);
}

// The answer travels as an integer that holds an object pointer. It replaces any result set
// earlier, so a SetResult meant to win must come after CallDefault.
void COSXNativeHitTestEvent::KeepResult(intptr_t result)
{
    m_pResult = CX11View::FromObject(reinterpret_cast<CX11Object*>(result));
}

namespace
{

unsigned int GetState(const XEvent* pEvent, bool* pbHasState = nullptr)
{
    bool bHas = true;
    unsigned int state = 0;
    // No X event has type 0, so a null event takes the default branch. The flag lets callers tell
    // an event with no modifiers held from one that carries no state at all.
    switch (pEvent ? pEvent->type : 0)
    {
    case KeyPress:
    case KeyRelease:
        state = pEvent->xkey.state;
        break;
    case ButtonPress:
    case ButtonRelease:
        state = pEvent->xbutton.state;
        break;
    case MotionNotify:
        state = pEvent->xmotion.state;
        break;
    case EnterNotify:
    case LeaveNotify:
        state = pEvent->xcrossing.state;
        break;
    default:
        bHas = false;
    }
    if (pbHasState)
        *pbHasState = bHas;
    return state;
}

bool IsModifierKeysym(KeySym keysym)
{
    return IsModifierKey(keysym) || keysym == XK_ISO_Level3_Shift || keysym == XK_ISO_Level5_Shift;
}

// The modifier bits a key sets, from the server's modifier map.
unsigned int GetKeyModifierMask(Display* pDisplay, unsigned int keycode)
{
    // The map is fetched from the server on each call, so a remapped keyboard is followed without
    // any cache to refresh.
    if (!pDisplay)
        return 0;
    XModifierKeymap* pMap = XGetModifierMapping(pDisplay);
    if (!pMap)
        return 0;
    unsigned int mask = 0;
    // The map has eight rows of max_keypermod keycodes, and the row number is the modifier's bit:
    // row 3 gives 1 << 3 = 8, which is Mod1Mask. Unused slots hold 0, so keycode 0 must not match.
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int k = 0; k < pMap->max_keypermod; ++k)
            if (pMap->modifiermap[modifier * pMap->max_keypermod + k] == keycode && keycode != 0)
                mask |= 1u << modifier;
    XFreeModifiermap(pMap);
    return mask;
}

// The key's symbol (with Shift and Num Lock applied) and its Latin-1 text.
KeySym LookupKey(const XEvent* pEvent, char* text, int textSize, int* pLength)
{
    // XLookupString takes a non-const event, so it works on a copy. It does not terminate the
    // text; callers must go by the length.
    XKeyEvent key = pEvent->xkey;
    KeySym keysym = NoSymbol;
    *pLength = XLookupString(&key, text, textSize, &keysym, nullptr);
    return keysym;
}

unsigned int ModifierMaskOfIndex(int32_t index)
{
    switch (index)
    {
    case ModifierAlt:
        return Mod1Mask;
    case ModifierShift:
        return ShiftMask;
    case ModifierControl:
        return ControlMask;
    default:
        return 0;
    }
}

}  // namespace

bool IsX11ModifierDown(const XEvent* pEvent, int32_t index)
{
    bool bHasState = false;
    const unsigned int state = GetState(pEvent, &bHasState);
    const unsigned int mask = ModifierMaskOfIndex(index);
    return bHasState && mask && (state & mask);
}

// The order of tests matters. Tab, Return, Escape, Backspace and Delete also yield a one-byte
// control character, so they have to be recognised by symbol before the final character test,
// which would otherwise report them as KeyCharacter.
int32_t GetX11KeyCode(const XEvent* pEvent)
{
    if (!pEvent || (pEvent->type != KeyPress && pEvent->type != KeyRelease))
        return KeyOther;
    char text[8];
    int length = 0;
    const KeySym keysym = LookupKey(pEvent, text, sizeof(text), &length);

    if (IsModifierKeysym(keysym))
    {
        // A modifier key is a change of flags: answer by the state after the event.
        unsigned int state = pEvent->xkey.state;
        // X reports the state before the event, so the key's own bit is added on a press and
        // removed on a release. Pressing Shift alone turns 0 into 1 and answers KeyShift;
        // releasing it with Alt still held turns 9 into 8 and answers KeyAlt.
        const unsigned int mask = GetKeyModifierMask(pEvent->xkey.display, pEvent->xkey.keycode);
        state = pEvent->type == KeyPress ? (state | mask) : (state & ~mask);
        // Alt wins when both are down. Control alone, or a release that leaves neither held,
        // answers KeyOther.
        if (state & Mod1Mask)
            return KeyAlt;
        if (state & ShiftMask)
            return KeyShift;
        return KeyOther;
    }

    switch (keysym)
    {
    case XK_Tab:
    // Shift+Tab commonly arrives as this symbol; the direction has to be read from the Shift
    // modifier.
    case XK_ISO_Left_Tab:
    case XK_KP_Tab:
        return KeyTab;
    case XK_Return:
    case XK_KP_Enter:
        return KeyReturn;
    case XK_Escape:
        return KeyEscape;
    case XK_space:
    case XK_KP_Space:
        return KeySpace;
    case XK_BackSpace:
        return KeyBackspace;
    case XK_Delete:
    case XK_KP_Delete:
        return KeyDelete;
    case XK_Up:
    case XK_KP_Up:
        return KeyUp;
    case XK_Down:
    case XK_KP_Down:
        return KeyDown;
    case XK_Left:
    case XK_KP_Left:
        return KeyLeft;
    case XK_Right:
    case XK_KP_Right:
        return KeyRight;
    case XK_Prior:
    case XK_KP_Prior:
        return KeyPageUp;
    case XK_Next:
    case XK_KP_Next:
        return KeyPageDown;
    case XK_Menu:
        return KeyAlt;
    // Keys without a meaning of their own for widgets.
    case XK_Print:
    case XK_Scroll_Lock:
    case XK_Pause:
    case XK_Sys_Req:
    case XK_Break:
    case XK_Select:
    case XK_Execute:
    case XK_Undo:
    case XK_Redo:
    case XK_Find:
    case XK_Help:
    case XK_Cancel:
    case XK_Clear:
        return KeyOther;
    // Navigation and function keys read as character keys (without a character).
    case XK_Home:
    case XK_End:
    case XK_Insert:
    case XK_Begin:
    case XK_KP_Home:
    case XK_KP_End:
    case XK_KP_Insert:
    case XK_KP_Begin:
        return KeyCharacter;
    default:
        break;
    }
    // Function keys produce no text, so the character test below would answer KeyOther for them.
    if ((keysym >= XK_F1 && keysym <= XK_F35) || (keysym >= XK_KP_F1 && keysym <= XK_KP_F4))
        return KeyCharacter;
    return GetX11KeyCharacter(pEvent) >= 0 ? KeyCharacter : KeyOther;
}

int32_t GetX11KeyCharacter(const XEvent* pEvent)
{
    if (!pEvent || (pEvent->type != KeyPress && pEvent->type != KeyRelease))
        return -1;
    char text[8];
    int length = 0;
    const KeySym keysym = LookupKey(pEvent, text, sizeof(text), &length);
    // The unsigned cast keeps upper Latin-1 non-negative: byte 0xE9 answers 233, not -23, which
    // GetX11KeyCode would take for no character.
    if (length == 1)
        return static_cast<unsigned char>(text[0]);
    // Characters beyond Latin-1 come as Unicode key symbols.
    if (length == 0 && (keysym & 0xFF000000) == 0x01000000)
        return static_cast<int32_t>(keysym & 0xFF);
    return -1;
}

namespace
{
// The X event's pointer position in the view that receives it; (0, 0) without a view or a pointer event.
Tarsk::Core::C2DPoint PointerPositionInReceiver(const COSXNativeNSEvent& nativeEvent)
{
    const XEvent* pEvent = nativeEvent.GetXEvent();
    CX11View* pView = CX11View::FromObject(nativeEvent.GetReceiver());
    if (!pEvent || !pView)
        return Tarsk::Core::C2DPoint();
    Tarsk::Core::C2DPoint point;
    switch (pEvent->type)
    {
    case ButtonPress:
    case ButtonRelease:
        point = Tarsk::Core::C2DPoint(pEvent->xbutton.x, pEvent->xbutton.y);
        break;
    case MotionNotify:
        point = Tarsk::Core::C2DPoint(pEvent->xmotion.x, pEvent->xmotion.y);
        break;
    case EnterNotify:
    case LeaveNotify:
        point = Tarsk::Core::C2DPoint(pEvent->xcrossing.x, pEvent->xcrossing.y);
        break;
    // Key events carry coordinates too, but they are not used here.
    default:
        return Tarsk::Core::C2DPoint();
    }
    // A view with a real window of its own gets the position in it; the others share their top
    // level's window.
    if (pView->GetX11Window() != 0 && pView->GetX11Window() == pEvent->xany.window)
        return point;
    return pView->ConvertFromTopLevel(point);
}
}  // namespace

Tarsk::Core::C2DPoint COSXMouseEvent::GetPosition() const
{
    return PointerPositionInReceiver(m_NativeEvent);
}

bool COSXMouseEvent::IsModifierKeyDown(int32_t index) const
{
    return IsX11ModifierDown(m_NativeEvent.GetXEvent(), index);
}

// Answers from the states given at construction, not from the X state, which for a press does not
// yet include the pressed button.
bool COSXMouseEvent::IsButtonDown(int32_t index) const
{
    if (!m_NativeEvent.GetXEvent())
        return false;
    switch (index)
    {
    case ButtonLeft:
        return m_bLeft;
    case ButtonRight:
        return m_bRight;
    case ButtonMiddle:
        return m_bThird;
    default:
        return false;
    }
}

bool COSXMouseEvent::IsAnyButtonDown() const
{
    for (int32_t index = 0; index <= 3; ++index)
        if (IsButtonDown(index))
            return true;
    return false;
}

Tarsk::Core::C2DPoint COSXMouseWheelEvent::GetPosition() const
{
    return PointerPositionInReceiver(m_NativeEvent);
}

int32_t COSXMouseWheelEvent::GetWheelDelta() const
{
    const XEvent* pEvent = m_NativeEvent.GetXEvent();
    // A wheel notch arrives as a press and a release; counting only the press keeps it to one
    // step.
    if (!pEvent || pEvent->type != ButtonPress)
        return 0;
    switch (pEvent->xbutton.button)
    {
    case Button4:
        return 1;
    case Button5:
        return -1;
    default:
        return 0;
    }
}

bool COSXMouseWheelEvent::IsModifierKeyDown(int32_t index) const
{
    return IsX11ModifierDown(m_NativeEvent.GetXEvent(), index);
}

int32_t COSXKeyEvent::GetKeyCode() const
{
    return GetX11KeyCode(m_NativeEvent.GetXEvent());
}

int32_t COSXKeyEvent::GetCharacter() const
{
    return GetX11KeyCharacter(m_NativeEvent.GetXEvent());
}

bool COSXKeyEvent::IsModifierKeyDown(int32_t index) const
{
    return IsX11ModifierDown(m_NativeEvent.GetXEvent(), index);
}

}  // namespace Private

CX11ClickCounter& CX11ClickCounter::Get()
{
    static CX11ClickCounter counter;
    return counter;
}

int32_t CX11ClickCounter::Press(uint32_t button, const void* pView, unsigned long timeMs, int32_t xRoot, int32_t yRoot)
{
    // X server time is 32-bit milliseconds and wraps: compare by difference.
    const uint32_t elapsed = static_cast<uint32_t>(timeMs) - static_cast<uint32_t>(m_Time);
    // The count test is what makes Reset work, since Reset leaves the other fields in place. The
    // view is compared by address only, so a new view at a reused address would continue the
    // series unless Reset was called.
    const bool bSameSeries = m_Count > 0 && button == m_Button && pView == m_pView && elapsed <= kMaxIntervalMs &&
                             std::abs(xRoot - m_X) <= kMaxDistance && std::abs(yRoot - m_Y) <= kMaxDistance;
    // The count has no upper limit. Each press becomes the reference for the next, so presses at x
    // 100, 104 and 108 in quick succession count 1, 2, 3 although the ends are 8 pixels apart.
    m_Count = bSameSeries ? m_Count + 1 : 1;
    m_Button = button;
    m_pView = pView;
    m_Time = timeMs;
    m_X = xRoot;
    m_Y = yRoot;
    return m_Count;
}

}  // namespace Tarsk::GUI
