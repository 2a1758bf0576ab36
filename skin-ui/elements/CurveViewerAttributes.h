#pragma once
// The viewer settings that every curve and surface view of a skin reads from its element: the axis
// configurations (each through the viewer configuration reader, under the caller's prefix followed by the
// axis letter), and for a curve viewer its orientation and the orientation's exposure.

#include "core/NamedAttributes.h"

namespace Tarsk::DataModel::Controls
{
class ICurveViewer;
class ISurfaceViewer;
}  // namespace Tarsk::DataModel::Controls

namespace Tarsk::AppEngine
{

class CSkinUIElementsHandler;

// The x configuration with prefix + "x_", the y configuration with prefix + "y_", the orientation from the
// unprefixed "orientation" ("vertical" turns the viewer), and the writable "<id>.<prefix>orientation"
// exposure ("horizontal;vertical") when referenced. False when a configuration reader or the exposure's
// registration failed; everything else is still applied.
bool ReadCurveViewerAttributes(CSkinUIElementsHandler& handler, DataModel::Controls::ICurveViewer& viewer,
                               const Containers::IConstNamedAttributes& attributes, const char* prefix = "");

// The x, y and z configurations with prefix + "x_", "y_" and "z_"; the AND of the three readers.
bool ReadSurfaceAxisConfigs(CSkinUIElementsHandler& handler, DataModel::Controls::ISurfaceViewer& viewer,
                            const Containers::IConstNamedAttributes& attributes, const char* prefix = "");

}  // namespace Tarsk::AppEngine
