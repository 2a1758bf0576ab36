#pragma once
// Helpers of the zoomed-widget tests: a bitmap to draw a graphics object on, pixels read back, pictures
// kept as PNG files, and a mouse event of a given position and modifiers.

#include <cstdint>
#include <string>

#include "gui/InputEvents.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"

namespace ZoomedWidgetsTest
{

// A 32-bit bitmap filled with one opaque colour (or left transparent), and a surface drawing on it.
struct CPicture
{
    CPicture(int32_t width, int32_t height, bool opaqueWhite = true);
    ~CPicture();

    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;

    // Premultiplied bytes A, R, G, B from the top down (the surface is flushed first).
    uint32_t Pixel(int32_t x, int32_t y);
    uint8_t Alpha(int32_t x, int32_t y) { return uint8_t(Pixel(x, y) >> 24); }
    uint8_t Red(int32_t x, int32_t y) { return uint8_t(Pixel(x, y) >> 16); }
    uint8_t Green(int32_t x, int32_t y) { return uint8_t(Pixel(x, y) >> 8); }
    uint8_t Blue(int32_t x, int32_t y) { return uint8_t(Pixel(x, y)); }
    // Written to $TARSK_TEST_PNG_DIR when set, else to a temporary folder.
    void Save(const char* name);

    Tarsk::Graphics::CDIBBitmap bitmap;
    Tarsk::Graphics::IDrawSurface* surface;
};

// A pixel of a 32-bit bitmap, as stored.
uint32_t BitmapPixel(const Tarsk::Graphics::IBitmap& bitmap, int32_t x, int32_t y);

class CMouseEvent : public Tarsk::GUI::IMouseEvent, public Tarsk::GUI::Private::CDummyEvent
{
public:
    CMouseEvent(int32_t x, int32_t y, bool buttonDown = false, uint32_t modifiers = 0)
        : m_Position(x, y), m_bDown(buttonDown), m_Modifiers(modifiers)
    {
    }
    Tarsk::GUI::INativeEvent& GetNativeEvent() const override { return CDummyEvent::GetNativeEvent(); }
    Tarsk::Core::C2DPoint GetPosition() const override { return m_Position; }
    bool IsModifierKeyDown(int32_t index) const override
    {
        return index >= 0 && index < 32 && (m_Modifiers >> index & 1u) != 0;
    }
    bool IsButtonDown(int32_t index) const override { return index == 0 && m_bDown; }
    bool IsAnyButtonDown() const override { return m_bDown; }

private:
    Tarsk::Core::C2DPoint m_Position;
    bool m_bDown;
    uint32_t m_Modifiers;
};

// Modifier bits of CMouseEvent: indices 0 Option (Alt), 1 Shift, 2 Control.
constexpr uint32_t kOption = 1u << 0;
constexpr uint32_t kShift = 1u << 1;
constexpr uint32_t kControl = 1u << 2;

}  // namespace ZoomedWidgetsTest
