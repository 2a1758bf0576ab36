/*
 * Gives the drawing tests a private environment and a canvas to draw on. A static object points
 * the home, cache and font settings at test folders during static initialisation and deletes the
 * temporary home at exit. CCanvas pairs a bitmap with a surface, flushes before pixels are read,
 * and saves pictures to the folder chosen by GetPictureFolder.
 */
#include "tests/gui/GraphicsTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "gui/graphics/CairoBridges.h"
#include "gui/graphics/DrawUtils.h"

namespace TarskTest
{

namespace
{

// Fonts come from the test data's fontconfig file, and nothing may reach the real home folder.
struct CEnvironment
{
    CEnvironment()
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char folder[] = "/tmp/tarsk-gui-tests-XXXXXX";
        if (mkdtemp(folder))
        {
            home = folder;
            setenv("HOME", folder, 1);
            setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
            setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        }
        setenv("FONTCONFIG_FILE", TARSK_TEST_DATA_DIR "/gui/fonts.conf", 1);
    }
    // Pictures stay only in a folder named by TARSK_TEST_PNG_DIR.
    ~CEnvironment()
    {
        std::error_code error;
        // The home is empty if mkdtemp failed, and then there is nothing to delete. The error_code
        // form keeps a failed removal from throwing out of the destructor.
        if (!home.empty())
            std::filesystem::remove_all(home, error);
    }
    std::string home;
};

CEnvironment s_Environment;

}  // namespace

std::string GetPictureFolder()
{
    const char* folder = std::getenv("TARSK_TEST_PNG_DIR");
    // A variable that is set but empty counts as not set.
    std::string path = folder && *folder ? folder : s_Environment.home + "/pictures";
    // The result is ignored because the folder usually exists from an earlier call. Parent folders
    // are not created.
    mkdir(path.c_str(), 0755);
    return path;
}

CCanvas::CCanvas(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b)
    : bitmap(width, height, 32), surface(bitmap.CreateDrawSurface())
{
    if (surface)
    {
        Tarsk::Graphics::DrawUtils::SetSourceColor(*surface, Tarsk::Graphics::CRGBColor(r, g, b), 1.0);
        surface->Paint();
    }
}

// The surface draws on the bitmap, so it goes first; the bitmap member is destroyed after this
// body.
CCanvas::~CCanvas() { delete surface; }

uint32_t CCanvas::Pixel(int32_t x, int32_t y)
{
    if (surface)
        surface->Flush();
    // The stride counts bytes, so the row is found before the cast to 32-bit pixels.
    const uint8_t* row = static_cast<const uint8_t*>(bitmap.GetPixels()) + int64_t(y) * bitmap.GetStride();
    return reinterpret_cast<const uint32_t*>(row)[x];
}

void CCanvas::Save(const char* name)
{
    if (surface)
        surface->Flush();
    const std::string base = GetPictureFolder() + "/" + name;
    Tarsk::Graphics::SaveImageFile(&bitmap, (base + ".png").c_str());
    // A copy enlarged 8 times, pixel for pixel, to look at single pixels.
    const Tarsk::Core::C2DSize size = bitmap.GetSize();
    cairo_surface_t* source = Tarsk::Graphics::CreateCairoSurfaceForBitmap(&bitmap, nullptr);
    cairo_surface_t* zoomed = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width * 8, size.height * 8);
    cairo_t* cr = cairo_create(zoomed);
    cairo_scale(cr, 8, 8);
    cairo_set_source_surface(cr, source, 0, 0);
    // The filter belongs to the current source pattern, so it must be set after the source.
    // Without it the enlarged pixels would be blurred.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(zoomed, (base + "-x8.png").c_str());
    cairo_surface_destroy(zoomed);
    cairo_surface_destroy(source);
}

}  // namespace TarskTest
