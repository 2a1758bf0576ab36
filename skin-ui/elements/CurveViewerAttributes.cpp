// Curve and surface viewer settings shared by the graph, grid, scale, colour map and 3-D elements.

#include "skin-ui/elements/CurveViewerAttributes.h"

#include <string>

#include "SkinEngine/CaptureValueWrapper.h"
#include "skin-ui/elements/GraphExposure.h"
#include "skin-ui/elements/ParamControlAttributes.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "datamodel/CurveViewer.h"
#include "datamodel/SurfaceViewer.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;
using DataModel::Controls::ICurveViewer;
using DataModel::Controls::ISurfaceViewer;

namespace
{

// Builds an attribute name from the caller's prefix; a null prefix counts as empty. With
// "x_curve." and "x_" the result is "x_curve.x_", while no prefix leaves plain "x_".
std::string ViewerPrefixJoined(const char* prefix, const char* name)
{
    return std::string(prefix ? prefix : "") + name;
}

// Writes go straight to the viewer, which has no event of its own for the orientation: the wrapper
// announces each write itself.
using COrientationWrapper = DataModel::TCaptureValueWrapper<ICurveViewer, DataModel::Objects::IConstParamInfo,
                                                            DataModel::Objects::CParamInfo, bool, bool>;

}  // namespace

// Applies the settings in a fixed order: both axis configurations, then the orientation, then its
// exposure. A failure is only remembered in the result.
bool ReadCurveViewerAttributes(CSkinUIElementsHandler& handler, ICurveViewer& viewer,
                               const IConstNamedAttributes& attributes, const char* prefix)
{
    bool ok = ReadViewerConfigAttributes(handler, viewer.GetXConfig(), attributes,
                                         ViewerPrefixJoined(prefix, "x_").c_str());
    // The reader stands to the left of the AND, so a failed x configuration does not keep the y
    // configuration from being read.
    ok = ReadViewerConfigAttributes(handler, viewer.GetYConfig(), attributes,
                                    ViewerPrefixJoined(prefix, "y_").c_str()) &&
         ok;
    // Set before the exposure below, whose default is taken from IsVertical. Text that does not
    // match sets the viewer horizontal.
    viewer.SetVertical(Containers::AttributeEquals(attributes, "orientation", "vertical"));
    // The number picks the text by position: 0.0 is "horizontal" and 1.0 is "vertical".
    ok = ExposeGraphSetting(handler, attributes, ViewerPrefixJoined(prefix, "orientation"),
                            {DataModel::Objects::kParamTypeBoolean, 0.0, 1.0, "horizontal;vertical"},
                            viewer.IsVertical() ? 1.0 : 0.0,
                            [&viewer]
                            {
                                // The wrapper works on the viewer through a plain pointer, so the
                                // viewer has to live as long as the wrapper is used.
                                return new COrientationWrapper(&viewer, &ICurveViewer::IsVertical,
                                                               &ICurveViewer::SetVertical, nullptr, nullptr,
                                                               nullptr);
                            }) &&
         ok;
    return ok;
}

// Needs three configurations and no orientation, so a surface element that can be turned reads
// "orientation" itself.
bool ReadSurfaceAxisConfigs(CSkinUIElementsHandler& handler, ISurfaceViewer& viewer,
                            const IConstNamedAttributes& attributes, const char* prefix)
{
    bool ok = ReadViewerConfigAttributes(handler, viewer.GetXConfig(), attributes,
                                         ViewerPrefixJoined(prefix, "x_").c_str());
    ok = ReadViewerConfigAttributes(handler, viewer.GetYConfig(), attributes,
                                    ViewerPrefixJoined(prefix, "y_").c_str()) &&
         ok;
    // As above, the call comes before the AND so that the z axis is read even after an earlier
    // failure.
    ok = ReadViewerConfigAttributes(handler, viewer.GetZConfig(), attributes,
                                    ViewerPrefixJoined(prefix, "z_").c_str()) &&
         ok;
    return ok;
}

}  // namespace Tarsk::AppEngine
