#pragma once
// Helpers of the drawing tests: bitmaps drawn on, pixels read back and pictures kept as PNG files.

#include <cstdint>
#include <memory>
#include <string>

#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"

namespace TarskTest
{

// A 32-bit bitmap of that size filled with one opaque colour, and a surface drawing on it.
struct CCanvas
{
    CCanvas(int32_t width, int32_t height, uint8_t r = 255, uint8_t g = 255, uint8_t b = 255);
    ~CCanvas();

    // Bytes B, G, R, A of a pixel (the surface is flushed first).
    uint32_t Pixel(int32_t x, int32_t y);
    uint8_t Red(int32_t x, int32_t y) { return uint8_t((Pixel(x, y) >> 16) & 0xFF); }
    uint8_t Green(int32_t x, int32_t y) { return uint8_t((Pixel(x, y) >> 8) & 0xFF); }
    uint8_t Blue(int32_t x, int32_t y) { return uint8_t(Pixel(x, y) & 0xFF); }
    uint8_t Alpha(int32_t x, int32_t y) { return uint8_t(Pixel(x, y) >> 24); }

    // Writes the picture under the test output folder (TARSK_TEST_PNG_DIR when set).
    void Save(const char* name);

    Tarsk::Graphics::CDIBBitmap bitmap;
    Tarsk::Graphics::IDrawSurface* surface;
};

// The folder where pictures of the tests go.
std::string GetPictureFolder();

}  // namespace TarskTest
