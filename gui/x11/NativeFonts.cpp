// Native fonts over fontconfig: patterns matched in a fontconfig configuration of the toolkit's own,
// so that font files the toolkit registers never reach the host's configuration.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include "core/ConfinedFile.h"
#include "gui/graphics/Font.h"
#include "gui/graphics/NativeFont.h"

namespace Tarsk::Graphics
{

namespace
{

// Font files larger than this are not read.
constexpr int64_t kMaxFontFileSize = int64_t(64) << 20;

// A configuration of our own (fontconfig's current one belongs to the host), built on first use and
// destroyed with the module's static objects, so that a module the host unloads leaves none behind.
// Fontconfig and FreeType open a registered font by its name, whenever they need it: a font file is read once,
// as the caller checked it, and what they open is a copy in a folder of our own (mode 0700), which nothing done
// to the original file afterwards reaches.
struct SLoadedFont
{
    std::string file;  // as the caller named it
    std::string copy;
};

struct SFontConfig
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    std::vector<SLoadedFont> loadedFiles;
    std::string copiesFolder;  // made on first use
    unsigned copies = 0;

    SFontConfig() = default;
    SFontConfig(const SFontConfig&) = delete;
    SFontConfig& operator=(const SFontConfig&) = delete;
    ~SFontConfig()
    {
        if (config)
            FcConfigDestroy(config);
        for (const SLoadedFont& font : loadedFiles)
            unlink(font.copy.c_str());
        if (!copiesFolder.empty())
            rmdir(copiesFolder.c_str());
    }
};

// A private copy of the font's bytes; false when none can be made.
bool CopyFont(SFontConfig& fonts, const std::string& bytes, std::string& copy)
{
    if (fonts.copiesFolder.empty())
    {
        const char* temporary = std::getenv("TMPDIR");
        std::string pattern = std::string(temporary && temporary[0] == '/' ? temporary : "/tmp") + "/tarsk-fonts-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return false;
        fonts.copiesFolder = pattern;
    }
    copy = fonts.copiesFolder + "/" + std::to_string(++fonts.copies) + ".font";
    const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += size_t(written);
    }
    const bool ok = close(fd) == 0 && done == bytes.size();
    if (!ok)
        unlink(copy.c_str());
    return ok;
}

SFontConfig& GetFontConfig()
{
    static SFontConfig s_config;
    return s_config;
}

// The cairo faces made for patterns, kept for the patterns' next use: making a face resolves the pattern's
// font file again, a look at the file system each time, and every text drawn sets its font. A few dozen
// distinct fonts at most are in use at once; past that the faces are made anew. Emptied when a registered
// font file goes, so that no face of it stays alive here.
struct SFaceCache
{
    static constexpr size_t kMaxFaces = 64;
    std::mutex lock;
    std::vector<std::pair<FcPattern*, cairo_font_face_t*>> faces;  // each holds a reference of both

    SFaceCache() = default;
    SFaceCache(const SFaceCache&) = delete;
    SFaceCache& operator=(const SFaceCache&) = delete;
    ~SFaceCache() { Clear(); }

    cairo_font_face_t* Find(FcPattern* pattern)
    {
        for (const auto& entry : faces)
            if (entry.first == pattern)
                return entry.second;
        for (const auto& entry : faces)
            if (FcPatternEqual(entry.first, pattern))
                return entry.second;
        return nullptr;
    }
    void Add(FcPattern* pattern, cairo_font_face_t* face)
    {
        if (faces.size() >= kMaxFaces)
            Clear();
        FcPatternReference(pattern);
        faces.emplace_back(pattern, cairo_font_face_reference(face));
    }
    void Clear()
    {
        for (const auto& entry : faces)
        {
            cairo_font_face_destroy(entry.second);
            FcPatternDestroy(entry.first);
        }
        faces.clear();
    }
};

SFaceCache& GetFaceCache()
{
    static SFaceCache s_cache;
    return s_cache;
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
    SFaceCache& cache = GetFaceCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    if (cairo_font_face_t* face = cache.Find(font))
        return cairo_font_face_reference(face);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(font);
    if (!face)
        return nullptr;
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS)
    {
        cairo_font_face_destroy(face);
        return nullptr;
    }
    cache.Add(font, face);
    return face;
}

bool LoadFontFile(const char* filePath)
{
    if (!filePath || !*filePath)
        return false;
    SFontConfig& fonts = GetFontConfig();
    if (!fonts.config)
        return false;
    std::string bytes;
    std::string error;
    std::string copy;
    if (!System::ReadResolvedFile(filePath, kMaxFontFileSize, bytes, error) || !CopyFont(fonts, bytes, copy))
        return false;
    // Only files that FreeType reads as fonts are registered.
    int count = 0;
    FcPattern* query = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(copy.c_str()), 0, nullptr, &count);
    if (query)
        FcPatternDestroy(query);
    if (!query || !FcConfigAppFontAddFile(fonts.config, reinterpret_cast<const FcChar8*>(copy.c_str())))
    {
        unlink(copy.c_str());
        return false;
    }
    fonts.loadedFiles.push_back({filePath, copy});
    return true;
}

void UnloadFontFile(const char* filePath)
{
    if (!filePath || !*filePath)
        return;
    SFontConfig& fonts = GetFontConfig();
    auto it = std::find_if(fonts.loadedFiles.begin(), fonts.loadedFiles.end(),
                           [filePath](const SLoadedFont& font) { return font.file == filePath; });
    if (it == fonts.loadedFiles.end() || !fonts.config)
        return;
    const std::string copy = it->copy;
    fonts.loadedFiles.erase(it);
    {
        SFaceCache& cache = GetFaceCache();
        std::lock_guard<std::mutex> hold(cache.lock);
        cache.Clear();
    }
    FcConfigAppFontClear(fonts.config);
    for (const SLoadedFont& font : fonts.loadedFiles)
        FcConfigAppFontAddFile(fonts.config, reinterpret_cast<const FcChar8*>(font.copy.c_str()));
    // A face opened from the copy keeps its own mapping of it.
    unlink(copy.c_str());
}

}  // namespace Tarsk::Graphics
