/*
 * Checks how text is shortened, measured and painted, by comparing the drawer with the plain
 * measuring and drawing functions and with pixels on off-screen canvases. In the fixture a text
 * object feeds a drawer, which also needs a font, colours and a box size; changing the text, the
 * box or the fit mode changes what it shows. Boxes are mostly derived from measured sample
 * strings, so the expectations follow the metrics of the font in use instead of fixed pixel
 * numbers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "datamodel/CaptureText.h"
#include "gui/TextLightWidget.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/DrawUtils.h"
#include "gui/graphics/Font.h"
#include "gui/graphics/TextDrawer.h"
#include "tests/gui/GraphicsTestSupport.h"

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using Tarsk::DataModel::CCaptureText;
using Tarsk::Graphics::AbbreviateText;
using Tarsk::Graphics::CFont;
using Tarsk::Graphics::CFontDescription;
using Tarsk::Graphics::CRGBColor;
using Tarsk::Graphics::CTextDrawer;
using Tarsk::Graphics::CTextFormat;
using Tarsk::Graphics::MeasureRotatedTextSize;
using Tarsk::Graphics::MeasureTextSize;
using TarskTest::CCanvas;

namespace
{

std::unique_ptr<CFont> MakeFont(int32_t pixels)
{
    CFontDescription description;
    description.SetFaceName("DejaVu Sans");
    description.SetSize(pixels, false);
    return std::make_unique<CFont>(description);
}

// Checks the structure of the bytes: a lead byte announces a length, and that many bytes less one
// must follow as continuations. It catches text that was cut in the middle of a character.
bool IsValidUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the length. For é, bytes C3 A9, C3 >> 5 is 6, so 2.
        // A stray continuation such as A9 matches no pattern and gives 0, which must be refused
        // here or the loop would never advance.
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // "Café" cut to four bytes fails here: at i = 3 the lead byte asks for 2, and 3 + 2 is
        // more than 4.
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// Counts the pixels that differ at all, however slightly, so 0 means identical pictures. Both
// canvases must cover the given width and height.
int InkDifference(CCanvas& a, CCanvas& b, int width, int height)
{
    int different = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            different += a.Pixel(x, y) != b.Pixel(x, y);
    return different;
}

// A black-on-white drawer of 14-pixel DejaVu Sans with automatic sizing off.
class TextDrawerTest : public ::testing::Test
{
protected:
    TextDrawerTest() : font(MakeFont(14)), drawer(text)
    {
        drawer.SetFont(font.get());
        drawer.SetTextColor(CRGBColor(0, 0, 0));
        drawer.SetBackgroundColor(CRGBColor(255, 255, 255));
        // With automatic sizing on, a change of the text would replace the box sizes that the
        // tests set.
        drawer.SetAutoSize(false);
    }

    int Width(const char* sample) { return MeasureTextSize(sample, font.get(), nullptr).width; }

    // Returns what the drawer would show for the value in a box of this width. The value, size and
    // mode stay set on the drawer afterwards, so a test that goes on to draw sets its own.
    std::string Fitted(const char* value, int width, int32_t mode)
    {
        text.SetValue(value);
        drawer.SetSize(C2DSize(width, 20));
        drawer.SetFitTextMode(mode);
        // Nothing is painted, so a tiny canvas will do. The surface is needed for measuring, and
        // as Draw is not called the font is put on it by hand.
        CCanvas canvas(4, 4);
        canvas.surface->GetFont()->SetFont(font.get());
        return drawer.GetFittedText(*canvas.surface);
    }

    // The order of these members matters: the drawer is built on the text object and holds a raw
    // pointer to the font, so both are constructed before it and destroyed after it.
    std::unique_ptr<CFont> font;
    CCaptureText text;
    CTextDrawer drawer;
};

TEST(TextAbbreviation, ShortensByTheRules)
{
    struct SCase
    {
        const char* text;
        // Counted in characters, not bytes: "Café" to 3 gives "Cfé", which takes 4 bytes.
        int32_t length;
        const char* expected;
    };
    // The rows show an order of removal. "Input Gain" has 10 characters; losing the space leaves
    // 9, and dropping the lowercase vowels i, a and u from the end leaves "InptGn" with 6. When
    // vowels run out, consonants follow, as in "Thrsd", and the capital letters stay longest.
    const SCase cases[] = {
        {"Low Cut Frequency", 15, "LowCutFrequency"},
        {"Low Cut Frequency", 16, "Low CutFrequency"},
        {"Low Cut Frequency", 17, "Low Cut Frequency"},
        {"Low Cut Frequency", 40, "Low Cut Frequency"},
        {"Gain (dB)", 7, "Gan(dB)"},
        {"Attack", 5, "Attck"},
        {"Input Gain", 6, "InptGn"},
        {"Threshold", 5, "Thrsd"},
        {"Output Level (dB)", 8, "OtptL(B)"},
        {"Mix.Level", 8, "MixLevel"},  // punctuation first
        {"Feedback", 6, "Fedbck"},     // vowels from the end
        {"Bzz", 2, "Bz"},              // a doubled letter
        {"Hmmm", 2, "Hm"},             // a run of three loses two
        {"ABC", 2, "AB"},              // nothing removable: the end is cut
        {"", 0, ""},
        {"Gain", 0, ""},
        {"Café", 3, "Cfé"},  // letters outside ASCII always stay
        {"Été", 2, "Éé"},
    };
    for (const SCase& c : cases)
    {
        const std::string result = AbbreviateText(c.text, c.length);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message
        // names the row.
        EXPECT_EQ(c.expected, result) << c.text << " to " << c.length;
        EXPECT_TRUE(IsValidUtf8(result)) << c.text;
    }
}

TEST_F(TextDrawerTest, FittingModesInABoxAsWideAsTheEllipsis)
{
    const int box = Width("Freq...");
    EXPECT_EQ("Freq...", Fitted("Frequency", box, CTextDrawer::kFitEllipsis));

    // Truncation keeps the longest prefix that fits, without dots.
    const std::string truncated = Fitted("Frequency", box, CTextDrawer::kFitTruncate);
    // Position 0 makes the result a prefix, but an empty string would be found there too. The
    // check that one more character is wider than the box rules out a result that is too short.
    EXPECT_EQ(0u, std::string("Frequency").find(truncated));
    // One pixel of slack allows for rounding of the measured widths.
    EXPECT_LE(Width(truncated.c_str()), box + 1);
    EXPECT_GT(Width(std::string("Frequency").substr(0, truncated.size() + 1).c_str()), box);

    const std::string abbreviated = Fitted("Frequency", box, CTextDrawer::kFitAbbreviate);
    // Abbreviating straight to the resulting length must give the same text, so the fitted string
    // is a true step of the abbreviation rules. Using size() as a character count works because
    // "Frequency" is plain ASCII.
    EXPECT_EQ(AbbreviateText("Frequency", int32_t(abbreviated.size())), abbreviated);
    EXPECT_LE(Width(abbreviated.c_str()), box + 1);

    // What fits stays as it is in every mode.
    for (int32_t mode : {0, 1, 2, 3, 7})
        EXPECT_EQ("Frequency", Fitted("Frequency", Width("Frequency"), mode)) << mode;
    // Nothing fits: empty, or just the dots.
    EXPECT_EQ("", Fitted("Frequency", 1, CTextDrawer::kFitTruncate));
    EXPECT_EQ("...", Fitted("Frequency", 1, CTextDrawer::kFitEllipsis));
    EXPECT_EQ("", Fitted("Frequency", 1, CTextDrawer::kFitAbbreviate));
}

TEST_F(TextDrawerTest, EllipsisDrawsExactlyWhatTheShortTextDraws)
{
    const int box = Width("Freq...");
    text.SetValue("Frequency");
    drawer.SetSize(C2DSize(box, 20));
    drawer.SetFitTextMode(CTextDrawer::kFitEllipsis);
    CCanvas fitted(box, 20);
    drawer.Draw(*fitted.surface);
    fitted.Save("TextDrawerEllipsis");

    // The reference picture bypasses the drawer, so the font and colour that the drawer would
    // bring must be set on the surface here.
    CCanvas direct(box, 20);
    direct.surface->GetFont()->SetFont(font.get());
    Tarsk::Graphics::DrawUtils::SetSourceColor(*direct.surface, CRGBColor(0, 0, 0), 1.0);
    Tarsk::Graphics::DrawUtils::DrawRotatedText(*direct.surface, "Freq...", C2DRectangle(0, 0, box, 20), CTextFormat());
    // No background is filled on the reference canvas, so an exact match also needs a fresh canvas
    // to be as white as the drawer's background.
    EXPECT_EQ(0, InkDifference(fitted, direct, box, 20));
}

TEST_F(TextDrawerTest, TruncationRemovesWholeCharacters)
{
    // The é that no longer fits takes two bytes. Removing one byte would leave half a character
    // behind "Caf".
    const int box = Width("Caf");
    const std::string fitted = Fitted("Café", box, CTextDrawer::kFitTruncate);
    EXPECT_EQ("Caf", fitted);
    // Each of these Greek letters takes two bytes. Which of them survive beside the dots depends
    // on the font, so the check is that no letter was split.
    EXPECT_TRUE(IsValidUtf8(Fitted("Ωμέγα", Width("Ωμέ") + 1, CTextDrawer::kFitEllipsis)));
}

TEST_F(TextDrawerTest, NinetyDegreesReadsUpwardsAlongTheHeight)
{
    text.SetValue("Freq");
    CTextFormat format;
    // Left and top alignment pin the text to one corner, so the two pictures can be matched by
    // turning coordinates alone.
    format.hAlign = CTextFormat::kLeft;
    format.vAlign = CTextFormat::kTop;
    drawer.SetTextFormat(format);
    drawer.SetSize(C2DSize(100, 20));
    CCanvas upright(100, 20);
    drawer.Draw(*upright.surface);

    format.angle = 90.0;
    drawer.SetTextFormat(format);
    drawer.SetSize(C2DSize(20, 100));
    CCanvas turned(20, 100);
    drawer.Draw(*turned.surface);
    turned.Save("TextDrawerRotated90");

    // The upright picture turned a quarter counter-clockwise: its left end at the bottom.
    int ink = 0;
    int misplaced = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 20; ++x)
        {
            // Maps a turned pixel back to the upright one. The bottom left corner, x = 0 and y =
            // 99, comes from (0, 0), where the upright text begins; the top left corner comes from
            // (99, 0), the empty right end.
            const int expected = upright.Green(99 - y, x);
            const int actual = turned.Green(x, y);
            ink += expected < 128;
            // Glyph edges are smoothed differently once turned, so a pixel counts as misplaced
            // when its level is off by more than 96 of 255.
            misplaced += std::abs(expected - actual) > 96;
        }
    // More than 30 dark pixels proves that text was drawn, and keeps the integer limit ink / 10 at
    // 3 or more.
    EXPECT_GT(ink, 30);
    EXPECT_LT(misplaced, ink / 10);
    EXPECT_EQ(255, turned.Green(10, 2));  // the top stays empty: the text starts at the bottom
}

TEST_F(TextDrawerTest, RotatedMeasureSwapsAtNinetyDegrees)
{
    const C2DSize size = MeasureTextSize("Frequency", font.get(), nullptr);
    // The text must be wider than high, or swapping the two sides would not show in the checks
    // below.
    EXPECT_GT(size.width, size.height);
    CTextFormat format;
    EXPECT_EQ(size, MeasureRotatedTextSize("Frequency", format, font.get(), nullptr));
    format.angle = 90.0;
    EXPECT_EQ(C2DSize(size.height, size.width), MeasureRotatedTextSize("Frequency", format, font.get(), nullptr));
    format.angle = 180.0;
    EXPECT_EQ(size, MeasureRotatedTextSize("Frequency", format, font.get(), nullptr));
    format.angle = 45.0;
    const C2DSize diagonal = MeasureRotatedTextSize("Frequency", format, font.get(), nullptr);
    EXPECT_EQ(diagonal.width, diagonal.height);
    // A box of w by h turned by 45 degrees spans (w + h) * 0.7071 both ways, as sine and cosine
    // are equal there. A 70 by 16 text would need about 61 pixels. The tolerance covers rounding
    // to whole pixels.
    EXPECT_NEAR((size.width + size.height) * 0.7071, diagonal.width, 1.0);
}

TEST_F(TextDrawerTest, OpacityOnlyForTransparentDrawers)
{
    // The refused call returns false and leaves the opacity at 1.0; it is not stored for a later
    // switch to transparent.
    EXPECT_FALSE(drawer.SetOpacity(0.5));
    EXPECT_EQ(1.0, drawer.GetOpacity());
    drawer.SetTransparent(true);
    EXPECT_TRUE(drawer.SetOpacity(0.5));
    EXPECT_EQ(0.5, drawer.GetOpacity());
}

TEST_F(TextDrawerTest, AutomaticSizeFollowsTheText)
{
    drawer.SetSize(C2DSize(10, 50));
    // The second argument leaves the height out: the width follows the text while the height stays
    // at 50.
    drawer.SetAutoSize(true, false);
    text.SetValue("Frequency");
    EXPECT_EQ(C2DSize(Width("Frequency"), 50), drawer.GetSize());
    text.SetValue("Freq");
    EXPECT_EQ(C2DSize(Width("Freq"), 50), drawer.GetSize());

    drawer.SetAutoSize(false);
    text.SetValue("Frequency");
    // Switching it off keeps the last automatic size, so the width is still that of "Freq"
    // although the text has grown.
    EXPECT_EQ(C2DSize(Width("Freq"), 50), drawer.GetSize());

    drawer.SetAutoSize(true);
    // Switching it on measures at once, without waiting for another text change, and now takes the
    // height from the text as well.
    EXPECT_EQ(MeasureTextSize("Frequency", font.get(), nullptr), drawer.GetSize());
}

// A text of any length (a two-megabyte name read from a state, say) is measured, fitted and drawn as its
// first 2048 characters, which is more than any line can show: the cost no longer grows with the length.
TEST_F(TextDrawerTest, AnyLengthOfTextIsDrawnAsItsFirstLineWorth)
{
    // 1024 pairs make exactly 2048 characters in 3072 bytes. A limit counted in bytes would stop
    // at 2048 bytes and fail the comparison.
    std::string line;
    for (int i = 0; i < 1024; ++i)
        line += "é+";  // two characters, three bytes
    const std::string huge = line + std::string(2 << 20, 'W');
    // The comma operator sets the text before the drawer is asked for it, and the parentheses keep
    // the macro from reading two arguments.
    EXPECT_EQ(line, (text.SetValue(huge.c_str()), drawer.GetShownText()));

    // These are the characters of the expected "é+é..." in another order, so that result fits the
    // box.
    const int box = Width("éé+...");
    for (int32_t mode : {CTextDrawer::kFitNone, CTextDrawer::kFitTruncate, CTextDrawer::kFitEllipsis,
                         CTextDrawer::kFitAbbreviate})
    {
        SCOPED_TRACE(mode);
        const std::string fitted = Fitted(huge.c_str(), box, mode);
        // The long text and its first 2048 characters must be indistinguishable in every mode,
        // whatever the mode makes of them.
        EXPECT_EQ(Fitted(line.c_str(), box, mode), fitted);
        EXPECT_TRUE(IsValidUtf8(fitted));
        EXPECT_LE(fitted.size(), line.size());
    }
    EXPECT_EQ("é+é...", Fitted(huge.c_str(), box, CTextDrawer::kFitEllipsis));

    // The same pixels as the line alone, and automatic sizing measures the line alone.
    drawer.SetFitTextMode(CTextDrawer::kFitEllipsis);
    drawer.SetSize(C2DSize(box, 20));
    CCanvas drawnHuge(box, 20);
    text.SetValue(huge.c_str());
    drawer.Draw(*drawnHuge.surface);
    CCanvas drawnLine(box, 20);
    text.SetValue(line.c_str());
    drawer.Draw(*drawnLine.surface);
    // Equal strings are not enough: drawing must stop at the same limit as fitting, so the pixels
    // are compared too.
    EXPECT_EQ(0, InkDifference(drawnHuge, drawnLine, box, 20));
    drawer.SetAutoSize(true);
    text.SetValue(huge.c_str());
    EXPECT_EQ(MeasureTextSize(line.c_str(), font.get(), nullptr), drawer.GetSize());
}

TEST_F(TextDrawerTest, ChangesAskForARepaint)
{
    class CCount : public Tarsk::Core::TIArgCommand<const C2DRectangle&>
    {
    public:
        void Execute(const C2DRectangle&) override { ++count; }
        int count = 0;
    } redraws;
    drawer.GetRedrawEvent().AddListener(redraws);
    text.SetValue("A");
    drawer.SetTextColor(CRGBColor(1, 2, 3));
    drawer.SetTextColor(CRGBColor(1, 2, 3));
    // The packed colour keeps red in the lowest byte, so (1, 2, 3) reads as 0x030201.
    EXPECT_EQ(0x030201u, drawer.GetTextColor());
    drawer.SetFitTextMode(CTextDrawer::kFitEllipsis);
    drawer.SetTransparent(true);
    // Text, colour, fit mode and transparency give one request each. Setting the same colour a
    // second time gives none.
    EXPECT_EQ(4, redraws.count);
}

TEST(TextLightWidget, OpaqueLabelPaintsTheControlBackground)
{
    for (bool bTransparent : {false, true})
    {
        Tarsk::GUI::LightWidgets::CTextLightWidget label(bTransparent);
        label.m_Text.SetValue("Gain");
        const C2DSize size = label.GetSize();
        EXPECT_GT(size.width, 10);
        // Red makes both checks possible. Its green channel is 0 and white's is 255, which tells
        // whether a background was painted; its red channel is 255 like white's, so a low red
        // value can only come from the black text.
        CCanvas canvas(size.width + 4, size.height + 4, 255, 0, 0);
        label.GetRecursiveGraphics()->Draw(*canvas.surface);
        canvas.Save(bTransparent ? "TextLightWidgetTransparent" : "TextLightWidgetOpaque");
        // White control background unless transparent; black text either way.
        EXPECT_EQ(bTransparent ? 0 : 255, canvas.Green(0, 0)) << bTransparent;
        // This lies beyond the label's right edge, where no black may appear.
        EXPECT_EQ(255, canvas.Red(size.width + 2, 1));
        int dark = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                dark += canvas.Red(x, y) < 64;
        EXPECT_GT(dark, 10) << bTransparent;
    }
}

// Pictures of labels in a few sizes and fits, for the eye.
TEST_F(TextDrawerTest, PicturesOfSizesAndFits)
{
    CCanvas canvas(240, 150, 230, 230, 230);
    // The first three rows vary the font size and the alignment in a wide box; the last three keep
    // one size and try fit modes 1 to 3 in 70 pixels.
    const struct
    {
        int pixels;
        int width;
        int32_t mode;
        int32_t hAlign;
    } rows[] = {
        {10, 200, 0, 0}, {14, 200, 0, 1}, {20, 200, 0, 2}, {14, 70, 1, 0}, {14, 70, 2, 0}, {14, 70, 3, 0},
    };
    int y = 2;
    for (const auto& row : rows)
    {
        std::unique_ptr<CFont> rowFont = MakeFont(row.pixels);
        drawer.SetFont(rowFont.get());
        text.SetValue("Output Level (dB) é");
        CTextFormat format;
        format.hAlign = row.hAlign;
        drawer.SetTextFormat(format);
        drawer.SetFitTextMode(row.mode);
        // "Ag" has both a tall letter and one reaching below the baseline, so its height suits a
        // whole row.
        const int height = MeasureTextSize("Ag", rowFont.get(), nullptr).height + 2;
        drawer.SetSize(C2DSize(row.width, height));
        // The drawer paints at the origin, so the row is placed by moving the surface. Without the
        // restore, the offsets of the rows would add up.
        canvas.surface->SaveState();
        canvas.surface->GetTransform()->Translate(4, y);
        drawer.Draw(*canvas.surface);
        canvas.surface->RestoreState();
        y += height + 4;
    }
    canvas.Save("TextDrawerSizesAndFits");
    // All rows, with the gaps between them, must end within the 150 pixel high canvas.
    EXPECT_LT(y, 150);
}

}  // namespace
