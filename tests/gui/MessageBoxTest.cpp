#include "gui/x11/X11MessageBox.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <string>

#include "tests/support/XvfbServer.h"

using Tarsk::GUI::CMessageBoxSettings;
using Tarsk::GUI::Private::CX11MessageBox;

namespace
{

// Paints the box into an image and, when pictures are asked for, writes it out for a person to look at.
cairo_surface_t* Render(const CX11MessageBox& box, const char* name)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.GetSize().width, box.GetSize().height);
    cairo_t* cr = cairo_create(surface);
    box.Draw(cr);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS) << name;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (const char* folder = TarskTest::GetPngOutputFolder())
        cairo_surface_write_to_png(surface, (std::string(folder) + "/" + name + ".png").c_str());
    return surface;
}

uint32_t PixelAt(cairo_surface_t* surface, int x, int y)
{
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
}

}  // namespace

TEST(MessageBoxLayout, Pictures)
{
    CMessageBoxSettings settings;
    settings.title = "Save changes to \"Crunch Lead\" before closing?";
    settings.text = "Your changes will be lost if you don't save them. The preset stays as it was when it was last "
                    "stored.\nChoose Cancel to keep editing.";
    settings.buttons[0] = "Save";
    settings.buttons[1] = "Don't Save";
    settings.buttons[2] = "Cancel";
    settings.buttonCount = 3;
    settings.type = CMessageBoxSettings::kTypeWarning;
    CX11MessageBox box(settings);
    box.Layout(1024);
    cairo_surface_destroy(Render(box, "MessageBox_Warning"));

    CMessageBoxSettings error;
    error.title = "The skin could not be loaded";
    error.text = "Line 12: unknown element \"WIDGETT\".";
    error.type = CMessageBoxSettings::kTypeError;
    CX11MessageBox errorBox(error);
    errorBox.Layout(1024);
    cairo_surface_destroy(Render(errorBox, "MessageBox_Error"));

    CMessageBoxSettings info;
    info.title = "Information";
    info.text = "averyveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryveryverylongword";
    info.buttons[0] = "One";
    info.buttons[1] = "Two";
    info.buttons[2] = "Three";
    info.buttons[3] = "Four with a rather long title that goes on";
    info.buttonCount = 4;
    CX11MessageBox infoBox(info);
    infoBox.SetShowFocus(true);
    infoBox.SetFocusedButton(2);
    infoBox.Layout(1024);
    cairo_surface_destroy(Render(infoBox, "MessageBox_Info"));
}
