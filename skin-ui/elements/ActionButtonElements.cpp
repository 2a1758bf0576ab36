// Each button is built on the model's placeholder action (or parameter), bound by identifier when the
// model is linked, and placed through the common creation or native layout step.

#include "skin-ui/elements/ActionButtonElements.h"

#include <algorithm>

#include "SkinEngine/SkinGesture.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinUI.h"
#include "skin-ui/elements/ElementCommands.h"
#include "skin-ui/elements/ElementHelpers.h"
#include "skin-ui/elements/ParamControlAttributes.h"
#include "skin-ui/elements/ParamWidgetElements.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "gui/Window.h"
#include "widgets/ActionControl.h"
#include "widgets/ImageButtons.h"
#include "widgets/SysParamControls.h"
#include "widgets/ToggleSwitch.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;
using namespace DataModel::GUIWidgets;

namespace
{

using namespace ElementHelpers;

// Null means there is no model, or the model gave no placeholder. The three action button openers
// test for it before they build anything, because the button constructors take the placeholder by
// reference.
DataModel::Objects::IConstAction* MissingActionOf(CSkinUIElementsHandler& handler)
{
    ISkinModel* model = ModelOf(handler);
    return model ? model->GetMissingAction() : nullptr;
}

// Without a model to bind to nothing is made; the close stays balanced.
bool RefuseActionButton(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    LogError(handler, "Cannot create the button: the skin has no model.");
    // The null widget takes the same creation step as a real button, with a 0 x 0 size and every
    // flag false.
    handler.CreateLightWidget(nullptr, attributes, false, Core::C2DSize(0, 0), false, false, false, false);
    return false;
}

// Only the exact text "true" makes the action run on the press.
void ReadExecuteOnMouseDown(CActionButtonUserControl& control, const IConstNamedAttributes& attributes)
{
    control.SetExecuteOnMouseDown(Equals(attributes, "execute_on_mouse_down", "true"));
}

void CountPressesAsSkinGestures(CSkinUIElementsHandler& handler, Core::ICapture& control)
{
    // Without skin data the control is simply not registered, and the button is still made.
    if (ISkinUI* skinData = handler.GetSkinData())
        skinData->AddCaptureSource(&control);
}

// "width" and "height" of a native control, its own size where absent; negatives count as 0.
Core::C2DSize NativeControlSize(const IConstNamedAttributes& attributes, const Core::C2DSize& own)
{
    // With an own size of 80 x 24, width="-5" and no height give 0 x 24: the written width is
    // raised to 0 and the missing height falls back to 24.
    return Core::C2DSize(std::max(0, ReadInt(attributes, "width", own.width)),
                         std::max(0, ReadInt(attributes, "height", own.height)));
}

bool OpenImageActionButtonElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    // Pushed before the model check, so a refused button and a created one both reach the
    // element's close with the style pushed.
    handler.PushTextStyle(attributes, false);
    DataModel::Objects::IConstAction* missing = MissingActionOf(handler);
    if (!missing)
        return RefuseActionButton(handler, attributes);
    auto* button = new CGUIImageActionButton(*missing);
    // A model surely exists here, since the placeholder was obtained through it.
    button->GetControl().SetGestureOwner(GestureOwnerOf(ModelOf(handler)));
    handler.BindAction(&button->GetControl(), attributes);
    // The images must be read before the widget is created, because their size is passed below as
    // the button's size.
    ReadPushableStateImages(handler, button->GetImages(), attributes);
    bool ok = ExposePushedState(handler, button->GetPushableState(), attributes);
    ReadExecuteOnMouseDown(button->GetUserControl(), attributes);
    // The creation call stands to the left of && so that it runs even when exposing the pushed
    // state failed. With ok first, that failure would skip it and the new button would never be
    // handed over.
    ok = handler.CreateLightWidget(button, attributes, true, button->GetImages().GetSize(), false, false, true,
                                   true) &&
         ok;
    CountPressesAsSkinGestures(handler, button->GetControl());
    return ok;
}

bool OpenInvisibleActionButtonElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    DataModel::Objects::IConstAction* missing = MissingActionOf(handler);
    if (!missing)
        return RefuseActionButton(handler, attributes);
    auto* button = new CGUIInvisibleActionButton(*missing);
    button->GetControl().SetGestureOwner(GestureOwnerOf(ModelOf(handler)));
    handler.BindAction(&button->GetControl(), attributes);
    // The default of -1 marks an absent attribute, so a written "-1" counts as absent too.
    const int32_t width = ReadInt(attributes, "width", -1);
    const int32_t height = ReadInt(attributes, "height", -1);
    bool ok = ExposePushedState(handler, button->GetPushableState(), attributes);
    ReadExecuteOnMouseDown(button->GetUserControl(), attributes);
    // There are no images to take a size from, so the attributes decide it. With width="40" and no
    // height, the size is 40 x 0 and the two flags after it are false and true. A width of "-5"
    // also becomes 0, but its flag stays false because only -1 counts as absent.
    ok = handler.CreateLightWidget(button, attributes, true, Core::C2DSize(std::max(0, width), std::max(0, height)),
                                   width == -1, height == -1, true, true) &&
         ok;
    CountPressesAsSkinGestures(handler, button->GetControl());
    return ok;
}

bool OpenSystemActionButtonElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    DataModel::Objects::IConstAction* missing = MissingActionOf(handler);
    if (!missing)
    {
        LogError(handler, "Cannot create the button: the skin has no model.");
        // A native control goes through PlaceWidget instead of CreateLightWidget, so the refusal
        // is written out here with a null widget rather than left to RefuseActionButton.
        handler.PlaceWidget(nullptr, attributes, Core::C2DSize(0, 0), false, false, false);
        return false;
    }
    auto* button = new CGUISysActionButton(*missing);
    button->GetActionControl().SetGestureOwner(GestureOwnerOf(ModelOf(handler)));
    handler.BindAction(&button->GetActionControl(), attributes);
    // The current item may have no window, so each use below tests it. The button joins the
    // window's manager before it can be named the default there.
    GUI::IWindow* window = handler.GetCurrentWidgetItem().window;
    if (window)
        window->GetDefaultButtonManager().AddButton(button);
    if (Equals(attributes, "default_button", "true"))
    {
        // With a window the manager is told which button is the default. Without one, only the
        // button itself can carry the mark.
        if (window)
            window->GetDefaultButtonManager().SetDefaultButton(button);
        else
            button->SetDefault(true);
    }
    // Read before placing, because the placing step asks the button for its own size as the
    // fallback, and that should be the size it has once its attributes are applied.
    bool ok = handler.ReadWidgetAttributes(button, attributes);
    ok = handler.PlaceWidget(button, attributes, NativeControlSize(attributes, button->GetSize()), false, false,
                             true) &&
         ok;
    CountPressesAsSkinGestures(handler, button->GetActionControl());
    return ok;
}

bool OpenSystemParamCheckBoxElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    // The box starts on the placeholder parameter, as the buttons start on the placeholder action,
    // and the next call binds it by identifier.
    auto* box = new CGUISysParamCheckBox(MissingParam(handler));
    handler.BindParamById(&box->GetControl(), attributes);
    bool ok = ReadParamControlAttributes(handler, box->GetControl(), attributes);
    box->SetPushLike(Equals(attributes, "button_style", "true"));
    ok = handler.ReadWidgetAttributes(box, attributes) && ok;
    // Placing comes before ok in the expression, so a bad attribute makes the result false but the
    // box is still placed.
    return handler.PlaceWidget(box, attributes, NativeControlSize(attributes, box->GetSize()), false, false, true) &&
           ok;
}

bool OpenSystemParamDropDownListElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    handler.PushTextStyle(attributes, false);
    auto* list = new CGUISysParamDropDownList(MissingParam(handler), true);
    // The selection and the item texts name the same parameter: a read-only one fails the writable binding.
    handler.BindParamById(&list->GetControl(), attributes);
    // A second binding from the same attributes: the control handles the selection, while this
    // viewer supplies the texts.
    BindConstViewer(handler, list->GetTextViewer(), attributes);
    bool ok = ReadParamControlAttributes(handler, list->GetControl(), attributes);
    // The format goes to the text viewer's converter, so it concerns the displayed texts and not
    // the control that holds the selection.
    ok = handler.GetModelBuilder().ReadValueFormatAttributes(list->GetTextViewer().GetConverter(), attributes) && ok;
    ok = handler.ReadWidgetAttributes(list, attributes) && ok;
    return handler.PlaceWidget(list, attributes, NativeControlSize(attributes, list->GetSize()), false, false, true) &&
           ok;
}

}  // namespace

void RegisterActionButtonElements(CSkinUIElementsHandler& handler)
{
    // Static, so the entries outlive this call and serve each handler that is registered. All of
    // them use the generic close, so an opener must leave the handler ready for it on failure as
    // well as on success.
    static const SElementEntry kElements[] = {
        {"IMAGE_ACTION_BUTTON", &OpenImageActionButtonElement, SElementEntry::kGenericClose},
        {"INVISIBLE_ACTION_BUTTON", &OpenInvisibleActionButtonElement, SElementEntry::kGenericClose},
        {"SYSTEM_ACTION_BUTTON", &OpenSystemActionButtonElement, SElementEntry::kGenericClose},
        {"SYSTEM_PARAM_CHECKBOX", &OpenSystemParamCheckBoxElement, SElementEntry::kGenericClose},
        {"SYSTEM_PARAM_DROPDOWN_LIST", &OpenSystemParamDropDownListElement, SElementEntry::kGenericClose},
    };
    RegisterElementTable(handler, kElements);
}

}  // namespace Tarsk::AppEngine
