// The native side of the text edit box: a view of the system text field class with its own one-line
// editor (caret, selection, keys through the input method, the clipboard), painted with the control look.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/Clipboard.h"
#include "core/TimerProvider.h"
#include "gui/Cursor.h"
#include "gui/GUIUtils.h"
#include "gui/TextEditBox.h"
#include "gui/graphics/Font.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/X11ControlLook.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11View.h"

namespace Tarsk::GUI::Widgets
{

using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using namespace Tarsk::GUI::Private;
namespace Look = Tarsk::GUI::Private::ControlLook;

namespace
{

constexpr const char* kTextFormat = "UTF8_STRING";
constexpr int32_t kBlinkMs = 500;
constexpr double kTextPadding = 4.0;

// UTF-8 bytes after the first of a character have the form 10xxxxxx. In C3 A9 the second byte
// gives A9 & C0 = 80, so it is one, while C3 & C0 = C0 marks a start.
bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Offsets in this editor count bytes and must sit at the start of a character or at the end of the
// text. In the bytes 61 C3 A9 the step from 1 passes 2, a continuation byte, and ends at 3.
int32_t NextBoundary(const std::string& text, int32_t offset)
{
    if (offset >= int32_t(text.size()))
        return int32_t(text.size());
    ++offset;
    while (offset < int32_t(text.size()) && IsContinuation(text[size_t(offset)]))
        ++offset;
    return offset;
}

// The mirror of NextBoundary: in 61 C3 A9 the step from 3 passes 2 and ends at 1. A combining
// accent is a character of its own for both.
int32_t PreviousBoundary(const std::string& text, int32_t offset)
{
    if (offset <= 0)
        return 0;
    --offset;
    while (offset > 0 && IsContinuation(text[size_t(offset)]))
        --offset;
    return offset;
}

// A measuring context for the field's font outside the paint pass.
struct SMeasure
{
    // The members are initialised in this order, so the surface exists when the context is made on
    // it, and both exist when the constructor sets the font.
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(pSurface);
    explicit SMeasure(const Tarsk::Graphics::IFont* pFont) { Look::SetFont(cr, pFont); }
    ~SMeasure()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(pSurface);
    }
    // A copy would destroy the same surface and context a second time.
    SMeasure(const SMeasure&) = delete;
    SMeasure& operator=(const SMeasure&) = delete;
};

// The input method of the connection, opened on first use; typed text comes through it as UTF-8.
struct SInputMethod
{
    // The connection that im was opened for, or was tried for: it is also set when the open
    // failed.
    Display* pDisplay = nullptr;
    XIM im = nullptr;
    bool bCloseListener = false;
};

// One state shared by all edit boxes, made on the first call.
SInputMethod& GetInputMethodState()
{
    static SInputMethod s_State;
    return s_State;
}

// Returns the method cached for this connection, or null. A failed XOpenIM is remembered through
// pDisplay, so it is not tried again with each key press; TypedText then takes its plain lookup.
XIM InputMethod(Display* pDisplay)
{
    SInputMethod& state = GetInputMethodState();
    // The flag keeps the listener from being added again when the connection changes. The listener
    // captures nothing and fetches the shared state itself, so it is valid for any later
    // connection.
    if (!state.bCloseListener)
    {
        // The method closes with the connection it was opened on.
        state.bCloseListener = true;
        CX11EventLoop::Get().AddCloseListener([](Display* pClosing) {
            SInputMethod& closing = GetInputMethodState();
            if (closing.im && closing.pDisplay == pClosing)
                XCloseIM(closing.im);
            if (closing.pDisplay == pClosing)
            {
                // Forgetting the connection as well makes the next key press open a new method,
                // even if a new connection gets the same address.
                closing.im = nullptr;
                closing.pDisplay = nullptr;
            }
        });
    }
    if (state.pDisplay != pDisplay)
    {
        if (state.im)
            XCloseIM(state.im);
        state.pDisplay = pDisplay;
        state.im = pDisplay ? XOpenIM(pDisplay, nullptr, nullptr, nullptr) : nullptr;
    }
    return state.im;
}

// The text a key press types, UTF-8; empty for keys that type nothing.
std::string TypedText(XKeyEvent& key)
{
    char buffer[64];
    KeySym keysym = 0;
    int length = 0;
    XIM im = InputMethod(key.display);
    // The context lives for this one key press and is bound to the window the key came from. The
    // chosen style leaves preedit and status text undrawn.
    XIC ic = im ? XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, key.window,
                            XNFocusWindow, key.window, nullptr)
                : nullptr;
    if (ic)
    {
        Status status = 0;
        length = Xutf8LookupString(ic, &key, buffer, int(sizeof(buffer)), &keysym, &status);
        XDestroyIC(ic);
        // Only these two results mean that the buffer holds text. On XBufferOverflow the returned
        // length is the size needed, which can exceed the buffer, so it must not reach the string
        // below.
        if (status != XLookupChars && status != XLookupBoth)
            length = 0;
    }
    else
    {
        // Without an input method: Latin-1 from the plain lookup, as UTF-8.
        char latin[16];
        const int n = XLookupString(&key, latin, int(sizeof(latin)), &keysym, nullptr);
        // Stops while two bytes are still free, since one Latin-1 character may need both.
        for (int i = 0; i < n && length + 2 < int(sizeof(buffer)); ++i)
        {
            const unsigned char c = static_cast<unsigned char>(latin[i]);
            if (c < 0x80)
                buffer[length++] = char(c);
            else
            {
                // Splits the code into its top two and low six bits: E9 becomes C0 | 3 = C3 and 80
                // | 29 = A9.
                buffer[length++] = char(0xC0 | (c >> 6));
                buffer[length++] = char(0x80 | (c & 0x3F));
            }
        }
    }
    std::string text(buffer, size_t(std::max(0, length)));
    // Control characters never become part of the text.
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
               text.end());
    return text;
}

bool SameColour(const uint8_t stored[3], uint8_t red, uint8_t green, uint8_t blue)
{
    return stored[0] == red && stored[1] == green && stored[2] == blue;
}

// Red sits in the lowest byte: 0xFF8040 is stored as 0x40, 0x80, 0xFF.
void StoreColour(uint8_t stored[3], uint32_t bgr)
{
    stored[0] = uint8_t(bgr & 0xFF);
    stored[1] = uint8_t((bgr >> 8) & 0xFF);
    stored[2] = uint8_t((bgr >> 16) & 0xFF);
}

}  // namespace

CTextEditBoxBase::CTextEditBoxBase(TTextObject* pTextObject)
    : m_pTextObject(pTextObject),
      m_TextCommand(this, &CTextEditBoxBase::OnTextObjectChanged),
      m_BlinkCommand(this, &CTextEditBoxBase::OnBlink)
{
    StoreColour(m_TextColor, OSXGUIUtils::GetSystemColor(kSystemColorText));
    StoreColour(m_BackgroundColor, OSXGUIUtils::GetSystemColor(kSystemColorTextBackground));
    StoreColour(m_EditBackgroundColor, OSXGUIUtils::GetSystemColor(kSystemColorTextBackground));
    // From here on a change of the value reaches OnTextObjectChanged, until the destructor removes
    // the listener.
    if (m_pTextObject)
        m_pTextObject->GetValueChangedEventProvider()->AddListener(&m_TextCommand);
    // The cursor held so far is replaced by the text cursor, so it has to be freed first.
    delete m_pCursor;
    m_pCursor = new CCursor(OSXGUIUtils::CreateStandardCursor(kCursorIBeam));
    SetSize(C2DSize(75, 23));
    SetCanBecomeKeyView(true);
}

CTextEditBoxBase::~CTextEditBoxBase()
{
    // The blink command is a member of this object, so the timer must let go of it before it is
    // destroyed. The same holds for the text listener below.
    if (Tarsk::System::ITimerProvider* pTimers = GetTimerProvider())
        pTimers->RemoveTimer(&m_BlinkCommand, false);
    if (m_pTextObject)
    {
        Tarsk::Core::ICommand* pCommand = &m_TextCommand;
        m_pTextObject->GetValueChangedEventProvider()->RemoveListener(pCommand, false);
        // An edit still open is not written, but its BeginCapture needs the matching EndCapture.
        if (m_bEditing)
            m_pTextObject->EndCapture();
    }
    delete m_pFont;
    m_pFont = nullptr;
}

void CTextEditBoxBase::OnTextObjectChanged()
{
    InvalidateAll();
}

// Besides the redraw, this brings the field in line with the text object. m_bInRedraw stops a
// nested call that arrives while the field is being reloaded.
void CTextEditBoxBase::InvalidateAll()
{
    CWidget::InvalidateAll();
    // A refused text stays until the user changes it.
    if (m_bInRedraw || !m_pView || !m_pTextObject || m_bRefused)
        return;
    m_bInRedraw = true;
    const char* text = m_pTextObject->GetValue();
    // The null test must come first, as a string cannot be compared with a null pointer. CleanLine
    // may alter the text, and then the field differs from the value each time and is simply loaded
    // again.
    if (!text || m_Field != text)
    {
        m_Field = Look::CleanLine(text);
        // The new text may be shorter than the old one. The selection is dropped, since its
        // offsets belonged to the old text.
        m_Caret = m_Anchor = std::min<int32_t>(m_Caret, int32_t(m_Field.size()));
        m_Caret = m_Anchor = PreviousBoundary(m_Field, NextBoundary(m_Field, m_Caret));
        if (m_Caret > int32_t(m_Field.size()))
            m_Caret = m_Anchor = int32_t(m_Field.size());
        KeepCaretVisible();
        Repaint();
    }
    m_bInRedraw = false;
}

bool CTextEditBoxBase::Create(IWidget* pParent)
{
    if (!pParent ||
        !CreateView(pParent->GetNativeHandle(), OSXGUIUtils::GetClassByName(kX11TextFieldClassName), "CTextEditBoxBase"))
        return false;
    // Loads the current value and puts the caret behind it; a field without a text object starts
    // empty.
    m_Field = Look::CleanLine(m_pTextObject ? m_pTextObject->GetValue() : "");
    m_Caret = m_Anchor = int32_t(m_Field.size());
    m_Scroll = 0;
    m_bEdited = false;
    KeepCaretVisible();
    Repaint();
    return true;
}

// The anchor is the end that stays put and the caret the end that moves, so either can be the
// smaller. Equal offsets mean that nothing is selected.
int32_t CTextEditBoxBase::GetSelectionStart() const
{
    return std::min(m_Caret, m_Anchor);
}

int32_t CTextEditBoxBase::GetSelectionEnd() const
{
    return std::max(m_Caret, m_Anchor);
}

// The caret goes to the end, so a text wider than the field scrolls to show its tail.
void CTextEditBoxBase::SelectAll()
{
    m_Anchor = 0;
    m_Caret = int32_t(m_Field.size());
    KeepCaretVisible();
    Repaint();
}

void CTextEditBoxBase::SetShowEdges(bool bShow)
{
    m_bShowEdges = bShow;
    Repaint();
}

void CTextEditBoxBase::SetTextColor(uint8_t red, uint8_t green, uint8_t blue)
{
    if (SameColour(m_TextColor, red, green, blue))
        return;
    m_TextColor[0] = red, m_TextColor[1] = green, m_TextColor[2] = blue;
    Repaint();
}

void CTextEditBoxBase::SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue)
{
    if (SameColour(m_BackgroundColor, red, green, blue))
        return;
    m_BackgroundColor[0] = red, m_BackgroundColor[1] = green, m_BackgroundColor[2] = blue;
    Repaint();
}

void CTextEditBoxBase::SetEditBackgroundColor(uint8_t red, uint8_t green, uint8_t blue)
{
    m_EditBackgroundColor[0] = red, m_EditBackgroundColor[1] = green, m_EditBackgroundColor[2] = blue;
}

void CTextEditBoxBase::SetFont(const Tarsk::Graphics::IFont* pFont)
{
    delete m_pFont;
    // The field owns this clone and frees it at the next SetFont or in the destructor. Null goes
    // back to the default font of the control look. Widths change with the font, hence the new
    // scroll position below.
    m_pFont = pFont ? pFont->Clone() : nullptr;
    KeepCaretVisible();
    Repaint();
}

void CTextEditBoxBase::Repaint()
{
    // Not the widget's redraw: that one also reloads the field from the text object.
    if (m_pView)
        OSXGUIUtils::InvalidateView(m_pView);
}

// The edit gesture ------------------------------------------------------------------------------------------

void CTextEditBoxBase::NotifyEditing(const char* selector)
{
    // The field's notifications reach the widget's listeners as native events.
    COSXNativeNotificationEvent event(static_cast<CX11Object*>(m_pView), selector, m_pView);
    // Handed to the listeners at once; the event lives on the stack and ends with this call.
    NotifyNativeEvent(event);
}

// Opens the gesture once, on focus or on the first change, and does nothing while it is open. That
// keeps BeginCapture and EndCapture paired one to one.
void CTextEditBoxBase::BeginEditing()
{
    if (m_bEditing)
        return;
    m_bEditing = true;
    m_bEdited = false;
    NotifyEditing("textDidBeginEditing:");
    if (m_pTextObject)
        m_pTextObject->BeginCapture();
}

void CTextEditBoxBase::TextDidChange()
{
    // Return ends the gesture while the focus stays, so the next change has to open a new one.
    // This must come before m_bEdited is set, because BeginEditing clears that flag.
    BeginEditing();
    m_bEdited = true;
    // The first change after a refusal takes the red mark away.
    if (m_bRefused)
    {
        m_bRefused = false;
        Repaint();
    }
    NotifyEditing("textDidChange:");
    // With this option each change is written at once, all within the one capture; otherwise the
    // text waits for EndEditing.
    if (m_bChangeOnType && m_pTextObject)
        m_pTextObject->SetValue(m_Field.c_str());
}

// Closes the gesture and writes the text only if it was changed, so just passing the focus through
// a field does not set the value.
void CTextEditBoxBase::EndEditing()
{
    if (!m_bEditing)
        return;
    // Cleared before anything is called, so a nested EndEditing returns at once and cannot end the
    // capture twice.
    m_bEditing = false;
    const bool bEdited = m_bEdited;
    m_bEdited = false;
    // Written again: the text object says what the field shows now.
    m_bRefused = false;
    if (!m_pTextObject)
    {
        NotifyEditing("textDidEndEditing:");
        return;
    }
    if (bEdited)
    {
        const std::string text = m_Field;  // the write may come back and change the field
        m_pTextObject->SetValue(text.c_str());
    }
    // A gesture without a change ends too, so that nothing stays captured.
    m_pTextObject->EndCapture();
    NotifyEditing("textDidEndEditing:");
}

// Editing ---------------------------------------------------------------------------------------------------

void CTextEditBoxBase::ReplaceSelection(const std::string& text)
{
    // Typing, pasting, cutting and deleting all pass through here, which is what makes each of
    // them count as a change.
    const int32_t start = GetSelectionStart(), end = GetSelectionEnd();
    // Nothing to remove and nothing to insert, as with Backspace at the start: this must not mark
    // the text as edited.
    if (text.empty() && start == end)
        return;
    m_Field.replace(size_t(start), size_t(end - start), text);
    // With "hello" and 1 to 3 selected, inserting "a" gives "halo" and the caret stands at 1 + 1 =
    // 2.
    m_Caret = m_Anchor = start + int32_t(text.size());
    KeepCaretVisible();
    Repaint();
    TextDidChange();
}

// The offset is clamped to the text but not moved to a character start, so callers pass a
// boundary. With bExtend the anchor stays and the selection grows or shrinks.
void CTextEditBoxBase::MoveCaret(int32_t offset, bool bExtend)
{
    m_Caret = std::clamp<int32_t>(offset, 0, int32_t(m_Field.size()));
    if (!bExtend)
        m_Anchor = m_Caret;
    // Shows the caret at its new place at once, even if the blink had just hidden it.
    m_bCaretOn = true;
    KeepCaretVisible();
    Repaint();
}

void CTextEditBoxBase::Copy()
{
    const int32_t start = GetSelectionStart(), end = GetSelectionEnd();
    if (start == end)
        return;
    // A clipboard set on the field takes precedence over the system's. An empty selection has
    // returned already, so it does not wipe what was copied before.
    Tarsk::System::IClipboard& clipboard = m_pClipboard ? *m_pClipboard : Tarsk::System::CClipboard::GetInstance();
    clipboard.Clear();
    clipboard.SetData(m_Field.data() + start, uint64_t(end - start), kTextFormat);
}

void CTextEditBoxBase::Cut()
{
    if (GetSelectionStart() == GetSelectionEnd())
        return;
    // Copy has to come first, as ReplaceSelection removes the text and the selection with it.
    Copy();
    ReplaceSelection("");
}

void CTextEditBoxBase::Paste()
{
    const Tarsk::System::IClipboard& clipboard = m_pClipboard ? *m_pClipboard : Tarsk::System::CClipboard::GetInstance();
    // The buffer is owned here and freed on return. Without data in this format the field and its
    // selection stay as they are.
    std::unique_ptr<Tarsk::Core::IConstBuffer> pData(clipboard.GetData(kTextFormat));
    if (!pData || !pData->GetData())
        return;
    // Built with the size, so the buffer needs no terminator. Passing c_str() on means that the
    // text ends at the first zero byte, if there is one.
    const std::string raw(static_cast<const char*>(pData->GetData()), size_t(pData->GetSize()));
    ReplaceSelection(Look::CleanLine(raw.c_str()));
}

// The width of the text before the offset, measured from the start of the text: neither padding
// nor scroll is included.
double CTextEditBoxBase::XOfOffset(int32_t offset)
{
    SMeasure measure(m_pFont);
    return Look::TextWidth(measure.cr, m_Field.substr(0, size_t(std::clamp<int32_t>(offset, 0, int32_t(m_Field.size())))));
}

int32_t CTextEditBoxBase::OffsetAtX(double x)
{
    SMeasure measure(m_pFont);
    // Turns the view's x into a distance from the start of the text, undoing the padding and the
    // scroll.
    const double target = x - kTextPadding + m_Scroll;
    int32_t best = 0;
    double previous = 0;
    for (int32_t offset = 0; offset < int32_t(m_Field.size());)
    {
        const int32_t next = NextBoundary(m_Field, offset);
        const double width = Look::TextWidth(measure.cr, m_Field.substr(0, size_t(next)));
        // The middle of a character decides between its two sides. With prefix widths 0, 10 and
        // 18, a target of 12 passes the middle at 5 but not the one at 14, so the caret goes
        // between the two characters. A target left of the text gives 0, one beyond the last
        // middle gives the end.
        if (target < (previous + width) / 2)
            return offset;
        previous = width;
        offset = next;
        best = offset;
    }
    return best;
}

void CTextEditBoxBase::KeepCaretVisible()
{
    // At width 75 this is 67. A caret at 100 with no scroll exceeds 66, so the scroll becomes 100
    // - 67 + 1 = 34 and the caret stands at 66, with a pixel left for its line.
    const double visible = std::max(1.0, GetSize().width - 2 * kTextPadding);
    const double caret = XOfOffset(m_Caret);
    const double total = XOfOffset(int32_t(m_Field.size()));
    if (caret - m_Scroll > visible - 1)
        m_Scroll = caret - visible + 1;
    if (caret < m_Scroll)
        m_Scroll = caret;
    // No empty space after the text while some of it is scrolled out.
    m_Scroll = std::max(0.0, std::min(m_Scroll, total - visible + 1));
}

// True means that the key is used up; on false the caller passes the event on to CWidget.
bool CTextEditBoxBase::HandleKeyDown(void* pArgument)
{
    auto* pEvent = static_cast<XEvent*>(pArgument);
    XKeyEvent& key = pEvent->xkey;
    // Caps Lock and the other modifier bits are left out, or the comparison with ControlMask below
    // would fail while a lock is on.
    const unsigned int mods = key.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
    const bool bShift = (mods & ShiftMask) != 0;
    // Index 0 is the key without Shift, so the letters can be compared in lower case whatever the
    // modifiers are.
    const KeySym keysym = XLookupKeysym(&key, 0);

    // Key equivalents: Control as the only modifier.
    if (mods == ControlMask)
    {
        switch (keysym)
        {
            case XK_x:
                Cut();
                return true;
            case XK_c:
                Copy();
                return true;
            case XK_v:
                Paste();
                return true;
            case XK_a:
                SelectAll();
                return true;
            default:
                return false;
        }
    }
    // Shift is not in this test: it has to go on to capital letters and to extending the
    // selection.
    if (mods & (ControlMask | Mod1Mask | Mod4Mask))
        return false;
    switch (keysym)
    {
        case XK_Left:
        case XK_KP_Left:
            // Without Shift an arrow first collapses the selection to its own side: with 2 to 5
            // selected, Left goes to 2 and Right to 5.
            if (!bShift && m_Caret != m_Anchor)
                MoveCaret(GetSelectionStart(), false);
            else
                MoveCaret(PreviousBoundary(m_Field, m_Caret), bShift);
            return true;
        case XK_Right:
        case XK_KP_Right:
            if (!bShift && m_Caret != m_Anchor)
                MoveCaret(GetSelectionEnd(), false);
            else
                MoveCaret(NextBoundary(m_Field, m_Caret), bShift);
            return true;
        case XK_Home:
        case XK_KP_Home:
        case XK_Up:
            MoveCaret(0, bShift);
            return true;
        case XK_End:
        case XK_KP_End:
        case XK_Down:
            MoveCaret(int32_t(m_Field.size()), bShift);
            return true;
        case XK_BackSpace:
            // With nothing selected, the character before the caret is selected and then removed
            // like any selection. At offset 0 the anchor does not move, and ReplaceSelection
            // returns without a change. Delete does the same forwards.
            if (m_Caret == m_Anchor)
                m_Anchor = PreviousBoundary(m_Field, m_Caret);
            ReplaceSelection("");
            return true;
        case XK_Delete:
        case XK_KP_Delete:
            if (m_Caret == m_Anchor)
                m_Anchor = NextBoundary(m_Field, m_Caret);
            ReplaceSelection("");
            return true;
        case XK_Return:
        case XK_KP_Enter:
            // The check is asked only for a text the user has changed; an untouched one passes
            // straight to EndEditing.
            if (m_bEditing && m_bEdited && m_TextCheck && !m_TextCheck(m_Field))
            {
                // Not written: the gesture goes on for another try, the text marked.
                m_bRefused = true;
                SelectAll();
                return true;
            }
            EndEditing();
            return false;  // the window's default button hears it too
        case XK_Tab:
        // Returned before TypedText is asked. The edit stays open; if the focus moves away,
        // OnResignFirstResponder ends it.
        case XK_ISO_Left_Tab:
        case XK_Escape:
            return false;
        default:
            break;
    }
    // Keys not handled above come here, also those that type nothing, such as a lone Shift; their
    // empty text sends them on to the base class.
    const std::string typed = TypedText(key);
    if (typed.empty())
        return false;
    ReplaceSelection(typed);
    return true;
}

void CTextEditBoxBase::OnNativeInput(INativeEvent& nativeEvent)
{
    auto* pEvent = dynamic_cast<COSXNativeNSEvent*>(&nativeEvent);
    XEvent* pXEvent = pEvent ? pEvent->GetXEvent() : nullptr;
    CX11View* pView = CX11View::FromHandle(m_pView);
    if (!pXEvent || !pView)
    {
        CWidget::OnNativeInput(nativeEvent);
        return;
    }
    const char* selector = pEvent->GetSelector();
    // Both the widget and its native view must be enabled. Without that, keys and presses go to
    // the base class and leave the text alone.
    const bool bEnabled = IsEnabled() && pView->IsEnabled();
    if (!std::strcmp(selector, "keyDown:"))
    {
        if (bEnabled && HandleKeyDown(pXEvent))
            return;
        CWidget::OnNativeInput(nativeEvent);
        return;
    }
    if (!std::strcmp(selector, "keyUp:"))
    {
        CWidget::OnNativeInput(nativeEvent);
        // Reported on release, by which time the key press has been through HandleKeyDown and an
        // accepted text is written.
        if (GetX11KeyCode(pXEvent) == KeyReturn)
            m_ReturnKeyEvent.Notify();
        return;
    }
    if (!std::strcmp(selector, "mouseDown:") && bEnabled)
    {
        COSXMouseEvent mouse(*pEvent, true, false, false);
        // Returns without setting m_bSelecting, so this press starts no drag that would shrink the
        // full selection.
        if (pEvent->GetClickCount() == 2)
        {
            SelectAll();
            return;
        }
        const bool bShift = (pXEvent->xbutton.state & ShiftMask) != 0;
        // A plain press sets caret and anchor together, and the anchor then holds while the drag
        // moves the caret. With Shift the old anchor stays, so the click extends the selection.
        MoveCaret(OffsetAtX(mouse.GetPosition().x), bShift);
        m_bSelecting = true;
        return;
    }
    // Only a drag that began with a press in this field selects text; others go to the base class.
    if (!std::strcmp(selector, "mouseDragged:") && m_bSelecting)
    {
        COSXMouseEvent mouse(*pEvent, true, false, false);
        MoveCaret(OffsetAtX(mouse.GetPosition().x), true);
        return;
    }
    if (!std::strcmp(selector, "mouseUp:") && m_bSelecting)
    {
        m_bSelecting = false;
        return;
    }
    CWidget::OnNativeInput(nativeEvent);
}

void CTextEditBoxBase::OnBecomeFirstResponder(INativeEvent& nativeEvent)
{
    CWidget::OnBecomeFirstResponder(nativeEvent);
    // Starts in the visible phase, so the caret is there at once and not only after the first
    // tick.
    m_bCaretOn = true;
    if (Tarsk::System::ITimerProvider* pTimers = GetTimerProvider())
        pTimers->AddTimer(kBlinkMs, &m_BlinkCommand);
    // The focus alone opens the gesture and with it the capture, before anything is typed.
    BeginEditing();
    Repaint();
}

void CTextEditBoxBase::OnResignFirstResponder(INativeEvent& nativeEvent)
{
    m_bCaretOn = false;
    m_bSelecting = false;
    // The timer runs only while the field has the focus; this pairs with AddTimer in
    // OnBecomeFirstResponder.
    if (Tarsk::System::ITimerProvider* pTimers = GetTimerProvider())
        pTimers->RemoveTimer(&m_BlinkCommand, false);
    // Writes a changed text before the base class handles the loss of focus.
    EndEditing();
    Repaint();
    CWidget::OnResignFirstResponder(nativeEvent);
}

// Flips the caret at each tick, so with 500 ms a full cycle takes one second.
void CTextEditBoxBase::OnBlink()
{
    m_bCaretOn = !m_bCaretOn;
    Repaint();
}

void CTextEditBoxBase::OnDraw(INativeEvent&)
{
    Look::PaintView(m_pView, [this](cairo_t* cr, const C2DSize& size) {
        CX11View* pView = CX11View::FromHandle(m_pView);
        const bool bFocused = pView && pView->GetTopLevel()->GetFirstResponder() == pView;
        const bool bEnabled = IsEnabled() && pView && pView->IsEnabled();
        const double w = size.width, h = size.height;
        cairo_save(cr);
        // The half pixel centres the one-pixel border on whole pixels; without edges the corners
        // are square.
        Look::RoundedRectangle(cr, 0.5, 0.5, w - 1, h - 1, m_bShowEdges ? 3.0 : 0.0);
        if (m_bRefused)
            cairo_set_source_rgb(cr, 1.0, 0.88, 0.88);
        else
            Look::SetSource(cr, bEnabled ? Look::FromBytes(m_BackgroundColor) : Look::kDisabledFace);
        cairo_fill_preserve(cr);
        // A refused text gets its red frame at the very end, so the normal border is left out.
        if (m_bShowEdges && !m_bRefused)
        {
            Look::SetSource(cr, bEnabled ? Look::kBorder : Look::kDisabledBorder);
            cairo_set_line_width(cr, 1.0);
            cairo_stroke(cr);
        }
        // cairo_restore does not bring back the path. When no stroke has used up the outline, it
        // would join the clip rectangle below and let the text run over the padding.
        cairo_new_path(cr);
        cairo_restore(cr);

        Look::SetFont(cr, m_pFont);
        cairo_font_extents_t font;
        cairo_font_extents(cr, &font);
        const double inner = std::max(0.0, w - 2 * kTextPadding);
        cairo_save(cr);
        // One pixel wider than the text area at each side, so the caret line is not cut off at
        // either end.
        cairo_rectangle(cr, kTextPadding - 1, 1, inner + 2, h - 2);
        cairo_clip(cr);
        // Centres the line of text in the height and rounds to a whole pixel. With height 23,
        // ascent 11 and descent 3, (23 + 8) / 2 = 15.5 becomes 16.
        const double baseline = std::round((h + font.ascent - font.descent) / 2.0);
        // The x of the first character, which lies left of the field once the text is scrolled.
        const double origin = kTextPadding - m_Scroll;
        auto xOf = [&](int32_t offset) { return origin + Look::TextWidth(cr, m_Field.substr(0, size_t(offset))); };
        if (m_Caret != m_Anchor)
        {
            const double x0 = xOf(GetSelectionStart()), x1 = xOf(GetSelectionEnd());
            Look::SetSource(cr, bFocused ? Look::kSelection : Look::kInactiveSelection);
            // Painted before the text, which would otherwise be covered. Whole pixels keep the
            // edges of the block sharp.
            cairo_rectangle(cr, std::floor(x0), baseline - font.ascent, std::ceil(x1 - x0), font.ascent + font.descent);
            cairo_fill(cr);
        }
        Look::SetSource(cr, bEnabled ? Look::FromBytes(m_TextColor) : Look::kDisabledText);
        cairo_move_to(cr, std::round(origin), baseline);
        cairo_show_text(cr, m_Field.c_str());
        // A selection replaces the caret, so the line shows only when both ends coincide, in the
        // visible half of the blink.
        if (bFocused && m_bCaretOn && m_Caret == m_Anchor)
        {
            // The half pixel puts the line on exactly one pixel column.
            const double x = std::floor(xOf(m_Caret)) + 0.5;
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            cairo_set_line_width(cr, 1.0);
            cairo_move_to(cr, x, baseline - font.ascent);
            cairo_line_to(cr, x, baseline + font.descent);
            cairo_stroke(cr);
        }
        // Lifts the clip, since the red frame and the focus ring are drawn around the whole view.
        cairo_restore(cr);
        if (m_bRefused)
        {
            // A text that could not be read: a red frame the user cannot miss, in place of the focus ring.
            Look::RoundedRectangle(cr, 1.0, 1.0, w - 2, h - 2, 3.0);
            cairo_set_source_rgb(cr, 0.85, 0.1, 0.1);
            cairo_set_line_width(cr, 2.0);
            cairo_stroke(cr);
        }
        else if (bFocused && bEnabled && m_bShowEdges)
            Look::DrawFocusRing(cr, C2DRectangle(0, 0, size.width, size.height), 3.0);
    });
}

}  // namespace Tarsk::GUI::Widgets
