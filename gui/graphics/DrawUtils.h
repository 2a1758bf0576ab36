#pragma once
// Helpers that every graphics object draws with: byte colours as source, one-pixel lines and
// outlines through pixel centres, filled rectangles, bitmap blits and clipping to a rectangle.

#include <cstdint>
#include <vector>

#include "core/Geometry.h"
#include "gui/graphics/Color.h"

namespace Tarsk::Graphics
{

class IBitmap;
class IDrawSurface;

namespace DrawUtils
{

// Bytes × 1/255; opacity ≥ 1 selects an opaque source.
void SetSourceColor(IDrawSurface& surface, const CRGBColor& color, double opacity);
void SetAntialias(IDrawSurface& surface, int32_t mode);
// Grids and curves hand their pen style here; lines stay solid.
void SetPenStyle(IDrawSurface& surface, int32_t penStyle);
void StrokePixelLine(IDrawSurface& surface, const Core::C2DPoint& p1, const Core::C2DPoint& p2);
void StrokeLine(IDrawSurface& surface, const Core::C2DRealPoint& p1, const Core::C2DRealPoint& p2);
void FillRectangle(IDrawSurface& surface, const Core::C2DRectangle& rect);
void StrokeRectangle(IDrawSurface& surface, const Core::C2DRectangle& rect);
void DrawBitmap(IDrawSurface& surface, const IBitmap& bitmap, const Core::C2DPoint& source,
                const Core::C2DPoint& destination, const Core::C2DSize& size);
void DrawBitmapScaled(IDrawSurface& surface, const IBitmap& bitmap, const Core::C2DRectangle& source,
                      const Core::C2DRectangle& destination, int32_t filter, double opacity);
// alpha 0 to 255.
void DrawBitmapWithAlpha(IDrawSurface& surface, const IBitmap& bitmap, const Core::C2DPoint& source,
                         const Core::C2DPoint& destination, const Core::C2DSize& size, int32_t alpha);
void ClipToRectangle(IDrawSurface& surface, const Core::C2DRectangle& rect);
Core::C2DRectangle GetClipBounds(IDrawSurface& surface);
bool IsClipEmpty(IDrawSurface& surface);
// The clip as whole-pixel rectangles in user space (what a paint of damaged rectangles draws into); its
// bounds alone where it is no set of rectangles there (a turned transform) or the surface tells none.
std::vector<Core::C2DRectangle> GetClipRectangles(IDrawSurface& surface);
bool IntersectsAny(const Core::C2DRectangle& rect, const std::vector<Core::C2DRectangle>& rectangles);

}  // namespace DrawUtils
}  // namespace Tarsk::Graphics
