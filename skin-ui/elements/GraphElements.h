#pragma once
// The scale, grid, curve graph and colour map elements: RULER, COLOR_SCALE, GRID, CURVE_GRID,
// CURVE_XSCALE, CURVE_YSCALE, CURVE_GRAPH, XY_CURVES_GRAPH, CURVE_OVER_TIME_COLOR_MAP and
// SURFACE_COLORMAP_2DPLOT. Each draws a model object (parameter descriptor, curve or surface) that is
// bound by identifier when the model is linked, and none reacts to the mouse unless asked.

#include <cstdint>

#include "core/NamedAttributes.h"

namespace Tarsk::AppEngine
{

class CSkinUIElementsHandler;

// "dash" 1, "dot" 2, "dash_dot" 3, "dash_dot_dot" 4 (exactly so); anything else, or nothing, solid (0).
int32_t ReadPenStyle(const Containers::IConstNamedAttributes& attributes, const char* name);

void RegisterGraphElements(CSkinUIElementsHandler& handler);

}  // namespace Tarsk::AppEngine
