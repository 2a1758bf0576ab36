// Native fonts over fontconfig: patterns matched in a fontconfig configuration of the toolkit's own,
// so that font files the toolkit registers never reach the host's configuration.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include "gui/graphics/Font.h"
#include "gui/graphics/NativeFont.h"

namespace Tarsk::Graphics
{

namespace
{

// A configuration of our own (fontconfig's current one belongs to the host), built on first use and
// destroyed with the module's static objects, so that a module the host unloads leaves none behind.
struct SFontConfig
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    std::vector<std::string> loadedFiles;

    SFontConfig() = default;
    SFontConfig(const SFontConfig&) = delete;
    SFontConfig& operator=(const SFontConfig&) = delete;
    ~SFontConfig()
    {
        if (config)
            FcConfigDestroy(config);
    }
};

SFontConfig& GetFontConfig()
{
    static SFontConfig s_config;
    return s_config;
}

bool IsAscii(const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p >= 0x80)
            return false;
    return true;
}

TNativeFont MatchFont(FcPattern* pattern)
{
    FcConfig* config = GetFontConfig().config;
    if (!config)
    {
        FcPatternDestroy(pattern);
        return nullptr;
    }
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (match)
    {
        // The description's quality decides the rendering, not the configuration.
        FcPatternDel(match, FC_ANTIALIAS);
        FcPatternDel(match, FC_RGBA);
    }
    return match;
}

}  // namespace

TNativeFont CreateNativeFont(const IFontDescription& description)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return nullptr;
    const char* face = description.GetFaceName();
    if (face && *face)
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
    const int32_t points = description.GetSize() == 0 ? 0 : GetFontSizeInPoints(description);
    if (points > 0)
        FcPatternAddDouble(pattern, FC_SIZE, points);
    if (description.IsItalic())
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
    if (description.GetWeight() == 700)
        FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    return MatchFont(pattern);
}

TNativeFont RetainNativeFont(TNativeFont font)
{
    if (font)
        FcPatternReference(font);
    return font;
}

void ReleaseNativeFont(TNativeFont font)
{
    if (font)
        FcPatternDestroy(font);
}

void ReadFontDescription(TNativeFont font, IFontDescription& description)
{
    description.SetUnderline(false);
    description.SetExtraStyle(false);
    description.SetQuality(2);
    description.SetFaceName("");
    if (!font)
        return;
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family &&
        IsAscii(reinterpret_cast<const char*>(family)))
        description.SetFaceName(reinterpret_cast<const char*>(family));
    double size = 0.0;
    if (FcPatternGetDouble(font, FC_SIZE, 0, &size) != FcResultMatch)
        size = 0.0;
    description.SetSize(int32_t(size + 0.5), true);
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    description.SetItalic(slant != FC_SLANT_ROMAN);
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    description.SetWeight(weight >= FC_WEIGHT_BOLD ? 700 : 400);
}

double GetContextFontSize(TNativeFont font, TNativeContext /*context*/)
{
    double size = 0.0;
    if (!font || FcPatternGetDouble(font, FC_SIZE, 0, &size) != FcResultMatch)
        return 0.0;
    return size;
}

TNativeFont GetSystemUIFont()
{
    // Built after the configuration it matches in, so let go of before it.
    struct SSystemFont
    {
        TNativeFont font = nullptr;
        SSystemFont()
        {
            CFontDescription description;
            description.SetFaceName("sans-serif");
            description.SetSize(13, true);
            font = CreateNativeFont(description);
        }
        SSystemFont(const SSystemFont&) = delete;
        SSystemFont& operator=(const SSystemFont&) = delete;
        ~SSystemFont() { ReleaseNativeFont(font); }
    };
    static SSystemFont s_font;
    return RetainNativeFont(s_font.font);
}

cairo_font_face_t* CreateCairoFontFace(TNativeFont font)
{
    if (!font)
        return nullptr;
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(font);
    if (!face)
        return nullptr;
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS)
    {
        cairo_font_face_destroy(face);
        return nullptr;
    }
    return face;
}

bool LoadFontFile(const char* filePath)
{
    if (!filePath || !*filePath)
        return false;
    SFontConfig& fonts = GetFontConfig();
    if (!fonts.config)
        return false;
    // Only files that FreeType reads as fonts are registered.
    int count = 0;
    FcPattern* query = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(filePath), 0, nullptr, &count);
    if (!query)
        return false;
    FcPatternDestroy(query);
    if (!FcConfigAppFontAddFile(fonts.config, reinterpret_cast<const FcChar8*>(filePath)))
        return false;
    fonts.loadedFiles.push_back(filePath);
    return true;
}

void UnloadFontFile(const char* filePath)
{
    if (!filePath || !*filePath)
        return;
    SFontConfig& fonts = GetFontConfig();
    auto it = std::find(fonts.loadedFiles.begin(), fonts.loadedFiles.end(), std::string(filePath));
    if (it == fonts.loadedFiles.end() || !fonts.config)
        return;
    fonts.loadedFiles.erase(it);
    FcConfigAppFontClear(fonts.config);
    for (const std::string& file : fonts.loadedFiles)
        FcConfigAppFontAddFile(fonts.config, reinterpret_cast<const FcChar8*>(file.c_str()));
}

}  // namespace Tarsk::Graphics
