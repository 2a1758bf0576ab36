/*
 * Clicks, types and pastes into a text edit box inside an X11 window and checks the result from
 * several sides: the field's text and selection, the text object it holds, and what the window or
 * another X11 client receives. A click gives the field the keys and opens a capture on the text
 * object; leaving by click or Tab, or pressing Return, closes it. Log listeners attached before
 * the click record this bracket and the writes inside it, so their order can be compared as a list
 * of strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Clipboard.h"
#include "gui/Buttons.h"
#include "gui/TextEditBox.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"
#include "tests/gui/NativeControlsSupport.h"
#include "tests/gui/WidgetTestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using Tarsk::DataModel::CCaptureText;
using namespace Tarsk::GUI;
using namespace Tarsk::GUI::Widgets;
using namespace ControlsTest;

namespace
{

// Records the text object's changes with the text at that moment, and the capture brackets.
struct STextLog
{
    std::vector<std::string> log;
    CCaptureText* pText;
    // Reads the value when the event fires, not afterwards, so the log keeps the intermediate
    // texts of an edit.
    class CChanged : public Tarsk::Core::ICommand
    {
    public:
        explicit CChanged(STextLog* p) : m_p(p) {}
        void Execute() override { m_p->log.push_back(std::string("set ") + m_p->pText->GetValue()); }
        STextLog* m_p;
    } changed{this};
    CLogCommand begin{&log, "begin"}, end{&log, "end"};
    // The listeners hold pointers into this object, so it has to stay where it was built: the text
    // object would go on calling the first one, and a copy would see nothing.
    explicit STextLog(CCaptureText* p) : pText(p)
    {
        p->GetValueChangedEventProvider()->AddListener(&changed);
        p->GetBeginCaptureEventProvider()->AddListener(&begin);
        p->GetEndCaptureEventProvider()->AddListener(&end);
    }
};

// Reads the CLIPBOARD selection as UTF8_STRING on a connection of its own, as another program would.
std::string ReadClipboardAsOtherProgram()
{
    // The X server treats a second connection as a separate client, so the text has to travel
    // through the selection protocol and can't come from a buffer in this process.
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return "<no display>";
    const Window window = XCreateSimpleWindow(pDisplay, DefaultRootWindow(pDisplay), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(pDisplay, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(pDisplay, "UTF8_STRING", False);
    const Atom property = XInternAtom(pDisplay, "TARSK_TEST_PASTE", False);
    // This merely asks. The owner of the selection writes the text to the property on our window,
    // and a SelectionNotify event tells when that is done.
    XConvertSelection(pDisplay, clipboard, utf8, property, window, CurrentTime);
    XFlush(pDisplay);
    // The placeholder in angle brackets tells a failing comparison how far the transfer got: no
    // display, no answer, refused or wrong type.
    std::string result = "<no answer>";
    // The owner may live in this same process, so blocking for the event here would keep this
    // thread from serving it. Polling with a short pump in between lets it answer, and 500 rounds
    // bound the wait.
    for (int i = 0; i < 500; ++i)
    {
        XEvent event;
        if (XCheckTypedWindowEvent(pDisplay, window, SelectionNotify, &event))
        {
            result = "<refused>";
            // An owner that can't deliver the requested type, or a selection without an owner, is
            // reported with no property set.
            if (event.xselection.property == property)
            {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                // The length is given in units of four bytes, so up to 4096 bytes are read. True
                // deletes the property once it has been read to its end.
                if (XGetWindowProperty(pDisplay, window, property, 0, 1024, True, AnyPropertyType, &type, &format,
                                       &count, &after, &data) == Success &&
                    data)
                {
                    // For UTF8_STRING the items are single bytes, so the count is the length in
                    // bytes. The data belongs to Xlib's allocator, hence XFree.
                    result = type == utf8 ? std::string(reinterpret_cast<char*>(data), count) : "<wrong type>";
                    XFree(data);
                }
            }
            break;
        }
        WidgetTest::Pump(1);
    }
    XDestroyWindow(pDisplay, window);
    XCloseDisplay(pDisplay);
    return result;
}

class TextEditBox : public ControlsOnScreen
{
protected:
    CTextEditBox* MakeBox(CTextEditBox& box, int32_t x, int32_t y)
    {
        box.SetSize(C2DSize(150, 23));
        box.SetPosition(C2DPoint(x, y));
        // ASSERT_TRUE needs a function returning void, so a failed creation is recorded here and
        // the test goes on.
        EXPECT_TRUE(box.Create(Content()));
        return &box;
    }
};

TEST_F(TextEditBox, ChangeOnTypeDecidesWhenTheTextObjectChanges)
{
    MakeWindow();
    // Without change on type the text object is written once, when the edit ends. With it, each
    // key writes, and the end of the edit writes the final text once more, so "set abc" appears
    // twice.
    const struct
    {
        bool bChangeOnType;
        std::vector<std::string> expected;
    } cases[] = {
        {false, {"begin", "set abc", "end"}},
        {true, {"begin", "set a", "set ab", "set abc", "set abc", "end"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bChangeOnType);
        CTextEditBox box, other;
        MakeBox(box, 10, 10);
        MakeBox(other, 10, 50);
        box.SetChangeOnType(c.bChangeOnType);
        // Attached before the click, since the click is what opens the capture.
        STextLog text(&box.GetHeld());
        ClickAt(&box, 20, 11);
        TypeText("abc");
        EXPECT_EQ(box.GetFieldText(), "abc");
        ClickAt(&other, 20, 11);  // the focus leaves the field: the edit ends
        EXPECT_EQ(text.log, c.expected);
        EXPECT_FALSE(box.GetHeld().IsCaptured());
        EXPECT_STREQ(box.GetHeld().GetValue(), "abc");
    }
}

TEST_F(TextEditBox, FocusWithoutTypingWritesNothingAndCapturesNothing)
{
    MakeWindow();
    CTextEditBox box, other;
    // Set before the log is attached, so this write is not recorded.
    box.GetHeld().SetValue("Drive");
    MakeBox(box, 10, 10);
    MakeBox(other, 10, 50);
    STextLog text(&box.GetHeld());
    ClickAt(&box, 20, 11);
    EXPECT_TRUE(box.GetHeld().IsCaptured());
    ClickAt(&other, 20, 11);
    // Focus alone opens and closes the capture. As nothing was typed, no write stands between the
    // two.
    EXPECT_EQ(text.log, (std::vector<std::string>{"begin", "end"}));
    EXPECT_FALSE(box.GetHeld().IsCaptured());
}

TEST_F(TextEditBox, ChangesOfTheTextObjectShowInTheField)
{
    MakeWindow();
    CTextEditBox box;
    box.GetHeld().SetValue("before");
    MakeBox(box, 10, 10);
    EXPECT_EQ(box.GetFieldText(), "before");
    // The field turns the line break into a space, while the text arrives through the text object
    // and not through typing.
    box.GetHeld().SetValue("after\nline");  // one line shown
    EXPECT_EQ(box.GetFieldText(), "after line");
}

TEST_F(TextEditBox, EditingKeysAndKeyEquivalents)
{
    CKeyLogWindow& window = MakeWindow();
    CTextEditBox box;
    MakeBox(box, 10, 10);
    ClickAt(&box, 20, 11);
    TypeText("gain");
    TapWith(XK_Shift_L, XK_Left);
    TapWith(XK_Shift_L, XK_Left);
    // The caret stood at 4 behind "gain". Two steps left with Shift select "in", from 2 to 4, and
    // BackSpace then removes the selection instead of one character.
    EXPECT_EQ(box.GetSelectionStart(), 2);
    EXPECT_EQ(box.GetSelectionEnd(), 4);
    TapKey(XK_BackSpace);
    EXPECT_EQ(box.GetFieldText(), "ga");
    TapKey(XK_Home);
    // From the start of "ga", Delete removes the letter after the caret and leaves "a".
    TapKey(XK_Delete);
    EXPECT_EQ(box.GetFieldText(), "a");
    TapKey(XK_End);
    TypeText("b");
    EXPECT_EQ(box.GetFieldText(), "ab");
    Save("TextEditBoxCaret");

    // Control+A selects all; Control+Shift+A is not the box's and reaches the window.
    window.keys.clear();
    TapWith(XK_Control_L, XK_a);
    EXPECT_EQ(box.GetSelectionStart(), 0);
    EXPECT_EQ(box.GetSelectionEnd(), 2);
    // A key the box uses itself must not travel on to the window as well.
    EXPECT_TRUE(window.keys.empty());
    // Collapses the selection to the end at 2. If the next combination selected everything, the
    // start would go back to 0.
    TapKey(XK_End);
    TapWith2(XK_Control_L, XK_Shift_L, XK_a);
    EXPECT_EQ(box.GetSelectionStart(), 2);
    EXPECT_EQ(box.GetFieldText(), "ab");
    EXPECT_EQ(window.keys, std::vector<std::string>{"Control+Shift+a"});
    TapWith(XK_Control_L, XK_a);
    Save("TextEditBoxSelection");
}

TEST_F(TextEditBox, CopyAndPasteGoThroughTheSystemClipboard)
{
    MakeWindow();
    // A clipboard of the test's own, so that nothing of it outlives the test; other programs see it as
    // they see the process-wide one.
    Tarsk::System::CClipboard clipboard;
    ASSERT_TRUE(clipboard.IsAvailable());
    CTextEditBox source, target;
    // The boxes refer to the clipboard by pointer; it is declared before them and so outlives
    // them.
    source.SetClipboard(&clipboard);
    target.SetClipboard(&clipboard);
    // The ü takes two bytes in UTF-8, so the comparisons also cover text outside ASCII.
    source.GetHeld().SetValue("Fuzz ünd Drive");
    MakeBox(source, 10, 10);
    MakeBox(target, 10, 50);
    ClickAt(&source, 20, 11);
    TapWith(XK_Control_L, XK_a);
    TapWith(XK_Control_L, XK_c);
    EXPECT_EQ(ReadClipboardAsOtherProgram(), "Fuzz ünd Drive");

    ClickAt(&target, 20, 11);
    TapWith(XK_Control_L, XK_v);
    EXPECT_EQ(target.GetFieldText(), "Fuzz ünd Drive");
    // Cut takes the selection out and leaves it on the clipboard.
    TapWith(XK_Control_L, XK_a);
    TapWith(XK_Control_L, XK_x);
    EXPECT_EQ(target.GetFieldText(), "");
    EXPECT_EQ(ReadClipboardAsOtherProgram(), "Fuzz ünd Drive");
}

TEST_F(TextEditBox, ReturnEndsTheEditAndItsReleaseFiresTheReturnKeyEvent)
{
    MakeWindow();
    CTextEditBox box;
    MakeBox(box, 10, 10);
    std::vector<std::string> log;
    CLogCommand returned(&log, "return");
    box.GetReturnKeyEvent().AddListener(&returned);
    STextLog text(&box.GetHeld());
    box.SetChangeOnType(false);
    ClickAt(&box, 20, 11);
    TypeText("x");
    // Press and release are sent apart because they do different things: the press ends the edit
    // with its single write, the release fires the event.
    m_pInput->PressKey(XK_Return);
    Settle();
    EXPECT_EQ(text.log, (std::vector<std::string>{"begin", "set x", "end"}));
    EXPECT_TRUE(log.empty());  // not before the release
    m_pInput->ReleaseKey(XK_Return);
    Settle();
    EXPECT_EQ(log, std::vector<std::string>{"return"});
}

TEST_F(TextEditBox, ColourSettersRepaintOnlyOnChange)
{
    MakeWindow();
    CTextEditBox box;
    MakeBox(box, 10, 10);
    Settle();
    CX11ViewHost* pHost = CX11View::FromHandle(box.GetNativeHandle())->GetTopLevel()->GetHost();
    // The first paint must be finished before this point, or its leftover damage would be taken
    // for the effect of the setters.
    ASSERT_FALSE(pHost->HasDamage());
    box.SetTextColor(0, 0, 0);  // the stored colour
    box.SetBackgroundColor(255, 255, 255);
    EXPECT_FALSE(pHost->HasDamage());
    box.SetTextColor(200, 0, 0);
    EXPECT_TRUE(pHost->HasDamage());
}

}  // namespace

namespace
{

TEST_F(TextEditBox, TabMovesAlongTheFocusLoopAndEndsTheEdit)
{
    MakeWindow();
    CTextEditBox box;
    MakeBox(box, 10, 10);
    CButton button;
    button.SetPosition(C2DPoint(10, 50));
    ASSERT_TRUE(button.Create(Content()));
    CDropDownList list;
    list.SetPosition(C2DPoint(10, 90));
    ASSERT_TRUE(list.Create(Content()));
    // Compares the widget's view with the first responder of its top-level view, which is the one
    // receiving the keys. A widget without a view is never focused.
    auto focused = [](IWidget& widget) {
        CX11View* pView = CX11View::FromHandle(widget.GetNativeHandle());
        return pView && pView->GetTopLevel()->GetFirstResponder() == pView;
    };

    ClickAt(&box, 20, 11);
    EXPECT_TRUE(box.GetHeld().IsCaptured());
    TapKey(XK_Tab);
    EXPECT_TRUE(focused(button));
    // Leaving by Tab closes the capture just as a click elsewhere does.
    EXPECT_FALSE(box.GetHeld().IsCaptured());
    TapKey(XK_Tab);
    EXPECT_TRUE(focused(list));
    TapKey(XK_Tab);  // round to the start
    EXPECT_TRUE(focused(box));
    // Backwards from the first stop wraps round to the last one.
    TapWith(XK_Shift_L, XK_Tab);
    EXPECT_TRUE(focused(list));
    Save("FocusLoop");

    // A hidden control is no stop.
    button.SetVisible(false);
    // From the list the step back would lead to the button; with that hidden it goes on to the
    // box.
    TapWith(XK_Shift_L, XK_Tab);
    EXPECT_TRUE(focused(box));
}

}  // namespace

namespace
{

TEST_F(TextEditBox, CaretBlinksOnlyWhileTheFieldHasTheKeys)
{
    MakeWindow();
    CTextEditBox box, other;
    MakeBox(box, 10, 10);
    MakeBox(other, 10, 50);
    EXPECT_FALSE(box.IsCaretShown());
    ClickAt(&box, 20, 11);
    EXPECT_TRUE(box.IsCaretShown());
    // Seeing the caret go and come back proves that it blinks. Waiting on the state, with a limit,
    // avoids relying on the exact blink period.
    EXPECT_TRUE(WidgetTest::PumpUntil([&] { return !box.IsCaretShown(); }, 2000));
    EXPECT_TRUE(WidgetTest::PumpUntil([&] { return box.IsCaretShown(); }, 2000));
    ClickAt(&other, 20, 11);
    EXPECT_FALSE(box.IsCaretShown());
    // Work still pending from the blinking gets a chance to run here and must not bring the caret
    // back.
    WidgetTest::Pump(20);
    EXPECT_FALSE(box.IsCaretShown());
}

}  // namespace

namespace
{

TEST_F(TextEditBox, LongTextScrollsToKeepTheCaretInView)
{
    MakeWindow(200, 60);
    CTextEditBox box;
    box.GetHeld().SetValue("Warm tape saturation with a gentle high cut");
    box.SetSize(C2DSize(120, 23));
    box.SetPosition(C2DPoint(10, 10));
    ASSERT_TRUE(box.Create(Content()));
    // Clicking near the left edge places the caret early in the text, so End has to carry it past
    // what the field shows.
    ClickAt(&box, 5, 11);
    TapKey(XK_End);
    Save("TextEditBoxScrolledToEnd");
    // The last letter sits just left of the field's right edge: dark pixels there, none past the edge.
    int darkNearEnd = 0;
    for (int x = 100; x < 116; ++x)
        for (int y = 6; y < 18; ++y)
        {
            int r, g, b;
            PixelAt(&box, x, y, r, g, b);
            darkNearEnd += r < 100 && g < 100 && b < 100;
        }
    EXPECT_GT(darkNearEnd, 3);
    // The way back matters too: the caret returns to position 0, and the picture saved next
    // records the view after it.
    TapKey(XK_Home);
    EXPECT_EQ(box.GetSelectionStart(), 0);
    Save("TextEditBoxScrolledToStart");
}

}  // namespace
