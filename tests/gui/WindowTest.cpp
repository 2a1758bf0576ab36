/*
 * Drives generic windows against a running X server and compares what the window objects report
 * with what the server holds: properties, size hints, positions and pixels. CTestWindow collects
 * close notifications and keys in two vectors, while the WindowTest fixture supplies the display,
 * the property readers and ways to send close requests and keys. Keys given to DispatchKey are
 * handled before it returns; close requests, sent keys, timers and painting need the loop, so
 * those tests pump until the effect shows. Properties set on the root window outlast a window and
 * are removed by the test that sets them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Command.h"
#include "core/TimerProvider.h"
#include "gui/GUIUtils.h"
#include "gui/HostEmbedding.h"
#include "gui/IsolationWidget.h"
#include "gui/WidgetAdapter.h"
#include "gui/Window.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"
#include "gui/x11/X11Window.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/X11Windows.h"

// Xlib after GoogleTest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using namespace Tarsk::GUI;
using WidgetTest::CCounter;
using WidgetTest::PumpUntil;

namespace
{

// Records what the window's events target hears.
class CRecordingTarget : public CNativeWidgetEventsHandler
{
public:
    explicit CRecordingTarget(std::vector<std::string>* pLog) : CNativeWidgetEventsHandler(nullptr), m_pLog(pLog) {}
    // The answer decides whether creation goes through: with bOpen false, CreateAsDialog fails and
    // the window stays uncreated.
    bool OnOpen(const IWindowCreateEvent&) override { return bOpen; }
    void OnClose(const IEvent&) override { m_pLog->push_back("OnClose"); }
    bool bOpen = true;

private:
    std::vector<std::string>* m_pLog;
};

// Appends a fixed text to a log it doesn't own, so the log has to outlive the command. Several
// commands sharing one log show the order in which events fire.
class CLogCommand : public Tarsk::Core::ICommand
{
public:
    CLogCommand(std::vector<std::string>* pLog, const char* text) : m_pLog(pLog), m_Text(text) {}
    void Execute() override { m_pLog->push_back(m_Text); }

private:
    std::vector<std::string>* m_pLog;
    std::string m_Text;
};

// A window of the generic kind that logs its events and the keys that reach it.
class CTestWindow : public CGenericWindow
{
public:
    // The target and both commands keep the address of log. It is declared ahead of them, so it is
    // built before them and destroyed after them.
    CTestWindow() : m_Target(&log), m_CloseRequested(&log, "close-requested"), m_Closed(&log, "closed")
    {
        GetCloseRequestedEvent().AddListener(m_CloseRequested);
        GetClosedEvent().AddListener(m_Closed);
    }
    IWidgetEventsTarget* GetEventsTarget() override { return &m_Target; }
    void OnKey(INativeEvent& event) override
    {
        // An event without an XEvent is recorded as 0. Index 0 asks for the unshifted keysym, so
        // the A key gives XK_a whether or not Shift is held.
        auto* pEvent = static_cast<XEvent*>(event.GetNativeArgument());
        keys.push_back(pEvent ? int(XLookupKeysym(&pEvent->xkey, 0)) : 0);
        // Recorded first, because the base class may close the window on this key or pass it on to
        // the owner.
        CGenericWindow::OnKey(event);
    }

    std::vector<std::string> log;
    std::vector<int> keys;
    CRecordingTarget m_Target;

private:
    CLogCommand m_CloseRequested;
    CLogCommand m_Closed;
};

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        ASSERT_TRUE(CX11EventLoop::Get().OpenDisplay());
        m_pDisplay = CX11EventLoop::Get().GetDisplay();
    }

    // Gives 0 when there is no native record. Tests that look at the X window after closing it
    // therefore fetch the id beforehand.
    static Window XWindowOf(IWindow& window)
    {
        CX11Window* pRecord = CX11Window::FromObject(static_cast<CX11Object*>(window.GetNativeHandle()));
        return pRecord ? pRecord->GetX11Window() : 0;
    }

    // Reads up to 64 items of a 32-bit property. A property that is missing or has another format
    // gives an empty vector, which is how the tests see that a property was removed.
    std::vector<unsigned long> Property32(Window window, const char* name)
    {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        // Xlib hands format 32 data over as an array of long, 8 bytes an item on 64-bit Linux, so
        // the cast must be to unsigned long and not to a 32-bit type.
        if (XGetWindowProperty(m_pDisplay, window, XInternAtom(m_pDisplay, name, False), 0, 64, False,
                               AnyPropertyType, &actual, &format, &count, &after, &data) == Success &&
            data && format == 32)
            values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        // Freed whatever the format was: data can be set even when the values were not taken.
        if (data)
            XFree(data);
        return values;
    }

    std::string PropertyText(Window window, const char* name)
    {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        // The length counts 32-bit units, so 1024 reads up to 4096 bytes. The item count equals
        // the byte count for 8-bit text, which is what the callers read.
        if (XGetWindowProperty(m_pDisplay, window, XInternAtom(m_pDisplay, name, False), 0, 1024, False,
                               AnyPropertyType, &actual, &format, &count, &after, &data) == Success &&
            data)
            text.assign(reinterpret_cast<char*>(data), count);
        if (data)
            XFree(data);
        return text;
    }

    // What a window manager sends when the user clicks the close button.
    void SendDeleteWindow(Window window) { TarskTest::SendCloseRequest(m_pDisplay, window); }

    // A key press as the server would deliver it to the window.
    void DispatchKey(Window window, KeySym keysym)
    {
        // Goes straight to the loop's dispatcher without passing the server, so the key has been
        // handled on return and no pumping is needed. Fields not set stay zero; a zero state means
        // no modifier is held.
        XEvent event{};
        event.xkey.type = KeyPress;
        event.xkey.display = m_pDisplay;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(m_pDisplay);
        event.xkey.keycode = XKeysymToKeycode(m_pDisplay, keysym);
        event.xkey.same_screen = True;
        CX11EventLoop::Get().DispatchEvent(event);
    }

public:
    Display* m_pDisplay = nullptr;
};

// Motif hint bits the tests look at.
constexpr unsigned long kFuncResize = 2, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
// Tested in word 2 of the property, the decorations; the function bits above are tested in word 1.
constexpr unsigned long kDecorTitle = 8;

TEST_F(WindowTest, StyleFlagsBecomeWindowManagerHints)
{
    struct SCase
    {
        uint32_t flags;
        const char* type;
        bool titled, close, minimize, maximize, resize;
    };
    // Read across the rows, 0x20 gives the title, 0x1 close, 0x2 minimize, 0x80 resize and 0x40
    // the utility type. The last row has 0x4, which brings maximize and resize together, and no
    // 0x20, so it is untitled.
    const SCase cases[] = {
        {0x20 | 0x1, "_NET_WM_WINDOW_TYPE_NORMAL", true, true, false, false, false},
        {0x40 | 0x20, "_NET_WM_WINDOW_TYPE_UTILITY", true, false, false, false, false},
        {0x40 | 0x20 | 0x2, "_NET_WM_WINDOW_TYPE_UTILITY", true, false, true, false, false},
        {0x40 | 0x20 | 0x1, "_NET_WM_WINDOW_TYPE_UTILITY", true, true, false, false, false},
        {0x80 | 0x20 | 0x1, "_NET_WM_WINDOW_TYPE_NORMAL", true, true, false, false, true},
        {0x4 | 0x2 | 0x1, "_NET_WM_WINDOW_TYPE_NORMAL", false, true, true, true, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.flags);
        CGenericWindow window;
        window.SetWindowFlags(c.flags);
        window.SetSize(C2DSize(120, 80));
        // Hidden before creation: the hints are properties of the X window and can be read without
        // showing it.
        window.SetVisible(false);
        ASSERT_TRUE(window.CreateInNativeWindow(nullptr));
        const Window x = XWindowOf(window);
        const auto motif = Property32(x, "_MOTIF_WM_HINTS");
        // Fatal on a wrong size, since words 1 and 2 are indexed next.
        ASSERT_EQ(motif.size(), 5u);
        EXPECT_EQ((motif[1] & kFuncClose) != 0, c.close);
        EXPECT_EQ((motif[1] & kFuncMinimize) != 0, c.minimize);
        EXPECT_EQ((motif[1] & kFuncMaximize) != 0, c.maximize);
        EXPECT_EQ((motif[1] & kFuncResize) != 0, c.resize);
        EXPECT_EQ((motif[2] & kDecorTitle) != 0, c.titled);
        const auto type = Property32(x, "_NET_WM_WINDOW_TYPE");
        ASSERT_EQ(type.size(), 1u);
        EXPECT_EQ(type[0], XInternAtom(m_pDisplay, c.type, False));

        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(m_pDisplay, x, &hints, &supplied));
        // A window that can't be resized is pinned by giving it both a smallest and a largest
        // size. One of the two alone would still let it grow or shrink.
        const bool bFixed = (hints.flags & PMinSize) && (hints.flags & PMaxSize);
        EXPECT_EQ(bFixed, !c.resize);
        if (bFixed)
        {
            EXPECT_EQ(hints.min_width, 120);
            EXPECT_EQ(hints.max_height, 80);
        }
        // The close request of a window without the close function changes nothing.
        SendDeleteWindow(x);
        WidgetTest::Pump();
        EXPECT_EQ(window.IsCreated(), !c.close);
    }
}

// A window opened from an editor that lives inside another program's window (a plug-in's in its host):
// a window manager learns it belongs to that program's top level, and it opens centred over the editor
// at its content's size, with size hints that follow that size when the content changes it.
TEST_F(WindowTest, AWindowOpenedFromAnEmbeddedEditorBelongsToTheHostAndFollowsItsContent)
{
    // The host: a top-level window of another connection with a container child, as hosts give.
    Display* host = XOpenDisplay(nullptr);
    ASSERT_NE(host, nullptr);
    const Window top = XCreateSimpleWindow(host, DefaultRootWindow(host), 200, 150, 600, 400, 0, 0, 0);
    const Window container = XCreateSimpleWindow(host, top, 0, 0, 600, 400, 0, 0, 0);
    XMapWindow(host, container);
    XMapWindow(host, top);
    // The loop's connection looks the container up next, and without this sync the server might
    // not have created it yet.
    XSync(host, False);
    IWidget* hostWidget = GetOrAdaptWidget(HostEmbedding::GetHostWindowView(container));
    ASSERT_NE(hostWidget, nullptr);
    CIsolationWidget editor;
    editor.SetPosition(C2DPoint(0, 0));
    editor.SetSize(C2DSize(600, 400));
    ASSERT_TRUE(editor.Create(hostWidget));

    CGenericWindow dialog;
    dialog.SetVisible(false);
    ASSERT_TRUE(dialog.Create(&editor));
    const Window x = XWindowOf(dialog);
    Window owner = 0;
    // The dialog was created with the editor widget as parent, which lies inside the container,
    // yet the hint has to name top: a window manager deals with top-level windows, not with their
    // children.
    ASSERT_TRUE(XGetTransientForHint(m_pDisplay, x, &owner));
    EXPECT_EQ(owner, top) << "transient for the host's top level";

    // Asked to centre before its content has a size, it centres at the size it maps with.
    dialog.Center();
    dialog.SetSize(C2DSize(200, 100));
    dialog.SetVisible(true);
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsShown(); }));
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(m_pDisplay, x, &hints, &supplied));
    EXPECT_EQ(hints.min_width, 200);
    EXPECT_EQ(hints.max_height, 100);
    // The host is at (200, 150) with 600 × 400 and the dialog is 200 × 100, so the expected corner
    // is (200 + 200, 150 + 150) = (400, 300). Centring at the size known when Center was called
    // would give another point.
    EXPECT_EQ(dialog.GetPosition(), C2DPoint(200 + (600 - 200) / 2, 150 + (400 - 100) / 2));

    // The content grows after the window mapped: the hints follow.
    dialog.SetSize(C2DSize(260, 120));
    // Needs no sync of its own: the read goes out on the loop's connection behind the requests
    // that changed the hints, and the server answers in that order.
    ASSERT_TRUE(XGetWMNormalHints(m_pDisplay, x, &hints, &supplied));
    EXPECT_EQ(hints.min_width, 260);
    EXPECT_EQ(hints.max_width, 260);
    EXPECT_EQ(hints.min_height, 120);

    // From the inside out: the dialog, the editor, the view that stands for the container, and
    // then the host's windows. The editor has to be gone before the view it was created in is
    // released.
    dialog.Destroy();
    editor.DestroyNative();
    HostEmbedding::ReleaseHostWindowView(container);
    XDestroyWindow(host, top);
    XCloseDisplay(host);
    // Lets the loop take in the events of the host's windows going, so they aren't left over for
    // the next test.
    WidgetTest::Pump();
}

TEST_F(WindowTest, StateStoredBeforeCreationReachesTheWindow)
{
    CTestWindow window;
    // The escapes are the UTF-8 bytes of an em dash. The property is compared byte by byte below,
    // so a title converted to another encoding on the way would fail.
    window.SetTitle("Fulminor \xE2\x80\x94 Settings");
    window.SetSize(C2DSize(240, 160));
    window.SetPosition(C2DPoint(30, 20));
    // The getters describe the existing window, so they give 0 × 0 although 240 × 160 is already
    // stored for creation.
    EXPECT_EQ(window.GetSize(), C2DSize(0, 0));
    EXPECT_EQ(window.GetClientSize(), C2DSize(0, 0));
    EXPECT_FALSE(window.IsCreated());
    EXPECT_EQ(window.GetContentWidget(), nullptr);

    ASSERT_TRUE(window.CreateAsDialog(nullptr));
    const Window x = XWindowOf(window);
    XSync(m_pDisplay, False);
    EXPECT_EQ(PropertyText(x, "_NET_WM_NAME"), "Fulminor \xE2\x80\x94 Settings");
    EXPECT_STREQ(window.GetTitle(), "Fulminor \xE2\x80\x94 Settings");
    EXPECT_EQ(window.GetSize(), C2DSize(240, 160));
    EXPECT_EQ(window.GetPosition(), C2DPoint(30, 20));
    EXPECT_TRUE(window.IsShown());
    EXPECT_EQ(GUIUtils::GetWindowFromNative(window.GetNativeHandle()), static_cast<IWindow*>(&window));

    // A new title and size after creation go straight to the window.
    window.SetTitle("Other");
    EXPECT_EQ(PropertyText(x, "_NET_WM_NAME"), "Other");
    window.SetSize(C2DSize(200, 100));
    XSync(m_pDisplay, False);
    EXPECT_EQ(window.GetClientSize(), C2DSize(200, 100));

    // With no owner it centres on the screen. On a screen of 1024 × 768 a window of 200 × 100 goes
    // to (412, 334), and MoveBy(5, -3) then takes it to (417, 331).
    window.Center();
    const int screen = DefaultScreen(m_pDisplay);
    EXPECT_EQ(window.GetPosition(),
              C2DPoint((DisplayWidth(m_pDisplay, screen) - 200) / 2, (DisplayHeight(m_pDisplay, screen) - 100) / 2));
    window.MoveBy(Tarsk::Core::C2DVector(5, -3));
    EXPECT_EQ(window.GetPosition(), C2DPoint((DisplayWidth(m_pDisplay, screen) - 200) / 2 + 5,
                                             (DisplayHeight(m_pDisplay, screen) - 100) / 2 - 3));
}

// The screen's work area is the window manager's (_NET_WORKAREA of the current desktop) where it gives one
// on the screen, else the whole screen; a window centred on the screen is centred in it, kept in it, and
// not centred again when its content's size changes later.
TEST_F(WindowTest, CentredOnTheScreenItsWorkAreaTakesTheWindow)
{
    const int screen = DefaultScreen(m_pDisplay);
    const int width = DisplayWidth(m_pDisplay, screen), height = DisplayHeight(m_pDisplay, screen);
    const Window root = DefaultRootWindow(m_pDisplay);
    // Sets a root window property as a window manager would, or deletes it when the list is empty.
    // The values are long because Xlib expects format 32 data in that type, whatever its width.
    auto setRoot = [&](const char* name, const std::vector<long>& values) {
        const Atom atom = XInternAtom(m_pDisplay, name, False);
        if (values.empty())
            XDeleteProperty(m_pDisplay, root, atom);
        else
            XChangeProperty(m_pDisplay, root, atom, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(values.data()), int(values.size()));
        XSync(m_pDisplay, False);
    };
    struct Case
    {
        const char* what;
        std::vector<long> workArea;
        std::vector<long> desktop;
        C2DRectangle expected;
    };
    // The area property holds four values a desktop. With desktop 1 current, values 4 to 7 count,
    // which is the second rectangle. Desktop 3 would need values 12 to 15, but there are four in
    // all, so the whole screen is used. An area starting at (-50, -50) loses 50 in both directions
    // when cut to the screen.
    const Case cases[] = {
        {"no window manager's area: the screen", {}, {}, C2DRectangle(0, 0, width, height)},
        {"a panel on top", {0, 40, width, height - 40}, {0}, C2DRectangle(0, 40, width, height - 40)},
        {"the current desktop's of two",
         {0, 40, width, height - 40, 100, 0, width - 100, height - 60},
         {1},
         C2DRectangle(100, 0, width - 100, height - 60)},
        {"beyond the screen: cut to it", {-50, -50, width, height}, {0}, C2DRectangle(0, 0, width - 50, height - 50)},
        {"no size: the screen", {10, 10, 0, 200}, {0}, C2DRectangle(0, 0, width, height)},
        {"a desktop without an area: the screen", {0, 40, width, height - 40}, {3}, C2DRectangle(0, 0, width, height)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        setRoot("_NET_WORKAREA", c.workArea);
        setRoot("_NET_CURRENT_DESKTOP", c.desktop);
        EXPECT_EQ(GUIUtils::GetScreenWorkArea(), c.expected);

        CTestWindow window;
        window.SetSize(C2DSize(200, 100));
        // A position away from the centre, so that a CenterOnScreen without effect can't pass.
        window.SetPosition(C2DPoint(3, 4));
        ASSERT_TRUE(window.CreateAsDialog(nullptr));
        XSync(m_pDisplay, False);
        window.CenterOnScreen();
        // With the panel row on a screen of 1024 × 768 the area is 1024 × 728 from (0, 40), so the
        // window belongs at x = 824 / 2 = 412 and y = 40 + 628 / 2 = 354.
        const C2DPoint centred(c.expected.origin.x + (c.expected.size.width - 200) / 2,
                               c.expected.origin.y + (c.expected.size.height - 100) / 2);
        EXPECT_EQ(window.GetPosition(), centred);
        // Its content grows: it stays where it is.
        window.SetSize(C2DSize(300, 180));
        XSync(m_pDisplay, False);
        WidgetTest::Pump();
        EXPECT_EQ(window.GetPosition(), centred);
        window.Destroy();
    }
    // The root window lives on after the test, and a leftover area would shift the windows that
    // later tests centre.
    setRoot("_NET_WORKAREA", {});
    setRoot("_NET_CURRENT_DESKTOP", {});

    // A window larger than the area shows its top-left corner in it.
    setRoot("_NET_WORKAREA", {0, 40, width, height - 40});
    CTestWindow large;
    large.SetSize(C2DSize(width + 100, height));
    ASSERT_TRUE(large.CreateAsDialog(nullptr));
    large.CenterOnScreen();
    // Plain centring would give x = -100 / 2 = -50 and y = 40 - 40 / 2 = 20, both outside the
    // area. Keeping the window in it moves the corner to (0, 40).
    EXPECT_EQ(large.GetPosition(), C2DPoint(0, 40));
    large.Destroy();
    setRoot("_NET_WORKAREA", {});
}

TEST_F(WindowTest, OpenNotificationCanRefuseTheWindow)
{
    CTestWindow window;
    // Set before creation, because the target is asked while CreateAsDialog runs.
    window.m_Target.bOpen = false;
    window.SetSize(C2DSize(50, 50));
    EXPECT_FALSE(window.CreateAsDialog(nullptr));
    EXPECT_FALSE(window.IsCreated());
}

TEST_F(WindowTest, OpacityIsClampedAndSetOnce)
{
    CTestWindow window;
    CCounter changes;
    window.GetOpacityChangedEvent().AddListener(changes);
    window.SetSize(C2DSize(60, 60));
    window.SetOpacity(0.5f);
    ASSERT_TRUE(window.CreateAsDialog(nullptr));
    const Window x = XWindowOf(window);
    ASSERT_EQ(Property32(x, "_NET_WM_WINDOW_OPACITY").size(), 1u);
    EXPECT_TRUE(window.IsTransparent());
    // The one change is SetOpacity before creation. Applying the stored value to the new window
    // doesn't notify again.
    EXPECT_EQ(changes.count, 1);

    window.SetOpacity(2.0f);
    EXPECT_FLOAT_EQ(window.GetOpacity(), 1.0f);
    EXPECT_EQ(changes.count, 2);
    EXPECT_TRUE(Property32(x, "_NET_WM_WINDOW_OPACITY").empty());  // fully opaque: no property
    EXPECT_FALSE(window.IsTransparent());
    // 2.0 is clamped to 1.0 before it is compared, and 1.0 is already the current value, so the
    // listener hears nothing and the count stays at 2.
    window.SetOpacity(2.0f);
    EXPECT_EQ(changes.count, 2);

    // Through the facade a framework window stores the clamped value; a plain window takes it as given.
    GUIUtils::SetWindowOpacity(window.GetNativeHandle(), 1.5f);
    EXPECT_FLOAT_EQ(window.GetOpacity(), 1.0f);
    GUIUtils::SetWindowOpacity(window.GetNativeHandle(), -1.0f);
    EXPECT_FLOAT_EQ(window.GetOpacity(), 0.0f);
    EXPECT_FALSE(GUIUtils::IsWindowOpaque(window.GetNativeHandle()));

    // An X window wrapped in a bare record, with no framework window behind it;
    // GetWindowFromNative finds none for it. Nothing clamps its opacity, so the 1.5 stays as
    // given.
    const Window plainX = XCreateSimpleWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), 0, 0, 10, 10, 0, 0, 0);
    auto* pPlain = new CX11Window(plainX);
    GUIUtils::SetWindowOpacity(pPlain, 1.5f);
    EXPECT_DOUBLE_EQ(pPlain->GetAlpha(), 1.5);
    EXPECT_TRUE(Property32(plainX, "_NET_WM_WINDOW_OPACITY").empty());
    EXPECT_FALSE(GUIUtils::IsWindowOpaque(pPlain));
    EXPECT_EQ(GUIUtils::GetWindowFromNative(pPlain), nullptr);
    OSXGUIUtils::DestroyWindow(pPlain);
}

TEST_F(WindowTest, ContentWidgetOwnedGoesWithTheWindowBorrowedStays)
{
    // Declared ahead of the widgets, so the counters still exist when those notify their deletion.
    CCounter ownedDeleted, borrowedDeleted;
    auto borrowed = std::make_unique<CIsolationWidget>();
    borrowed->GetDeletedEvent().AddListener(borrowedDeleted);
    {
        CTestWindow window;
        window.SetSize(C2DSize(100, 100));
        ASSERT_TRUE(window.CreateAsDialog(nullptr));
        auto* pOwned = new CIsolationWidget();
        pOwned->GetDeletedEvent().AddListener(ownedDeleted);
        pOwned->SetSize(C2DSize(150, 90));
        ASSERT_TRUE(pOwned->CreateChild(window.GetContentView()));
        // True hands the widget to the window, which deletes it when it is replaced or when the
        // window goes. With false, as for the borrowed one below, the caller keeps it.
        window.SetContentWidget(pOwned, true);
        EXPECT_EQ(window.GetContentWidget(), pOwned);
        XSync(m_pDisplay, False);
        // Becoming the content is enough to resize the window, from 100 × 100 to the widget's 150
        // × 90.
        EXPECT_EQ(window.GetClientSize(), C2DSize(150, 90));
        // The content widget's size drives the window's.
        pOwned->SetSize(C2DSize(170, 95));
        XSync(m_pDisplay, False);
        EXPECT_EQ(window.GetClientSize(), C2DSize(170, 95));

        // Replacing an owned content widget deletes it.
        window.SetContentWidget(borrowed.get(), false);
        EXPECT_EQ(ownedDeleted.count, 1);
        EXPECT_EQ(window.GetContentWidget(), borrowed.get());
    }
    // The window has gone by now and the borrowed widget must still be alive; its unique_ptr
    // deletes it at the end of the test.
    EXPECT_EQ(borrowedDeleted.count, 0);

    // A borrowed content widget that goes before its window is forgotten by it.
    {
        CTestWindow window;
        window.SetSize(C2DSize(50, 50));
        ASSERT_TRUE(window.CreateAsDialog(nullptr));
        auto pShortLived = std::make_unique<CIsolationWidget>();
        ASSERT_TRUE(pShortLived->CreateInWindow(&window));
        EXPECT_EQ(window.GetContentWidget(), pShortLived.get());
        pShortLived.reset();
        EXPECT_NE(window.GetContentWidget(), nullptr);  // the content view's own again
        EXPECT_EQ(window.GetContentWidget()->GetNativeHandle(), window.GetContentView());
    }

    CCounter deleted;
    {
        CTestWindow window;
        auto* pOwned = new CIsolationWidget();
        pOwned->GetDeletedEvent().AddListener(deleted);
        window.SetContentWidget(pOwned, true);  // before creation: kept, deleted with the window
        EXPECT_EQ(window.GetContentWidget(), nullptr);
    }
    EXPECT_EQ(deleted.count, 1);
}

TEST_F(WindowTest, CloseRequestClosesOrHides)
{
    {
        CTestWindow window;
        window.SetSize(C2DSize(80, 60));
        window.SetHideOnClose(true);
        ASSERT_TRUE(window.CreateAsDialog(nullptr));
        SendDeleteWindow(XWindowOf(window));
        ASSERT_TRUE(PumpUntil([&] { return !window.IsVisible(); }));
        EXPECT_TRUE(window.IsCreated());
        EXPECT_FALSE(window.IsShown());
        // Hiding doesn't count as closing: not even "close-requested" is logged.
        EXPECT_TRUE(window.log.empty());
    }
    {
        CTestWindow window;
        window.SetSize(C2DSize(80, 60));
        ASSERT_TRUE(window.CreateAsDialog(nullptr));
        // Kept, since the window has no native record left to ask once it is closed.
        const Window x = XWindowOf(window);
        SendDeleteWindow(x);
        ASSERT_TRUE(PumpUntil([&] { return !window.IsCreated(); }));
        // The order matters: the request is announced while the window still exists, then the
        // closed event fires, then the target hears OnClose.
        EXPECT_EQ(window.log, (std::vector<std::string>{"close-requested", "closed", "OnClose"}));
        EXPECT_EQ(CX11Window::FromX11Window(x), nullptr);
        // Created again after closing.
        ASSERT_TRUE(window.CreateAsDialog(nullptr));
        window.log.clear();
        window.Destroy();
        // Closing by program is no close request.
        EXPECT_EQ(window.log, (std::vector<std::string>{"closed", "OnClose"}));

        // A window record destroyed behind the window's back closes the window as well.
        ASSERT_TRUE(window.CreateAsDialog(nullptr));
        window.log.clear();
        // Destroys the record through the facade without telling the window object, which has to
        // notice and run its usual closing notifications.
        OSXGUIUtils::DestroyWindow(window.GetNativeHandle());
        EXPECT_FALSE(window.IsCreated());
        EXPECT_EQ(window.log, (std::vector<std::string>{"closed", "OnClose"}));
    }
}

TEST_F(WindowTest, EscapeClosesOnlyWhenAskedOtherwiseReachesTheOwner)
{
    CTestWindow owner;
    owner.SetSize(C2DSize(200, 200));
    ASSERT_TRUE(owner.CreateAsDialog(nullptr));
    CTestWindow window;
    window.SetSize(C2DSize(80, 60));
    ASSERT_TRUE(window.CreateAsDialog(owner.GetNativeHandle()));
    EXPECT_EQ(window.GetNativeWindow(), owner.GetNativeHandle());
    // The owner is what a window manager reads as well.
    Window transientFor = 0;
    ASSERT_TRUE(XGetTransientForHint(m_pDisplay, XWindowOf(window), &transientFor));
    EXPECT_EQ(transientFor, XWindowOf(owner));

    DispatchKey(XWindowOf(window), XK_Escape);
    EXPECT_TRUE(window.IsCreated());
    // Without SetCloseOnEscape the window treats Escape like other keys: it hears it and passes it
    // on to its owner.
    EXPECT_EQ(window.keys, std::vector<int>{XK_Escape});
    EXPECT_EQ(owner.keys, std::vector<int>{XK_Escape});  // forwarded once, not back again

    window.SetCloseOnEscape(true);
    DispatchKey(XWindowOf(window), XK_a);
    EXPECT_TRUE(window.IsCreated());
    // One Escape from before plus this XK_a makes two. The Escape that closes the window is used
    // up there, so the owner's count is still two at the end.
    EXPECT_EQ(owner.keys.size(), 2u);
    DispatchKey(XWindowOf(window), XK_Escape);
    EXPECT_FALSE(window.IsCreated());
    EXPECT_EQ(owner.keys.size(), 2u);
}

TEST_F(WindowTest, OwnedWindowsCloseWithTheirOwner)
{
    // The owner goes once by Destroy and once by a close request; the outcome for the other
    // windows must be the same.
    for (bool bByUser : {false, true})
    {
        SCOPED_TRACE(bByUser);
        CTestWindow owner, owned, child, independent;
        for (CTestWindow* pWindow : {&owner, &owned, &child, &independent})
            pWindow->SetSize(C2DSize(40, 40));
        ASSERT_TRUE(owner.CreateAsDialog(nullptr));
        ASSERT_TRUE(owned.CreateAsDialog(owner.GetNativeHandle()));
        ASSERT_TRUE(child.CreateAsDialog(nullptr));
        // Attached afterwards as a child window, unlike owned, which named its owner at creation.
        // Such a child survives the parent and merely loses the link to it.
        child.SetParentWindow(owner.GetNativeHandle(), true);
        ASSERT_TRUE(independent.CreateAsDialog(nullptr));
        if (bByUser)
        {
            SendDeleteWindow(XWindowOf(owner));
            ASSERT_TRUE(PumpUntil([&] { return !owner.IsCreated(); }));
        }
        else
            owner.Destroy();
        EXPECT_FALSE(owned.IsCreated());
        // Even when the user closed the owner, the owned window gets no "close-requested": the
        // request was made to the owner, and this window just follows.
        EXPECT_EQ(owned.log, (std::vector<std::string>{"closed", "OnClose"}));
        EXPECT_TRUE(child.IsCreated());
        EXPECT_EQ(child.GetParentWindow(), nullptr);
        EXPECT_TRUE(independent.IsCreated());
    }
}

// A modal window holds nobody: BeginModal returns at once, the loop goes on serving timers, and the modal
// state ends with EndModal, with SetModal(false) or with the window.
TEST_F(WindowTest, BeginModalReturnsAtOnceAndTheModalStateEndsEveryWay)
{
    CTestWindow window;
    window.SetSize(C2DSize(60, 40));
    ASSERT_TRUE(window.CreateAsDialog(nullptr));
    window.EndModal();  // not modal: nothing
    EXPECT_FALSE(window.IsModalRunning());

    struct CTick : Tarsk::Core::ICommand
    {
        int32_t runs = 0;
        void Execute() override { ++runs; }
    } tick;
    // Two runs of this timer during the modal state show that BeginModal didn't block and that the
    // loop still serves timers.
    ASSERT_TRUE(window.GetTimerProvider()->AddTimer(10, &tick));
    window.BeginModal();
    EXPECT_TRUE(window.IsModalRunning());
    EXPECT_EQ(Property32(XWindowOf(window), "_NET_WM_STATE"),
              std::vector<unsigned long>{XInternAtom(m_pDisplay, "_NET_WM_STATE_MODAL", False)});
    ASSERT_TRUE(PumpUntil([&] { return tick.runs >= 2; }));
    EXPECT_TRUE(window.IsModalRunning());
    window.EndModal();
    EXPECT_FALSE(window.IsModalRunning());
    EXPECT_TRUE(Property32(XWindowOf(window), "_NET_WM_STATE").empty());
    // The tick lives on the stack, so the provider must let go of it before the test returns.
    window.GetTimerProvider()->RemoveTimer(&tick, false);

    window.SetModal(true);
    EXPECT_TRUE(window.IsModalRunning());
    window.SetModal(false);
    EXPECT_FALSE(window.IsModalRunning());

    // Asked before the window exists, the state begins with it; closing the window ends it.
    CTestWindow later;
    later.SetSize(C2DSize(60, 40));
    // Only a wish so far: with no window there is no modal state to run, and creation picks the
    // wish up.
    later.SetModal(true);
    EXPECT_FALSE(later.IsModalRunning());
    ASSERT_TRUE(later.CreateAsDialog(nullptr));
    EXPECT_TRUE(later.IsModalRunning());
    later.Destroy();
    EXPECT_FALSE(later.IsModalRunning());
}

// While a window is modal, the window it belongs to takes no input, also when that one is modal itself; its
// own windows and others take theirs.
TEST_F(WindowTest, AModalWindowHoldsTheInputOfItsOwnerOnly)
{
    CTestWindow owner, other, modal;
    for (CTestWindow* pWindow : {&owner, &other, &modal})
        pWindow->SetSize(C2DSize(50, 50));
    ASSERT_TRUE(owner.CreateAsDialog(nullptr));
    ASSERT_TRUE(other.CreateAsDialog(nullptr));
    ASSERT_TRUE(modal.CreateAsDialog(owner.GetNativeHandle()));
    // Sends a key through the server, unlike DispatchKey, so it comes in by the queue like real
    // input. That way the loop's handling of input during a modal state is covered too, and the
    // caller has to pump.
    auto sendB = [this](CTestWindow& window) {
        XEvent event{};
        event.xkey.type = KeyPress;
        event.xkey.display = m_pDisplay;
        event.xkey.keycode = XKeysymToKeycode(m_pDisplay, XK_b);
        event.xkey.window = XWindowOf(window);
        XSendEvent(m_pDisplay, event.xkey.window, False, KeyPressMask, &event);
        XSync(m_pDisplay, False);
    };
    modal.BeginModal();
    for (CTestWindow* pWindow : {&owner, &other, &modal})
        sendB(*pWindow);
    // The owner's key was sent first, ahead of the two waited for here. The extra passes
    // afterwards give a key that wrongly got through time to show up.
    ASSERT_TRUE(PumpUntil([&] { return !modal.keys.empty() && !other.keys.empty(); }));
    WidgetTest::Pump(3);
    EXPECT_EQ(modal.keys, std::vector<int>{XK_b});
    EXPECT_EQ(other.keys, std::vector<int>{XK_b});
    // This covers forwarding as well: the modal window would otherwise pass a key it doesn't use
    // on to its owner, as the Escape test shows, but not while it is modal.
    EXPECT_TRUE(owner.keys.empty());

    // A modal window of the modal one (a box over a dialog) holds the modal one's input in turn.
    CTestWindow inner;
    inner.SetSize(C2DSize(30, 30));
    ASSERT_TRUE(inner.CreateAsDialog(modal.GetNativeHandle()));
    inner.BeginModal();
    // Cleared because the first round left one key here, which would hide whether the inner window
    // holds back the second.
    modal.keys.clear();
    for (CTestWindow* pWindow : {&modal, &inner})
        sendB(*pWindow);
    ASSERT_TRUE(PumpUntil([&] { return !inner.keys.empty(); }));
    WidgetTest::Pump(3);
    EXPECT_TRUE(modal.keys.empty());
    inner.EndModal();
    // The outer window is still modal itself. It hears keys again because the inner one has ended,
    // not because its own state changed.
    sendB(modal);
    EXPECT_TRUE(PumpUntil([&] { return !modal.keys.empty(); }));

    // Once the modal state ends, the owner hears again.
    modal.EndModal();
    sendB(owner);
    EXPECT_TRUE(PumpUntil([&] { return !owner.keys.empty(); }));
}

// The owner going takes its modal window with it, unanswered.
TEST_F(WindowTest, AModalWindowClosesWithItsOwner)
{
    CTestWindow owner, modal;
    owner.SetSize(C2DSize(50, 50));
    modal.SetSize(C2DSize(40, 40));
    ASSERT_TRUE(owner.CreateAsDialog(nullptr));
    ASSERT_TRUE(modal.CreateAsDialog(owner.GetNativeHandle()));
    modal.BeginModal();
    owner.Destroy();
    EXPECT_FALSE(modal.IsCreated());
    // No EndModal was called; the modal state must end together with the window.
    EXPECT_FALSE(modal.IsModalRunning());
}

}  // namespace

namespace
{

TEST_F(WindowTest, UncoveredContentShowsTheWindowBackground)
{
    CTestWindow window;
    window.SetTitle("Paint");
    window.SetSize(C2DSize(160, 100));
    window.SetPosition(C2DPoint(20, 20));
    ASSERT_TRUE(window.CreateWithFlags(nullptr, CWindow::kFlagTitleBar | CWindow::kFlagClose));
    const Window x = XWindowOf(window);
    const uint32_t colour = GUIUtils::GetSystemColor(kSystemColorWindowBackground);
    // The system colour has red in its low byte, the other way round from the pixels ReadPixel
    // takes apart: 0x332211 means red 17, green 34, blue 51.
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    // The first and the last pixel of 160 × 100 and one in the middle, so a background that stops
    // short of an edge is noticed.
    for (const C2DPoint& point : {C2DPoint(0, 0), C2DPoint(159, 99), C2DPoint(80, 50)})
    {
        SCOPED_TRACE(point.x);
        // Read again after each pass, because the first painting happens in the loop some time
        // after creation.
        EXPECT_TRUE(PumpUntil([&] {
            const WidgetTest::SPixel pixel = WidgetTest::ReadPixel(m_pDisplay, x, point.x, point.y);
            return pixel.r == r && pixel.g == g && pixel.b == b;
        }));
    }
    WidgetTest::SavePicture(m_pDisplay, x, "WindowBackground");
}

// The copy to the window reuses what it knows of the window and of the back buffer; a window that grows
// gets a new buffer, and the copy must follow it to the new size.
TEST_F(WindowTest, GrownWindowIsPaintedToItsNewEdges)
{
    CTestWindow window;
    window.SetSize(C2DSize(100, 80));
    window.SetPosition(C2DPoint(20, 20));
    ASSERT_TRUE(window.CreateWithFlags(nullptr, CWindow::kFlagTitleBar | CWindow::kFlagClose));
    const Window x = XWindowOf(window);
    const uint32_t colour = GUIUtils::GetSystemColor(kSystemColorWindowBackground);
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    auto isBackground = [&](int px, int py) {
        const WidgetTest::SPixel pixel = WidgetTest::ReadPixel(m_pDisplay, x, px, py);
        return pixel.r == r && pixel.g == g && pixel.b == b;
    };
    // Waits for a finished first painting at the old corner. Otherwise the window could grow
    // before anything had been copied, and there would be no earlier buffer to replace.
    ASSERT_TRUE(PumpUntil([&] { return isBackground(99, 79); }));
    window.SetSize(C2DSize(220, 170));
    // The new last pixel, a point right of the old 100 × 80 area and one below it. A copy still
    // limited to the old size would miss these three.
    EXPECT_TRUE(PumpUntil([&] { return isBackground(219, 169) && isBackground(150, 20) && isBackground(20, 150); }));
    CX11ViewHost* pHost = CX11ViewHost::FromWindow(x);
    ASSERT_NE(pHost, nullptr);
    ASSERT_NE(pHost->GetBackBuffer(), nullptr);
    // The buffer must have exactly the new size; correct pixels alone would not rule out a larger
    // one.
    EXPECT_EQ(cairo_image_surface_get_width(pHost->GetBackBuffer()), 220);
    EXPECT_EQ(cairo_image_surface_get_height(pHost->GetBackBuffer()), 170);
    WidgetTest::SavePicture(m_pDisplay, x, "GrownWindow");
}

}  // namespace

namespace
{

TEST_F(WindowTest, WidgetCreatedInAWindowBecomesItsContent)
{
    CTestWindow window;
    window.SetSize(C2DSize(100, 80));
    ASSERT_TRUE(window.CreateAsDialog(nullptr));
    // Before any widget the window answers its own content view's.
    IWidget* pRoot = window.GetContentWidget();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(pRoot->GetNativeHandle(), window.GetContentView());
    // Asking again must give the same object, not a fresh adapter for the same view.
    EXPECT_EQ(window.GetContentWidget(), pRoot);

    CIsolationWidget panel;
    panel.SetSize(C2DSize(140, 90));
    ASSERT_TRUE(panel.CreateInWindow(&window));
    EXPECT_EQ(window.GetContentWidget(), static_cast<IWidget*>(&panel));
    EXPECT_EQ(OSXGUIUtils::GetParentView(panel.GetNativeHandle()), window.GetContentView());
    XSync(m_pDisplay, False);
    // The widget's size wins over the 100 × 80 the window was created with.
    EXPECT_EQ(window.GetClientSize(), C2DSize(140, 90));

    // A widget created in the window next goes inside the current content, then takes its place.
    CIsolationWidget inner;
    inner.SetSize(C2DSize(60, 40));
    ASSERT_TRUE(inner.CreateInWindow(&window));
    EXPECT_EQ(window.GetContentWidget(), static_cast<IWidget*>(&inner));
    EXPECT_EQ(OSXGUIUtils::GetParentView(inner.GetNativeHandle()), window.GetContentView());

    // Keys nobody in the views took still reach the window.
    window.SetCloseOnEscape(true);
    // With the focus on the inner widget, Escape is offered to the views first. None of them uses
    // it, so it falls through to the window, which closes on it.
    inner.SetFocus(true);
    DispatchKey(XWindowOf(window), XK_Escape);
    EXPECT_FALSE(window.IsCreated());
    // The panel object is on the stack and lives on, but its native side went with the window.
    EXPECT_FALSE(panel.IsCreated());
}

}  // namespace
