/*
 * Draws a grid into a small bitmap and reads the pixels back, since line positions are easiest to
 * state as lists of columns and rows. SGrid gives main, subdivision and origin lines a pure colour
 * each, and ColumnsOf and RowsOf scan one row or column for one of these colours. The expected
 * lists come from the axis range and the widget size: position p of 0 to 10 lies at column 10p
 * when the widget is 101 wide. Further tests count change and redraw notifications, or draw with
 * extreme settings.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "datamodel/ParamInfo.h"
#include "tests/widgets/DisplayTestSupport.h"
#include "widgets/Grid.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::GUIWidgets;
using Tarsk::DataModel::Controls::CParamViewerConfig;
using Tarsk::DataModel::Objects::CParamInfo;
using Tarsk::Graphics::CRGBColor;
using WidgetsTest::CCanvas;

namespace
{

// Packed as alpha, red, green, blue. They have to match the colours set in SGrid, because pixels
// are compared for exact equality.
constexpr uint32_t kMain = 0xFFFF0000;    // red
constexpr uint32_t kSubdiv = 0xFF00FF00;  // green
constexpr uint32_t kOrigin = 0xFF0000FF;  // blue

// Both ends are included, so Range(10, 100, 10) has ten values. The step must be positive or the
// loop does not advance; from above to gives an empty list.
std::vector<int32_t> Range(int32_t from, int32_t to, int32_t step)
{
    std::vector<int32_t> values;
    for (int32_t v = from; v <= to; v += step)
        values.push_back(v);
    return values;
}

// 11 positions (integers 0 to 10) with the default given.
CParamInfo ElevenPositions(double defaultValue)
{
    // The last argument decides where the origin line falls: 0 puts it on the first position, 5 in
    // the middle.
    return CParamInfo(DataModel::Objects::kParamTypeInteger, "axis", "", "", nullptr, 0, 10, defaultValue);
}

// grid refers to an object obtained from widget, so widget must stay declared first: members are
// initialised in that order, whatever the initialiser list says.
struct SGrid
{
    SGrid(const CParamInfo* xInfo, const CParamInfo* yInfo, int32_t width, int32_t height)
        : widget(xInfo, yInfo), grid(widget.GetGridGraphics())
    {
        grid.SetColor(CRGBColor(255, 0, 0));
        grid.SetSubdivColor(CRGBColor(0, 255, 0));
        grid.SetOriginColor(CRGBColor(0, 0, 255));
        widget.SetSize(Core::C2DSize(width, height));
    }
    CGUIGrid widget;
    CGridGraphics& grid;
};

// Blended pixels do not match, so a line that covers a pixel only in part is left out.
std::vector<int32_t> ColumnsOf(CCanvas& canvas, int32_t row, uint32_t colour)
{
    std::vector<int32_t> columns;
    for (int32_t x = 0; x < canvas.bitmap.GetSize().width; ++x)
        if (canvas.Pixel(x, row) == colour)
            columns.push_back(x);
    return columns;
}

std::vector<int32_t> RowsOf(CCanvas& canvas, int32_t column, uint32_t colour)
{
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < canvas.bitmap.GetSize().height; ++y)
        if (canvas.Pixel(column, y) == colour)
            rows.push_back(y);
    return rows;
}

}  // namespace

// With 101 columns the ten intervals are 10 pixels each. The eleven inked columns are ten main
// lines plus the origin at column 0, which takes the origin colour in place of the main one.
TEST(Grid, MainSubdivisionAndOriginColumnsOfElevenPositions)
{
    const CParamInfo axis = ElevenPositions(0);
    SGrid g(&axis, nullptr, 101, 20);
    EXPECT_FALSE(g.widget.AcceptsMouse());
    {
        CCanvas canvas(101, 20);
        canvas.DrawGraphics(g.grid, "grid_x_11_positions");
        EXPECT_EQ(Range(10, 100, 10), ColumnsOf(canvas, 7, kMain));
        EXPECT_EQ(std::vector<int32_t>{0}, ColumnsOf(canvas, 7, kOrigin));
        EXPECT_EQ(11u, canvas.InkedColumns(7).size());
        // Each line runs through the pixel centres from the top row (half covered) to the bottom.
        EXPECT_EQ(Range(1, 19, 1), RowsOf(canvas, 30, kMain));
        // Half coverage blends the colour, so row 0 is missing from the kMain list above and is
        // tested for ink of any colour.
        EXPECT_TRUE(canvas.IsInked(30, 0));
    }
    // One subdivision puts a single line halfway through each interval: 5, 15 and so on up to 95.
    g.grid.SetXSubdivCount(1);
    {
        CCanvas canvas(101, 20);
        canvas.DrawGraphics(g.grid, "grid_x_subdivisions");
        EXPECT_EQ(Range(5, 95, 10), ColumnsOf(canvas, 7, kSubdiv));
        EXPECT_EQ(Range(10, 100, 10), ColumnsOf(canvas, 7, kMain));
        EXPECT_EQ(std::vector<int32_t>{0}, ColumnsOf(canvas, 7, kOrigin));
    }
}

// The default of 5 moves the origin to column 50 and row 25, with lines on either side of it. The
// height of 51 gives y intervals of 5 pixels.
TEST(Grid, DefaultInTheMiddleDrawsBothWaysFromTheOrigin)
{
    const CParamInfo axis = ElevenPositions(5);
    SGrid g(&axis, &axis, 101, 51);
    g.grid.SetXSubdivCount(1);
    CCanvas canvas(101, 51);
    canvas.DrawGraphics(g.grid, "grid_centred_origin");

    // Row 3 crosses no y line: the x lines alone.
    std::vector<int32_t> main = Range(0, 40, 10);
    // Column 50 is left out because the origin line replaces the main line there.
    for (int32_t c : Range(60, 100, 10))
        main.push_back(c);
    EXPECT_EQ(main, ColumnsOf(canvas, 3, kMain));
    EXPECT_EQ(std::vector<int32_t>{50}, ColumnsOf(canvas, 3, kOrigin));
    EXPECT_EQ(Range(5, 95, 10), ColumnsOf(canvas, 3, kSubdiv));

    // y rows are counted from the bottom: position p at row 50 - (p × 50 + 0.5); origin at row 25. The x
    // origin line is drawn last, over every y line.
    std::vector<int32_t> rows = {0, 5, 10, 15, 20, 30, 35, 40, 45, 50};
    // Column 3 lies between the x lines, which with subdivisions stand at multiples of 5, so only
    // y lines show.
    EXPECT_EQ(rows, RowsOf(canvas, 3, kMain));
    EXPECT_EQ(std::vector<int32_t>{25}, RowsOf(canvas, 3, kOrigin));
    // Row 5 carries a y main line, so this crossing shows which of the two was drawn later.
    EXPECT_EQ(kOrigin, canvas.Pixel(50, 5));
}

TEST(Grid, WithoutAxesOrWithLinesHiddenNothingIsDrawn)
{
    const CParamInfo axis = ElevenPositions(0);
    struct SCase
    {
        const CParamInfo* x;
        const CParamInfo* y;
        bool showX, showY;
    };
    // In turn: no axes with lines shown, both axes with lines hidden, and an x axis hidden while
    // the shown y lines have no axis.
    const SCase cases[] = {
        {nullptr, nullptr, true, true},
        {&axis, &axis, false, false},
        {&axis, nullptr, false, true},
    };
    for (const SCase& c : cases)
    {
        SGrid g(c.x, c.y, 50, 30);
        g.grid.SetShowXLines(c.showX);
        g.grid.SetShowYLines(c.showY);
        CCanvas canvas(50, 30);
        canvas.DrawGraphics(g.grid);
        for (int32_t y = 0; y < 30; ++y)
            EXPECT_TRUE(canvas.InkedColumns(y).empty()) << "row " << y;
    }
    // A size of zero draws nothing either.
    SGrid g(&axis, &axis, 0, 30);
    // The canvas stays larger than the empty widget, so a stray line would still be seen.
    CCanvas canvas(50, 30);
    canvas.DrawGraphics(g.grid);
    EXPECT_TRUE(canvas.InkedColumns(10).empty());
}

// The extra pixels are the size times (zoom - 1): 101 × 1 = 101 for x, 40 × 2 = 80 for y, and 50 ×
// 1 = 50 after the resize. Each of the three steps raises the changed event once.
TEST(Grid, ZoomedAxisReportsItsExtraPixels)
{
    const CParamInfo axis = ElevenPositions(0);
    SGrid g(&axis, &axis, 101, 40);
    WidgetsTest::CCounter changed;
    g.grid.GetChangedEvent().AddListener(changed);
    WidgetsTest::CRedrawCounter redraws(g.grid);

    g.widget.GetXConfig().SetZoom(2);
    EXPECT_EQ(1, changed.count);
    EXPECT_DOUBLE_EQ(101.0, g.grid.GetXExtraPixels());
    EXPECT_DOUBLE_EQ(0.0, g.grid.GetYExtraPixels());
    EXPECT_GE(redraws.count, 1);  // the configuration changed

    g.widget.GetYConfig().SetZoom(3);
    EXPECT_EQ(2, changed.count);
    EXPECT_DOUBLE_EQ(80.0, g.grid.GetYExtraPixels());

    g.widget.SetSize(Core::C2DSize(50, 40));
    EXPECT_EQ(3, changed.count);
    EXPECT_DOUBLE_EQ(50.0, g.grid.GetXExtraPixels());

    // Zoomed by 2 from the minimum, the view shows six positions over 50 columns.
    CCanvas canvas(50, 40);
    g.grid.SetShowYLines(false);
    canvas.DrawGraphics(g.grid, "grid_zoomed");
    // Five intervals share 49 pixels, 9.8 each. Adding 0.5 and cutting off gives 10.3, 20.1, 29.9,
    // 39.7 and 49.5, hence 29 and 39 rather than 30 and 40. Position 0 is the origin and has the
    // other colour. Row 1 is read because lines only half cover row 0.
    EXPECT_EQ(std::vector<int32_t>({10, 20, 29, 39, 49}), ColumnsOf(canvas, 1, kMain));
    // changed is declared after g and so destroyed before it; the listener must not stay
    // registered that long.
    g.grid.GetChangedEvent().RemoveAllListeners(&changed);
}

// On a logarithmic axis the subdivisions fall on the values between the main lines, as on log paper: with
// decades from 10 to 100000 viewed from 20 to 20000, main lines at 100, 1000 and 10000 and 8 subdivisions,
// lines at 2 to 9 times each decade (20 and 20000 at the edges).
TEST(Grid, LogarithmicAxisSubdividesDecadesAtTwoToNineTimesTheirValue)
{
    const CParamInfo decades(DataModel::Objects::kParamTypeReal, "Frequency", "Hz", "", nullptr, 10, 100000, 1000);
    SGrid g(&decades, nullptr, 301, 10);
    CParamViewerConfig& x = g.widget.GetXConfig();
    x.SetLogScale(true);
    // 10 to 100000 spans four decades, so five positions put one main line on each power of ten.
    x.SetPositionsCount(5);
    // Four decades zoomed by 4/3 leave three in view.
    x.SetZoom(4.0 / 3.0);
    // One position is one decade here, so log10(2) shifts the left edge from 10 to 20.
    x.SetOffset(std::log10(2.0));
    g.grid.SetShowYLines(false);
    g.grid.SetXSubdivCount(8);
    CCanvas canvas(301, 10);
    canvas.DrawGraphics(g.grid, "grid_log");
    // Three decades fill the 300 pixels between the first and last column. For 100: log10(5) =
    // 0.699, a third of that times 300 is 69.9, and adding 0.5 and cutting off gives 70.
    auto column = [](double value) { return int32_t(std::log10(value / 20) / 3 * 300 + 0.5); };
    EXPECT_EQ((std::vector<int32_t>{column(100), column(10000)}), ColumnsOf(canvas, 5, kMain));
    // 1000 is the default value of the axis, so its line has the origin colour and is absent from
    // the main list.
    EXPECT_EQ(std::vector<int32_t>{column(1000)}, ColumnsOf(canvas, 5, kOrigin));
    // Ends up with 25 values: 20 to 90, 200 to 900, 2000 to 9000, and 20000 alone from the last
    // decade.
    std::vector<int32_t> minor;
    for (double decade : {10.0, 100.0, 1000.0, 10000.0})
        for (int k = 2; k <= 9; ++k)
            if (k * decade >= 20 && k * decade <= 20000)
                minor.push_back(column(k * decade));
    std::sort(minor.begin(), minor.end());
    std::vector<int32_t> drawn = ColumnsOf(canvas, 5, kSubdiv);
    // Stops the test on a mismatch, because the loop below indexes drawn by the length of minor.
    ASSERT_EQ(drawn.size(), minor.size());
    for (size_t i = 0; i < minor.size(); ++i)
        EXPECT_NEAR(drawn[i], minor[i], 1) << i;
}

// Every setter but the last is called twice with one value, and the second call must be silent.
TEST(Grid, SettersRedrawOnlyOnARealChange)
{
    const CParamInfo axis = ElevenPositions(0);
    SGrid g(&axis, &axis, 20, 20);
    WidgetsTest::CRedrawCounter redraws(g.grid);
    g.grid.SetColor(CRGBColor(1, 2, 3));
    g.grid.SetColor(CRGBColor(1, 2, 3));
    EXPECT_EQ(1, redraws.count);
    EXPECT_EQ(Core::C2DRectangle(0, 0, 20, 20), redraws.last);
    g.grid.SetXSubdivCount(2);
    g.grid.SetXSubdivCount(2);
    g.grid.SetPenStyle(1);
    g.grid.SetPenStyle(1);
    g.grid.SetShowYLines(false);
    g.grid.SetShowYLines(false);
    g.grid.SetVertical(true);
    g.grid.SetVertical(true);
    // One redraw from the colour, then one each from subdivisions, pen style, y lines and
    // direction.
    EXPECT_EQ(5, redraws.count);
    EXPECT_TRUE(g.grid.SetOpacity(0.5));
    // SetOpacity returns true but adds nothing to this redraw count.
    EXPECT_EQ(5, redraws.count);
}

TEST(Grid, HugeCountsFromMarkupStayBounded)
{
    // A real axis accepts any positions count; the grid still draws at most max(1024, 4 × width) lines.
    CParamInfo axis(DataModel::Objects::kParamTypeReal, "axis", "", "", nullptr, 0, 1, 0);
    SGrid g(&axis, &axis, 60, 40);
    g.widget.GetXConfig().SetPositionsCount(2000000000);
    g.widget.GetYConfig().SetPositionsCount(2000000000);
    // Multiplied by the positions count this is about 4e18, far beyond 32 bits, so the number of
    // lines has to be limited without relying on a 32-bit product. The y axis gets a negative
    // count instead.
    g.grid.SetXSubdivCount(2000000000);
    g.grid.SetYSubdivCount(-4);
    CCanvas canvas(60, 40);
    canvas.DrawGraphics(g.grid);
    // For a width of 60 the limit is max(1024, 240) = 1024 lines, still plenty to ink all 60
    // columns.
    EXPECT_EQ(60u, canvas.InkedColumns(5).size());  // every column carries a line

    // Zoomed far in with the origin far outside the view: the grid jumps to the view instead of walking.
    g.widget.GetXConfig().SetPositionsCount(11);
    // Ten intervals zoomed by 1e12 leave about 1e-11 of an interval in view, so stepping line by
    // line or pixel by pixel from the origin would take practically forever.
    g.widget.GetXConfig().SetZoom(1e12);
    g.widget.GetXConfig().SetOffset(1);
    g.grid.SetXSubdivCount(0);
    CCanvas far(60, 40);
    far.DrawGraphics(g.grid);
    // No pixels are compared; the test passes if the drawing returns.
    SUCCEED();
}

// Rows run down from the top, with position 0 at row 0 and 10 pixels per interval, whereas a y
// axis counts its rows from the bottom.
TEST(Grid, VerticalRunsTheXAxisDownTheWidget)
{
    const CParamInfo axis = ElevenPositions(0);
    SGrid g(&axis, nullptr, 20, 101);
    g.grid.SetVertical(true);
    CCanvas canvas(20, 101);
    canvas.DrawGraphics(g.grid, "grid_vertical");
    EXPECT_EQ(Range(10, 100, 10), RowsOf(canvas, 7, kMain));
    EXPECT_EQ(std::vector<int32_t>{0}, RowsOf(canvas, 7, kOrigin));
}
