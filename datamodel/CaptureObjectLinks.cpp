/*
 * Each constructor hands both pointers to the copying template, whose base puts its listeners on a
 * non-null source but leaves the link disabled. Source events that arrive before Enable(true)
 * therefore write nothing to the target.
 */
#include "datamodel/CaptureObjectLinks.h"

namespace Tarsk::DataModel::Objects
{

CCaptureCurveLink::CCaptureCurveLink(const IConstCaptureCurve* source, ICaptureCurve* target)
    : TCaptureObjectLink<IConstCaptureCurve, ICaptureCurve>(source, target)
{
}

// The base destructor does the work: it ends a gesture still open on the target, then takes its
// listeners off the source.
CCaptureCurveLink::~CCaptureCurveLink() = default;

CCaptureStringLink::CCaptureStringLink(const IConstCaptureString* source, ICaptureString* target)
    : TCaptureObjectLink<IConstCaptureString, ICaptureString>(source, target)
{
}

CCaptureStringLink::~CCaptureStringLink() = default;

CCaptureSurfaceLink::CCaptureSurfaceLink(const IConstCaptureSurface* source, ICaptureSurface* target)
    : TCaptureObjectLink<IConstCaptureSurface, ICaptureSurface>(source, target)
{
}

CCaptureSurfaceLink::~CCaptureSurfaceLink() = default;

CCaptureCustomPropertyLink::CCaptureCustomPropertyLink(const IConstCaptureCustomProperty* source,
                                                       ICaptureCustomProperty* target)
    : TCaptureObjectLink<IConstCaptureCustomProperty, ICaptureCustomProperty>(source, target)
{
}

CCaptureCustomPropertyLink::~CCaptureCustomPropertyLink() = default;

}  // namespace Tarsk::DataModel::Objects
