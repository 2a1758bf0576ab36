#pragma once
// The property wrappers that the skin model makes for the sub-objects of its objects (".capturing",
// ".running", ".name", ".default", ".min", ".max", ".unit"), and the holders through which the model
// owns what it creates.

#include "SkinEngine/CaptureValueWrapper.h"
#include "SkinEngine/DestroyAdapter.h"
#include "core/Capture.h"
#include "datamodel/Action.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/StringInfo.h"

namespace Tarsk::DataModel
{

// Read-only forms.
using CCapturingParamWrapper = TConstCaptureValueWrapper<Core::IConstCapture, Objects::IConstParamInfo,
                                                         Objects::CParamInfo, bool>;
using CActionRunningParamWrapper = TConstCaptureValueWrapper<Objects::IConstAction, Objects::IConstParamInfo,
                                                             Objects::CParamInfo, bool>;
using CConstObjectNameWrapper = TConstCaptureValueWrapper<IConstObjectInfo, Objects::IConstStringInfo,
                                                          Objects::CStringInfo, const char*>;
using CConstParamInfoValueWrapper = TConstCaptureValueWrapper<Objects::IConstParamInfo, Objects::IConstParamInfo,
                                                              Objects::CParamInfo, double>;
using CConstParamInfoUnitWrapper = TConstCaptureValueWrapper<Objects::IConstParamInfo, Objects::IConstStringInfo,
                                                             Objects::CStringInfo, const char*>;

// Writable forms.
using CParamInfoValueWrapper = TCaptureValueWrapper<Objects::IParamInfo, Objects::IConstParamInfo,
                                                    Objects::CParamInfo, double, double>;
using CParamInfoUnitWrapper = TCaptureValueWrapper<Objects::IParamInfo, Objects::IConstStringInfo,
                                                   Objects::CStringInfo, const char*, const char*>;
using CObjectNameWrapper = TCaptureValueWrapper<IObjectInfo, Objects::IConstStringInfo, Objects::CStringInfo,
                                                const char*, const char*>;

// The wrapper interfaces as the model's dictionaries and holders see them.
using IConstParamWrapper = TIConstCaptureObjectWrapper<double, Objects::IConstParamInfo>;
using IParamWrapper = TICaptureObjectWrapper<double, Objects::IConstParamInfo>;
using IConstStringWrapper = TIConstCaptureObjectWrapper<const char*, Objects::IConstStringInfo>;
using IStringWrapper = TICaptureObjectWrapper<const char*, Objects::IConstStringInfo>;

}  // namespace Tarsk::DataModel
