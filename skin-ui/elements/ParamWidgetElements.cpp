// The image and parameter widget elements. Each is built on the model's placeholder parameter, bound by
// "param_id" when the model is linked, and placed through the common widget creation step.

#include "skin-ui/elements/ParamWidgetElements.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinUI.h"
#include "skin-ui/elements/ElementCommands.h"
#include "skin-ui/elements/ParamControlAttributes.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "skin-ui/elements/TextElements.h"
#include "gui/LightWidget.h"
#include "gui/WidgetInterfaces.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/ImageDrawers.h"
#include "gui/graphics/ImageGraphics.h"
#include "widgets/GUIImageParamKnob.h"
#include "widgets/GUIParamTextControl.h"
#include "widgets/ImageButtons.h"
#include "widgets/LinearSlider.h"
#include "widgets/ParamDropDownList.h"
#include "widgets/ParamMeters.h"
#include "widgets/ToggleSwitch.h"
#include "skin-ui/elements/ElementHelpers.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;
using namespace DataModel::GUIWidgets;

namespace
{

using namespace ElementHelpers;

// Constant alpha passed to the opacity-taking setters. 255 is the top of the 8-bit range, so the
// constant adds no fading to an image that carries its own transparency.
constexpr uint8_t kOpaque = 255;
// Codes handed to SetResetModifierKey on the widgets and user controls. They must agree with what
// those setters expect, so they cannot be renumbered here alone.
constexpr int32_t kAltKey = 0;
constexpr int32_t kControlKey = 2;

// True on a match with "horizontal" and false otherwise. A misspelt value raises no error and
// simply gets the non-horizontal treatment.
bool IsHorizontal(const IConstNamedAttributes& attributes, const char* name)
{
    return Equals(attributes, name, "horizontal");
}

// Falls back to Alt for any value that does not match "ctrl": "shift", for instance, gives kAltKey
// (0), not an error.
int32_t ResetModifierKey(const IConstNamedAttributes& attributes)
{
    return Equals(attributes, "reset_modifier_key", "ctrl") ? kControlKey : kAltKey;
}

// Reads the image of the joined names and hands it to one of the two setters: the constant-alpha one
// for an image with transparency, the plain one otherwise. Nothing without an image.
template <class TPlain, class TAlpha>
void InstallImage(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes,
                  std::initializer_list<const char*> names, TPlain plain, TAlpha alpha)
{
    // Both bitmaps belong to this call and are destroyed when it returns. The setters receive bare
    // pointers, so a setter passed in here must not hold on to the pointer itself.
    std::unique_ptr<Graphics::ISharedBitmap> image;
    std::unique_ptr<Graphics::ISharedBitmap> mouseMask;
    // One call fills the image and its mouse mask and also tells which setter fits. The flag is
    // used only after the image is known to exist.
    const bool transparent = handler.ReadImageAndMasks(attributes, names, image, mouseMask);
    // Neither setter runs for a missing image, so the state keeps whatever the graphics already
    // had. This is what makes each suffix in the state tables optional.
    if (!image)
        return;
    if (transparent)
        alpha(image.get(), mouseMask.get());
    else
        plain(image.get(), mouseMask.get());
}

// The state suffixes in reading order, with the state each feeds.
struct SStateImage
{
    const char* suffix;  // null: the attribute alone
    // Goes unchanged into the setter's first argument, so it must use the numbering of the
    // graphics being filled. The pushable, widget and active/inactive numberings are not
    // interchangeable.
    int32_t state;
};
// For graphics with a pushed state: knobs, image buttons, toggles and menu buttons. The row order
// is the reading order, not the state number: the third row reads "image_hover" and feeds state 3,
// while the fourth reads "image_focus" and feeds state 2.
constexpr SStateImage kPushableStates[] = {
    {nullptr, PushableWidget::kNormal}, {"_disabled", PushableWidget::kDisabled}, {"_hover", PushableWidget::kHover},
    {"_focus", PushableWidget::kFocus}, {"_pushed", PushableWidget::kPushed}};
// For the slider's track and thumb. There is no "_pushed" row, so an "image_pushed" attribute on a
// slider is not read through this table.
constexpr SStateImage kWidgetStates[] = {{nullptr, GUI::IWidgetBase::kStateNormal},
                                         {"_disabled", GUI::IWidgetBase::kStateDisabled},
                                         {"_hover", GUI::IWidgetBase::kStateMouseOver},
                                         {"_focus", GUI::IWidgetBase::kStateFocused}};
// For the two meters, which take no input: an "image_hover" attribute on a meter is not looked up.
constexpr SStateImage kActiveStates[] = {{nullptr, InactiveWidget::kActive}, {"_disabled", InactiveWidget::kInactive}};

// Every state image of the base name (and the middle part, when given) into the setters.
template <int N, class TPlain, class TAlpha>
void InstallStateImages(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes,
                        const SStateImage (&states)[N], int32_t count, const char* base, const char* middle,
                        TPlain plain, TAlpha alpha)
{
    // The smaller of the table length and count bounds the loop, so a count larger than the table
    // cannot read past its end, and a smaller one takes just the leading rows.
    for (int32_t i = 0; i < std::min<int32_t>(N, count); ++i)
    {
        const SStateImage& entry = states[i];
        // These two wrappers add the row's state number in front, since InstallImage knows nothing
        // of states. They capture the row by reference, which holds because InstallImage calls
        // them before this iteration ends.
        auto toPlain = [&](const Graphics::ISharedBitmap* image, const Graphics::ISharedBitmap* mask) {
            plain(entry.state, image, mask);
        };
        auto toAlpha = [&](const Graphics::ISharedBitmap* image, const Graphics::ISharedBitmap* mask) {
            alpha(entry.state, image, mask);
        };
        // The four branches keep null pointers out of the name list. The middle part goes before
        // the suffix: base "image", middle "_selected" and suffix "_hover" read
        // "image_selected_hover", while the first row of a table without a middle part reads plain
        // "image".
        if (middle && entry.suffix)
            InstallImage(handler, attributes, {base, middle, entry.suffix}, toPlain, toAlpha);
        else if (middle)
            InstallImage(handler, attributes, {base, middle}, toPlain, toAlpha);
        else if (entry.suffix)
            InstallImage(handler, attributes, {base, entry.suffix}, toPlain, toAlpha);
        else
            InstallImage(handler, attributes, {base}, toPlain, toAlpha);
    }
}

// The five strips of a knob or image button.
void ReadKnobStrips(CSkinUIElementsHandler& handler, CParamKnobGraphics& graphics,
                    const IConstNamedAttributes& attributes)
{
    // Both callers set the images count and the strip orientation on the graphics before coming
    // here, and take the widget's size from the graphics afterwards. Keep that order when adding
    // another caller.
    InstallStateImages(
        handler, attributes, kPushableStates, 5, "image", nullptr,
        [&](int32_t state, auto* image, auto* mask) { graphics.SetStateImage(state, image, mask); },
        [&](int32_t state, auto* image, auto* mask) { graphics.SetStateImageWithOpacity(state, image, mask, kOpaque); });
    // Must follow the last image and precede the caller's GetSize(), which would otherwise report
    // a size that does not reflect the strips just installed.
    graphics.UpdateSize();
}

// Track background, track selected part and thumb images of the first count states.
template <int N>
void ReadTrackImages(CSkinUIElementsHandler& handler, CLinearMeterGraphicsBase& graphics,
                     const IConstNamedAttributes& attributes, const SStateImage (&states)[N])
{
    // The three catalogues are filled from one state table, so its state numbers must be valid for
    // the track, its selected part and the thumb alike.
    Graphics::CDynamicImageCatalog& background = graphics.GetTrack().GetImages();
    Graphics::CDynamicImageCatalog& selected = graphics.GetTrack().GetSelectedImages();
    Graphics::CDynamicImageCatalog& thumb = graphics.GetThumb().GetCatalog();
    // Fills one catalogue with every state of one base name. The table's full length N is passed
    // as the count, so no row is skipped.
    auto into = [&](Graphics::CDynamicImageCatalog& catalog, const char* base, const char* middle) {
        InstallStateImages(
            handler, attributes, states, N, base, middle,
            [&](int32_t state, auto* image, auto* mask) { catalog.SetImage(state, image, mask); },
            [&](int32_t state, auto* image, auto* mask) { catalog.SetAlphaImage(state, image, mask, kOpaque); });
    };
    // For the "_disabled" row these three calls read "image_disabled", "image_selected_disabled"
    // and "thumb_image_disabled". With the slider's four states that makes 12 lookups, with a
    // meter's two it makes 6.
    into(background, "image", nullptr);
    into(selected, "image", "_selected");
    into(thumb, "thumb_image", nullptr);
}

// The computed size, with "width" and "height" replacing its components when given.
Core::C2DSize ApplyTrackSize(CLinearMeterGraphicsBase& graphics, const IConstNamedAttributes& attributes)
{
    // The natural size depends on the images, the margins and the reference lines, so those must
    // be in the graphics before this function is called. It is set first as the default that the
    // attributes then override.
    Core::C2DSize size = ComputeSize(graphics);
    graphics.SetSize(size);
    const int32_t width = ReadInt(attributes, "width", -1);
    const int32_t height = ReadInt(attributes, "height", -1);
    // -1 stands for "not given", and each dimension is replaced separately. With a natural size of
    // 20 x 100 and just width="30", the graphics end up at 30 x 100.
    if (width != -1 || height != -1)
    {
        if (width != -1)
            size.width = width;
        if (height != -1)
            size.height = height;
        graphics.SetSize(size);
    }
    // Returns what the graphics hold, not the local copy, so the widget is created with the same
    // size its graphics report.
    return graphics.GetSize();
}

// Call it before ApplyTrackSize: the margins count as travel room for the thumb and so take part
// in the natural size. A missing margin is 0.
void ReadMargins(CLinearMeterGraphicsBase& graphics, const IConstNamedAttributes& attributes)
{
    graphics.GetTrack().SetMarginBefore(ReadInt(attributes, "margin_before", 0));
    graphics.GetTrack().SetMarginAfter(ReadInt(attributes, "margin_after", 0));
}

// An invisible widget has no image to take a size from, so a missing dimension becomes 0. The raw
// values go out through width and height, letting the caller tell "not given" (-1) from a real 0:
// width="40" alone gives the size 40 x 0 with height still -1.
Core::C2DSize InvisibleSize(const IConstNamedAttributes& attributes, int32_t& width, int32_t& height)
{
    width = ReadInt(attributes, "width", -1);
    height = ReadInt(attributes, "height", -1);
    return Core::C2DSize(std::max(0, width), std::max(0, height));
}

// ---------------------------------------------------------------------------------------------------
// Elements

bool OpenImageElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    // The open functions share one sequence: push the text style, create the widget, read its
    // attributes and images, and hand it to CreateLightWidget last, because that call needs the
    // final size.
    handler.PushTextStyle(attributes, false);
    // A raw pointer until CreateLightWidget receives it at the end. An early return added in
    // between would leave the widget without an owner.
    auto* widget = new GUI::LightWidgets::CBitmapLightWidget();
    Graphics::CImageGraphics& graphics = widget->GetImageGraphics();
    InstallImage(
        handler, attributes, {"image"}, [&](auto* image, auto* mask) { graphics.SetImage(image, mask); },
        [&](auto* image, auto* mask) { graphics.SetAlphaImage(image, mask, kOpaque); });
    // Kept in a variable because it is needed twice: for the draw mode here and for the flags
    // passed at the end. When "stretch" is "true" as well, its later call decides the draw mode,
    // but repeat still reaches those flags.
    const bool repeat = Equals(attributes, "repeat", "true");
    if (repeat)
        graphics.SetDrawMode(Graphics::CImageGraphics::kTiled);
    if (Equals(attributes, "stretch", "true"))
        graphics.SetDrawMode(Graphics::CImageGraphics::kStretched);
    // Comes before GetSize() so that the image supplies the default for a dimension the skin
    // leaves out: a 64 x 64 image with height="10" gives a widget of 64 x 10.
    graphics.FitSizeToImage();
    const int32_t width = ReadInt(attributes, "width", -1);
    const int32_t height = ReadInt(attributes, "height", -1);
    Core::C2DSize size = graphics.GetSize();
    if (width != -1)
        size.width = width;
    if (height != -1)
        size.height = height;
    // Each repeat flag is raised just for a dimension the skin left open. With repeat="true" and
    // width="200" the width flag is false and the height flag true.
    return handler.CreateLightWidget(widget, attributes, false, size, width == -1 && repeat, height == -1 && repeat,
                                     true, true);
}

bool OpenImageParamButtonElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* button = new CGUIImageParamButton(MissingParam(handler));
    handler.BindParamById(&button->GetControl(), attributes);
    CParamKnobGraphics& graphics = button->GetKnobGraphics();
    // Set before ReadKnobStrips, which ends by updating the size of the graphics. Without the
    // attribute a strip is taken to hold two images.
    graphics.SetImagesCount(ReadInt(attributes, "images_count", 2));
    if (IsHorizontal(attributes, "image_orientation"))
        graphics.SetImageOrientation(0);
    // Looping is on unless the attribute says "false", so a value such as "no" leaves it on.
    button->SetLoop(!Equals(attributes, "loop", "false"));
    button->GetUserControl().SetResetModifierKey(ResetModifierKey(attributes));
    bool ok = ReadParamControlAttributes(handler, button->GetControl(), attributes);
    ReadKnobStrips(handler, graphics, attributes);
    // The call stands to the left of && on purpose: it runs even when ok is already false. Written
    // the other way round, one failed exposure would skip the ones after it.
    ok = ExposePushedState(handler, button->GetPushableState(), attributes) && ok;
    ok = ExposeLoop(handler, button->GetUserControl(), attributes) && ok;
    // The same order matters most here: the widget is created even after a failed exposure, and
    // the failure still reaches the caller through ok.
    return handler.CreateLightWidget(button, attributes, true, graphics.GetSize(), false, false, true, true) && ok;
}

bool OpenInvisibleParamButtonElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* button = new CGUIInvisibleParamButton(MissingParam(handler));
    handler.BindParamById(&button->GetControl(), attributes);
    button->GetUserControl().SetLoop(!Equals(attributes, "loop", "false"));
    bool ok = ReadParamControlAttributes(handler, button->GetControl(), attributes);
    int32_t width = -1, height = -1;
    // Fills width and height as well as the size. The two -1 tests in the final call depend on it
    // having run.
    const Core::C2DSize size = InvisibleSize(attributes, width, height);
    ok = ExposePushedState(handler, button->GetPushableState(), attributes) && ok;
    ok = ExposeLoop(handler, button->GetUserControl(), attributes) && ok;
    return handler.CreateLightWidget(button, attributes, true, size, width == -1, height == -1, true, true) && ok;
}

bool OpenImageParamToggleSwitchElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* toggle = new CGUIImageParamToggleSwitch(MissingParam(handler));
    bool ok = ReadParamControlAttributes(handler, toggle->GetControl(), attributes);
    handler.BindParamById(&toggle->GetControl(), attributes);
    // Also fits the graphics to the images, so it has to run before GetImages().GetSize() is read
    // for the widget's size.
    ReadPushableStateImages(handler, toggle->GetImages(), attributes);
    ok = ExposePushedState(handler, toggle->GetPushableState(), attributes) && ok;
    return handler.CreateLightWidget(toggle, attributes, true, toggle->GetImages().GetSize(), false, false, true,
                                     true) &&
           ok;
}

bool OpenInvisibleParamToggleSwitchElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* toggle = new CGUIInvisibleParamToggleSwitch(MissingParam(handler));
    bool ok = ReadParamControlAttributes(handler, toggle->GetControl(), attributes);
    handler.BindParamById(&toggle->GetControl(), attributes);
    int32_t width = -1, height = -1;
    const Core::C2DSize size = InvisibleSize(attributes, width, height);
    ok = ExposePushedState(handler, toggle->GetPushableState(), attributes) && ok;
    return handler.CreateLightWidget(toggle, attributes, true, size, width == -1, height == -1, true, true) && ok;
}

bool OpenImageParamMenuButtonElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* menu = new CGUIImageParamDropDownList(MissingParam(handler));
    // The menu button keeps its control and its text viewer in this action object, so the
    // attributes and the binding go there and not to the widget itself.
    CDropDownListButtonAction& action = menu->GetAction();
    bool ok = ReadParamControlAttributes(handler, action.GetControl(), attributes);
    // The value format goes into the converter of the action's text viewer. A failure here is
    // merged into ok like a failed exposure and does not stop the element from being built.
    ok = handler.GetModelBuilder().ReadValueFormatAttributes(action.GetTextViewer().GetConverter(), attributes) && ok;
    handler.BindParamById(&action.GetControl(), attributes);
    ReadPushableStateImages(handler, menu->GetImages(), attributes);
    ok = ExposePushedState(handler, menu->GetPushableState(), attributes) && ok;
    return handler.CreateLightWidget(menu, attributes, true, menu->GetImages().GetSize(), false, false, true, true) &&
           ok;
}

bool OpenInvisibleParamMenuButtonElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* menu = new CGUIInvisibleParamDropDownList(MissingParam(handler));
    // As in the image variant, the parameter side lives in the action. What differs is the size,
    // which comes from the attributes alone because there are no images.
    CDropDownListButtonAction& action = menu->GetAction();
    bool ok = ReadParamControlAttributes(handler, action.GetControl(), attributes);
    ok = handler.GetModelBuilder().ReadValueFormatAttributes(action.GetTextViewer().GetConverter(), attributes) && ok;
    handler.BindParamById(&action.GetControl(), attributes);
    int32_t width = -1, height = -1;
    const Core::C2DSize size = InvisibleSize(attributes, width, height);
    ok = ExposePushedState(handler, menu->GetPushableState(), attributes) && ok;
    return handler.CreateLightWidget(menu, attributes, true, size, width == -1, height == -1, true, true) && ok;
}

bool OpenImageParamKnobElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* knob = new CGUIImageParamKnob(MissingParam(handler));
    handler.BindParamById(&knob->GetControl(), attributes);
    CParamKnobGraphics& graphics = knob->GetKnobGraphics();
    graphics.SetImagesCount(ReadInt(attributes, "images_count", 2));
    bool ok = ReadParamControlAttributes(handler, knob->GetControl(), attributes);
    // The setter is skipped when the attribute is missing, so the knob keeps its own built-in
    // range and never receives the -1 marker.
    const int32_t pixelRange = ReadInt(attributes, "pixel_range", -1);
    if (pixelRange != -1)
        knob->SetPixelRange(pixelRange);
    knob->SetResetModifierKey(ResetModifierKey(attributes));
    // Two separate attributes: "orientation" goes to the knob itself, "image_orientation" to the
    // graphics that hold the image strip. Setting one does not affect the other.
    knob->SetOrientation(IsHorizontal(attributes, "orientation"));
    if (IsHorizontal(attributes, "image_orientation"))
        graphics.SetImageOrientation(0);
    ReadKnobStrips(handler, graphics, attributes);
    ok = ExposePushedState(handler, knob->GetPushableState(), attributes) && ok;
    return handler.CreateLightWidget(knob, attributes, true, graphics.GetSize(), false, false, true, true) && ok;
}

bool OpenImageParamSliderElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* slider = new CSkinLinearParamSlider(MissingParam(handler));
    handler.BindParamById(&slider->GetControl(), attributes);
    // -1 included: the slider follows the parameter's own count unless told otherwise.
    slider->GetControl().SetPositionsCount(ReadInt(attributes, "positions_count", -1));
    slider->SetOrientation(IsHorizontal(attributes, "orientation"));
    slider->SetResetModifierKey(ResetModifierKey(attributes));
    bool ok = ReadParamControlAttributes(handler, slider->GetControl(), attributes);
    CSkinParamLinearSliderGraphics& graphics = slider->GetSliderGraphics();
    ReadMargins(graphics, attributes);
    // Unlike "pixel_range", a missing coordinate is passed on as -1, and the two are independent:
    // h_center="12" alone gives the point (12, -1). The thumb's hot spot below is read the same
    // way.
    graphics.SetTrackAxis(Core::C2DPoint(ReadInt(attributes, "h_center", -1), ReadInt(attributes, "v_center", -1)));
    graphics.SetThumbHotSpot(
        Core::C2DPoint(ReadInt(attributes, "thumb_h_center", -1), ReadInt(attributes, "thumb_v_center", -1)));
    ReadTrackImages(handler, graphics, attributes, kWidgetStates);
    // Has to stay after the margins, the axis, the hot spot and the images, since the size is
    // computed from all of them. Moved up, it would measure an incomplete track.
    const Core::C2DSize size = ApplyTrackSize(graphics, attributes);
    const int32_t pixelRange = ReadInt(attributes, "pixel_range", -1);
    if (pixelRange != -1)
        slider->SetPixelRange(pixelRange);
    ok = ExposePushedState(handler, slider->GetPushableState(), attributes) && ok;
    return handler.CreateLightWidget(slider, attributes, true, size, false, false, true, true) && ok;
}

bool OpenImageParamLinearMeterElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* meter = new CGUIImageParamLinearMeter(MissingParam(handler));
    // A meter only displays a value, so it holds a viewer in place of a control and is bound
    // through the read-only path, not through BindParamById.
    BindConstViewer(handler, meter->GetViewer(), attributes);
    CGUIImageParamLinearMeterGraphics& graphics = meter->GetMeterGraphics();
    graphics.SetHorizontal(IsHorizontal(attributes, "orientation"));
    bool ok = ReadParamViewerAttributes(handler, meter->GetViewer(), attributes);
    ReadMargins(graphics, attributes);
    ReadTrackImages(handler, graphics, attributes, kActiveStates);
    const Core::C2DSize size = ApplyTrackSize(graphics, attributes);
    // The third argument is false for the elements that just display something (the two meters and
    // IMAGE) and true for those built around a control.
    return handler.CreateLightWidget(meter, attributes, false, size, false, false, true, true) && ok;
}

bool OpenImageParamMeterElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* meter = new CGUIImageParamMeter(MissingParam(handler));
    BindConstViewer(handler, meter->GetViewer(), attributes);
    CGUIImageParamMeterGraphics& graphics = meter->GetMeterGraphics();
    graphics.SetImagesCount(ReadInt(attributes, "images_count", 2));
    if (IsHorizontal(attributes, "image_orientation"))
        graphics.SetImageOrientation(0);
    bool ok = ReadParamViewerAttributes(handler, meter->GetViewer(), attributes);
    // Not done through ReadKnobStrips, because a meter has its own graphics type and just the
    // active and inactive states.
    InstallStateImages(
        handler, attributes, kActiveStates, 2, "image", nullptr,
        [&](int32_t state, auto* image, auto* mask) { graphics.SetStateImage(state, image, mask); },
        [&](int32_t state, auto* image, auto* mask) { graphics.SetStateImageWithOpacity(state, image, mask, kOpaque); });
    // Needed before GetSize() in the next statement, once the images count, the orientation and
    // both state images are in place.
    graphics.UpdateSize();
    return handler.CreateLightWidget(meter, attributes, false, graphics.GetSize(), false, false, true, true) && ok;
}

// A colour given as "#rrggbb"; absent or malformed gives none.
std::optional<Graphics::CRGBColor> OptionalColor(const IConstNamedAttributes& attributes, const char* name)
{
    constexpr uint32_t kNone = 0xFFFFFFFFu;  // never a packed 24-bit colour
    // The fallback lies outside the 24-bit range, so every real colour stays distinguishable from
    // "none". White, "#ffffff", packs to 0x00FFFFFF and still counts as given.
    const uint32_t packed = Containers::GetColorAttribute(attributes, name, kNone);
    if (packed == kNone)
        return std::nullopt;
    return Graphics::CRGBColor::FromPacked(packed);
}

bool OpenParamTextControlElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* text = new CGUIParamTextControl(MissingParam(handler), true);
    handler.BindParamById(&text->GetControl(), attributes);
    // This widget has two parties to bind: the control that edits the parameter and the viewer
    // that supplies the text. Both use the same attributes, so the text shows the parameter being
    // edited.
    BindConstViewer(handler, text->GetTextViewer(), attributes);
    Graphics::CTextDrawer& drawer = text->GetTextGraphics().GetDrawer();
    // The drawer is set up before ReadTextSize receives it below, so that the size is worked out
    // with this element's text settings.
    ReadTextDrawerAttributes(handler, drawer, attributes);
    bool ok = handler.GetModelBuilder().ReadValueFormatAttributes(text->GetTextViewer().GetConverter(), attributes);
    text->SetResetModifierKey(ResetModifierKey(attributes));
    const Core::C2DSize size = ReadTextSize(drawer, attributes, false);
    CTextControlColors colors;
    // The normal colour is always filled, from the handler's current text colour. The other four
    // stay empty unless the skin gives a valid colour, which keeps "not given" apart from black.
    colors.normal = Graphics::CRGBColor::FromPacked(handler.GetCurrentTextColor());
    colors.disabled = OptionalColor(attributes, "text_color_disabled");
    colors.hover = OptionalColor(attributes, "text_color_hover");
    colors.focus = OptionalColor(attributes, "text_color_focus");
    colors.pushed = OptionalColor(attributes, "text_color_pushed");
    text->GetTextGraphics().SetStateTextColors(colors);
    const int32_t pixelRange = ReadInt(attributes, "pixel_range", -1);
    if (pixelRange != -1)
        text->SetPixelRange(pixelRange);
    text->SetOrientation(IsHorizontal(attributes, "orientation"));
    ok = ReadParamControlAttributes(handler, text->GetControl(), attributes) && ok;
    // The attribute is read again because size no longer shows whether the width was given or
    // worked out. The answer goes where the other elements pass a plain true.
    const bool widthGiven = ReadInt(attributes, "width", -1) != -1;
    return handler.CreateLightWidget(text, attributes, true, size, false, false, widthGiven, true) && ok;
}

}  // namespace

void ReadPushableStateImages(CSkinUIElementsHandler& handler, CPushableImageWidgetGraphics& graphics,
                             const IConstNamedAttributes& attributes)
{
    // Shared by the image toggle switch and the image menu button. Both take their widget size
    // from these graphics right after, which relies on the fitting step at the end.
    InstallStateImages(
        handler, attributes, kPushableStates, 5, "image", nullptr,
        [&](int32_t state, auto* image, auto* mask) { graphics.SetImage(state, image, mask); },
        [&](int32_t state, auto* image, auto* mask) { graphics.SetAlphaImage(state, image, mask, kOpaque); });
    graphics.FitSizeToImages();
}

Core::C2DSize ComputeSize(CLinearMeterGraphicsBase& graphics)
{
    // Track and thumb are brought up to date with their images first, because GetNaturalSize()
    // combines the two and would otherwise work from outdated sizes.
    graphics.GetTrack().UpdateSize();
    graphics.GetThumb().FitSizeToImages();
    return graphics.GetNaturalSize();
}

void RegisterParamWidgetElements(CSkinUIElementsHandler& handler)
{
    // Ties each element name in a skin to the function that opens it; a new element needs a row
    // here to be reachable. The table is static, so pointers into it remain valid after this
    // function returns.
    static const SElementEntry kElements[] = {
        {"IMAGE", &OpenImageElement, SElementEntry::kGenericClose},
        {"IMAGE_PARAM_BUTTON", &OpenImageParamButtonElement, SElementEntry::kGenericClose},
        {"INVISIBLE_PARAM_BUTTON", &OpenInvisibleParamButtonElement, SElementEntry::kGenericClose},
        {"IMAGE_PARAM_TOGGLE_SWITCH", &OpenImageParamToggleSwitchElement, SElementEntry::kGenericClose},
        {"INVISIBLE_PARAM_TOGGLE_SWITCH", &OpenInvisibleParamToggleSwitchElement, SElementEntry::kGenericClose},
        {"IMAGE_PARAM_MENU_BUTTON", &OpenImageParamMenuButtonElement, SElementEntry::kGenericClose},
        {"INVISIBLE_PARAM_MENU_BUTTON", &OpenInvisibleParamMenuButtonElement, SElementEntry::kGenericClose},
        {"IMAGE_PARAM_KNOB", &OpenImageParamKnobElement, SElementEntry::kGenericClose},
        {"IMAGE_PARAM_SLIDER", &OpenImageParamSliderElement, SElementEntry::kGenericClose},
        {"IMAGE_PARAM_LINEAR_METER", &OpenImageParamLinearMeterElement, SElementEntry::kGenericClose},
        {"IMAGE_PARAM_METER", &OpenImageParamMeterElement, SElementEntry::kGenericClose},
        {"PARAM_TEXT_CONTROL", &OpenParamTextControlElement, SElementEntry::kGenericClose},
    };
    RegisterElementTable(handler, kElements);
}

}  // namespace Tarsk::AppEngine
