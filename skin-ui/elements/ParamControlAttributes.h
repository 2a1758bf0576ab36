#pragma once
// The steps every parameter widget element shares: how a parameter's value maps onto positions (viewer
// configuration), the control's fine ratio, the exposure of a control's or viewer's position, of the
// configuration's zoom, offset and positions count and of a pushable widget's pushed flag, and the
// bindings of read-only viewers that have no connection interface of their own.
//
// A prefix goes in front of every attribute read and of every exposed suffix ("x_" reads x_zoom and
// exposes pad.x_zoom). Each step answers false when an exposure could not be registered; the element
// is built all the same.

#include "core/NamedAttributes.h"

namespace Tarsk::DataModel::Controls
{
class IParamViewerConfig;
class IParamViewer;
class CParamControl;
class CBaseParamViewer;
class CBaseParamTextViewer;
class CBaseStringViewer;
}  // namespace Tarsk::DataModel::Controls

namespace Tarsk::DataModel::GUIWidgets
{
class CPushableWidgetState;
class CButtonUserControl;
}  // namespace Tarsk::DataModel::GUIWidgets

namespace Tarsk::AppEngine
{

class CSkinUIElementsHandler;

// The "positions_count" sub-object's announced range: every count a configuration may hold, and -1.
constexpr double kPositionsCountMin = -1.0;
constexpr double kPositionsCountMax = 2147483647.0;
constexpr double kDefaultMaxZoom = 10.0;
constexpr int kDefaultFineRatio = 10;

bool ReadViewerConfigAttributes(CSkinUIElementsHandler& handler, DataModel::Controls::IParamViewerConfig& config,
                                const Containers::IConstNamedAttributes& attributes, const char* prefix = "");
// The configuration, "fine_ratio", the "value" exposure, and the control's gestures counted by the skin.
bool ReadParamControlAttributes(CSkinUIElementsHandler& handler, DataModel::Controls::CParamControl& control,
                                const Containers::IConstNamedAttributes& attributes, const char* prefix = "");
bool ExposeControlValue(CSkinUIElementsHandler& handler, DataModel::Controls::CParamControl& control,
                        const Containers::IConstNamedAttributes& attributes, const char* prefix = "");
// The configuration and the read-only "value" exposure of a viewer.
bool ReadParamViewerAttributes(CSkinUIElementsHandler& handler, DataModel::Controls::IParamViewer& viewer,
                               const Containers::IConstNamedAttributes& attributes);
// The read-only "pushed" exposure ("up;down").
bool ExposePushedState(CSkinUIElementsHandler& handler, DataModel::GUIWidgets::CPushableWidgetState& state,
                       const Containers::IConstNamedAttributes& attributes);

// The "loop" exposure of a parameter button ("false;true"), writable.
bool ExposeLoop(CSkinUIElementsHandler& handler, DataModel::GUIWidgets::CButtonUserControl& button,
                const Containers::IConstNamedAttributes& attributes);

// Read-only bindings of viewers by "param_id" (or prefix + "string_id"): linked with the model, back on
// the placeholder when the skin is unloaded.
void BindConstViewer(CSkinUIElementsHandler& handler, DataModel::Controls::CBaseParamViewer& viewer,
                     const Containers::IConstNamedAttributes& attributes);
void BindConstViewer(CSkinUIElementsHandler& handler, DataModel::Controls::CBaseParamTextViewer& viewer,
                     const Containers::IConstNamedAttributes& attributes);
void BindConstViewer(CSkinUIElementsHandler& handler, DataModel::Controls::CBaseStringViewer& viewer,
                     const Containers::IConstNamedAttributes& attributes, const char* prefix = "");

}  // namespace Tarsk::AppEngine
