// The platform's image decoder: JPEG files through libjpeg (its scans bounded), GIF, BMP and TIFF files
// through gdk-pixbuf, each by the one loader of its format, from bytes read here. gdk-pixbuf would otherwise
// pick a loader by the content, SVG and every other format it knows among them. A GIF is handed over up to
// the end of its first image: an animation's later frames would each cost a whole picture.

#include <algorithm>
#include <cstring>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/ConfinedFile.h"
#include "gui/graphics/ImageFile.h"

namespace Tarsk::Graphics
{

namespace
{

// The picture the named loader makes of the bytes, or null.
GdkPixbuf* Decode(const char* loaderName, const std::string& bytes)
{
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loaderName, &error);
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

void ReleasePixbuf(void* pixbuf)
{
    g_object_unref(static_cast<GdkPixbuf*>(pixbuf));
}

// R, G, B (and A) bytes become premultiplied words, stored as B, G, R, A. The TIFF loader hands over what
// libtiff's RGBA reading gives, colours already multiplied by their alpha: those are only kept within it.
// A picture of four bytes a pixel is turned where it lies and kept by the context (GIF, TIFF and BMP files
// with alpha or runs); one of three is copied.
TNativeBitmap ToContext(GdkPixbuf* pixbuf, bool premultiplied, bool& hasAlpha)
{
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int32_t width = gdk_pixbuf_get_width(pixbuf);
    const int32_t height = gdk_pixbuf_get_height(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        !(channels == 3 || (channels == 4 && alpha)) || !IsDecodableImageSize(width, height))
        return nullptr;
    TNativeBitmap context = nullptr;
    if (channels == 4 && rowstride % 4 == 0 && rowstride >= width * 4)
    {
        g_object_ref(pixbuf);
        context = new CNativeBitmapContext(gdk_pixbuf_get_pixels(pixbuf), width, height, rowstride, 32,
                                           CNativeBitmapContext::kARGB32, &ReleasePixbuf, pixbuf);
    }
    else
        context = CreateNativeBitmapContext(width, height, 32);
    if (!context)
        return nullptr;
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    for (int32_t y = 0; y < height; ++y)
    {
        const guchar* p = source + size_t(y) * rowstride;
        uint32_t* words = reinterpret_cast<uint32_t*>(context->GetPixels() + size_t(y) * context->GetStride());
        for (int32_t x = 0; x < width; ++x, p += channels)
        {
            // Read whole before the word is written over them.
            const uint32_t r = p[0];
            const uint32_t g = p[1];
            const uint32_t b = p[2];
            const uint32_t a = channels == 4 ? p[3] : 255;
            if (a != 255)
                hasAlpha = true;
            if (premultiplied)
                words[x] = (a << 24) | (std::min(r, a) << 16) | (std::min(g, a) << 8) | std::min(b, a);
            else
                words[x] = (a << 24) | (((r * a + 127) / 255) << 16) | (((g * a + 127) / 255) << 8) |
                           ((b * a + 127) / 255);
        }
    }
    return context;
}

}  // namespace

TNativeBitmap LoadImageWithPlatformDecoder(const char* filePath, bool& hasAlpha)
{
    hasAlpha = false;
    if (!filePath || !*filePath)
        return nullptr;
    std::string bytes;
    std::string readError;
    if (!System::ReadResolvedFile(filePath, kMaxImageFileSize, bytes, readError))
        return nullptr;
    // The header's size is checked before anything is decoded, on the very bytes that are decoded.
    SImageFileInfo info;
    if (!ReadImageInfo(bytes, info) || !IsDecodableImageSize(info.width, info.height))
        return nullptr;
    const char* loader = nullptr;
    switch (info.format)
    {
        case EImageFormat::kJPEG:
            return DecodeJPEG(bytes, &info);
        case EImageFormat::kGIF:
            loader = "gif";
            bytes.resize(size_t(info.firstImageEnd));
            bytes += ';';  // the trailer
            break;
        case EImageFormat::kBMP:
            loader = "bmp";
            break;
        case EImageFormat::kTIFF:
            loader = "tiff";
            break;
        default:
            return nullptr;
    }
    GdkPixbuf* pixbuf = Decode(loader, bytes);
    // The file's bytes are not held beside the picture and its copy (a BMP's are as large as its pixels).
    std::string().swap(bytes);
    if (!pixbuf)
        return nullptr;
    TNativeBitmap context = ToContext(pixbuf, info.format == EImageFormat::kTIFF, hasAlpha);
    g_object_unref(pixbuf);
    if (!context)
        hasAlpha = false;
    return context;
}

}  // namespace Tarsk::Graphics
