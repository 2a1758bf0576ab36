/*
 * Draws lines, rectangles and bitmap parts on a draw surface in toolkit coordinates, and reads the
 * clip back as whole-pixel rectangles. The surface has one current path, which stroking, filling
 * and clipping keep, so a helper that needs a path clears the old one first and leaves its own
 * behind. The line and rectangle helpers draw with the source, line width and transformation the
 * caller has set. The bitmap helpers set their own source, transformation and clip between
 * SaveState and RestoreState, so the caller's are back afterwards.
 */
#include "gui/graphics/DrawUtils.h"

#include <cmath>

#include <cairo.h>

#include "gui/graphics/DrawSurface.h"

namespace Tarsk::Graphics::DrawUtils
{

namespace
{

// Cairo's own enumeration values, as SetBitmap takes them. With no extend, whatever lies outside
// the bitmap is transparent.
constexpr int32_t kExtendNone = 0;
constexpr int32_t kFilterBilinear = 4;

void DrawBitmapPart(IDrawSurface& surface, const IBitmap& bitmap, const Core::C2DPoint& source,
                    const Core::C2DPoint& destination, const Core::C2DSize& size, double alpha, bool withAlpha)
{
    surface.SaveState();
    surface.GetTransform()->Translate(destination.x, destination.y);
    // SetBitmap puts the source point on the user-space origin, so the translation has to come
    // first. With source (16, 0) and destination (100, 50), bitmap pixel (16, 0) lands on (100,
    // 50).
    surface.GetSource()->SetBitmap(&bitmap, kExtendNone, kFilterBilinear, source.x, source.y);
    IDrawPath* path = surface.GetPath();
    path->Clear();
    path->Rectangle(0, 0, size.width, size.height);
    // Painting covers the whole clip; without this rectangle the bitmap's pixels around the wanted
    // part would be drawn too.
    surface.ClipWithPath();
    if (withAlpha)
        surface.PaintWithAlpha(alpha);
    else
        surface.Paint();
    surface.RestoreState();
}

}  // namespace

// The factor is 1/255 in single precision: a byte of 128 becomes about 0.502. An opacity of 1 or
// more selects a plain opaque colour; a lower one is passed on as it is.
void SetSourceColor(IDrawSurface& surface, const CRGBColor& color, double opacity)
{
    // Single precision on purpose: the colours must match what the rest of the system computes.
    const double r = double(float(color.red) * 0.003921569f);
    const double g = double(float(color.green) * 0.003921569f);
    const double b = double(float(color.blue) * 0.003921569f);
    if (opacity >= 1.0)
        surface.GetSource()->SetRGB(r, g, b);
    else
        surface.GetSource()->SetRGBA(r, g, b, opacity);
}

// Does nothing: antialiasing stays as set through the surface's IDrawSettings.
void SetAntialias(IDrawSurface& /*surface*/, int32_t /*mode*/) {}

void SetPenStyle(IDrawSurface& /*surface*/, int32_t /*penStyle*/) {}

void StrokePixelLine(IDrawSurface& surface, const Core::C2DPoint& p1, const Core::C2DPoint& p2)
{
    IDrawPath* path = surface.GetPath();
    path->Clear();
    // Half a pixel moves the line onto pixel centres, so that a line one unit wide fills one row
    // or column instead of straddling two. A horizontal line starts at its first pixel's left
    // edge: (2, 5) to (6, 5) is stroked from (2, 5.5) to (6.5, 5.5).
    if (p1.y == p2.y)
        path->MoveTo(p1.x, p1.y + 0.5);
    else
        path->MoveTo(p1.x + 0.5, p1.y + 0.5);
    path->LineTo(p2.x + 0.5, p2.y + 0.5);
    surface.StrokePath();
}

void StrokeLine(IDrawSurface& surface, const Core::C2DRealPoint& p1, const Core::C2DRealPoint& p2)
{
    IDrawPath* path = surface.GetPath();
    path->Clear();
    path->MoveTo(p1.x, p1.y);
    path->LineTo(p2.x, p2.y);
    surface.StrokePath();
}

void FillRectangle(IDrawSurface& surface, const Core::C2DRectangle& rect)
{
    IDrawPath* path = surface.GetPath();
    path->Clear();
    path->Rectangle(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    surface.FillPath();
}

void StrokeRectangle(IDrawSurface& surface, const Core::C2DRectangle& rect)
{
    // An empty rectangle would get a negative size from the subtraction below and still leave a
    // mark.
    if (rect.size.width <= 0 || rect.size.height <= 0)
        return;
    IDrawPath* path = surface.GetPath();
    path->Clear();
    // The outline is inset so that a line one unit wide stays inside the rectangle: a width of 10
    // at x = 0 is stroked from 0.5 to 9.5 and covers pixels 0 to 9.
    path->Rectangle(rect.origin.x + 0.5, rect.origin.y + 0.5, rect.size.width - 1, rect.size.height - 1);
    surface.StrokePath();
}

void DrawBitmap(IDrawSurface& surface, const IBitmap& bitmap, const Core::C2DPoint& source,
                const Core::C2DPoint& destination, const Core::C2DSize& size)
{
    DrawBitmapPart(surface, bitmap, source, destination, size, 1.0, false);
}

void DrawBitmapScaled(IDrawSurface& surface, const IBitmap& bitmap, const Core::C2DRectangle& source,
                      const Core::C2DRectangle& destination, int32_t filter, double opacity)
{
    // The source size is the divisor of the scale below.
    if (source.size.width == 0 || source.size.height == 0)
        return;
    surface.SaveState();
    surface.GetTransform()->Translate(destination.origin.x, destination.origin.y);
    // From here on user space counts in bitmap pixels, which is why the clip rectangle below takes
    // the source size and yet covers the destination. A source 20 wide drawn 30 wide scales by
    // 1.5; the cast keeps that fraction.
    surface.GetTransform()->Scale(double(destination.size.width) / source.size.width,
                                  double(destination.size.height) / source.size.height);
    surface.GetSource()->SetBitmap(&bitmap, kExtendNone, filter, source.origin.x, source.origin.y);
    IDrawPath* path = surface.GetPath();
    path->Clear();
    path->Rectangle(0, 0, source.size.width, source.size.height);
    surface.ClipWithPath();
    if (opacity == 1.0)
        surface.Paint();
    else
        surface.PaintWithAlpha(opacity);
    surface.RestoreState();
}

// Alpha runs from 0 to 255 here, unlike the opacity of DrawBitmapScaled: 255 is opaque, 128 about
// 0.502.
void DrawBitmapWithAlpha(IDrawSurface& surface, const IBitmap& bitmap, const Core::C2DPoint& source,
                         const Core::C2DPoint& destination, const Core::C2DSize& size, int32_t alpha)
{
    DrawBitmapPart(surface, bitmap, source, destination, size, alpha * (1.0 / 255.0), true);
}

// Narrows the clip already in effect and leaves it so; a caller who wants the old one back
// brackets this with SaveState and RestoreState.
void ClipToRectangle(IDrawSurface& surface, const Core::C2DRectangle& rect)
{
    IDrawPath* path = surface.GetPath();
    path->Clear();
    path->Rectangle(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    surface.ClipWithPath();
}

Core::C2DRectangle GetClipBounds(IDrawSurface& surface)
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    surface.GetClipping()->GetClipExtents(x, y, width, height);
    return Core::C2DRectangle(int32_t(x), int32_t(y), int32_t(std::ceil(width)), int32_t(std::ceil(height)));
}

// Rectangles are in user space and rounded outwards, so neighbours that share a fractional edge
// may overlap. An empty clip gives an empty vector.
std::vector<Core::C2DRectangle> GetClipRectangles(IDrawSurface& surface)
{
    std::vector<Core::C2DRectangle> rectangles;
    if (auto* cr = static_cast<cairo_t*>(surface.GetInterface(IDrawSurface::kCairoContextId)))
    {
        cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
        // Cairo reports a failure status when the clip cannot be told as user-space rectangles,
        // for instance a curved one; the clip's bounding box then stands in for it. The list is
        // destroyed either way.
        if (list->status == CAIRO_STATUS_SUCCESS)
        {
            rectangles.reserve(size_t(list->num_rectangles));
            for (int i = 0; i < list->num_rectangles; ++i)
            {
                const cairo_rectangle_t& r = list->rectangles[i];
                const double left = std::floor(r.x);
                const double top = std::floor(r.y);
                // The width is taken between the rounded edges, not rounded by itself: x = 1.5
                // with width 3 ends at 4.5, giving left 1, right 5 and width 4.
                rectangles.emplace_back(int32_t(left), int32_t(top), int32_t(std::ceil(r.x + r.width) - left),
                                        int32_t(std::ceil(r.y + r.height) - top));
            }
            cairo_rectangle_list_destroy(list);
            return rectangles;
        }
        cairo_rectangle_list_destroy(list);
    }
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    surface.GetClipping()->GetClipExtents(x, y, width, height);
    const double left = std::floor(x);
    const double top = std::floor(y);
    if (width > 0.0 && height > 0.0)
        rectangles.emplace_back(int32_t(left), int32_t(top), int32_t(std::ceil(x + width) - left),
                                int32_t(std::ceil(y + height) - top));
    return rectangles;
}

// An empty list, as GetClipRectangles returns for an empty clip, meets nothing and gives false.
bool IntersectsAny(const Core::C2DRectangle& rect, const std::vector<Core::C2DRectangle>& rectangles)
{
    for (const Core::C2DRectangle& r : rectangles)
        if (!rect.Intersection(r).IsEmpty())
            return true;
    return false;
}

// One zero extent is enough; a clip only a fraction of a pixel wide still counts as not empty.
bool IsClipEmpty(IDrawSurface& surface)
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    surface.GetClipping()->GetClipExtents(x, y, width, height);
    return width == 0.0 || height == 0.0;
}

}  // namespace Tarsk::Graphics::DrawUtils
