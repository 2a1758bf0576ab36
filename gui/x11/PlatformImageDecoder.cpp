// GIF and BMP files through gdk-pixbuf, each by the one loader of its format, from bytes read once. gdk-pixbuf
// would otherwise pick a loader by the content, SVG and every other format it knows among them. The loader's
// size-prepared signal comes once it has read the header and before it allocates the picture: the size is
// asked from the gate there, and a refused one stops the loader (a size of 0 x 0 makes no picture).

#include <algorithm>
#include <cstring>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "gui/graphics/ImageDecoders.h"
#include "gui/graphics/ImageFile.h"

namespace Tarsk::Graphics
{

namespace
{

struct SPixbufLoad
{
    CImageSizeGate* gate;
    bool refused = false;
};

void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data)
{
    auto* load = static_cast<SPixbufLoad*>(data);
    if (load->gate->Allow(width, height))
        return;
    load->refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// The picture the named loader makes of the bytes, or null.
GdkPixbuf* Decode(const char* loaderName, std::string& bytes, CImageSizeGate& gate)
{
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loaderName, &error);
    if (error)
        g_error_free(error);
    if (!loader)
        return nullptr;
    SPixbufLoad load{&gate};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &load);
    error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
    if (error)
    {
        if (!load.refused)
            gate.SetProblem(std::string("the image cannot be decoded: ") + error->message);
        g_error_free(error);
        error = nullptr;
    }
    // The file's bytes are not held beside the picture and its copy (a BMP's are as large as its pixels).
    std::string().swap(bytes);
    ok = gdk_pixbuf_loader_close(loader, &error) && ok;
    if (error)
    {
        if (!load.refused)
            gate.SetProblem(std::string("the image cannot be decoded: ") + error->message);
        g_error_free(error);
    }
    GdkPixbuf* pixbuf = ok && !load.refused ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf)
        g_object_ref(pixbuf);
    g_signal_handlers_disconnect_by_data(loader, &load);
    g_object_unref(loader);
    return pixbuf;
}

void ReleasePixbuf(void* pixbuf)
{
    g_object_unref(static_cast<GdkPixbuf*>(pixbuf));
}

// R, G, B (and A) bytes become premultiplied words, stored as B, G, R, A. A picture of four bytes a pixel is
// turned where it lies and kept by the context (GIF files, BMP files with alpha or runs); one of three is
// copied. The picture has the size the gate allowed, or none is made.
TNativeBitmap ToContext(GdkPixbuf* pixbuf, const CImageSizeGate& gate, bool& hasAlpha)
{
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int32_t width = gdk_pixbuf_get_width(pixbuf);
    const int32_t height = gdk_pixbuf_get_height(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        !(channels == 3 || (channels == 4 && alpha)) || !gate.WasAllowed() || width != gate.GetWidth() ||
        height != gate.GetHeight() || int64_t(rowstride) < int64_t(width) * channels)
        return nullptr;
    TNativeBitmap context = nullptr;
    if (channels == 4 && rowstride % 4 == 0)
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
        const guchar* p = source + size_t(y) * size_t(rowstride);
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
            words[x] = (a << 24) | (((r * a + 127) / 255) << 16) | (((g * a + 127) / 255) << 8) | ((b * a + 127) / 255);
        }
    }
    return context;
}

}  // namespace

TNativeBitmap DecodeWithPixbufLoader(const char* loaderName, std::string& bytes, CImageSizeGate& gate, bool& hasAlpha)
{
    hasAlpha = false;
    GdkPixbuf* pixbuf = Decode(loaderName, bytes, gate);
    if (!pixbuf)
        return nullptr;
    TNativeBitmap context = ToContext(pixbuf, gate, hasAlpha);
    g_object_unref(pixbuf);
    if (!context)
        hasAlpha = false;
    return context;
}

}  // namespace Tarsk::Graphics
