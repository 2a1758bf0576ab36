/*
 * Checks font descriptions, the native fonts made from them, text measured and drawn through the
 * Cairo surface, and font files loaded at run time. A description acts as the key: CFontManager
 * hands equal descriptions one counted native font, while CFont makes one of its own and remakes
 * it when its description changes. Drawing tests set a font on a canvas and compare the result
 * with direct cairo calls or with the pixels. The DejaVu families have to be installed, since
 * names, sizes and extents are checked against them.
 */
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gui/graphics/CairoDrawSurface.h"
#include "gui/graphics/DrawUtils.h"
#include "gui/graphics/Font.h"
#include "tests/gui/GraphicsTestSupport.h"

using namespace Tarsk::Graphics;
using TarskTest::CCanvas;

namespace
{

// Only the font file test uses this path; the other tests find their faces by name. symlink does
// not check its target, so a file missing here shows up in that test's matches rather than as a
// failed link.
const char* const kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";

// The size is in points when points is true and in pixels otherwise. Quality, underline and extra
// style keep their defaults.
CFontDescription Description(const char* face, int32_t size, bool points, int32_t weight = 400, bool italic = false)
{
    CFontDescription d;
    d.SetFaceName(face);
    d.SetSize(size, points);
    d.SetWeight(weight);
    d.SetItalic(italic);
    return d;
}

// Target for a change listener; the count tells how many notifications arrived, not which field
// changed.
struct CFontCounter
{
    void Count() { ++count; }
    int count = 0;
};

}  // namespace

TEST(FontDescriptionTest, KeyComparesFaceWeightItalicAndSizeInPoints)
{
    // Pixels become points by a factor of 3/4, rounded up: 16 gives 12, 15 gives 11.25 and so 12,
    // 17 gives 12.75 and so 13, and 12 gives 9. Face names compare with case, so "dejavu sans" is
    // another key.
    struct
    {
        CFontDescription a, b;
        bool equal;
    } const cases[] = {
        {Description("DejaVu Sans", 16, false), Description("DejaVu Sans", 12, true), true},
        {Description("DejaVu Sans", 15, false), Description("DejaVu Sans", 12, true), true},  // ceil(11.25)
        {Description("DejaVu Sans", 17, false), Description("DejaVu Sans", 12, true), false},
        {Description("DejaVu Sans", 12, false), Description("DejaVu Sans", 12, true), false},
        {Description("DejaVu Sans", 12, true), Description("dejavu sans", 12, true), false},
        {Description("DejaVu Sans", 12, true, 700), Description("DejaVu Sans", 12, true, 400), false},
        {Description("DejaVu Sans", 12, true, 400, true), Description("DejaVu Sans", 12, true), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a.GetFaceName() << " " << c.a.GetSize() << " / " << c.b.GetSize());
        EXPECT_EQ(AreFontDescriptionsEqual(c.a, c.b), c.equal);
        // Equal keys need equal hashes or a lookup would miss them. Unequal keys may share a hash,
        // so nothing is checked for those.
        if (c.equal)
        {
            EXPECT_EQ(HashFontDescription(c.a), HashFontDescription(c.b));
        }
    }
    CFontDescription quality = Description("DejaVu Sans", 12, true);
    // These three settings are not part of the key, so descriptions that differ only here count as
    // equal.
    quality.SetQuality(3);
    quality.SetUnderline(true);
    quality.SetExtraStyle(true);
    EXPECT_TRUE(AreFontDescriptionsEqual(quality, Description("DejaVu Sans", 12, true)));
}

TEST(FontDescriptionTest, SettersNotifyOnlyOnChange)
{
    CFontDescription d;
    EXPECT_STREQ(d.GetFaceName(), "");
    EXPECT_EQ(d.GetQuality(), 1);
    EXPECT_EQ(d.GetWeight(), 400);
    EXPECT_TRUE(d.IsSizeInPoints());
    CFontCounter counter;
    Tarsk::Core::TCommand<CFontCounter> command(&counter, &CFontCounter::Count);
    d.GetChangeEvent().AddListener(command);
    d.SetSize(12, true);
    d.SetSize(12, true);
    EXPECT_EQ(counter.count, 1);
    // The number stays 12, but changing the unit alone counts as a change.
    d.SetSize(12, false);
    EXPECT_EQ(counter.count, 2);
    d.SetFaceName("A");
    d.SetFaceName("A");
    d.SetWeight(700);
    d.SetWeight(700);
    // Two more than before: one for the face and one for the weight, with each repeated call
    // silent.
    EXPECT_EQ(counter.count, 4);
    CFontDescription copy(d);
    // Assigning equal values is silent too.
    d.Assign(copy);
    EXPECT_EQ(counter.count, 4);
    // The setters on the copy must not reach the counter: a copy that took the listeners along
    // would bring the count to 7 instead of 5.
    copy.SetUnderline(true);
    copy.SetItalic(true);
    d.Assign(copy);
    EXPECT_EQ(counter.count, 5) << "one notification for the whole assignment";
    EXPECT_TRUE(d.IsItalic());
    EXPECT_TRUE(d.IsUnderline());
}

TEST(FontManagerTest, EqualDescriptionsShareOneNativeFont)
{
    CFontManager manager;
    CSharedFont pixels(&manager, Description("DejaVu Sans", 16, false));
    CSharedFont points(&manager, Description("DejaVu Sans", 12, true));
    CFontDescription other = Description("DejaVu Sans", 12, true);
    other.SetQuality(3);
    other.SetUnderline(true);
    CSharedFont styled(&manager, other);
    TNativeFont font = pixels.GetNativeFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(points.GetNativeFont(), font);
    // The count is 2 although three shared fonts exist: a use is taken when GetNativeFont is
    // called, not on construction, and styled has not asked yet.
    EXPECT_EQ(manager.GetUseCount(points.GetDescription()), 2);
    EXPECT_EQ(styled.GetNativeFont(), font) << "quality and underline do not count";
    EXPECT_EQ(manager.GetEntriesCount(), 1);
    EXPECT_EQ(manager.GetUseCount(points.GetDescription()), 3);
    // The font was first requested as 16 pixels, and its size is reported in points.
    EXPECT_EQ(GetContextFontSize(font, nullptr), 12.0);
    EXPECT_EQ(points.GetContextFontSize(nullptr), 12.0);
}

TEST(FontManagerTest, ChangingADescriptionMovesToAnotherEntry)
{
    CFontManager manager;
    // Held by pointer so that this user can be destroyed in the middle of the test.
    std::unique_ptr<CSharedFont> first(new CSharedFont(&manager, Description("DejaVu Sans", 12, true)));
    CSharedFont second(*first);
    TNativeFont sans = first->GetNativeFont();
    EXPECT_EQ(second.GetNativeFont(), sans);
    EXPECT_EQ(manager.GetUseCount(second.GetDescription()), 2);

    // Changing the description in place is enough; the following GetNativeFont gives up the use of
    // the old entry and takes one of the new.
    first->GetDescription().SetFaceName("DejaVu Serif");
    TNativeFont serif = first->GetNativeFont();
    EXPECT_NE(serif, sans);
    // One entry for the serif font of first and one for the sans font that second still uses.
    EXPECT_EQ(manager.GetEntriesCount(), 2);
    EXPECT_EQ(manager.GetUseCount(second.GetDescription()), 1);
    EXPECT_EQ(second.GetNativeFont(), sans) << "the other user keeps its font";

    first.reset();
    EXPECT_EQ(manager.GetEntriesCount(), 1) << "the serif entry went with its last user";
    // second is the last user of the sans entry, so moving to the mono face removes that entry and
    // adds another: the total stays 1, and the count for the old description reads 0.
    second.SetDescription(Description("DejaVu Sans Mono", 10, true));
    second.GetNativeFont();
    EXPECT_EQ(manager.GetEntriesCount(), 1);
    EXPECT_EQ(manager.GetUseCount(Description("DejaVu Sans", 12, true)), 0);

    // Unknown descriptions are ignored on release.
    manager.Release(Description("Nothing", 3, true));
}

TEST(FontTest, OnlyWeight700IsBold)
{
    // The weight has to be exactly 700: both 600 and 800 read back as 400.
    struct
    {
        int32_t weight;
        bool bold;
    } const cases[] = {{400, false}, {600, false}, {700, true}, {800, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.weight);
        CFont font(Description("DejaVu Sans", 12, true, c.weight));
        CFontDescription read;
        // Reads the values back from the native font, so the checks see what was made and not what
        // was asked for.
        ReadFontDescription(font.GetNativeFont(), read);
        EXPECT_EQ(read.GetWeight(), c.bold ? 700 : 400);
        EXPECT_STREQ(read.GetFaceName(), "DejaVu Sans");
        EXPECT_EQ(read.GetSize(), 12);
        // Quality does not make the round trip: the description carried the default 1, yet 2 is
        // read.
        EXPECT_EQ(read.GetQuality(), 2);
    }
    CFont italic(Description("DejaVu Serif", 9, true, 400, true));
    CFontDescription read;
    ReadFontDescription(italic.GetNativeFont(), read);
    EXPECT_TRUE(read.IsItalic());
    EXPECT_STREQ(read.GetFaceName(), "DejaVu Serif");
}

TEST(FontTest, NativeFontFollowsTheDescription)
{
    CFont font(Description("DejaVu Sans", 12, true));
    TNativeFont first = font.GetNativeFont();
    ASSERT_NE(first, nullptr);
    // With the description unchanged, the same native font is returned again.
    EXPECT_EQ(font.GetNativeFont(), first);
    // No explicit refresh is needed: the next GetNativeFont makes a font of the new size.
    font.GetDescription().SetSize(20, true);
    TNativeFont second = font.GetNativeFont();
    EXPECT_EQ(font.GetContextFontSize(nullptr), 20.0);
    std::unique_ptr<IFont> clone(font.Clone());
    EXPECT_TRUE(AreFontDescriptionsEqual(clone->GetDescription(), font.GetDescription()));
    EXPECT_NE(clone->GetNativeFont(), second) << "a clone makes its own native font";
    // Detaching passes ownership to the caller, who has to release the font; the CFont no longer
    // does.
    TNativeFont detached = font.DetachNativeFont();
    EXPECT_EQ(detached, second);
    ReleaseNativeFont(detached);

    // Works in the other direction: the description is filled from the native font handed in.
    CFont adopted(GetSystemUIFont());
    EXPECT_STREQ(adopted.GetDescription().GetFaceName(), "DejaVu Sans");
    EXPECT_EQ(adopted.GetDescription().GetSize(), 13);
    // Without a native font the description goes back to its defaults, an empty face and quality
    // 1.
    adopted.SetNativeFont(nullptr);
    EXPECT_STREQ(adopted.GetDescription().GetFaceName(), "");
    EXPECT_EQ(adopted.GetDescription().GetQuality(), 1);

    EXPECT_STREQ(GetDefaultFontDescription().GetFaceName(), "DejaVu Sans");
    EXPECT_EQ(GetDefaultFontDescription().GetSize(), 13);
    EXPECT_NE(GetDefaultFont()->GetNativeFont(), nullptr);
}

TEST(FontTest, EmptyTextExtentsSpanTheLine)
{
    CCanvas canvas(10, 10);
    CFont font(Description("DejaVu Sans", 12, true));
    canvas.surface->GetFont()->SetFont(&font);
    // This is the context the surface itself draws with, so direct cairo calls measure with the
    // font just set.
    cairo_t* cr = static_cast<cairo_t*>(canvas.surface->GetInterface(IDrawSurface::kCairoContextId));
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    double x, y, w, h;
    // Empty text has no width but keeps the full line height. y is relative to the baseline and
    // negative upwards, so the box starts at minus the ascent.
    canvas.surface->GetFont()->GetTextExtents("", 1, x, y, w, h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(y, -fe.ascent);
    EXPECT_EQ(h, fe.ascent + fe.descent);
    // The bounds pin the scale to 12 units: a line of DejaVu Sans is taller than its nominal size,
    // so at 16 units the sum would pass 16.
    EXPECT_GT(fe.ascent, 10);
    EXPECT_LT(fe.ascent + fe.descent, 16);

    // The pen-relative box covers the advance plus ink left of the pen.
    canvas.surface->GetFont()->GetTextExtents("j", 0, x, y, w, h);
    cairo_text_extents_t te;
    cairo_text_extents(cr, "j", &te);
    // The case needs a glyph with ink left of the pen, as "j" has in this font. With a bearing of
    // -1 and an advance of 4, the box would run from -1 to 4 and be 5 wide.
    ASSERT_LT(te.x_bearing, 0);
    EXPECT_EQ(x, te.x_bearing);
    EXPECT_EQ(w, te.x_advance - te.x_bearing);
    EXPECT_EQ(y, te.y_bearing);
    EXPECT_EQ(h, te.height);
}

TEST(FontTest, QualityChoosesTheAntialiasing)
{
    // Quality 3 has to draw without antialiasing, while quality 1 has to leave some pixels between
    // black and white.
    struct
    {
        int32_t quality;
        bool onlyBlackAndWhite;
    } const cases[] = {{3, true}, {1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.quality);
        CCanvas canvas(120, 24);
        CFontDescription description = Description("DejaVu Sans", 14, true);
        description.SetQuality(c.quality);
        CFont font(description);
        canvas.surface->GetFont()->SetFont(&font);
        canvas.surface->GetSource()->SetRGB(0, 0, 0);
        canvas.surface->GetPath()->MoveTo(3, 18);
        canvas.surface->WriteText("Quality Ogre 42");
        bool onlyBlackAndWhite = true;
        int ink = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x)
            {
                // The text is black, so one channel is enough to find intermediate shades.
                const uint8_t r = canvas.Red(x, y);
                ink += r < 128;
                if (r != 0 && r != 255)
                    onlyBlackAndWhite = false;
            }
        // Guards the next check: a blank canvas would also count as black and white only.
        EXPECT_GT(ink, 50) << "text was drawn";
        EXPECT_EQ(onlyBlackAndWhite, c.onlyBlackAndWhite);
        canvas.Save(c.quality == 3 ? "text-quality-3" : "text-quality-1");
    }
}

TEST(FontTest, ToyFaceWithoutNativeFont)
{
    // A font that cannot be made falls back on cairo's toy face by name; weight above 400 is bold.
    CCanvas canvas(10, 10);
    // The numbers are cairo's own slant and weight values, 0 for normal and 1 for bold. cairo
    // reports normal weight for a face that is not a toy face, so the check below also proves the
    // kind of face.
    canvas.surface->GetFont()->SelectFontFace("DejaVu Sans", 0, 1);
    cairo_t* cr = static_cast<cairo_t*>(canvas.surface->GetInterface(IDrawSurface::kCairoContextId));
    EXPECT_EQ(cairo_toy_font_face_get_weight(cairo_get_font_face(cr)), CAIRO_FONT_WEIGHT_BOLD);
    // A null font must not put the context into an error state. Cairo errors stick, so the status
    // also covers the calls before it.
    canvas.surface->GetFont()->SetNativeFont(nullptr);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
}

namespace
{

// Returns the family name of the font that a request for this family ends up with, not a file
// path, or an empty string when no font was made. Each call uses a new CFont, so an earlier match
// is not reused.
std::string MatchedFile(const char* family)
{
    CFont font(Description(family, 12, true));
    TNativeFont native = font.GetNativeFont();
    if (!native)
        return std::string();
    // Fontconfig always answers with some font: the family of the match tells which file it took.
    CFontDescription read;
    ReadFontDescription(native, read);
    return read.GetFaceName();
}

}  // namespace

TEST(FontFileTest, LoadedFontsAreMatchedUntilUnloaded)
{
    // The toolkit's fontconfig configuration is made once per process: this runs in a child whose
    // configuration lists DejaVu Sans alone, started afresh so that nothing of this process's fonts is
    // inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed checks add up as bits in the exit status, since the parent sees only that: 6 is 2 +
    // 4, the serif file did not load and was therefore not matched. FONTCONFIG_FILE has to be set
    // before the first font is requested. The serif request must get DejaVu Sans before loading,
    // DejaVu Serif while loaded, and DejaVu Sans again after unloading. A plain text file, a
    // missing file, null and an empty name must be refused, and unloading a file that was not
    // loaded must do no harm.
    EXPECT_EXIT(
        {
            // Inside the child's own temporary home, which goes when the child exits.
            const std::string dir = std::string(std::getenv("HOME")) + "/fonts";
            if (mkdir(dir.c_str(), 0700) != 0)
                std::exit(10);
            if (symlink((std::string(kDejaVuFolder) + "/DejaVuSans.ttf").c_str(), (dir + "/DejaVuSans.ttf").c_str()))
                std::exit(11);
            std::ofstream(dir + "/fonts.conf") << "<?xml version=\"1.0\"?><fontconfig><dir>" << dir
                                               << "</dir></fontconfig>";
            std::ofstream(dir + "/not-a-font.ttf") << "plain text";
            setenv("FONTCONFIG_FILE", (dir + "/fonts.conf").c_str(), 1);
            const std::string serif = std::string(kDejaVuFolder) + "/DejaVuSerif.ttf";
            int code = 0;
            if (MatchedFile("DejaVu Serif") != "DejaVu Sans")
                code |= 1;
            if (!LoadFontFile(serif.c_str()))
                code |= 2;
            if (MatchedFile("DejaVu Serif") != "DejaVu Serif")
                code |= 4;
            UnloadFontFile(serif.c_str());
            if (MatchedFile("DejaVu Serif") != "DejaVu Sans")
                code |= 8;
            if (LoadFontFile((dir + "/not-a-font.ttf").c_str()) || LoadFontFile((dir + "/missing.ttf").c_str()) ||
                LoadFontFile(nullptr) || LoadFontFile(""))
                code |= 16;
            UnloadFontFile("never-loaded.ttf");
            std::exit(code);
        },
        testing::ExitedWithCode(0), "");
}
