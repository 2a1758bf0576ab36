/*
 * Paints the faces, text and marks of the toolkit's controls with cairo. A control calls PaintView
 * from its draw handler; that sets up a context moved to the view's origin and clipped to the view
 * and the damaged area, then hands it to the control's painter. The painter combines the drawing
 * functions, which take view coordinates and a face state. SetFont must come before text is
 * measured or drawn, since both use the font held by the context. The shape functions restore the
 * context they were given, so they can be called in any order.
 */
#include "gui/x11/X11ControlLook.h"

#include <algorithm>
#include <cmath>

#include "gui/graphics/Font.h"
#include "gui/graphics/NativeFont.h"
#include "gui/x11/X11MessageBox.h"
#include "gui/x11/X11ViewHost.h"

namespace Tarsk::GUI::Private::ControlLook
{

using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;

SColour FromSystemColor(uint32_t bgr)
{
    // Red is in the lowest byte: 0xFF8040 gives red 0x40 (about 0.25), green 0x80 (about 0.5) and
    // blue 0xFF (1.0).
    return {(bgr & 0xFF) / 255.0, ((bgr >> 8) & 0xFF) / 255.0, ((bgr >> 16) & 0xFF) / 255.0};
}

SColour FromBytes(const uint8_t rgb[3])
{
    return {rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0};
}

void SetSource(cairo_t* cr, const SColour& colour, double alpha)
{
    if (alpha >= 1.0)
        cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    else
        cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
}

void SetFont(cairo_t* cr, const Tarsk::Graphics::IFont* pFont)
{
    // Made on first use and kept for the life of the process, so the system font is not looked up
    // at each paint. A failure is kept too, and later calls then use the generic sans-serif.
    static cairo_font_face_t* const s_pFace = [] {
        Graphics::TNativeFont font = Graphics::GetSystemUIFont();
        if (!font)
            return static_cast<cairo_font_face_t*>(nullptr);
        cairo_font_face_t* face = Graphics::CreateCairoFontFace(font);
        Graphics::ReleaseNativeFont(font);
        return face;
    }();
    if (pFont)
    {
        // If no face can be made from the given font, the code falls through to the system face at
        // the standard size instead of leaving the context's font as it was.
        if (cairo_font_face_t* face = Graphics::CreateCairoFontFace(pFont->GetNativeFont()))
        {
            cairo_set_font_face(cr, face);
            cairo_font_face_destroy(face);  // the context keeps its own reference
            const int32_t size = pFont->GetDescription().GetSize();
            // A size of zero or less would give unusable text, so the standard size replaces it.
            cairo_set_font_size(cr, size > 0 ? double(size) : kFontSize);
            return;
        }
    }
    if (s_pFace)
        cairo_set_font_face(cr, s_pFace);
    else
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
}

double TextWidth(cairo_t* cr, const std::string& text)
{
    if (text.empty())
        return 0;
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // The advance, unlike the inked width, counts spaces at the ends, so it is the right measure
    // for placing text.
    return extents.x_advance;
}

// Draws one line, clipped to the rectangle. Alignment 1 centres, 2 sets right, and other values
// set left.
void DrawText(cairo_t* cr, const std::string& text, const C2DRectangle& rect, int32_t align, const SColour& colour)
{
    if (text.empty() || rect.size.width <= 0 || rect.size.height <= 0)
        return;
    cairo_save(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    const double width = TextWidth(cr, text);
    double x = rect.origin.x;
    // The lower bound of 0 makes text that is too wide start at the left edge and lose its end. In
    // a rectangle from 6 that is 68 wide, text of 40 starts at 6 + 14 = 20, while text of 100
    // starts at 6.
    if (align == 1)
        x += std::max(0.0, (rect.size.width - width) / 2.0);
    else if (align == 2)
        x += std::max(0.0, rect.size.width - width);
    // Centres the font's height, not the ink of this text, so labels with and without descenders
    // share a baseline. For height 26, ascent 12 and descent 4 it is 17: the font covers 5 to 21,
    // leaving 5 on each side.
    const double baseline = rect.origin.y + (rect.size.height + font.ascent - font.descent) / 2.0;
    SetSource(cr, colour);
    // Whole coordinates keep the glyphs from being smeared over two pixels.
    cairo_move_to(cr, std::round(x), std::round(baseline));
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

void RoundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius)
{
    // Without this limit the corner arcs would overlap on small shapes: a radius of 5 in a shape 6
    // high becomes 3.
    radius = std::min(radius, std::min(width, height) / 2.0);
    // Starts afresh so that no line is drawn from an earlier current point to the first arc. Cairo
    // joins the arcs that follow with straight lines, which form the sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void DrawFocusRing(cairo_t* cr, const C2DRectangle& rect, double radius)
{
    cairo_save(cr);
    // The path is inset by 1 and the line is 2 wide, so the ring ends exactly at the rectangle's
    // edge and is not cut off by the view's clip.
    RoundedRectangle(cr, rect.origin.x + 1, rect.origin.y + 1, rect.size.width - 2, rect.size.height - 2, radius);
    SetSource(cr, kAccent, 0.55);
    cairo_set_line_width(cr, 2.0);
    cairo_stroke(cr);
    cairo_restore(cr);
}

SColour FaceTextColour(const SFaceState& state)
{
    // Disabled wins over highlighted, in the same order as in DrawButtonFace, so white text does
    // not land on the disabled face.
    if (!state.enabled)
        return kDisabledText;
    return state.highlighted ? SColour{1, 1, 1} : kText;
}

void DrawButtonFace(cairo_t* cr, const C2DRectangle& rect, const SFaceState& state)
{
    // Half-unit offsets put the 1-wide border on whole pixels: a face 80 wide has its path from
    // 0.5 to 79.5 and its border covers 0 to 1 and 79 to 80.
    const double x = rect.origin.x + 0.5, y = rect.origin.y + 0.5;
    const double w = rect.size.width - 1.0, h = rect.size.height - 1.0;
    if (w <= 0 || h <= 0)
        return;
    cairo_save(cr);
    // One path serves both the fill and the border, hence the preserving fill below. Disabled is
    // decided first, then highlighted, then pressed, so a disabled default button shows no accent.
    RoundedRectangle(cr, x, y, w, h, kRadius);
    if (!state.enabled)
        SetSource(cr, kDisabledFace);
    else if (state.highlighted)
        SetSource(cr, state.pressed ? kAccentDark : kAccent);
    else if (state.pressed)
        SetSource(cr, kPressedFace);
    else
    {
        cairo_pattern_t* pGradient = cairo_pattern_create_linear(0, y, 0, y + h);
        cairo_pattern_add_color_stop_rgb(pGradient, 0, kFace.r, kFace.g, kFace.b);
        cairo_pattern_add_color_stop_rgb(pGradient, 1, kFaceBottom.r, kFaceBottom.g, kFaceBottom.b);
        cairo_set_source(cr, pGradient);
        // The context holds its own reference to the gradient, so ours can be dropped before the
        // fill.
        cairo_pattern_destroy(pGradient);
    }
    cairo_fill_preserve(cr);
    SetSource(cr, !state.enabled ? kDisabledBorder : state.highlighted ? kAccentDark : kBorder);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_restore(cr);
    if (state.focused && state.enabled)
        DrawFocusRing(cr, rect, kRadius);
}

// With its border the box covers 14 by 14 from (x, y). The caller leaves 2 more on each side for
// the focus ring.
void DrawCheckBox(cairo_t* cr, double x, double y, bool bChecked, const SFaceState& state)
{
    cairo_save(cr);
    // The box's own fill: white when off, the accent when on.
    RoundedRectangle(cr, x + 0.5, y + 0.5, 13, 13, 3);
    if (!state.enabled)
        SetSource(cr, kDisabledFace);
    else if (bChecked)
        SetSource(cr, state.pressed ? kAccentDark : kAccent);
    else
        SetSource(cr, state.pressed ? kPressedFace : SColour{1, 1, 1});
    cairo_fill_preserve(cr);
    SetSource(cr, !state.enabled ? kDisabledBorder : bChecked ? kAccentDark : kBorder);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    if (bChecked)
    {
        cairo_move_to(cr, x + 3.5, y + 7.5);
        cairo_line_to(cr, x + 6, y + 10);
        cairo_line_to(cr, x + 10.5, y + 4);
        // A disabled box that is checked keeps its mark, in the disabled text colour, so its state
        // can still be read.
        SetSource(cr, state.enabled ? SColour{1, 1, 1} : kDisabledText);
        cairo_set_line_width(cr, 2.0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    if (state.focused && state.enabled)
    {
        cairo_save(cr);
        // The line is centred 1 outside the box and is 2 wide, so it covers x - 2 to x + 16. The
        // box drawn at 2 in an 18-wide view thus uses 0 to 18.
        RoundedRectangle(cr, x - 1, y - 1, 16, 16, 4);
        SetSource(cr, kAccent, 0.55);
        cairo_set_line_width(cr, 2.0);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

void DrawPopUpArrows(cairo_t* cr, double cx, double cy, const SColour& colour)
{
    cairo_save(cr);
    SetSource(cr, colour);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Two open arrowheads, one above and one below the centre, in a single stroke; the second move
    // keeps them from being joined. They reach 5.5 above and below cy, plus half the line width.
    cairo_move_to(cr, cx - 3.5, cy - 2);
    cairo_line_to(cr, cx, cy - 5.5);
    cairo_line_to(cr, cx + 3.5, cy - 2);
    cairo_move_to(cr, cx - 3.5, cy + 2);
    cairo_line_to(cr, cx, cy + 5.5);
    cairo_line_to(cr, cx + 3.5, cy + 2);
    cairo_stroke(cr);
    cairo_restore(cr);
}

bool PaintView(void* pView, const std::function<void(cairo_t*, const C2DSize&)>& painter)
{
    CX11View* pX11View = CX11View::FromHandle(pView);
    Tarsk::Graphics::CPaintContext* pContext = CX11ViewHost::GetCurrentPaintContext();
    // Works only while a paint is under way, when the host has a current context with a target.
    // Otherwise the painter is not called and the answer is false.
    if (!pX11View || !pContext || !pContext->pTarget)
        return false;
    cairo_t* cr = cairo_create(pContext->pTarget);
    cairo_translate(cr, pContext->origin.x, pContext->origin.y);
    const C2DSize size = pX11View->GetFrame().size;
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_clip(cr);
    if (pContext->pDamage)
    {
        // The rectangles are added after the translation, so they count in view coordinates. This
        // clip intersects the one above: an empty region lets nothing through, while a null one
        // leaves the whole view to be painted.
        for (int i = 0, n = cairo_region_num_rectangles(pContext->pDamage); i < n; ++i)
        {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(pContext->pDamage, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_clip(cr);
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    painter(cr, size);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(pContext->pTarget);
    return true;
}

std::string CleanLine(const char* text)
{
    // Line breaks and tabs become spaces because labels are drawn by a single cairo_show_text
    // call, which does no line or tab layout.
    std::string out = Private::CX11MessageBox::SanitizeText(text);
    std::replace(out.begin(), out.end(), '\n', ' ');
    std::replace(out.begin(), out.end(), '\t', ' ');
    return out;
}

}  // namespace Tarsk::GUI::Private::ControlLook
