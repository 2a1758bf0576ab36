/*
 * Checks the graph that plots one curve against another: at each sampled t the first curve gives
 * the horizontal position and the second the vertical one. SFigure ties two recording functions to
 * two curves and a viewer; a test sets the sample count, style or zoom, draws on a canvas and
 * reads back the inked rows and columns. The functions also record their arguments, which shows
 * how many samples a draw took. Counters attached to the graphics show when it asks for a redraw
 * or reports a change.
 */
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "datamodel/CaptureObjects.h"
#include "tests/widgets/DisplayTestSupport.h"
#include "widgets/XYCurvesGraph.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::GUIWidgets;
using Tarsk::DataModel::Objects::CCaptureCurve;
using Tarsk::DataModel::Objects::CParamInfo;
using Tarsk::DataModel::Objects::kParamTypeReal;
using Tarsk::Graphics::CRGBColor;
using WidgetsTest::CCanvas;
using WidgetsTest::CRecordingFunction;

namespace
{

// Two curves of their own over [0, 1] on both axes, and the graph over them.
struct SFigure
{
    SFigure(int32_t width, int32_t height, double ySlope = 1.0)
        : xFunction(new CRecordingFunction()),
          yFunction(new CRecordingFunction(ySlope)),
          xCurve(xFunction, 1),
          yCurve(yFunction, 1),
          widget(&xCurve, &yCurve),
          graphics(widget.GetXYCurvesGraphics())
    {
        const CParamInfo unit(kParamTypeReal, "axis", "", "", nullptr, 0, 1, 0);
        for (CCaptureCurve* curve : {&xCurve, &yCurve})
        {
            curve->GetInfo().SetXInfo(unit);
            curve->GetInfo().SetYInfo(unit);
        }
        widget.SetSize(Core::C2DSize(width, height));
    }
    CRecordingFunction* xFunction;  // owned by the curves
    CRecordingFunction* yFunction;
    CCaptureCurve xCurve;
    CCaptureCurve yCurve;
    CXYCurvesViewer widget;
    // Refers into the widget, so the widget has to be declared, and thus constructed, before it.
    CXYCurvesGraphics& graphics;
};

}  // namespace

TEST(XYCurvesGraph, IdenticalLinearCurvesDrawTheRisingDiagonal)
{
    SFigure f(100, 100);
    EXPECT_FALSE(f.widget.AcceptsMouse());
    EXPECT_EQ(1024, f.graphics.GetPositionsCount());
    EXPECT_EQ(CXYCurvesGraphics::kDots, f.graphics.GetGraphStyle());
    f.graphics.SetPositionsCount(100);  // one dot per pixel of the diagonal
    CCanvas canvas(100, 100);
    canvas.DrawGraphics(f.graphics, "xy_curves_diagonal");
    // Rows count downwards, so the rising line has its ink in row 99 at column 0 and in row 0 at
    // column 99. With 100 positions, sample i has t = i / 99 and lands on column i, which leaves
    // exactly one inked row per column.
    for (int32_t x = 0; x < 100; ++x)
        EXPECT_EQ(std::vector<int32_t>{99 - x}, canvas.InkedRows(x)) << x;

    // The curve style joins them into the same line, from the bottom-left to the top-right corner.
    f.graphics.SetGraphStyle(CXYCurvesGraphics::kCurve);
    f.graphics.SetAntiAlias(true);
    CCanvas curve(100, 100);
    curve.DrawGraphics(f.graphics, "xy_curves_diagonal_curve");
    // The inked points satisfy x + y = 99, the rising diagonal. The two that must stay blank lie
    // on the falling one, so a vertically flipped picture would fail.
    EXPECT_TRUE(curve.IsInked(1, 98));
    EXPECT_TRUE(curve.IsInked(50, 49));
    EXPECT_TRUE(curve.IsInked(98, 1));
    EXPECT_FALSE(curve.IsInked(10, 10));
    EXPECT_FALSE(curve.IsInked(90, 90));
}

TEST(XYCurvesGraph, OneAndTwoPositions)
{
    SFigure f(50, 50);
    // A single position draws nothing, and the curve is not even evaluated.
    f.graphics.SetPositionsCount(1);
    {
        CCanvas canvas(50, 50);
        canvas.DrawGraphics(f.graphics);
        EXPECT_TRUE(f.xFunction->arguments.empty());
        for (int32_t y = 0; y < 50; ++y)
            EXPECT_TRUE(canvas.InkedColumns(y).empty()) << y;
    }
    // Two positions are t = 0 and t = 1: one dot at the left end of the bottom row and one at the
    // right end of the top row, with nothing in between.
    f.graphics.SetPositionsCount(2);
    {
        CCanvas canvas(50, 50);
        canvas.DrawGraphics(f.graphics, "xy_curves_two_dots");
        EXPECT_EQ(std::vector<int32_t>{0}, canvas.InkedColumns(49));
        EXPECT_EQ(std::vector<int32_t>{49}, canvas.InkedColumns(0));
        EXPECT_TRUE(canvas.InkedColumns(25).empty());
    }
    f.graphics.SetGraphStyle(CXYCurvesGraphics::kCurve);
    CCanvas canvas(50, 50);
    canvas.DrawGraphics(f.graphics, "xy_curves_one_segment");
    // The middle of a 50 × 50 figure is at 24.5, 24.5, between pixels, so ink on one of several
    // neighbours is enough.
    EXPECT_TRUE(canvas.IsInked(25, 24) || canvas.IsInked(24, 24) || canvas.IsInked(25, 25));
    EXPECT_FALSE(canvas.InkedColumns(25).empty());
}

TEST(XYCurvesGraph, ValuesOutsideTheRangeLieOutsideTheWidget)
{
    // y = 2t: the upper half of the figure leaves through the top edge.
    SFigure f(50, 50, 2.0);
    f.graphics.SetPositionsCount(50);
    CCanvas canvas(50, 50);
    canvas.DrawGraphics(f.graphics, "xy_curves_unclamped");
    EXPECT_TRUE(canvas.IsInked(0, 49));
    // Sample 20 has t = 20 / 49 and y = 40 / 49, which is 40 rows above the bottom one. Sample 25
    // gives 50 / 49, just past the top edge, and the loop below starts one column later, at 52 /
    // 49.
    EXPECT_TRUE(canvas.IsInked(20, 49 - 40));
    for (int32_t x = 26; x < 50; ++x)
        EXPECT_TRUE(canvas.InkedRows(x).empty()) << x;

    // A curve answering NaN or infinity leaves its points out.
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        // The fixed value replaces the sloped answer for each t, so no sample has a usable y and
        // neither style may leave ink in the middle row.
        f.yFunction->SetFixedValue(value);
        for (CXYCurvesGraphics::EGraphStyle style : {CXYCurvesGraphics::kDots, CXYCurvesGraphics::kCurve})
        {
            f.graphics.SetGraphStyle(style);
            CCanvas none(50, 50);
            none.DrawGraphics(f.graphics);
            EXPECT_TRUE(none.InkedColumns(25).empty()) << value << " " << style;
        }
    }
}

TEST(XYCurvesGraph, ZoomChangesTheExtraPixelsAndFiresTheChangedEvent)
{
    SFigure f(80, 40);
    WidgetsTest::CCounter changed;
    f.graphics.GetChangedEvent().AddListener(changed);
    f.widget.GetXCurveViewer().GetYConfig().SetZoom(2);
    EXPECT_GE(changed.count, 1);
    // The extra pixels are (zoom - 1) times the widget's extent: (2 - 1) × 80 across here, and (3
    // - 1) × 40 = 80 down for the second curve. The value axis of the x curve is the graph's
    // horizontal axis.
    EXPECT_DOUBLE_EQ(80.0, f.graphics.GetXExtraPixels());
    EXPECT_DOUBLE_EQ(0.0, f.graphics.GetYExtraPixels());
    const int32_t before = changed.count;
    f.widget.GetYCurveViewer().GetYConfig().SetZoom(3);
    EXPECT_GT(changed.count, before);
    EXPECT_DOUBLE_EQ(80.0, f.graphics.GetYExtraPixels());
    // The x configurations (the t axes) do not count.
    f.widget.GetXCurveViewer().GetXConfig().SetZoom(4);
    EXPECT_DOUBLE_EQ(80.0, f.graphics.GetXExtraPixels());
    // The counter is destroyed before the figure, so it is unregistered while both still exist.
    f.graphics.GetChangedEvent().RemoveAllListeners(&changed);
}

TEST(XYCurvesGraph, HugePositionsCountEvaluatesAtMost1024SamplesPerCurve)
{
    SFigure f(100, 100);
    f.graphics.SetPositionsCount(2000000000);
    EXPECT_EQ(2000000000, f.graphics.GetPositionsCount());  // kept as set, for whoever publishes it
    // Cleared so that only the evaluations of the next draw are counted.
    f.xFunction->arguments.clear();
    f.yFunction->arguments.clear();
    CCanvas canvas(100, 100);
    canvas.DrawGraphics(f.graphics);
    // The cap applies to the evaluation only: 2000000000 positions are sampled 1024 times, the
    // same number as the default count.
    EXPECT_EQ(1024u, f.xFunction->arguments.size());
    EXPECT_EQ(1024u, f.yFunction->arguments.size());

    // A negative count is accepted and evaluates nothing, as a count of one does.
    f.graphics.SetPositionsCount(-7);
    f.xFunction->arguments.clear();
    canvas.DrawGraphics(f.graphics);
    EXPECT_TRUE(f.xFunction->arguments.empty());
}

TEST(XYCurvesGraph, SettersRedrawOnlyOnARealChange)
{
    SFigure f(30, 30);
    WidgetsTest::CRedrawCounter redraws(f.graphics);
    WidgetsTest::CCounter changed;
    f.graphics.GetChangedEvent().AddListener(changed);
    f.graphics.SetColor(CRGBColor(9, 8, 7));
    f.graphics.SetColor(CRGBColor(9, 8, 7));
    EXPECT_EQ(1, redraws.count);
    EXPECT_EQ(1, changed.count);  // a redraw request refreshes the published settings
    f.graphics.SetPenStyle(3);
    f.graphics.SetPenStyle(3);
    f.graphics.SetGraphStyle(CXYCurvesGraphics::kCurve);
    f.graphics.SetGraphStyle(CXYCurvesGraphics::kCurve);
    f.graphics.SetPositionsCount(12);
    f.graphics.SetPositionsCount(12);
    f.graphics.SetAntiAlias(true);
    f.graphics.SetAntiAlias(true);
    // Colour, pen style, graph style, positions count and antialiasing were each set twice to the
    // same value, and only the first call of each pair counts, which makes five.
    EXPECT_EQ(5, redraws.count);
    EXPECT_TRUE(f.graphics.IsAntiAlias());
    EXPECT_TRUE(f.graphics.SetOpacity(0.25));
    // The opacity call reports success but adds no redraw request, so the count stays at five
    // until the curve changes.
    EXPECT_EQ(5, redraws.count);
    // A change of either curve redraws.
    f.yCurve.SetValue(CRecordingFunction(0.5));
    EXPECT_EQ(6, redraws.count);
    f.graphics.GetChangedEvent().RemoveAllListeners(&changed);
}

TEST(XYCurvesGraph, WithoutBothCurvesNothingIsDrawn)
{
    CCaptureCurve curve;
    // One curve alone cannot give a point, so a null second curve must leave the whole canvas
    // blank.
    CXYCurvesViewer widget(&curve, nullptr);
    widget.SetSize(Core::C2DSize(30, 30));
    CCanvas canvas(30, 30);
    canvas.DrawGraphics(widget.GetXYCurvesGraphics());
    for (int32_t y = 0; y < 30; ++y)
        EXPECT_TRUE(canvas.InkedColumns(y).empty()) << y;
}
