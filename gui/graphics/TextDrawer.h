#pragma once
// One line of text as a graphics object: taken from a text value, drawn with a font, a colour, an
// optional background, aligned and optionally rotated inside its rectangle, shortened when too wide
// (cut, cut with "...", or abbreviated word by word), and optionally sized to the text. Only a line's worth
// of a text (its first 2048 characters) is ever measured or drawn. Also the text
// measuring, rotated drawing and abbreviation it rests on. Texts are UTF-8; shortening always removes
// whole characters. User-interface thread only.

#include <cstdint>
#include <string>

#include "core/Command.h"
#include "core/Geometry.h"
#include "datamodel/Value.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Color.h"

namespace Tarsk::Graphics
{

class IDrawSurface;
class IFont;

class CTextFormat
{
public:
    static constexpr uint32_t kSingleLine = 1u << 0;
    static constexpr uint32_t kWordBreak = 1u << 1;

    enum EVAlign : int32_t
    {
        kTop = 0,
        kVCenter = 1,
        kBottom = 2
    };
    enum EHAlign : int32_t
    {
        kLeft = 0,
        kHCenter = 1,
        kRight = 2
    };

    // Drawing and measuring always treat the text as one line; the flags are kept for the skins.
    uint32_t flags = kSingleLine;
    int32_t vAlign = kVCenter;
    int32_t hAlign = kHCenter;
    // Degrees, counter-clockwise on the screen.
    double angle = 0.0;
};

typedef Tarsk::Core::TIConstValue<const char*> ITextSource;

class CTextDrawer : public C2DGraphicsBase
{
public:
    enum EFitMode : int32_t
    {
        kFitNone = 0,
        kFitTruncate = 1,
        kFitEllipsis = 2,
        kFitAbbreviate = 3
    };

    // The source must outlive the drawer.
    explicit CTextDrawer(const ITextSource& source);
    ~CTextDrawer() override;

    void Draw(IDrawSurface& surface) override;
    bool HitTest(const Tarsk::Core::C2DPoint&) override { return true; }
    // An opaque text box ignores opacity: stores 1 and answers false; a transparent one keeps it.
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override { return m_bTransparent; }

    // Keeps a clone; null takes the default font.
    void SetFont(const IFont* pFont);
    const IFont* GetFont() const { return m_pFont; }
    void SetTextFormat(const CTextFormat& format);
    CTextFormat GetTextFormat() const { return m_Format; }
    void SetTextColor(const CRGBColor& color);
    // Packed 0x00BBGGRR.
    uint32_t GetTextColor() const;
    void SetBackgroundColor(const CRGBColor& color);
    const CRGBColor& GetBackgroundColor() const { return m_BackgroundColor; }
    void SetTransparent(bool bTransparent);
    void SetAutoSize(bool bAuto) { SetAutoSize(bAuto, bAuto); }
    void SetAutoSize(bool bWidth, bool bHeight);
    void SetFitTextMode(int32_t mode);
    int32_t GetFitTextMode() const { return m_FitMode; }
    double GetOpacity() const { return m_Opacity; }
    // The current text's size on the surface (a scratch one when null); the limit is not used.
    Tarsk::Core::C2DSize MeasureText(int32_t widthLimit, IDrawSurface* pSurface) const;
    // The text as Draw would show it after fitting, measured on the surface.
    std::string GetFittedText(IDrawSurface& surface) const;
    // The part of the text that is drawn and measured at all: its first 2048 characters, as no line shows
    // more, so that a text of any length costs the same.
    std::string GetShownText() const;

private:
    // What the last draw measured, kept for the next one: a text that did not change is not measured again
    // at every paint (the extents are those of the fitted text in the surface's font, mode 1).
    struct SDrawnText
    {
        bool valid = false;
        std::string shown;
        int32_t width = 0;
        double matrix[4] = {};
        int surfaceType = -1;
        std::string fitted;
        double extents[4] = {};
    };
    // The last size measured without a surface, for the text, angle and font it was measured with.
    struct SMeasuredText
    {
        bool valid = false;
        std::string shown;
        double angle = 0.0;
        Tarsk::Core::C2DSize size;
    };

    void OnTextChanged();
    void UpdateSize();
    void ForgetMeasurements();

    const ITextSource& m_Source;
    IFont* m_pFont = nullptr;  // owned
    CTextFormat m_Format;
    CRGBColor m_TextColor = CRGBColor(0, 0, 0);
    CRGBColor m_BackgroundColor = CRGBColor(0, 0, 0);
    bool m_bTransparent = false;
    bool m_bAutoWidth = true;
    bool m_bAutoHeight = true;
    int32_t m_FitMode = kFitNone;
    Tarsk::Core::TCommand<CTextDrawer> m_TextListener;
    double m_Opacity = 1.0;
    SDrawnText m_Drawn;
    mutable SMeasuredText m_Measured;
};

// Rounded up; the surface's own font when none is given, a scratch surface when none is given.
Tarsk::Core::C2DSize MeasureTextSize(const char* text, const IFont* pFont, IDrawSurface* pSurface);
// The size of the rotated text's outline.
Tarsk::Core::C2DSize MeasureRotatedTextSize(const char* text, const CTextFormat& format, const IFont* pFont,
                                            IDrawSurface* pSurface);
// At most `length` characters: spaces go first from the right, then punctuation, inner vowels, doubled
// letters and inner lower-case letters, each from the last word back; capitals and parentheses stay.
std::string AbbreviateText(const char* text, int32_t length);
// The number of UTF-8 characters.
int32_t CountCharacters(const char* text);

namespace DrawUtils
{
// With the font the caller set: the text placed in the rectangle by the format's alignment and angle.
void DrawRotatedText(IDrawSurface& surface, const char* text, const Tarsk::Core::C2DRectangle& rect,
                     const CTextFormat& format);
// The same with the text's extents measured already (x, y, width, height as GetTextExtents gives them in
// mode 1 with that font).
void DrawRotatedText(IDrawSurface& surface, const char* text, const Tarsk::Core::C2DRectangle& rect,
                     const CTextFormat& format, const double extents[4]);
}  // namespace DrawUtils

}  // namespace Tarsk::Graphics
