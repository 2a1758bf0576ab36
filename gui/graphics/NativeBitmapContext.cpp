/*
 * Allocates toolkit bitmaps and lends their pixels to cairo as image surfaces. Creation turns a
 * depth into a layout and stride and zero-fills the block. A surface then either draws straight
 * into that block, for the 32-bit layouts, or into a temporary RGB24 copy for grey and 16-bit
 * ones. An SSurfacePixels attached to the surface as user data carries the copy and the record
 * reference, and its destroy callback ends the loan: convert back if asked, free the copy, release
 * the record.
 */
#include "gui/graphics/NativeBitmapContext.h"

#include <cstring>
#include <new>

namespace Tarsk::Graphics
{

namespace
{

// Cairo tells user data apart by the address of the key. This one holds the SSurfacePixels
// together with its destroy callback.
const cairo_user_data_key_t s_PixelsKey = {0};
// Marks surfaces without a copy and holds the context itself, with no callback because it owns
// nothing.
const cairo_user_data_key_t s_InPlaceKey = {0};

// What a surface over a context holds: the record reference and, for converted layouts, the copy.
struct SSurfacePixels
{
    // Not owned here: the reference on record, when there is one, keeps it alive until the destroy
    // callback has run. Without a record the caller must keep the context alive that long.
    TNativeBitmap context;
    TSharedNativeBitmap* record;
    uint8_t* copy;      // RGB24 copy for grey and 16-bit layouts; null when drawn in place
    int32_t copyStride;
    // Read by the destroy callback only when there is a copy.
    bool writeBack;
};

// Repeats the top three bits in the low ones so that the range ends meet: 31 gives 248 | 7 = 255,
// 0 gives 0 and 16 gives 128 | 4 = 132. Shifting the result right by 3 returns the original value,
// so an untouched pixel survives the trip through the copy.
inline uint8_t Expand5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }

void CopyToRGB24(const CNativeBitmapContext& context, uint8_t* copy, int32_t copyStride)
{
    for (int32_t y = 0; y < context.GetHeight(); ++y)
    {
        const uint8_t* src = context.GetPixels() + int64_t(y) * context.GetStride();
        uint32_t* dst = reinterpret_cast<uint32_t*>(copy + int64_t(y) * copyStride);
        if (context.GetLayout() == CNativeBitmapContext::kGrey8)
            for (int32_t x = 0; x < context.GetWidth(); ++x)
            {
                const uint32_t v = src[x];
                dst[x] = 0xFF000000u | (v << 16) | (v << 8) | v;
            }
        else
        {
            const uint16_t* words = reinterpret_cast<const uint16_t*>(src);
            for (int32_t x = 0; x < context.GetWidth(); ++x)
            {
                const uint32_t w = words[x];
                dst[x] = 0xFF000000u | (uint32_t(Expand5((w >> 10) & 0x1F)) << 16) |
                         (uint32_t(Expand5((w >> 5) & 0x1F)) << 8) | Expand5(w & 0x1F);
            }
        }
    }
}

// The reverse of CopyToRGB24. Pixels that were not drawn on come back unchanged: a grey v gives (v
// + 2v + v) / 4 = v, and a widened five-bit field drops back to its top five bits. The copy's
// fourth byte is ignored.
void CopyFromRGB24(const uint8_t* copy, int32_t copyStride, CNativeBitmapContext& context)
{
    for (int32_t y = 0; y < context.GetHeight(); ++y)
    {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(copy + int64_t(y) * copyStride);
        uint8_t* dst = context.GetPixels() + int64_t(y) * context.GetStride();
        if (context.GetLayout() == CNativeBitmapContext::kGrey8)
            for (int32_t x = 0; x < context.GetWidth(); ++x)
            {
                const uint32_t p = src[x];
                dst[x] = uint8_t((((p >> 16) & 0xFF) + 2 * ((p >> 8) & 0xFF) + (p & 0xFF)) >> 2);
            }
        else
        {
            uint16_t* words = reinterpret_cast<uint16_t*>(dst);
            for (int32_t x = 0; x < context.GetWidth(); ++x)
            {
                const uint32_t p = src[x];
                // Each channel loses its low three bits and lands in its field: red 132 << 7 is
                // 0x4200, masked to 0x4000, which is 16 << 10.
                words[x] = uint16_t(((((p >> 16) & 0xFF) << 7) & 0x7C00) | ((((p >> 8) & 0xFF) << 2) & 0x3E0) |
                                    ((p & 0xFF) >> 3));
            }
        }
    }
}

// Runs when cairo drops the surface's user data, and is called directly on the failure paths
// below. The write-back has to come before Release, since releasing the last reference may delete
// the context whose pixels it writes.
void DestroySurfacePixels(void* data)
{
    SSurfacePixels* pixels = static_cast<SSurfacePixels*>(data);
    if (pixels->copy)
    {
        if (pixels->writeBack)
            CopyFromRGB24(pixels->copy, pixels->copyStride, *pixels->context);
        delete[] pixels->copy;
    }
    if (pixels->record)
        pixels->record->Release();
    delete pixels;
}

}  // namespace

// Rows of grey pixels are padded to four bytes: width 5 gives (40 + 31) >> 3 = 8, width 4 gives 7,
// cut down to 4. Depth 1 takes a whole byte per pixel, like depth 8. For depth 16 an odd width is
// padded by one pixel, so 3 pixels take 8 bytes.
int32_t GetBitmapContextStride(int32_t depth, int32_t width)
{
    if (width <= 0)
        return 0;
    const int64_t w = width;
    int64_t stride = 0;
    switch (depth)
    {
    case 1:
    case 8:
        stride = ((8 * w + 31) >> 3) & ~int64_t(3);
        break;
    case 16:
        stride = (w + (w & 1)) * 2;
        break;
    case 24:
    case 32:
        stride = 4 * w;
        break;
    default:
        return 0;
    }
    // Computed in 64 bits, so a width whose stride exceeds 32 bits yields 0 and is refused by the
    // caller's size check.
    return stride > INT32_MAX ? 0 : int32_t(stride);
}

TNativeBitmap CreateNativeBitmapContext(int32_t width, int32_t height, int32_t depth)
{
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return nullptr;
    const int32_t stride = GetBitmapContextStride(depth, width);
    const int64_t bytes = int64_t(stride) * height;
    // A stride of 0, from an unknown depth, ends here too. The byte limit is separate from the
    // side limit: 8192 x 8192 at 32 bits is exactly 256 MiB and passes, while 16384 x 16384 at 32
    // bits would be 1 GiB.
    if (bytes == 0 || bytes > kMaxBitmapBytes)
        return nullptr;
    int32_t bitsPerPixel = 32;
    CNativeBitmapContext::ELayout layout = CNativeBitmapContext::kARGB32;
    if (depth == 1 || depth == 8)
    {
        bitsPerPixel = 8;
        layout = CNativeBitmapContext::kGrey8;
    }
    else if (depth == 16)
    {
        bitsPerPixel = 16;
        layout = CNativeBitmapContext::kXRGB1555;
    }
    else if (depth == 24)
        layout = CNativeBitmapContext::kXRGB32;
    uint8_t* pixels = new (std::nothrow) uint8_t[size_t(bytes)]();
    if (!pixels)
        return nullptr;
    return new CNativeBitmapContext(pixels, width, height, stride, bitsPerPixel, layout);
}

void ReleaseNativeBitmapContext(TNativeBitmap context) { delete context; }

TSharedNativeBitmap* CreateSharedNativeBitmap(TNativeBitmap context)
{
    return new TSharedNativeBitmap(context, &ReleaseNativeBitmapContext);
}

cairo_surface_t* CreateCairoSurfaceForNativeBitmap(TNativeBitmap context, TSharedNativeBitmap* record, bool writeBack)
{
    if (!context)
        return nullptr;
    // The record stays null until the end, so DestroySurfacePixels can clean up a failed attempt
    // without releasing anything.
    SSurfacePixels* pixels = new SSurfacePixels{context, nullptr, nullptr, 0, writeBack};
    cairo_surface_t* surface = nullptr;
    const CNativeBitmapContext::ELayout layout = context->GetLayout();
    if (layout == CNativeBitmapContext::kARGB32 || layout == CNativeBitmapContext::kXRGB32)
    {
        surface = cairo_image_surface_create_for_data(
            context->GetPixels(), layout == CNativeBitmapContext::kARGB32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
            context->GetWidth(), context->GetHeight(), context->GetStride());
    }
    else
    {
        pixels->copyStride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, context->GetWidth());
        pixels->copy = new (std::nothrow) uint8_t[size_t(int64_t(pixels->copyStride) * context->GetHeight())];
        if (pixels->copy)
        {
            CopyToRGB24(*context, pixels->copy, pixels->copyStride);
            surface = cairo_image_surface_create_for_data(pixels->copy, CAIRO_FORMAT_RGB24, context->GetWidth(),
                                                          context->GetHeight(), pixels->copyStride);
        }
    }
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        if (surface)
            cairo_surface_destroy(surface);
        // Nothing has been drawn, so the block must not be rewritten from the copy.
        pixels->writeBack = false;
        DestroySurfacePixels(pixels);
        return nullptr;
    }
    // From here on the surface owns pixels. On failure cairo has not taken it, so it is freed by
    // hand, after the surface that points into its copy.
    if (cairo_surface_set_user_data(surface, &s_PixelsKey, pixels, &DestroySurfacePixels) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        pixels->writeBack = false;
        DestroySurfacePixels(pixels);
        return nullptr;
    }
    // Only now, so that a failure above cannot release a reference it never took.
    pixels->record = record;
    if (record)
        record->AddRef();
    if (!pixels->copy)
        cairo_surface_set_user_data(surface, &s_InPlaceKey, context, nullptr);
    return surface;
}

TNativeBitmap GetNativeBitmapOfSurface(cairo_surface_t* surface)
{
    if (!surface)
        return nullptr;
    // Cairo returns null for a key that was never set, which covers surfaces drawn through a copy
    // and those made elsewhere.
    return static_cast<TNativeBitmap>(cairo_surface_get_user_data(surface, &s_InPlaceKey));
}

}  // namespace Tarsk::Graphics
