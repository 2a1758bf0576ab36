/*
 * Measures, shortens and draws one line of UTF-8 text, possibly rotated. CTextDrawer follows a
 * text source: a change drops the cached measurements, asks for a redraw and adjusts the automatic
 * size. Draw fits the text to the width by truncating, adding dots or abbreviating, then hands the
 * result and its extents to DrawRotatedText. Two caches spare repeated measuring: m_Measured holds
 * the natural size, m_Drawn the fitted text and its extents. Lengths are counted in characters,
 * not bytes, so cuts fall between characters.
 */
#include "gui/graphics/TextDrawer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <cairo.h>

#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/DrawUtils.h"
#include "gui/graphics/Font.h"
#include "gui/graphics/PaintCounts.h"

namespace Tarsk::Graphics
{

using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;

namespace
{

// UTF-8 bytes after a character's first have the form 10xxxxxx. Counting the other bytes therefore
// counts characters: "é" is C3 A9, and only C3 counts.
bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Drops the last whole character.
void PopCharacter(std::string& text)
{
    // The trailing bytes go first, then the byte that starts the character.
    while (!text.empty() && IsContinuationByte(text.back()))
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

// The C-locale classes, for ASCII only: other characters never count as lower case or punctuation.
bool IsAsciiLower(uint32_t c)
{
    return c >= 'a' && c <= 'z';
}

// The printable ASCII characters except space, digits and letters.
bool IsAsciiPunct(uint32_t c)
{
    return c < 0x80 && c > 0x20 && c != 0x7F && !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') &&
           !(c >= 'A' && c <= 'Z');
}

// Parentheses are kept by the passes that drop punctuation.
bool IsRemovablePunct(uint32_t c)
{
    return IsAsciiPunct(c) && c != '(' && c != ')';
}

// Lower case only, so capital vowels stay in an abbreviation; y counts as a vowel.
bool IsVowel(uint32_t c)
{
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

// A character of a word: its bytes in the source text and, for ASCII, the byte itself.
struct SChar
{
    uint32_t offset;
    uint32_t length;
    uint32_t ascii;  // 0x100 and above: not ASCII
};

typedef std::vector<SChar> TWord;

// Cuts the text into characters that refer back to its bytes. For "é," it gives offset 0, length
// 2, ascii 0x100, then offset 2, length 1, ascii 0x2C. A stray continuation byte at the start
// becomes a character of its own, marked as not ASCII.
std::vector<SChar> SplitCharacters(const std::string& text)
{
    std::vector<SChar> chars;
    chars.reserve(text.size());
    for (uint32_t i = 0; i < text.size();)
    {
        uint32_t end = i + 1;
        while (end < text.size() && IsContinuationByte(text[end]))
            ++end;
        const unsigned char first = static_cast<unsigned char>(text[i]);
        chars.push_back(SChar{i, end - i, end - i == 1 && first < 0x80 ? uint32_t(first) : 0x100u});
        i = end;
    }
    return chars;
}

// One pass over the words from the last to the first, each from its last character to its first.
template <class TPredicate>
void RemovePass(std::vector<TWord>& words, int32_t& n, TPredicate shouldRemove)
{
    // Going backwards keeps the indices still to be visited valid after an erase, and takes
    // characters from the end of the text first. It stops as soon as n reaches 0, so no pass
    // removes more than is needed.
    for (size_t w = words.size(); w-- > 0 && n > 0;)
    {
        TWord& word = words[w];
        for (size_t i = word.size(); i-- > 0 && n > 0;)
            if (shouldRemove(word, i))
            {
                word.erase(word.begin() + std::ptrdiff_t(i));
                --n;
            }
    }
}

// No line of a skin shows more characters than this (a skin is at most 8192 pixels wide, four pixels a
// character): drawing, measuring and fitting never look further into a text, so that a text of any stored
// length (a name read from a state, say) costs the same as one of this many characters.
constexpr int32_t kMaxLineCharacters = 2048;

// The text's first maxCharacters characters, read no further.
std::string LeadingCharacters(const char* text, int32_t maxCharacters)
{
    const char* start = text ? text : "";
    const char* end = start;
    int32_t count = 0;
    for (; *end; ++end)
    {
        if (IsContinuationByte(*end))
            continue;
        // Checked at the first byte of the next character, so the last one kept retains all its
        // bytes: two characters of "aéb" give the three bytes of "aé".
        if (count == maxCharacters)
            break;
        ++count;
    }
    return std::string(start, end);
}

// Width to the nearest whole unit: 10.4 gives 10, 10.5 gives 11. The font must already be set on
// the surface.
double RoundedWidth(IDrawSurface& surface, const char* text)
{
    double width = 0.0;
    double height = 0.0;
    PaintCounts::CountTextMeasured();
    surface.GetFont()->GetTextSize(text, 1, width, height);
    return std::trunc(width + 0.5);
}

// What a text's measurements on the surface depend on besides the text and the font: the transform's
// scale and turn, and the kind of surface. False for a surface that does not tell.
bool GetMeasuringState(IDrawSurface& surface, double matrix[4], int& surfaceType)
{
    auto* cr = static_cast<cairo_t*>(surface.GetInterface(IDrawSurface::kCairoContextId));
    if (!cr)
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The translation is left out: moving the text does not make Draw measure it again.
    matrix[0] = m.xx;
    matrix[1] = m.yx;
    matrix[2] = m.xy;
    matrix[3] = m.yy;
    surfaceType = int(cairo_surface_get_type(cairo_get_target(cr)));
    return true;
}

}  // namespace

int32_t CountCharacters(const char* text)
{
    int32_t count = 0;
    for (const char* p = text ? text : ""; *p; ++p)
        if (!IsContinuationByte(*p))
            ++count;
    return count;
}

// Shortens the text to length characters by removing the least telling ones first: spaces,
// punctuation, vowels, doubled letters, other lower-case letters, and finally anything from the
// end. "Main volume" cut to 8 must lose 3: the space, then the e and the u of the last word,
// giving "Mainvolm".
std::string AbbreviateText(const char* text, int32_t length)
{
    std::string source = text ? text : "";
    int32_t n = CountCharacters(source.c_str()) - length;
    // The number of characters to remove. At 0 the branch for spaces below returns the text
    // unchanged.
    if (n < 0)
        return source;

    int32_t spaces = 0;
    for (char c : source)
        spaces += c == ' ';
    // Spaces alone are enough: "a b c" cut to 4 becomes "a bc".
    if (spaces >= n)
    {
        // The n rightmost spaces go: the last words run together.
        std::string result = source;
        for (size_t i = result.size(); i-- > 0 && n > 0;)
            if (result[i] == ' ')
            {
                result.erase(i, 1);
                --n;
            }
        return result;
    }

    // Splitting into words drops all the spaces, so they are already paid for.
    n -= spaces;
    std::vector<TWord> words;
    TWord current;
    for (const SChar& c : SplitCharacters(source))
    {
        if (c.ascii == ' ')
        {
            // Leading, trailing and repeated spaces make no empty words.
            if (!current.empty())
                words.push_back(std::move(current));
            current.clear();
        }
        else
            current.push_back(c);
    }
    if (!current.empty())
        words.push_back(std::move(current));

    // Punctuation goes wherever it stands in a word; the next two passes spare each word's first
    // character.
    RemovePass(words, n, [](const TWord& word, size_t i) { return IsRemovablePunct(word[i].ascii); });
    RemovePass(words, n, [](const TWord& word, size_t i) { return i > 0 && IsVowel(word[i].ascii); });
    RemovePass(words, n, [](const TWord& word, size_t i) {
        const uint32_t c = word[i].ascii;
        // Drops the later of two equal neighbours, "ball" to "bal". The test against 0x100 matters
        // because characters outside ASCII share that value and would otherwise all look equal.
        return i > 0 && c < 0x100 && c == word[i - 1].ascii && (IsAsciiLower(c) || IsRemovablePunct(c));
    });
    // The inside of each word from its second-to-last character back to its second, then its last.
    for (size_t w = words.size(); w-- > 0 && n > 0;)
    {
        TWord& word = words[w];
        auto removable = [&word](size_t i) { return IsAsciiLower(word[i].ascii) || IsRemovablePunct(word[i].ascii); };
        // Starts at the second-to-last character and stops before the first. A word of one
        // character starts at 0 and skips the loop.
        for (size_t i = word.size() >= 2 ? word.size() - 2 : 0; i >= 1 && i < word.size() && n > 0; --i)
            if (removable(i))
            {
                word.erase(word.begin() + std::ptrdiff_t(i));
                --n;
            }
        // The last character goes after the inside, so a word keeps its two ends longest.
        if (n > 0 && word.size() >= 2 && removable(word.size() - 1))
        {
            word.pop_back();
            --n;
        }
    }

    std::string result;
    result.reserve(source.size());
    for (const TWord& word : words)
        for (const SChar& c : word)
            result.append(source, c.offset, c.length);
    // What no pass may take, such as capitals and digits, is cut from the end: "ABC123" cut to 4
    // gives "ABC1". A negative length ends with an empty string.
    for (; n > 0 && !result.empty(); --n)
        PopCharacter(result);
    return result;
}

C2DSize MeasureTextSize(const char* text, const IFont* pFont, IDrawSurface* pSurface)
{
    // Declared before the surface so that the bitmap outlives the surface made from it.
    std::unique_ptr<CDIBBitmap> pScratchBitmap;
    std::unique_ptr<IDrawSurface> pScratchSurface;
    if (!pSurface)
    {
        // Measuring needs a surface but draws nothing, so a tiny one will do.
        pScratchBitmap = std::make_unique<CDIBBitmap>(2, 2, 32);
        pScratchSurface.reset(pScratchBitmap->CreateDrawSurface());
        pSurface = pScratchSurface.get();
        if (!pSurface)
            return C2DSize();
    }
    pSurface->SaveState();
    if (pFont)
        pSurface->GetFont()->SetFont(pFont);
    double width = 0.0;
    double height = 0.0;
    PaintCounts::CountTextMeasured();
    pSurface->GetFont()->GetTextSize(text ? text : "", 1, width, height);
    pSurface->RestoreState();
    pScratchSurface.reset();
    return C2DSize(int32_t(std::ceil(width)), int32_t(std::ceil(height)));
}

// Size of the upright box around the turned text: width co * w + si * h, height co * h + si * w,
// each rounded to nearest. A text of 100 x 20 at 90 degrees gives 20 x 100.
C2DSize MeasureRotatedTextSize(const char* text, const CTextFormat& format, const IFont* pFont, IDrawSurface* pSurface)
{
    const C2DSize size = MeasureTextSize(text, pFont, pSurface);
    if (format.angle == 0.0)
        return size;
    const float a = float(format.angle) * float(M_PI) / 180.0f;
    const float co = std::fabs(std::cos(a));
    const float si = std::fabs(std::sin(a));
    const float w = float(size.width);
    const float h = float(size.height);
    return C2DSize(int32_t(std::trunc(co * w + 0.5f + si * h)), int32_t(std::trunc(co * h + 0.5f + si * w)));
}

namespace DrawUtils
{

// Measures with the surface's current font, then draws. A caller that already has the extents, as
// Draw does, uses the other overload and saves the measurement.
void DrawRotatedText(IDrawSurface& surface, const char* text, const C2DRectangle& rect, const CTextFormat& format)
{
    double extents[4] = {};
    PaintCounts::CountTextMeasured();
    surface.GetFont()->GetTextExtents(text ? text : "", 1, extents[0], extents[1], extents[2], extents[3]);
    DrawRotatedText(surface, text, rect, format, extents);
}

// Draws the text turned by format.angle inside rect. It works out the unrotated box whose turned
// outline fills rect, moves the origin to that box's starting corner, rotates, and then aligns the
// text in the box as if it were level. The extents must belong to this same text and font.
void DrawRotatedText(IDrawSurface& surface, const char* text, const C2DRectangle& rect, const CTextFormat& format,
                     const double extents[4])
{
    if (!text)
        text = "";
    surface.SaveState();
    IDrawTransform* pTransform = surface.GetTransform();
    pTransform->Translate(rect.origin.x, rect.origin.y);
    const double W = rect.size.width;
    const double H = rect.size.height;

    const double ex = extents[0];
    const double ey = extents[1];
    const double ewidth = extents[2];
    const double eheight = extents[3];

    double boxWidth = W;
    double boxHeight = H;
    if (format.angle != 0.0)
    {
        const double r = format.angle * M_PI / 180.0;
        const double co = std::fabs(std::cos(r));
        const double si = std::fabs(std::sin(r));
        if (std::fabs(co - si) >= 1e-6)
        {
            // Solves W = co * w + si * h and H = co * h + si * w, the formulas of
            // MeasureRotatedTextSize, for w and h. With W = 20 and H = 100 at 90 degrees, d is -1
            // and the box is 100 wide and 20 high.
            const double d = co * co - si * si;
            boxWidth = (co * W - si * H) / d;
            boxHeight = (co * H - si * W) / d;
        }
        else
        {
            // At odd multiples of 45 degrees both equations become the same and d is 0. The text's
            // own height is taken for the box, and the width follows from H = co * (w + h).
            boxHeight = eheight;
            boxWidth = H / co - boxHeight;
        }
        // Brings small negative angles into the range the branches below expect: -90 becomes 270.
        const double a = std::fmod(format.angle + 360.0, 360.0);
        double ox = 0.0;
        double oy = 0.0;
        // Each quadrant puts the box's starting corner on a different side of rect, so that the
        // turned box stays inside it. At 90 degrees the 100 x 20 box in a 20 x 100 rect starts at
        // (0, 100), the bottom left.
        if (a <= 90.0)
            oy = si * boxWidth;
        else if (a <= 180.0)
        {
            ox = co * boxWidth;
            oy = H;
        }
        else if (a <= 270.0)
        {
            ox = W;
            oy = H - si * boxWidth;
        }
        else
            ox = W - co * boxWidth;
        pTransform->Translate(ox, oy);
        pTransform->Rotate(-format.angle);
    }

    // Centred unless the format says top or bottom. Text larger than the box gets a negative
    // offset and sticks out: centred across, 80 in 50 starts at -15, right-aligned at -30.
    double vOffset = (boxHeight - eheight) / 2.0;
    if (format.vAlign == CTextFormat::kTop)
        vOffset = 0.0;
    else if (format.vAlign == CTextFormat::kBottom)
        vOffset = boxHeight - eheight;
    double hOffset = 0.0;
    if (format.hAlign == CTextFormat::kHCenter)
        hOffset = (boxWidth - ewidth) / 2.0;
    else if (format.hAlign == CTextFormat::kRight)
        hOffset = boxWidth - ewidth;

    IDrawPath* pPath = surface.GetPath();
    pPath->Clear();
    // Taking off ex and ey puts the corner of the text's extents, not the pen position, at the
    // aligned offset.
    pPath->MoveTo(hOffset - ex, vOffset - ey);
    surface.WriteText(text);
    surface.RestoreState();
}

}  // namespace DrawUtils

CTextDrawer::CTextDrawer(const ITextSource& source)
    : m_Source(source), m_TextListener(this, &CTextDrawer::OnTextChanged)
{
    // The drawer owns a clone, so the default font may change or go without affecting it. It must
    // exist before UpdateSize, which measures with it.
    const IFont* pDefault = GetDefaultFont();
    m_pFont = pDefault ? pDefault->Clone() : new CFont();
    if (Tarsk::Core::IEventProvider* pEvent = m_Source.GetValueChangedEventProvider())
        pEvent->AddListener(m_TextListener);
    UpdateSize();
}

// Asks the source for its event provider again, so the source must still exist. The listener is
// removed before the font goes, leaving no notification that could measure with it.
CTextDrawer::~CTextDrawer()
{
    if (Tarsk::Core::IEventProvider* pEvent = m_Source.GetValueChangedEventProvider())
    {
        Tarsk::Core::ICommand* pListener = &m_TextListener;
        pEvent->RemoveListener(pListener, false);
    }
    delete m_pFont;
    m_pFont = nullptr;
}

void CTextDrawer::OnTextChanged()
{
    // Must come before UpdateSize, which would otherwise be free to reuse the old measurements.
    ForgetMeasurements();
    Redraw();
    UpdateSize();
}

void CTextDrawer::ForgetMeasurements()
{
    m_Drawn.valid = false;
    m_Measured.valid = false;
}

std::string CTextDrawer::GetShownText() const
{
    return LeadingCharacters(m_Source.GetValue(), kMaxLineCharacters);
}

// Replaces only the automatic dimensions with measured ones and keeps the other as set. With
// neither automatic, nothing is measured.
void CTextDrawer::UpdateSize()
{
    if (!m_bAutoWidth && !m_bAutoHeight)
        return;
    const C2DSize measured = MeasureText(0, nullptr);
    const C2DSize current = GetSize();
    SetSize(C2DSize(m_bAutoWidth ? measured.width : current.width, m_bAutoHeight ? measured.height : current.height));
}

// Opacity is accepted only while the background is transparent; otherwise it becomes 1.0. The
// result tells whether the value was taken.
bool CTextDrawer::SetOpacity(double opacity)
{
    m_Opacity = m_bTransparent ? opacity : 1.0;
    return m_bTransparent;
}

void CTextDrawer::SetFont(const IFont* pFont)
{
    if (!pFont)
        pFont = GetDefaultFont();
    // The old font is deleted after cloning, so passing the drawer's own current font works.
    IFont* pOld = m_pFont;
    m_pFont = pFont ? pFont->Clone() : new CFont();
    delete pOld;
    ForgetMeasurements();
    Redraw();
    UpdateSize();
}

void CTextDrawer::SetTextFormat(const CTextFormat& format)
{
    // No cache needs dropping: the natural size is stored with its angle and compared, while the
    // fitted text and its extents do not depend on the format.
    m_Format = format;
    Redraw();
    UpdateSize();
}

void CTextDrawer::SetTextColor(const CRGBColor& color)
{
    if (color == m_TextColor)
        return;
    m_TextColor = color;
    Redraw();
}

uint32_t CTextDrawer::GetTextColor() const
{
    return m_TextColor.ToPacked();
}

void CTextDrawer::SetBackgroundColor(const CRGBColor& color)
{
    if (color == m_BackgroundColor)
        return;
    m_BackgroundColor = color;
    Redraw();
}

void CTextDrawer::SetTransparent(bool bTransparent)
{
    if (bTransparent == m_bTransparent)
        return;
    m_bTransparent = bTransparent;
    Redraw();
}

void CTextDrawer::SetAutoSize(bool bWidth, bool bHeight)
{
    const bool bChanged = bWidth != m_bAutoWidth || bHeight != m_bAutoHeight;
    m_bAutoWidth = bWidth;
    m_bAutoHeight = bHeight;
    if (bChanged)
        UpdateSize();
}

void CTextDrawer::SetFitTextMode(int32_t mode)
{
    if (mode == m_FitMode)
        return;
    m_FitMode = mode;
    // The natural size does not depend on the fit mode, so m_Measured stays valid.
    m_Drawn.valid = false;
    Redraw();
}

// The cache serves only calls without a surface, where the result depends on text, angle and font.
// The first two are compared here; SetFont clears the cache for the third. With a surface the size
// is measured afresh each time, since its transform may matter.
C2DSize CTextDrawer::MeasureText(int32_t, IDrawSurface* pSurface) const
{
    std::string shown = GetShownText();
    if (pSurface)
        return MeasureRotatedTextSize(shown.c_str(), m_Format, m_pFont, pSurface);
    if (!m_Measured.valid || m_Measured.angle != m_Format.angle || m_Measured.shown != shown)
    {
        m_Measured.size = MeasureRotatedTextSize(shown.c_str(), m_Format, m_pFont, nullptr);
        m_Measured.shown = std::move(shown);
        m_Measured.angle = m_Format.angle;
        m_Measured.valid = true;
    }
    return m_Measured.size;
}

// Returns the text as it will be drawn, shortened when its width exceeds the drawer's. The surface
// must already carry the drawer's font. A mode outside the fitting range returns the text uncut.
std::string CTextDrawer::GetFittedText(IDrawSurface& surface) const
{
    std::string text = GetShownText();
    if (m_FitMode < kFitTruncate || m_FitMode > kFitAbbreviate)
        return text;
    const double limit = GetSize().width;
    double width = 0.0;
    double height = 0.0;
    PaintCounts::CountTextMeasured();
    surface.GetFont()->GetTextSize(text.c_str(), 1, width, height);
    if (!(std::ceil(width) > limit))
        return text;

    // Where each character starts: a candidate of n characters is the text's first n characters, or the
    // text abbreviated to n.
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if (!IsContinuationByte(text[i]))
            starts.push_back(i);
    const int32_t count = int32_t(starts.size());
    starts.push_back(text.size());
    auto candidateOf = [&](int32_t n) {
        if (n >= count)
            return text;
        return m_FitMode == kFitAbbreviate ? AbbreviateText(text.c_str(), n) : text.substr(0, starts[size_t(n)]);
    };
    static const char kDots[] = "...";
    auto fits = [&](const std::string& candidate) {
        // The dots are measured with the candidate, so room for them is reserved.
        if (m_FitMode == kFitEllipsis)
            return RoundedWidth(surface, (candidate + kDots).c_str()) <= limit;
        return RoundedWidth(surface, candidate.c_str()) <= limit;
    };
    // The most characters that fit (a candidate only widens with more of them), found in a dozen
    // measurements whatever the length; none at all leaves the empty candidate.
    int32_t fitting = 0;
    // Binary search in which fitting is taken to fit and tooMany not to; neither starting value is
    // measured. With 10 characters of which 7 fit, it tries 5, 8, 6 and 7 and stops at 7 and 8.
    int32_t tooMany = count + 1;
    while (tooMany - fitting > 1)
    {
        const int32_t middle = fitting + (tooMany - fitting) / 2;
        if (fits(candidateOf(middle)))
            fitting = middle;
        else
            tooMany = middle;
    }
    const std::string candidate = candidateOf(fitting);
    // Dots are added only to a text that was really cut. If not even one character fits beside
    // them, the result is the dots alone.
    if (candidate != text)
    {
        text = candidate;
        if (m_FitMode == kFitEllipsis)
            text.append(kDots);
    }
    return text;
}

void CTextDrawer::Draw(IDrawSurface& surface)
{
    surface.SaveState();
    const C2DSize size = GetSize();
    if (!m_bTransparent)
    {
        DrawUtils::SetSourceColor(surface, m_BackgroundColor, m_Opacity);
        DrawUtils::FillRectangle(surface, C2DRectangle(Tarsk::Core::C2DPoint(), size));
    }
    DrawUtils::SetSourceColor(surface, m_TextColor, m_Opacity);
    // Must precede GetFittedText and GetTextExtents, which measure with the font set on the
    // surface.
    surface.GetFont()->SetFont(m_pFont);
    PaintCounts::CountTextDrawn();
    // Fitted and measured again only when the text, the width it fits or the surface's transform changed.
    std::string shown = GetShownText();
    double matrix[4] = {};
    int surfaceType = -1;
    const bool known = GetMeasuringState(surface, matrix, surfaceType);
    // Font and fit mode are not compared because their setters clear valid. The height is left out
    // since fitting looks at the width alone.
    if (!known || !m_Drawn.valid || m_Drawn.width != size.width || m_Drawn.surfaceType != surfaceType ||
        !std::equal(matrix, matrix + 4, m_Drawn.matrix) || m_Drawn.shown != shown)
    {
        m_Drawn.fitted = GetFittedText(surface);
        PaintCounts::CountTextMeasured();
        surface.GetFont()->GetTextExtents(m_Drawn.fitted.c_str(), 1, m_Drawn.extents[0], m_Drawn.extents[1],
                                          m_Drawn.extents[2], m_Drawn.extents[3]);
        m_Drawn.shown = std::move(shown);
        m_Drawn.width = size.width;
        std::copy(matrix, matrix + 4, m_Drawn.matrix);
        m_Drawn.surfaceType = surfaceType;
        // A surface that does not reveal its state leaves the cache invalid, so the next Draw
        // measures again.
        m_Drawn.valid = known;
    }
    DrawUtils::DrawRotatedText(surface, m_Drawn.fitted.c_str(), C2DRectangle(Tarsk::Core::C2DPoint(), size), m_Format,
                               m_Drawn.extents);
    surface.RestoreState();
}

}  // namespace Tarsk::Graphics
