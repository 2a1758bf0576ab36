/*
 * Lays out, draws and runs message boxes on X11. CX11MessageBox holds the sanitized texts and
 * buttons, measures and wraps them in Layout, and paints them with cairo from the positions stored
 * there, so Layout must come before Draw or HitButton. CMessageBoxPiece gives a box its window,
 * turns X events into an answer and hands that to the completion in a later pass. The static list
 * Boxes() owns the pieces and queues them per holder: closing one, by answer or dismissal, shows
 * the next for the same holder.
 */
#include "gui/x11/X11MessageBox.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "gui/graphics/Font.h"
#include "gui/graphics/NativeFont.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11Modality.h"
#include "gui/x11/X11WindowAnchor.h"

namespace Tarsk::GUI::Private
{

namespace
{

const char* const kFontFamily = "DejaVu Sans";
const char* const kDefaultButtonTitle = "OK";
const char* const kEllipsis = "\xE2\x80\xA6";

// Geometry in pixels.
constexpr int32_t kMargin = 20;
constexpr int32_t kIconSize = 48;
// Space between the icon and the text column. The column therefore starts at 20 + 48 + 16 = 84
// pixels.
constexpr int32_t kIconGap = 16;
// Lower bound of the text column; the upper bound follows. Layout picks a width between them that
// suits the button row.
constexpr int32_t kTextWidth = 320;
constexpr int32_t kMaxTextWidth = 560;
constexpr int32_t kHeadlineGap = 8;
constexpr int32_t kButtonHeight = 28;
constexpr int32_t kButtonMinWidth = 84;
// With the padding on both sides this leaves 200 - 2 * 18 = 164 pixels for a title; Layout cuts
// longer ones with an ellipsis.
constexpr int32_t kButtonMaxWidth = 200;
constexpr int32_t kButtonPadding = 18;
// Must stay wider than two focus rings, which reach 3 pixels outside their buttons.
constexpr int32_t kBoxButtonSpacing = 10;
constexpr int32_t kButtonsGap = 20;
constexpr int32_t kMaxHeadlineLines = 3;
constexpr double kHeadlineFontSize = 14.0;
constexpr double kTextFontSize = 12.0;
constexpr double kButtonFontSize = 12.0;

// Channels run from 0 to 1, as cairo takes them; the constants divide 8-bit values by 255.0 to get
// there.
struct SColour
{
    double r, g, b;
};

// Create sets the same grey, 236 = 0xEC per channel, as the window's background pixel. Change both
// together, or the box shows another shade until its first paint.
constexpr SColour kBackground{236 / 255.0, 236 / 255.0, 236 / 255.0};
constexpr SColour kBorder{168 / 255.0, 168 / 255.0, 168 / 255.0};
constexpr SColour kHeadline{20 / 255.0, 20 / 255.0, 20 / 255.0};
constexpr SColour kBody{56 / 255.0, 56 / 255.0, 56 / 255.0};
constexpr SColour kButtonFace{1.0, 1.0, 1.0};
constexpr SColour kButtonFacePressed{214 / 255.0, 214 / 255.0, 214 / 255.0};
constexpr SColour kButtonBorder{176 / 255.0, 176 / 255.0, 176 / 255.0};
constexpr SColour kButtonText{26 / 255.0, 26 / 255.0, 26 / 255.0};
constexpr SColour kDefaultFace{18 / 255.0, 110 / 255.0, 226 / 255.0};
constexpr SColour kDefaultFacePressed{8 / 255.0, 84 / 255.0, 184 / 255.0};
constexpr SColour kDefaultBorder{10 / 255.0, 90 / 255.0, 200 / 255.0};
constexpr SColour kFocusRing{90 / 255.0, 156 / 255.0, 245 / 255.0};
constexpr SColour kInfoIcon{34 / 255.0, 120 / 255.0, 220 / 255.0};
constexpr SColour kWarningIcon{242 / 255.0, 168 / 255.0, 0.0};
constexpr SColour kErrorIcon{214 / 255.0, 48 / 255.0, 44 / 255.0};

void SetColour(cairo_t* cr, const SColour& colour)
{
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
}

// The system user-interface font, regular or bold; null when fontconfig has none.
cairo_font_face_t* MakeUIFontFace(bool bold)
{
    // Takes the description of the system font and builds a second font from it that differs in
    // weight. Both native fonts are released here; just the cairo face is handed on.
    Graphics::TNativeFont base = Graphics::GetSystemUIFont();
    if (!base)
        return nullptr;
    Graphics::CFontDescription description;
    Graphics::ReadFontDescription(base, description);
    description.SetWeight(bold ? 700 : 400);
    Graphics::TNativeFont font = Graphics::CreateNativeFont(description);
    cairo_font_face_t* face = Graphics::CreateCairoFontFace(font);
    Graphics::ReleaseNativeFont(font);
    Graphics::ReleaseNativeFont(base);
    return face;
}

void SetFont(cairo_t* cr, double size, bool bold)
{
    // Made once and kept for the process, like the font manager's fonts.
    static cairo_font_face_t* const s_pFaces[2] = {MakeUIFontFace(false), MakeUIFontFace(true)};
    // Index 0 is the regular face and 1 the bold one. A null face falls back to cairo's own
    // selection by family name, so text is still drawn when no system font was found.
    if (cairo_font_face_t* face = s_pFaces[bold ? 1 : 0])
        cairo_set_font_face(cr, face);
    else
        cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// Measures with the font currently set on cr, so SetFont has to come first. The advance is used
// rather than the ink width, because it also counts spaces at the ends.
double MessageTextWidth(cairo_t* cr, const std::string& text)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// Rounded up to whole pixels. Layout and Draw both step by this value, so the drawn lines fill
// exactly the height that was reserved for them.
double LineHeight(cairo_t* cr)
{
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    return std::ceil(extents.height);
}

// Distance from the top of a line to its baseline. Cairo places text by the baseline, while the
// stored tops mark the upper edge of a block.
double Ascent(cairo_t* cr)
{
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    return extents.ascent;
}

// Removes the last UTF-8 character.
void PopChar(std::string& text)
{
    // Continuation bytes have the form 10xxxxxx. They go first, then the lead byte, so a cut never
    // leaves half a character behind. Empty text stays empty.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

// The length of the UTF-8 character starting at text[pos] (the text is already sanitized).
size_t CharLength(const std::string& text, size_t pos)
{
    // Starts at one, so a caller stepping by the result always moves on.
    size_t length = 1;
    while (pos + length < text.size() && (static_cast<unsigned char>(text[pos + length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

// Adds a closed path without painting it; the caller fills or strokes. The radius must not exceed
// half the shorter side, or the corner arcs overlap.
void RoundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius)
{
    const double degrees = M_PI / 180.0;
    // Without a new sub-path cairo would join the current point to the first arc with a stray
    // line. The straight sides come from cairo_arc itself, which connects each arc to the end of
    // the one before.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -90 * degrees, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, 90 * degrees);
    cairo_arc(cr, x + radius, y + height - radius, radius, 90 * degrees, 180 * degrees);
    cairo_arc(cr, x + radius, y + radius, radius, 180 * degrees, 270 * degrees);
    cairo_close_path(cr);
}

}  // namespace

// Texts are copied and sanitized here, so the later measuring and cutting can rely on valid UTF-8.
// A negative auto-close time becomes 0, which starts no timer.
CX11MessageBox::CX11MessageBox(const CMessageBoxSettings& settings)
    : m_Title(SanitizeText(settings.title)),
      m_Text(SanitizeText(settings.text)),
      m_Type(settings.type),
      m_AutoCloseSeconds(std::max(settings.autoCloseSeconds, 0))
{
    const int32_t count = std::clamp(settings.buttonCount, 0, kMaxButtons);
    for (int32_t i = 0; i < count; ++i)
        m_Buttons.push_back(SButton{SanitizeText(settings.buttons[i]), Core::C2DRectangle()});
    // Remembers whether the caller gave buttons before the default one is added. At least one
    // button exists from here on, which the default answer and the modulo in OnKey depend on.
    m_OwnButtons = count > 0;
    if (!m_OwnButtons)
        m_Buttons.push_back(SButton{kDefaultButtonTitle, Core::C2DRectangle()});
}

// Turns any C string into valid UTF-8 whose only control character is the line feed. Null gives an
// empty string. Each pass consumes either one whole character or one bad byte.
std::string CX11MessageBox::SanitizeText(const char* text)
{
    std::string out;
    if (!text)
        return out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; bytes[i];)
    {
        const unsigned char lead = bytes[i];
        if (lead < 0x80)
        {
            // Carriage returns vanish, so "\r\n" becomes one line break. Tabs and other control
            // characters turn into spaces, where WrapText may break a line.
            if (lead == '\n')
                out += '\n';
            else if (lead == '\r')
                ;
            else if (lead < 0x20 || lead == 0x7F)
                out += ' ';
            else
                out += char(lead);
            ++i;
            continue;
        }
        // A length of 0 marks a byte that cannot start a character: stray continuation bytes,
        // 0xC0, 0xC1 and anything above 0xF4. The minimum is the smallest code that needs this
        // many bytes.
        size_t length = 0;
        uint32_t code = 0;
        uint32_t minimum = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            length = 2;
            code = lead & 0x1F;
            minimum = 0x80;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            code = lead & 0x0F;
            minimum = 0x800;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            code = lead & 0x07;
            minimum = 0x10000;
        }
        bool valid = length > 0;
        // Each continuation byte adds six bits. E2 80 A6 gives 0x2, then 0x80, then 0x2026. A
        // string that ends inside a character stops here too: the terminating zero is no
        // continuation byte, so nothing beyond it is read.
        for (size_t k = 1; valid && k < length; ++k)
        {
            const unsigned char next = bytes[i + k];
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (next & 0x3F);
        }
        // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), codes past the Unicode
        // range and the UTF-16 surrogates.
        if (valid && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (valid)
        {
            out.append(text + i, length);
            i += length;
        }
        else
        {
            // One replacement character for the bad lead byte; what follows is read anew.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// Returns the text unchanged when it fits. Otherwise characters are dropped from the end until the
// rest fits together with the ellipsis. If nothing fits, the ellipsis alone comes back, even when
// it is wider than maxWidth.
std::string CX11MessageBox::FitText(cairo_t* cr, const std::string& text, double maxWidth)
{
    if (MessageTextWidth(cr, text) <= maxWidth)
        return text;
    std::string cut = text;
    while (!cut.empty() && MessageTextWidth(cr, cut + kEllipsis) > maxWidth)
        PopChar(cut);
    // Spaces before the cut are dropped, so that the ellipsis follows the last word directly.
    while (!cut.empty() && cut.back() == ' ')
        cut.pop_back();
    return cut + kEllipsis;
}

// Greedy wrapping: line feeds split paragraphs, spaces split words, and a word joins the current
// line as long as the joined text fits. Widths come from the font set on cr. Runs of spaces shrink
// to one and leading spaces vanish, while an empty paragraph stays as an empty line.
std::vector<std::string> CX11MessageBox::WrapText(cairo_t* cr, const std::string& text, double maxWidth,
                                                  int32_t maxLines)
{
    std::vector<std::string> lines;
    if (maxLines < 1)
        return lines;
    // One line more than allowed tells that the text was cut.
    const size_t limit = size_t(maxLines) + 1;
    size_t start = 0;
    // The comparison includes text.size() so that text ending in a line feed gets one more, empty
    // paragraph, which is taken off again below. The break at the end of the loop stops after the
    // last paragraph.
    while (start <= text.size() && lines.size() < limit)
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string paragraph = text.substr(start, end - start);
        start = end + 1;

        std::string line;
        size_t pos = 0;
        while (pos < paragraph.size() && lines.size() < limit)
        {
            if (paragraph[pos] == ' ')
            {
                ++pos;
                continue;
            }
            size_t wordEnd = paragraph.find(' ', pos);
            if (wordEnd == std::string::npos)
                wordEnd = paragraph.size();
            std::string word = paragraph.substr(pos, wordEnd - pos);
            pos = wordEnd;

            std::string candidate = line.empty() ? word : line + " " + word;
            if (MessageTextWidth(cr, candidate) <= maxWidth)
            {
                line = std::move(candidate);
                continue;
            }
            // The word did not fit behind what is already there, so that line is finished and the
            // word starts the next one. From here on the line is empty.
            if (!line.empty())
            {
                lines.push_back(line);
                line.clear();
            }
            if (MessageTextWidth(cr, word) <= maxWidth)
            {
                line = std::move(word);
                continue;
            }
            // A word wider than a line is broken between characters.
            for (size_t c = 0; c < word.size() && lines.size() < limit;)
            {
                const size_t length = CharLength(word, c);
                std::string next = line + word.substr(c, length);
                // A character wider than maxWidth is still accepted on an empty line, so no empty
                // line is emitted before it. The unfinished rest stays in line, and the following
                // word may join it.
                if (!line.empty() && MessageTextWidth(cr, next) > maxWidth)
                {
                    lines.push_back(line);
                    line = word.substr(c, length);
                }
                else
                    line = std::move(next);
                c += length;
            }
        }
        // Flushes the last line of the paragraph, which is empty for a blank paragraph. Once the
        // limit is reached the rest is dropped, since it lies beyond the allowed lines anyway.
        if (lines.size() < limit)
            lines.push_back(line);
        if (end == text.size())
            break;
    }
    // A trailing line feed adds no empty line.
    while (lines.size() > 1 && lines.back().empty() && !text.empty() && text.back() == '\n')
        lines.pop_back();
    if (lines.size() > size_t(maxLines))
    {
        lines.resize(size_t(maxLines));
        std::string& last = lines.back();
        // Room is measured for a space and the ellipsis, because both are appended. A line emptied
        // by the trimming gets the ellipsis without the space.
        while (!last.empty() && MessageTextWidth(cr, last + " " + kEllipsis) > maxWidth)
            PopChar(last);
        while (!last.empty() && last.back() == ' ')
            last.pop_back();
        last += last.empty() ? kEllipsis : std::string(" ") + kEllipsis;
    }
    return lines;
}

// Computes the box size, the button rectangles and the wrapped lines. It needs no window, and has
// to run before one is made because Create takes its size from here. The screen height limits the
// number of text lines.
void CX11MessageBox::Layout(int32_t screenHeight)
{
    // A one-pixel surface is enough, as it serves just to measure text.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);

    // Buttons first: a row wider than the text column widens the box.
    SetFont(cr, kButtonFontSize, false);
    int32_t rowWidth = 0;
    for (SButton& button : m_Buttons)
    {
        // The title is replaced by its cut form, so drawing and measuring later use the same
        // string.
        button.title = FitText(cr, button.title, kButtonMaxWidth - 2 * kButtonPadding);
        const int32_t width =
            std::clamp(int32_t(std::ceil(MessageTextWidth(cr, button.title))) + 2 * kButtonPadding, kButtonMinWidth,
                       kButtonMaxWidth);
        button.rect.size = Core::C2DSize(width, kButtonHeight);
        rowWidth += width;
    }
    // Gaps lie only between buttons, hence one fewer than there are buttons.
    rowWidth += kBoxButtonSpacing * (int32_t(m_Buttons.size()) - 1);

    const int32_t textLeft = kMargin + kIconSize + kIconGap;
    // Solves for the column that makes the text part as wide as the button row. Three buttons of
    // 200 make a row of 620, and 620 + 40 - 84 - 20 = 556. A single button of 84 gives 20, which
    // is raised to 320.
    const int32_t textWidth = std::clamp(rowWidth + 2 * kMargin - textLeft - kMargin, kTextWidth, kMaxTextWidth);
    // The row can still be wider than the widest column allows, so the larger of the two wins.
    // With one button of 84 the box is 84 + 320 + 20 = 424 wide.
    const int32_t width = std::max(textLeft + textWidth + kMargin, rowWidth + 2 * kMargin);

    SetFont(cr, kHeadlineFontSize, true);
    const double headlineLine = LineHeight(cr);
    m_HeadlineLines = m_Title.empty() ? std::vector<std::string>()
                                      : WrapText(cr, m_Title, textWidth, kMaxHeadlineLines);
    const double headlineHeight = headlineLine * double(m_HeadlineLines.size());

    SetFont(cr, kTextFontSize, false);
    const double textLine = LineHeight(cr);
    // The whole box stays on the screen: what does not fit of the text is cut with an ellipsis.
    const double fixed = 2 * kMargin + kButtonsGap + kButtonHeight + headlineHeight + kHeadlineGap + 40;
    // Divides the height left over by the line height. With a 1080 pixel screen, one headline line
    // of 17 and text lines of 15, fixed is 153 and 927 / 15 gives 61 lines. A long headline on a
    // low screen still leaves one line.
    const int32_t maxLines = std::max(1, int32_t((double(std::max(screenHeight, 200)) - fixed) / textLine));
    m_TextLines = m_Text.empty() ? std::vector<std::string>() : WrapText(cr, m_Text, textWidth, maxLines);
    const double textHeight = textLine * double(m_TextLines.size());

    m_TextLeft = textLeft;
    m_HeadlineTop = kMargin;
    // The gap counts only when there is both a headline and text to separate.
    m_TextTop = kMargin + headlineHeight + (m_HeadlineLines.empty() || m_TextLines.empty() ? 0 : kHeadlineGap);
    // Short text must not pull the buttons up into the icon, so the content reaches down to at
    // least 20 + 48 = 68.
    const double contentBottom = std::max(m_TextTop + textHeight, double(kMargin + kIconSize));
    const int32_t buttonsTop = int32_t(std::ceil(contentBottom)) + kButtonsGap;

    // Places buttons from the right edge leftwards, the first one outermost. In a box 424 wide an
    // 84 pixel button starts at 320, and the next one ends at 310.
    int32_t right = width - kMargin;
    for (SButton& button : m_Buttons)
    {
        button.rect.origin = Core::C2DPoint(right - button.rect.size.width, buttonsTop);
        right -= button.rect.size.width + kBoxButtonSpacing;
    }
    m_Size = Core::C2DSize(width, buttonsTop + kButtonHeight + kMargin);

    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Returns the index of the button under the point, or -1 when there is none. The rectangles are
// those Layout stored, in window coordinates.
int32_t CX11MessageBox::HitButton(const Core::C2DPoint& point) const
{
    for (size_t i = 0; i < m_Buttons.size(); ++i)
        if (point.IsInside(m_Buttons[i].rect))
            return int32_t(i);
    return -1;
}

void CX11MessageBox::DrawIcon(cairo_t* cr) const
{
    const double x = kMargin;
    const double y = kMargin;
    const double size = kIconSize;
    const double cx = x + size / 2;
    cairo_save(cr);
    if (m_Type == CMessageBoxSettings::kTypeWarning)
    {
        // A rounded triangle with an exclamation mark.
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // The outline is stroked in the fill colour with round joins, which is what rounds the
        // corners. It adds 3 pixels on each side, so the corner points are set in from the icon's
        // edge.
        cairo_set_line_width(cr, 6.0);
        cairo_move_to(cr, cx, y + 5);
        cairo_line_to(cr, x + size - 3, y + size - 5);
        cairo_line_to(cr, x + 3, y + size - 5);
        cairo_close_path(cr);
        SetColour(cr, kWarningIcon);
        cairo_fill_preserve(cr);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, 4.5);
        cairo_move_to(cr, cx, y + 19);
        cairo_line_to(cr, cx, y + 32);
        cairo_stroke(cr);
        cairo_arc(cr, cx, y + 39, 2.6, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    else
    {
        // Errors and all remaining types share the disc. An error gets an exclamation mark,
        // anything else the letter i, which has its dot above the stem.
        const bool error = m_Type == CMessageBoxSettings::kTypeError;
        cairo_arc(cr, cx, y + size / 2, size / 2, 0, 2 * M_PI);
        SetColour(cr, error ? kErrorIcon : kInfoIcon);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, 5.0);
        if (error)
        {
            cairo_move_to(cr, cx, y + 12);
            cairo_line_to(cr, cx, y + 28);
            cairo_stroke(cr);
            cairo_arc(cr, cx, y + 36, 3.0, 0, 2 * M_PI);
            cairo_fill(cr);
        }
        else
        {
            cairo_arc(cr, cx, y + 13.5, 3.0, 0, 2 * M_PI);
            cairo_fill(cr);
            cairo_move_to(cr, cx, y + 22);
            cairo_line_to(cr, cx, y + 36);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
}

void CX11MessageBox::DrawButton(cairo_t* cr, int32_t index) const
{
    const SButton& button = m_Buttons[size_t(index)];
    // The first button is the default one: it has the accent colours, and Return picks it.
    const bool isDefault = index == 0;
    const bool pressed = index == m_Pressed;
    const double x = button.rect.origin.x;
    const double y = button.rect.origin.y;
    const double w = button.rect.size.width;
    const double h = button.rect.size.height;

    cairo_save(cr);
    if (m_ShowFocus && index == m_Focused)
    {
        // The 2 pixel stroke runs 2 pixels outside the button, so it covers 1 to 3 pixels beyond
        // the edge and leaves the face untouched.
        RoundedRectangle(cr, x - 2, y - 2, w + 4, h + 4, 7);
        SetColour(cr, kFocusRing);
        cairo_set_line_width(cr, 2.0);
        cairo_stroke(cr);
    }
    // Half-pixel offsets put the one-pixel border on whole pixels. On whole coordinates it would
    // smear over two.
    RoundedRectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1, 5);
    if (isDefault)
        SetColour(cr, pressed ? kDefaultFacePressed : kDefaultFace);
    else
        SetColour(cr, pressed ? kButtonFacePressed : kButtonFace);
    cairo_fill_preserve(cr);
    SetColour(cr, isDefault ? kDefaultBorder : kButtonBorder);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);

    SetFont(cr, kButtonFontSize, false);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    const double textWidth = MessageTextWidth(cr, button.title);
    // Centres the height of the font, not that of the letters, so all titles share a baseline.
    // With a height of 28, ascent 11 and descent 3 it lies (28 - 14) / 2 + 11 = 18 below the top.
    const double baseline = y + (h - (font.ascent + font.descent)) / 2 + font.ascent;
    if (isDefault)
        cairo_set_source_rgb(cr, 1, 1, 1);
    else
        SetColour(cr, kButtonText);
    cairo_move_to(cr, std::round(x + (w - textWidth) / 2), std::round(baseline));
    cairo_show_text(cr, button.title.c_str());
    cairo_restore(cr);
}

// Paints the whole box back to front and changes no state. Fonts and sizes must match those in
// Layout, or lines run past the width they were wrapped to.
void CX11MessageBox::Draw(cairo_t* cr) const
{
    cairo_save(cr);
    SetColour(cr, kBackground);
    cairo_rectangle(cr, 0, 0, m_Size.width, m_Size.height);
    cairo_fill(cr);
    // A hairline edge, so that the box stands out where no window manager frames it.
    SetColour(cr, kBorder);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, 0.5, 0.5, m_Size.width - 1, m_Size.height - 1);
    cairo_stroke(cr);

    DrawIcon(cr);

    SetFont(cr, kHeadlineFontSize, true);
    SetColour(cr, kHeadline);
    double line = LineHeight(cr);
    double ascent = Ascent(cr);
    for (size_t i = 0; i < m_HeadlineLines.size(); ++i)
    {
        cairo_move_to(cr, m_TextLeft, std::round(m_HeadlineTop + line * double(i) + ascent));
        cairo_show_text(cr, m_HeadlineLines[i].c_str());
    }
    SetFont(cr, kTextFontSize, false);
    SetColour(cr, kBody);
    line = LineHeight(cr);
    ascent = Ascent(cr);
    for (size_t i = 0; i < m_TextLines.size(); ++i)
    {
        cairo_move_to(cr, m_TextLeft, std::round(m_TextTop + line * double(i) + ascent));
        cairo_show_text(cr, m_TextLines[i].c_str());
    }

    for (int32_t i = int32_t(m_Buttons.size()) - 1; i >= 0; --i)
        DrawButton(cr, i);
    cairo_restore(cr);
}

}  // namespace Tarsk::GUI::Private

// The box's window ---------------------------------------------------------------------------------------

namespace Tarsk::GUI::Private
{

namespace
{

class CMessageBoxPiece;

// The boxes asked for and not closed yet, in the order asked: per holder, the first is shown and the others
// wait for it.
std::vector<std::shared_ptr<CMessageBoxPiece>>& Boxes()
{
    // These shared pointers are what keeps a waiting or shown piece alive. Take moves a piece out
    // when it closes.
    static std::vector<std::shared_ptr<CMessageBoxPiece>> boxes;
    return boxes;
}

// One box from request to answer. It takes the window's events, stands as a piece in the modality
// stack, and is the command its own auto-close timer executes. It closes once, through Finish with
// an answer or through Dismiss without one.
class CMessageBoxPiece : public IX11EventHandler, public IModalPiece, public Core::ICommand
{
public:
    CMessageBoxPiece(std::unique_ptr<CX11MessageBox> box, TX11WindowId holder, TCompletion<int32_t> done)
        : m_pBox(std::move(box)), m_Holder(holder), m_Done(std::move(done))
    {
    }

    TX11WindowId GetHolder() const { return m_Holder; }
    bool IsShown() const { return m_Window != 0; }
    void AttachToRequester() { m_Tie.Tie(this, m_Done); }

    // Maps the box (it waited for the ones before it); false when X made no window.
    bool Show()
    {
        // Layout comes first because Create needs the finished size. The window goes to the
        // modality stack only once it exists, and only then does the box hold input.
        Display* display = CX11EventLoop::Get().GetDisplay();
        if (!display)
            return false;
        m_pDisplay = display;
        m_pBox->Layout(DisplayHeight(display, DefaultScreen(display)));
        m_pBox->SetFocusedButton(0);
        m_pBox->SetPressedButton(-1);
        m_pBox->SetShowFocus(false);
        if (!Create())
            return false;
        CX11Modality::Get().SetPieceWindow(this, m_Window);
        CX11Modality::Get().SetHoldsInput(this, true);
        if (m_pBox->GetAutoCloseSeconds() >= 1)
        {
            // The countdown starts when the box appears, so time spent waiting behind others does
            // not count. Seconds are widened to 64 bits before scaling to nanoseconds: 3 seconds
            // already exceed a 32-bit integer.
            m_pTimer = std::make_shared<CX11Timer>(
                CX11EventLoop::Now() + int64_t(m_pBox->GetAutoCloseSeconds()) * 1000000000LL, 0, this);
            CX11EventLoop::Get().AddTimer(m_pTimer, kX11ModesCommon);
        }
        return true;
    }

    // The time is up.
    void Execute() override { Finish(-1, false); }

    // Closes the window and hands the answer to the completion from a later pass; the next box of the
    // holder shows.
    void Finish(int32_t answer, bool byUser)
    {
        // Taking the piece out of the list guards against a second closing: a later Finish or
        // Dismiss gets null and returns, so the completion gets one answer at most. The local
        // pointer also keeps this object alive to the end of the method.
        std::shared_ptr<CMessageBoxPiece> self = Take();
        if (!self)
            return;
        Close();
        m_Tie.Untie();
        TCompletion<int32_t> done = std::move(m_Done);
        m_Done = TCompletion<int32_t>();
        // The piece lives until its answer is delivered: the event that answered is still being handled.
        DeliverLater([self, done, answer, byUser]() mutable {
            self->m_Gesture.Run(byUser, [&] { done(answer); });
        });
        // Comes after Close, so the keyboard is given back before the next box records who has it.
        ShowNextOf(m_Holder);
    }

    void Dismiss() override
    {
        // Same steps as Finish, but the completion is dropped and never called. This works for a
        // box still waiting as well, since Close does nothing to a window that was not made.
        std::shared_ptr<CMessageBoxPiece> self = Take();
        if (!self)
            return;
        Close();
        m_Tie.Untie();
        m_Done = TCompletion<int32_t>();
        // Let go of from a later pass: a dismissal may come from inside this box's own events.
        DeliverLater([self] {});
        ShowNextOf(m_Holder);
    }

    void OnX11Event(XEvent& event) override
    {
        switch (event.type)
        {
        case Expose:
            // The count tells how many more expose events follow. Painting covers the whole box,
            // so once at the last one is enough.
            if (event.xexpose.count == 0)
                Paint();
            break;
        case MapNotify:
            // Without a window manager nobody else gives the box the keyboard.
            XSetInputFocus(m_pDisplay, m_Window, RevertToParent, CurrentTime);
            break;
        case FocusIn:
            m_bFocused = true;
            break;
        case FocusOut:
            m_bFocused = false;
            break;
        case ButtonPress:
            if (event.xbutton.button == Button1)
            {
                // Remembers the button the press began on, or -1 for a press beside the buttons,
                // which the move and the release then ignore.
                m_Armed = m_pBox->HitButton(Core::C2DPoint(event.xbutton.x, event.xbutton.y));
                SetPressed(m_Armed);
            }
            break;
        case MotionNotify:
            if (m_Armed >= 0)
            {
                // Dragging off the armed button shows it released, and coming back shows it
                // pressed again. Other buttons do not react.
                const bool inside = m_pBox->HitButton(Core::C2DPoint(event.xmotion.x, event.xmotion.y)) == m_Armed;
                SetPressed(inside ? m_Armed : -1);
            }
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1 && m_Armed >= 0)
            {
                // The answer counts only if the release is over the button that was pressed, so
                // dragging away cancels the click. The state is cleared first because Finish
                // destroys the window.
                const int32_t armed = m_Armed;
                m_Armed = -1;
                SetPressed(-1);
                if (m_pBox->HitButton(Core::C2DPoint(event.xbutton.x, event.xbutton.y)) == armed)
                    Finish(m_pBox->GetButtonAnswer(armed), true);
            }
            break;
        case KeyPress:
            OnKey(event.xkey);
            break;
        case ClientMessage:
            if (event.xclient.format == 32 && ::Atom(event.xclient.data.l[0]) == m_DeleteWindow)
                Finish(m_pBox->GetCancelAnswer(), true);
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == m_Window)
            {
                // Destroyed by someone else: nothing of ours to close any more.
                CX11EventLoop::Get().UnregisterWindow(m_Window);
                // With the window zeroed, Close skips destroying it and moving the focus but still
                // removes the timer.
                m_Window = 0;
                Finish(m_pBox->GetCancelAnswer(), false);
            }
            break;
        default:
            break;
        }
    }

    static void ShowNextOf(TX11WindowId holder)
    {
        for (;;)
        {
            std::vector<std::shared_ptr<CMessageBoxPiece>>& boxes = Boxes();
            // The first box of this holder decides: if it is already shown, the others go on
            // waiting. Boxes of other holders are skipped and do not hold it up.
            auto it = std::find_if(boxes.begin(), boxes.end(),
                                   [holder](const std::shared_ptr<CMessageBoxPiece>& box) { return box->m_Holder == holder; });
            if (it == boxes.end() || (*it)->IsShown())
                return;
            std::shared_ptr<CMessageBoxPiece> next = *it;
            if (next->Show())
                return;
            // No window could be made: the box counts as closed without a choice.
            next->Finish(-1, false);
        }
    }

private:
    ::Atom Intern(const char* name) { return XInternAtom(m_pDisplay, name, False); }

    // Out of the list of boxes and of the pieces up; null when it was taken already.
    std::shared_ptr<CMessageBoxPiece> Take()
    {
        std::vector<std::shared_ptr<CMessageBoxPiece>>& boxes = Boxes();
        auto it = std::find_if(boxes.begin(), boxes.end(),
                               [this](const std::shared_ptr<CMessageBoxPiece>& box) { return box.get() == this; });
        if (it == boxes.end())
            return nullptr;
        // Copied before the erase, which drops the list's reference and might otherwise delete
        // this object in the middle of its own method.
        std::shared_ptr<CMessageBoxPiece> self = *it;
        boxes.erase(it);
        CX11Modality::Get().Remove(this);
        return self;
    }

    bool Create()
    {
        const int screen = DefaultScreen(m_pDisplay);
        const Window root = RootWindow(m_pDisplay, screen);
        const Core::C2DSize size = m_pBox->GetSize();
        // Centred over the window it belongs to (over the screen without one).
        const SWindowAnchor anchor = FindWindowAnchor(m_Holder);
        const Core::C2DPoint corner = CentreOver(anchor, size);
        const int x = corner.x;
        const int y = corner.y;

        XSetWindowAttributes attributes;
        std::memset(&attributes, 0, sizeof(attributes));
        attributes.background_pixel = 0xECECEC;
        attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                PointerMotionMask | StructureNotifyMask | FocusChangeMask;
        // Visual and depth are copied from the root window. Paint relies on this when it uses the
        // screen's default visual for its surface.
        m_Window = XCreateWindow(m_pDisplay, root, x, y, unsigned(size.width), unsigned(size.height), 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
        if (!m_Window)
            return false;

        const std::string& title = m_pBox->GetTitle();
        // The UTF-8 title for window managers that read the newer property; the text property
        // below serves the older way of naming a window.
        XChangeProperty(m_pDisplay, m_Window, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
        char* list[1] = {const_cast<char*>(title.c_str())};
        XTextProperty name;
        // Negative results are errors. A positive one counts characters that could not be
        // converted, and the name is still usable then, hence the comparison with Success.
        if (Xutf8TextListToTextProperty(m_pDisplay, list, 1, XStdICCTextStyle, &name) >= Success)
        {
            XSetWMName(m_pDisplay, m_Window, &name);
            XFree(name.value);
        }
        XClassHint classHint;
        classHint.res_name = const_cast<char*>("message-box");
        classHint.res_class = const_cast<char*>("Tarsk");
        XSetClassHint(m_pDisplay, m_Window, &classHint);

        // A fixed-size dialog that the window manager keeps above its editor's window, placed where we put
        // it.
        if (anchor.transientFor)
            XSetTransientForHint(m_pDisplay, m_Window, anchor.transientFor);
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = USPosition | PPosition | PMinSize | PMaxSize;
        hints->x = x;
        hints->y = y;
        // Equal minimum and maximum sizes tell the window manager that the box cannot be resized.
        hints->min_width = hints->max_width = size.width;
        hints->min_height = hints->max_height = size.height;
        XSetWMNormalHints(m_pDisplay, m_Window, hints);
        XFree(hints);
        XWMHints* wmHints = XAllocWMHints();
        wmHints->flags = InputHint;
        wmHints->input = True;
        XSetWMHints(m_pDisplay, m_Window, wmHints);
        XFree(wmHints);

        // Moved and closed, never resized, minimised or maximised: the Motif hints window managers read
        // (functions move and close; decorations border, title and menu).
        unsigned long motifHints[5] = {1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};
        const ::Atom motif = Intern("_MOTIF_WM_HINTS");
        XChangeProperty(m_pDisplay, m_Window, motif, motif, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motifHints), 5);
        const ::Atom type = Intern("_NET_WM_WINDOW_TYPE_DIALOG");
        XChangeProperty(m_pDisplay, m_Window, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
        // Written as a property because the window is not mapped yet; window managers read the
        // initial states when it is mapped.
        const ::Atom states[2] = {Intern("_NET_WM_STATE_MODAL"), Intern("_NET_WM_STATE_ABOVE")};
        XChangeProperty(m_pDisplay, m_Window, Intern("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states), 2);
        m_DeleteWindow = Intern("WM_DELETE_WINDOW");
        XSetWMProtocols(m_pDisplay, m_Window, &m_DeleteWindow, 1);

        Window focusRevert = 0;
        int revert = 0;
        // Asked before mapping, while the keyboard is still with its former owner. Close gives it
        // back to that window.
        XGetInputFocus(m_pDisplay, &focusRevert, &revert);
        m_PreviousFocus = focusRevert;

        // Registered before the window is mapped, so that the handler is in place for the first
        // MapNotify and Expose.
        CX11EventLoop::Get().RegisterWindow(m_Window, this);
        XMapRaised(m_pDisplay, m_Window);
        XFlush(m_pDisplay);
        return true;
    }

    void Close()
    {
        CX11EventLoop& loop = CX11EventLoop::Get();
        // The timer holds a plain pointer to this piece, so it has to leave the loop before the
        // piece goes away.
        if (m_pTimer)
            loop.RemoveTimer(m_pTimer);
        m_pTimer.reset();
        Display* display = loop.GetDisplay();
        // Nothing to destroy when the box was never shown or its window is gone already. If the
        // loop has another display by now, the old window id means nothing there and is just
        // forgotten.
        if (!m_Window || display != m_pDisplay)
        {
            m_Window = 0;
            return;
        }
        loop.UnregisterWindow(m_Window);
        const bool hadFocus = m_bFocused;
        XDestroyWindow(m_pDisplay, m_Window);
        m_Window = 0;
        // Give the keyboard back to where it was (an error here is swallowed by the loop's handler).
        if (hadFocus && m_PreviousFocus > PointerRoot)
            XSetInputFocus(m_pDisplay, m_PreviousFocus, RevertToParent, CurrentTime);
        XFlush(m_pDisplay);
    }

    void SetPressed(int32_t index)
    {
        // Motion events arrive in numbers while the mouse is held down; repainting only on a
        // change keeps them cheap.
        if (m_pBox->GetPressedButton() == index)
            return;
        m_pBox->SetPressedButton(index);
        Paint();
    }

    void OnKey(XKeyEvent& key)
    {
        // Index 0 gives the symbol without Shift, so Shift+Tab can arrive as plain Tab with the
        // modifier set. Both that and ISO_Left_Tab are handled below.
        const KeySym symbol = XLookupKeysym(&key, 0);
        const int32_t count = m_pBox->GetButtonCount();
        switch (symbol)
        {
        case XK_Return:
        case XK_KP_Enter:
            // Return takes the first button wherever the focus is, while the space bar takes the
            // focused one.
            Finish(m_pBox->GetButtonAnswer(0), true);
            break;
        case XK_Escape:
            Finish(m_pBox->GetCancelAnswer(), true);
            break;
        case XK_space:
            Finish(m_pBox->GetButtonAnswer(m_pBox->GetFocusedButton()), true);
            break;
        // Buttons are laid out from the right: the next one is to the left.
        case XK_Tab:
        case XK_Left:
        case XK_ISO_Left_Tab:
        case XK_Right:
        {
            const bool back =
                symbol == XK_Right || symbol == XK_ISO_Left_Tab || (symbol == XK_Tab && (key.state & ShiftMask));
            // Wraps around at both ends. With three buttons and the first focused, forward gives 1
            // and back gives (0 + 2) % 3 = 2. Adding count - 1 instead of subtracting 1 keeps the
            // value from going negative.
            m_pBox->SetFocusedButton((m_pBox->GetFocusedButton() + (back ? count - 1 : 1)) % count);
            // The ring stays hidden until a key moves the focus, so a box used by mouse shows
            // none.
            m_pBox->SetShowFocus(true);
            Paint();
            break;
        }
        default:
            break;
        }
    }

    void Paint()
    {
        // Before the window is made and after it is closed there is nothing to paint on.
        if (!m_Window)
            return;
        const Core::C2DSize size = m_pBox->GetSize();
        // Drawn off screen and copied in one go, so that nothing flickers.
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
        cairo_t* cr = cairo_create(image);
        m_pBox->Draw(cr);
        cairo_destroy(cr);
        const int screen = DefaultScreen(m_pDisplay);
        cairo_surface_t* target = cairo_xlib_surface_create(m_pDisplay, m_Window, DefaultVisual(m_pDisplay, screen),
                                                            size.width, size.height);
        cr = cairo_create(target);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(target);
        cairo_surface_destroy(target);
        cairo_surface_destroy(image);
        XFlush(m_pDisplay);
    }

    std::unique_ptr<CX11MessageBox> m_pBox;
    // The window whose boxes wait for each other; the key for the queue in ShowNextOf.
    TX11WindowId m_Holder;
    TCompletion<int32_t> m_Done;
    CPieceTie m_Tie;
    CCarriedGesture m_Gesture;
    Display* m_pDisplay = nullptr;
    // Zero while the box waits and again once it is closed; IsShown goes by this.
    Window m_Window = 0;
    Window m_PreviousFocus = 0;
    ::Atom m_DeleteWindow = 0;
    // Null when the box does not close by itself.
    TX11TimerRef m_pTimer;
    // The button the mouse went down on, or -1. It keeps its value while the pointer is dragged
    // off, unlike the pressed button, which is what gets drawn.
    int32_t m_Armed = -1;
    bool m_bFocused = false;
};

}  // namespace

// Queues the box and returns at once; the answer comes through done. A null box is ignored and
// done is not called.
void CX11MessageBox::Show(std::unique_ptr<CX11MessageBox> box, void* parent, TCompletion<int32_t> done)
{
    if (!box)
        return;
    const TX11WindowId holder = FindHolder(parent);
    auto piece = std::make_shared<CMessageBoxPiece>(std::move(box), holder, std::move(done));
    // Must precede the steps below: ShowNextOf looks for the piece in this list, and a dismissal
    // has no effect on a piece that is not in it.
    Boxes().push_back(piece);
    // Up from now on, held back by the boxes before it until it shows.
    CX11Modality::Get().Add(piece.get(), holder, 0, false);
    // The requester may dismiss it from now on, before it shows too.
    piece->AttachToRequester();
    CMessageBoxPiece::ShowNextOf(holder);
}

// Counts the boxes that still wait for their turn as well as the visible ones.
int32_t CX11MessageBox::GetOpenCount()
{
    return int32_t(Boxes().size());
}

}  // namespace Tarsk::GUI::Private
