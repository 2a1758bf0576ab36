// Every kind of the proxy templates, built once here so that each compiles against its kind.
#include "datamodel/CaptureObjectMTProxy.h"
#include "datamodel/CaptureObjectTimerProxy.h"

namespace Tarsk::DataModel
{

// An explicit instantiation also generates members that no caller uses, so one that does not fit
// the string kind stops the build here. Repeating the same instantiation in another source file
// would break the one-definition rule.
template class TConstCaptureObjectTimerProxy<const char*, Objects::IConstStringInfo>;
template class TCaptureObjectTimerProxy<const char*, Objects::IConstStringInfo>;
// From this kind on the value type is a reference, which unlike the string's pointer cannot be
// null.
template class TConstCaptureObjectTimerProxy<const Math::IFunction&, Objects::IConstCurveInfo>;
template class TCaptureObjectTimerProxy<const Math::IFunction&, Objects::IConstCurveInfo>;
template class TConstCaptureObjectTimerProxy<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
template class TCaptureObjectTimerProxy<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
template class TConstCaptureObjectTimerProxy<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>;
template class TCaptureObjectTimerProxy<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>;

}  // namespace Tarsk::DataModel
