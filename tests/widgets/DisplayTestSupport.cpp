/*
 * Backs the display widget tests with an off-screen canvas, a curve that records its arguments and
 * a counter of redraw requests. Graphics are drawn through the surface, while pixels are read
 * straight from the memory of the bitmap beneath it, so the surface is flushed before each read.
 * The redraw counter is registered with its graphics from construction to destruction, so the
 * graphics must outlive it.
 */
#include "tests/widgets/DisplayTestSupport.h"

#include <string>

#include "gui/graphics/CairoBridges.h"
#include "gui/graphics/DrawUtils.h"
#include "tests/support/XvfbServer.h"

namespace WidgetsTest
{

CCanvas::CCanvas(int32_t width, int32_t height, bool transparent)
    : bitmap(width, height, 32), surface(bitmap.CreateDrawSurface())
{
    // A failed surface leaves the canvas usable but blank: drawing and saving then do nothing.
    if (surface && !transparent)
    {
        Tarsk::Graphics::DrawUtils::SetSourceColor(*surface, Tarsk::Graphics::CRGBColor(255, 255, 255), 1.0);
        surface->Paint();
    }
}

// The surface goes here, before the bitmap member it draws on is destroyed.
CCanvas::~CCanvas() { delete surface; }

uint32_t CCanvas::Pixel(int32_t x, int32_t y)
{
    if (surface)
        surface->Flush();
    // The row offset is widened to 64 bits before the multiplication so that it cannot overflow.
    // The coordinates are not checked, so the caller must stay within the bitmap.
    const uint8_t* row = static_cast<const uint8_t*>(bitmap.GetPixels()) + int64_t(y) * bitmap.GetStride();
    return reinterpret_cast<const uint32_t*>(row)[x];
}

std::vector<int32_t> CCanvas::InkedColumns(int32_t row)
{
    std::vector<int32_t> columns;
    for (int32_t x = 0; x < bitmap.GetSize().width; ++x)
        if (IsInked(x, row))
            columns.push_back(x);
    return columns;
}

std::vector<int32_t> CCanvas::InkedRows(int32_t column)
{
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < bitmap.GetSize().height; ++y)
        if (IsInked(column, y))
            rows.push_back(y);
    return rows;
}

void CCanvas::DrawGraphics(Tarsk::Graphics::I2DGraphics& graphics, const char* pictureName)
{
    if (!surface)
        return;
    graphics.Draw(*surface);
    if (pictureName)
        Save(pictureName);
}

void CCanvas::Save(const char* name)
{
    const char* folder = ::TarskTest::GetPngOutputFolder();
    if (!folder || !surface)
        return;
    surface->Flush();
    const std::string base = std::string(folder) + "/" + name;
    Tarsk::Graphics::SaveImageFile(&bitmap, (base + ".png").c_str());
    // A copy enlarged 4 times, pixel for pixel, to look at single pixels.
    const Tarsk::Core::C2DSize size = bitmap.GetSize();
    cairo_surface_t* source = Tarsk::Graphics::CreateCairoSurfaceForBitmap(&bitmap, nullptr);
    cairo_surface_t* zoomed = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width * 4, size.height * 4);
    cairo_t* cr = cairo_create(zoomed);
    cairo_scale(cr, 4, 4);
    cairo_set_source_surface(cr, source, 0, 0);
    // The filter belongs to the current source pattern, so it is set after the source. Nearest
    // keeps each pixel a hard-edged 4 by 4 block instead of blending neighbours.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(zoomed, (base + "-x4.png").c_str());
    cairo_surface_destroy(zoomed);
    cairo_surface_destroy(source);
}

double CRecordingFunction::Evaluate(double x) const
{
    // Recorded before the fixed value is considered, so evaluations are logged in both modes.
    arguments.push_back(x);
    return m_fixed ? m_fixedValue : m_slope * x + m_offset;
}

CRedrawCounter::CRedrawCounter(Tarsk::Graphics::I2DGraphics& graphics) : m_graphics(graphics)
{
    m_graphics.GetRedrawEvent().AddListener(*this);
}

CRedrawCounter::~CRedrawCounter() { m_graphics.GetRedrawEvent().RemoveAllListeners(this); }

}  // namespace WidgetsTest
