#pragma once
// Colours of the toolkit: three bytes red, green, blue. Packed into an integer they read 0x00BBGGRR.

#include <cstdint>

namespace Tarsk::Graphics
{

class CRGBColor
{
public:
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    constexpr CRGBColor() = default;
    constexpr CRGBColor(uint8_t r, uint8_t g, uint8_t b) : red(r), green(g), blue(b) {}

    static constexpr CRGBColor FromPacked(uint32_t packed)
    {
        return CRGBColor(uint8_t(packed & 0xFF), uint8_t((packed >> 8) & 0xFF), uint8_t((packed >> 16) & 0xFF));
    }
    constexpr uint32_t ToPacked() const { return uint32_t(red) | (uint32_t(green) << 8) | (uint32_t(blue) << 16); }

    constexpr bool operator==(const CRGBColor& other) const
    {
        return red == other.red && green == other.green && blue == other.blue;
    }
    constexpr bool operator!=(const CRGBColor& other) const { return !(*this == other); }
};

}  // namespace Tarsk::Graphics
