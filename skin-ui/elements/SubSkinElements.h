#pragma once
// Sub-skins shown inside a skin: ORVEL_WIDGET, a sub-skin light widget placed like any widget, whose inner
// skin comes from a file ("src") or from markup written in the element ("innerORVEL").

#include "core/NamedAttributes.h"

namespace Tarsk::AppEngine
{

class CSkinUIElementsHandler;

bool OpenSubSkinWidgetElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
void RegisterSubSkinElements(CSkinUIElementsHandler& handler);
// The pre-parse pass: records what the inner skin refers to in the skin's model.
bool PreParseSubSkinElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
void RegisterSubSkinPreParse(CSkinUIElementsHandler& handler);

}  // namespace Tarsk::AppEngine
