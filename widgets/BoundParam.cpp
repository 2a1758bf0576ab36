/*
 * Finds the parameter behind a widget by trying each known parameter widget class in turn and
 * asking the matching one's control or viewer. MostDerived then turns the result into an address
 * fit for identity comparison. A new kind of parameter widget needs its own branch here, or it is
 * reported as bound to none.
 */
#include "widgets/BoundParam.h"

#include "widgets/GUIImageParamKnob.h"
#include "widgets/GUIParamTextControl.h"
#include "widgets/ImageButtons.h"
#include "widgets/LinearSlider.h"
#include "widgets/ParamDropDownList.h"
#include "widgets/ParamMeters.h"
#include "widgets/ToggleSwitch.h"

namespace Tarsk::DataModel::GUIWidgets
{

namespace
{

const void* MostDerived(const IConstCaptureParam* param)
{
    // Casting to a void pointer yields the address of the complete object, so two pointers to
    // different bases of one parameter compare equal.
    return param ? dynamic_cast<const void*>(param) : nullptr;
}

}  // namespace

const void* GetBoundParamObject(GUI::ILightWidget& widget)
{
    if (auto* knob = dynamic_cast<CGUIImageParamKnob*>(&widget))
        return MostDerived(knob->GetControl().GetParam());
    if (auto* button = dynamic_cast<CGUIImageParamButton*>(&widget))
        return MostDerived(button->GetControl().GetParam());
    if (auto* toggle = dynamic_cast<CGUIImageParamToggleSwitch*>(&widget))
        return MostDerived(toggle->GetControl().GetParam());
    if (auto* toggle = dynamic_cast<CGUIInvisibleParamToggleSwitch*>(&widget))
        return MostDerived(toggle->GetControl().GetParam());
    if (auto* button = dynamic_cast<CGUIInvisibleParamButton*>(&widget))
        return MostDerived(button->GetControl().GetParam());
    if (auto* slider = dynamic_cast<CSkinLinearParamSlider*>(&widget))
        return MostDerived(slider->GetControl().GetParam());
    // The drop-down lists keep their control inside an action, hence the extra step.
    if (auto* list = dynamic_cast<CGUIImageParamDropDownList*>(&widget))
        return MostDerived(list->GetAction().GetControl().GetParam());
    if (auto* list = dynamic_cast<CGUIInvisibleParamDropDownList*>(&widget))
        return MostDerived(list->GetAction().GetControl().GetParam());
    if (auto* text = dynamic_cast<CGUIParamTextControl*>(&widget))
        return MostDerived(text->GetControl().GetParam());
    if (auto* text = dynamic_cast<CGUIParamTextWidget*>(&widget))
        return MostDerived(text->GetTextViewer().GetParam());
    if (auto* meter = dynamic_cast<CGUIImageParamMeter*>(&widget))
        return MostDerived(meter->GetViewer().GetParam());
    if (auto* meter = dynamic_cast<CGUIImageParamLinearMeter*>(&widget))
        return MostDerived(meter->GetViewer().GetParam());
    // Callers cannot tell an unknown widget kind from a known one whose parameter is null; both
    // give null.
    return nullptr;
}

}  // namespace Tarsk::DataModel::GUIWidgets
