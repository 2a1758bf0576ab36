// Drawing costs of the toolkit's hot paths: blitting a skin image with alpha, writing a label, decoding
// images, drawing a film strip, the resources cache.

#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "gui/graphics/Bitmap.h"
#include "gui/graphics/CairoBridges.h"
#include "gui/graphics/GraphicResourcesManager.h"
#include "gui/graphics/ImageDrawers.h"
#include "gui/graphics/ImageFile.h"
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
        // The pixel access lives in its own block, so it is gone before the image is drawn. The
        // largest colour value is 63 * 4 = 252, which fits a byte.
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
    // Flushed once after the loop, so the time per iteration covers the drawing call and not this
    // flush.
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
        // The start point is set again for each text, so every one lands in the same place
        // wherever the previous one left the current point.
        surface->GetPath()->MoveTo(4, 20);
        surface->WriteText("Output gain -12.5 dB");
        benchmark::ClobberMemory();
    }
    surface->Flush();
}
BENCHMARK(BM_WriteText20Characters);

}  // namespace

// ---- Images

namespace
{

// PNG files of the benchmarks, written once into a temporary folder.
std::string BenchImage(const char* name, int width, int height, bool translucent)
{
    // Removed with everything in it when the program ends.
    struct CFolder
    {
        CFolder()
        {
            // mkdtemp writes the final name over the X characters, so this has to be a writable
            // array and not a pointer to a literal. If it fails, path stays empty.
            char temp[] = "/tmp/tarsk-bench-XXXXXX";
            if (mkdtemp(temp))
                path = temp;
        }
        ~CFolder()
        {
            // With an error_code, remove_all reports file system errors here instead of throwing
            // them out of a destructor.
            std::error_code error;
            if (!path.empty())
                std::filesystem::remove_all(path, error);
        }
        std::string path;
    };
    // Created on the first call and destroyed at normal program exit, so all benchmarks share one
    // folder.
    static const CFolder folder;
    const std::string path = folder.path + "/" + name;
    // A file is looked up by name alone: a second call with the same name but another size or
    // translucency returns the first file. Each image therefore needs its own name.
    if (access(path.c_str(), R_OK) == 0)
        return path;
    CDIBBitmap bitmap(width, height, 32);
    uint32_t* words = static_cast<uint32_t*>(bitmap.GetPixels());
    for (int i = 0; i < width * height; ++i)
    {
        const uint32_t a = translucent ? uint32_t(i * 7) & 0xFF : 0xFF;
        // Colours are stored multiplied by alpha, so none exceeds it. For i = 10 in a translucent
        // image, a is 70, c is 130 * 70 / 255 = 35, green is 17 and blue is 220 * 70 / 255 = 60,
        // which gives the word 0x4623113C.
        const uint32_t c = (uint32_t(i * 13) & 0xFF) * a / 255;
        words[i] = (a << 24) | (c << 16) | ((c / 2) << 8) | (255 - c) * a / 255;
    }
    SaveImageFile(&bitmap, path.c_str());
    return path;
}

void BM_DecodePng512RGBA(benchmark::State& state)
{
    const std::string path = BenchImage("rgba512.png", 512, 512, true);
    for (auto _ : state)
    {
        bool hasAlpha = false;
        TNativeBitmap context = LoadPNGFile(path.c_str(), hasAlpha);
        benchmark::DoNotOptimize(context);
        // The loaded context is released by hand in each iteration, so the measured time is
        // decoding plus release.
        ReleaseNativeBitmapContext(context);
    }
}
BENCHMARK(BM_DecodePng512RGBA)->Unit(benchmark::kMillisecond);

// A knob's film strip: decoded, then each of its 64 frames drawn once.
void BM_FilmStrip64Frames(benchmark::State& state)
{
    // 4096 rows divided by 64 frames makes each frame 64 by 64, the size of the target.
    const std::string path = BenchImage("strip64.png", 64, 4096, true);
    CDIBBitmap target(64, 64, 32);
    std::unique_ptr<IDrawSurface> surface(target.CreateDrawSurface());
    for (auto _ : state)
    {
        bool hasAlpha = false;
        CSharedBitmap strip(LoadPNGFile(path.c_str(), hasAlpha));
        CMultiFilmStripDrawer drawer;
        drawer.GetCatalog().SetImagesCount(1);
        // The drawer is given the address of strip. It is declared after strip and so destroyed
        // before it.
        drawer.GetCatalog().SetImage(0, &strip, nullptr);
        drawer.m_nFramesCount = 64;
        drawer.FitSizeToImages();
        for (int frame = 0; frame < 64; ++frame)
        {
            drawer.SetFrameIndex(frame);
            drawer.Draw(*surface);
        }
        // Flushed inside the loop, while strip still exists: the bitmap is destroyed at the end of
        // each iteration.
        surface->Flush();
    }
}
BENCHMARK(BM_FilmStrip64Frames)->Unit(benchmark::kMillisecond);

void BM_ResourcesCacheHit(benchmark::State& state)
{
    const std::string path = BenchImage("small.png", 16, 16, false);
    CGraphicResourcesManager cache;
    // This first request loads the file before timing starts. The caller owns the returned object
    // and deletes it, here and in the loop, so a hit depends on the cache keeping the image by
    // itself.
    delete cache.GetBitmap(path.c_str());
    for (auto _ : state)
    {
        ISharedBitmap* bitmap = cache.GetBitmap(path.c_str());
        benchmark::DoNotOptimize(bitmap);
        delete bitmap;
    }
}
BENCHMARK(BM_ResourcesCacheHit);

void BM_MaskedImage512(benchmark::State& state)
{
    const std::string image = BenchImage("image512.png", 512, 512, false);
    const std::string mask = BenchImage("mask512.png", 512, 512, true);
    CGraphicResourcesManager cache;
    // Held here, so that each purge drops only the combination.
    std::unique_ptr<ISharedBitmap> heldImage(cache.GetBitmap(image.c_str()));
    std::unique_ptr<ISharedBitmap> heldMask(cache.GetBitmap(mask.c_str()));
    for (auto _ : state)
    {
        ISharedBitmap* masked = cache.GetMaskedImage(image.c_str(), mask.c_str());
        benchmark::DoNotOptimize(masked);
        // Deleted before the purge, so that nothing holds the combination any more and the next
        // iteration has to build it again. The purge is part of the measured time.
        delete masked;
        cache.Purge(false);
    }
}
BENCHMARK(BM_MaskedImage512)->Unit(benchmark::kMillisecond);

}  // namespace
