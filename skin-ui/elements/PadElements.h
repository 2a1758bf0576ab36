#pragma once
// The parameter pads: XYZ_PARAM_SCRATCH_PAD, XYZ_IMAGE_PARAM_JOYSTICK, XY_PARAM_PAD and XY_ZOOM_SELECT_PAD.
// Each axis is a parameter control read under its prefix ("x_", "y_", ...) and bound by prefix +
// "param_id" when the model is linked.

namespace Tarsk::AppEngine
{

class CSkinUIElementsHandler;

void RegisterPadElements(CSkinUIElementsHandler& handler);

}  // namespace Tarsk::AppEngine
