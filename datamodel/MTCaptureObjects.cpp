/*
 * Constructs capture objects that notify through System::CMTEventProvider, and gives the parameter
 * and the curve their starting values. The parameter keeps its number twice, in m_value and in the
 * atomic m_current, and both are changed through Store.
 */
#include "datamodel/MTCaptureObjects.h"

#include "math/TFunction.h"

namespace Tarsk::DataModel::Objects
{

CMTCaptureParam::CMTCaptureParam(Core::ILock* lock) : TCaptureParam<System::CMTEventProvider>(lock)
{
    // Called without the lock, as no other thread can know the object yet.
    Store(0.0);
}

CMTCaptureParam::~CMTCaptureParam() = default;

void CMTCaptureParam::ApplyValueLocked(double value)
{
    Core::CAutoLock guard(m_lock);
    Store(value);
}

void CMTCaptureParam::Store(double value)
{
    // An equal value ends here, leaving both copies untouched.
    if (m_value.IsEqual(value))
        return;
    // Written before m_value, so code that SetValue calls on this thread already finds the new
    // number in m_current.
    m_current.store(value, std::memory_order_release);
    m_value.SetValue(value);
}

CMTCaptureString::CMTCaptureString(Core::ILock* lock) : TCaptureString<System::CMTEventProvider>(lock) {}

CMTCaptureString::~CMTCaptureString() = default;

CMTCaptureCurve::CMTCaptureCurve(Core::ILock* lock)
    : TCaptureObject<IConstCurveInfo, CCurveInfo, System::CMTEventProvider>(lock)
{
    // The curve starts as the identity function.
    m_value.SetValue(*Math::GetIdentity());
}

CMTCaptureCurve::~CMTCaptureCurve() = default;

CMTCaptureSurface::CMTCaptureSurface(Core::ILock* lock)
    : TCaptureObject<IConstSurfaceInfo, CSurfaceInfo, System::CMTEventProvider>(lock)
{
}

CMTCaptureSurface::~CMTCaptureSurface() = default;

CMTCaptureCustomProperty::CMTCaptureCustomProperty(Core::ILock* lock)
    : TCaptureObject<IConstCustomPropertyInfo, CCustomPropertyInfo, System::CMTEventProvider>(lock)
{
}

CMTCaptureCustomProperty::~CMTCaptureCustomProperty() = default;

}  // namespace Tarsk::DataModel::Objects
