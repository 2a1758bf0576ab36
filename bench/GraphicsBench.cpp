// Drawing costs of the toolkit's hot paths: blitting a skin image with alpha and writing a label.

#include <memory>

#include <benchmark/benchmark.h>

#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/DrawUtils.h"
#include "gui/graphics/Font.h"
#include "gui/graphics/PixelAccess.h"

namespace
{

using namespace Tarsk::Graphics;
using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;

void BM_DrawBitmapWithAlpha64(benchmark::State& state)
{
    CDIBBitmap image(64, 64, 32);
    {
        std::unique_ptr<IRGBPixelAccess> access(image.CreatePixelAccess());
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                access->SetPixel(C2DPoint(x, y), CRGBColor(uint8_t(x * 4), uint8_t(y * 4), 128));
    }
    CDIBBitmap target(256, 256, 32);
    std::unique_ptr<IDrawSurface> surface(target.CreateDrawSurface());
    for (auto _ : state)
    {
        DrawUtils::DrawBitmapWithAlpha(*surface, image, C2DPoint(0, 0), C2DPoint(32, 32), C2DSize(64, 64), 160);
        benchmark::ClobberMemory();
    }
    surface->Flush();
}
BENCHMARK(BM_DrawBitmapWithAlpha64);

void BM_WriteText20Characters(benchmark::State& state)
{
    CDIBBitmap target(256, 32, 32);
    std::unique_ptr<IDrawSurface> surface(target.CreateDrawSurface());
    CFontDescription description;
    description.SetFaceName("DejaVu Sans");
    description.SetSize(12, true);
    CSharedFont font(GetFontManager(), description);
    surface->GetFont()->SetFont(&font);
    surface->GetSource()->SetRGB(0, 0, 0);
    for (auto _ : state)
    {
        surface->GetPath()->MoveTo(4, 20);
        surface->WriteText("Output gain -12.5 dB");
        benchmark::ClobberMemory();
    }
    surface->Flush();
}
BENCHMARK(BM_WriteText20Characters);

}  // namespace
