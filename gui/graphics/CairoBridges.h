#pragma once
// Free functions that bridge cairo to bitmaps and to the native paint context.

#include <cstdint>
#include <string>

#include <cairo.h>

#include "gui/graphics/NativeFont.h"

namespace Tarsk::Graphics
{

class IBitmap;
class IAdaptedDrawSurface;

// A surface for one paint pass over the native context; owned by the caller, null when there is no
// context or cairo cannot be set up over it. A negative width or height is taken from the clip.
IAdaptedDrawSurface* CreateDrawSurfaceForCGContext(TNativeContext context, int32_t width, int32_t height);

// A new cairo context drawing on the native context's target, translated to the view and clipped to
// the view's size, its clip and its damage; null when that fails.
cairo_t* CreateCairoContextForCGContext(TNativeContext context, int32_t width, int32_t height);

// A new cairo surface over the bitmap's pixels: 32 → ARGB32, 8 → A8, 1 → A1, everything else (and
// 24-bit requests, whose fourth byte is no alpha) through the bitmap's context. Null when none can be
// made. The hint does not change the result here.
cairo_surface_t* CreateCairoSurfaceForBitmap(const IBitmap* bitmap, cairo_surface_t* hint);

// A new cairo surface drawing into the bitmap's context (the pixels kept alive by it), null without one.
cairo_surface_t* CreateCairoSurfaceForBitmapContext(const IBitmap* bitmap);

TNativeContext GetNativeContextOfSurface(cairo_surface_t* surface);
TNativeContext GetNativeContextOfCairo(cairo_t* cr);

// A new bitmap viewing an image surface's pixels (an adapter of the bitmap context drawn in place,
// else a cairo bitmap); null for other kinds of surface.
IBitmap* CreateBitmapForSurface(cairo_surface_t* surface);
IBitmap* GetTargetBitmap(cairo_t* cr);

// Writes the bitmap as a PNG file, replacing an existing file only once the new one is complete.
bool SaveImageFile(const IBitmap* bitmap, const char* filePath);
// The bitmap as the bytes of a PNG file.
bool EncodePngImage(const IBitmap* bitmap, std::string& png);

}  // namespace Tarsk::Graphics
