#pragma once
// The image and parameter widget elements: IMAGE, the parameter buttons, toggle switches and menu
// buttons (image and invisible), IMAGE_PARAM_KNOB, IMAGE_PARAM_SLIDER, IMAGE_PARAM_METER,
// IMAGE_PARAM_LINEAR_METER and PARAM_TEXT_CONTROL.

#include "core/Geometry.h"
#include "core/NamedAttributes.h"

namespace Tarsk::DataModel::GUIWidgets
{
class CLinearMeterGraphicsBase;
class CPushableImageWidgetGraphics;
}  // namespace Tarsk::DataModel::GUIWidgets

namespace Tarsk::AppEngine
{

class CSkinUIElementsHandler;

// The five state images ("image", then with "_disabled", "_hover", "_focus", "_pushed") for the states
// 1, 0, 3, 2, 4; states without an image keep none. The graphics are then fitted to their images.
void ReadPushableStateImages(CSkinUIElementsHandler& handler,
                             DataModel::GUIWidgets::CPushableImageWidgetGraphics& graphics,
                             const Containers::IConstNamedAttributes& attributes);

// The size of a slider's or linear meter's graphics: the track and the thumb aligned on their reference
// lines, the track grown by the thumb's overhang beyond each end of its travel (the margins count as
// travel room). The drawers are fitted to their images first.
Core::C2DSize ComputeSize(DataModel::GUIWidgets::CLinearMeterGraphicsBase& graphics);

void RegisterParamWidgetElements(CSkinUIElementsHandler& handler);

}  // namespace Tarsk::AppEngine
