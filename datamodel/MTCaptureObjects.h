#pragma once
// The five model object kinds for objects that one thread writes while others watch: every event provider
// is a thread-safe one, and an optional external lock, which several objects may share, brackets every
// write and gesture change together with its notifications. The external lock is always taken before the
// lock of the provider that notifies.

#include <atomic>

#include "core/Lock.h"
#include "core/MTEventProvider.h"
#include "datamodel/CaptureObjects.h"

namespace Tarsk::DataModel::Objects
{

// Real type, empty texts, range 0 to 0, value 0. The owner copies the descriptor in and then sets the
// value. The value is mirrored in an atomic so that any thread may read it while the owner writes.
class CMTCaptureParam : public TCaptureParam<System::CMTEventProvider>
{
public:
    explicit CMTCaptureParam(Core::ILock* lock);
    ~CMTCaptureParam() override;

    double GetValue() const override { return m_current.load(std::memory_order_acquire); }
    void ApplyValue(double value) override { Store(Constrain(value)); }
    void ApplyValueLocked(double value) override;

private:
    // The mirror changes before the holder notifies, so listeners already read the new value.
    void Store(double value);

    std::atomic<double> m_current{0.0};
};

// The value starts as a copy of the descriptor's default text. Texts are replaced and freed by writes:
// readers on other threads hold the external lock or read through a proxy.
class CMTCaptureString : public TCaptureString<System::CMTEventProvider>
{
public:
    explicit CMTCaptureString(Core::ILock* lock);
    ~CMTCaptureString() override;
};

// The value starts as a clone of the identity function. Every write of another function object notifies.
class CMTCaptureCurve : public TCaptureObject<IConstCurveInfo, CCurveInfo, System::CMTEventProvider>
{
public:
    explicit CMTCaptureCurve(Core::ILock* lock);
    ~CMTCaptureCurve() override;
};

// The value starts as a clone of the descriptor's default function.
class CMTCaptureSurface : public TCaptureObject<IConstSurfaceInfo, CSurfaceInfo, System::CMTEventProvider>
{
public:
    explicit CMTCaptureSurface(Core::ILock* lock);
    ~CMTCaptureSurface() override;
};

// The value starts as a clone of the descriptor's default value.
class CMTCaptureCustomProperty
    : public TCaptureObject<IConstCustomPropertyInfo, CCustomPropertyInfo, System::CMTEventProvider>
{
public:
    explicit CMTCaptureCustomProperty(Core::ILock* lock);
    ~CMTCaptureCustomProperty() override;
};

}  // namespace Tarsk::DataModel::Objects
