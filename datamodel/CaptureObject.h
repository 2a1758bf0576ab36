#pragma once
// The implementation of every model object kind: an embedded descriptor, a value holder whose provider is
// the value-changed event, a value-set event fired by every set, the two gesture events, the captured flag
// and an optional external lock. The event provider type makes the plain kinds (CEventProvider) or the
// thread-safe ones (CMTEventProvider).

#include <atomic>

#include "core/EventProvider.h"
#include "core/Lock.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/Value.h"

namespace Tarsk::DataModel
{

template <class IConstInfo, class CInfo, class TEventProvider>
class TCaptureObject : public virtual TICaptureObject<typename TCaptureKind<IConstInfo>::TValueType, IConstInfo>
{
public:
    using TKind = TCaptureKind<IConstInfo>;
    using T = typename TKind::TValueType;
    using CValue = Core::TValue<T, TEventProvider, typename TKind::TEqual>;
    using CInfoType = CInfo;

    // The lock is borrowed: its owner keeps it alive as long as the object. The value starts as the
    // empty descriptor's default.
    explicit TCaptureObject(Core::ILock* lock = nullptr) : m_lock(lock) { m_value.SetValue(TKind::GetDefault(m_info)); }
    ~TCaptureObject() override = default;

    TCaptureObject(const TCaptureObject&) = delete;
    TCaptureObject& operator=(const TCaptureObject&) = delete;

    Core::IEventProvider* GetValueChangedEventProvider() const override { return m_value.GetValueChangedEventProvider(); }
    // Never locks: a text, function or property value may be replaced by a concurrent set, so readers on
    // other threads hold the external lock or go through a proxy.
    T GetValue() const override { return m_value.GetValue(); }
    const IConstObjectInfo& GetObjectInfo() const override { return m_info; }
    const IConstInfo& GetInfo() const override { return m_info; }
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }
    bool IsCaptured() const override { return m_captured.load(std::memory_order_acquire); }

    // Gestures do not nest: each edge notifies once per change of the captured state.
    void BeginCapture() override
    {
        Core::CAutoLock lock(m_lock);
        if (!m_captured.load(std::memory_order_relaxed))
        {
            m_captured.store(true, std::memory_order_release);
            m_beginCaptureEvent.Notify();
        }
    }
    void EndCapture() override
    {
        Core::CAutoLock lock(m_lock);
        if (m_captured.load(std::memory_order_relaxed))
        {
            m_captured.store(false, std::memory_order_release);
            m_endCaptureEvent.Notify();
        }
    }

    // The edit operation: the change step, then the value-set event whether or not the value changed.
    void SetValue(T value) override
    {
        Core::CAutoLock lock(m_lock);
        ApplyValue(value);
        m_valueSetEvent.Notify();
    }

    // The unlocked change step (callers hold the lock); kinds override it to constrain the value.
    virtual void ApplyValue(T value) { m_value.SetValue(value); }
    // The plain change step under the lock, without the value-set event and without ApplyValue's
    // overrides.
    virtual void ApplyValueLocked(T value)
    {
        Core::CAutoLock lock(m_lock);
        m_value.SetValue(value);
    }

    // The owner writes the embedded descriptor directly; its changes notify the descriptor's own event.
    CInfo& GetInfo() { return m_info; }
    // Fired by every SetValue, also when nothing changed.
    Core::IEventProvider* GetValueSetEventProvider() const { return &m_valueSetEvent; }
    Core::ILock* GetLock() const { return m_lock; }

protected:
    CInfo m_info;
    CValue m_value;
    mutable TEventProvider m_valueSetEvent;
    mutable TEventProvider m_beginCaptureEvent;
    mutable TEventProvider m_endCaptureEvent;
    // Atomic so that other threads may ask IsCaptured of the thread-safe kinds.
    std::atomic<bool> m_captured{false};
    Core::ILock* m_lock;  // not owned; null: no locking
};

}  // namespace Tarsk::DataModel
