/*
 * Checks the view and window functions of the GUI facade against real X windows. The fixtures
 * build view and window records over top-level X windows, and the tests call the facade and then
 * compare the records, the X server's attributes and the window properties. Repaint requests go
 * through a view class whose method appends to one list shared by the file, which is cleared
 * before each test. Xlib requests are buffered, so the tests synchronise with the server where a
 * later check depends on its state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CharString.h"
#include "gui/GUIUtils.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11Window.h"
#include "tests/support/XvfbServer.h"

// Xlib after GoogleTest.
#include <X11/Xatom.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using Tarsk::GUI::CX11Class;
using Tarsk::GUI::CX11EventLoop;
using Tarsk::GUI::CX11Object;
using Tarsk::GUI::CX11View;
using Tarsk::GUI::CX11Window;
namespace GUIUtils = Tarsk::GUI::GUIUtils;
namespace OSXGUIUtils = Tarsk::GUI::OSXGUIUtils;

namespace
{

// Rectangles the views of the recording class were asked to repaint, in their own coordinates.
std::vector<std::pair<CX11View*, C2DRectangle>> s_Invalidated;

// The rectangle is copied out of the argument, so an entry stays valid after the call that sent
// it. The receiver is stored beside it because the rectangle alone does not tell whose coordinates
// it is in.
intptr_t RecordInvalidation(CX11Object* receiver, const char*, void* argument)
{
    s_Invalidated.emplace_back(CX11View::FromObject(receiver), *static_cast<C2DRectangle*>(argument));
    return 0;
}

// A view class that records its invalidations, made once.
CX11Class* RecordingViewClass()
{
    // The static initialiser runs the lambda on the first call only, so later tests reuse the
    // class instead of allocating the same name again. The method is added before the class is
    // registered.
    static CX11Class* s_pClass = [] {
        CX11Class* pClass = OSXGUIUtils::AllocateClass("FacadeTestRecordingView", Tarsk::GUI::kX11ViewClassName);
        pClass->AddMethod(Tarsk::GUI::kX11SelectorSetNeedsDisplayInRect, RecordInvalidation);
        OSXGUIUtils::RegisterClass(pClass);
        return pClass;
    }();
    return s_pClass;
}

// Owns the X windows that MakeTopLevel creates, but not the view records, which the test bodies
// delete themselves.
class FacadeView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        ASSERT_TRUE(CX11EventLoop::Get().OpenDisplay());
        m_pDisplay = CX11EventLoop::Get().GetDisplay();
        // The list outlives a single test, so entries of an earlier one would spoil the counts
        // here.
        s_Invalidated.clear();
    }

    // A top-level X window at (x, y) of the screen with a view record over it.
    CX11View* MakeTopLevel(int x, int y, int width, int height)
    {
        const Window window =
            XCreateSimpleWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), x, y, unsigned(width), unsigned(height),
                                0, 0, 0xFFFFFF);
        m_Windows.push_back(window);
        // The record gets the same rectangle as the X window, which lets the tests treat the frame
        // of a top-level view as its place on the screen.
        auto* top = new CX11View(RecordingViewClass(), C2DRectangle(x, y, width, height));
        top->SetX11Window(window);
        XMapWindow(m_pDisplay, window);
        XSync(m_pDisplay, False);
        return top;
    }

    // GoogleTest calls this even when SetUp stopped early. The display may then still be null, in
    // which case the window list is empty and nothing is sent.
    void TearDown() override
    {
        for (Window window : m_Windows)
            XDestroyWindow(m_pDisplay, window);
        if (m_pDisplay)
            XSync(m_pDisplay, False);
    }

    Display* m_pDisplay = nullptr;
    std::vector<Window> m_Windows;
};

// Adds window records to the view fixture, along with readers that fetch properties straight from
// the server, so that a test sees what was really published and not what a record remembers.
class FacadeWindow : public FacadeView
{
protected:
    // A window record over a new top-level X window, with a content view.
    CX11Window* MakeWindow(int x, int y, int width, int height)
    {
        CX11View* content = MakeTopLevel(x, y, width, height);
        // MakeTopLevel has already mapped the window. It is hidden again so that a test which
        // expects a visible window has to get there through the facade.
        XUnmapWindow(m_pDisplay, content->GetX11Window());
        m_Windows.pop_back();  // the record's DestroyWindow takes it
        return new CX11Window(content->GetX11Window(), content);
    }

    // The 32-bit items of a property; empty when it is missing.
    std::vector<unsigned long> Property32(Window window, const char* name, Atom type)
    {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        // The length 64 counts 32-bit units. Xlib hands out items of format 32 as an array of
        // unsigned long, even where long has 64 bits, hence the cast and the pointer arithmetic in
        // that type. A missing property or one of another type also returns Success, but with no
        // items.
        if (XGetWindowProperty(m_pDisplay, window, XInternAtom(m_pDisplay, name, False), 0, 64, False, type,
                               &actual, &format, &count, &after, &data) == Success &&
            data && format == 32)
            values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        // Xlib may allocate a buffer even when there are no items, so freeing depends on the
        // pointer and not on the values read.
        if (data)
            XFree(data);
        return values;
    }

    std::string PropertyText(Window window, const char* name, const char* type)
    {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        // The length is again in 32-bit units, so up to 4096 bytes are read. For text the count is
        // in bytes, and the string takes exactly that many without relying on a terminator.
        if (XGetWindowProperty(m_pDisplay, window, XInternAtom(m_pDisplay, name, False), 0, 1024, False,
                               XInternAtom(m_pDisplay, type, False), &actual, &format, &count, &after,
                               &data) == Success &&
            data)
            text.assign(reinterpret_cast<char*>(data), count);
        if (data)
            XFree(data);
        return text;
    }
};

}  // namespace

TEST_F(FacadeView, ViewToScreenAndBackThroughTheTopLevelWindow)
{
    // The nested offsets add up: the inner view's origin is 100 + 30 + 5 = 135 across and 200 + 40
    // + 6 = 246 down. A local point may lie outside its view, as (10, -3) does, and is still
    // converted to (140, 237).
    CX11View* top = MakeTopLevel(100, 200, 300, 200);
    auto* view = new CX11View(nullptr, C2DRectangle(30, 40, 100, 80));
    auto* inner = new CX11View(nullptr, C2DRectangle(5, 6, 20, 20));
    top->AddSubview(view);
    view->AddSubview(inner);

    struct Case
    {
        CX11View* view;
        C2DPoint local;
        C2DPoint screen;
    } cases[] = {
        {view, {0, 0}, {130, 240}},
        {view, {10, -3}, {140, 237}},
        {inner, {0, 0}, {135, 246}},
        {top, {0, 0}, {100, 200}},
    };
    for (const Case& c : cases)
    {
        C2DPoint point = c.local;
        OSXGUIUtils::ViewToScreen(c.view, point);
        EXPECT_EQ(point, c.screen) << c.local.x << "," << c.local.y;
        OSXGUIUtils::ScreenToView(c.view, point);
        EXPECT_EQ(point, c.local);
        // The assignment in the argument resets the point to the screen position and then passes
        // that same variable, which the call converts in place.
        GUIUtils::ScreenToWidget(c.view, point = c.screen);
        EXPECT_EQ(point, c.local);
    }
    EXPECT_EQ(OSXGUIUtils::GetViewScreenPosition(view), C2DPoint(130, 240));

    // No view, no window above it, or a handle of another kind: the point stays.
    CX11View loose(nullptr, C2DRectangle(7, 8, 10, 10));
    // A record of the wrong kind, without an X window. Both conversions must notice that it is no
    // view and leave the point alone.
    CX11Window notAView(0);
    for (void* handle : {static_cast<void*>(nullptr), static_cast<void*>(static_cast<CX11Object*>(&loose)),
                         static_cast<void*>(static_cast<CX11Object*>(&notAView))})
    {
        C2DPoint point(3, 4);
        OSXGUIUtils::ViewToScreen(handle, point);
        EXPECT_EQ(point, C2DPoint(3, 4));
        OSXGUIUtils::ScreenToView(handle, point);
        EXPECT_EQ(point, C2DPoint(3, 4));
    }
    // The test deletes just the root; the views added beneath it are not deleted one by one.
    delete top;
}

TEST_F(FacadeView, PositionSizeAndMovesKeepTheTopLeftAndAskForRepaints)
{
    CX11View* top = MakeTopLevel(0, 0, 300, 200);
    auto* view = new CX11View(RecordingViewClass(), C2DRectangle(30, 40, 100, 80));
    auto* child = new CX11View(nullptr, C2DRectangle(0, 0, 10, 10));
    top->AddSubview(view);
    view->AddSubview(child);

    // A move by nothing must not cause a repaint, so the list has to stay empty.
    OSXGUIUtils::MoveViewBy(view, 0, 0);
    EXPECT_TRUE(s_Invalidated.empty());
    OSXGUIUtils::MoveViewBy(view, 5, -10);
    EXPECT_EQ(OSXGUIUtils::GetViewPosition(view), C2DPoint(35, 30));
    // The place it left (in the parent) and the view itself are repainted.
    ASSERT_EQ(s_Invalidated.size(), 2u);
    // The two entries use different coordinates. The first is the old frame, (30, 40, 100, 80), in
    // the parent; the second covers the moved view from its own origin. Without the first, the old
    // picture would remain where the view used to be.
    EXPECT_EQ(s_Invalidated[0], std::make_pair(top, C2DRectangle(30, 40, 100, 80)));
    EXPECT_EQ(s_Invalidated[1], std::make_pair(view, C2DRectangle(0, 0, 100, 80)));

    OSXGUIUtils::SetViewPosition(view, C2DPoint(1, 2));
    EXPECT_EQ(view->GetFrame().origin, C2DPoint(1, 2));
    OSXGUIUtils::SetViewSize(view, C2DSize(50, 20));
    EXPECT_EQ(OSXGUIUtils::GetViewSize(view), C2DSize(50, 20));
    EXPECT_EQ(OSXGUIUtils::GetViewPosition(view), C2DPoint(1, 2));
    EXPECT_EQ(child->GetFrame().origin, C2DPoint(0, 0));  // sub-views keep their place from the top
    EXPECT_EQ(OSXGUIUtils::GetViewClientRect(view), C2DRectangle(0, 0, 50, 20));

    // Drops whatever the position and size changes above recorded, so that the next count concerns
    // a single request.
    s_Invalidated.clear();
    OSXGUIUtils::InvalidateViewRect(view, C2DRectangle(1, 2, 3, 4));
    ASSERT_EQ(s_Invalidated.size(), 1u);
    EXPECT_EQ(s_Invalidated[0].second, C2DRectangle(1, 2, 3, 4));

    // The editor's root view is a top level of its own: its frame is its X window's place.
    OSXGUIUtils::SetViewPosition(top, C2DPoint(20, 25));
    OSXGUIUtils::SetViewSize(top, C2DSize(260, 150));
    XSync(m_pDisplay, False);
    XWindowAttributes attributes;
    // The attributes give a position relative to the parent X window. For this window that is the
    // root, so they can be compared with screen coordinates.
    ASSERT_TRUE(XGetWindowAttributes(m_pDisplay, top->GetX11Window(), &attributes));
    EXPECT_EQ(C2DRectangle(attributes.x, attributes.y, attributes.width, attributes.height),
              C2DRectangle(20, 25, 260, 150));
    EXPECT_EQ(OSXGUIUtils::GetViewPosition(top), C2DPoint(20, 25));

    // Handles of another kind are no view.
    CX11Window window(0);
    // The call must be ignored for a window record, and reading the size back gives the empty
    // default, not 5 by 5.
    OSXGUIUtils::SetViewSize(&window, C2DSize(5, 5));
    EXPECT_EQ(OSXGUIUtils::GetViewSize(&window), C2DSize());
    EXPECT_EQ(OSXGUIUtils::GetViewPosition(nullptr), C2DPoint());
    delete top;
}

TEST_F(FacadeView, VisibilityStackingParentsAndHitTests)
{
    // The views a and b overlap between 50 and 100 on both axes, c stands apart, and inner covers
    // 10 to 20 within a.
    CX11View* top = MakeTopLevel(0, 0, 300, 200);
    auto* a = new CX11View(nullptr, C2DRectangle(0, 0, 100, 100));
    auto* b = new CX11View(nullptr, C2DRectangle(50, 50, 100, 100));
    auto* c = new CX11View(nullptr, C2DRectangle(200, 0, 50, 50));
    auto* inner = new CX11View(nullptr, C2DRectangle(10, 10, 10, 10));
    top->AddSubview(a);
    top->AddSubview(b);
    top->AddSubview(c);
    a->AddSubview(inner);

    // Hiding the parent does not change the child's own state: inner turns invisible with a and is
    // visible again once a is shown, with no call made for inner itself.
    OSXGUIUtils::ShowView(a, false);
    EXPECT_FALSE(OSXGUIUtils::IsViewVisible(a));
    EXPECT_FALSE(OSXGUIUtils::IsViewVisible(inner));  // hidden with its parent
    EXPECT_TRUE(OSXGUIUtils::IsViewVisible(b));
    OSXGUIUtils::ShowView(a, true);
    EXPECT_TRUE(OSXGUIUtils::IsViewVisible(inner));
    EXPECT_FALSE(OSXGUIUtils::IsViewVisible(nullptr));

    // The list runs from back to front. From {a, b, c}, bringing a to the front gives {b, c, a};
    // placing a above b puts it directly after b, giving {b, a, c}; placing b above c then gives
    // {a, c, b}.
    OSXGUIUtils::BringViewToFront(a);
    EXPECT_EQ(top->GetSubviews(), (std::vector<CX11View*>{b, c, a}));
    OSXGUIUtils::PlaceViewAbove(a, b);
    EXPECT_EQ(top->GetSubviews(), (std::vector<CX11View*>{b, a, c}));
    OSXGUIUtils::PlaceViewAbove(b, c);
    EXPECT_EQ(top->GetSubviews(), (std::vector<CX11View*>{a, c, b}));
    OSXGUIUtils::PlaceViewAbove(b, inner);  // not a sibling: nothing
    EXPECT_EQ(top->GetSubviews(), (std::vector<CX11View*>{a, c, b}));

    // The point (15, 15) lies in both a and its child inner, so a hit on the child counts for a
    // too. At x = 150 the point is past a's right edge at 100.
    EXPECT_TRUE(OSXGUIUtils::ViewHitTest(a, C2DPoint(15, 15)));
    EXPECT_FALSE(OSXGUIUtils::ViewHitTest(a, C2DPoint(150, 15)));
    OSXGUIUtils::ShowView(inner, false);
    EXPECT_TRUE(OSXGUIUtils::ViewHitTest(a, C2DPoint(15, 15)));  // a itself is still there

    // A new parent keeps the view's place within its parent.
    EXPECT_EQ(OSXGUIUtils::GetParentView(inner), a);
    // The frame is relative to the parent, so it stays (10, 10) although the view moves on the
    // screen: a starts at 0 across and c at 200.
    OSXGUIUtils::SetViewParent(inner, c);
    EXPECT_EQ(GUIUtils::GetParentWidget(inner), c);
    EXPECT_EQ(inner->GetFrame().origin, C2DPoint(10, 10));
    OSXGUIUtils::SetViewParent(inner, nullptr);  // nobody would own it
    EXPECT_EQ(OSXGUIUtils::GetParentView(inner), c);

    // Enabling reaches only views that know the state (controls).
    OSXGUIUtils::EnableView(b, false);
    EXPECT_TRUE(b->IsEnabled());
    EXPECT_FALSE(OSXGUIUtils::IsViewOpaque(b));

    // The address of a local variable serves as a widget. The test only compares the pointer, so
    // no real widget is needed.
    auto* widget = reinterpret_cast<Tarsk::GUI::CWidgetBase*>(&inner);
    OSXGUIUtils::AttachWidget(a, widget);
    OSXGUIUtils::AttachWidget(a, nullptr);  // none changes nothing
    EXPECT_EQ(a->GetFrameworkWidget(), widget);

    // By now inner sits below c, so neither of the two is used after this call.
    OSXGUIUtils::DestroyView(c);
    EXPECT_EQ(top->GetSubviews(), (std::vector<CX11View*>{a, b}));
    OSXGUIUtils::DestroyView(nullptr);
    delete top;
}

TEST_F(FacadeView, FocusGoesToTheViewAndItsTopLevel)
{
    CX11View* top = MakeTopLevel(10, 10, 200, 100);
    auto* a = new CX11View(nullptr, C2DRectangle(0, 0, 50, 50));
    auto* b = new CX11View(nullptr, C2DRectangle(60, 0, 50, 50));
    top->AddSubview(a);
    top->AddSubview(b);

    // The top level remembers one first responder, so focusing b has to take the focus from a
    // without a separate call.
    OSXGUIUtils::FocusView(a);
    XSync(m_pDisplay, False);
    EXPECT_TRUE(OSXGUIUtils::ViewHasFocus(a));
    EXPECT_FALSE(OSXGUIUtils::ViewHasFocus(b));
    OSXGUIUtils::FocusView(b);
    EXPECT_TRUE(OSXGUIUtils::ViewHasFocus(b));
    // A focused view that is deleted leaves no focus behind.
    delete b;
    // The focus is cleared and does not fall back to a, the view that had it before b.
    EXPECT_EQ(top->GetFirstResponder(), nullptr);
    EXPECT_FALSE(OSXGUIUtils::ViewHasFocus(a));
    // A view may refuse to take the keys, or to give them up.
    static bool s_bAnswer = false;
    CX11Class* pClass = OSXGUIUtils::AllocateClass("FacadeTestFussyView", Tarsk::GUI::kX11ViewClassName);
    auto answer = [](CX11Object*, const char*, void*) { return intptr_t(s_bAnswer); };
    pClass->AddMethod(Tarsk::GUI::kX11SelectorBecomeFirstResponder, answer);
    pClass->AddMethod(Tarsk::GUI::kX11SelectorResignFirstResponder, answer);
    OSXGUIUtils::RegisterClass(pClass);
    auto* fussy = new CX11View(pClass, C2DRectangle(0, 60, 20, 20));
    top->AddSubview(fussy);
    // The view a takes the focus and gives it up when fussy is asked, but fussy refuses. The top
    // level is left with no first responder; a does not get the focus back.
    OSXGUIUtils::FocusView(a);
    OSXGUIUtils::FocusView(fussy);
    EXPECT_EQ(top->GetFirstResponder(), nullptr);
    s_bAnswer = true;
    OSXGUIUtils::FocusView(fussy);
    EXPECT_TRUE(OSXGUIUtils::ViewHasFocus(fussy));
    // The same answer now serves for resigning: fussy will not let go, so a request for a changes
    // nothing.
    s_bAnswer = false;
    OSXGUIUtils::FocusView(a);
    EXPECT_TRUE(OSXGUIUtils::ViewHasFocus(fussy));

    // A view outside any window cannot take the focus.
    CX11View loose;
    OSXGUIUtils::FocusView(&loose);
    EXPECT_FALSE(OSXGUIUtils::ViewHasFocus(&loose));
    delete top;
}

TEST_F(FacadeWindow, TitleOpacityLevelAndOwnerAsWindowProperties)
{
    CX11Window* window = MakeWindow(50, 60, 200, 100);
    const Window x11Window = window->GetX11Window();

    // The title holds characters of more than one byte in UTF-8. Comparing the property byte for
    // byte shows that the text is neither converted nor cut.
    const char* title = "Fulminor \xE2\x80\x93 Preset \xC3\xBC";
    OSXGUIUtils::SetWindowTitle(window, title);
    EXPECT_EQ(PropertyText(x11Window, "_NET_WM_NAME", "UTF8_STRING"), title);
    Tarsk::Core::CCharString read;
    OSXGUIUtils::GetWindowTitle(window, read);
    EXPECT_STREQ(read.GetCString(), title);
    OSXGUIUtils::SetWindowTitle(window, nullptr);
    OSXGUIUtils::GetWindowTitle(window, read);
    EXPECT_STREQ(read.GetCString(), "");

    // The property is the opacity scaled to 32 bits and rounded down: 0.5 times 0xFFFFFFFF is
    // 2147483647.5, stored as 0x7FFFFFFF. Values below 0 become 0. From 1 upwards no property is
    // expected, so the one left by the earlier cases must have been removed. The window counts as
    // opaque for exactly 1, which is why 2 is not.
    struct Case
    {
        float opacity;
        std::vector<unsigned long> property;
        bool opaque;
    } cases[] = {
        {0.5f, {0x7FFFFFFF}, false},
        {0.0f, {0}, false},
        {-1.0f, {0}, false},
        {1.0f, {}, true},
        {2.0f, {}, false},  // stored as given, the property saturates
    };
    for (const Case& c : cases)
    {
        OSXGUIUtils::SetWindowAlpha(window, c.opacity);
        EXPECT_EQ(Property32(x11Window, "_NET_WM_WINDOW_OPACITY", XA_CARDINAL), c.property) << c.opacity;
        EXPECT_EQ(OSXGUIUtils::IsWindowOpaque(window), c.opaque) << c.opacity;
    }

    // Above the others, once however often asked; and shown and key.
    OSXGUIUtils::SetWindowTopMost(window);
    // The second request must not add the same atom again; the comparison below expects a list of
    // exactly one.
    OSXGUIUtils::SetWindowTopMost(window);
    const Atom above = XInternAtom(m_pDisplay, "_NET_WM_STATE_ABOVE", False);
    EXPECT_EQ(Property32(x11Window, "_NET_WM_STATE", XA_ATOM), (std::vector<unsigned long>{above}));
    // Mapping and focus take effect in the server, so they are awaited before the window is asked
    // whether it is visible and key.
    XSync(m_pDisplay, False);
    EXPECT_TRUE(OSXGUIUtils::IsWindowVisible(window));
    EXPECT_TRUE(OSXGUIUtils::IsWindowKey(window));

    CX11Window* owner = MakeWindow(0, 0, 50, 50);
    // The link is kept in two places: in the record, for the facade, and as a property on the X
    // window, where a window manager can read it.
    OSXGUIUtils::SetOwningWindow(window, owner);
    EXPECT_EQ(OSXGUIUtils::GetOwningWindow(window), owner);
    EXPECT_EQ(Property32(x11Window, "WM_TRANSIENT_FOR", XA_WINDOW),
              (std::vector<unsigned long>{owner->GetX11Window()}));
    OSXGUIUtils::SetOwningWindow(owner, window);  // no cycles
    EXPECT_EQ(OSXGUIUtils::GetOwningWindow(owner), nullptr);
    // Destroying an owner must also clear the link in the window it owned, or that window would
    // keep a pointer to a deleted record.
    OSXGUIUtils::DestroyWindow(owner);
    EXPECT_EQ(OSXGUIUtils::GetOwningWindow(window), nullptr);

    // A framework window's own answer wins over the native owner.
    static int s_FrameworkOwner = 0;
    CX11Class* pClass = OSXGUIUtils::AllocateClass("FacadeTestFrameworkWindow", Tarsk::GUI::kX11WindowClassName);
    pClass->AddMethod("CWindowBase_GetOwningWindow",
                      [](CX11Object*, const char*, void*) { return reinterpret_cast<intptr_t>(&s_FrameworkOwner); });
    OSXGUIUtils::RegisterClass(pClass);
    // This window has no X window and no native owner, so the pointer can only come from the
    // method of its class.
    CX11Window framework(0, nullptr, pClass);
    EXPECT_EQ(OSXGUIUtils::GetOwningWindow(&framework), &s_FrameworkOwner);

    int frameworkWindow = 0;
    OSXGUIUtils::AttachWindow(window, &frameworkWindow);
    EXPECT_EQ(window->GetFrameworkWindow(), &frameworkWindow);
    OSXGUIUtils::AttachWindow(window, nullptr);  // none changes nothing
    EXPECT_EQ(window->GetFrameworkWindow(), &frameworkWindow);

    OSXGUIUtils::DestroyWindow(window);
    XSync(m_pDisplay, False);
    XWindowAttributes attributes;
    // The count is read after the synchronisation above, so errors from earlier requests are
    // already in it. The query on the destroyed window waits for its reply, which means its error
    // has arrived when the count is compared.
    const uint64_t errors = CX11EventLoop::GetErrorCount();
    EXPECT_FALSE(XGetWindowAttributes(m_pDisplay, x11Window, &attributes));
    EXPECT_GT(CX11EventLoop::GetErrorCount(), errors);
    // The lookup from X window to record must lose its entry too, since the server may hand out
    // the same id again later.
    EXPECT_EQ(CX11Window::FromX11Window(x11Window), nullptr);
}

TEST_F(FacadeWindow, GeometryWithoutAWindowManagerIsTheClientArea)
{
    CX11Window* window = MakeWindow(50, 60, 200, 100);
    EXPECT_EQ(OSXGUIUtils::GetWindowPosition(window), C2DPoint(50, 60));
    EXPECT_EQ(OSXGUIUtils::GetWindowSize(window), C2DSize(200, 100));
    EXPECT_EQ(OSXGUIUtils::GetWindowClientSize(window), C2DSize(200, 100));

    OSXGUIUtils::SetWindowPosition(window, C2DPoint(300, 400));
    // The move is relative to the position just set: 300 + 10 = 310 and 400 - 20 = 380. It must
    // work before the server has confirmed the first request.
    OSXGUIUtils::MoveWindowBy(window, 10, -20);
    OSXGUIUtils::SetWindowSize(window, C2DSize(240, 130));
    XSync(m_pDisplay, False);
    EXPECT_EQ(OSXGUIUtils::GetWindowPosition(window), C2DPoint(310, 380));
    EXPECT_EQ(OSXGUIUtils::GetWindowClientRect(window), C2DRectangle(310, 380, 240, 130));
    OSXGUIUtils::SetWindowContentSize(window, C2DSize(90, 70));
    XSync(m_pDisplay, False);
    EXPECT_EQ(OSXGUIUtils::GetWindowClientSize(window), C2DSize(90, 70));
    // Resizing the client area has to carry the content view along, because its frame is a
    // separate record.
    EXPECT_EQ(window->GetContentView()->GetFrame().size, C2DSize(90, 70));

    // A window manager's frame counts into the window's size and place.
    const long extents[4] = {2, 3, 20, 4};
    XChangeProperty(m_pDisplay, window->GetX11Window(), XInternAtom(m_pDisplay, "_NET_FRAME_EXTENTS", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
    EXPECT_EQ(OSXGUIUtils::GetWindowSize(window), C2DSize(95, 94));
    EXPECT_EQ(OSXGUIUtils::GetWindowPosition(window), C2DPoint(308, 360));
    EXPECT_EQ(OSXGUIUtils::GetWindowClientSize(window), C2DSize(90, 70));

    // The content view of a window has no position of its own and is sized with the window.
    CX11View* content = window->GetContentView();
    EXPECT_EQ(OSXGUIUtils::GetViewWindow(content), window);
    EXPECT_EQ(OSXGUIUtils::GetParentView(content), nullptr);
    EXPECT_EQ(OSXGUIUtils::GetViewPosition(content), C2DPoint());
    // The origin is remembered and not assumed to be zero; what matters is that neither a set
    // position nor a relative move changes it or the window's place.
    const C2DPoint origin = content->GetFrame().origin;
    OSXGUIUtils::SetViewPosition(content, C2DPoint(5, 5));
    EXPECT_EQ(content->GetFrame().origin, origin);
    OSXGUIUtils::MoveViewBy(content, 3, 3);
    EXPECT_EQ(content->GetFrame().origin, origin);
    EXPECT_EQ(OSXGUIUtils::GetWindowPosition(window), C2DPoint(308, 360));
    // Sizing works in the other direction as well: a new size for the content view becomes the
    // client size of its window.
    OSXGUIUtils::SetViewSize(content, C2DSize(120, 60));
    XSync(m_pDisplay, False);
    EXPECT_EQ(OSXGUIUtils::GetWindowClientSize(window), C2DSize(120, 60));

    OSXGUIUtils::ShowWindow(window, true);
    EXPECT_TRUE(OSXGUIUtils::IsWindowVisible(window));
    OSXGUIUtils::ShowWindow(window, false);
    EXPECT_FALSE(OSXGUIUtils::IsWindowVisible(window));

    // Handles of another kind are no window.
    CX11View view;
    // A view record passed as a window is answered with default values, as a null handle is, and
    // not read as a window.
    EXPECT_EQ(OSXGUIUtils::GetWindowSize(&view), C2DSize());
    EXPECT_FALSE(OSXGUIUtils::IsWindowOpaque(&view));
    EXPECT_EQ(OSXGUIUtils::GetWindowPosition(nullptr), C2DPoint());
    OSXGUIUtils::DestroyWindow(window);
}
