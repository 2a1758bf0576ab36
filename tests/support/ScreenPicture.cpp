/*
 * Copies pixels from the X server into a cairo image and writes that image as a PNG file. The
 * window variant asks the server for the window's size and hands over to the area variant, which
 * builds the path and calls the writer. Both return without drawing anything when no picture
 * folder is set.
 */
#include "tests/support/ScreenPicture.h"

#include <cairo.h>
#include <cstdint>

#include "tests/support/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace TarskTest
{

bool WriteAreaPng(Display* display, unsigned long drawable, int x, int y, int width, int height,
                  const std::string& path)
{
    if (!display || !drawable || width <= 0 || height <= 0)
        return false;
    XImage* image = XGetImage(display, drawable, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    // Cairo gives the stride in bytes and may pad the rows; divided by 4 it counts 32-bit pixels,
    // as the index below needs.
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            data[row * stride + column] = uint32_t(XGetPixel(image, column, row) & 0xFFFFFF);
    // Tells cairo that the pixels were changed behind its back, which it requires before it reads
    // the surface again.
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    XDestroyImage(image);
    return written;
}

void SaveAreaPicture(Display* display, unsigned long drawable, int x, int y, int width, int height,
                     const std::string& name)
{
    if (const char* folder = GetPngOutputFolder())
        WriteAreaPng(display, drawable, x, y, width, height, std::string(folder) + "/" + name + ".png");
}

void SaveWindowPicture(Display* display, unsigned long window, const std::string& name)
{
    XWindowAttributes attributes{};
    if (GetPngOutputFolder() && display && window && XGetWindowAttributes(display, window, &attributes))
        SaveAreaPicture(display, window, 0, 0, attributes.width, attributes.height, name);
}

}  // namespace TarskTest
