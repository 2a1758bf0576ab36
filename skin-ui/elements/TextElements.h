#pragma once
// Text settings of text drawers, edit boxes and tooltips, and the text, font and tooltip elements:
// LOAD_FONT, TEXT, TEXT_FIELD, TEXT_EDIT_BOX, PARAM_TEXT, PARAM_TEXT_EDIT_BOX, TOOLTIP, PARAM_TOOLTIP.

#include "core/Geometry.h"
#include "core/NamedAttributes.h"

namespace Tarsk::Graphics
{
class CTextDrawer;
}

namespace Tarsk::GUI::Widgets
{
class CTextEditBoxBase;
class CTooltipBase;
}  // namespace Tarsk::GUI::Widgets

namespace Tarsk::AppEngine
{

class CSkinUIElementsHandler;

// Font, colour and escapement of the current text style, transparent background, "fit_text" and the text
// format ("multiline", "word_break", "text_h_align", "text_v_align"); automatic size off.
bool ReadTextDrawerAttributes(CSkinUIElementsHandler& handler, Graphics::CTextDrawer& drawer,
                              const Containers::IConstNamedAttributes& attributes);
// The size of a text element from "width" and "height" (-1: the text's own, on one line without word
// breaks). The drawer follows its text in each dimension not given; with autoSizeFirst false the
// automatic size is turned on after measuring.
Core::C2DSize ReadTextSize(Graphics::CTextDrawer& drawer, const Containers::IConstNamedAttributes& attributes,
                           bool autoSizeFirst = true);
// Colours, border, font and typing mode of an edit box, then its native widget attributes and layout
// (100 x 20 unless "width" or "height" say otherwise).
bool ReadTextEditBoxAttributes(CSkinUIElementsHandler& handler, GUI::Widgets::CTextEditBoxBase& box,
                               const Containers::IConstNamedAttributes& attributes);
// Colours, timing and font of a tooltip; its font starts from the handler's tooltip font.
void ReadTooltipAttributes(CSkinUIElementsHandler& handler, GUI::Widgets::CTooltipBase& tooltip,
                           const Containers::IConstNamedAttributes& attributes);

bool OpenLoadFontElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool OpenTextElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool OpenTextFieldElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool OpenTextEditBoxElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool OpenParamTextElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool OpenParamTextEditBoxElement(CSkinUIElementsHandler& handler,
                                 const Containers::IConstNamedAttributes& attributes);
bool OpenTooltipElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool OpenParamTooltipElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);

void RegisterTextElements(CSkinUIElementsHandler& handler);

}  // namespace Tarsk::AppEngine
