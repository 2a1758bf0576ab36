/*
 * Checks a joystick whose handle is placed by an x and a y parameter and whose wheel moves a third
 * one, z. Mouse events go straight to the widget's handler and drawing goes to a canvas. The tests
 * share one geometry: the margins are taken off both ends of an axis, the rest is the travel for
 * the whole range, and y grows upwards while pixels grow downwards. Parameter changes move the
 * handle, and drags write back to the parameters over the same travel.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/widgets/DisplayTestSupport.h"
#include "tests/widgets/LinearWidgetsInput.h"
#include "tests/widgets/LinearWidgetsTestSupport.h"
#include "tests/widgets/ZoomedWidgetsTestSupport.h"
#include "widgets/ImageJoystick.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::GUIWidgets;
using namespace LinearWidgetsTest;
using WidgetsTest::CCanvas;
using ZoomedWidgetsTest::CMouseEvent;

namespace
{

// Keeps the redrawn rectangles in the order they were announced, so a test can tell the old place
// from the new one.
struct SRectRecorder : Core::TIArgCommand<const Core::C2DRectangle&>
{
    void Execute(const Core::C2DRectangle& rect) override { rects.push_back(rect); }
    std::vector<Core::C2DRectangle> rects;
};

// A 100 × 100 joystick with margins 10 and a green 20 × 20 handle for every look.
struct SJoystick
{
    SJoystick() : x(0.5, 0.5), y(0.5, 0.5), z(0.5, 0.5), stick(&x.param, &y.param, &z.param)
    {
        handle = MakeSolid(20, 20, kGreen);
        for (int32_t look = 0; look < CImageJoystickGraphics::kLooksCount; ++look)
            G().SetImage(look, handle.get(), nullptr);
        stick.SetSize(Core::C2DSize(100, 100));
        // Ten is half the handle, so at the ends of the range the centred handle just touches the
        // border: from 0 to 19 at one end, 80 to 99 at the other.
        G().SetXMargin(10);
        G().SetYMargin(10);
    }
    CImageJoystickGraphics& G() { return stick.GetJoystickGraphics(); }

    // Members are built in this order and destroyed in reverse, so the parameters and the handle
    // image exist before the stick that points to them and outlive it.
    SParam x, y, z;
    std::unique_ptr<Graphics::CDIBBitmap> handle;
    CGUIImageParamJoystick stick;
};

}  // namespace

TEST(ImageJoystick, HandleSitsAtThePositionsWithinTheMargins)
{
    SJoystick j;
    struct SCase
    {
        double x, y;
        Core::C2DPoint handle;
    };
    // The point lies at 10 + 80 × x and 10 + 80 × (1 - y), and the centred hot spot takes off
    // another 10. For 0.25 and 0.75 the point is (30, 30) and the handle starts at (20, 20).
    for (const SCase& c : {SCase{0.5, 0.5, {40, 40}}, SCase{0.0, 1.0, {0, 0}}, SCase{1.0, 0.0, {80, 80}},
                           SCase{0.25, 0.75, {20, 20}}})
    {
        j.x.param.SetValue(c.x);
        j.y.param.SetValue(c.y);
        EXPECT_EQ(c.handle, j.G().GetHandlePosition()) << c.x << "," << c.y;
    }
    // A hot spot of its own moves the image, not the point.
    j.G().SetHotSpot(Core::C2DPoint(0, 5));
    // The point is still (30, 30) from the last case; less the hot spot (0, 5) that gives (30,
    // 25).
    EXPECT_EQ(Core::C2DPoint(30, 25), j.G().GetHandlePosition());

    j.G().SetHotSpot(Core::C2DPoint(CImageJoystickGraphics::kCentered, CImageJoystickGraphics::kCentered));
    j.x.param.SetValue(0.5);
    j.y.param.SetValue(0.5);
    CCanvas canvas(100, 100);
    canvas.DrawGraphics(j.G(), "joystick");
    EXPECT_EQ(kGreen, canvas.Pixel(40, 40));
    EXPECT_EQ(kGreen, canvas.Pixel(59, 59));
    // The handle covers columns 40 to 59, so 39 and 60 are the first background pixels on either
    // side.
    EXPECT_EQ(0xFFFFFFFFu, canvas.Pixel(39, 50));
    EXPECT_EQ(0xFFFFFFFFu, canvas.Pixel(60, 50));
    EXPECT_TRUE(j.G().IsTransparent());
}

TEST(ImageJoystick, HandleMoveRedrawsTheOldAndNewRectanglesOnly)
{
    SJoystick j;
    SRectRecorder recorder;
    j.G().GetRedrawEvent().AddListener(recorder);
    j.x.param.SetValue(1.0);
    ASSERT_EQ(2u, recorder.rects.size());
    // The old place comes first, then the new one. Only x changed, from 0.5 to 1, so the handle
    // goes from column 40 to 80 in the same row.
    EXPECT_EQ(Core::C2DRectangle(40, 40, 20, 20), recorder.rects[0]);
    EXPECT_EQ(Core::C2DRectangle(80, 40, 20, 20), recorder.rects[1]);
    recorder.rects.clear();
    j.y.param.SetValue(0.0);
    ASSERT_EQ(2u, recorder.rects.size());
    EXPECT_EQ(Core::C2DRectangle(80, 40, 20, 20), recorder.rects[0]);
    EXPECT_EQ(Core::C2DRectangle(80, 80, 20, 20), recorder.rects[1]);
    // The recorder is declared after the joystick and is destroyed before it, so it must be
    // detached while both exist.
    j.G().GetRedrawEvent().RemoveAllListeners(&recorder);
}

TEST(ImageJoystick, MarginChangesTheDragRatio)
{
    struct SCase
    {
        int32_t margin;
        int32_t span;  // pixels for the whole range: 100 - 2 × margin
    };
    for (const SCase& c : {SCase{10, 80}, SCase{0, 100}, SCase{25, 50}})
    {
        SJoystick j;
        j.G().SetXMargin(c.margin);
        j.G().SetYMargin(c.margin);
        j.x.param.SetValue(0.0);
        j.y.param.SetValue(0.0);
        EXPECT_DOUBLE_EQ(c.span, j.stick.GetMouseControl().GetXPixelRange());
        EXPECT_DOUBLE_EQ(c.span, j.stick.GetMouseControl().GetYPixelRange());
        const Core::C2DPoint start = j.G().GetHandlePosition();
        // Half the travel right and up from the lower left corner gives 0.5 on both axes. With
        // margin 25 the handle starts at (15, 65), the press is at (25, 75), the drag ends at (50,
        // 50) and the handle at (40, 40).
        j.stick.GetMouseHandler()->OnLeftButtonDown(CMouseEvent(start.x + 10, start.y + 10, true));
        j.stick.GetMouseHandler()->OnMouseDrag(CMouseEvent(start.x + 10 + c.span / 2, start.y + 10 - c.span / 2, true));
        EXPECT_NEAR(0.5, j.x.Value(), 1e-9) << c.margin;
        EXPECT_NEAR(0.5, j.y.Value(), 1e-9) << c.margin;
        // The handle stayed under the pointer.
        const Core::C2DPoint now = j.G().GetHandlePosition();
        EXPECT_EQ(start.x + c.span / 2, now.x) << c.margin;
        EXPECT_EQ(start.y - c.span / 2, now.y) << c.margin;
        j.stick.GetMouseHandler()->OnLeftButtonUp(CMouseEvent(0, 0));
    }
    // A size change follows too.
    SJoystick j;
    // The margins stay 10, so the travel becomes 60 - 20 = 40 and 140 - 20 = 120.
    j.stick.SetSize(Core::C2DSize(60, 140));
    EXPECT_DOUBLE_EQ(40, j.stick.GetMouseControl().GetXPixelRange());
    EXPECT_DOUBLE_EQ(120, j.stick.GetMouseControl().GetYPixelRange());
}

TEST(ImageJoystick, OnlyTheHandlesOpaquePixelsAreHit)
{
    SJoystick j;
    // The handle's mask: opaque except its left half.
    auto mask = MakeImage(20, 20, [](int32_t x, int32_t) { return x < 10 ? kBlack : kWhite; });
    for (int32_t look = 0; look < CImageJoystickGraphics::kLooksCount; ++look)
        j.G().SetImage(look, j.handle.get(), mask.get());
    struct SCase
    {
        int32_t x, y;
        bool hit;
    };
    // The handle starts at (40, 40), so (55, 50) is its own (15, 10), in the white half, and (45,
    // 50) is (5, 10), in the black half. The other two points miss the handle altogether.
    for (const SCase& c : {SCase{55, 50, true}, SCase{45, 50, false}, SCase{10, 10, false}, SCase{61, 50, false}})
        EXPECT_EQ(c.hit, j.stick.HitTest(Core::C2DPoint(c.x, c.y))) << c.x << "," << c.y;
    // Without images nothing is drawn or hit.
    SParam x, y, z;
    CGUIImageParamJoystick bare(&x.param, &y.param, &z.param);
    bare.SetSize(Core::C2DSize(50, 50));
    EXPECT_FALSE(bare.HitTest(Core::C2DPoint(25, 25)));
    CCanvas canvas(50, 50);
    canvas.DrawGraphics(bare.GetJoystickGraphics());
    EXPECT_FALSE(canvas.IsInked(25, 25));
}

TEST(ImageJoystick, LookFollowsTheWidgetAndWheelMovesZ)
{
    SJoystick j;
    auto grey = MakeSolid(20, 20, 0xFF808080u);
    // Only look 0 turns grey and the others stay green, so a grey pixel proves that disabling the
    // widget selects look 0.
    j.G().SetImage(0, grey.get(), nullptr);
    j.stick.SetEnabled(false);
    CCanvas canvas(100, 100);
    canvas.DrawGraphics(j.G(), "joystick_disabled");
    EXPECT_EQ(0xFF808080u, canvas.Pixel(50, 50));
    j.stick.SetEnabled(true);

    // This wheel event raises z by 0.05 from its starting 0.5.
    j.stick.GetMouseHandler()->OnMouseWheel(CWheelEvent(2));
    EXPECT_NEAR(0.55, j.z.Value(), 1e-9);
}
