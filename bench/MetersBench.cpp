// Update costs of the meters: a value change and the redraw it asks for, on a linear meter with a
// 200-pixel track and a thumb, and on a film-strip image meter.

#include <memory>

#include <benchmark/benchmark.h>

#include "datamodel/CaptureObjects.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"
#include "widgets/ParamMeters.h"

namespace
{

using namespace Tarsk;
using namespace Tarsk::DataModel::GUIWidgets;

// Fills 32-bit pixels with one colour. Rows are found by the stride in bytes, as a row may be
// longer than width * 4, and the offset is computed in 64 bits so that a large image does not
// overflow it.
std::unique_ptr<Graphics::CDIBBitmap> Solid(int32_t width, int32_t height, uint32_t colour)
{
    auto image = std::make_unique<Graphics::CDIBBitmap>(width, height, 32);
    uint8_t* pixels = static_cast<uint8_t*>(image->GetPixels());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(pixels + int64_t(y) * image->GetStride())[x] = colour;
    return image;
}

// With a range of 0 to 1, the values the benchmarks set are also the relative positions on the
// meter.
struct SUnitParam
{
    SUnitParam()
    {
        param.GetInfo().SetMax(1.0);
        param.GetInfo().SetMin(0.0);
    }
    DataModel::Objects::CCaptureParam param;
};

void BM_LinearMeterUpdate200pxTrackWithThumb(benchmark::State& state)
{
    SUnitParam p;
    CGUIImageParamLinearMeter meter(&p.param);
    CGUIImageParamLinearMeterGraphics& g = meter.GetMeterGraphics();
    auto plain = Solid(200, 12, 0xFF0000FFu), selected = Solid(200, 12, 0xFFFF0000u), thumb = Solid(11, 20, 0xFF00FF00u);
    g.SetHorizontal(true);
    // Both image indices get the same pictures, so the cost does not depend on which of them is
    // drawn.
    for (int32_t i = 0; i < 2; ++i)
    {
        g.GetTrack().GetImages().SetImage(i, plain.get(), nullptr);
        g.GetTrack().GetSelectedImages().SetImage(i, selected.get(), nullptr);
        g.GetThumb().GetCatalog().SetImage(i, thumb.get(), nullptr);
    }
    // Has to follow the images, because the target bitmap below is made from the size that
    // results.
    g.UpdateSize();
    const Core::C2DSize size = g.GetSize();
    Graphics::CDIBBitmap target(size.width, size.height, 32);
    std::unique_ptr<Graphics::IDrawSurface> surface(target.CreateDrawSurface());
    double value = 0.0;
    for (auto _ : state)
    {
        // Climbs by 0.01, about 2 pixels of the 200-pixel track, and returns to 0 once it reaches
        // 1.0. Each iteration therefore moves the meter, and one pass in about a hundred is a jump
        // over the full range.
        value = value >= 1.0 ? 0.0 : value + 0.01;
        p.param.SetValue(value);
        g.Draw(*surface);
        surface->Flush();
    }
}
BENCHMARK(BM_LinearMeterUpdate200pxTrackWithThumb)->Unit(benchmark::kMicrosecond);

void BM_ImageMeterFrameChange(benchmark::State& state)
{
    SUnitParam p;
    CGUIImageParamMeter meter(&p.param);
    CGUIImageParamMeterGraphics& g = meter.GetMeterGraphics();
    // 64 frames of 40 × 40 stacked into 40 × 2560. They are all the same grey, so a frame change
    // costs a redraw but does not show in the picture.
    auto strip = Solid(40, 40 * 64, 0xFF808080u);
    g.SetImagesCount(64);
    g.SetStateImage(1, strip.get(), nullptr);
    g.SetStateImage(0, strip.get(), nullptr);
    g.UpdateSize();
    Graphics::CDIBBitmap target(40, 40, 32);
    std::unique_ptr<Graphics::IDrawSurface> surface(target.CreateDrawSurface());
    int32_t frame = 0;
    for (auto _ : state)
    {
        frame = (frame + 1) % 64;
        // Dividing by 63 spreads the 64 frames over the whole range: frame 0 gives 0.0, frame 21
        // gives 0.333 and frame 63 gives 1.0.
        p.param.SetValue(frame / 63.0);
        g.Draw(*surface);
        surface->Flush();
    }
}
BENCHMARK(BM_ImageMeterFrameChange)->Unit(benchmark::kMicrosecond);

}  // namespace
