/*
 * Checks the drawable objects, the DrawUtils helpers and the simple region against exact pixels
 * and rectangles. Drawing goes to a CCanvas, whose pixels are read back and compared with its
 * background; events go through a CListening into a CRecorder, which the tests then inspect. The
 * region tests need no surface and work on rectangles alone. Most expected values can be worked
 * out by hand from the small sizes and colours used.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/CairoDrawSurface.h"
#include "gui/graphics/DrawUtils.h"
#include "gui/graphics/PixelAccess.h"
#include "gui/graphics/Simple2DRegion.h"
#include "tests/gui/GraphicsTestSupport.h"

using namespace Tarsk::Graphics;
using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using TarskTest::CCanvas;

namespace
{

// Keeps what the events delivered. Redraw rectangles are stored by value, as the reference passed
// in need not outlive the call.
struct CRecorder
{
    void OnSize() { ++sizes; }
    void OnRedraw(const C2DRectangle& rect) { redraws.push_back(rect); }
    int sizes = 0;
    std::vector<C2DRectangle> redraws;
};

// Connects a recorder to both events of a graphics object for as long as it lives. Declare it
// after that object, so that it is destroyed first and its destructor can still reach the events.
struct CListening
{
    explicit CListening(I2DGraphics& g)
        : graphics(g), sizeCommand(&recorder, &CRecorder::OnSize), redrawCommand(&recorder, &CRecorder::OnRedraw)
    {
        graphics.GetSizeChangedEvent().AddListener(sizeCommand);
        graphics.GetRedrawEvent().AddListener(redrawCommand);
    }
    ~CListening()
    {
        Tarsk::Core::ICommand* size = &sizeCommand;
        graphics.GetSizeChangedEvent().RemoveListener(size, false);
        graphics.GetRedrawEvent().RemoveAllListeners(&redrawCommand);
    }
    I2DGraphics& graphics;
    // Must stay above the two commands: members are built in this order, and the commands are
    // given the address of the recorder.
    CRecorder recorder;
    Tarsk::Core::TCommand<CRecorder> sizeCommand;
    Tarsk::Core::TArgCommand<CRecorder, const C2DRectangle&> redrawCommand;
};

}  // namespace

TEST(GraphicsObjectsTest, SizeIsNeverNegativeAndNotifiesOnChange)
{
    C2DRectangleGraphics graphics;
    CListening listening(graphics);
    EXPECT_EQ(graphics.GetSize(), C2DSize(0, 0));
    // The negative width is raised to 0 and the height kept. The size still changes from (0, 0) to
    // (0, 10), so one notification is sent.
    graphics.SetSize(C2DSize(-5, 10));
    EXPECT_EQ(graphics.GetSize(), C2DSize(0, 10));
    EXPECT_EQ(listening.recorder.sizes, 1);
    // Equal to the stored size after clamping, so no second notification follows.
    graphics.SetSize(C2DSize(0, 10));
    EXPECT_EQ(listening.recorder.sizes, 1);
    graphics.SetSize(C2DSize(4, 3));
    EXPECT_EQ(listening.recorder.sizes, 2);
}

TEST(GraphicsObjectsTest, RectangleGraphicsRedrawsOnlyOnAColourChange)
{
    C2DRectangleGraphics graphics;
    graphics.SetSize(C2DSize(7, 5));
    CListening listening(graphics);
    // White is the colour a new rectangle already has, so nothing changes and no redraw is asked
    // for.
    graphics.SetColor(CRGBColor(255, 255, 255));
    EXPECT_TRUE(listening.recorder.redraws.empty());
    graphics.SetColor(CRGBColor(1, 2, 3));
    ASSERT_EQ(listening.recorder.redraws.size(), 1u);
    // The redraw covers the whole object in its own coordinates, starting at (0, 0).
    EXPECT_EQ(listening.recorder.redraws[0], C2DRectangle(0, 0, 7, 5));
    // Accepted, but without a redraw: the count stays at 1.
    EXPECT_TRUE(graphics.SetOpacity(0.5));
    EXPECT_EQ(listening.recorder.redraws.size(), 1u);
    // The point lies inside the 7 x 5 area, yet this object does not take hits.
    EXPECT_FALSE(graphics.HitTest(C2DPoint(1, 1)));
    EXPECT_TRUE(graphics.IsTransparent());
}

TEST(GraphicsObjectsTest, RectangleGraphicsDrawsItsOutline)
{
    CCanvas canvas(12, 12);
    C2DRectangleGraphics graphics;
    graphics.SetColor(CRGBColor(255, 0, 0));
    graphics.SetSize(C2DSize(10, 8));
    graphics.Draw(*canvas.surface);
    EXPECT_EQ(canvas.Pixel(0, 0), 0xFFFF0000u);
    // A 10 x 8 rectangle at the origin ends at column 9 and row 7, so this is its last corner.
    // Pixel (5, 4) is inside and stays white, and column 10 is already outside.
    EXPECT_EQ(canvas.Pixel(9, 7), 0xFFFF0000u);
    EXPECT_EQ(canvas.Pixel(5, 4), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.Pixel(10, 5), 0xFFFFFFFFu);
    canvas.Save("rectangle-graphics");

    // A degenerate size draws nothing.
    const C2DSize sizes[] = {C2DSize(0, 0), C2DSize(10, 0)};
    // A black outline would show on the white canvas, so a white corner proves that nothing was
    // drawn, also when just one side is zero.
    for (const C2DSize& size : sizes)
    {
        CCanvas empty(12, 12);
        C2DRectangleGraphics outline;
        outline.SetColor(CRGBColor(0, 0, 0));
        outline.SetSize(size);
        outline.Draw(*empty.surface);
        EXPECT_EQ(empty.Pixel(0, 0), 0xFFFFFFFFu);
    }
}

TEST(GraphicsObjectsTest, ColorDrawerFillsAndHitsByItsFlag)
{
    CCanvas canvas(8, 8);
    CColorDrawer drawer(CRGBColor(0, 0, 255), true);
    drawer.SetSize(C2DSize(4, 4));
    EXPECT_TRUE(drawer.SetOpacity(0.5));
    drawer.Draw(*canvas.surface);
    // Half-opaque blue over white halves the red: 255 * 0.5 = 127.5, so either rounding is
    // accepted. Blue is 255 in both colours and stays exact.
    EXPECT_NEAR(canvas.Red(2, 2), 128, 1);
    EXPECT_EQ(canvas.Blue(2, 2), 255);
    EXPECT_EQ(canvas.Pixel(5, 5), 0xFFFFFFFFu);
    // The point is far outside the 4 x 4 size. The answer is the constructor's flag and does not
    // depend on the position.
    EXPECT_TRUE(drawer.HitTest(C2DPoint(100, 100)));
    EXPECT_FALSE(drawer.IsTransparent());
    CColorDrawer passive(CRGBColor(0, 0, 0), false);
    EXPECT_FALSE(passive.HitTest(C2DPoint(0, 0)));
}

TEST(GraphicsObjectsTest, EmptyGraphicsHitsInsideOnlyWhenAsked)
{
    C2DEmptyGraphics sensitive(true, true);
    sensitive.SetSize(C2DSize(10, 5));
    C2DEmptyGraphics insensitive(false, false);
    insensitive.SetSize(C2DSize(10, 5));
    struct
    {
        C2DPoint point;
        // Hits are half open: for a 10 x 5 size, x runs from 0 to 9 and y from 0 to 4, so (10, 4)
        // and (9, 5) miss by one.
        bool hit;
    } const cases[] = {{C2DPoint(0, 0), true},  {C2DPoint(9, 4), true},   {C2DPoint(10, 4), false},
                       {C2DPoint(9, 5), false}, {C2DPoint(-1, 0), false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(sensitive.HitTest(c.point), c.hit) << c.point.x << "," << c.point.y;
        EXPECT_FALSE(insensitive.HitTest(c.point));
    }
    EXPECT_TRUE(sensitive.IsTransparent());
    EXPECT_FALSE(insensitive.IsTransparent());
    EXPECT_TRUE(sensitive.SetOpacity(0.3));
    CCanvas canvas(4, 4);
    sensitive.Draw(*canvas.surface);
    // Drawing leaves the canvas as it was, even for the object that takes hits.
    EXPECT_EQ(canvas.Pixel(0, 0), 0xFFFFFFFFu);
}

TEST(DrawUtilsTest, SourceColourIsOpaqueOnlyAtFullOpacity)
{
    CCanvas canvas(2, 2);
    // The raw cairo context is needed because the test looks at the source pattern itself and
    // paints nothing.
    cairo_t* cr = static_cast<cairo_t*>(canvas.surface->GetInterface(IDrawSurface::kCairoContextId));
    struct
    {
        double opacity;
        double alpha;
    } const cases[] = {{1.0, 1.0}, {1.5, 1.0}, {0.999, 0.999}, {0.0, 0.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.opacity);
        DrawUtils::SetSourceColor(*canvas.surface, CRGBColor(255, 128, 0), c.opacity);
        double r, g, b, a;
        // Cairo reports an error here if the source is not a solid colour and then leaves the four
        // values unset, so this has to stop the test.
        ASSERT_EQ(cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(a, c.alpha);
        // The expected value repeats the float multiplication and is widened to double afterwards.
        // Computing it in double would differ in the last digits and break the exact comparison.
        EXPECT_EQ(r, double(255.0f * 0.003921569f));
        EXPECT_EQ(g, double(128.0f * 0.003921569f));
        EXPECT_EQ(b, 0.0);
    }
}

TEST(DrawUtilsTest, ClipBoundsRoundOutwardsInSize)
{
    // Cairo's clip extents are whole device pixels: under this transform the user-space clip
    // (0.5, 0.5, 10.2, 3.0) covers the device pixels (5, 5) to (56, 20) exactly.
    CCanvas canvas(80, 40);
    // A user coordinate v becomes 5 * (v + 0.5) on the device: the left edge 0.5 lands on 5 and
    // the right edge 10.7 on 56.
    canvas.surface->GetTransform()->Scale(5, 5);
    canvas.surface->GetTransform()->Translate(0.5, 0.5);
    canvas.surface->GetPath()->Rectangle(0.5, 0.5, 10.2, 3.0);
    canvas.surface->ClipWithPath();
    double x, y, w, h;
    canvas.surface->GetClipping()->GetClipExtents(x, y, w, h);
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_DOUBLE_EQ(w, 10.2);
    EXPECT_DOUBLE_EQ(h, 3.0);
    // The position is rounded down and the size up, each on its own: 0.5 becomes 0, 10.2 becomes
    // 11 and 3.0 stays 3.
    EXPECT_EQ(DrawUtils::GetClipBounds(*canvas.surface), C2DRectangle(0, 0, 11, 3));
    EXPECT_FALSE(DrawUtils::IsClipEmpty(*canvas.surface));
    // Clips intersect. This one starts at x = 20, beyond the right edge at 10.7, so no area is
    // left.
    DrawUtils::ClipToRectangle(*canvas.surface, C2DRectangle(20, 0, 5, 5));
    EXPECT_TRUE(DrawUtils::IsClipEmpty(*canvas.surface));
}

TEST(DrawUtilsTest, BitmapBlits)
{
    CDIBBitmap bitmap(8, 8, 32);
    {
        std::unique_ptr<IRGBPixelAccess> access(bitmap.CreatePixelAccess());
        // Red holds the column and green the row, each times 30, so a colour read later tells
        // which source pixel it came from. The largest value, 7 * 30 = 210, still fits a byte.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                access->SetPixel(C2DPoint(x, y), CRGBColor(uint8_t(x * 30), uint8_t(y * 30), 0));
    }
    {
        CCanvas canvas(20, 20, 0, 0, 255);
        DrawUtils::DrawBitmap(*canvas.surface, bitmap, C2DPoint(2, 3), C2DPoint(10, 10), C2DSize(4, 4));
        // Source pixel (2, 3) lands on (10, 10): red 2 * 30 = 60, green 3 * 30 = 90. Three columns
        // further, source column 5 gives 150.
        EXPECT_EQ(canvas.Red(10, 10), 60);
        EXPECT_EQ(canvas.Green(10, 10), 90);
        EXPECT_EQ(canvas.Red(13, 13), 150);
        EXPECT_EQ(canvas.Pixel(14, 13), 0xFF0000FFu) << "clipped to the size";
        EXPECT_EQ(canvas.Pixel(9, 10), 0xFF0000FFu);
        // Pixel (0, 0) lies outside the blitted area, so a clip left behind by DrawBitmap would
        // keep this fill from reaching it.
        canvas.surface->GetSource()->SetRGB(1, 1, 1);
        canvas.surface->GetPath()->Clear();
        canvas.surface->GetPath()->Rectangle(0, 0, 1, 1);
        canvas.surface->FillPath();
        EXPECT_EQ(canvas.Pixel(0, 0), 0xFFFFFFFFu) << "the state was restored";
    }
    {
        CCanvas canvas(20, 20, 0, 0, 0);
        DrawUtils::DrawBitmapWithAlpha(*canvas.surface, bitmap, C2DPoint(0, 0), C2DPoint(0, 0), C2DSize(8, 8), 128);
        // Over black the colour is simply scaled: 210 * 128 / 255 is about 105, with 1 allowed for
        // rounding.
        EXPECT_NEAR(canvas.Red(7, 0), 210 * 128 / 255, 1);
    }
    {
        CCanvas canvas(20, 20, 0, 0, 0);
        DrawUtils::DrawBitmapScaled(*canvas.surface, bitmap, C2DRectangle(0, 0, 8, 8), C2DRectangle(2, 2, 16, 16),
                                    3, 1.0);
        // Eight source pixels spread over 16, so the target covers 2 to 17 and its last column
        // shows source column 7, red 210.
        EXPECT_EQ(canvas.Red(17, 2), 210);
        EXPECT_EQ(canvas.Red(2, 2), 0);
        EXPECT_EQ(canvas.Green(2, 17), 210);
        EXPECT_EQ(canvas.Pixel(1, 1), 0xFF000000u);
        canvas.Save("bitmap-scaled");
        // With a source width of 0 there is no scale factor to compute, so the call must leave the
        // canvas alone.
        DrawUtils::DrawBitmapScaled(*canvas.surface, bitmap, C2DRectangle(0, 0, 0, 8), C2DRectangle(0, 0, 16, 16),
                                    3, 1.0);
        EXPECT_EQ(canvas.Pixel(1, 1), 0xFF000000u) << "an empty source draws nothing";
    }
}

TEST(SimpleRegionTest, UnionIntersectionAndBounds)
{
    CSimple2DRegion region(C2DRectangle(10, 10, 20, 20));
    region.Union(C2DRectangle(40, 10, 10, 10));
    // The two rectangles span x from 10 to 50 and y from 10 to 30; the bounds also cover the gap
    // between them.
    EXPECT_EQ(region.GetBounds(), C2DRectangle(10, 10, 40, 20));
    EXPECT_FALSE(region.IsEmpty());

    EXPECT_TRUE(region.GetIntersectionBounds(C2DRectangle(100, 100, 5, 5)).IsEmpty());
    // The query spans x 25 to 45 and y 0 to 15. It meets the first rectangle in x 25 to 30 and the
    // second in 40 to 45, both in y 10 to 15, so the bounds are 20 wide and 5 high.
    EXPECT_EQ(region.GetIntersectionBounds(C2DRectangle(25, 0, 20, 15)), C2DRectangle(25, 10, 20, 5));
    EXPECT_EQ(region.GetBounds(), C2DRectangle(10, 10, 40, 20)) << "the region did not change";

    std::unique_ptr<ISimple2DRegion> clone(region.Clone());
    // The clone has its own rectangles: moving it leaves the original where it was.
    clone->Offset(5, -10);
    EXPECT_EQ(clone->GetBounds(), C2DRectangle(15, 0, 40, 20));
    EXPECT_EQ(region.GetBounds(), C2DRectangle(10, 10, 40, 20));

    // Everything from x = 35 on is cut off. The second rectangle starts at 40 and disappears, and
    // the first ends at 30 and survives whole.
    region.Intersect(C2DRectangle(0, 0, 35, 100));
    EXPECT_EQ(region.GetBounds(), C2DRectangle(10, 10, 20, 20));
    region.Intersect(C2DRectangle(0, 0, 5, 5));
    EXPECT_TRUE(region.IsEmpty());
    // An empty region reports a zero rectangle and not its last position.
    EXPECT_EQ(region.GetBounds(), C2DRectangle(0, 0, 0, 0));

    // One side that is zero or negative is enough to make the region empty, and a clone of it is
    // empty as well.
    const C2DRectangle empties[] = {C2DRectangle(3, 3, 0, 10), C2DRectangle(3, 3, 10, -1)};
    for (const C2DRectangle& r : empties)
    {
        CSimple2DRegion empty(r);
        EXPECT_TRUE(empty.IsEmpty());
        std::unique_ptr<ISimple2DRegion> copy(empty.Clone());
        EXPECT_TRUE(copy->IsEmpty());
    }
}
