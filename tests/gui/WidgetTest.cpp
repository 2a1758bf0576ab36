/*
 * Drives widgets through their whole life on an X server: configuring, creating, nesting,
 * changing, moving to another host and destroying. A widget keeps its state with or without a
 * native view, so the tests compare the stored values, the native view and what the server
 * reports. Two X connections are in play, one for the host and one for the widgets, and requests
 * on them have no order between each other. That is why tests synchronise one connection before
 * asking through the other, and pump the event loop for changes that the host makes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ThreadInvoker.h"
#include "gui/Cursor.h"
#include "gui/GUIUtils.h"
#include "gui/IsolationWidget.h"
#include "gui/WidgetAdapter.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Bitmap.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbServer.h"

// Xlib after GoogleTest.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using Tarsk::Graphics::C2DEmptyGraphics;
using Tarsk::Graphics::C2DRectangleGraphics;
using Tarsk::Graphics::CColorDrawer;
using Tarsk::Graphics::CRGBColor;
using namespace Tarsk::GUI;
using namespace WidgetTest;


// State and creation ---------------------------------------------------------------------------------------

TEST_F(WidgetOnScreen, StateConfiguredBeforeCreationIsApplied)
{
    auto* pRoot = Keep(new CIsolationWidget);
    pRoot->SetPosition(C2DPoint(10, 20));
    pRoot->SetSize(C2DSize(100, 50));
    pRoot->SetVisible(false);
    pRoot->SetEnabled(false);
    pRoot->SetOpacity(0.5f);
    EXPECT_FALSE(pRoot->IsCreated());
    EXPECT_EQ(pRoot->GetPosition(), C2DPoint(10, 20));

    CCounter& created = Counter();
    // Added after SetSize, so the one notification counted below comes from Create applying the
    // stored frame.
    pRoot->GetSizeChangedEvent().AddListener(created);
    ASSERT_TRUE(pRoot->Create(m_pHostWidget));
    EXPECT_EQ(created.count, 1);
    EXPECT_EQ(pRoot->GetPosition(), C2DPoint(10, 20));
    EXPECT_EQ(pRoot->GetSize(), C2DSize(100, 50));
    EXPECT_FALSE(pRoot->IsShown());
    EXPECT_FALSE(pRoot->IsEnabled());
    EXPECT_FLOAT_EQ(pRoot->GetOpacity(), 0.5f);
    auto* pView = CX11View::FromObject(static_cast<CX11Object*>(pRoot->GetNativeHandle()));
    // 0.5 has an exact binary form, so the float survives the conversion to double and an exact
    // comparison works.
    EXPECT_DOUBLE_EQ(pView->GetAlpha(), 0.5);

    // The root is an X child of the host's window at the stored frame, not mapped while hidden.
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(m_pHostDisplay, RootXWindow(pRoot), &attributes));
    EXPECT_EQ(attributes.x, 10);
    EXPECT_EQ(attributes.y, 20);
    EXPECT_EQ(attributes.width, 100);
    EXPECT_EQ(attributes.height, 50);
    EXPECT_EQ(attributes.map_state, IsUnmapped);
    pRoot->SetVisible(true);
    // The mapping is requested on the widgets' connection, but the query below goes through the
    // host's. Without this the query could reach the server first and still see the window
    // unmapped.
    XSync(m_pDisplay, False);
    ASSERT_TRUE(XGetWindowAttributes(m_pHostDisplay, RootXWindow(pRoot), &attributes));
    // X reports a window as viewable when it and all its ancestors are mapped, so this relies on
    // the host's window being mapped too.
    EXPECT_EQ(attributes.map_state, IsViewable);
}

TEST_F(WidgetOnScreen, NestedWidgetsAddOneXChildToTheHost)
{
    CIsolationWidget* pRoot = MakeRoot();
    CShowWidget* pChild = MakeShow(pRoot, C2DRectangle(10, 10, 100, 100), nullptr);
    CShowWidget* pGrandchild = MakeShow(pChild, C2DRectangle(5, 5, 20, 20), nullptr);
    EXPECT_EQ(pGrandchild->GetParent(), pChild);
    EXPECT_EQ(pChild->GetParent(), pRoot);

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(m_pHostDisplay, m_Host, &root, &parent, &children, &count));
    EXPECT_EQ(count, 1u);
    // A failed EXPECT does not end the test, so the list, which may be null, is indexed behind
    // this check.
    if (count == 1)
    {
        EXPECT_EQ(children[0], RootXWindow(pRoot));
    }
    if (children)
        XFree(children);
    // The views below the root live in its window: no X windows of their own.
    EXPECT_EQ(CX11View::FromObject(static_cast<CX11Object*>(pGrandchild->GetNativeHandle()))->GetX11Window(), 0u);
    // Positions add up along the parents: 10 for the child and 5 for the grandchild give 15 from
    // the host's corner on both axes.
    EXPECT_EQ(pGrandchild->GetScreenPosition(), C2DPoint(kHostX + 15, kHostY + 15));
}

TEST_F(WidgetOnScreen, SettersNotifyOnlyRealChanges)
{
    CIsolationWidget* pRoot = MakeRoot();
    CShowWidget* pWidget = MakeShow(pRoot, C2DRectangle(0, 0, 50, 50), nullptr);
    // Runs the same checks on a widget with a native view and on one never created, since both
    // have to notify alike.
    for (IWidget* pTarget : {static_cast<IWidget*>(pWidget), static_cast<IWidget*>(Keep(new CCustomWidget))})
    {
        SCOPED_TRACE(pTarget->IsCreated() ? "with a view" : "without a view");
        CCounter& visibility = Counter();
        CCounter& opacity = Counter();
        CCounter& enabled = Counter();
        pTarget->GetVisibilityChangedEvent().AddListener(visibility);
        pTarget->GetOpacityChangedEvent().AddListener(opacity);
        pTarget->GetEnabledChangedEvent().AddListener(enabled);

        pTarget->SetVisible(false);
        pTarget->SetVisible(false);
        EXPECT_EQ(visibility.count, 1);
        EXPECT_FALSE(pTarget->IsVisible());
        // Widgets start enabled, so this changes nothing and must stay silent.
        pTarget->SetEnabled(true);
        EXPECT_EQ(enabled.count, 0);

        // The notification counts are running totals. Opacity starts at 1 and is clamped before it
        // is compared: 1.7 becomes 1, no change; -0.2 becomes 0, the first change; the next -0.2
        // and 0.0 are equal to that; 0.25 is the second change.
        const struct
        {
            float given, stored;
            int32_t notifications;
        } cases[] = {{1.7f, 1.0f, 0}, {-0.2f, 0.0f, 1}, {-0.2f, 0.0f, 1}, {0.0f, 0.0f, 1}, {0.25f, 0.25f, 2}};
        for (const auto& c : cases)
        {
            pTarget->SetOpacity(c.given);
            EXPECT_FLOAT_EQ(pTarget->GetOpacity(), c.stored) << c.given;
            EXPECT_EQ(opacity.count, c.notifications) << c.given;
        }
    }
}

TEST_F(WidgetOnScreen, CursorIsAClone)
{
    auto* pWidget = Keep(new CCustomWidget);
    ASSERT_NE(pWidget->GetCursor(), nullptr);  // the arrow by default
    CCursor hand(OSXGUIUtils::CreateStandardCursor(kCursorHand));
    pWidget->SetCursor(&hand);
    ASSERT_NE(pWidget->GetCursor(), nullptr);
    // The widget holds an object of its own that shares the native cursor, so the caller's cursor
    // may leave scope.
    EXPECT_NE(pWidget->GetCursor(), &hand);
    EXPECT_EQ(pWidget->GetCursor()->GetNativeCursor(), hand.GetNativeCursor());
    // Null clears the cursor; it does not bring the default arrow back.
    pWidget->SetCursor(nullptr);
    EXPECT_EQ(pWidget->GetCursor(), nullptr);
}

TEST_F(WidgetOnScreen, OpenAnsweringFalseLeavesNoView)
{
    class CRefusing : public CCustomWidget
    {
    public:
        bool NotifyOpen(const IWindowCreateEvent&) override { return false; }
    };
    CIsolationWidget* pRoot = MakeRoot();
    auto* pWidget = Keep(new CRefusing);
    CCounter& destroyed = Counter();
    pWidget->GetNativeDestroyedEvent().AddListener(destroyed);
    EXPECT_FALSE(pWidget->Create(pRoot));
    EXPECT_FALSE(pWidget->IsCreated());
    EXPECT_TRUE(CX11View::FromObject(static_cast<CX11Object*>(pRoot->GetNativeHandle()))->GetSubviews().empty());
    // A refused opening still announces the destruction, so listeners may hear it from a widget
    // whose Create returned false.
    EXPECT_EQ(destroyed.count, 1);
}

TEST_F(WidgetOnScreen, DestroyNativeNotifiesOnceAndLeavesTheWidgetReusable)
{
    CIsolationWidget* pRoot = MakeRoot();
    CShowWidget* pWidget = MakeShow(pRoot, C2DRectangle(0, 0, 40, 40), nullptr);
    CShowWidget* pChild = MakeShow(pWidget, C2DRectangle(0, 0, 10, 10), nullptr);
    CCounter& destroyed = Counter();
    CCounter& childDestroyed = Counter();
    pWidget->GetNativeDestroyedEvent().AddListener(destroyed);
    pChild->GetNativeDestroyedEvent().AddListener(childDestroyed);
    pWidget->DestroyNative();
    EXPECT_EQ(destroyed.count, 1);
    EXPECT_EQ(childDestroyed.count, 1);  // the sub-view went with its parent
    EXPECT_FALSE(pWidget->IsCreated());
    EXPECT_FALSE(pChild->IsCreated());
    pWidget->DestroyNative();
    EXPECT_EQ(destroyed.count, 1);
    // The size outlives the view: the second creation takes the stored 40 by 40 without being
    // given it again.
    EXPECT_TRUE(pWidget->Create(pRoot));
    EXPECT_EQ(pWidget->GetSize(), C2DSize(40, 40));
}

namespace
{

// Records the events target's notifications, and the native-destroyed event in the same log.
class CRecordingTargetWidget : public CCustomWidget
{
public:
    // Writes into the widget's log through a reference. Entries carry just the width or the x
    // value, so changes in height or y leave no trace.
    class CTarget : public CNativeWidgetEventsHandler
    {
    public:
        explicit CTarget(std::vector<std::string>& log) : CNativeWidgetEventsHandler(nullptr), m_Log(log) {}
        bool OnOpen(const IWindowCreateEvent& event) override
        {
            m_Log.push_back("open " + std::to_string(event.GetRectangle().size.width));
            return true;
        }
        void OnSize(const ISizeEvent& event) override { m_Log.push_back("size " + std::to_string(event.GetSize().width)); }
        void OnMove(const IPositionEvent& event) override { m_Log.push_back("move " + std::to_string(event.GetPosition().x)); }
        void OnClose(const IEvent&) override { m_Log.push_back("close"); }

    private:
        std::vector<std::string>& m_Log;
    };

    CRecordingTargetWidget() : m_Target(log), m_Destroyed(this, &CRecordingTargetWidget::OnDestroyed)
    {
        GetNativeDestroyedEvent().AddListener(m_Destroyed);
    }
    IWidgetEventsTarget* GetEventsTarget() override { return &m_Target; }
    void OnDestroyed() { log.push_back("destroyed"); }

    // Declared before the target and the command that write to it, so it is constructed first and
    // destroyed last.
    std::vector<std::string> log;

private:
    CTarget m_Target;
    Tarsk::Core::TCommand<CRecordingTargetWidget> m_Destroyed;
};

}  // namespace

TEST_F(WidgetOnScreen, EventsTargetHearsOpenFrameAndClose)
{
    CIsolationWidget* pRoot = MakeRoot();
    auto* pWidget = Keep(new CRecordingTargetWidget);
    pWidget->SetPosition(C2DPoint(7, 3));
    pWidget->SetSize(C2DSize(30, 20));
    ASSERT_TRUE(pWidget->Create(pRoot));
    // The opening comes first and already carries the stored width; the frame then follows as a
    // size and a move.
    EXPECT_EQ(pWidget->log, (std::vector<std::string>{"open 30", "size 30", "move 7"}));
    pWidget->log.clear();
    pWidget->SetSize(C2DSize(44, 20));
    // A change of size alone reports the move too, with x unchanged, so a target cannot take a
    // move as proof of a new position.
    EXPECT_EQ(pWidget->log, (std::vector<std::string>{"size 44", "move 7"}));
    pWidget->log.clear();
    // The parent's view goes: the widget hears of it once, and a later DestroyNative does nothing.
    pRoot->DestroyNative();
    // The destroyed event comes before the target's close, although it was the parent's view that
    // was destroyed.
    EXPECT_EQ(pWidget->log, (std::vector<std::string>{"destroyed", "close"}));
    pWidget->DestroyNative();
    EXPECT_EQ(pWidget->log.size(), 2u);
}

TEST_F(WidgetOnScreen, NativeChangesReachTheWidget)
{
    CIsolationWidget* pRoot = MakeRoot(C2DRectangle(0, 0, 200, 100));
    CShowWidget* pWidget = MakeShow(pRoot, C2DRectangle(5, 5, 20, 20), nullptr);
    CCounter& visibility = Counter();
    CCounter& sized = Counter();
    CCounter& moved = Counter();
    pWidget->GetVisibilityChangedEvent().AddListener(visibility);
    pRoot->GetSizeChangedEvent().AddListener(sized);
    pRoot->GetPositionInHostChangedEvent().AddListener(moved);

    // Hidden natively: the stored flag follows, once per change.
    OSXGUIUtils::ShowView(pWidget->GetNativeHandle(), false);
    OSXGUIUtils::ShowView(pWidget->GetNativeHandle(), false);
    EXPECT_FALSE(pWidget->IsVisible());
    EXPECT_EQ(visibility.count, 1);
    OSXGUIUtils::ShowView(pWidget->GetNativeHandle(), true);
    EXPECT_TRUE(pWidget->IsVisible());
    EXPECT_EQ(visibility.count, 2);

    // The host moves and resizes the root's window: the root's frame follows.
    XMoveResizeWindow(m_pHostDisplay, RootXWindow(pRoot), 12, 8, 120, 80);
    XSync(m_pHostDisplay, False);
    // The widget learns of the new frame from an X event, so the loop has to run before its size
    // can match.
    EXPECT_TRUE(PumpUntil([pRoot] { return pRoot->GetSize() == C2DSize(120, 80); }));
    EXPECT_EQ(pRoot->GetPosition(), C2DPoint(12, 8));
    EXPECT_EQ(sized.count, 1);
    EXPECT_EQ(moved.count, 1);
}

TEST_F(WidgetOnScreen, RootMovesToAnotherHostWindow)
{
    CIsolationWidget* pRoot = MakeRoot(C2DRectangle(0, 0, 100, 60));
    const Window other = XCreateSimpleWindow(m_pHostDisplay, DefaultRootWindow(m_pHostDisplay), 0, 0, 150, 100, 0, 0, 0);
    XMapWindow(m_pHostDisplay, other);
    XSync(m_pHostDisplay, False);
    IWidget* pOtherHost = GetOrAdaptWidget(Private::GetForeignView(other));
    ASSERT_NE(pOtherHost, nullptr);

    pRoot->SetParent(pOtherHost);
    XSync(m_pDisplay, False);
    EXPECT_EQ(pRoot->GetParent(), pOtherHost);
    // Lists a window's direct X children, or nothing when the query fails. The ids are copied out
    // because the list belongs to Xlib and has to be released with XFree.
    auto children = [this](Window window) {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;
        if (XQueryTree(m_pHostDisplay, window, &root, &parent, &list, &count))
            result.assign(list, list + count);
        if (list)
            XFree(list);
        return result;
    };
    EXPECT_EQ(children(other), std::vector<Window>{RootXWindow(pRoot)});
    EXPECT_TRUE(children(m_Host).empty());

    // The other host closes its window: the editor's views go with it.
    XDestroyWindow(m_pHostDisplay, other);
    XSync(m_pHostDisplay, False);
    // The news arrives as an event too; once the foreign view can no longer be found, the root
    // must have lost its native view as well.
    EXPECT_TRUE(PumpUntil([other] { return Private::FindForeignView(other) == nullptr; }));
    EXPECT_FALSE(pRoot->IsCreated());
}
