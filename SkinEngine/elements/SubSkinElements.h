#pragma once
// Sub-skins shown inside a skin: ORVEL_WIDGET, a sub-skin light widget placed like any widget, whose inner
// skin comes from a file ("src") or from markup written in the element ("innerORVEL").

#include "core/NamedAttributes.h"

namespace Tarsk::AppEngine
{

class CSkinUIElementsHandler;

bool OpenSubSkinWidgetElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
void RegisterSubSkinElements(CSkinUIElementsHandler& handler);

}  // namespace Tarsk::AppEngine
