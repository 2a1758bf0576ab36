// Redraw costs of the display widgets: a curve graph and a grid of the size of a typical editor panel,
// and a colour scale and an XY figure beside them.

#include <cmath>
#include <memory>

#include <benchmark/benchmark.h>

#include "datamodel/CaptureObjects.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/DrawUtils.h"
#include "math/Function.h"
#include "widgets/ColorScale.h"
#include "widgets/CurveGraph.h"
#include "widgets/Grid.h"
#include "widgets/XYCurvesGraph.h"

namespace
{

using namespace Tarsk;
using namespace Tarsk::DataModel::GUIWidgets;
using Tarsk::DataModel::Objects::CCaptureCurve;
using Tarsk::DataModel::Objects::CParamInfo;

// A smooth curve of its own, cheap enough that the drawing dominates.
class CSine : public virtual Math::IFunction
{
public:
    // The function has no fields, so there is nothing to write or read back, and Clone can return
    // a fresh object.
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }
    const char* GetTypeId() const override { return "{4F0C2B1E-6D3A-4C8B-9E7F-0A1B2C3D4E5F}"; }
    // Stays within 0.05 and 0.95, inside the 0 to 1 axis, and runs through 12 / 2π, about 1.9,
    // periods across it.
    double Evaluate(double x) const override { return 0.5 + 0.45 * std::sin(x * 12.0); }
    Math::IFunction* Clone() const override { return new CSine; }
};

// The bitmap is declared before the surface because members are initialised in that order and the
// surface is created from the bitmap; on destruction the surface goes first.
struct SCanvas
{
    SCanvas(int32_t width, int32_t height) : bitmap(width, height, 32), surface(bitmap.CreateDrawSurface()) {}
    void Clear()
    {
        Graphics::DrawUtils::SetSourceColor(*surface, Graphics::CRGBColor(255, 255, 255), 1.0);
        surface->Paint();
    }
    Graphics::CDIBBitmap bitmap;
    std::unique_ptr<Graphics::IDrawSurface> surface;
};

CParamInfo UnitAxis() { return CParamInfo(DataModel::Objects::kParamTypeReal, "axis", "", "", nullptr, 0, 1, 0); }

void BM_CurveGraphRedraw400x200AntiAliased(benchmark::State& state)
{
    CCaptureCurve curve(new CSine, 1);
    curve.GetInfo().SetXInfo(UnitAxis());
    curve.GetInfo().SetYInfo(UnitAxis());
    CGUICurveViewer widget(&curve);
    widget.SetSize(Core::C2DSize(400, 200));
    widget.GetCurveGraphics().SetAntiAlias(true);
    // The argument is the graph style's enum value, so the two registrations below time the same
    // curve in two styles.
    widget.GetCurveGraphics().SetGraphStyle(state.range(0));
    SCanvas canvas(400, 200);
    for (auto _ : state)
    {
        // Nothing is cleared between passes: each draws over the one before, and no clearing is in
        // the time.
        widget.GetCurveGraphics().Draw(*canvas.surface);
        // Flush is inside the timed loop so that drawing still pending on the surface is counted;
        // ClobberMemory makes the compiler treat the pixels as read.
        canvas.surface->Flush();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CurveGraphRedraw400x200AntiAliased)->Arg(CCurveGraphics::kCurve)->Arg(CCurveGraphics::kFilled)
    ->Unit(benchmark::kMicrosecond);

void BM_Grid400x200Of11x11LinesWithOneSubdivision(benchmark::State& state)
{
    // Integer steps from 0 to 10 give 11 positions, hence the 11 lines each way. Both directions
    // share this one object.
    const CParamInfo axis(DataModel::Objects::kParamTypeInteger, "axis", "", "", nullptr, 0, 10, 0);
    CGUIGrid widget(&axis, &axis);
    widget.SetSize(Core::C2DSize(400, 200));
    widget.GetGridGraphics().SetXSubdivCount(1);
    widget.GetGridGraphics().SetYSubdivCount(1);
    SCanvas canvas(400, 200);
    for (auto _ : state)
    {
        widget.GetGridGraphics().Draw(*canvas.surface);
        canvas.surface->Flush();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Grid400x200Of11x11LinesWithOneSubdivision)->Unit(benchmark::kMicrosecond);

void BM_ColorScale400x20Continuous(benchmark::State& state)
{
    // A named variable, because the viewer is given its address; declared first, it outlives the
    // widget.
    const CParamInfo axis = UnitAxis();
    CGUIColorScaleViewer widget(&axis);
    widget.SetSize(Core::C2DSize(400, 20));
    widget.GetColorScaleGraphics().SetHighColor(Graphics::CRGBColor(255, 0, 0));
    SCanvas canvas(400, 20);
    for (auto _ : state)
    {
        widget.GetColorScaleGraphics().Draw(*canvas.surface);
        canvas.surface->Flush();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ColorScale400x20Continuous)->Unit(benchmark::kMicrosecond);

// No count of positions is set here, so the 1024 of the name rests on what the widget uses by
// itself.
void BM_XYCurves200x200Of1024Positions(benchmark::State& state)
{
    // With the sine across and the identity upward the figure is a sine turned on its side:
    // position 0.5 gives x = 0.5 + 0.45 · sin(6), about 0.37, and y = 0.5.
    CCaptureCurve x(new CSine, 1);
    CCaptureCurve y;  // the identity
    for (CCaptureCurve* curve : {&x, &y})
    {
        curve->GetInfo().SetXInfo(UnitAxis());
        curve->GetInfo().SetYInfo(UnitAxis());
    }
    CXYCurvesViewer widget(&x, &y);
    widget.SetSize(Core::C2DSize(200, 200));
    widget.GetXYCurvesGraphics().SetAntiAlias(true);
    widget.GetXYCurvesGraphics().SetGraphStyle(CXYCurvesGraphics::EGraphStyle(state.range(0)));
    SCanvas canvas(200, 200);
    for (auto _ : state)
    {
        widget.GetXYCurvesGraphics().Draw(*canvas.surface);
        canvas.surface->Flush();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_XYCurves200x200Of1024Positions)->Arg(CXYCurvesGraphics::kDots)->Arg(CXYCurvesGraphics::kCurve)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
