#pragma once
// Images built in memory for the track, meter, slider and joystick tests.

#include <cstdint>
#include <functional>
#include <memory>

#include "gui/graphics/Bitmap.h"

namespace LinearWidgetsTest
{

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A 32-bit image whose pixel (x, y) is colour(x, y), stored premultiplied as A, R, G, B.
inline std::unique_ptr<Tarsk::Graphics::CDIBBitmap> MakeImage(int32_t width, int32_t height,
                                                               const std::function<uint32_t(int32_t, int32_t)>& colour)
{
    auto image = std::make_unique<Tarsk::Graphics::CDIBBitmap>(width, height, 32);
    uint8_t* pixels = static_cast<uint8_t*>(image->GetPixels());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(pixels + int64_t(y) * image->GetStride())[x] = colour(x, y);
    return image;
}

inline std::unique_ptr<Tarsk::Graphics::CDIBBitmap> MakeSolid(int32_t width, int32_t height, uint32_t colour)
{
    return MakeImage(width, height, [colour](int32_t, int32_t) { return colour; });
}

}  // namespace LinearWidgetsTest
