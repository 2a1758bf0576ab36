/*
 * Draws a colour map of a surface whose values are known and whose evaluations are counted, so a
 * test can check both the size of the sampled grid and the colours. A draw evaluates the surface
 * once per grid point into the drawer's image, which is then stretched over the widget. The image
 * and the settings stay with the drawer between draws, and several tests depend on that by drawing
 * more than once.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "datamodel/CaptureObjects.h"
#include "math/Function.h"
#include "tests/widgets/ZoomedWidgetsTestSupport.h"
#include "widgets/GUISurfaceColorMap.h"

using Tarsk::Core::C2DSize;
using Tarsk::DataModel::GUIWidgets::CGUISurfaceColorMap;
using Tarsk::DataModel::GUIWidgets::CGUISurfaceColorMapDrawer;
using Tarsk::DataModel::Objects::CCaptureSurface;
using Tarsk::Graphics::CRGBColor;
using ZoomedWidgetsTest::BitmapPixel;
using ZoomedWidgetsTest::CPicture;

namespace
{

// x + scale · y, counting its evaluations in a counter shared by its clones.
class CCountingSurface : public Tarsk::Math::IBinaryFunction
{
public:
    CCountingSurface(int64_t* pCount, double yScale) : m_pCount(pCount), m_YScale(yScale) {}
    bool Serialize(Tarsk::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Tarsk::Serialization::IReadDataStream&) override { return true; }
    const char* GetTypeId() const override { return "{counting surface}"; }
    double Evaluate(double x, double y) const override
    {
        // Evaluate is const, but the counter lies outside the object, so it can still be raised.
        // It has to outlive every clone.
        ++*m_pCount;
        return x + m_YScale * y;
    }
    IBinaryFunction* Clone() const override { return new CCountingSurface(m_pCount, m_YScale); }

private:
    int64_t* m_pCount;
    double m_YScale;
};

struct SColorMapFixture : public ::testing::Test
{
    // The members are built in the order of their declaration: the surface needs the counter's
    // address, the widget needs the surface, and the drawer belongs to the widget. Reordering them
    // would break this.
    explicit SColorMapFixture(double yScale = 0)
        : surface(new CCountingSurface(&evaluations, yScale), 1), widget(&surface), drawer(widget.GetDrawer())
    {
        // With all three maxima at 1, the default surface's value at x is x itself, so colours can
        // be read directly from the horizontal position.
        surface.GetInfo().GetXInfo().SetMax(1);
        surface.GetInfo().GetYInfo().SetMax(1);
        surface.GetInfo().GetZInfo().SetMax(1);
        widget.SetSize(C2DSize(200, 100));
        evaluations = 0;
    }

    int64_t Draw(CPicture& picture)
    {
        // Starting from zero makes the result the cost of this draw alone, whatever ran before it.
        evaluations = 0;
        drawer.Draw(*picture.surface);
        return evaluations;
    }

    int64_t evaluations = 0;
    CCaptureSurface surface;
    CGUISurfaceColorMap widget;
    CGUISurfaceColorMapDrawer& drawer;
};

using SurfaceColorMap = SColorMapFixture;

TEST_F(SurfaceColorMap, ContinuousAxesSampleTheSampleRateGridAndScaleItToTheWidget)
{
    drawer.SetSampleRate(0.5f);
    // 200 · 0.5 by 100 · 0.5 gives 100 by 50, hence the 5000 evaluations below.
    EXPECT_EQ(C2DSize(100, 50), drawer.ComputeGrid());
    CPicture picture(200, 100);
    EXPECT_EQ(5000, Draw(picture));
    picture.Save("surface-colormap-continuous");
    // The surface is x alone: black at the left, white at the right, the same in every row.
    EXPECT_LT(picture.Red(2, 50), 10);
    EXPECT_GT(picture.Red(197, 50), 245);
    // The middle of the widget is x = 0.5, half of 255; the tolerance allows for the coarser grid
    // and its scaling.
    EXPECT_NEAR(128, picture.Red(100, 50), 4);
    EXPECT_EQ(picture.Pixel(100, 10), picture.Pixel(100, 90));
    EXPECT_FALSE(widget.AcceptsMouse());

    // The image only grows; a smaller grid after a larger one still reaches the right edge at full
    // strength, not blended with the larger grid's pixels beside it.
    EXPECT_EQ(C2DSize(200, 100), drawer.GetImage().GetSize());
    // At rate 2 the grid is 400 by 200, larger than the image in both directions, so the image has
    // to grow to it.
    drawer.SetSampleRate(2.0f);
    CPicture fine(200, 100);
    EXPECT_EQ(400 * 200, Draw(fine));
    EXPECT_EQ(C2DSize(400, 200), drawer.GetImage().GetSize());
    // At rate 0.05 the grid is 10 by 5 and fills only a corner of the 400 by 200 image. The bottom
    // right pixel below would not be pure white if unused image pixels were blended in.
    drawer.SetSampleRate(0.05f);
    CPicture coarse(200, 100);
    EXPECT_EQ(10 * 5, Draw(coarse));
    EXPECT_EQ(C2DSize(400, 200), drawer.GetImage().GetSize());
    coarse.Save("surface-colormap-coarse");
    EXPECT_EQ(0xFFFFFFFFu, coarse.Pixel(199, 99));
    EXPECT_EQ(0xFF000000u, coarse.Pixel(0, 0));
}

TEST_F(SurfaceColorMap, PositionsCountsMakeTheGridAndOrientationSwapsIt)
{
    // Fixed counts take the place of the sample rate: 5 by 3 points make 15 evaluations, with x at
    // 0, 0.25, 0.5, 0.75 and 1.
    widget.GetViewer().GetXConfig().SetPositionsCount(5);
    widget.GetViewer().GetYConfig().SetPositionsCount(3);
    CPicture picture(200, 100);
    EXPECT_EQ(15, Draw(picture));
    // A reference to the drawer's own image, so the checks after the second draw see the swapped
    // picture.
    const auto& image = drawer.GetImage();
    EXPECT_EQ(0xFF000000u, BitmapPixel(image, 0, 2));
    EXPECT_EQ(0xFFFFFFFFu, BitmapPixel(image, 4, 0));

    // Swapped: 3 columns by 5 rows, the surface's x from bottom to top.
    drawer.SetOrientation(1);
    EXPECT_EQ(C2DSize(3, 5), drawer.ComputeGrid());
    CPicture swapped(200, 100);
    EXPECT_EQ(15, Draw(swapped));
    swapped.Save("surface-colormap-vertical");
    for (int column = 0; column < 3; ++column)
    {
        EXPECT_EQ(0xFF000000u, BitmapPixel(image, column, 4)) << column;  // bottom row: x = 0
        EXPECT_EQ(0xFFFFFFFFu, BitmapPixel(image, column, 0)) << column;  // top row: x = 1
    }
    // Stretched, the plot reaches the widget's edges at full strength.
    EXPECT_EQ(0xFFFFFFFFu, swapped.Pixel(100, 0));
    EXPECT_EQ(0xFF000000u, swapped.Pixel(100, 99));
    EXPECT_EQ(0xFF000000u, swapped.Pixel(0, 99));
    EXPECT_EQ(0xFF000000u, swapped.Pixel(199, 99));
}

TEST_F(SurfaceColorMap, ValuesAreClampedAndOpacityGivesTheAlpha)
{
    // Columns 3 and 4 stand for x = 0.75 and x = 1, both over the maximum of 0.5, and must get the
    // plain high colour.
    surface.GetInfo().GetZInfo().SetMax(0.5);  // x beyond 0.5 lies above the z range
    widget.GetViewer().GetXConfig().SetPositionsCount(5);
    widget.GetViewer().GetYConfig().SetPositionsCount(2);
    drawer.SetHighColor(CRGBColor(255, 0, 0));
    drawer.SetLowColor(CRGBColor(0, 0, 255));
    CPicture picture(200, 100);
    Draw(picture);
    EXPECT_EQ(0xFFFF0000u, BitmapPixel(drawer.GetImage(), 4, 0));
    EXPECT_EQ(0xFFFF0000u, BitmapPixel(drawer.GetImage(), 3, 1));
    EXPECT_EQ(0xFF0000FFu, BitmapPixel(drawer.GetImage(), 0, 0));

    drawer.SetOpacity(0.5);
    Draw(picture);
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(128u, BitmapPixel(drawer.GetImage(), column, 1) >> 24) << column;
}

TEST_F(SurfaceColorMap, HugeSampleRatesAreBoundedAndTinyGridsDrawNothing)
{
    // Unbounded, this rate would ask for 200 million columns; each axis stops at 1024 points.
    drawer.SetSampleRate(1e6f);
    EXPECT_EQ(C2DSize(1024, 1024), drawer.ComputeGrid());
    CPicture picture(200, 100);
    EXPECT_EQ(1024 * 1024, Draw(picture));

    // Fewer than two points on an axis: nothing is evaluated or drawn, not even the last image.
    CPicture blank(200, 100);
    // One point spans no distance on the axis. The picture stays white, so neither new pixels nor
    // those of the previous image were drawn.
    widget.GetViewer().GetYConfig().SetPositionsCount(1);
    EXPECT_EQ(0, Draw(blank));
    for (int x = 0; x < 200; x += 20)
        ASSERT_EQ(0xFFFFFFFFu, blank.Pixel(x, 50));
    // Gives up the fixed count on y, leaving the sample rate to make the grid too small. Even
    // 0.005 yields only 1 column from 200 pixels and half a row from 100.
    widget.GetViewer().GetYConfig().SetPositionsCount(-1);
    for (float rate : {0.0f, -3.0f, 0.005f})
    {
        drawer.SetSampleRate(rate);
        EXPECT_EQ(0, Draw(blank)) << rate;
    }
}

TEST_F(SurfaceColorMap, AnnouncesSettingsZoomAndExtraPixels)
{
    struct SCounter : public Tarsk::Core::ICommand
    {
        void Execute() override { ++count; }
        int count = 0;
    } settings, changed;
    drawer.GetSettingsEvent().AddListener(settings);
    drawer.GetChangedEvent().AddListener(changed);

    drawer.SetSampleRate(2);
    drawer.SetSampleRate(2);
    drawer.SetAntiAlias(true);
    drawer.SetLowColor(CRGBColor(0, 0, 0));  // unchanged
    drawer.SetHighColor(CRGBColor(1, 2, 3));
    // Three of the five calls change something: the first sample rate, the anti-aliasing and the
    // high colour. Setting a value again is not announced.
    EXPECT_EQ(3, settings.count);

    widget.GetViewer().GetXConfig().SetZoom(3);
    EXPECT_GE(changed.count, 1);
    // At zoom 3 the axis is 600 pixels long, 400 more than the widget shows; y is not zoomed and
    // has none.
    EXPECT_DOUBLE_EQ(400, drawer.GetXExtraPixels());
    EXPECT_DOUBLE_EQ(0, drawer.GetYExtraPixels());
    const int before = changed.count;
    surface.SetValue(CCountingSurface(&evaluations, 1));  // a surface change redraws the whole map
    EXPECT_GT(changed.count, before);

    // The counters are locals and go away before the fixture's drawer, so they must leave its
    // events first.
    drawer.GetSettingsEvent().RemoveAllListeners(&settings);
    drawer.GetChangedEvent().RemoveAllListeners(&changed);
}

}  // namespace
