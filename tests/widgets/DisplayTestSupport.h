#pragma once
// What the display widget tests share: a canvas to draw graphics objects on and read pixels from (kept
// as PNG pictures when TARSK_TEST_PNG_DIR is set), curves that record where they were evaluated, and a
// counter of redraw requests.

#include <cstdint>
#include <vector>

#include "core/Command.h"
#include "core/Geometry.h"
#include "datamodel/2DGraphics.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"
#include "math/Function.h"

namespace WidgetsTest
{

// A 32-bit bitmap with a surface on it, cleared to a colour (transparent when asked).
struct CCanvas
{
    CCanvas(int32_t width, int32_t height, bool transparent = false);
    ~CCanvas();

    // A, R, G, B packed as 0xAARRGGBB (premultiplied, as stored).
    uint32_t Pixel(int32_t x, int32_t y);
    // Whether the pixel differs from the background white.
    bool IsInked(int32_t x, int32_t y) { return Pixel(x, y) != 0xFFFFFFFFu; }
    // Columns (or rows) of one row (or column) that are inked.
    std::vector<int32_t> InkedColumns(int32_t row);
    std::vector<int32_t> InkedRows(int32_t column);
    // Draws the graphics at its own size and keeps a picture under that name.
    void DrawGraphics(Tarsk::Graphics::I2DGraphics& graphics, const char* pictureName = nullptr);
    void Save(const char* name);

    Tarsk::Graphics::CDIBBitmap bitmap;
    Tarsk::Graphics::IDrawSurface* surface;
};

// A curve of its own: f(x) = slope × x + offset, or a fixed value, that records each argument.
class CRecordingFunction : public virtual Tarsk::Math::IFunction
{
public:
    explicit CRecordingFunction(double slope = 1.0, double offset = 0.0) : m_slope(slope), m_offset(offset) {}

    bool Serialize(Tarsk::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Tarsk::Serialization::IReadDataStream&) override { return true; }
    const char* GetTypeId() const override { return "{9E61C7C4-0B4C-4A3E-9C55-2D0E7A1B5F01}"; }
    double Evaluate(double x) const override;
    Tarsk::Math::IFunction* Clone() const override { return new CRecordingFunction(m_slope, m_offset); }

    // Always answers this value (infinities and NaN included) when set.
    void SetFixedValue(double value)
    {
        m_fixed = true;
        m_fixedValue = value;
    }
    mutable std::vector<double> arguments;

private:
    double m_slope;
    double m_offset;
    bool m_fixed = false;
    double m_fixedValue = 0;
};

// Counts redraw requests and the last rectangle asked.
class CRedrawCounter : public Tarsk::Core::TIArgCommand<const Tarsk::Core::C2DRectangle&>
{
public:
    explicit CRedrawCounter(Tarsk::Graphics::I2DGraphics& graphics);
    ~CRedrawCounter() override;
    void Execute(const Tarsk::Core::C2DRectangle& rect) override
    {
        ++count;
        last = rect;
    }
    int32_t count = 0;
    Tarsk::Core::C2DRectangle last;

private:
    Tarsk::Graphics::I2DGraphics& m_graphics;
};

class CCounter : public Tarsk::Core::ICommand
{
public:
    void Execute() override { ++count; }
    int32_t count = 0;
};

}  // namespace WidgetsTest
