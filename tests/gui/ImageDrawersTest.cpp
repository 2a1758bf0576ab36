/*
 * Exercises drawers that show one picture of a catalog, or one frame band of a film strip, picked
 * by an index or by an observed state value. The source bitmaps are painted so that a colour read
 * back from the canvas tells which source pixels were drawn. Each test fills the catalog first and
 * then calls FitSizeToImages, which takes the drawer's size from it. Redraw events are gathered by
 * a small listener, so their number and rectangles can be checked.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "datamodel/Value.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/ImageDrawers.h"
#include "gui/graphics/PixelAccess.h"
#include "tests/gui/GraphicsTestSupport.h"

using namespace Tarsk::Graphics;
using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using Tarsk::DataModel::GUIWidgets::CPushableImageWidgetGraphics;
using TarskTest::CCanvas;

namespace
{

// A strip whose pixels tell their own position: red = x / 4, green = y / 4 (x, y < 1024).
std::unique_ptr<CDIBBitmap> PositionStrip(int w, int h)
{
    std::unique_ptr<CDIBBitmap> strip(new CDIBBitmap(w, h, 32));
    std::unique_ptr<IRGBPixelAccess> access(strip->CreatePixelAccess());
    // Four neighbouring columns or rows share one value, so a check places a pixel only to within
    // four: columns 300 to 303 all read 75.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            access->SetPixel(C2DPoint(x, y), CRGBColor(uint8_t(x / 4), uint8_t(y / 4), 0));
    return strip;
}

// Records the rectangle of each redraw event while it lives. Declare it after the graphics it
// watches: its destructor still uses that reference.
struct CRedraws
{
    explicit CRedraws(I2DGraphics& graphics) : m_Graphics(graphics), m_Command(this, &CRedraws::On)
    {
        graphics.GetRedrawEvent().AddListener(m_Command);
    }
    // The body runs before the members are destroyed, so the event drops m_Command while it still
    // exists.
    ~CRedraws() { m_Graphics.GetRedrawEvent().RemoveAllListeners(&m_Command); }
    void On(const C2DRectangle& rect) { rects.push_back(rect); }

    std::vector<C2DRectangle> rects;
    I2DGraphics& m_Graphics;
    Tarsk::Core::TArgCommand<CRedraws, const C2DRectangle&> m_Command;
};

typedef Tarsk::Core::TValue<int32_t, Tarsk::Core::CEventProvider> TState;

}  // namespace

TEST(FilmStripTest, HorizontalStripDrawsTheFrameBand)
{
    std::unique_ptr<CDIBBitmap> strip = PositionStrip(400, 20);
    CMultiFilmStripDrawer drawer;
    drawer.GetCatalog().SetImagesCount(1);
    drawer.GetCatalog().SetImage(0, strip.get(), nullptr);
    drawer.m_nFramesCount = 4;
    drawer.m_bVertical = false;
    // 400 columns / 4 frames = 100 columns a frame, so frame 3 starts at column 300.
    drawer.FitSizeToImages();
    EXPECT_EQ(drawer.GetSize(), C2DSize(100, 20));
    drawer.SetFrameIndex(3);
    // Ten columns wider than a frame: column 100 must keep the blue background, which shows that
    // the drawing stops at the band's edge.
    CCanvas canvas(110, 20, 0, 0, 255);
    drawer.Draw(canvas.surface[0]);
    EXPECT_EQ(canvas.Red(0, 0), 300 / 4);
    EXPECT_EQ(canvas.Red(99, 19), 399 / 4);
    EXPECT_EQ(canvas.Green(99, 19), 19 / 4);
    EXPECT_EQ(canvas.Pixel(100, 0), 0xFF0000FFu);
    canvas.Save("film-strip-frame-3");
}

TEST(FilmStripTest, VerticalStripAndHitTestOfTheShownFrame)
{
    std::unique_ptr<CDIBBitmap> strip = PositionStrip(8, 640);
    CDIBBitmap mask(8, 640, 32);
    {
        // Only frame 10 (rows 100 to 109) is solid in the mask.
        std::unique_ptr<IRGBPixelAccess> access(mask.CreatePixelAccess());
        for (int y = 100; y < 110; ++y)
            for (int x = 0; x < 8; ++x)
                access->SetPixel(C2DPoint(x, y), CRGBColor(255, 255, 255));
    }
    CMultiFilmStripDrawer drawer;
    drawer.GetCatalog().SetImagesCount(1);
    drawer.GetCatalog().SetImage(0, strip.get(), &mask);
    drawer.m_nFramesCount = 64;
    // m_bVertical is left at its default, which stacks the frames: 640 rows / 64 = 10 rows each.
    drawer.FitSizeToImages();
    EXPECT_EQ(drawer.GetSize(), C2DSize(8, 10));
    // Frame 0 is still shown, so the point falls on mask row 2, which is unpainted. With frame 10
    // the same point falls on row 102.
    EXPECT_FALSE(drawer.HitTest(C2DPoint(2, 2)));
    drawer.SetFrameIndex(10);
    EXPECT_TRUE(drawer.HitTest(C2DPoint(2, 2)));
    CCanvas canvas(8, 10);
    drawer.Draw(*canvas.surface);
    EXPECT_EQ(canvas.Green(0, 0), 100 / 4);
    EXPECT_EQ(canvas.Green(0, 9), 109 / 4);

    // A frames count below 1 counts as 1.
    drawer.m_nFramesCount = 0;
    drawer.FitSizeToImages();
    EXPECT_EQ(drawer.GetSize(), C2DSize(8, 640));
    // The frame index was last set to 10, though one frame remains; the call only has to return.
    drawer.Draw(*canvas.surface);
}

TEST(ImageDrawersTest, IndexChangesRedrawOnce)
{
    std::unique_ptr<CDIBBitmap> small = PositionStrip(4, 6);
    std::unique_ptr<CDIBBitmap> large = PositionStrip(9, 3);
    CMultiImageDrawer images;
    images.GetCatalog().SetImagesCount(3);
    images.GetCatalog().SetImage(0, small.get(), nullptr);
    images.GetCatalog().SetImage(1, small.get(), nullptr);
    images.GetCatalog().SetImage(2, large.get(), nullptr);
    // Width and height are maximised separately: 9 comes from the large image and 6 from the small
    // one.
    EXPECT_EQ(images.GetMaxImageSize(), C2DSize(9, 6));
    images.FitSizeToImages();
    EXPECT_EQ(images.GetSize(), C2DSize(9, 6));
    CRedraws redraws(images);
    // The index starts at 0, so this call changes nothing; only the steps to 1 and 2 count.
    images.SetImageIndex(0);
    images.SetImageIndex(1);
    images.SetImageIndex(2);
    ASSERT_EQ(redraws.rects.size(), 2u);
    EXPECT_EQ(redraws.rects[1], C2DRectangle(0, 0, 9, 6));
    EXPECT_TRUE(images.HitTest(C2DPoint(8, 2)));
    // Row 3 is inside the drawer's 9 x 6 area but below the shown 9 x 3 image.
    EXPECT_FALSE(images.HitTest(C2DPoint(8, 3)));
    images.SetImageIndex(7);
    EXPECT_TRUE(images.IsTransparent());
    EXPECT_FALSE(images.HitTest(C2DPoint(0, 0)));

    CMultiFilmStripDrawer strips;
    // No images are set here: a changed index or frame is reported even with an empty catalog.
    CRedraws stripRedraws(strips);
    strips.SetImageIndex(0);
    strips.SetFrameIndex(0);
    strips.SetImageIndex(1);
    strips.SetFrameIndex(5);
    EXPECT_EQ(stripRedraws.rects.size(), 2u);
}

TEST(PushableImageTest, FollowsTheStateValue)
{
    TState state;
    state.SetValue(1);
    std::vector<std::unique_ptr<CDIBBitmap>> images;
    for (int i = 0; i < 5; ++i)
    {
        images.emplace_back(new CDIBBitmap(6, 4, 32));
        std::unique_ptr<IRGBPixelAccess> access(images.back()->CreatePixelAccess());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                access->SetPixel(C2DPoint(x, y), CRGBColor(uint8_t(i * 50), 0, 0));
    }
    {
        CPushableImageWidgetGraphics graphics(state);
        for (int i = 0; i < 5; ++i)
            graphics.SetImage(i, images[size_t(i)].get(), nullptr);
        graphics.FitSizeToImages();
        EXPECT_EQ(graphics.GetSize(), C2DSize(6, 4));
        CRedraws redraws(graphics);
        // Setting the value alone must switch the picture and request the redraw.
        state.SetValue(4);
        ASSERT_EQ(redraws.rects.size(), 1u);
        EXPECT_EQ(redraws.rects[0], C2DRectangle(0, 0, 6, 4));
        CCanvas canvas(6, 4);
        graphics.Draw(*canvas.surface);
        EXPECT_EQ(canvas.Red(3, 3), 200);
        EXPECT_TRUE(graphics.SetOpacity(0.5));
        graphics.Draw(*canvas.surface);
        // Half-opaque red 200 over the 200 already drawn stays 200, give or take rounding.
        EXPECT_NEAR(canvas.Red(3, 3), 200, 1);
        EXPECT_TRUE(graphics.HitTest(C2DPoint(5, 3)));
        EXPECT_FALSE(graphics.IsTransparent());
    }
    state.SetValue(2);  // the graphics is gone and no longer listens
}
