/*
 * Drives tooltips with a simulated pointer on a real X display and reads back what is on show. A
 * test attaches a tooltip to a widget, moves the pointer in that widget's coordinates, then pumps
 * events until a text appears or the wait runs out. Registration is checked through the native
 * tag, which is -1 while nothing is registered, and through a count of rectangles that is compared
 * with a value taken at the start of the test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gui/LightWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/Tooltip.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/x11/X11Tooltips.h"
#include "tests/gui/NativeControlsSupport.h"
#include "tests/gui/WidgetTestSupport.h"

#include <X11/Xlib.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using Tarsk::Graphics::CColorDrawer;
using Tarsk::Graphics::CRGBColor;
using namespace Tarsk::GUI;
using namespace Tarsk::GUI::LightWidgets;
using namespace Tarsk::GUI::Widgets;
using namespace ControlsTest;
namespace Tooltips = Tarsk::GUI::Private::Tooltips;

namespace
{

// Reacts to the mouse on its left half only.
class CLeftHalfDrawer : public CColorDrawer
{
public:
    CLeftHalfDrawer() : CColorDrawer(CRGBColor(220, 120, 40), true) {}
    // The point is relative to the widget: at a width of 100, x from 0 to 49 is accepted and 50 is
    // refused.
    bool HitTest(const C2DPoint& point) override { return point.x >= 0 && point.x < GetSize().width / 2; }
};

class TooltipTest : public ControlsOnScreen
{
protected:
    void MoveTo(IWidget* pWidget, int32_t x, int32_t y)
    {
        C2DPoint point(x, y);
        CWidget::ClientToScreen(pWidget, point);
        // ClientToScreen has changed the point in place, so these are screen coordinates.
        m_pInput->MovePointer(point.x, point.y);
        Settle(3);
    }
    // Waits long enough for a 30 ms delay to have passed several times over.
    std::string ShownAfterDelay()
    {
        // Returns early once a text appears. If none does, the whole wait is used up, which is
        // what gives an empty answer its meaning.
        WidgetTest::PumpUntil([] { return !Tooltips::GetShownText().empty(); }, 60);
        return Tooltips::GetShownText();
    }
};

TEST_F(TooltipTest, LightWidgetOwnerShowsTheCurrentTextWhereItsHitTestAccepts)
{
    MakeWindow(300, 200);
    auto* pRoot = new CGraphicsLightWidget(new CColorDrawer(CRGBColor(240, 240, 240), true), true);
    pRoot->SetSize(C2DSize(300, 200));
    auto* pKnob = new CGraphicsLightWidget(new CLeftHalfDrawer, true);
    pKnob->SetPosition(C2DPoint(40, 40));
    pKnob->SetSize(C2DSize(100, 60));
    pRoot->AddChild(pKnob, true);
    CLightWidgetAdapter adapter(pRoot, true);
    adapter.SetSize(C2DSize(300, 200));
    ASSERT_TRUE(adapter.Create(Content()));
    Settle();

    // Declared after the adapter, so it is destroyed first, while the widgets still exist.
    CTooltip tooltip;
    tooltip.SetText("Drive");
    tooltip.SetDelay(30);
    EXPECT_TRUE(tooltip.AttachToLightWidget(pKnob));
    EXPECT_GE(tooltip.GetNativeTag(), 0);
    tooltip.SetText("Drive: 4.5 dB");  // read when shown, not when attached

    // The right half is inside the rectangle but refused by the widget's own hit test.
    MoveTo(&adapter, 120, 70);
    // The knob starts at x 40, so 120 is 80 inside it, and 80 is not below 100 / 2.
    EXPECT_EQ(ShownAfterDelay(), "");
    MoveTo(&adapter, 10, 10);  // outside
    // Here x is 60 - 40 = 20, within the accepted half.
    MoveTo(&adapter, 60, 70);
    EXPECT_EQ(ShownAfterDelay(), "Drive: 4.5 dB");
    // The tooltip is a window of its own: the screen shows it.
    Settle();
    WidgetTest::SavePicture(m_pDisplay, XDefaultRootWindow(m_pDisplay), "TooltipOnScreen");
    const Tarsk::Core::C2DRectangle frame = Tooltips::GetShownFrame();
    EXPECT_GT(frame.size.width, 40);

    // A click hides it; leaving the rectangle and coming back shows it again.
    m_pInput->Click(1);
    Settle();
    EXPECT_EQ(Tooltips::GetShownText(), "");
    MoveTo(&adapter, 10, 10);
    // Changed while the pointer is outside and without attaching again; the next showing has to
    // pick it up.
    tooltip.SetText("Drive: 6 dB");
    MoveTo(&adapter, 50, 50);
    EXPECT_EQ(ShownAfterDelay(), "Drive: 6 dB");

    tooltip.Detach();
    EXPECT_EQ(tooltip.GetNativeTag(), -1);
    EXPECT_EQ(Tooltips::GetShownText(), "");
}

TEST_F(TooltipTest, ZeroSizeOwnerRegistersOnceItGrows)
{
    MakeWindow(300, 200);
    auto* pRoot = new CGraphicsLightWidget(new CColorDrawer(CRGBColor(240, 240, 240), true), true);
    pRoot->SetSize(C2DSize(300, 200));
    auto* pEmpty = new CGraphicsLightWidget(new CColorDrawer(CRGBColor(10, 10, 10), true), true);
    pEmpty->SetPosition(C2DPoint(10, 10));
    pRoot->AddChild(pEmpty, true);
    CLightWidgetAdapter adapter(pRoot, true);
    adapter.SetSize(C2DSize(300, 200));
    ASSERT_TRUE(adapter.Create(Content()));

    // Other rectangles may already be registered, so the checks below are relative to this count.
    const int32_t before = Tooltips::GetRectCount();
    CGraphicsLightWidget loose(new CColorDrawer(CRGBColor(1, 1, 1), true), true);  // outlives the tooltip
    CTooltip tooltip;
    EXPECT_TRUE(tooltip.AttachToLightWidget(pEmpty));
    // Attaching succeeded, but an owner without an area has no rectangle to register yet.
    EXPECT_EQ(tooltip.GetNativeTag(), -1);
    EXPECT_EQ(Tooltips::GetRectCount(), before);
    // Growing is enough to register the rectangle; no second attach is made.
    pEmpty->SetSize(C2DSize(30, 20));
    EXPECT_GE(tooltip.GetNativeTag(), 0);
    EXPECT_EQ(Tooltips::GetRectCount(), before + 1);

    // Without a host nothing registers, and the answer says so.
    loose.SetSize(C2DSize(10, 10));
    // The widget has a size by now, so the missing host is what makes this fail. The previous
    // owner's rectangle is released all the same, which brings the count back.
    EXPECT_FALSE(tooltip.AttachToLightWidget(&loose));
    EXPECT_EQ(tooltip.GetNativeTag(), -1);
    EXPECT_EQ(Tooltips::GetRectCount(), before);
}

TEST_F(TooltipTest, WidgetOwnerAndAnOwnerThatGoesFirst)
{
    MakeWindow(300, 200);
    const int32_t before = Tooltips::GetRectCount();
    CTooltip tooltip;
    tooltip.SetText("Bypass");
    tooltip.SetDelay(30);
    {
        // Lives in an inner scope so that the owner is destroyed before the tooltip attached to
        // it.
        CButton button;
        button.SetPosition(C2DPoint(20, 20));
        ASSERT_TRUE(button.Create(Content()));
        EXPECT_TRUE(tooltip.AttachToWidget(&button));
        EXPECT_EQ(Tooltips::GetRectCount(), before + 1);
        MoveTo(&button, 30, 10);
        EXPECT_EQ(ShownAfterDelay(), "Bypass");
        TapKey(' ' + 0);  // a key hides it
        EXPECT_EQ(Tooltips::GetShownText(), "");
    }
    EXPECT_EQ(Tooltips::GetRectCount(), before);
    // The tooltip has forgotten the button, so its own destruction later does not reach a dead
    // owner.
    EXPECT_EQ(tooltip.GetOwnerWidget(), nullptr);
}

}  // namespace
