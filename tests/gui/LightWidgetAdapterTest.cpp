#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/LightWidgetAdapter.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/x11/OSXNativeEvents.h"
#include "tests/gui/LightWidgetTestSupport.h"
#include "tests/gui/WidgetTestSupport.h"

// Xlib after GoogleTest.
#include <X11/keysym.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Graphics::CRGBColor;
using namespace Tarsk::GUI;
using namespace WidgetTest;
using LightWidgetTest::CLoggingWidget;

namespace
{

// An adapter over a grey 300 × 180 root with a red widget A at (20, 20) and a blue B at (120, 20),
// both 60 × 60, on the host's editor window.
class LightWidgetRouting : public WidgetOnScreen
{
protected:
    void SetUp() override
    {
        WidgetOnScreen::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        m_pRootWidget = new CLoggingWidget(C2DRectangle(0, 0, 300, 180), CRGBColor(200, 200, 200));
        m_pA = new CLoggingWidget(C2DRectangle(20, 20, 60, 60), CRGBColor(255, 0, 0));
        m_pB = new CLoggingWidget(C2DRectangle(120, 20, 60, 60), CRGBColor(0, 0, 255));
        m_pRootWidget->AddChild(m_pA, true);
        m_pRootWidget->AddChild(m_pB, true);
        CIsolationWidget* pRoot = MakeRoot();
        m_pAdapter = Keep(new CLightWidgetAdapter(m_pRootWidget, true));
        ASSERT_TRUE(m_pAdapter->Create(pRoot));
        ASSERT_TRUE(WaitForPaint(m_pAdapter));
    }

    void MoveTo(int x, int y)
    {
        const C2DPoint point = OnScreen(m_pAdapter, x, y);
        m_pInput->MovePointer(point.x, point.y);
        m_pInput->Sync();
        Pump(6);
    }
    void Press()
    {
        // Every press here is a single click.
        CX11ClickCounter::Get().Reset();
        m_pInput->PressButton(1);
        m_pInput->Sync();
        Pump(6);
    }
    void Release()
    {
        m_pInput->ReleaseButton(1);
        m_pInput->Sync();
        Pump(6);
    }

    CLoggingWidget* m_pRootWidget = nullptr;
    CLoggingWidget* m_pA = nullptr;
    CLoggingWidget* m_pB = nullptr;
    CLightWidgetAdapter* m_pAdapter = nullptr;
};

TEST_F(LightWidgetRouting, TheAdapterShowsItsTreeAndFollowsTheRootsSize)
{
    EXPECT_EQ(Tarsk::Core::C2DSize(300, 180), m_pAdapter->GetSize());
    SavePicture(m_pHostDisplay, m_Host, "LightWidgetAdapter");
    const SPixel red = PixelOf(m_pAdapter, 50, 50);
    EXPECT_EQ(255, red.r);
    EXPECT_EQ(0, red.b);
    const SPixel blue = PixelOf(m_pAdapter, 150, 50);
    EXPECT_EQ(255, blue.b);
    EXPECT_EQ(200, PixelOf(m_pAdapter, 100, 120).g);

    // A change of the tree reaches the screen.
    m_pB->SetVisible(false);
    ASSERT_TRUE(WaitForPaint(m_pAdapter));
    EXPECT_EQ(200, PixelOf(m_pAdapter, 150, 50).r);

    m_pRootWidget->SetSize(Tarsk::Core::C2DSize(250, 150));
    EXPECT_EQ(Tarsk::Core::C2DSize(250, 150), m_pAdapter->GetSize());
    m_pRootWidget->SetEnabled(false);
    EXPECT_FALSE(m_pAdapter->IsEnabled());
}

// A native widget made inside a light widget lives in the light tree's host, over that light widget.
TEST_F(LightWidgetRouting, ANativeWidgetCreatedInALightWidgetSitsOverIt)
{
    auto* pNative = Keep(new CCustomWidget());
    pNative->SetPosition(C2DPoint(5, 6));
    pNative->SetSize(Tarsk::Core::C2DSize(10, 10));
    ASSERT_TRUE(pNative->CreateInLightWidget(m_pB));
    EXPECT_TRUE(pNative->IsCreated());
    EXPECT_EQ(C2DPoint(125, 26), pNative->GetPosition());

    // Without a host there is nothing to create in.
    CLoggingWidget loose(C2DRectangle(0, 0, 10, 10), CRGBColor(0, 0, 0));
    CCustomWidget orphan;
    EXPECT_FALSE(orphan.CreateInLightWidget(&loose));
    EXPECT_FALSE(orphan.CreateInLightWidget(nullptr));
}

TEST_F(LightWidgetRouting, ReleaseOverAnotherWidgetClicksThePressedOne)
{
    MoveTo(40, 40);
    Press();
    MoveTo(150, 40);
    Release();
    EXPECT_EQ(1, m_pA->handlers.Count("down"));
    EXPECT_EQ(1, m_pA->handlers.Count("up"));
    EXPECT_EQ(1, m_pA->handlers.Count("click"));
    EXPECT_TRUE(m_pB->handlers.log.empty()) << m_pB->handlers.log.front();
    EXPECT_EQ(nullptr, m_pAdapter->GetInputManager().GetCapture());
    EXPECT_TRUE(m_pA->HasFocus());
}

// A context-click handler sees each right press with the widget under the pointer first: a press it takes
// never reaches that widget, neither its release nor its click; a press it leaves goes on as before.
TEST_F(LightWidgetRouting, AContextClickHandlerTakesTheRightPressesItWants)
{
    std::vector<ILightWidget*> asked;
    m_pAdapter->SetContextClickHandler([&](ILightWidget& widget) {
        asked.push_back(&widget);
        return &widget == m_pA;
    });
    auto rightClickAt = [&](int x, int y) {
        MoveTo(x, y);
        CX11ClickCounter::Get().Reset();
        m_pInput->Click(3);
        m_pInput->Sync();
        Pump(6);
    };
    rightClickAt(40, 40);
    rightClickAt(150, 40);
    EXPECT_EQ((std::vector<ILightWidget*>{m_pA, m_pB}), asked);
    EXPECT_EQ(0, m_pA->handlers.Count("right down") + m_pA->handlers.Count("right up") +
                     m_pA->handlers.Count("right click"));
    EXPECT_EQ(1, m_pB->handlers.Count("right down"));
    EXPECT_EQ(1, m_pB->handlers.Count("right up"));
    EXPECT_EQ(1, m_pB->handlers.Count("right click"));
    EXPECT_EQ(nullptr, m_pAdapter->GetInputManager().GetCapture());

    // Without a handler every right press reaches its widget.
    m_pAdapter->SetContextClickHandler(nullptr);
    rightClickAt(40, 40);
    EXPECT_EQ(1, m_pA->handlers.Count("right click"));
}

TEST_F(LightWidgetRouting, LeavingAndComingBackWhilePressed)
{
    MoveTo(40, 40);
    EXPECT_EQ(1, m_pA->handlers.Count("enter"));
    Press();
    m_pA->handlers.Clear();

    MoveTo(100, 120);
    EXPECT_EQ(1, m_pA->handlers.Count("leave"));
    EXPECT_FALSE(m_pA->IsMouseOver());
    MoveTo(110, 130);
    MoveTo(105, 125);
    EXPECT_EQ(1, m_pA->handlers.Count("leave"));
    EXPECT_EQ(0, m_pA->handlers.Count("enter"));
    EXPECT_GE(m_pA->handlers.Count("drag"), 3);
    EXPECT_TRUE(m_pRootWidget->handlers.log.empty());

    MoveTo(50, 50);
    EXPECT_EQ(1, m_pA->handlers.Count("enter"));
    EXPECT_EQ(IWidgetBase::kStateMouseOver, m_pA->GetStateValue().GetValue());
    Release();
    EXPECT_EQ(1, m_pA->handlers.Count("click"));
}

TEST_F(LightWidgetRouting, TheLaterOfTwoStackedSiblingsTakesTheClick)
{
    auto* pLower = new CLoggingWidget(C2DRectangle(200, 100, 50, 50), CRGBColor(0, 255, 0));
    auto* pUpper = new CLoggingWidget(C2DRectangle(200, 100, 50, 50), CRGBColor(0, 128, 0));
    m_pRootWidget->AddChild(pLower, true);
    m_pRootWidget->AddChild(pUpper, true);
    MoveTo(210, 110);
    Press();
    Release();
    EXPECT_EQ(1, pUpper->handlers.Count("click"));
    EXPECT_TRUE(pLower->handlers.log.empty());

    // Disabled, it lets the click through to the one below.
    pUpper->SetEnabled(false);
    Press();
    Release();
    EXPECT_EQ(1, pLower->handlers.Count("click"));
    EXPECT_EQ(1, pUpper->handlers.Count("click"));
}

TEST_F(LightWidgetRouting, TheWheelGoesToTheWidgetUnderThePointer)
{
    // Nothing focused yet: the widget under the pointer turns.
    MoveTo(150, 40);
    m_pInput->Click(4);
    m_pInput->Sync();
    ASSERT_TRUE(PumpUntil([this] { return m_pB->handlers.Count("wheel") == 1; }));
    EXPECT_EQ(0, m_pA->handlers.Count("wheel"));

    // Another widget holds the focus: still the one under the pointer.
    m_pA->SetFocus(true);
    EXPECT_TRUE(m_pA->HasFocus());
    EXPECT_EQ(1, m_pA->handlers.Count("focus gained"));
    m_pInput->Click(4);
    m_pInput->Sync();
    ASSERT_TRUE(PumpUntil([this] { return m_pB->handlers.Count("wheel") == 2; }));
    EXPECT_EQ(0, m_pA->handlers.Count("wheel"));

    // Over the root's own area, neither of them turns.
    MoveTo(250, 150);
    m_pInput->Click(5);
    m_pInput->Sync();
    Pump(6);
    EXPECT_EQ(2, m_pB->handlers.Count("wheel"));
    EXPECT_EQ(0, m_pA->handlers.Count("wheel"));
}

TEST_F(LightWidgetRouting, ClearTellsTheFocusedChildBeforeRemovingIt)
{
    auto* pKept = new CLoggingWidget(C2DRectangle(200, 100, 50, 50), CRGBColor(0, 255, 0));
    m_pRootWidget->AddChild(pKept, false);
    pKept->SetFocus(true);
    MoveTo(40, 40);
    ASSERT_EQ(m_pA, m_pAdapter->GetMouseOverWidget());
    // The cursor shown is the one of the light widget under the mouse.
    EXPECT_EQ(m_pA->GetCursor(), m_pAdapter->GetCursor());
    EXPECT_NE(nullptr, m_pAdapter->GetCursor());

    m_pAdapter->Clear();
    EXPECT_EQ(1, pKept->handlers.Count("focus lost"));
    EXPECT_TRUE(pKept->handlers.parentAtFocusLost);
    EXPECT_EQ(nullptr, pKept->GetParent());
    EXPECT_EQ(nullptr, m_pAdapter->GetInputManager().GetFocus());
    EXPECT_EQ(nullptr, m_pAdapter->GetMouseOverWidget());
    EXPECT_EQ(nullptr, m_pAdapter->GetCursor());
    delete pKept;

    // Nothing left to route to but the root.
    MoveTo(45, 45);
    Press();
    Release();
    EXPECT_EQ(1, m_pRootWidget->handlers.Count("click"));
}

TEST_F(LightWidgetRouting, KeysGoToTheFocusedWidgetOnly)
{
    m_pA->handlers.wantsKeys = true;
    m_pB->handlers.wantsKeys = true;
    MoveTo(150, 40);
    Press();
    Release();
    ASSERT_TRUE(m_pB->HasFocus());
    ASSERT_TRUE(PumpUntil([this] { return m_pAdapter->CWidgetRoot::HasFocus(); }));
    m_pInput->TapKey(XK_Return);
    m_pInput->Sync();
    ASSERT_TRUE(PumpUntil([this] { return m_pB->handlers.Count("key down 1") == 1; }));
    EXPECT_EQ(0, m_pA->handlers.Count("key down 1"));

    // Without a focused light widget nothing is routed.
    m_pB->SetFocus(false);
    EXPECT_EQ(nullptr, m_pAdapter->GetInputManager().GetFocus());
    m_pInput->TapKey(XK_Return);
    m_pInput->Sync();
    Pump(10);
    EXPECT_EQ(1, m_pB->handlers.Count("key down 1"));
}

TEST_F(LightWidgetRouting, ScreenPositionsOfLightWidgets)
{
    const C2DPoint expected = OnScreen(m_pAdapter, 23, 24);
    EXPECT_EQ(expected, m_pA->ClientToScreen(C2DPoint(3, 4)));
    auto* pLoose = new CLoggingWidget(C2DRectangle(0, 0, 5, 5), CRGBColor(0, 0, 0));
    EXPECT_EQ(C2DPoint(0, 0), pLoose->ClientToScreen(C2DPoint(3, 4)));
    delete pLoose;
}

}  // namespace
