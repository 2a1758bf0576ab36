/*
 * Checks how a linear bar is put together from a plain and a selected image, cut at a position
 * between 0 and 1. STrack gives the drawer a blue plain and a red selected image, and tests draw
 * it on a canvas and compare the pixels along its length. Hit tests must follow the same cut as
 * drawing. The remaining cases cover redraw requests, indexes outside the catalogs, oversized
 * margins and the size taken from the images.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tests/widgets/DisplayTestSupport.h"
#include "tests/widgets/LinearWidgetsTestSupport.h"
#include "widgets/MultiBitmapLinearDrawer.h"

using namespace Tarsk;
using Tarsk::DataModel::GUIWidgets::CMultiBitmapLinearDrawer;
using WidgetsTest::CCanvas;
using WidgetsTest::CRedrawCounter;
using namespace LinearWidgetsTest;

namespace
{

// A drawer with one variant: plain blue, selected red, both of the drawer's size unless told.
struct STrack
{
    // A negative selectedWidth means the same width as the plain image.
    STrack(bool horizontal, int32_t width, int32_t height, int32_t selectedWidth = -1)
    {
        plain = MakeSolid(width, height, kBlue);
        selected = MakeSolid(selectedWidth < 0 ? width : selectedWidth, height, kRed);
        // Each catalog is given room for one image before image 0 is set.
        drawer.GetImages().SetImagesCount(1);
        drawer.GetSelectedImages().SetImagesCount(1);
        drawer.GetImages().SetImage(0, plain.get(), nullptr);
        drawer.GetSelectedImages().SetImage(0, selected.get(), nullptr);
        drawer.SetHorizontal(horizontal);
        drawer.SetSize(Core::C2DSize(width, height));
    }
    // The bitmaps are declared before the drawer, so they are destroyed after it and its raw
    // pointers to them stay valid.
    std::unique_ptr<Graphics::CDIBBitmap> plain, selected;
    CMultiBitmapLinearDrawer drawer;
};

// One letter per column (or row from the top): 'r' red, 'b' blue, '.' untouched.
std::string Colours(CCanvas& canvas, bool horizontal, int32_t length)
{
    std::string s;
    for (int32_t i = 0; i < length; ++i)
    {
        // Samples the second row or column, so the bar must be at least 2 px across; the tests use
        // 3.
        const uint32_t p = horizontal ? canvas.Pixel(i, 1) : canvas.Pixel(1, i);
        s += p == kRed ? 'r' : p == kBlue ? 'b' : '.';
    }
    return s;
}

}  // namespace

TEST(MultiBitmapLinearDrawer, CutsTheBarAtThePositionWithItsMargins)
{
    struct SCase
    {
        bool horizontal;
        int32_t length, before, after;
        float position;
        bool reversed;
        int32_t selectedRun;  // pixels from the position-0 end in the selected role, margins included
    };
    // Between the ends, the run is before + trunc((length - before - after) × position + 0.5). For
    // 101 px at 0.5 that is trunc(51.0) = 51. The margins do not scale: the one before switches as
    // soon as the position leaves 0, the one after only at 1.
    const SCase cases[] = {
        {true, 101, 0, 0, 0.0f, false, 0},   {true, 101, 0, 0, 1.0f, false, 101}, {true, 101, 0, 0, 0.5f, false, 51},
        {true, 20, 4, 6, 0.0f, false, 0},    // both margins plain at 0
        {true, 20, 4, 6, 1.0f, false, 20},   // both margins selected at 1
        {true, 20, 4, 6, 0.5f, false, 9},    // margin before selected: 4 + trunc(10 × 0.5 + 0.5)
        {false, 100, 0, 0, 0.25f, false, 25}, {false, 20, 3, 2, 0.0f, false, 0}, {false, 20, 3, 2, 1.0f, false, 20},
        {false, 20, 3, 2, 0.5f, false, 11},  // 3 + trunc(15 × 0.5 + 0.5)
        // Reversed: the catalogs swap roles everywhere, margins included.
        {true, 101, 0, 0, 0.0f, true, 0},    {true, 101, 0, 0, 1.0f, true, 101},  {true, 20, 4, 6, 0.0f, true, 0},
        {false, 100, 0, 0, 0.25f, true, 25},
    };
    for (const SCase& c : cases)
    {
        STrack t(c.horizontal, c.horizontal ? c.length : 3, c.horizontal ? 3 : c.length);
        t.drawer.SetMarginBefore(c.before);
        t.drawer.SetMarginAfter(c.after);
        t.drawer.SetReversed(c.reversed);
        t.drawer.SetPosition(c.position);
        CCanvas canvas(t.drawer.GetSize().width, t.drawer.GetSize().height);
        canvas.DrawGraphics(t.drawer, c.horizontal ? "linear_drawer_h" : "linear_drawer_v");
        std::string s = Colours(canvas, c.horizontal, c.length);
        // A vertical bar grows from the bottom but is read from the top, so the string is turned
        // round to start at position 0.
        if (!c.horizontal)
            s = std::string(s.rbegin(), s.rend());  // from the bottom, the position-0 end
        // Reversing swaps the images but not the cut, so selectedRun keeps its meaning and only
        // the letters change places.
        const char selectedRole = c.reversed ? 'b' : 'r';
        const char plainRole = c.reversed ? 'r' : 'b';
        const std::string expected =
            std::string(c.selectedRun, selectedRole) + std::string(c.length - c.selectedRun, plainRole);
        EXPECT_EQ(expected, s) << "horizontal " << c.horizontal << " p " << c.position << " reversed "
                               << c.reversed << " margins " << c.before << "," << c.after;
    }
}

TEST(MultiBitmapLinearDrawer, WiderSelectedImageIsAlignedWithTheRightEdge)
{
    // The selected image is 20 px wider than the 50 px bar, so right alignment shifts its columns
    // by 20.
    STrack t(true, 50, 3, 70);
    // Columns of the selected image carry their index in the green byte.
    auto coded = MakeImage(70, 3, [](int32_t x, int32_t) { return 0xFF000000u | uint32_t(x) << 8; });
    t.drawer.GetSelectedImages().SetImage(0, coded.get(), nullptr);
    t.drawer.SetMarginBefore(5);
    t.drawer.SetPosition(0.5f);  // g = trunc(45 × 0.5 + 0.5) = 23
    CCanvas canvas(50, 3);
    canvas.DrawGraphics(t.drawer, "linear_drawer_shift");
    // The stretch between the margins starts at 5 and is 23 px long, so it ends before x 28. Its
    // first pixel shows source column 25, its last one column 47.
    for (int32_t x = 5; x < 28; ++x)
        EXPECT_EQ(0xFF000000u | uint32_t(x + 20) << 8, canvas.Pixel(x, 1)) << x;
    // The margin before shows the image's own columns, the plain part stays blue.
    for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(0xFF000000u | uint32_t(x) << 8, canvas.Pixel(x, 1)) << x;
    for (int32_t x = 28; x < 50; ++x)
        EXPECT_EQ(kBlue, canvas.Pixel(x, 1)) << x;
}

TEST(MultiBitmapLinearDrawer, SettersRedrawOnlyOnAChange)
{
    STrack t(true, 40, 3);
    // Attached after STrack has set the drawer up, so only the calls below are counted.
    CRedrawCounter redraws(t.drawer);
    t.drawer.SetPosition(0.3f);
    t.drawer.SetPosition(0.3f);
    EXPECT_EQ(1, redraws.count);
    EXPECT_EQ(Core::C2DRectangle(0, 0, 40, 3), redraws.last);
    // These five calls repeat the values already in force and must not ask for a redraw.
    t.drawer.SetHorizontal(true);
    t.drawer.SetMarginBefore(0);
    t.drawer.SetMarginAfter(0);
    t.drawer.SetImageIndex(0);
    t.drawer.SetReversed(false);
    EXPECT_EQ(1, redraws.count);
    t.drawer.SetMarginBefore(2);
    t.drawer.SetMarginAfter(2);
    t.drawer.SetReversed(true);
    t.drawer.SetImageIndex(1);
    t.drawer.SetHorizontal(false);
    // One redraw from the position plus one for each of the five changes above. Index 1 counts
    // although the catalog holds a single image.
    EXPECT_EQ(6, redraws.count);
    EXPECT_TRUE(t.drawer.SetOpacity(0.5));
    // The opacity call returns true, yet adds no redraw to this counter.
    EXPECT_EQ(6, redraws.count);
}

TEST(MultiBitmapLinearDrawer, HitTestsTheImageDrawnAtThePoint)
{
    // The plain image's mask is black, so only the selected image can be hit.
    STrack t(false, 3, 100);
    auto blackMask = MakeSolid(3, 100, kBlack);
    // Sets the same plain image again, this time with the mask. The selected image keeps none, so
    // a hit reveals which of the two lies under the point.
    t.drawer.GetImages().SetImage(0, t.plain.get(), blackMask.get());
    t.drawer.SetPosition(0.25f);
    struct SCase
    {
        bool reversed;
        int32_t y;
        bool hit;
    };
    // At 0.25 the selected part is the bottom 25 rows, y 75 to 99, so 76 hits and 74 misses.
    // Reversed, the plain image takes those rows and the hits move above them. The points -1 and
    // 100 lie just outside the bar.
    for (const SCase& c : {SCase{false, 90, true}, SCase{false, 76, true}, SCase{false, 74, false},
                           SCase{false, 30, false}, SCase{true, 90, false}, SCase{true, 30, true},
                           SCase{false, 100, false}, SCase{false, -1, false}})
    {
        t.drawer.SetReversed(c.reversed);
        EXPECT_EQ(c.hit, t.drawer.HitTest(Core::C2DPoint(1, c.y))) << c.y << " reversed " << c.reversed;
    }

    // Horizontal, with margins: the margin before is selected once the position leaves 0.
    STrack h(true, 40, 3);
    auto hMask = MakeSolid(40, 3, kBlack);
    h.drawer.GetImages().SetImage(0, h.plain.get(), hMask.get());
    h.drawer.SetMarginBefore(5);
    h.drawer.SetMarginAfter(5);
    // The position is still 0, so the margin before is plain and cannot be hit.
    EXPECT_FALSE(h.drawer.HitTest(Core::C2DPoint(2, 1)));
    h.drawer.SetPosition(0.5f);  // selected up to 5 + 15
    EXPECT_TRUE(h.drawer.HitTest(Core::C2DPoint(2, 1)));
    // The cut is at 5 + trunc(30 × 0.5 + 0.5) = 20, so x 19 is the last selected column and x 20
    // the first plain one.
    EXPECT_TRUE(h.drawer.HitTest(Core::C2DPoint(19, 1)));
    EXPECT_FALSE(h.drawer.HitTest(Core::C2DPoint(20, 1)));
    EXPECT_FALSE(h.drawer.HitTest(Core::C2DPoint(37, 1)));
    h.drawer.SetPosition(1.0f);
    // x 37 lies in the margin after, which becomes selected only at position 1.
    EXPECT_TRUE(h.drawer.HitTest(Core::C2DPoint(37, 1)));
}

TEST(MultiBitmapLinearDrawer, ImageIndexOutsideTheCatalogsDrawsNothing)
{
    STrack t(true, 30, 3);
    t.drawer.SetPosition(0.5f);
    // Index 0 is in force here, which gives the contrast for the indexes below.
    EXPECT_FALSE(t.drawer.IsTransparent());
    // Each catalog holds one image, so 1 is the first index past the end, and -1 and 7 lie further
    // out on either side.
    for (int32_t index : {1, -1, 7})
    {
        t.drawer.SetImageIndex(index);
        CCanvas canvas(30, 3);
        canvas.DrawGraphics(t.drawer);
        EXPECT_TRUE(canvas.InkedColumns(1).empty()) << index;
        // With the cut at x 15, x 3 is in the selected part and x 25 in the plain part, so both
        // catalogs are tried.
        EXPECT_FALSE(t.drawer.HitTest(Core::C2DPoint(3, 1))) << index;
        EXPECT_FALSE(t.drawer.HitTest(Core::C2DPoint(25, 1))) << index;
        EXPECT_TRUE(t.drawer.IsTransparent()) << index;
    }
}

TEST(MultiBitmapLinearDrawer, MarginsLongerThanTheBarDrawNoNegativePieces)
{
    // The margins need 16 of 10 px, which leaves -6 for the stretch between them. It must be left
    // out, not drawn backwards.
    STrack t(true, 10, 3);
    t.drawer.SetMarginBefore(8);
    t.drawer.SetMarginAfter(8);
    for (float p : {0.0f, 0.5f, 1.0f})
    {
        t.drawer.SetPosition(p);
        CCanvas canvas(10, 3);
        canvas.DrawGraphics(t.drawer);
        // The margin after is drawn last and wins where the margins overlap.
        const std::string s = Colours(canvas, true, 10);
        // Each margin keeps its own rule: the one before is selected unless the position is 0, the
        // one after only at 1. At 0.5 the bar reads two red columns, then eight blue.
        const char before = p == 0.0f ? 'b' : 'r';
        const char after = p == 1.0f ? 'r' : 'b';
        EXPECT_EQ(std::string(2, before) + std::string(8, after), s) << p;
    }
}

TEST(MultiBitmapLinearDrawer, MaxImageSizeSpansBothCatalogs)
{
    CMultiBitmapLinearDrawer drawer;
    // With no images at all, the size is zero in both directions.
    EXPECT_EQ(Core::C2DSize(0, 0), drawer.GetMaxImageSize());
    auto a = MakeSolid(30, 4, kBlue);
    auto b = MakeSolid(12, 9, kRed);
    drawer.GetImages().SetImagesCount(2);
    drawer.GetSelectedImages().SetImagesCount(3);
    // The images sit at different indexes, and the other entries are left unset, so the maximum
    // has to search the whole of both catalogs.
    drawer.GetImages().SetImage(1, a.get(), nullptr);
    drawer.GetSelectedImages().SetImage(2, b.get(), nullptr);
    drawer.UpdateSize();
    // The width 30 comes from the plain image and the height 9 from the selected one: each
    // direction has its own maximum.
    EXPECT_EQ(Core::C2DSize(30, 9), drawer.GetSize());
}
