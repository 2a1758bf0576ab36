/*
 * Exercises one-shot answers and the pieces that wait for them: completions with their guards,
 * message boxes and popup menus on a real X display. The fixture creates an owner window for each
 * test. A test shows a box or menu for a window, pumps the event loop until its X window appears,
 * sends it keys, and then looks at what reached the callback. Most cases are about endings: an
 * answer arrives once, while a piece whose window or guard goes closes without calling anyone.
 * Showing a piece returns at once, so nothing can be read from a callback until the loop has been
 * pumped.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/Completion.h"
#include "gui/GUIUtils.h"
#include "gui/Menu.h"
#include "gui/UserGesture.h"
#include "gui/Window.h"
#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11MessageBox.h"
#include "gui/x11/X11Window.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/X11Windows.h"
#include "tests/support/XvfbServer.h"

// Xlib after GoogleTest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using namespace Tarsk::GUI;
using WidgetTest::PumpUntil;

namespace
{

// Completions -----------------------------------------------------------------------------------------------

TEST(Completion, RunsOnceAndOnlyWhileItsGuardHolds)
{
    // The log shows that a completion is used up by its first call: the 1 is recorded and the 2 is
    // dropped.
    std::vector<std::string> ran;
    TCompletion<int32_t> plain([&](int32_t answer) { ran.push_back("plain " + std::to_string(answer)); });
    plain(1);
    plain(2);
    EXPECT_EQ(ran, std::vector<std::string>{"plain 1"});
    TCompletion<int32_t>()(3);  // nobody waits: nothing

    ran.clear();
    // Held by pointer so that the guard can be destroyed in the middle of the test while
    // completions made on it still exist.
    auto guard = std::make_unique<CCompletionGuard>();
    TCompletion<int32_t> before(*guard, [&](int32_t) { ran.push_back("before"); });
    // The adapter turns text into 1 or 0 and hands it to the guarded completion, so cancelling the
    // guard has to silence calls made through the adapter as well.
    TCompletion<const char*> adapted = before.Adapt<const char*>(
        [&](const char* text, TCompletion<int32_t>& inner) { inner(text ? 1 : 0); });
    EXPECT_TRUE(before.IsWanted());
    guard->CancelAll();
    EXPECT_FALSE(before.IsWanted());
    before(1);
    adapted("x");
    // Made on a guard that is already cancelled, then copied. Both are called after the guard
    // object is gone, so a completion must be able to tell that without reaching into the guard.
    TCompletion<int32_t> after(*guard, [&](int32_t) { ran.push_back("after"); });
    TCompletion<int32_t> afterCopy = after;
    guard.reset();
    after(1);
    afterCopy(1);
    EXPECT_TRUE(ran.empty()) << "nothing runs once its guard cancelled or went";

    // With a guard that is still alive the adapted call does go through: "four" has four
    // characters, the inner completion gets 4, and the log reads "kept 4".
    CCompletionGuard live;
    TCompletion<int32_t> kept(live, [&](int32_t answer) { ran.push_back("kept " + std::to_string(answer)); });
    TCompletion<const char*> viaText =
        kept.Adapt<const char*>([](const char* text, TCompletion<int32_t>& inner) { inner(int32_t(std::string(text).size())); });
    viaText("four");
    EXPECT_EQ(ran, std::vector<std::string>{"kept 4"});
}

// Pieces on screen ------------------------------------------------------------------------------------------

// A toolkit window that records the keys it hears: what pieces belong to.
class CKeyWindow : public CGenericWindow
{
public:
    // Only key presses are logged. Index 0 asks for the keysym without modifiers, so the A key is
    // recorded as XK_a whatever Shift does.
    void OnKey(INativeEvent& event) override
    {
        auto* pEvent = static_cast<XEvent*>(event.GetNativeArgument());
        if (pEvent && pEvent->type == KeyPress)
            keys.push_back(int(XLookupKeysym(&pEvent->xkey, 0)));
    }
    std::vector<int> keys;
};

// Gives each test a created owner window, m_Window, and requires at the end that no message box is
// left open.
class ModalWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        ASSERT_TRUE(CX11EventLoop::Get().OpenDisplay());
        m_pDisplay = CX11EventLoop::Get().GetDisplay();
        m_Window.SetWindowFlags(CWindow::kFlagTitleBar | CWindow::kFlagClose);
        m_Window.SetSize(C2DSize(200, 150));
        m_Window.SetTitle("Owner");
        ASSERT_TRUE(m_Window.CreateInNativeWindow(nullptr));
    }
    void TearDown() override
    {
        // Some tests destroy the window themselves. For the others, destroying it here also closes
        // boxes they left open, which the zero count below depends on.
        if (m_Window.IsCreated())
            m_Window.Destroy();
        WidgetTest::Pump(3);
        EXPECT_EQ(Private::CX11MessageBox::GetOpenCount(), 0);
    }

    // Goes from the toolkit's native handle to its window record and from there to the X window
    // id; 0 when there is no record.
    static unsigned long XWindowOf(IWindow& window)
    {
        CX11Window* pRecord = CX11Window::FromObject(static_cast<CX11Object*>(window.GetNativeHandle()));
        return pRecord ? pRecord->GetX11Window() : 0;
    }
    // A viewable top-level window with the title; 0 for none.
    Window FindTopLevel(const std::string& title) { return TarskTest::FindTopLevel(m_pDisplay, title); }
    Window WaitForTopLevel(const std::string& title)
    {
        Window found = 0;
        // The predicate stores what it finds, so a wait that runs out leaves 0 here. Callers have
        // to check for 0 before sending keys to the result.
        PumpUntil([&] { return (found = FindTopLevel(title)) != 0; });
        return found;
    }
    // The key is addressed to a given window, which lets a test try the blocked owner while a box
    // is open.
    void SendKey(unsigned long window, unsigned long keysym) { TarskTest::SendKeyPress(m_pDisplay, window, keysym); }
    // Answers are button indexes: in these tests Return gives 0, the "Yes" button, and Escape
    // gives -1. With autoClose at 0 the box stays until something closes it.
    static CMessageBoxSettings Box(const char* title, int32_t autoClose = 0)
    {
        CMessageBoxSettings settings;
        settings.title = title;
        settings.text = "Text";
        settings.buttons[0] = "Yes";
        settings.buttons[1] = "No";
        settings.buttonCount = 2;
        settings.autoCloseSeconds = autoClose;
        return settings;
    }

    Display* m_pDisplay = nullptr;
    CKeyWindow m_Window;
};

// A box shown for a window holds that window's input (and nothing else's) until it is answered.
TEST_F(ModalWindows, ABoxHoldsTheInputOfItsWindowUntilAnswered)
{
    // A second window that the box does not belong to. It must go on hearing keys while the owner
    // is held.
    CKeyWindow other;
    other.SetSize(C2DSize(100, 100));
    ASSERT_TRUE(other.CreateInNativeWindow(nullptr));
    std::optional<int32_t> answer;
    GUIUtils::ShowMessageBox(Box("Held"), [&](int32_t given) { answer = given; }, m_Window.GetNativeHandle());
    EXPECT_FALSE(answer.has_value()) << "the call returns before any answer";
    const Window box = WaitForTopLevel("Held");
    ASSERT_NE(box, 0u);
    // The window manager sees a dialog transient for the owner.
    Window transientFor = 0;
    EXPECT_TRUE(XGetTransientForHint(m_pDisplay, box, &transientFor));
    EXPECT_EQ(transientFor, XWindowOf(m_Window));

    // The owner's key is sent first. Once the later key has reached the other window, the owner's
    // has had its chance too, so an empty log means it was held back and not merely late.
    SendKey(XWindowOf(m_Window), XK_a);
    SendKey(XWindowOf(other), XK_b);
    ASSERT_TRUE(PumpUntil([&] { return !other.keys.empty(); }));
    WidgetTest::Pump(3);
    EXPECT_TRUE(m_Window.keys.empty());
    EXPECT_FALSE(answer.has_value());

    SendKey(box, XK_Return);
    ASSERT_TRUE(PumpUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, 0);
    EXPECT_EQ(FindTopLevel("Held"), 0u);
    // The owner hears keys again. Its log must be exactly XK_c, which also shows that the earlier
    // XK_a was dropped and not saved up for later.
    SendKey(XWindowOf(m_Window), XK_c);
    ASSERT_TRUE(PumpUntil([&] { return !m_Window.keys.empty(); }));
    EXPECT_EQ(m_Window.keys, std::vector<int>{XK_c});
}

// Boxes asked for one window at once show one after another, in the order asked, without holding anyone.
TEST_F(ModalWindows, BoxesOfOneWindowShowOneAfterAnother)
{
    std::vector<std::string> answers;
    for (const char* title : {"First", "Second", "Third"})
        GUIUtils::ShowMessageBox(Box(title), [&answers, title](int32_t given) {
            answers.push_back(std::string(title) + " " + std::to_string(given));
        }, m_Window.GetNativeHandle());
    // Boxes that still wait for their turn count as open, although only one of the three is on
    // screen at a time.
    EXPECT_EQ(Private::CX11MessageBox::GetOpenCount(), 3);
    for (const char* title : {"First", "Second", "Third"})
    {
        const Window box = WaitForTopLevel(title);
        ASSERT_NE(box, 0u) << title;
        WidgetTest::Pump(3);
        // The titles sort alphabetically in the order they were asked for, so comparing strings
        // picks the boxes still to come: "Second" and "Third" during "First", "Third" during
        // "Second", and none during "Third".
        for (const char* later : {"Second", "Third"})
            if (std::string(later) > std::string(title) && std::string(title) != "Third")
                EXPECT_EQ(FindTopLevel(later), 0u) << later << " waits for " << title;
        SendKey(box, XK_Escape);
        // Waits until this box has left the screen before looking for the next one.
        ASSERT_TRUE(PumpUntil([&] { return FindTopLevel(title) == 0; })) << title;
    }
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"First -1", "Second -1", "Third -1"}));
}

// The window a box belongs to going, or its requester's guard cancelling, closes it unanswered: boxes
// still waiting too.
TEST_F(ModalWindows, BoxesCloseUnansweredWithTheirWindowOrTheirGuard)
{
    int32_t answers = 0;
    {
        // The box has no owner window, so the guard's going at the end of this scope is what
        // closes it.
        CCompletionGuard guard;
        GUIUtils::ShowMessageBox(Box("Guarded"), TCompletion<int32_t>(guard, [&](int32_t) { ++answers; }), nullptr);
        ASSERT_NE(WaitForTopLevel("Guarded"), 0u);
        EXPECT_EQ(guard.GetOpenCount(), 1);
    }
    // Checked without pumping: the box must be off the screen by the time the guard's destructor
    // returns.
    EXPECT_EQ(FindTopLevel("Guarded"), 0u);
    GUIUtils::ShowMessageBox(Box("Shown"), [&](int32_t) { ++answers; }, m_Window.GetNativeHandle());
    GUIUtils::ShowMessageBox(Box("Waiting"), [&](int32_t) { ++answers; }, m_Window.GetNativeHandle());
    ASSERT_NE(WaitForTopLevel("Shown"), 0u);
    // One box is on screen and one is queued behind it. Destroying the owner must drop both at
    // once, before the loop runs again.
    m_Window.Destroy();
    EXPECT_EQ(Private::CX11MessageBox::GetOpenCount(), 0);
    // Gives a late answer the chance to run, so that the zero at the end means something.
    WidgetTest::Pump(5);
    EXPECT_EQ(FindTopLevel("Shown"), 0u);
    EXPECT_EQ(FindTopLevel("Waiting"), 0u);
    EXPECT_EQ(answers, 0);
}

// The user's answer in a box shown by a control's chain is a gesture of that chain's skin; a box that closes
// by itself, or one no chain showed, carries none.
TEST_F(ModalWindows, TheAnswerCarriesTheGestureOfTheChainThatShowedTheBox)
{
    // Only the address of this variable matters: it serves as the identity of the skin.
    static const int kSkin = 0;
    const CUserGesture::TOwner skin = &kSkin;
    struct SCase
    {
        const char* title;
        bool fromChain;
        int32_t autoClose;
        bool expected;
    } cases[] = {
        {"From a click", true, 0, true},
        {"Timed out", true, 1, false},
        {"From nobody", false, 0, false},
    };
    for (const SCase& c : cases)
    {
        std::optional<bool> active;
        // Samples the gesture inside the callback, at the moment of the answer. The optional keeps
        // "not answered yet" apart from "answered without a gesture".
        auto done = [&](int32_t) { active = CUserGesture::IsActive(skin); };
        if (c.fromChain)
        {
            // Both objects end with this block, long before the answer arrives. A gesture seen in
            // the callback therefore comes from the answer itself and not from this click, which
            // is consumed as well.
            const CUserGesture::CInput click;
            const CUserGesture::CControl button(skin);
            ASSERT_TRUE(CUserGesture::Consume(skin)) << "the box's own showing used the click";
            GUIUtils::ShowMessageBox(Box(c.title, c.autoClose), done, m_Window.GetNativeHandle());
        }
        else
            GUIUtils::ShowMessageBox(Box(c.title, c.autoClose), done, m_Window.GetNativeHandle());
        const Window box = WaitForTopLevel(c.title);
        ASSERT_NE(box, 0u) << c.title;
        // The box with an auto-close time gets no key and has to close by itself after one second;
        // the wait below must outlast that.
        if (c.autoClose == 0)
            SendKey(box, XK_Return);
        ASSERT_TRUE(PumpUntil([&] { return active.has_value(); }, 1000)) << c.title;
        EXPECT_EQ(*active, c.expected) << c.title;
    }
}

// A press before a piece opens and one after start two series: the click that opened a menu and one on the
// same place once it is answered are no double click, however close in time.
TEST_F(ModalWindows, APieceBetweenTwoPressesMakesThemTwoClicks)
{
    // The counter is shared by the whole process, so it is reset to forget presses from earlier
    // tests. Times and positions are passed in by hand; no real clicks are involved.
    CX11ClickCounter& counter = CX11ClickCounter::Get();
    const void* view = m_Window.GetContentView();
    counter.Reset();
    EXPECT_EQ(counter.Press(Button1, view, 1000, 50, 50), 1);
    EXPECT_EQ(counter.Press(Button1, view, 1100, 50, 50), 2)
        << "without a piece between them, a double click";

    // 3900 after the previous press, too late to continue that series, so the count starts again
    // at 1.
    EXPECT_EQ(counter.Press(Button1, view, 5000, 50, 50), 1);
    CPopupMenu menu;
    menu.AddItem("One", nullptr);
    ASSERT_TRUE(menu.TrackPopupOnNative(m_Window.GetContentView(), C2DPoint(300, 300), [](int32_t) {}));
    menu.Close();
    // Only 100 after the press at 5000, the same gap that made a double click above. The menu in
    // between is the one difference, and the count is 1.
    EXPECT_EQ(counter.Press(Button1, view, 5100, 50, 50), 1) << "a menu opened between them";

    GUIUtils::ShowMessageBox(
        Box("Between"), [](int32_t) {}, m_Window.GetNativeHandle());
    ASSERT_NE(WaitForTopLevel("Between"), 0u);
    // The box is still open here; TearDown closes it together with its owner.
    EXPECT_EQ(counter.Press(Button1, view, 5200, 50, 50), 1) << "a box opened between them";
}

// A menu closes unanswered when the window it belongs to goes, and when it goes itself.
TEST_F(ModalWindows, AMenuClosesUnansweredWithItsWindowOrItself)
{
    int32_t picks = 0;
    CPopupMenu menu;
    menu.AddItem("One", nullptr);
    ASSERT_TRUE(menu.TrackPopupOnNative(m_Window.GetContentView(), C2DPoint(300, 300), [&](int32_t) { ++picks; }));
    EXPECT_TRUE(menu.IsShown());
    m_Window.Destroy();
    EXPECT_FALSE(menu.IsShown());

    // The fixture's window has just been destroyed, so the remaining cases need another one.
    CKeyWindow second;
    second.SetSize(C2DSize(80, 80));
    ASSERT_TRUE(second.CreateInNativeWindow(nullptr));
    auto shown = std::make_unique<CPopupMenu>();
    // The submenu stays in the test's own pointer, so that it can be deleted separately while the
    // parent menu is on screen.
    auto sub = std::make_unique<CMenu>("Sub");
    sub->AddItem("Deep", nullptr);
    shown->AddSubMenu(sub.get(), false);
    {
        CCompletionGuard guard;
        ASSERT_TRUE(shown->TrackPopupOnNative(second.GetContentView(), C2DPoint(300, 300),
                                              TCompletion<int32_t>(guard, [&](int32_t) { ++picks; })));
        EXPECT_EQ(guard.GetOpenCount(), 1);
    }
    EXPECT_FALSE(shown->IsShown()) << "its guard went";
    // A submenu going closes whatever shows it.
    ASSERT_TRUE(shown->TrackPopupOnNative(second.GetContentView(), C2DPoint(300, 300), [&](int32_t) { ++picks; }));
    shown->DisconnectItems(true);
    sub.reset();
    EXPECT_FALSE(shown->IsShown());
    // The menu going closes it.
    CPopupMenu* pAgain = new CPopupMenu;
    pAgain->AddItem("Two", nullptr);
    ASSERT_TRUE(pAgain->TrackPopupOnNative(second.GetContentView(), C2DPoint(300, 300), [&](int32_t) { ++picks; }));
    delete pAgain;
    WidgetTest::Pump(5);
    // Every callback above adds to this one counter, so zero covers each way of closing.
    EXPECT_EQ(picks, 0);
}

}  // namespace
