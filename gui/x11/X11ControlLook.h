#pragma once
// The look of the toolkit's own controls: one palette, the system UI font, rounded faces, focus rings
// and disabled states, painted with cairo into the paint pass of a control's view. No Xlib types here.

#include <cairo.h>
#include <cstdint>
#include <functional>
#include <string>

#include "core/Geometry.h"

namespace Tarsk::Graphics
{
class IFont;
}

namespace Tarsk::GUI::Private::ControlLook
{

struct SColour
{
    double r, g, b;
};

inline constexpr SColour kText = {0.12, 0.12, 0.13};
inline constexpr SColour kDisabledText = {0.62, 0.62, 0.64};
inline constexpr SColour kAccent = {0.18, 0.44, 0.86};
inline constexpr SColour kAccentDark = {0.13, 0.34, 0.70};
inline constexpr SColour kBorder = {0.69, 0.70, 0.72};
inline constexpr SColour kDisabledBorder = {0.82, 0.82, 0.84};
inline constexpr SColour kFace = {0.99, 0.99, 0.99};
inline constexpr SColour kFaceBottom = {0.94, 0.94, 0.95};
inline constexpr SColour kPressedFace = {0.84, 0.85, 0.87};
inline constexpr SColour kDisabledFace = {0.96, 0.96, 0.96};
inline constexpr SColour kSelection = {0.71, 0.82, 0.98};
inline constexpr SColour kInactiveSelection = {0.85, 0.86, 0.88};
inline constexpr SColour kTrack = {0.93, 0.93, 0.94};
inline constexpr SColour kThumb = {0.66, 0.67, 0.69};

inline constexpr double kFontSize = 13.0;
inline constexpr double kRadius = 4.0;

// Colours as 0xBBGGRR words of the system colours.
SColour FromSystemColor(uint32_t bgr);
SColour FromBytes(const uint8_t rgb[3]);
void SetSource(cairo_t* cr, const SColour& colour, double alpha = 1.0);

// The font of a control: the given font's face and size when there is one, else the system UI font.
void SetFont(cairo_t* cr, const Tarsk::Graphics::IFont* pFont = nullptr);
double TextWidth(cairo_t* cr, const std::string& text);
// One line vertically centred in the rectangle (align 0 left, 1 centre, 2 right), clipped to it.
void DrawText(cairo_t* cr, const std::string& text, const Tarsk::Core::C2DRectangle& rect, int32_t align,
              const SColour& colour);

void RoundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius);

struct SFaceState
{
    bool enabled = true;
    bool pressed = false;
    bool focused = false;
    bool highlighted = false;  // the default button, a push-on button that is on
};
// The rounded face of a push button (or pop-up button) over the rectangle, with its focus ring.
void DrawButtonFace(cairo_t* cr, const Tarsk::Core::C2DRectangle& rect, const SFaceState& state);
// The text colour that goes on such a face.
SColour FaceTextColour(const SFaceState& state);
// A 14 × 14 box at (x, y), with a check mark when checked.
void DrawCheckBox(cairo_t* cr, double x, double y, bool bChecked, const SFaceState& state);
// A ring inside the rectangle in the accent colour.
void DrawFocusRing(cairo_t* cr, const Tarsk::Core::C2DRectangle& rect, double radius);
// The up-and-down chevrons of a pop-up button, centred on (cx, cy).
void DrawPopUpArrows(cairo_t* cr, double cx, double cy, const SColour& colour);

// Runs the painter with a context on the paint pass of the view (translated to the view, clipped to
// its damage); false outside a paint pass.
bool PaintView(void* pView, const std::function<void(cairo_t*, const Tarsk::Core::C2DSize&)>& painter);

// A valid UTF-8 copy without control characters (titles of controls are one line).
std::string CleanLine(const char* text);

}  // namespace Tarsk::GUI::Private::ControlLook
