/*
 * Gives each model object kind its starting value; later changes go through the base templates.
 */
#include "datamodel/CaptureObjects.h"

#include "math/TFunction.h"

namespace Tarsk::DataModel::Objects
{

CCaptureParam::CCaptureParam() : TCaptureParam<Core::CEventProvider>(nullptr) {}

CCaptureParam::~CCaptureParam() = default;

CCaptureString::CCaptureString(const char* text) : TCaptureString<Core::CEventProvider>(nullptr)
{
    // Written straight into the value holder: a virtual ApplyText called from this constructor
    // could not reach a further derived override.
    m_value.SetValue(text ? text : "");
}

CCaptureString::~CCaptureString() = default;

CCaptureCurve::CCaptureCurve(const Math::IFunction* function, int32_t ownership)
{
    // Null still leaves a usable curve, on a private clone so that the shared identity function is
    // never owned here.
    if (function)
        m_value.Adopt(function, ownership != 0);
    else
        m_value.Adopt(Math::GetIdentity()->Clone(), true);
}

CCaptureCurve::~CCaptureCurve() = default;

CCaptureSurface::CCaptureSurface(const Math::IBinaryFunction* function, int32_t ownership, Core::ILock* lock)
    : TCaptureObject<IConstSurfaceInfo, CSurfaceInfo, Core::CEventProvider>(lock)
{
    if (function)
        m_value.Adopt(function, ownership != 0);
}

CCaptureSurface::~CCaptureSurface() = default;

CCaptureCustomProperty::CCaptureCustomProperty() = default;

CCaptureCustomProperty::~CCaptureCustomProperty() = default;

}  // namespace Tarsk::DataModel::Objects
