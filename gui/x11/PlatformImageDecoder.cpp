// Images other than PNG files are decoded by gdk-pixbuf.

#include <cstring>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "gui/graphics/ImageFile.h"

namespace Tarsk::Graphics
{

TNativeBitmap LoadImageWithPlatformDecoder(const char* filePath, bool& hasAlpha)
{
    hasAlpha = false;
    if (!filePath || !*filePath)
        return nullptr;
    // The header's size is checked before anything is decoded.
    gint width = 0;
    gint height = 0;
    if (!gdk_pixbuf_get_file_info(filePath, &width, &height) || width <= 0 || height <= 0 ||
        width > kMaxBitmapSide || height > kMaxBitmapSide)
        return nullptr;
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(filePath, &error);
    if (error)
        g_error_free(error);
    if (!pixbuf)
        return nullptr;
    TNativeBitmap context = nullptr;
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
        (channels == 3 || (channels == 4 && alpha)))
        context = CreateNativeBitmapContext(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), 32);
    if (context)
    {
        const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
        const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
        for (int32_t y = 0; y < context->GetHeight(); ++y)
        {
            const guchar* p = source + size_t(y) * rowstride;
            uint32_t* words = reinterpret_cast<uint32_t*>(context->GetPixels() + size_t(y) * context->GetStride());
            for (int32_t x = 0; x < context->GetWidth(); ++x, p += channels)
            {
                const uint32_t a = channels == 4 ? p[3] : 255;
                words[x] = (a << 24) | (((p[0] * a + 127) / 255) << 16) | (((p[1] * a + 127) / 255) << 8) |
                           ((p[2] * a + 127) / 255);
            }
        }
    }
    g_object_unref(pixbuf);
    return context;
}

}  // namespace Tarsk::Graphics
