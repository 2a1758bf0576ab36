// JPEG files are decoded by gdk-pixbuf's JPEG loader alone, from bytes read here: gdk-pixbuf would
// otherwise pick a loader by the content, SVG and every other format it knows among them.

#include <cstring>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/ConfinedFile.h"
#include "gui/graphics/ImageFile.h"

namespace Tarsk::Graphics
{

namespace
{

// The JPEG loader's picture of the bytes, or null.
GdkPixbuf* DecodeJpeg(const std::string& bytes)
{
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", &error);
    if (error)
        g_error_free(error);
    if (!loader)
        return nullptr;
    error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
    if (error)
    {
        g_error_free(error);
        error = nullptr;
    }
    ok = gdk_pixbuf_loader_close(loader, &error) && ok;
    if (error)
        g_error_free(error);
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf)
        g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

}  // namespace

TNativeBitmap LoadImageWithPlatformDecoder(const char* filePath, bool& hasAlpha)
{
    hasAlpha = false;
    if (!filePath || !*filePath)
        return nullptr;
    // The header's size is checked before anything is decoded.
    SImageFileInfo info;
    if (!ReadImageFileInfo(filePath, info) || info.format != EImageFormat::kJPEG ||
        !IsDecodableImageSize(info.width, info.height))
        return nullptr;
    std::string bytes;
    std::string readError;
    if (!System::ReadResolvedFile(filePath, kMaxImageFileSize, bytes, readError))
        return nullptr;
    GdkPixbuf* pixbuf = DecodeJpeg(bytes);
    if (!pixbuf)
        return nullptr;
    if (!IsDecodableImageSize(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)))
    {
        g_object_unref(pixbuf);
        return nullptr;
    }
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
