// Text drawer, edit box and tooltip settings, and the text, font and tooltip elements.

#include "skin-ui/elements/TextElements.h"

#include <memory>
#include <string>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/SkinUI.h"
#include "skin-ui/elements/ElementCommands.h"
#include "skin-ui/elements/ParamControlAttributes.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "core/MessageLog.h"
#include "gui/TextEditBox.h"
#include "gui/TextLightWidget.h"
#include "gui/Tooltip.h"
#include "gui/graphics/Color.h"
#include "gui/graphics/NativeFont.h"
#include "gui/graphics/TextDrawer.h"
#include "widgets/FineEditDialogs.h"
#include "widgets/GUIParamTextControl.h"
#include "widgets/StringViewers.h"
#include "skin-ui/elements/ElementHelpers.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;
using namespace DataModel::GUIWidgets;

namespace
{

using namespace ElementHelpers;

// An edit box does not follow its text, so a missing dimension falls back to these: width="150"
// alone gives a box of 150 x 20.
constexpr int32_t kEditBoxWidth = 100;
constexpr int32_t kEditBoxHeight = 20;

// Without a message log the text is dropped, so the openers can report an error without checking
// for a log first.
void Log(CSkinUIElementsHandler& handler, int32_t kind, const std::string& text)
{
    if (Core::IMessageLog* log = handler.GetMessageLog())
        log->AddMessage(kind, text.c_str(), 0);
}

// Supplies the parameter a viewer is constructed on until the bind call after the constructor
// connects it to the one its attributes name. Null when the handler has no skin model.
const DataModel::IConstCaptureParam* MissingConstParam(CSkinUIElementsHandler& handler)
{
    ISkinModel* model = ModelOf(handler);
    return model ? model->GetMissingParam() : nullptr;
}

// The writable counterpart for TEXT_FIELD and TEXT_EDIT_BOX, whose controls change the string they
// hold.
DataModel::ICaptureString* MissingString(CSkinUIElementsHandler& handler)
{
    ISkinModel* model = ModelOf(handler);
    return model ? model->GetMissingString() : nullptr;
}

// Hands out the same object of the model as MissingString, but through the read-only interface
// that viewers and tooltips take.
const DataModel::IConstCaptureString* MissingConstString(CSkinUIElementsHandler& handler)
{
    ISkinModel* model = ModelOf(handler);
    return model ? model->GetMissingString() : nullptr;
}

// The default makes the round trip through the packed form because the attribute lookup works on
// packed colours.
Graphics::CRGBColor ColorAttribute(const IConstNamedAttributes& attributes, const char* name,
                                   const Graphics::CRGBColor& defaultColor)
{
    return Graphics::CRGBColor::FromPacked(Containers::GetColorAttribute(attributes, name, defaultColor.ToPacked()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Settings

bool ReadTextDrawerAttributes(CSkinUIElementsHandler& handler, Graphics::CTextDrawer& drawer,
                              const IConstNamedAttributes& attributes)
{
    // ReadTextSize turns automatic size on again, separately for each dimension, so it has to run
    // after this function.
    drawer.SetAutoSize(false, false);
    // Font, colour and escapement come from the handler's current text style. An opener must
    // therefore call PushTextStyle first, or the element's own style attributes would not show in
    // its drawer.
    drawer.SetFont(&handler.GetCurrentFont().font);
    drawer.SetTextColor(Graphics::CRGBColor::FromPacked(handler.GetCurrentTextColor()));
    drawer.SetTransparent(true);
    // With any other value, or none, the drawer keeps the fit mode it already has.
    if (Equals(attributes, "fit_text", "truncate"))
        drawer.SetFitTextMode(Graphics::CTextDrawer::kFitTruncate);
    else if (Equals(attributes, "fit_text", "ellipsis"))
        drawer.SetFitTextMode(Graphics::CTextDrawer::kFitEllipsis);
    else if (Equals(attributes, "fit_text", "abbreviate"))
        drawer.SetFitTextMode(Graphics::CTextDrawer::kFitAbbreviate);

    Graphics::CTextFormat format;
    // The two flags are independent. With multiline="true" and word_break="true" only kWordBreak
    // is set; with word_break="true" alone, kSingleLine and kWordBreak are both set.
    format.flags = Equals(attributes, "multiline", "true") ? 0 : Graphics::CTextFormat::kSingleLine;
    if (Equals(attributes, "word_break", "true"))
        format.flags |= Graphics::CTextFormat::kWordBreak;
    // A missing or unknown alignment means centred, here and for the vertical one below.
    format.hAlign = Equals(attributes, "text_h_align", "left")    ? Graphics::CTextFormat::kLeft
                    : Equals(attributes, "text_h_align", "right") ? Graphics::CTextFormat::kRight
                                                                  : Graphics::CTextFormat::kHCenter;
    format.vAlign = Equals(attributes, "text_v_align", "top")      ? Graphics::CTextFormat::kTop
                    : Equals(attributes, "text_v_align", "bottom") ? Graphics::CTextFormat::kBottom
                                                                   : Graphics::CTextFormat::kVCenter;
    format.angle = handler.GetCurrentFontEscapement();
    drawer.SetTextFormat(format);
    // No attribute value makes this fail, and the openers in this file ignore the result.
    return true;
}

// Measures with the font and format already in the drawer, so ReadTextDrawerAttributes must come
// first. For width="200" without a height the text is measured against 200, the measured height is
// kept and the width is set back to exactly 200.
Core::C2DSize ReadTextSize(Graphics::CTextDrawer& drawer, const IConstNamedAttributes& attributes,
                           bool autoSizeFirst)
{
    const int32_t width = Containers::GetIntAttribute(attributes, "width", -1);
    const int32_t height = Containers::GetIntAttribute(attributes, "height", -1);
    // Without a width there is no edge to break lines at. The flag is cleared in the drawer's own
    // format, so it stays off for later drawing too, not just for this measurement.
    if (width == -1)
    {
        Graphics::CTextFormat format = drawer.GetTextFormat();
        format.flags &= ~Graphics::CTextFormat::kWordBreak;
        drawer.SetTextFormat(format);
    }
    if (autoSizeFirst)
        drawer.SetAutoSize(width == -1, height == -1);
    // Passes 0 when no width is given, never the -1 marker.
    Core::C2DSize size = drawer.MeasureText(width == -1 ? 0 : width, nullptr);
    // A given dimension wins over the measured one, even if the text needs more room.
    if (height != -1)
        size.height = height;
    if (width != -1)
        size.width = width;
    // For callers that want the text measured while the drawer's automatic size is still off, as
    // PARAM_TEXT does.
    if (!autoSizeFirst)
        drawer.SetAutoSize(width == -1, height == -1);
    return size;
}

void ReadTooltipAttributes(CSkinUIElementsHandler& handler, GUI::Widgets::CTooltipBase& tooltip,
                           const IConstNamedAttributes& attributes)
{
    // The toolkit's tooltips have no colours of their own to default to: a colour is set only when given.
    if (attributes.GetValue("background_color"))
        tooltip.SetBackgroundColor(ColorAttribute(attributes, "background_color", Graphics::CRGBColor()));
    if (attributes.GetValue("text_color"))
        tooltip.SetTextColor(ColorAttribute(attributes, "text_color", Graphics::CRGBColor()));
    // -1 keeps the toolkit's delay: taken as a delay it would show tooltips at once.
    const int32_t delay = Containers::GetIntAttribute(attributes, "delay_ms", -1);
    if (delay != -1)
        tooltip.SetDelay(delay);
    // Unlike the delay above, the -1 for a missing show time is handed on to the tooltip as it is.
    tooltip.SetShowTime(Containers::GetIntAttribute(attributes, "show_time_ms", -1));
    tooltip.SetShowOnClick(Equals(attributes, "show_on_click", "true"));

    // Starts from a separate entry with the description of the handler's tooltip font, so the
    // attributes read below change this entry and not the font shared by the other tooltips. The
    // size mode is taken from the current text font instead.
    CSkinUIElementsHandler::CFontEntry entry;
    entry.font.SetDescription(handler.GetTooltipFont().GetDescription());
    entry.sizeMode = handler.GetCurrentFont().sizeMode;
    handler.ReadFontAttributes(attributes, entry);
    tooltip.SetFont(&entry.font);
}

// ---------------------------------------------------------------------------------------------------
// Elements

bool OpenLoadFontElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    // The path comes back as an array this function owns. A handler without a parser yields null
    // and ends in the same error as a missing "file" attribute.
    CSkinParser* parser = handler.GetParser();
    std::unique_ptr<char[]> path(parser ? parser->GetFilePathAttribute(attributes, "file", nullptr, nullptr)
                                        : nullptr);
    if (!path)
    {
        Log(handler, Core::IMessageLog::kError, "Cannot load font. \"file\" attribute missing.");
        return false;
    }
    // A file named twice is registered once.
    Graphics::UnloadFontFile(path.get());
    const bool loaded = Graphics::LoadFontFile(path.get());
    // The skin data gets the path whether or not the font loaded; the load result only decides the
    // message and the return value.
    if (ISkinUI* skinData = handler.GetSkinData())
        skinData->AddFontFile(path.get());
    if (!loaded)
        Log(handler, Core::IMessageLog::kError, std::string("Could not load font ") + path.get());
    return loaded;
}

// Builds one of two tooltip types: with "string_id" one that shows a bound string of the model,
// otherwise one with the fixed "text". Both end in the same base pointer, so attributes and
// opening are handled once for both.
bool OpenTooltipElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    ISkinUI* skinData = handler.GetSkinData();
    if (!skinData)
        return true;  // nobody would keep the tooltip
    const bool balloon = Equals(attributes, "tip_style", "balloon");
    GUI::Widgets::CTooltipBase* tooltip = nullptr;
    if (attributes.GetValue("string_id"))
    {
        // Built on the placeholder string first; BindConstViewer then connects the viewer to the
        // string named by the attributes.
        auto* stringTooltip = new CGUISysStringTooltip(MissingConstString(handler), balloon);
        tooltip = stringTooltip;
        BindConstViewer(handler, stringTooltip->GetViewer(), attributes);
    }
    else
    {
        auto* textTooltip = new GUI::Widgets::CTooltip();
        const char* text = attributes.GetValue("text");
        textTooltip->SetText(text ? text : "");
        tooltip = textTooltip;
    }
    // From here the skin data keeps the tooltip, which is why the function gives up early when
    // there is none.
    skinData->AddWindow(tooltip);
    ReadTooltipAttributes(handler, *tooltip, attributes);
    handler.QueueChildOpening(tooltip);
    return true;
}

// Works like the string tooltip, but its text is a parameter value run through a converter. Only
// the value format attributes can make it return false.
bool OpenParamTooltipElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    ISkinUI* skinData = handler.GetSkinData();
    if (!skinData)
        return true;
    const bool balloon = Equals(attributes, "tip_style", "balloon");
    auto* tooltip = new CGUISysParamTooltip(MissingConstParam(handler), balloon);
    BindConstViewer(handler, tooltip->GetTextViewer(), attributes);
    skinData->AddWindow(tooltip);
    ReadTooltipAttributes(handler, *tooltip, attributes);
    const bool ok = handler.GetModelBuilder().ReadValueFormatAttributes(tooltip->GetTextViewer().GetConverter(),
                                                                        attributes);
    // Queued even when the format attributes were refused, so a bad format still leaves a tooltip.
    handler.QueueChildOpening(tooltip);
    return ok;
}

// Shared by the string and the parameter edit box. The caller must have pushed the text style and
// bound the control; this function then sets the look and places the box.
bool ReadTextEditBoxAttributes(CSkinUIElementsHandler& handler, GUI::Widgets::CTextEditBoxBase& box,
                               const IConstNamedAttributes& attributes)
{
    const Graphics::CRGBColor text = Graphics::CRGBColor::FromPacked(handler.GetCurrentTextColor());
    box.SetTextColor(text.red, text.green, text.blue);
    // The box's own colours stand when the skin gives none.
    if (attributes.GetValue("background_color"))
    {
        // One colour serves both states of the box, so a skin that gives only "background_color"
        // sees no change when editing starts.
        const Graphics::CRGBColor background = ColorAttribute(attributes, "background_color", Graphics::CRGBColor());
        box.SetBackgroundColor(background.red, background.green, background.blue);
        box.SetEditBackgroundColor(background.red, background.green, background.blue);
    }
    if (attributes.GetValue("background_edit_color"))
    {
        // Must come after the block above, which also sets the editing colour and would otherwise
        // overwrite this one.
        const Graphics::CRGBColor editing =
            ColorAttribute(attributes, "background_edit_color", Graphics::CRGBColor());
        box.SetEditBackgroundColor(editing.red, editing.green, editing.blue);
    }
    // The defaults differ: edges show unless the value is exactly "false", while change on typing
    // is off unless it is exactly "true".
    box.SetShowEdges(!Equals(attributes, "show_edges", "false"));
    box.SetFont(&handler.GetCurrentFont().font);
    box.SetChangeOnType(Equals(attributes, "change_on_type", "true"));
    bool ok = handler.ReadWidgetAttributes(&box, attributes);
    const Core::C2DSize size(Containers::GetIntAttribute(attributes, "width", kEditBoxWidth),
                             Containers::GetIntAttribute(attributes, "height", kEditBoxHeight));
    // The call stands before "&& ok" so that the box is placed even if reading the widget
    // attributes failed.
    ok = handler.PlaceWidget(&box, attributes, size, false, false, true) && ok;
    return ok;
}

// Picks a viewer for a bound string or a widget for fixed text, then treats both alike through the
// widget and drawer pointers. The order is fixed: style, drawer settings, size, creation, as each
// step uses the result of the one before.
bool OpenTextElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    GUI::CLightWidget* widget = nullptr;
    Graphics::CTextDrawer* drawer = nullptr;
    const char* stringId = attributes.GetValue("string_id");
    // An empty "string_id" counts as none here, and the element shows its "value" instead.
    if (stringId && *stringId)
    {
        auto* viewer = new CGUIStringViewer(MissingConstString(handler), true);
        BindConstViewer(handler, viewer->GetViewer(), attributes);
        widget = viewer;
        drawer = &viewer->GetDrawer();
    }
    else
    {
        auto* text = new GUI::LightWidgets::CTextLightWidget(true);
        const char* value = attributes.GetValue("value");
        text->m_Text.SetValue(value ? value : "");
        widget = text;
        drawer = &text->m_Drawer;
    }
    ReadTextDrawerAttributes(handler, *drawer, attributes);
    const Core::C2DSize size = ReadTextSize(*drawer, attributes);
    return handler.CreateLightWidget(widget, attributes, false, size, false, false, true, true);
}

// A TEXT the user can edit: it is bound as a writable string through its control rather than as a
// constant viewer, but is styled and measured like TEXT.
bool OpenTextFieldElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* field = new CGUIStringEditableViewer(MissingString(handler), true);
    handler.BindString(&field->GetControl(), attributes);
    ReadTextDrawerAttributes(handler, field->GetDrawer(), attributes);
    const Core::C2DSize size = ReadTextSize(field->GetDrawer(), attributes);
    const bool ok = handler.CreateLightWidget(field, attributes, true, size, false, false, true, true);
    // Registers the control as a source of captures with the skin data, as VIEW_3D does for drags
    // on the view.
    if (ISkinUI* skinData = handler.GetSkinData())
        skinData->AddCaptureSource(&field->GetControl());
    return ok;
}

bool OpenTextEditBoxElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* box = new CGUISysStringEditBox(MissingString(handler));
    handler.BindString(&box->GetStringControl(), attributes);
    const bool ok = ReadTextEditBoxAttributes(handler, *box, attributes);
    if (ISkinUI* skinData = handler.GetSkinData())
        skinData->AddCaptureSource(&box->GetStringControl());
    return ok;
}

// Style and value format must both be set before the size is measured, since the converter decides
// how long the shown text is.
bool OpenParamTextElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* text = new CGUIParamTextWidget(MissingConstParam(handler));
    BindConstViewer(handler, text->GetTextViewer(), attributes);
    ReadTextDrawerAttributes(handler, text->GetDrawer(), attributes);
    const bool formatOk =
        handler.GetModelBuilder().ReadValueFormatAttributes(text->GetTextViewer().GetConverter(), attributes);
    const Core::C2DSize size = ReadTextSize(text->GetDrawer(), attributes, false);
    const bool widthGiven = Containers::GetIntAttribute(attributes, "width", -1) != -1;
    // The widget is created first and the format result joined afterwards, so a refused format is
    // reported but does not suppress the element.
    return handler.CreateLightWidget(text, attributes, false, size, false, false, widthGiven, true) && formatOk;
}

bool OpenParamTextEditBoxElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* box = new CGUISysParamTextEditBox(MissingParam(handler));
    handler.BindParamById(&box->GetTextControl(), attributes);
    // The converter belongs to the box's text control, so the format is read here and not in the
    // shared ReadTextEditBoxAttributes, which also serves string boxes.
    bool ok = handler.GetModelBuilder().ReadValueFormatAttributes(box->GetTextControl().GetConverter(), attributes);
    ok = ReadTextEditBoxAttributes(handler, *box, attributes) && ok;
    if (ISkinUI* skinData = handler.GetSkinData())
        skinData->AddCaptureSource(&box->GetTextControl());
    return ok;
}

void RegisterTextElements(CSkinUIElementsHandler& handler)
{
    // The close kind has to match what the opener leaves behind. LOAD_FONT pushes no text style
    // and creates no widget, while the text elements do both; the tooltips only queue their
    // opening.
    static const SElementEntry kElements[] = {
        {"LOAD_FONT", &OpenLoadFontElement, SElementEntry::kNoClose},
        {"TEXT", &OpenTextElement, SElementEntry::kGenericClose},
        {"TEXT_FIELD", &OpenTextFieldElement, SElementEntry::kGenericClose},
        {"TEXT_EDIT_BOX", &OpenTextEditBoxElement, SElementEntry::kGenericClose},
        {"PARAM_TEXT", &OpenParamTextElement, SElementEntry::kGenericClose},
        {"PARAM_TEXT_EDIT_BOX", &OpenParamTextEditBoxElement, SElementEntry::kGenericClose},
        {"TOOLTIP", &OpenTooltipElement, SElementEntry::kTrueClose},
        {"PARAM_TOOLTIP", &OpenParamTooltipElement, SElementEntry::kTrueClose},
    };
    RegisterElementTable(handler, kElements);
}

}  // namespace Tarsk::AppEngine
