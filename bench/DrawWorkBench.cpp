// What the measure of a drawing call (IDrawSurface::MeasureDrawWork, the units scripts' drawing is charged in)
// says against what the call takes: paints of a bitmap of 1024 x 1024 through every filter at scales from
// twice its size to a hundredth, the same as a mask, radial and linear gradients of 2 to 1024 stops repeated
// every 3 pixels, and text from 12 to 256 pixels high, each onto a bitmap of 512 x 512 (text: a line of ten
// glyphs, first rendered). Reported per case: the units the call was measured at (units), the nanoseconds it
// took (ns, the fastest of the runs) and their ratio (ns_per_unit), which stays under 1 where the measure is a
// bound.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <cairo.h>

#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"

namespace
{

using namespace Tarsk::Graphics;

constexpr int kTarget = 512;

// The source bitmap, each pixel its own colour so that no fast path takes it for a plain one.
const CDIBBitmap& Source()
{
    static const CDIBBitmap* source = [] {
        auto* bitmap = new CDIBBitmap(1024, 1024, 32);
        std::unique_ptr<IDrawSurface> surface(bitmap->CreateDrawSurface());
        IGradientDrawPattern* gradient = surface->GetPatternFactory()->NewLinearGradient(0, 0, 7, 5);
        gradient->AddColorStopRGBA(0, 1, 0, 0, 1);
        gradient->AddColorStopRGBA(1, 0, 0, 1, 0.5);
        gradient->SetExtend(2);
        gradient->SelectAsSource();
        surface->Paint();
        surface->Flush();
        delete gradient;
        return bitmap;
    }();
    return *source;
}

// Measures the call, then runs it a few times: the units, and the fastest run's nanoseconds.
template <class TSetUp, class TCall>
void Run(benchmark::State& state, IDrawSurface::EDrawCall call, TSetUp setUp, TCall draw, const char* text = nullptr)
{
    CDIBBitmap target(kTarget, kTarget, 32);
    double fastest = 1e300;
    int64_t units = 0;
    for (auto _ : state)
    {
        std::unique_ptr<IDrawSurface> surface(target.CreateDrawSurface());
        setUp(*surface);
        units = surface->MeasureDrawWork(call, nullptr, text);
        const auto start = std::chrono::steady_clock::now();
        draw(*surface);
        surface->Flush();
        fastest = std::min(fastest, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                                        .count());
    }
    state.counters["units"] = double(units);
    state.counters["ns"] = fastest;
    state.counters["ns_per_unit"] = units > 0 ? fastest / double(units) : 0;
}

// Filters by cairo's number: fast, good, best, nearest, bilinear, gaussian; scales in thousandths.
void BM_DrawWork_Bitmap(benchmark::State& state)
{
    const int32_t filter = int32_t(state.range(0));
    const double scale = double(state.range(1)) / 1000;
    const bool mask = state.range(2) != 0;
    Run(
        state, mask ? IDrawSurface::EDrawCall::kMask : IDrawSurface::EDrawCall::kPaint,
        [&](IDrawSurface& surface) {
            surface.GetTransform()->Scale(scale, scale);
            if (mask)
            {
                surface.GetSource()->SetRGB(1, 1, 0);
                surface.GetMask()->SetBitmap(&Source(), 1, filter, 0, 0);
            }
            else
                surface.GetSource()->SetBitmap(&Source(), 1, filter, 0, 0);
        },
        [&](IDrawSurface& surface) {
            if (mask)
                surface.PaintWithMask();
            else
                surface.Paint();
        });
}
BENCHMARK(BM_DrawWork_Bitmap)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {2000, 1000, 900, 750, 500, 250, 100, 62, 30, 10}, {0}})
    ->ArgsProduct({{1, 2}, {100, 62, 10}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Radial (0) or linear (1) gradients of the given stops, repeated every three pixels.
void BM_DrawWork_Gradient(benchmark::State& state)
{
    const bool linear = state.range(0) != 0;
    const int stops = int(state.range(1));
    std::unique_ptr<IGradientDrawPattern> gradient;
    Run(
        state, IDrawSurface::EDrawCall::kPaint,
        [&](IDrawSurface& surface) {
            IDrawPatternFactory* factory = surface.GetPatternFactory();
            gradient.reset(linear ? factory->NewLinearGradient(0, 0, 3, 1)
                                  : factory->NewRadialGradient(kTarget / 2, kTarget / 2, 0, kTarget / 2, kTarget / 2, 3));
            for (int i = 0; i < stops; ++i)
                gradient->AddColorStopRGB(double(i) / stops, i % 2, 0.5, 1 - i % 2);
            gradient->SetExtend(1);
            gradient->SelectAsSource();
        },
        [](IDrawSurface& surface) { surface.Paint(); });
}
BENCHMARK(BM_DrawWork_Gradient)
    ->ArgsProduct({{0, 1}, {2, 16, 256, 1024}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Ten glyphs not drawn before at a size in pixels: each size its own letters, so that no run finds them in
// the font's cache (a process of its own for each size: --benchmark_filter).
void BM_DrawWork_Text(benchmark::State& state)
{
    const double size = double(state.range(0));
    static int next = 0;
    std::string text;
    Run(
        state, IDrawSurface::EDrawCall::kText,
        [&](IDrawSurface& surface) {
            text.clear();
            for (int i = 0; i < 10; ++i, ++next)
                text += char('A' + next % 58);
            surface.GetFont()->SelectFontFace("DejaVu Serif", next % 2, next / 2 % 2);
            surface.GetFont()->SetFontSize(size);
            surface.GetPath()->MoveTo(0, size);
        },
        [&](IDrawSurface& surface) { surface.WriteText(text.c_str()); }, "ABCDEFGHIJ");
}
BENCHMARK(BM_DrawWork_Text)->Arg(12)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
