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
    pRoot->GetSizeChangedEvent().AddListener(created);
    ASSERT_TRUE(pRoot->Create(m_pHostWidget));
    EXPECT_EQ(created.count, 1);
    EXPECT_EQ(pRoot->GetPosition(), C2DPoint(10, 20));
    EXPECT_EQ(pRoot->GetSize(), C2DSize(100, 50));
    EXPECT_FALSE(pRoot->IsShown());
    EXPECT_FALSE(pRoot->IsEnabled());
    EXPECT_FLOAT_EQ(pRoot->GetOpacity(), 0.5f);
    auto* pView = CX11View::FromObject(static_cast<CX11Object*>(pRoot->GetNativeHandle()));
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
    XSync(m_pDisplay, False);
    ASSERT_TRUE(XGetWindowAttributes(m_pHostDisplay, RootXWindow(pRoot), &attributes));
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
    if (count == 1)
    {
        EXPECT_EQ(children[0], RootXWindow(pRoot));
    }
    if (children)
        XFree(children);
    // The views below the root live in its window: no X windows of their own.
    EXPECT_EQ(CX11View::FromObject(static_cast<CX11Object*>(pGrandchild->GetNativeHandle()))->GetX11Window(), 0u);
    EXPECT_EQ(pGrandchild->GetScreenPosition(), C2DPoint(kHostX + 15, kHostY + 15));
}

TEST_F(WidgetOnScreen, SettersNotifyOnlyRealChanges)
{
    CIsolationWidget* pRoot = MakeRoot();
    CShowWidget* pWidget = MakeShow(pRoot, C2DRectangle(0, 0, 50, 50), nullptr);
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
        pTarget->SetEnabled(true);
        EXPECT_EQ(enabled.count, 0);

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
    EXPECT_NE(pWidget->GetCursor(), &hand);
    EXPECT_EQ(pWidget->GetCursor()->GetNativeCursor(), hand.GetNativeCursor());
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
    EXPECT_TRUE(pWidget->Create(pRoot));
    EXPECT_EQ(pWidget->GetSize(), C2DSize(40, 40));
}
