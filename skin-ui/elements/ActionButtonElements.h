#pragma once
// Buttons that run a model action (IMAGE_ACTION_BUTTON, INVISIBLE_ACTION_BUTTON, SYSTEM_ACTION_BUTTON) and
// the native controls bound to a parameter (SYSTEM_PARAM_CHECKBOX, SYSTEM_PARAM_DROPDOWN_LIST).

namespace Tarsk::AppEngine
{

class CSkinUIElementsHandler;

void RegisterActionButtonElements(CSkinUIElementsHandler& handler);

}  // namespace Tarsk::AppEngine
