#include "gui/x11/X11MessageBox.h"

#include <algorithm>
#include <cmath>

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
constexpr int32_t kIconGap = 16;
constexpr int32_t kTextWidth = 320;
constexpr int32_t kMaxTextWidth = 560;
constexpr int32_t kHeadlineGap = 8;
constexpr int32_t kButtonHeight = 28;
constexpr int32_t kButtonMinWidth = 84;
constexpr int32_t kButtonMaxWidth = 200;
constexpr int32_t kButtonPadding = 18;
constexpr int32_t kButtonSpacing = 10;
constexpr int32_t kButtonsGap = 20;
constexpr int32_t kMaxHeadlineLines = 3;
constexpr double kHeadlineFontSize = 14.0;
constexpr double kTextFontSize = 12.0;
constexpr double kButtonFontSize = 12.0;

struct SColour
{
    double r, g, b;
};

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

void SetFont(cairo_t* cr, double size, bool bold)
{
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

double TextWidth(cairo_t* cr, const std::string& text)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

double LineHeight(cairo_t* cr)
{
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    return std::ceil(extents.height);
}

double Ascent(cairo_t* cr)
{
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    return extents.ascent;
}

// Removes the last UTF-8 character.
void PopChar(std::string& text)
{
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

// The length of the UTF-8 character starting at text[pos] (the text is already sanitized).
size_t CharLength(const std::string& text, size_t pos)
{
    size_t length = 1;
    while (pos + length < text.size() && (static_cast<unsigned char>(text[pos + length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

void RoundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius)
{
    const double degrees = M_PI / 180.0;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -90 * degrees, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, 90 * degrees);
    cairo_arc(cr, x + radius, y + height - radius, radius, 90 * degrees, 180 * degrees);
    cairo_arc(cr, x + radius, y + radius, radius, 180 * degrees, 270 * degrees);
    cairo_close_path(cr);
}

}  // namespace

CX11MessageBox::CX11MessageBox(const CMessageBoxSettings& settings)
    : m_Title(SanitizeText(settings.title)),
      m_Text(SanitizeText(settings.text)),
      m_Type(settings.type),
      m_AutoCloseSeconds(std::max(settings.autoCloseSeconds, 0))
{
    const int32_t count = std::clamp(settings.buttonCount, 0, kMaxButtons);
    for (int32_t i = 0; i < count; ++i)
        m_Buttons.push_back(SButton{SanitizeText(settings.buttons[i]), Core::C2DRectangle()});
    m_OwnButtons = count > 0;
    if (!m_OwnButtons)
        m_Buttons.push_back(SButton{kDefaultButtonTitle, Core::C2DRectangle()});
}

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
        for (size_t k = 1; valid && k < length; ++k)
        {
            const unsigned char next = bytes[i + k];
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (next & 0x3F);
        }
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

std::string CX11MessageBox::FitText(cairo_t* cr, const std::string& text, double maxWidth)
{
    if (TextWidth(cr, text) <= maxWidth)
        return text;
    std::string cut = text;
    while (!cut.empty() && TextWidth(cr, cut + kEllipsis) > maxWidth)
        PopChar(cut);
    while (!cut.empty() && cut.back() == ' ')
        cut.pop_back();
    return cut + kEllipsis;
}

std::vector<std::string> CX11MessageBox::WrapText(cairo_t* cr, const std::string& text, double maxWidth,
                                                  int32_t maxLines)
{
    std::vector<std::string> lines;
    if (maxLines < 1)
        return lines;
    // One line more than allowed tells that the text was cut.
    const size_t limit = size_t(maxLines) + 1;
    size_t start = 0;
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
            if (TextWidth(cr, candidate) <= maxWidth)
            {
                line = std::move(candidate);
                continue;
            }
            if (!line.empty())
            {
                lines.push_back(line);
                line.clear();
            }
            if (TextWidth(cr, word) <= maxWidth)
            {
                line = std::move(word);
                continue;
            }
            // A word wider than a line is broken between characters.
            for (size_t c = 0; c < word.size() && lines.size() < limit;)
            {
                const size_t length = CharLength(word, c);
                std::string next = line + word.substr(c, length);
                if (!line.empty() && TextWidth(cr, next) > maxWidth)
                {
                    lines.push_back(line);
                    line = word.substr(c, length);
                }
                else
                    line = std::move(next);
                c += length;
            }
        }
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
        while (!last.empty() && TextWidth(cr, last + " " + kEllipsis) > maxWidth)
            PopChar(last);
        while (!last.empty() && last.back() == ' ')
            last.pop_back();
        last += last.empty() ? kEllipsis : std::string(" ") + kEllipsis;
    }
    return lines;
}

void CX11MessageBox::Layout(int32_t screenHeight)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);

    // Buttons first: a row wider than the text column widens the box.
    SetFont(cr, kButtonFontSize, false);
    int32_t rowWidth = 0;
    for (SButton& button : m_Buttons)
    {
        button.title = FitText(cr, button.title, kButtonMaxWidth - 2 * kButtonPadding);
        const int32_t width =
            std::clamp(int32_t(std::ceil(TextWidth(cr, button.title))) + 2 * kButtonPadding, kButtonMinWidth,
                       kButtonMaxWidth);
        button.rect.size = Core::C2DSize(width, kButtonHeight);
        rowWidth += width;
    }
    rowWidth += kButtonSpacing * (int32_t(m_Buttons.size()) - 1);

    const int32_t textLeft = kMargin + kIconSize + kIconGap;
    const int32_t textWidth = std::clamp(rowWidth + 2 * kMargin - textLeft - kMargin, kTextWidth, kMaxTextWidth);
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
    const int32_t maxLines = std::max(1, int32_t((double(std::max(screenHeight, 200)) - fixed) / textLine));
    m_TextLines = m_Text.empty() ? std::vector<std::string>() : WrapText(cr, m_Text, textWidth, maxLines);
    const double textHeight = textLine * double(m_TextLines.size());

    m_TextLeft = textLeft;
    m_HeadlineTop = kMargin;
    m_TextTop = kMargin + headlineHeight + (m_HeadlineLines.empty() || m_TextLines.empty() ? 0 : kHeadlineGap);
    const double contentBottom = std::max(m_TextTop + textHeight, double(kMargin + kIconSize));
    const int32_t buttonsTop = int32_t(std::ceil(contentBottom)) + kButtonsGap;

    int32_t right = width - kMargin;
    for (SButton& button : m_Buttons)
    {
        button.rect.origin = Core::C2DPoint(right - button.rect.size.width, buttonsTop);
        right -= button.rect.size.width + kButtonSpacing;
    }
    m_Size = Core::C2DSize(width, buttonsTop + kButtonHeight + kMargin);

    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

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
    const bool isDefault = index == 0;
    const bool pressed = index == m_Pressed;
    const double x = button.rect.origin.x;
    const double y = button.rect.origin.y;
    const double w = button.rect.size.width;
    const double h = button.rect.size.height;

    cairo_save(cr);
    if (m_ShowFocus && index == m_Focused)
    {
        RoundedRectangle(cr, x - 2, y - 2, w + 4, h + 4, 7);
        SetColour(cr, kFocusRing);
        cairo_set_line_width(cr, 2.0);
        cairo_stroke(cr);
    }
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
    const double textWidth = TextWidth(cr, button.title);
    const double baseline = y + (h - (font.ascent + font.descent)) / 2 + font.ascent;
    if (isDefault)
        cairo_set_source_rgb(cr, 1, 1, 1);
    else
        SetColour(cr, kButtonText);
    cairo_move_to(cr, std::round(x + (w - textWidth) / 2), std::round(baseline));
    cairo_show_text(cr, button.title.c_str());
    cairo_restore(cr);
}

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
