/*
 * Emits the compiled code of two families of class templates: the wrappers that present one value
 * of an object as a parameter or a string, and the TDestroyAdapter holders for what the skin model
 * owns. The wrapper lines spell out the same specialisations that the aliases in
 * SubObjectWrappers.h name. An explicit instantiation compiles each ordinary member, called or
 * not, so a template that does not fit its arguments fails to build here. Nothing runs from these
 * lines and they hold no state.
 */
#include "SkinEngine/SubObjectWrappers.h"

#include "datamodel/CaptureObjectProxy.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/Collection.h"
#include "datamodel/DisconnectAndPause.h"
#include "datamodel/ObjectsGroup.h"

// Every wrapper and holder the skin model uses is compiled once here.
namespace Tarsk::DataModel
{
// The arguments must match CCapturingParamWrapper in the header exactly: if only the alias
// changes, this line goes on compiling the old specialisation and not the one in use.
template class TConstCaptureValueWrapper<Core::IConstCapture, Objects::IConstParamInfo, Objects::CParamInfo, bool>;
// Differs from the specialisation above only in the source interface, which is enough to make it a
// separate class.
template class TConstCaptureValueWrapper<Objects::IConstAction, Objects::IConstParamInfo, Objects::CParamInfo, bool>;
template class TConstCaptureValueWrapper<IConstObjectInfo, Objects::IConstStringInfo, Objects::CStringInfo,
                                         const char*>;
template class TConstCaptureValueWrapper<Objects::IConstParamInfo, Objects::IConstParamInfo, Objects::CParamInfo,
                                         double>;
template class TConstCaptureValueWrapper<Objects::IConstParamInfo, Objects::IConstStringInfo, Objects::CStringInfo,
                                         const char*>;
// The writable template takes two value types where the read-only one takes one; in these three
// specialisations both are the same.
template class TCaptureValueWrapper<Objects::IParamInfo, Objects::IConstParamInfo, Objects::CParamInfo, double,
                                    double>;
template class TCaptureValueWrapper<Objects::IParamInfo, Objects::IConstStringInfo, Objects::CStringInfo,
                                    const char*, const char*>;
template class TCaptureValueWrapper<IObjectInfo, Objects::IConstStringInfo, Objects::CStringInfo, const char*,
                                    const char*>;
}  // namespace Tarsk::DataModel

namespace Tarsk::CoreUtilities
{
// A holder of a class and a holder of an interface are unrelated types, even when the class
// implements the interface, so each needs its own line.
template class TDestroyAdapter<DataModel::Objects::CCaptureParam>;
template class TDestroyAdapter<DataModel::ICaptureParam>;
template class TDestroyAdapter<DataModel::IConstCaptureParam>;
template class TDestroyAdapter<DataModel::ICaptureCurve>;
template class TDestroyAdapter<DataModel::IConstCaptureCurve>;
template class TDestroyAdapter<DataModel::ICaptureString>;
template class TDestroyAdapter<DataModel::IConstCaptureString>;
template class TDestroyAdapter<DataModel::ICaptureCustomProperty>;
template class TDestroyAdapter<DataModel::IConstCaptureCustomProperty>;
template class TDestroyAdapter<DataModel::ICaptureSurface>;
template class TDestroyAdapter<DataModel::IConstCaptureSurface>;
// The timer proxies through which the model publishes objects of another thread.
template class TDestroyAdapter<DataModel::TIConstCaptureObjectTimerProxy<DataModel::IConstCaptureParam>>;
template class TDestroyAdapter<
    DataModel::TICaptureObjectTimerProxy<DataModel::IConstCaptureParam, DataModel::ICaptureParam>>;
template class TDestroyAdapter<DataModel::TIConstCaptureObjectTimerProxy<DataModel::IConstCaptureCurve>>;
template class TDestroyAdapter<
    DataModel::TICaptureObjectTimerProxy<DataModel::IConstCaptureCurve, DataModel::ICaptureCurve>>;
template class TDestroyAdapter<DataModel::TIConstCaptureObjectTimerProxy<DataModel::IConstCaptureString>>;
template class TDestroyAdapter<
    DataModel::TICaptureObjectTimerProxy<DataModel::IConstCaptureString, DataModel::ICaptureString>>;
template class TDestroyAdapter<DataModel::TIConstCaptureObjectTimerProxy<DataModel::IConstCaptureCustomProperty>>;
template class TDestroyAdapter<DataModel::TICaptureObjectTimerProxy<DataModel::IConstCaptureCustomProperty,
                                                                    DataModel::ICaptureCustomProperty>>;
template class TDestroyAdapter<DataModel::TIConstCaptureObjectTimerProxy<DataModel::IConstCaptureSurface>>;
template class TDestroyAdapter<
    DataModel::TICaptureObjectTimerProxy<DataModel::IConstCaptureSurface, DataModel::ICaptureSurface>>;
template class TDestroyAdapter<DataModel::Objects::IConstAction>;
template class TDestroyAdapter<DataModel::IDisconnectAndPause>;
template class TDestroyAdapter<Core::IDisconnect>;
template class TDestroyAdapter<DataModel::IConstCollection>;
template class TDestroyAdapter<DataModel::ICollection>;
template class TDestroyAdapter<DataModel::IObjectsGroup>;
template class TDestroyAdapter<DataModel::IConstObjectsGroup>;
// These four names are aliases of template interfaces; IParamWrapper, for one, is the double form
// of TICaptureObjectWrapper. If two of them came to name the same type, the second line would
// repeat an instantiation, which the language forbids.
template class TDestroyAdapter<DataModel::IConstParamWrapper>;
template class TDestroyAdapter<DataModel::IParamWrapper>;
template class TDestroyAdapter<DataModel::IConstStringWrapper>;
template class TDestroyAdapter<DataModel::IStringWrapper>;
}  // namespace Tarsk::CoreUtilities
