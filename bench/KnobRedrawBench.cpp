// The path of a knob edit to the screen: a parameter change until the knob's 64 × 64 frame is repainted
// in its window's back buffer. Needs an X display (run under Xvfb); skipped without one.

#include <memory>

#include <benchmark/benchmark.h>

#include "datamodel/CaptureObjects.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/Window.h"
#include "gui/graphics/Bitmap.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"
#include "widgets/GUIImageParamKnob.h"

namespace
{

using Tarsk::Core::C2DSize;
using namespace Tarsk::GUI;

void BM_KnobParamChangeToBackBuffer(benchmark::State& state)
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
    {
        auto* pixels = static_cast<uint8_t*>(strip.GetPixels());
        for (int y = 0; y < 64 * 128; ++y)
            for (int x = 0; x < 64; ++x)
                reinterpret_cast<uint32_t*>(pixels + y * strip.GetStride())[x] = 0xFF000000u | uint32_t(y * 2 + x);
    }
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
        host->PaintDamage();
    }
    adapter.reset();
    window.Destroy();
    loop.RunPending();
}
BENCHMARK(BM_KnobParamChangeToBackBuffer)->Unit(benchmark::kMicrosecond);

}  // namespace
