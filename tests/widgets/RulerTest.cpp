/*
 * Checks where rulers put their labels, what the labels say and what gets drawn. Most tests
 * configure a ruler, give it a size and compare the list from ComputeLabels with positions worked
 * out by hand; the picture tests also draw the ruler and count dark pixels around the computed
 * places. Labels come in a fixed order, the default value first, then upward, then downward, and
 * their coordinates run over the ruler's length less the margin at both ends. SFramedRuler draws
 * with a white border around the ruler, so that text leaving its edges can be counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "datamodel/CaptureObjects.h"
#include "gui/graphics/Font.h"
#include "tests/widgets/ZoomedWidgetsTestSupport.h"
#include "widgets/GUIRuler.h"

using Tarsk::Core::C2DSize;
using Tarsk::DataModel::GUIWidgets::CGUIRuler;
using Tarsk::DataModel::GUIWidgets::CGUIRulerGraphics;
using Tarsk::DataModel::GUIWidgets::CGUIXCurveRuler;
using Tarsk::DataModel::GUIWidgets::CGUIYCurveRuler;
using Tarsk::DataModel::Objects::CCaptureCurve;
using Tarsk::DataModel::Objects::CCaptureParam;
using Tarsk::Graphics::CFont;
using Tarsk::Graphics::CFontDescription;
using Tarsk::Graphics::CRGBColor;
using ZoomedWidgetsTest::CPicture;

namespace
{

// The caller owns the font. Rulers get it as a raw pointer, so it has to live as long as they
// measure or draw with it.
std::unique_ptr<CFont> DejaVu(int32_t pixels)
{
    CFontDescription description;
    description.SetFaceName("DejaVu Sans");
    description.SetSize(pixels, false);
    return std::make_unique<CFont>(description);
}

// Keeps the order of the labels, so that comparing the result checks their sequence as well as
// their places.
std::vector<int32_t> Coordinates(const std::vector<CGUIRulerGraphics::SLabel>& labels)
{
    std::vector<int32_t> result;
    for (const auto& label : labels)
        result.push_back(label.coordinate);
    return result;
}

// A real parameter from 0 to 10 shown with 11 positions.
struct SRulerFixture : public ::testing::Test
{
    // Eleven positions over 0 to 10 put one position on each whole number, which keeps the
    // expected texts and pixels simple.
    SRulerFixture()
    {
        param.GetInfo().SetMax(10);
        ruler.GetConfig().SetPositionsCount(11);
    }

    // The ruler takes the parameter's address and the reference below points into the ruler, so
    // these three members must stay in this order.
    CCaptureParam param;
    CGUIRuler ruler{&param};
    CGUIRulerGraphics& graphics = ruler.GetRulerGraphics();
};

using Ruler = SRulerFixture;

TEST_F(Ruler, HorizontalLabelsSitOnEveryTenthPixelFromTheDefaultUp)
{
    // 101 px have 100 steps between the first and the last pixel, so ten intervals of 10 px come
    // out whole.
    ruler.SetSize(C2DSize(101, 20));
    const auto labels = graphics.ComputeLabels();
    EXPECT_EQ((std::vector<int32_t>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}), Coordinates(labels));
    EXPECT_EQ("0.00 ", labels.front().text);  // the descriptor's own format and template
    EXPECT_EQ("10.00 ", labels.back().text);
    // Centred labels move left by half their own width.
    EXPECT_LT(labels[5].origin.x, 50);
    graphics.SetTextCentered(false);
    // Without centring, the text starts exactly at its coordinate.
    EXPECT_EQ(50, graphics.ComputeLabels()[5].origin.x);
}

TEST_F(Ruler, TheDefaultLabelComesFirstThenUpwardThenDownward)
{
    // The default 5 is the middle position, at pixel 50. The labels go from there up to 100 and
    // then from 40 down to 0.
    param.GetInfo().SetDefault(5);
    ruler.SetSize(C2DSize(101, 20));
    EXPECT_EQ((std::vector<int32_t>{50, 60, 70, 80, 90, 100, 40, 30, 20, 10, 0}),
              Coordinates(graphics.ComputeLabels()));
}

TEST_F(Ruler, CountsFollowTheZoomedPositionsAndOnePositionDrawsNothing)
{
    ruler.SetSize(C2DSize(101, 20));
    // 11 positions at zoom 2.5 show 5 of them.
    ruler.GetConfig().SetZoom(2.5);
    EXPECT_DOUBLE_EQ(5, ruler.GetConfig().GetVisiblePositionsCount());
    // Five positions have four intervals, 100 / 4 = 25 px each. The view starts at 0, so the last
    // label in it is 4.
    EXPECT_EQ((std::vector<int32_t>{0, 25, 50, 75, 100}), Coordinates(graphics.ComputeLabels()));
    EXPECT_EQ("4.00 ", graphics.ComputeLabels().back().text);

    ruler.GetConfig().SetZoom(1);
    // A single position leaves no interval to divide the length by. The list is empty, and the
    // picture must stay white.
    ruler.GetConfig().SetPositionsCount(1);
    EXPECT_TRUE(graphics.ComputeLabels().empty());
    CPicture picture(101, 20);
    graphics.Draw(*picture.surface);
    for (int x = 0; x < 101; ++x)
        ASSERT_EQ(0xFFFFFFFFu, picture.Pixel(x, 10));
}

// A logarithmic scale of decades from 10 to 100000, zoomed and offset so that the view runs from 20 to 20000:
// labels at 100, 1000 and 10000 only, where the logarithm puts them; 10 and 100000 lie outside the view and get
// no label (kept inside the ruler, they would stand at its ends under the wrong value).
TEST_F(Ruler, AZoomedLogarithmicScaleLabelsOnlyTheValuesInItsView)
{
    param.GetInfo().SetMin(10);
    param.GetInfo().SetMax(100000);
    param.GetInfo().SetDefault(1000);
    Tarsk::DataModel::Controls::CParamViewerConfig& config = ruler.GetConfig();
    config.SetLogScale(true);
    // Four decades lie between 10 and 100000, so five positions put one on each power of ten.
    config.SetPositionsCount(5);
    // A zoom of 4/3 shows 4 / (4/3) = 3 of the four decades.
    config.SetZoom(4.0 / 3.0);
    // The offset counts in positions, here decades: log10(2) moves the start of the view from 10
    // to 20, and three decades further is 20000.
    config.SetOffset(std::log10(2.0));
    ruler.SetSize(C2DSize(301, 20));
    std::vector<double> values;
    const auto labels = graphics.ComputeLabels();
    for (const auto& label : labels)
    {
        values.push_back(config.PositionToValue(label.position));
        // Three decades over 300 px make 100 px per decade from 20 on: 100 falls near 70, 1000
        // near 170 and 10000 near 270.
        const double expected = std::log10(values.back() / 20) / 3 * 300;
        EXPECT_NEAR(label.coordinate, expected, 1.0) << label.text;
    }
    ASSERT_EQ(values.size(), 3u);
    // The default 1000 comes first, then 10000 above it, then 100 below it.
    EXPECT_NEAR(values[0], 1000, 1e-6);
    EXPECT_NEAR(values[1], 10000, 1e-6);
    EXPECT_NEAR(values[2], 100, 1e-6);
}

TEST_F(Ruler, VerticalScaleRunsUpFromTheBottomMargin)
{
    ruler.SetSize(C2DSize(40, 100));
    graphics.SetOrientation(CGUIRulerGraphics::kVertical);
    graphics.SetMargin(4);
    const auto labels = graphics.ComputeLabels();
    ASSERT_EQ(11u, labels.size());
    // The bottom position is at 100 - 4 = 96. The scale has 100 - 2 × 4 = 92 px and so 91 steps,
    // which puts the top one at 96 - 91 = 5.
    EXPECT_EQ(96, labels.front().coordinate);
    EXPECT_DOUBLE_EQ(1.0, labels.back().position);
    EXPECT_EQ(5, labels.back().coordinate);
}

TEST_F(Ruler, ContinuousParameterGetsOneLabelPerPixelWithinTheMarkupBound)
{
    // A count of -1 makes the scale continuous; the labels are then limited by the 30 px of
    // length.
    ruler.GetConfig().SetPositionsCount(-1);
    ruler.SetSize(C2DSize(30, 20));
    EXPECT_EQ(30u, graphics.ComputeLabels().size());
    // A zoomed positions count from markup cannot make the work unbounded.
    ruler.GetConfig().SetPositionsCount(1000000);
    EXPECT_LE(graphics.ComputeLabels().size(), 1024u + 1);
}

TEST_F(Ruler, ConfigurationChangesAndSettersAskForARedraw)
{
    int redraws = 0;
    struct CCounter : public Tarsk::Core::TIArgCommand<const Tarsk::Core::C2DRectangle&>
    {
        explicit CCounter(int& count) : m_count(count) {}
        void Execute(const Tarsk::Core::C2DRectangle&) override { ++m_count; }
        int& m_count;
    } counter(redraws);
    graphics.GetRedrawEvent().AddListener(counter);
    ruler.GetConfig().SetReverse(true);
    // Each real change adds one redraw and setting the same value again adds none: reverse, margin
    // and colour make 3.
    EXPECT_EQ(1, redraws);
    graphics.SetMargin(3);
    graphics.SetMargin(3);
    graphics.SetColor(CRGBColor(10, 20, 30));
    graphics.SetColor(CRGBColor(10, 20, 30));
    EXPECT_EQ(3, redraws);
    // Drawing writes the private label parameter, never the viewed one, and asks for nothing.
    ruler.SetSize(C2DSize(101, 20));
    // The new size may ask for redraws of its own, so the count is taken again here and only
    // drawing is measured against it.
    const int afterResize = redraws;
    CPicture picture(101, 20);
    graphics.Draw(*picture.surface);
    EXPECT_EQ(afterResize, redraws);
    EXPECT_EQ(0, param.GetValue());
    // The counter is local while the ruler belongs to the fixture and lives longer, so it must
    // come off the event before the test returns.
    graphics.GetRedrawEvent().RemoveAllListeners(&counter);
}

TEST_F(Ruler, LabelsCarryTheParameterUnitAndFitTheHeight)
{
    param.GetInfo().SetUnit("dB");
    auto font = DejaVu(11);
    // The font goes in before the height is fitted, because the height is measured from the text
    // in that font.
    graphics.SetFont(font.get());
    graphics.FitHeightToText();
    EXPECT_GT(ruler.GetSize().height, 8);
    EXPECT_LT(ruler.GetSize().height, 20);
    // Only the width changes; the fitted height is passed back in.
    ruler.SetSize(C2DSize(101, ruler.GetSize().height));
    EXPECT_EQ("10.00 dB", graphics.ComputeLabels().back().text);
    // A descriptor change shows at the next draw even when the label value is unchanged.
    param.GetInfo().SetUnit("Hz");
    EXPECT_EQ("0.00 Hz", graphics.ComputeLabels().front().text);
}

TEST(RulerPicture, HorizontalRulerDrawsItsLabelsWhereItComputesThem)
{
    CCaptureParam param;
    // No positions count is set here: an integer parameter from 0 to 10 gives the 11 positions by
    // itself.
    param.GetInfo().SetType(Tarsk::DataModel::Objects::kParamTypeInteger);
    param.GetInfo().SetMax(10);
    CGUIRuler ruler(&param);
    CGUIRulerGraphics& graphics = ruler.GetRulerGraphics();
    auto font = DejaVu(11);
    graphics.SetFont(font.get());
    graphics.SetColor(CRGBColor(0, 0, 0));
    graphics.SetMargin(12);
    graphics.FitHeightToText();
    ruler.SetSize(C2DSize(321, ruler.GetSize().height));
    auto format = graphics.GetTextDrawer().GetTextFormat();
    format.vAlign = Tarsk::Graphics::CTextFormat::kTop;
    graphics.GetTextDrawer().SetTextFormat(format);

    CPicture picture(321, ruler.GetSize().height);
    graphics.Draw(*picture.surface);
    picture.Save("ruler-horizontal");

    const auto labels = graphics.ComputeLabels();
    ASSERT_EQ(11u, labels.size());
    EXPECT_EQ(12, labels.front().coordinate);
    // 321 px less a margin of 12 at both ends leave 297 px, which are 296 steps: 12 + 296 = 308.
    EXPECT_EQ(308, labels.back().coordinate);
    // Ink lies around each label's coordinate and not halfway between two labels.
    auto inkAround = [&](int x0, int x1)
    {
        int ink = 0;
        // The columns are held within 0 to 320, so a range around an end label does not read
        // outside the picture.
        for (int x = std::max(0, x0); x <= std::min(320, x1); ++x)
            for (int y = 0; y < ruler.GetSize().height; ++y)
                ink += picture.Red(x, y) < 128;
        return ink;
    };
    for (const auto& label : labels)
        EXPECT_GT(inkAround(label.coordinate - 4, label.coordinate + 4), 0) << label.text;
    // Labels are 29.6 px apart, so 12 to 16 px after one is about the middle of the gap to the
    // next.
    EXPECT_EQ(0, inkAround(labels[1].coordinate + 12, labels[1].coordinate + 16));
}

TEST(CurveRulers, XFollowsTheCurveXAxisAndYTheValueAxisVertically)
{
    CCaptureCurve curve;
    curve.GetInfo().GetXInfo().SetMax(100);
    curve.GetInfo().GetYInfo().SetMax(1);
    CGUIXCurveRuler xRuler(&curve);
    // The curve's viewer has a configuration for each axis, and the X ruler follows this one. Five
    // positions over 200 steps lie 50 px apart.
    xRuler.GetViewer().GetXConfig().SetPositionsCount(5);
    xRuler.SetSize(C2DSize(201, 15));
    const auto xLabels = xRuler.GetRulerGraphics().ComputeLabels();
    EXPECT_EQ((std::vector<int32_t>{0, 50, 100, 150, 200}), Coordinates(xLabels));
    EXPECT_EQ("100.00 ", xLabels.back().text);
    EXPECT_FALSE(xRuler.AcceptsMouse());

    // The value axis with 5 px kept free at both ends; position 0 at the bottom.
    CGUIYCurveRuler yRuler(&curve);
    CGUIRulerGraphics& graphics = yRuler.GetRulerGraphics();
    EXPECT_EQ(CGUIRulerGraphics::kVertical, graphics.GetOrientation());
    EXPECT_FALSE(yRuler.AcceptsMouse());
    yRuler.GetViewer().GetYConfig().SetPositionsCount(6);
    yRuler.SetSize(C2DSize(40, 100));
    graphics.SetMargin(5);
    auto font = DejaVu(10);
    graphics.SetFont(font.get());
    graphics.SetColor(CRGBColor(0, 0, 0));

    graphics.SetTextCentered(false);
    auto labels = graphics.ComputeLabels();
    ASSERT_EQ(6u, labels.size());
    EXPECT_EQ(0.0, labels.front().position);
    EXPECT_EQ(95, labels.front().coordinate);
    // The scale has 100 - 2 × 5 = 90 px and 89 steps, so the top position is at 95 - 89 = 6.
    EXPECT_EQ(6, labels.back().coordinate);
    const int32_t labelHeight = graphics.GetTextDrawer().GetSize().height;
    // Only a label higher than 5 px fails to fit below coordinate 95. Without that the check of
    // the moved bottom label would prove nothing.
    ASSERT_GT(labelHeight, 5);
    // Labels hang below their positions; the bottom one moves up to stay inside the ruler.
    EXPECT_EQ(100 - labelHeight, labels.front().origin.y);
    for (size_t i = 1; i < labels.size(); ++i)
        EXPECT_EQ(labels[i].coordinate, labels[i].origin.y);

    graphics.SetTextCentered(true);
    // The earlier list is a copy made before centring was switched on, so it has to be computed
    // again.
    labels = graphics.ComputeLabels();
    const int32_t half = labelHeight / 2;
    // A centred label starts half its height above its coordinate, then is held between 0 and the
    // last row at which it still fits.
    for (const auto& label : labels)
        EXPECT_EQ(std::clamp(label.coordinate - half, 0, 100 - labelHeight), label.origin.y) << label.text;
    auto format = graphics.GetTextDrawer().GetTextFormat();
    format.hAlign = Tarsk::Graphics::CTextFormat::kRight;
    graphics.GetTextDrawer().SetTextFormat(format);
    CPicture picture(40, 100);
    graphics.Draw(*picture.surface);
    picture.Save("ruler-y-curve");
    // Nothing is drawn in the free margin rows beyond half a label.
    int inkTop = 0;
    for (int x = 0; x < 40; ++x)
        inkTop += picture.Red(x, 0) < 128;
    EXPECT_EQ(0, inkTop);
}

// A ruler drawn inside a larger white picture, 20 px in from every side, so that ink spilling over the
// ruler's edges shows.
struct SFramedRuler
{
    static constexpr int32_t kBorder = 20;

    // Draws once, at construction; later changes to the ruler do not reach the picture. The size
    // must be the one the ruler already has, since it only sets the frame and the bounds for
    // counting.
    SFramedRuler(CGUIRulerGraphics& graphics, C2DSize size)
        : width(size.width), height(size.height), picture(size.width + 2 * kBorder, size.height + 2 * kBorder)
    {
        // Saving and restoring the state keeps the shift to this one drawing. The ruler draws from
        // its own 0, 0, which lands on 20, 20 of the picture.
        picture.surface->SaveState();
        picture.surface->GetTransform()->Translate(kBorder, kBorder);
        graphics.Draw(*picture.surface);
        picture.surface->RestoreState();
    }
    // Dark pixels in the ruler's own coordinates, x0..x1 and y0..y1 inclusive, clipped to the picture.
    int Ink(int32_t x0, int32_t x1, int32_t y0, int32_t y1)
    {
        int ink = 0;
        // With the border the rows run from -20 to height + 19. Ranges beyond that are cut, so
        // callers may pass any bounds, and an empty range counts 0.
        for (int32_t y = std::max(-kBorder, y0); y <= std::min(height + kBorder - 1, y1); ++y)
            for (int32_t x = std::max(-kBorder, x0); x <= std::min(width + kBorder - 1, x1); ++x)
                ink += picture.Red(x + kBorder, y + kBorder) < 128;
        return ink;
    }
    int InkOutside()
    {
        // Larger than the pictures used here; Ink cuts it down to the border. The top and bottom
        // strips take the corners and the side strips only the ruler's own rows, so no pixel
        // counts twice.
        const int32_t far = 1000;
        return Ink(-far, far, -far, -1) + Ink(-far, far, height, far) + Ink(-far, -1, 0, height - 1) +
               Ink(width, far, 0, height - 1);
    }

    int32_t width;
    int32_t height;
    CPicture picture;
};

// A 0 to 100 parameter labelled at 5 positions in DejaVu 11, black.
struct SHundredRuler
{
    SHundredRuler()
    {
        param.GetInfo().SetMax(100);
        ruler.GetConfig().SetPositionsCount(5);
        graphics.SetFont(font.get());
        graphics.SetColor(CRGBColor(0, 0, 0));
        // Comes after the font, which decides the height. Tests then keep this height or replace
        // it with SetSize.
        graphics.FitHeightToText();
    }
    void Align(int32_t hAlign, int32_t vAlign)
    {
        // The format is read back and only its two alignments are changed, so its other settings
        // stay as they were.
        auto format = graphics.GetTextDrawer().GetTextFormat();
        format.hAlign = hAlign;
        format.vAlign = vAlign;
        graphics.GetTextDrawer().SetTextFormat(format);
    }

    CCaptureParam param;
    CGUIRuler ruler{&param};
    CGUIRulerGraphics& graphics = ruler.GetRulerGraphics();
    // Member initialisers run before the constructor's body, so the font exists when SetFont is
    // called there.
    std::unique_ptr<CFont> font = DejaVu(11);
};

TEST(RulerEnds, HorizontalEndLabelsStayWholeInsideTheRuler)
{
    using Tarsk::Graphics::CTextFormat;
    for (const bool centred : {true, false})
    {
        SCOPED_TRACE(centred ? "centred" : "from the position on");
        SHundredRuler r;
        r.Align(CTextFormat::kHCenter, CTextFormat::kTop);
        r.graphics.SetTextCentered(centred);
        // Uncentred labels start at their positions: they need the room of a label each.
        const C2DSize size(centred ? 200 : 300, r.ruler.GetSize().height);
        r.ruler.SetSize(size);
        const auto labels = r.graphics.ComputeLabels();
        ASSERT_EQ(5u, labels.size());
        EXPECT_EQ(0, labels.front().coordinate);
        // With no margin the last position falls on the last pixel, not on the width itself.
        EXPECT_EQ(size.width - 1, labels.back().coordinate);

        SFramedRuler framed(r.graphics, size);
        framed.picture.Save(centred ? "ruler-ends-horizontal-centred" : "ruler-ends-horizontal");
        EXPECT_EQ(0, framed.InkOutside());
        // "0.00" starts at the left edge and "100.00" ends at the right one, both whole.
        EXPECT_GT(framed.Ink(0, 3, 0, size.height - 1), 0);
        // Centred, this label would start left of the edge and is moved in; uncentred, it starts
        // at 0 anyway.
        EXPECT_EQ(0, labels.front().origin.x);
        // The last label is moved left until it ends at the right edge, so the distance from its
        // origin to that edge is its width.
        const int32_t lastWidth = size.width - labels.back().origin.x;
        EXPECT_GT(lastWidth, 25);  // "100.00 " in 11 px type
        // Both ranges are equally wide. "100.00" has two digits more than "0.00", so it must show
        // more ink, which it would not if its end were cut off.
        EXPECT_GT(framed.Ink(labels.back().origin.x, size.width - 1, 0, size.height - 1),
                  framed.Ink(labels.front().origin.x, labels.front().origin.x + lastWidth - 1, 0,
                             size.height - 1));
        // The inner labels keep their places.
        for (size_t i = 1; i + 1 < labels.size(); ++i)
            EXPECT_GT(framed.Ink(labels[i].coordinate - 3, labels[i].coordinate + 3, 0, size.height - 1), 0)
                << labels[i].text;
    }
}

TEST(RulerEnds, VerticalLabelsStayInsideTheWidthAtTheirAlignment)
{
    using Tarsk::Graphics::CTextFormat;
    struct SCase
    {
        int32_t hAlign;
        bool centred;
        const char* picture;
    } cases[] = {
        {CTextFormat::kRight, false, "ruler-ends-vertical-right"},
        {CTextFormat::kRight, true, "ruler-ends-vertical-right-centred"},
        {CTextFormat::kLeft, true, "ruler-ends-vertical-left-centred"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.picture);
        SHundredRuler r;
        r.graphics.SetOrientation(CGUIRulerGraphics::kVertical);
        r.Align(c.hAlign, CTextFormat::kVCenter);
        r.graphics.SetTextCentered(c.centred);
        const C2DSize size(60, 120);
        r.ruler.SetSize(size);
        const auto labels = r.graphics.ComputeLabels();
        ASSERT_EQ(5u, labels.size());
        EXPECT_EQ(120, labels.front().coordinate);
        // 120 rows have 119 steps: position 0 is at 120 and position 1 at 120 - 119 = 1.
        EXPECT_EQ(1, labels.back().coordinate);

        SFramedRuler framed(r.graphics, size);
        framed.picture.Save(c.picture);
        EXPECT_EQ(0, framed.InkOutside());
        const int32_t labelHeight = r.graphics.GetTextDrawer().GetSize().height;
        // Position 0 at the bottom and position 1 at the top, both drawn whole.
        EXPECT_EQ(size.height - labelHeight, labels.front().origin.y);
        // Uncentred, the top label hangs from coordinate 1. Centred, it would start above the
        // ruler and stops at 0.
        EXPECT_EQ(c.centred ? 0 : 1, labels.back().origin.y);
        for (const auto& label : labels)
        {
            const int32_t y0 = label.origin.y;
            const int32_t y1 = y0 + labelHeight - 1;
            EXPECT_GT(framed.Ink(0, size.width - 1, y0, y1), 0) << label.text;
            // Right-aligned labels end near the right edge (the text ends with the unit's space),
            // left-aligned ones start at the left edge.
            if (c.hAlign == CTextFormat::kRight)
            {
                // Nine columns are searched because the space before the empty unit keeps the last
                // digits away from the edge.
                EXPECT_GT(framed.Ink(size.width - 9, size.width - 1, y0, y1), 0) << label.text;
                EXPECT_EQ(0, framed.Ink(0, 9, y0, y1)) << label.text;
            }
            else
            {
                EXPECT_GT(framed.Ink(0, 2, y0, y1), 0) << label.text;
                // The free columns on the far side show that the alignment was followed and that
                // the text does not just fill the width.
                EXPECT_EQ(0, framed.Ink(size.width - 4, size.width - 1, y0, y1)) << label.text;
            }
        }
    }
}

}  // namespace
