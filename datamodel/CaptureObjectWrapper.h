#pragma once
// Model objects that are built over other model objects (derived values, histories, animations): the
// model object interfaces plus Disconnect, by which they let go of their sources before those go away.

#include "datamodel/CaptureInterfaces.h"
#include "datamodel/Disconnect.h"

namespace Tarsk::DataModel
{

template <class T, class IConstInfo>
class TIConstCaptureObjectWrapper : public virtual TIConstCaptureObject<T, IConstInfo>, public virtual Core::IDisconnect
{
};

template <class T, class IConstInfo>
class TICaptureObjectWrapper : public virtual TICaptureObject<T, IConstInfo>,
                               public virtual TIConstCaptureObjectWrapper<T, IConstInfo>
{
};

}  // namespace Tarsk::DataModel
