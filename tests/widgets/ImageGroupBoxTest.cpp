#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gui/graphics/DrawUtils.h"
#include "tests/widgets/DisplayTestSupport.h"
#include "widgets/ImageGroupBox.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::GUIWidgets;
using Tarsk::Graphics::CDIBBitmap;
using Tarsk::Graphics::CRGBColor;
using WidgetsTest::CCanvas;
using Box = CImageGroupBoxGraphics;

namespace
{

// An opaque image of one colour per pixel column given (repeated when fewer than the width).
std::unique_ptr<CDIBBitmap> MakeImage(int32_t width, int32_t height, std::vector<uint32_t> columns)
{
    auto image = std::make_unique<CDIBBitmap>(width, height, 32);
    uint8_t* pixels = static_cast<uint8_t*>(image->GetPixels());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(pixels + int64_t(y) * image->GetStride())[x] = columns[x % columns.size()];
    return image;
}

// Nine distinct colours, one per region.
constexpr uint32_t kColours[Box::kRegionsCount] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF,
                                                   0xFFFF00FF, 0xFF800000, 0xFF008000, 0xFF000080};

struct SFrame
{
    // Corners 8 × 8, top and bottom 1 × 8, sides 8 × 1, centre 1 × 1.
    SFrame()
    {
        const Core::C2DSize sizes[Box::kRegionsCount] = {{8, 8}, {1, 8}, {8, 8}, {8, 1}, {1, 1},
                                                         {8, 1}, {8, 8}, {1, 8}, {8, 8}};
        for (int32_t i = 0; i < Box::kRegionsCount; ++i)
        {
            images.push_back(MakeImage(sizes[i].width, sizes[i].height, {kColours[i]}));
            box.SetImage(i, images.back().get(), nullptr);
        }
    }
    std::vector<std::unique_ptr<CDIBBitmap>> images;
    Box box;
};

}  // namespace

TEST(ImageGroupBox, RegionsAreLaidOutAroundTheCorners)
{
    SFrame f;
    f.box.SetSize(Core::C2DSize(100, 60));
    struct SCase
    {
        int32_t region;
        Core::C2DPoint position;
        Core::C2DSize size;
    };
    const SCase cases[] = {
        {Box::kTopLeft, {0, 0}, {8, 8}},     {Box::kTop, {8, 0}, {84, 8}},      {Box::kTopRight, {92, 0}, {8, 8}},
        {Box::kLeft, {0, 8}, {8, 44}},       {Box::kCenter, {8, 8}, {84, 44}},  {Box::kRight, {92, 8}, {8, 44}},
        {Box::kBottomLeft, {0, 52}, {8, 8}}, {Box::kBottom, {8, 52}, {84, 8}}, {Box::kBottomRight, {92, 52}, {8, 8}},
    };
    CCanvas canvas(100, 60);
    canvas.DrawGraphics(f.box, "group_box");
    for (const SCase& c : cases)
    {
        EXPECT_EQ(c.position, f.box.GetRegionPosition(c.region)) << c.region;
        EXPECT_EQ(c.size, f.box.GetRegionSize(c.region)) << c.region;
        // Every pixel of the region, corners included, shows the region's colour.
        const Core::C2DPoint last(c.position.x + c.size.width - 1, c.position.y + c.size.height - 1);
        EXPECT_EQ(kColours[c.region], canvas.Pixel(c.position.x, c.position.y)) << c.region;
        EXPECT_EQ(kColours[c.region], canvas.Pixel(last.x, last.y)) << c.region;
    }
    EXPECT_FALSE(f.box.IsTransparent());
}

TEST(ImageGroupBox, BoxNarrowerThanItsCornersGivesEmptyEdges)
{
    SFrame f;
    f.box.SetSize(Core::C2DSize(12, 10));
    EXPECT_EQ(0, f.box.GetRegionSize(Box::kTop).width);
    EXPECT_EQ(0, f.box.GetRegionSize(Box::kCenter).width);
    EXPECT_EQ(0, f.box.GetRegionSize(Box::kLeft).height);
    EXPECT_EQ(Core::C2DPoint(4, 0), f.box.GetRegionPosition(Box::kTopRight));  // left of the left corner's border
    CCanvas canvas(12, 10);
    canvas.DrawGraphics(f.box, "group_box_narrow");
    EXPECT_EQ(kColours[Box::kTopRight], canvas.Pixel(6, 0));  // drawn after the left corner, over it

    // Negative sizes are stored as 0 and lay nothing out beyond the corners.
    f.box.SetSize(Core::C2DSize(-5, -5));
    EXPECT_EQ(Core::C2DSize(0, 0), f.box.GetSize());
    EXPECT_EQ(0, f.box.GetRegionSize(Box::kBottom).width);
}

TEST(ImageGroupBox, StretchScalesTheEdgesInsteadOfTiling)
{
    // A top edge of two columns, A and B.
    constexpr uint32_t kA = 0xFF102030, kB = 0xFFC0B0A0;
    auto top = MakeImage(2, 8, {kA, kB});
    Box box;
    box.SetImage(Box::kTop, top.get(), nullptr);
    box.SetSize(Core::C2DSize(20, 8));
    {
        CCanvas canvas(20, 8);
        canvas.DrawGraphics(box, "group_box_tiled");
        for (int32_t x = 0; x < 20; ++x)
            EXPECT_EQ(x % 2 ? kB : kA, canvas.Pixel(x, 3)) << x;
    }
    WidgetsTest::CRedrawCounter redraws(box);
    box.SetEdgeMode(2);
    box.SetEdgeMode(2);
    EXPECT_EQ(1, redraws.count);
    EXPECT_EQ(2, box.GetEdgeMode());
    CCanvas canvas(20, 8);
    canvas.DrawGraphics(box, "group_box_stretched");
    for (int32_t x = 0; x < 20; ++x)
        EXPECT_EQ(x < 10 ? kA : kB, canvas.Pixel(x, 3)) << x;
}

TEST(ImageGroupBox, TransparencyFollowsTheGapsOfTheFrame)
{
    auto opaque = MakeImage(4, 4, {0xFF445566});
    struct SCase
    {
        std::vector<int32_t> regions;
        bool transparent;
    };
    const SCase cases[] = {
        {{}, true},                                     // nothing at all
        {{Box::kCenter}, false},                        // the centre alone covers the box
        {{Box::kTop}, true},                            // an edge alone leaves gaps
        {{0, 1, 2, 3, 4, 5, 6, 7, 8}, false},           // a full frame
        {{0, 1, 2, 3, 5, 6, 7, 8}, true},               // a frame without centre
        {{0, 1, 2}, true},                              // one row only: the columns mix
    };
    for (const SCase& c : cases)
    {
        Box box;
        for (int32_t region : c.regions)
            box.SetImage(region, opaque.get(), nullptr);
        box.SetSize(Core::C2DSize(30, 30));
        EXPECT_EQ(c.transparent, box.IsTransparent()) << c.regions.size();
    }
    // An image drawn with its own alpha makes the box transparent.
    Box box;
    box.SetAlphaImage(Box::kCenter, opaque.get(), nullptr, 128);
    EXPECT_TRUE(box.IsTransparent());
    // Indexes outside the nine regions are ignored.
    box.SetImage(9, opaque.get(), nullptr);
    box.SetImage(-1, opaque.get(), nullptr);
    EXPECT_EQ(Core::C2DSize(), box.GetRegionSize(9));
}

TEST(ImageGroupBox, HitTestMovesThePointIntoEachRegion)
{
    SFrame f;
    // The bottom-right corner's mouse mask has a hole at its own (3, 3).
    auto corner = MakeImage(8, 8, {kColours[Box::kBottomRight]});
    auto mask = MakeImage(8, 8, {0xFFFFFFFF});
    uint8_t* row = static_cast<uint8_t*>(mask->GetPixels()) + 3 * mask->GetStride();
    reinterpret_cast<uint32_t*>(row)[3] = 0xFF000000;
    f.box.SetImage(Box::kBottomRight, corner.get(), mask.get());
    f.box.SetSize(Core::C2DSize(100, 60));

    EXPECT_TRUE(f.box.HitTest(Core::C2DPoint(93, 53)));   // the corner's opaque pixel
    EXPECT_FALSE(f.box.HitTest(Core::C2DPoint(95, 55)));  // its hole: no other image answers for it
    EXPECT_TRUE(f.box.HitTest(Core::C2DPoint(2, 2)));
    EXPECT_TRUE(f.box.HitTest(Core::C2DPoint(50, 30)));   // the tiled centre
    EXPECT_FALSE(f.box.HitTest(Core::C2DPoint(100, 30)));  // outside the box

    CGUIImageGroupBox widget;
    EXPECT_FALSE(widget.AcceptsMouse());
}

TEST(ImageGroupBox, OpacityReachesEveryRegion)
{
    SFrame f;
    f.box.SetSize(Core::C2DSize(40, 30));
    EXPECT_TRUE(f.box.SetOpacity(0.5));
    CCanvas canvas(40, 30, true);
    canvas.DrawGraphics(f.box, "group_box_half_opaque");
    for (const Core::C2DPoint& p : {Core::C2DPoint(1, 1), Core::C2DPoint(20, 1), Core::C2DPoint(20, 15),
                                    Core::C2DPoint(38, 28)})
        EXPECT_NEAR(128.0, double(canvas.Pixel(p.x, p.y) >> 24), 1.0) << p.x << "," << p.y;
}
