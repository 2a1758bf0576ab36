// Costs of the display widgets that redraw by themselves or over a whole area: a surface colour map
// resampled and drawn, one 50 ms step of the curve-over-time colour map, and a ruler's labels.

#include <memory>

#include <benchmark/benchmark.h>

#include "core/HostClock.h"
#include "datamodel/CaptureObjects.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/Font.h"
#include "math/TBinaryFunction.h"
#include "math/TFunction.h"
#include "tests/support/ManualTimerProvider.h"
#include "widgets/GUICurveOverTimeColorMap.h"
#include "widgets/GUIRuler.h"
#include "widgets/GUISurfaceColorMap.h"

namespace
{

using Tarsk::Core::C2DSize;
using namespace Tarsk::DataModel::GUIWidgets;
using Tarsk::DataModel::Objects::CCaptureCurve;
using Tarsk::DataModel::Objects::CCaptureParam;
using Tarsk::DataModel::Objects::CCaptureSurface;

// A 200 × 100 map over continuous axes: 20 000 evaluations of x · y and a scaled blit per draw.
void BM_SurfaceColorMapRedraw(benchmark::State& state)
{
    CCaptureSurface surface(Tarsk::Math::GetProduct()->Clone(), 1);
    surface.GetInfo().GetXInfo().SetMax(1);
    surface.GetInfo().GetYInfo().SetMax(1);
    surface.GetInfo().GetZInfo().SetMax(1);
    CGUISurfaceColorMap map(&surface);
    map.SetSize(C2DSize(200, 100));
    map.GetDrawer().SetLowColor(Tarsk::Graphics::CRGBColor(0, 0, 128));
    map.GetDrawer().SetHighColor(Tarsk::Graphics::CRGBColor(255, 255, 0));
    Tarsk::Graphics::CDIBBitmap target(200, 100, 32);
    std::unique_ptr<Tarsk::Graphics::IDrawSurface> drawSurface(target.CreateDrawSurface());
    for (auto _ : state)
    {
        map.GetDrawer().Draw(*drawSurface);
        drawSurface->Flush();
    }
}
BENCHMARK(BM_SurfaceColorMapRedraw)->Unit(benchmark::kMillisecond);

// A 300 × 120 history of a curve with 64 positions: each step writes the columns due in 50 ms (three)
// and evaluates the curve 64 times.
void BM_CurveOverTimeTick(benchmark::State& state)
{
    CCaptureCurve curve(Tarsk::Math::GetSquare()->Clone(), 1);
    curve.GetInfo().GetXInfo().SetMax(1);
    curve.GetInfo().GetYInfo().SetMax(1);
    Tarsk::System::CManualHostClock clock(1);
    TarskTest::CManualTimerProvider timers;
    CGUICurveOverTimeColorMap map(timers, &curve, &clock);
    map.SetSize(C2DSize(300, 120));
    map.GetViewer().GetXConfig().SetPositionsCount(64);
    map.GetDrawer().OnTick();
    for (auto _ : state)
    {
        clock.AdvanceMilliseconds(50);
        map.GetDrawer().OnTick();
    }
}
BENCHMARK(BM_CurveOverTimeTick)->Unit(benchmark::kMicrosecond);

// The 11 labels of a 0 to 10 dB parameter on a 320-pixel ruler.
void BM_RulerElevenLabels(benchmark::State& state)
{
    CCaptureParam param;
    param.GetInfo().SetMax(10);
    param.GetInfo().SetUnit("dB");
    CGUIRuler ruler(&param);
    ruler.GetConfig().SetPositionsCount(11);
    Tarsk::Graphics::CFontDescription description;
    description.SetFaceName("DejaVu Sans");
    description.SetSize(11, false);
    Tarsk::Graphics::CFont font(description);
    ruler.GetRulerGraphics().SetFont(&font);
    ruler.GetRulerGraphics().FitHeightToText();
    ruler.SetSize(C2DSize(320, ruler.GetSize().height));
    Tarsk::Graphics::CDIBBitmap target(320, ruler.GetSize().height, 32);
    std::unique_ptr<Tarsk::Graphics::IDrawSurface> drawSurface(target.CreateDrawSurface());
    for (auto _ : state)
    {
        ruler.GetRulerGraphics().Draw(*drawSurface);
        drawSurface->Flush();
    }
}
BENCHMARK(BM_RulerElevenLabels)->Unit(benchmark::kMicrosecond);

}  // namespace
