// Parameter pads. A pad is made on the model's placeholder parameter for every axis; only the axes the
// markup names are bound, the others keep working on the placeholder.

#include "skin-ui/elements/PadElements.h"

#include <memory>
#include <string>

#include "SkinEngine/CaptureValueWrapper.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/SkinUI.h"
#include "skin-ui/elements/ElementCommands.h"
#include "skin-ui/elements/GraphExposure.h"
#include "skin-ui/elements/ParamControlAttributes.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "core/MessageLog.h"
#include "gui/graphics/Bitmap.h"
#include "widgets/GUIParamMouseCoordinates.h"
#include "widgets/GUIXYZoomSelector.h"
#include "widgets/ImageJoystick.h"
#include "widgets/ScratchPad.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;
using namespace DataModel::GUIWidgets;

namespace
{

// Modifier codes handed to SetResetModifierKey. PadResetModifierKey picks between these two only,
// with kPadAltKey as the fallback.
constexpr int32_t kPadAltKey = 0;
constexpr int32_t kPadControlKey = 2;
constexpr uint8_t kPadOpaque = 255;
// The order must match the controls arrays in the openers below, which are walked with the same
// index. The joystick also relies on index 2 being z, and the XY pad uses just the first two
// entries.
constexpr const char* kPadAxes[] = {"x_", "y_", "z_"};

bool PadAttributeEquals(const IConstNamedAttributes& attributes, const char* name, const char* text)
{
    return Containers::AttributeEquals(attributes, name, text);
}

int32_t PadReadInt(const IConstNamedAttributes& attributes, const char* name, int32_t defaultValue)
{
    return Containers::GetIntAttribute(attributes, name, defaultValue);
}

// Joins the prefix and "param_id", so "x_" looks up "x_param_id". Only a null result counts as
// missing; the text of the id is not checked here.
bool PadHasParamId(const IConstNamedAttributes& attributes, const char* prefix)
{
    return attributes.GetValue((std::string(prefix) + "param_id").c_str()) != nullptr;
}

// Only a match with "ctrl" selects the control key; everything else ends up as the alt key and
// raises no error.
int32_t PadResetModifierKey(const IConstNamedAttributes& attributes)
{
    return PadAttributeEquals(attributes, "reset_modifier_key", "ctrl") ? kPadControlKey : kPadAltKey;
}

// Returns null when there is no skin data or no model, and the openers then pass that null to the
// widget constructor for every axis.
DataModel::ICaptureParam* PadMissingParam(CSkinUIElementsHandler& handler)
{
    ISkinUI* skinData = handler.GetSkinData();
    ISkinModel* model = skinData ? skinData->GetModel() : nullptr;
    return model ? model->GetMissingParam() : nullptr;
}

// Only logs: the element is still created and the opener's result does not change. For an element
// named XY_PARAM_PAD the text reads "XY_PARAM_PAD, not connected to any parameter (x or y)".
// Without a parser the name part is left empty.
void WarnPadUnconnected(CSkinUIElementsHandler& handler, const char* axes)
{
    Core::IMessageLog* log = handler.GetMessageLog();
    if (!log)
        return;
    const char* element = handler.GetParser() ? handler.GetParser()->GetCurrentElementName() : nullptr;
    const std::string text = std::string(element ? element : "") + ", not connected to any parameter " + axes;
    log->AddMessage(Core::IMessageLog::kWarning, text.c_str(), 0);
}

// "width" and "height" replace the components of (0, 0); the pad takes the size and goes through the
// common creation step, mouse-sensitive by default.
bool CreatePad(CSkinUIElementsHandler& handler, GUI::CLightWidget* pad,
               const IConstNamedAttributes& attributes)
{
    // -1 stands for a missing attribute, so a written "-1" is treated as missing too. With width
    // 120 and no height, size becomes (120, 0) and the two flags passed on below are false and
    // true.
    const int32_t width = PadReadInt(attributes, "width", -1);
    const int32_t height = PadReadInt(attributes, "height", -1);
    Core::C2DSize size(0, 0);
    if (width != -1)
        size.width = width;
    if (height != -1)
        size.height = height;
    pad->SetSize(size);
    // The two comparisons tell the creation step which dimensions the markup left out, because a 0
    // in size could also have been written there.
    return handler.CreateLightWidget(pad, attributes, true, size, width == -1, height == -1, true, true);
}

using CPadPixelRangeWrapper =
    DataModel::TCaptureValueWrapper<CParamScratchPad, IConstParamInfo, CParamInfo, int32_t, int32_t>;

// prefix + "pixel_range" (-1 keeps the pad's), then its writable exposure when referenced.
template <class TGet, class TSet>
bool ReadPixelRange(CSkinUIElementsHandler& handler, CParamScratchPad& pad,
                    const IConstNamedAttributes& attributes, const char* prefix, TGet get, TSet set)
{
    // With the prefix "x_" this gives "x_pixel_range", which serves both as the attribute to read
    // and as the name passed on for the exposure.
    const std::string name = std::string(prefix) + "pixel_range";
    const int32_t range = PadReadInt(attributes, name.c_str(), -1);
    if (range != -1)
        (pad.*set)(range);
    // Runs after the setter, so the value read through get already includes the range from the
    // markup. The upper bound is the largest 32-bit signed integer. The wrapper is built inside
    // the lambda, so none exists unless ExposeGraphSetting calls it; it carries no capture calls
    // and no change event.
    return ExposeGraphSetting(
        handler, attributes, name, {DataModel::Objects::kParamTypeInteger, 0.0, 2147483647.0, nullptr},
        (pad.*get)(), [&] { return new CPadPixelRangeWrapper(&pad, get, set, nullptr, nullptr, nullptr); });
}

// Failures are only collected in ok and never end the function early, so every path reaches
// CreatePad, where the new pad is handed over. Nothing here deletes it.
bool OpenScratchPadElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    DataModel::ICaptureParam* missing = PadMissingParam(handler);
    auto* pad = new CParamScratchPad(missing, missing, missing);
    // These point at controls that belong to the pad itself, listed in the order of kPadAxes so
    // that one index serves both arrays.
    DataModel::Controls::CParamControl* controls[] = {&pad->GetXControl(), &pad->GetYControl(),
                                                      &pad->GetZControl()};
    for (int i = 0; i < 3; ++i)
        if (PadHasParamId(attributes, kPadAxes[i]))
            handler.BindParamById(controls[i], attributes, kPadAxes[i]);
    // Only z is switched off when it has no parameter. An unnamed x or y stays enabled, unlike in
    // the joystick below, which disables any unnamed axis.
    if (!PadHasParamId(attributes, "z_"))
        pad->SetZEnabled(false);
    pad->SetResetModifierKey(PadResetModifierKey(attributes));
    // The warning needs all three axes to be unnamed; a pad with just "x_param_id" passes
    // silently.
    if (!PadHasParamId(attributes, "x_") && !PadHasParamId(attributes, "y_") &&
        !PadHasParamId(attributes, "z_"))
        WarnPadUnconnected(handler, "(x, y or z)");
    bool ok = true;
    // Covers unnamed axes as well, so their zoom, offset and value can still be configured and
    // exposed. The call stands left of && so that a failure on x does not skip y and z.
    for (int i = 0; i < 3; ++i)
        ok = ReadParamControlAttributes(handler, *controls[i], attributes, kPadAxes[i]) && ok;

    ok = ReadPixelRange(handler, *pad, attributes, "x_", &CParamScratchPad::GetXPixelRange,
                        &CParamScratchPad::SetXPixelRange) &&
         ok;
    ok = ReadPixelRange(handler, *pad, attributes, "y_", &CParamScratchPad::GetYPixelRange,
                        &CParamScratchPad::SetYPixelRange) &&
         ok;
    ok = ReadPixelRange(handler, *pad, attributes, "z_", &CParamScratchPad::GetZPixelRange,
                        &CParamScratchPad::SetZPixelRange) &&
         ok;
    // CreatePad is on the left so the pad is created even after an earlier failure, which is still
    // reported through the result.
    return CreatePad(handler, pad, attributes) && ok;
}

// Works like the scratch pad for binding and warnings, but reads an enabled attribute per named
// axis, disables the unnamed ones, and adds thumb images, margins and the pushed state. It has no
// pixel ranges.
bool OpenImageJoystickElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    DataModel::ICaptureParam* missing = PadMissingParam(handler);
    auto* joystick = new CGUIImageParamJoystick(missing, missing, missing);
    DataModel::Controls::CParamControl* controls[] = {&joystick->GetXControl(), &joystick->GetYControl(),
                                                      &joystick->GetZControl()};
    bool ok = true;
    for (int i = 0; i < 3; ++i)
    {
        if (PadHasParamId(attributes, kPadAxes[i]))
        {
            handler.BindParamById(controls[i], attributes, kPadAxes[i]);
            // Read only for axes that name a parameter; the others are disabled outright in the
            // branch below, whatever the markup says about enabling them.
            ok = handler.GetModelBuilder().ReadEnabledAttribute(*controls[i], attributes, kPadAxes[i]) && ok;
        }
        else
        {
            controls[i]->Enable(false);
            // Index 2 is z. It is turned off on the joystick as well as on its control, while x
            // and y have only their control disabled.
            if (i == 2)
                joystick->SetZEnabled(false);
        }
    }
    joystick->SetResetModifierKey(PadResetModifierKey(attributes));
    if (!PadHasParamId(attributes, "x_") && !PadHasParamId(attributes, "y_") &&
        !PadHasParamId(attributes, "z_"))
        WarnPadUnconnected(handler, "(x, y or z)");
    for (int i = 0; i < 3; ++i)
        ok = ReadParamControlAttributes(handler, *controls[i], attributes, kPadAxes[i]) && ok;

    CImageJoystickGraphics& graphics = joystick->GetJoystickGraphics();
    // Pairs each attribute suffix with the look number the graphics expect. The numbers do not
    // follow the table order: the plain image, with a null suffix, is look 1 and the disabled one
    // is look 0.
    static constexpr struct
    {
        const char* suffix;
        int32_t look;
    } kThumbs[] = {{nullptr, 1}, {"_disabled", 0}, {"_focus", 2}, {"_hover", 3}, {"_pushed", 4}};
    for (const auto& thumb : kThumbs)
    {
        // Declared inside the loop, so each pass starts with empty pointers and cannot reuse the
        // image or mask of the previous state.
        std::unique_ptr<Graphics::ISharedBitmap> image;
        std::unique_ptr<Graphics::ISharedBitmap> mouseMask;
        const bool transparent =
            thumb.suffix
                ? handler.ReadImageAndMasks(attributes, {"thumb_image", thumb.suffix}, image, mouseMask)
                : handler.ReadImageAndMasks(attributes, {"thumb_image"}, image, mouseMask);
        // A state without an image leaves its look as the graphics had it and does not count as a
        // failure.
        if (!image)
            continue;
        // The transparent flag from the reader selects the alpha path, which also takes an overall
        // opacity, here the full 255.
        if (transparent)
            graphics.SetAlphaImage(thumb.look, image.get(), mouseMask.get(), kPadOpaque);
        else
            graphics.SetImage(thumb.look, image.get(), mouseMask.get());
    }
    // The current margins serve as defaults, so a missing attribute leaves them unchanged.
    graphics.SetXMargin(PadReadInt(attributes, "h_margin", graphics.GetXMargin()));
    graphics.SetYMargin(PadReadInt(attributes, "v_margin", graphics.GetYMargin()));
    ok = ExposePushedState(handler, joystick->GetPushableState(), attributes) && ok;
    return CreatePad(handler, joystick, attributes) && ok;
}

// The two-axis variant: no z, no reset modifier key and no pixel ranges are read.
bool OpenXYParamPadElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    DataModel::ICaptureParam* missing = PadMissingParam(handler);
    auto* pad = new CGUIParamMouseCoordinates(missing, missing);
    DataModel::Controls::CParamControl* controls[] = {&pad->GetXControl(), &pad->GetYControl()};
    for (int i = 0; i < 2; ++i)
        if (PadHasParamId(attributes, kPadAxes[i]))
            handler.BindParamById(controls[i], attributes, kPadAxes[i]);
    if (!PadHasParamId(attributes, "x_") && !PadHasParamId(attributes, "y_"))
        WarnPadUnconnected(handler, "(x or y)");
    bool ok = true;
    for (int i = 0; i < 2; ++i)
        ok = ReadParamControlAttributes(handler, *controls[i], attributes, kPadAxes[i]) && ok;
    return CreatePad(handler, pad, attributes) && ok;
}

// Six controls share one selector: position, zoom and offset for x and y. Unlike the other pads it
// logs no warning when none of them names a parameter.
bool OpenXYZoomSelectPadElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    DataModel::ICaptureParam* missing = PadMissingParam(handler);
    auto* selector = new CGUIXYZoomSelector(missing, missing, missing, missing, missing, missing);
    // Must stay in step with the controls array below. "x_zoom_" leads to attributes such as
    // "x_zoom_param_id", separate from the "x_zoom" that the "x_" control reads as its own zoom.
    static constexpr const char* kPrefixes[] = {"x_", "y_", "x_zoom_", "y_zoom_", "x_offset_", "y_offset_"};
    DataModel::Controls::CParamControl* controls[] = {
        &selector->GetXControl(),     &selector->GetYControl(),       &selector->GetXZoomControl(),
        &selector->GetYZoomControl(), &selector->GetXOffsetControl(), &selector->GetYOffsetControl()};
    for (int i = 0; i < 6; ++i)
        if (PadHasParamId(attributes, kPrefixes[i]))
            handler.BindParamById(controls[i], attributes, kPrefixes[i]);
    // GetColorAttribute works on packed colours, so the white default is packed first and the
    // result unpacked again.
    selector->GetSelectorGraphics().GetOutline().SetColor(Graphics::CRGBColor::FromPacked(
        Containers::GetColorAttribute(attributes, "color", Graphics::CRGBColor(255, 255, 255).ToPacked())));
    // The reset key is set on the selector's mouse control, not on the selector as with the other
    // pads.
    selector->GetMouseControl().SetResetModifierKey(PadResetModifierKey(attributes));
    bool ok = true;
    for (int i = 0; i < 6; ++i)
        ok = ReadParamControlAttributes(handler, *controls[i], attributes, kPrefixes[i]) && ok;
    return CreatePad(handler, selector, attributes) && ok;
}

}  // namespace

// Ties each element name to its opener; all four use the same generic close step, so an opener has
// no closing counterpart here.
void RegisterPadElements(CSkinUIElementsHandler& handler)
{
    static const SElementEntry kElements[] = {
        {"XYZ_PARAM_SCRATCH_PAD", &OpenScratchPadElement, SElementEntry::kGenericClose},
        {"XYZ_IMAGE_PARAM_JOYSTICK", &OpenImageJoystickElement, SElementEntry::kGenericClose},
        {"XY_PARAM_PAD", &OpenXYParamPadElement, SElementEntry::kGenericClose},
        {"XY_ZOOM_SELECT_PAD", &OpenXYZoomSelectPadElement, SElementEntry::kGenericClose},
    };
    RegisterElementTable(handler, kElements);
}

}  // namespace Tarsk::AppEngine
