/*
 * Sets up the process environment for the zoomed-widget tests and implements the bitmap they draw
 * on. A static object points the home and font settings at test locations before main runs and
 * removes its folder at exit. Drawing goes through the picture's surface, which is flushed before
 * pixels are read or saved.
 */
#include "tests/widgets/ZoomedWidgetsTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "gui/graphics/CairoBridges.h"
#include "gui/graphics/DrawUtils.h"

namespace ZoomedWidgetsTest
{

namespace
{

// Fonts come from the test data's fontconfig file (DejaVu only), and nothing reaches the real home folder.
struct CEnvironment
{
    CEnvironment()
    {
        char folder[] = "/tmp/tarsk-zoomed-widgets-XXXXXX";
        // mkdtemp fills in the X characters in place, so the array holds the real path afterwards.
        // If it fails, home stays empty and HOME is left as it was.
        if (mkdtemp(folder))
        {
            home = folder;
            setenv("HOME", folder, 1);
            setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
            setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        }
        setenv("FONTCONFIG_FILE", TARSK_TEST_DATA_DIR "/gui/fonts.conf", 1);
    }
    ~CEnvironment()
    {
        std::error_code error;
        if (!home.empty())
            std::filesystem::remove_all(home, error);
    }
    std::string home;
};

CEnvironment s_Environment;

std::string PictureFolder()
{
    const char* folder = std::getenv("TARSK_TEST_PNG_DIR");
    // An empty variable counts as unset.
    std::string path = folder && *folder ? folder : s_Environment.home + "/pictures";
    mkdir(path.c_str(), 0755);
    return path;
}

}  // namespace

CPicture::CPicture(int32_t width, int32_t height, bool opaqueWhite)
    : bitmap(width, height, 32), surface(bitmap.CreateDrawSurface())
{
    if (surface && opaqueWhite)
    {
        Tarsk::Graphics::DrawUtils::SetSourceColor(*surface, Tarsk::Graphics::CRGBColor(255, 255, 255), 1.0);
        surface->Paint();
    }
}

CPicture::~CPicture()
{
    // Runs before the bitmap member is destroyed, so the surface never outlives the pixels it
    // draws on.
    delete surface;
}

uint32_t CPicture::Pixel(int32_t x, int32_t y)
{
    if (surface)
        surface->Flush();
    return BitmapPixel(bitmap, x, y);
}

void CPicture::Save(const char* name)
{
    if (surface)
        surface->Flush();
    Tarsk::Graphics::SaveImageFile(&bitmap, (PictureFolder() + "/" + name + ".png").c_str());
}

uint32_t BitmapPixel(const Tarsk::Graphics::IBitmap& bitmap, int32_t x, int32_t y)
{
    const auto* pDib = dynamic_cast<const Tarsk::Graphics::CDIBBitmap*>(&bitmap);
    // Other bitmap types are taken as tightly packed, at four bytes a pixel.
    const int32_t stride = pDib ? pDib->GetStride() : bitmap.GetSize().width * 4;
    const uint8_t* row = static_cast<const uint8_t*>(bitmap.GetPixels()) + int64_t(y) * stride;
    return reinterpret_cast<const uint32_t*>(row)[x];
}

}  // namespace ZoomedWidgetsTest
