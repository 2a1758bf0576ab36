// Input through a real X server: key and button events made with XTEST reach a top-level window of
// the toolkit's connection through the loop's dispatch table and become the neutral input events.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/OSXThreadInvoker.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11View.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbServer.h"

namespace
{

using namespace Tarsk::GUI;
using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;

constexpr int64_t kX11InputPatience = 30LL * 1000 * 1000 * 1000;

class CX11InputRecorder : public IX11EventHandler
{
public:
    void OnX11Event(XEvent& event) override { events.push_back(event); }
    std::vector<XEvent> Take(int type)
    {
        std::vector<XEvent> result;
        for (const XEvent& event : events)
            if (event.type == type)
                result.push_back(event);
        return result;
    }
    std::vector<XEvent> events;
};

// A top-level view at (100, 100) of 200 x 150 with its X window, and a sub-view at (30, 40).
class X11InputTest : public ::testing::Test
{
protected:
    X11InputTest() { top.AddSubview(child); }

    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        ASSERT_TRUE(LoadApplicationFramework());
        pInput = std::make_unique<TarskTest::CXTestInput>();
        ASSERT_TRUE(pInput->IsValid());
        display = loop.GetDisplay();
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
        window = XCreateWindow(display, DefaultRootWindow(display), 100, 100, 200, 150, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        top.SetX11Window(window);
        loop.RegisterWindow(window, &recorder);
        XMapRaised(display, window);
        // Asked of the server rather than awaited as an event: the test is about input, and a round trip
        // cannot be missed.
        ASSERT_TRUE(loop.Run(kX11ModeDefault, [&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
        }, kX11InputPatience));
        // Its map event, which the loop usually has by now, goes before the recording starts.
        loop.Run(kX11ModeDefault, [&] { return !recorder.Take(MapNotify).empty(); }, 2LL * 1000 * 1000 * 1000);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        recorder.events.clear();
    }

    void TearDown() override
    {
        if (!display)
            return;
        loop.UnregisterWindow(window);
        XDestroyWindow(display, window);
        XSync(display, False);
        loop.RunPending();
    }

    // Pumps the loop until the recorder has count events of the type.
    std::vector<XEvent> WaitFor(int type, size_t count)
    {
        pInput->Sync();
        loop.Run(kX11ModeDefault, [&] { return recorder.Take(type).size() >= count; }, kX11InputPatience);
        return recorder.Take(type);
    }

    CX11EventLoop& loop = CX11EventLoop::Get();
    std::unique_ptr<TarskTest::CXTestInput> pInput;
    Display* display = nullptr;
    Window window = 0;
    CX11InputRecorder recorder;
    CX11View top{nullptr, C2DRectangle(100, 100, 200, 150)};
    CX11View* child = new CX11View(nullptr, C2DRectangle(30, 40, 100, 80));
};

TEST_F(X11InputTest, KeysMapToTheFrameworkCodesAndCharacters)
{
    struct SCase
    {
        KeySym keysym;
        int32_t code;
        int32_t character;
    };
    const SCase cases[] = {
        {XK_a, 0, 97},          {XK_Up, 7, -1},        {XK_Down, 8, -1},      {XK_Left, 9, -1},
        {XK_Right, 10, -1},     {XK_BackSpace, 14, 8}, {XK_Delete, 13, 127},  {XK_Home, 0, -1},
        {XK_End, 0, -1},        {XK_Insert, 0, -1},    {XK_F5, 0, -1},        {XK_Pause, 15, -1},
        {XK_Print, 15, -1},     {XK_Scroll_Lock, 15, -1}, {XK_Tab, 3, 9},     {XK_Return, 1, 13},
        {XK_KP_Enter, 1, 13},   {XK_Escape, 4, 27},    {XK_space, 2, 32},     {XK_Prior, 11, -1},
        {XK_Next, 12, -1},      {XK_Menu, 6, -1},      {XK_1, 0, '1'},
    };
    for (const SCase& test : cases)
        pInput->TapKey(test.keysym);
    const std::vector<XEvent> presses = WaitFor(KeyPress, std::size(cases));
    ASSERT_EQ(presses.size(), std::size(cases));
    for (size_t i = 0; i < presses.size(); ++i)
    {
        XEvent event = presses[i];
        Private::COSXNativeNSEvent native(&top, "keyDown:", &event);
        Private::COSXKeyEvent key(native);
        EXPECT_EQ(key.GetKeyCode(), cases[i].code) << XKeysymToString(cases[i].keysym);
        EXPECT_EQ(key.GetCharacter(), cases[i].character) << XKeysymToString(cases[i].keysym);
        EXPECT_EQ(key.GetRepeatCount(), 1);
        EXPECT_EQ(key.GetNativeEvent().GetNativeArgument(), &event);
        EXPECT_FALSE(key.IsModifierKeyDown(ModifierShift));
    }
}

TEST_F(X11InputTest, ModifierKeysAnswerByTheStateAfterTheEvent)
{
    // Shift down, Alt down, a with both, Alt up, Shift up.
    pInput->PressKey(XK_Shift_L);
    pInput->PressKey(XK_Alt_L);
    pInput->TapKey(XK_a);
    pInput->ReleaseKey(XK_Alt_L);
    pInput->ReleaseKey(XK_Shift_L);
    const std::vector<XEvent> presses = WaitFor(KeyPress, 3);
    const std::vector<XEvent> releases = WaitFor(KeyRelease, 3);
    ASSERT_EQ(presses.size(), 3u);
    ASSERT_EQ(releases.size(), 3u);

    struct SCase
    {
        XEvent event;
        int32_t code;
        bool bAlt, bShift;  // as X reports them: before the event
    };
    const SCase cases[] = {
        {presses[0], KeyShift, false, false},  // Shift went down
        {presses[1], KeyAlt, false, true},     // Alt went down with Shift held: 6
        {presses[2], KeyCharacter, true, true},
        {releases[1], KeyShift, true, true},   // Alt went up, Shift still held
        {releases[2], KeyOther, false, true},  // nothing left down
    };
    for (const SCase& test : cases)
    {
        XEvent event = test.event;
        Private::COSXNativeNSEvent native(&top, "flagsChanged:", &event);
        Private::COSXKeyEvent key(native);
        EXPECT_EQ(key.GetKeyCode(), test.code) << event.type << " " << event.xkey.keycode;
        EXPECT_EQ(key.IsModifierKeyDown(ModifierAlt), test.bAlt);
        EXPECT_EQ(key.IsModifierKeyDown(ModifierShift), test.bShift);
        EXPECT_FALSE(key.IsModifierKeyDown(ModifierControl));
        EXPECT_FALSE(key.IsModifierKeyDown(3));

        Private::COSXModifierKeyEvent modifier(native, KeyAlt);
        EXPECT_EQ(modifier.GetKeyCode(), KeyAlt);
        EXPECT_EQ(modifier.GetCharacter(), -1);
        EXPECT_EQ(modifier.IsModifierKeyDown(ModifierShift), test.bShift);
        EXPECT_EQ(modifier.GetNativeEvent().GetSelector(), nullptr);  // the default handling gets nothing
    }
    XEvent upper = presses[2];
    Private::COSXNativeNSEvent native(&top, "keyDown:", &upper);
    EXPECT_EQ(Private::COSXKeyEvent(native).GetCharacter(), 'A');
}

TEST_F(X11InputTest, ClickCountsFollowTheTimeBetweenPresses)
{
    struct SCase
    {
        useconds_t pause;
        int32_t secondCount;
    };
    for (const SCase& test : {SCase{100000, 2}, SCase{600000, 1}})
    {
        SCOPED_TRACE(test.pause);
        recorder.events.clear();
        CX11ClickCounter counter;
        pInput->MovePointer(150, 150);
        pInput->Click(Button1);
        usleep(test.pause);
        pInput->Click(Button1);
        const std::vector<XEvent> presses = WaitFor(ButtonPress, 2);
        ASSERT_EQ(presses.size(), 2u);
        std::vector<int32_t> counts;
        for (const XEvent& press : presses)
            counts.push_back(counter.Press(press.xbutton.button, child, press.xbutton.time, press.xbutton.x_root,
                                           press.xbutton.y_root));
        EXPECT_EQ(counts, (std::vector<int32_t>{1, test.secondCount}));
        usleep(500000);  // the next case starts a series of its own
    }
}

TEST_F(X11InputTest, MouseAndWheelEventsReadTheXEvent)
{
    pInput->MovePointer(150, 160);  // (50, 60) in the window, (20, 20) in the child
    pInput->PressButton(Button1);
    pInput->ReleaseButton(Button1);
    pInput->Click(Button4);
    pInput->Click(Button5);
    pInput->PressKey(XK_Control_L);
    pInput->Click(Button4);
    pInput->ReleaseKey(XK_Control_L);
    const std::vector<XEvent> presses = WaitFor(ButtonPress, 4);
    ASSERT_EQ(presses.size(), 4u);

    XEvent press = presses[0];
    Private::COSXNativeNSEvent onChild(child, "mouseDown:", &press);
    Private::COSXMouseEvent mouse(onChild, true, false, false);
    EXPECT_EQ(mouse.GetPosition(), C2DPoint(20, 20));
    EXPECT_TRUE(mouse.IsButtonDown(ButtonLeft));
    EXPECT_FALSE(mouse.IsButtonDown(ButtonRight));
    EXPECT_FALSE(mouse.IsButtonDown(7));
    EXPECT_TRUE(mouse.IsAnyButtonDown());
    Private::COSXNativeNSEvent onTop(&top, "mouseDown:", &press);
    EXPECT_EQ(Private::COSXMouseEvent(onTop, false, false, true).GetPosition(), C2DPoint(50, 60));

    // No X event: nothing is down, the position is the origin.
    Private::COSXNativeNSEvent empty(child, "mouseDown:", nullptr);
    Private::COSXMouseEvent none(empty, true, true, true);
    EXPECT_EQ(none.GetPosition(), C2DPoint());
    EXPECT_FALSE(none.IsAnyButtonDown());

    const int32_t expected[] = {0, 1, -1, 1};
    for (size_t i = 0; i < 4; ++i)
    {
        XEvent event = presses[i];
        Private::COSXNativeNSEvent native(child, "scrollWheel:", &event);
        Private::COSXMouseWheelEvent wheel(native);
        EXPECT_EQ(wheel.GetWheelDelta(), expected[i]) << i;
        EXPECT_EQ(wheel.IsModifierKeyDown(ModifierControl), i == 3) << i;
    }
}

TEST_F(X11InputTest, EventsGoToTheirWindowsHandlerOrTheDefault)
{
    CX11InputRecorder other;
    CX11InputRecorder fallback;
    Window second = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    Window third = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(display, second, StructureNotifyMask);
    XSelectInput(display, third, StructureNotifyMask);
    loop.RegisterWindow(second, &other);
    loop.SetDefaultHandler(&fallback);
    // The recorders live on this frame: a failed wait leaves neither of them in the loop.
    struct SRecordersOut
    {
        ~SRecordersOut()
        {
            loop.SetDefaultHandler(nullptr);
            loop.UnregisterWindow(second);
        }
        CX11EventLoop& loop;
        Window second;
    } recordersOut{loop, second};
    XMapWindow(display, second);
    XMapWindow(display, third);
    ASSERT_TRUE(loop.Run(kX11ModeDefault, [&] { return !other.events.empty() && !fallback.events.empty(); }, kX11InputPatience));
    EXPECT_EQ(other.events[0].xany.window, second);
    EXPECT_EQ(fallback.events[0].xany.window, third);
    EXPECT_TRUE(recorder.events.empty());

    // A filter sees everything first and may swallow it.
    struct CSwallow : IX11EventFilter
    {
        bool FilterX11Event(XEvent&) override { return ++seen, true; }
        int seen = 0;
    } swallow;
    loop.AddEventFilter(&swallow);
    other.events.clear();
    XUnmapWindow(display, second);
    const bool swallowed = loop.Run(kX11ModeDefault, [&] { return swallow.seen > 0; }, kX11InputPatience);
    loop.RemoveEventFilter(&swallow);
    ASSERT_TRUE(swallowed);
    EXPECT_TRUE(other.events.empty());

    loop.SetDefaultHandler(nullptr);
    loop.UnregisterWindow(second);
    EXPECT_EQ(loop.FindWindowHandler(second), nullptr);
    XDestroyWindow(display, second);
    XDestroyWindow(display, third);
    XSync(display, False);
    loop.RunPending();
}

// Errors of our connection are ours; those of any other connection go to the handler that was
// there before (the host's).
int g_HostErrors = 0;
int HostHandler(Display*, XErrorEvent*)
{
    ++g_HostErrors;
    return 0;
}

TEST(X11ErrorHandler, SwallowsOurErrorsAndChainsTheRest)
{
    TARSK_REQUIRE_XVFB();
    // Start from a process without our handler: close the library's connection for this test.
    CX11EventLoop::Get().CloseDisplay();
    XErrorHandler before = XSetErrorHandler(HostHandler);

    CX11EventLoop loop;
    ASSERT_TRUE(loop.OpenDisplay());
    Display* pHost = XOpenDisplay(nullptr);
    ASSERT_NE(pHost, nullptr);

    const uint64_t errors = CX11EventLoop::GetErrorCount();
    XWindowAttributes attributes;
    XGetWindowAttributes(loop.GetDisplay(), 0x7654321, &attributes);  // BadWindow on our connection
    XSync(loop.GetDisplay(), False);
    EXPECT_EQ(CX11EventLoop::GetErrorCount(), errors + 1);
    EXPECT_EQ(CX11EventLoop::GetLastErrorCode(), BadWindow);
    EXPECT_EQ(g_HostErrors, 0);

    XGetWindowAttributes(pHost, 0x7654321, &attributes);
    XSync(pHost, False);
    EXPECT_EQ(g_HostErrors, 1);
    EXPECT_EQ(CX11EventLoop::GetErrorCount(), errors + 1);

    // Closing our last connection hands the host its handler back.
    loop.CloseDisplay();
    EXPECT_EQ(XSetErrorHandler(before), HostHandler);
    XCloseDisplay(pHost);
    ASSERT_TRUE(LoadApplicationFramework());
}

}  // namespace
