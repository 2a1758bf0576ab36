// The path of a knob edit to the screen: a parameter change until the knob's 64 × 64 frame is repainted
// in its window's back buffer; the copy of the buffer to the X window (and the loop pass that drains the
// paint request the change posted) run outside the timed region. The "ToWindow" variant times the copy to
// the server too. Both need an X display (run under Xvfb) and are skipped without one. The first benchmark
// is the knob's own share: the change and the repaint of its frame into a 64 × 64 image, without the window.

#include <memory>

#include <benchmark/benchmark.h>

#include "datamodel/CaptureObjects.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/Window.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"
#include "widgets/GUIImageParamKnob.h"

namespace
{

using Tarsk::Core::C2DSize;
using namespace Tarsk::GUI;

void FillStrip(Tarsk::Graphics::CDIBBitmap& strip)
{
    auto* pixels = static_cast<uint8_t*>(strip.GetPixels());
    const int32_t stride = strip.GetStride();
    for (int y = 0; y < 64 * 128; ++y)
        for (int x = 0; x < 64; ++x)
            reinterpret_cast<uint32_t*>(pixels + y * stride)[x] = 0xFF000000u | uint32_t(y * 2 + x);
}

void BM_KnobParamChangeToImage(benchmark::State& state)
{
    Tarsk::DataModel::Objects::CCaptureParam param;
    param.GetInfo().SetMax(1);
    Tarsk::Graphics::CDIBBitmap strip(64, 64 * 128, 32);
    FillStrip(strip);
    Tarsk::DataModel::GUIWidgets::CGUIImageParamKnob knob(&param);
    knob.GetKnobGraphics().SetImagesCount(128);
    for (int look = 0; look < 5; ++look)
        knob.GetKnobGraphics().SetStateImage(look, &strip, nullptr);
    knob.GetKnobGraphics().UpdateSize();
    knob.SetSize(C2DSize(64, 64));
    Tarsk::Graphics::CDIBBitmap target(64, 64, 32);
    std::unique_ptr<Tarsk::Graphics::IDrawSurface> surface(target.CreateDrawSurface());
    double value = 0;
    for (auto _ : state)
    {
        value = value > 0.5 ? 0.1 : 0.9;
        param.SetValue(value);
        knob.GetRecursiveGraphics()->Draw(*surface);
        surface->Flush();
    }
}
BENCHMARK(BM_KnobParamChangeToImage)->Unit(benchmark::kMicrosecond);

// Runs the knob in a window of its own; sends the timed steps a parameter change and what the step does
// after it (bToWindow: the copy to the X window is timed as well).
void RunKnobInWindow(benchmark::State& state, bool bToWindow)
{
    CX11EventLoop& loop = CX11EventLoop::Get();
    if (!loop.OpenDisplay())
    {
        state.SkipWithError("no X display");
        return;
    }
    Tarsk::DataModel::Objects::CCaptureParam param;
    param.GetInfo().SetMax(1);
    Tarsk::Graphics::CDIBBitmap strip(64, 64 * 128, 32);
    FillStrip(strip);
    Tarsk::DataModel::GUIWidgets::CGUIImageParamKnob knob(&param);
    knob.GetKnobGraphics().SetImagesCount(128);
    for (int look = 0; look < 5; ++look)
        knob.GetKnobGraphics().SetStateImage(look, &strip, nullptr);
    knob.GetKnobGraphics().UpdateSize();
    knob.SetSize(C2DSize(64, 64));

    CGenericWindow window;
    window.SetWindowFlags(CWindow::kFlagTitleBar);
    window.SetSize(C2DSize(100, 100));
    if (!window.CreateInNativeWindow(nullptr) || window.GetContentWidget() == nullptr)
    {
        state.SkipWithError("no window");
        return;
    }
    window.SetVisible(true);
    auto adapter = std::make_unique<CLightWidgetAdapter>(&knob, false);
    adapter->Create(window.GetContentWidget());
    CX11View* top = CX11View::FromObject(static_cast<CX11Object*>(adapter->GetNativeHandle()))->GetTopLevel();
    for (int i = 0; i < 500 && !(top->GetHost() && top->GetHost()->GetBackBuffer() && !top->GetHost()->HasDamage()); ++i)
        loop.RunPending();
    CX11ViewHost* host = top->GetHost();
    if (host == nullptr || host->GetBackBuffer() == nullptr)
    {
        state.SkipWithError("the window never painted");
        return;
    }
    double value = 0;
    for (auto _ : state)
    {
        value = value > 0.5 ? 0.1 : 0.9;
        param.SetValue(value);
        if (bToWindow)
            host->PaintDamage();
        else
            host->PaintDamageToBackBuffer();
        state.PauseTiming();
        host->SendToWindow();
        loop.RunPending();
        state.ResumeTiming();
    }
    adapter.reset();
    window.Destroy();
    loop.RunPending();
}

void BM_KnobParamChangeToBackBuffer(benchmark::State& state)
{
    RunKnobInWindow(state, false);
}
BENCHMARK(BM_KnobParamChangeToBackBuffer)->Unit(benchmark::kMicrosecond);

void BM_KnobParamChangeToWindow(benchmark::State& state)
{
    RunKnobInWindow(state, true);
}
BENCHMARK(BM_KnobParamChangeToWindow)->Unit(benchmark::kMicrosecond);

}  // namespace
