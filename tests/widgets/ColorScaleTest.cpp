/*
 * Draws a colour scale into a canvas in memory and compares pixels, for a continuous ramp, equal
 * bands, a vertical layout, opacity and an empty range. SScale joins the axis description, the
 * viewer widget and the widget's graphics; a test adjusts these, draws them on a canvas of the
 * same size and reads pixels back. One test counts redraw notices instead.
 */
#include <vector>

#include <gtest/gtest.h>

#include "datamodel/ParamInfo.h"
#include "tests/widgets/DisplayTestSupport.h"
#include "widgets/ColorScale.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::GUIWidgets;
using Tarsk::DataModel::Objects::CParamInfo;
using Tarsk::DataModel::Objects::kParamTypeReal;
using Tarsk::Graphics::CRGBColor;
using WidgetsTest::CCanvas;

namespace
{

// An opaque pixel with the same value in red, green and blue: 127 gives 0xFF7F7F7F. The value must
// not exceed 255, or it would spill into the next channel.
uint32_t Grey(uint32_t value) { return 0xFF000000u | value << 16 | value << 8 | value; }

struct SScale
{
    SScale(double min, double max, int32_t width, int32_t height)
        : info(kParamTypeReal, "axis", "", "", nullptr, min, max, min), widget(&info),
          graphics(widget.GetColorScaleGraphics())
    {
        widget.SetSize(Core::C2DSize(width, height));
    }
    // The order of declaration matters: widget is given the address of info, and graphics refers
    // to an object obtained from widget.
    CParamInfo info;
    CGUIColorScaleViewer widget;
    CColorScaleGraphics& graphics;
};

}  // namespace

TEST(ColorScale, ContinuousAxisIsAGreyRampOfOneColourPerPixel)
{
    SScale s(0, 1, 100, 10);
    EXPECT_FALSE(s.widget.AcceptsMouse());
    CCanvas canvas(100, 10);
    canvas.DrawGraphics(s.graphics, "colour_scale_ramp");
    EXPECT_EQ(Grey(0), canvas.Pixel(0, 5));
    // 99 additions of 1/99 stay just below 1 and the bytes are truncated.
    EXPECT_EQ(Grey(254), canvas.Pixel(99, 5));
    EXPECT_EQ(Grey(254), canvas.Pixel(99, 0));
    // The grey may repeat from one pixel to the next but must never fall.
    for (int32_t x = 1; x < 100; ++x)
        EXPECT_GE(canvas.Pixel(x, 9) & 0xFF, canvas.Pixel(x - 1, 9) & 0xFF) << x;
}

TEST(ColorScale, DiscretePositionsGiveEqualBands)
{
    SScale s(0, 1, 99, 10);
    s.widget.GetConfig().SetPositionsCount(3);
    CCanvas canvas(99, 10);
    canvas.DrawGraphics(s.graphics, "colour_scale_bands");
    struct SCase
    {
        int32_t x;
        uint32_t grey;
    };
    // Three bands on 99 pixels are 33 wide, so the pairs 32 and 33, and 65 and 66, lie on either
    // side of an edge. The middle band is half of 255, 127.5, cut to 127.
    const SCase cases[] = {{0, 0}, {32, 0}, {33, 127}, {65, 127}, {66, 255}, {98, 255}};
    for (const SCase& c : cases)
        EXPECT_EQ(Grey(c.grey), canvas.Pixel(c.x, 4)) << c.x;
}

TEST(ColorScale, VerticalPutsTheMinimumAtTheBottom)
{
    SScale s(-10, 10, 8, 60);
    s.graphics.SetOrientation(CColorScaleGraphics::kVertical);
    s.graphics.SetLowColor(CRGBColor(0, 0, 255));
    s.graphics.SetHighColor(CRGBColor(255, 0, 0));
    CCanvas canvas(8, 60);
    canvas.DrawGraphics(s.graphics, "colour_scale_vertical");
    EXPECT_EQ(0xFFFF0000u, canvas.Pixel(3, 0));   // the maximum, red, on top
    EXPECT_EQ(0xFF0000FFu, canvas.Pixel(3, 59));  // the minimum, blue, at the bottom
    // Both ends of one row match, as the colour changes only along the height.
    EXPECT_EQ(canvas.Pixel(0, 30), canvas.Pixel(7, 30));
}

TEST(ColorScale, OpacityGivesEveryPixelItsAlpha)
{
    SScale s(0, 1, 40, 6);
    s.graphics.SetLowColor(CRGBColor(255, 255, 255));
    s.graphics.SetHighColor(CRGBColor(255, 255, 255));
    EXPECT_TRUE(s.graphics.SetOpacity(0.5));
    CCanvas canvas(40, 6, true);
    canvas.DrawGraphics(s.graphics, "colour_scale_half_opaque");
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 40; ++x)
        {
            // Half of 255 is 127.5, which comes out here as 128, not the 127 of the middle band
            // above.
            EXPECT_EQ(128u, canvas.Pixel(x, y) >> 24) << x << "," << y;
            // Stored premultiplied, as the surface expects: white at half opacity.
            EXPECT_EQ(128u, canvas.Pixel(x, y) & 0xFF) << x << "," << y;
        }
}

TEST(ColorScale, EmptyRangeShowsTheLowColourEverywhere)
{
    // Minimum and maximum are equal, so a place between them cannot be found by dividing by the
    // range. The low colour (200, 10, 10) is 0xC80A0A.
    SScale s(3, 3, 30, 5);
    s.graphics.SetLowColor(CRGBColor(200, 10, 10));
    s.graphics.SetHighColor(CRGBColor(10, 10, 200));
    CCanvas canvas(30, 5);
    canvas.DrawGraphics(s.graphics, "colour_scale_empty_range");
    for (int32_t x = 0; x < 30; ++x)
        EXPECT_EQ(0xFFC80A0Au, canvas.Pixel(x, 2)) << x;
}

TEST(ColorScale, ColourSettersAlwaysRedrawAndOrientationOnlyOnChange)
{
    SScale s(0, 1, 30, 5);
    WidgetsTest::CRedrawCounter redraws(s.graphics);
    s.graphics.SetLowColor(CRGBColor(1, 1, 1));
    // The same colour again still counts, so three setter calls give three redraws.
    s.graphics.SetLowColor(CRGBColor(1, 1, 1));
    s.graphics.SetHighColor(CRGBColor(2, 2, 2));
    EXPECT_EQ(3, redraws.count);
    s.graphics.SetOrientation(CColorScaleGraphics::kVertical);
    // Already vertical, so this adds nothing: the count goes from 3 to 4 for the two calls
    // together.
    s.graphics.SetOrientation(CColorScaleGraphics::kVertical);
    EXPECT_EQ(4, redraws.count);
    s.widget.GetConfig().SetReverse(true);  // any configuration change
    EXPECT_EQ(5, redraws.count);
}

TEST(ColorScale, HugePositionCountsStayBoundedAndSinglePositionsKeepThePicture)
{
    SScale s(0, 1, 50, 5);
    s.widget.GetConfig().SetPositionsCount(2000000000);
    CCanvas canvas(50, 5);
    canvas.DrawGraphics(s.graphics, "colour_scale_huge_count");
    // At most 1024 bands, each narrower than a pixel: the ends show nearly black and nearly white.
    EXPECT_LE(canvas.Pixel(0, 2) & 0xFF, 5u);
    // One pixel covers 1/50 of the range, about 5 of 255 grey levels, which gives the limits 5 and
    // 250.
    EXPECT_GE(canvas.Pixel(49, 2) & 0xFF, 250u);

    // One position: the strip is not rebuilt, and a strip never built draws nothing.
    SScale single(0, 1, 50, 5);
    // Set before anything is drawn, so there is no earlier strip to show.
    single.widget.GetConfig().SetPositionsCount(1);
    CCanvas untouched(50, 5);
    untouched.DrawGraphics(single.graphics);
    // White is what the canvas holds before drawing. A ramp would have left a dark grey here,
    // about 10/49 of 255, or 52.
    EXPECT_EQ(0xFFFFFFFFu, untouched.Pixel(10, 2));
}
