#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "datamodel/CaptureObjects.h"
#include "gui/graphics/DrawUtils.h"
#include "tests/widgets/DisplayTestSupport.h"
#include "widgets/CurveGraph.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::GUIWidgets;
using Tarsk::DataModel::Objects::CCaptureCurve;
using Tarsk::DataModel::Objects::CParamInfo;
using Tarsk::DataModel::Objects::kParamTypeInteger;
using Tarsk::DataModel::Objects::kParamTypeReal;
using Tarsk::Graphics::CRGBColor;
using WidgetsTest::CCanvas;
using WidgetsTest::CRecordingFunction;

namespace
{

// A curve of its own (owned by the curve object) over the given axes, and the graph widget over it.
struct SGraph
{
    SGraph(const CParamInfo& xAxis, const CParamInfo& yAxis, int32_t width, int32_t height)
        : function(new CRecordingFunction()), curve(function, 1), widget(&curve), graphics(widget.GetCurveGraphics())
    {
        curve.GetInfo().SetXInfo(xAxis);
        curve.GetInfo().SetYInfo(yAxis);
        widget.SetSize(Core::C2DSize(width, height));
        function->arguments.clear();
    }
    CRecordingFunction* function;  // owned by the curve
    CCaptureCurve curve;
    CGUICurveViewer widget;
    CCurveGraphics& graphics;
};

CParamInfo RealAxis(double min, double max, double defaultValue = 0)
{
    return CParamInfo(kParamTypeReal, "axis", "", "", nullptr, min, max, defaultValue);
}

}  // namespace

TEST(CurveGraph, ContinuousAxisSamplesEveryPixelAndEndsOnTheRightEdge)
{
    SGraph g(RealAxis(0, 199), RealAxis(0, 199), 200, 200);
    EXPECT_FALSE(g.widget.AcceptsMouse());
    CCanvas canvas(200, 200);
    canvas.DrawGraphics(g.graphics, "curve_continuous");
    ASSERT_EQ(200u, g.function->arguments.size());
    for (size_t i = 0; i < 200; ++i)
        EXPECT_NEAR(double(i), g.function->arguments[i], 1e-9) << i;
    // The identity over equal axes: the diagonal from the bottom-left to the top-right corner.
    EXPECT_TRUE(canvas.IsInked(0, 199));
    EXPECT_TRUE(canvas.IsInked(100, 99));
    EXPECT_TRUE(canvas.IsInked(198, 1));  // the last pixel centre ends the line
    EXPECT_FALSE(canvas.IsInked(199, 199));

    // Half a sample per pixel: the samples stop short of the edge and one more point ends the line there.
    g.graphics.SetSampleRate(0.5f);
    g.function->arguments.clear();
    CCanvas half(200, 200);
    half.DrawGraphics(g.graphics);
    ASSERT_EQ(101u, g.function->arguments.size());
    EXPECT_NEAR(198.0, g.function->arguments[99], 1e-9);
    EXPECT_NEAR(199.0, g.function->arguments[100], 1e-9);
    EXPECT_TRUE(half.IsInked(198, 1));
}

TEST(CurveGraph, SteppedAxisIsDrawnThroughItsPositions)
{
    const CParamInfo five(kParamTypeInteger, "x", "", "", nullptr, 0, 4, 0);
    SGraph g(five, RealAxis(0, 4), 101, 101);
    CCanvas canvas(101, 101);
    canvas.DrawGraphics(g.graphics, "curve_stepped");
    EXPECT_EQ((std::vector<double>{0, 1, 2, 3, 4}), g.function->arguments);
    // Points at x = 0, 25, 50, 75, 100 on the diagonal; value 1 sits on row 100 - 25.
    for (int32_t k = 0; k <= 3; ++k)
        EXPECT_TRUE(canvas.IsInked(25 * k, 100 - 25 * k)) << k;
    EXPECT_TRUE(canvas.IsInked(99, 1));

    // Fewer than two positions draw nothing.
    g.widget.GetCurveViewer().GetXConfig().SetPositionsCount(1);
    g.function->arguments.clear();
    CCanvas none(101, 101);
    none.DrawGraphics(g.graphics);
    EXPECT_TRUE(g.function->arguments.empty());
    EXPECT_TRUE(none.InkedColumns(50).empty());
}

TEST(CurveGraph, ClippedRedrawEvaluatesOnlyTheVisibleSamples)
{
    SGraph g(RealAxis(0, 199), RealAxis(0, 199), 200, 100);
    CCanvas canvas(200, 100);
    canvas.surface->SaveState();
    Graphics::DrawUtils::ClipToRectangle(*canvas.surface, Core::C2DRectangle(50, 0, 10, 100));
    canvas.DrawGraphics(g.graphics);
    canvas.surface->RestoreState();
    std::vector<double> expected;
    for (int32_t x = 49; x <= 60; ++x)
        expected.push_back(x);
    ASSERT_EQ(expected.size(), g.function->arguments.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], g.function->arguments[i], 1e-9);

    // Bars and the filled area skip and stop the same way.
    for (int32_t style : {CCurveGraphics::kBarGraph, CCurveGraphics::kFilled})
    {
        g.graphics.SetGraphStyle(style);
        g.function->arguments.clear();
        CCanvas clipped(200, 100);
        clipped.surface->SaveState();
        Graphics::DrawUtils::ClipToRectangle(*clipped.surface, Core::C2DRectangle(50, 0, 10, 100));
        clipped.DrawGraphics(g.graphics);
        clipped.surface->RestoreState();
        EXPECT_EQ(expected.size(), g.function->arguments.size()) << style;
    }
}

TEST(CurveGraph, NonFiniteValuesAreDrawnOutsideTheWidget)
{
    // Bars from the middle: a value above the top fills the upper half, one below the bottom the lower.
    struct SCase
    {
        double value;
        bool upperHalf;
        const char* picture;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const SCase cases[] = {
        {inf, true, "curve_plus_infinity"},
        {-inf, false, "curve_minus_infinity"},
        {std::numeric_limits<double>::quiet_NaN(), false, "curve_nan"},
    };
    for (const SCase& c : cases)
    {
        SGraph g(RealAxis(0, 1), RealAxis(0, 1, 0.5), 40, 41);
        g.function->SetFixedValue(c.value);
        g.graphics.SetGraphStyle(CCurveGraphics::kBarGraph);
        CCanvas canvas(40, 41);
        canvas.DrawGraphics(g.graphics, c.picture);
        EXPECT_EQ(c.upperHalf, canvas.IsInked(10, 0)) << c.value;
        EXPECT_EQ(c.upperHalf, canvas.IsInked(10, 15)) << c.value;
        EXPECT_EQ(!c.upperHalf, canvas.IsInked(10, 40)) << c.value;
        EXPECT_EQ(!c.upperHalf, canvas.IsInked(10, 25)) << c.value;
    }
}

TEST(CurveGraph, BarsAndAreaStartAtTheDefaultValue)
{
    SGraph g(RealAxis(0, 1), RealAxis(0, 1, 0.5), 40, 41);
    g.graphics.SetGraphStyle(CCurveGraphics::kBarGraph);
    g.function->SetFixedValue(0.5);  // on the default value: no bar at all
    CCanvas flat(40, 41);
    flat.DrawGraphics(g.graphics);
    for (int32_t y = 0; y < 41; ++y)
        EXPECT_TRUE(flat.InkedColumns(y).empty()) << y;

    // The identity: bars down from the middle on the left, up on the right; the area likewise.
    SGraph ramp(RealAxis(0, 1), RealAxis(0, 1, 0.5), 41, 41);
    for (int32_t style : {CCurveGraphics::kBarGraph, CCurveGraphics::kFilled})
    {
        ramp.graphics.SetGraphStyle(style);
        CCanvas canvas(41, 41);
        canvas.DrawGraphics(ramp.graphics, style == CCurveGraphics::kBarGraph ? "curve_bars" : "curve_filled");
        EXPECT_TRUE(canvas.IsInked(5, 30)) << style;   // left: between the curve (row 35) and the middle
        EXPECT_FALSE(canvas.IsInked(5, 10)) << style;  // left, above the middle: empty
        EXPECT_TRUE(canvas.IsInked(35, 10)) << style;
        EXPECT_FALSE(canvas.IsInked(35, 30)) << style;
        // Hit only between the curve and the default value's row.
        EXPECT_TRUE(ramp.graphics.HitTest(Core::C2DPoint(5, 30))) << style;
        EXPECT_FALSE(ramp.graphics.HitTest(Core::C2DPoint(5, 10))) << style;
        EXPECT_TRUE(ramp.graphics.HitTest(Core::C2DPoint(35, 10))) << style;
        EXPECT_FALSE(ramp.graphics.HitTest(Core::C2DPoint(35, 38))) << style;
    }
}

TEST(CurveGraph, VerticalRunsTheXAxisDownAndHitTestFollows)
{
    // x from 0 at the top to 1 at the bottom row; the value from the left column to the right one.
    SGraph g(RealAxis(0, 1), RealAxis(0, 1), 50, 100);
    g.widget.GetCurveViewer().SetVertical(true);
    CCanvas canvas(50, 100);
    canvas.DrawGraphics(g.graphics, "curve_vertical");
    EXPECT_EQ(100u, g.function->arguments.size());  // one sample per row
    for (int32_t row : {10, 50, 90})
    {
        const std::vector<int32_t> ink = canvas.InkedColumns(row);
        ASSERT_FALSE(ink.empty()) << row;
        EXPECT_NEAR(49.0 * row / 99, ink.front(), 1.0) << row;
        EXPECT_NEAR(49.0 * row / 99, ink.back(), 1.0) << row;
    }

    EXPECT_TRUE(g.graphics.HitTest(Core::C2DPoint(25, 50)));
    EXPECT_TRUE(g.graphics.HitTest(Core::C2DPoint(48, 98)));
    EXPECT_FALSE(g.graphics.HitTest(Core::C2DPoint(25, 10)));
    EXPECT_FALSE(g.graphics.HitTest(Core::C2DPoint(5, 90)));

    g.widget.GetCurveViewer().SetVertical(false);
    EXPECT_TRUE(g.graphics.HitTest(Core::C2DPoint(25, 49)));  // the diagonal of 50 × 100 crosses (25, 48.5)
    EXPECT_FALSE(g.graphics.HitTest(Core::C2DPoint(48, 98)));
}

TEST(CurveGraph, SettersRedrawOnceAndZoomChangesExtraPixels)
{
    SGraph g(RealAxis(0, 1), RealAxis(0, 1), 80, 60);
    WidgetsTest::CRedrawCounter redraws(g.graphics);
    g.graphics.SetColor(CRGBColor(10, 20, 30));
    g.graphics.SetColor(CRGBColor(10, 20, 30));
    g.graphics.SetPenStyle(2);
    g.graphics.SetPenStyle(2);
    g.graphics.SetGraphStyle(CCurveGraphics::kFilled);
    g.graphics.SetGraphStyle(CCurveGraphics::kFilled);
    g.graphics.SetSampleRate(2.0f);
    g.graphics.SetSampleRate(2.0f);
    g.graphics.SetAntiAlias(true);
    g.graphics.SetAntiAlias(true);
    g.graphics.SetLineWidth(3.0f);
    g.graphics.SetLineWidth(3.0f);
    EXPECT_EQ(6, redraws.count);
    EXPECT_TRUE(g.graphics.GetAntiAlias());
    EXPECT_TRUE(g.graphics.SetOpacity(0.5));
    EXPECT_EQ(6, redraws.count);

    // Any change of the curve redraws.
    g.curve.SetValue(CRecordingFunction(2.0));
    EXPECT_EQ(7, redraws.count);

    WidgetsTest::CCounter changed;
    g.graphics.GetChangedEvent().AddListener(changed);
    g.widget.GetCurveViewer().GetYConfig().SetZoom(2);
    EXPECT_EQ(1, changed.count);
    EXPECT_DOUBLE_EQ(60.0, g.graphics.GetYExtraPixels());
    EXPECT_DOUBLE_EQ(0.0, g.graphics.GetXExtraPixels());
    g.widget.GetCurveViewer().GetXConfig().SetZoom(1.5);
    EXPECT_EQ(2, changed.count);
    EXPECT_DOUBLE_EQ(40.0, g.graphics.GetXExtraPixels());
    g.graphics.GetChangedEvent().RemoveAllListeners(&changed);
}

TEST(CurveGraph, HugeSampleRatesAndCountsStayBounded)
{
    SGraph g(RealAxis(0, 1), RealAxis(0, 1), 100, 50);
    g.graphics.SetSampleRate(1e9f);
    CCanvas canvas(100, 50);
    canvas.DrawGraphics(g.graphics);
    EXPECT_LE(g.function->arguments.size(), 1024u);
    EXPECT_GE(g.function->arguments.size(), 1023u);
    EXPECT_TRUE(canvas.IsInked(98, 0));  // still drawn across the whole width

    g.graphics.SetSampleRate(1.0f);
    g.widget.GetCurveViewer().GetXConfig().SetPositionsCount(2000000000);
    g.function->arguments.clear();
    CCanvas stepped(100, 50);
    stepped.DrawGraphics(g.graphics);
    EXPECT_LE(g.function->arguments.size(), 1024u);

    // A rate of zero, a negative or NaN rate and an empty size draw nothing.
    g.widget.GetCurveViewer().GetXConfig().SetPositionsCount(-1);
    for (float rate : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        g.graphics.SetSampleRate(rate);
        g.function->arguments.clear();
        CCanvas none(100, 50);
        none.DrawGraphics(g.graphics);
        EXPECT_TRUE(g.function->arguments.empty()) << rate;
    }
}

TEST(CurveGridViewer, DrawsTheGridOfTheCurveAxesAndTurnsWithTheViewer)
{
    CCaptureCurve curve;
    curve.GetInfo().SetXInfo(CParamInfo(kParamTypeInteger, "x", "", "", nullptr, 0, 10, 0));
    curve.GetInfo().SetYInfo(RealAxis(0, 1));
    CGUICurveGridViewer widget(&curve);
    EXPECT_FALSE(widget.AcceptsMouse());
    widget.SetSize(Core::C2DSize(101, 30));
    widget.GetGridGraphics().SetShowYLines(false);
    {
        CCanvas canvas(101, 30);
        canvas.DrawGraphics(widget.GetGridGraphics(), "curve_grid");
        EXPECT_EQ(11u, canvas.InkedColumns(12).size());
    }
    widget.GetCurveViewer().SetVertical(true);
    EXPECT_TRUE(widget.GetGridGraphics().IsVertical());
    widget.SetSize(Core::C2DSize(30, 101));
    CCanvas canvas(30, 101);
    canvas.DrawGraphics(widget.GetGridGraphics(), "curve_grid_vertical");
    EXPECT_EQ(11u, canvas.InkedRows(12).size());
}
