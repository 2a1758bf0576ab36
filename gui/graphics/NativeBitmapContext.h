#pragma once
// The toolkit's own bitmap context: a zero-filled pixel block with its size, row stride and layout,
// top row first. 32-bit blocks hold premultiplied B, G, R, A bytes (cairo's ARGB32), 24-bit requests
// the same width of pixel with an unused fourth byte (cairo's RGB24), 1- and 8-bit requests one grey
// byte per pixel, 16-bit ones x1r5g5b5 words. Cairo draws the 32-bit layouts in place and the others
// through an RGB24 copy written back when the drawing ends.

#include <cstdint>

#include <cairo.h>

#include "gui/graphics/SharedNativeObject.h"

namespace Tarsk::Graphics
{

class CNativeBitmapContext
{
public:
    enum ELayout
    {
        kGrey8,
        kXRGB1555,
        kXRGB32,   // no alpha: the fourth byte is ignored
        kARGB32    // premultiplied alpha
    };
    // Lets go of pixels that belong to another object (a decoder's picture turned into this layout where it
    // lies, so that a decoded image is never held twice).
    typedef void (*TReleasePixels)(void* owner);

    // Owns pixels allocated with new[].
    CNativeBitmapContext(uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t bitsPerPixel,
                         ELayout layout)
        : m_pPixels(pixels), m_nWidth(width), m_nHeight(height), m_nStride(stride), m_nBitsPerPixel(bitsPerPixel),
          m_Layout(layout)
    {
    }
    // Pixels that the owner holds: release(owner) when the context goes.
    CNativeBitmapContext(uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t bitsPerPixel,
                         ELayout layout, TReleasePixels release, void* owner)
        : CNativeBitmapContext(pixels, width, height, stride, bitsPerPixel, layout)
    {
        m_pRelease = release;
        m_pOwner = owner;
    }
    ~CNativeBitmapContext()
    {
        if (m_pRelease)
            m_pRelease(m_pOwner);
        else
            delete[] m_pPixels;
    }

    CNativeBitmapContext(const CNativeBitmapContext&) = delete;
    CNativeBitmapContext& operator=(const CNativeBitmapContext&) = delete;

    uint8_t* GetPixels() const { return m_pPixels; }
    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    int32_t GetStride() const { return m_nStride; }
    int32_t GetBitsPerPixel() const { return m_nBitsPerPixel; }
    ELayout GetLayout() const { return m_Layout; }

private:
    uint8_t* m_pPixels;
    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nStride;
    int32_t m_nBitsPerPixel;
    ELayout m_Layout;
    TReleasePixels m_pRelease = nullptr;
    void* m_pOwner = nullptr;
};

typedef CNativeBitmapContext* TNativeBitmap;
typedef TSharedNativeObject<TNativeBitmap> TSharedNativeBitmap;

// Bitmaps larger than this are refused: sizes come from skins and scripts.
constexpr int32_t kMaxBitmapSide = 16384;
constexpr int64_t kMaxBitmapBytes = int64_t(256) * 1024 * 1024;

// Row stride in bytes of a context of that depth and width; 0 for a depth without a format.
int32_t GetBitmapContextStride(int32_t depth, int32_t width);

// A new zero-filled context, or null for an empty or too large size or a depth without a format
// (1 and 8 grey, 16, 24, 32).
TNativeBitmap CreateNativeBitmapContext(int32_t width, int32_t height, int32_t depth);
void ReleaseNativeBitmapContext(TNativeBitmap context);

// A new record (count 1, owned) around the context.
TSharedNativeBitmap* CreateSharedNativeBitmap(TNativeBitmap context);

// A cairo image surface showing the context's pixels; it holds one reference of the record (when
// given) so that the pixels live as long as the surface. 32-bit layouts are drawn in place; the others
// through an RGB24 copy that, with writeBack, is converted back into the block when the surface is
// destroyed. Null (nothing held) when cairo refuses.
cairo_surface_t* CreateCairoSurfaceForNativeBitmap(TNativeBitmap context, TSharedNativeBitmap* record, bool writeBack);

// The context that a surface made by the function above draws into in place; null for copies and
// for every other surface.
TNativeBitmap GetNativeBitmapOfSurface(cairo_surface_t* surface);

}  // namespace Tarsk::Graphics
