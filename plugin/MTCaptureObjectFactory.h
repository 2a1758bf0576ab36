#pragma once
// The thread-safe view of one output string, curve, surface or custom property of the effect. The factory
// refers to the effect's own object (no copy is made when outputs are published); a reader gets a copy
// made under the outputs lock, which the effect only changes its objects under. The factory also carries
// the object's descriptor, a value-changed event and the edit-gesture state, so that the user interface
// can treat it like a model object.

#include <atomic>
#include <cstdint>

#include "core/Capture.h"
#include "core/DynamicCollection.h"
#include "core/DynamicVector.h"
#include "core/Lock.h"
#include "core/MTEventProvider.h"
#include "core/Vector.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureObjectFactory.h"
#include "dsp/ValueVector.h"
#include "plugin/MTCaptureValueTraits.h"

namespace Tarsk::Audio::Plugin
{

template <class IConstInfo, class CInfo>
class TMTCaptureObjectFactory : public virtual DataModel::TICaptureObjectFactory<
                                    typename DataModel::TCaptureKind<IConstInfo>::TValueType, IConstInfo>,
                                public virtual Core::ILock
{
public:
    using T = typename DataModel::TCaptureKind<IConstInfo>::TValueType;
    using TEqual = typename DataModel::TCaptureKind<IConstInfo>::TEqual;
    using TTraits = TMTCaptureValueTraits<T>;
    using TStored = typename TTraits::TStored;
    using TCopy = typename TTraits::TCopy;

    // Empty, without a lock, changed.
    TMTCaptureObjectFactory() = default;
    ~TMTCaptureObjectFactory() override
    {
        if (m_owned && m_value)
            TTraits::DeleteOwned(m_value);
    }

    TMTCaptureObjectFactory(const TMTCaptureObjectFactory&) = delete;
    TMTCaptureObjectFactory& operator=(const TMTCaptureObjectFactory&) = delete;

    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_valueChangedEvent; }

    // A copy of the current value made under the lock; null while the factory holds none.
    TCopy CreateValue() const override
    {
        Core::CAutoLock lock(m_lock);
        return TTraits::CreateCopy(m_value);
    }

    const IConstInfo& GetInfo() const override { return m_info; }

    void Lock() override
    {
        if (m_lock)
            m_lock->Lock();
    }
    void Unlock() override
    {
        if (m_lock)
            m_lock->Unlock();
    }

    // Stores an owned copy when the value differs; marks the factory changed and notifies in every case.
    void SetValue(T value) override
    {
        {
            Core::CAutoLock lock(m_lock);
            if (!TEqual()(m_value, value))
            {
                TStored copy = TTraits::CreateOwned(value);
                if (m_owned && m_value && m_value != copy)
                    TTraits::DeleteOwned(m_value);
                m_value = copy;
                m_owned = true;
                m_innerValueChangedEvent.Notify();
            }
            m_changed.store(true);
        }
        m_valueChangedEvent.Notify();
    }

    void BeginCapture() override
    {
        if (!m_captured.exchange(true))
            m_beginCaptureEvent.Notify();
    }
    void EndCapture() override
    {
        if (m_captured.exchange(false))
            m_endCaptureEvent.Notify();
    }
    bool IsCaptured() const override { return m_captured.load(); }
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }

    // The owner's side.

    void SetInfo(const IConstInfo& info) { m_info.CopyFrom(info); }
    // Not owned; null takes no lock.
    void SetLock(Core::ILock* lock) { m_lock = lock; }
    Core::ILock* GetLock() const { return m_lock; }

    // Points the factory at the effect's own object without owning it and marks it changed; an owned
    // previous value is deleted. Notifies only the inner event, and only when the value differs.
    void SetReference(T value)
    {
        Core::CAutoLock lock(m_lock);
        const TStored address = TTraits::AddressOf(value);
        if (address != m_value)
        {
            const bool differs = !TEqual()(m_value, value);
            if (m_owned && m_value)
                TTraits::DeleteOwned(m_value);
            m_value = address;
            m_owned = false;
            if (differs)
                m_innerValueChangedEvent.Notify();
        }
        m_changed.store(true);
    }

    bool IsChanged() const { return m_changed.load(); }
    // Publication: when the factory is marked changed, clears the mark under the lock and notifies the
    // value-changed event with no lock held. True when it notified.
    bool NotifyIfChanged()
    {
        {
            Core::CAutoLock lock(m_lock);
            if (!m_changed.exchange(false))
                return false;
        }
        m_valueChangedEvent.Notify();
        return true;
    }

    // Fires under the factory's lock whenever the held value is replaced by a different one.
    Core::IEventProvider* GetInnerValueChangedEventProvider() const { return &m_innerValueChangedEvent; }
    bool OwnsValue() const { return m_owned; }

private:
    TStored m_value = nullptr;
    bool m_owned = false;
    mutable System::CMTEventProvider m_innerValueChangedEvent;
    Core::ILock* m_lock = nullptr;  // not owned
    CInfo m_info;
    mutable System::CMTEventProvider m_valueChangedEvent;
    mutable System::CMTEventProvider m_beginCaptureEvent;
    mutable System::CMTEventProvider m_endCaptureEvent;
    std::atomic<bool> m_captured{false};
    std::atomic<bool> m_changed{true};
};

// The output factories of one kind, one per descriptor, sized once and never resized: a reference to a
// factory stays valid as long as the collection.
// Factories are not copyable, so the vector underneath is the non-copying one.
template <class IConstInfo, class CInfo>
using TConstMTCaptureObjectFactoriesBase = CoreUtilities::TDynamicCollection<
    TMTCaptureObjectFactory<IConstInfo, CInfo>,
    DataModel::TIConstCaptureObjectFactory<typename DataModel::TCaptureKind<IConstInfo>::TValueType, IConstInfo>,
    Containers::IVector<
        DataModel::TIConstCaptureObjectFactory<typename DataModel::TCaptureKind<IConstInfo>::TValueType, IConstInfo>>,
    Core::TNCDynamicVector<TMTCaptureObjectFactory<IConstInfo, CInfo>>>;

template <class IConstInfo, class CInfo>
class TConstMTCaptureObjectFactories : public TConstMTCaptureObjectFactoriesBase<IConstInfo, CInfo>
{
public:
    using TBase = TConstMTCaptureObjectFactoriesBase<IConstInfo, CInfo>;
    using TFactory = TMTCaptureObjectFactory<IConstInfo, CInfo>;
    using T = typename TFactory::T;

    // Factory i copies descriptor i, refers to the effect's output object i (when the value list has
    // one) and takes the lock.
    TConstMTCaptureObjectFactories(const Containers::IConstVector<IConstInfo>& infos,
                                   const Containers::IConstValueVector<T>& values, Core::ILock* lock)
        : TBase(infos.GetCount())
    {
        for (int32_t i = 0; i < infos.GetCount(); ++i)
        {
            TFactory& factory = this->GetItem(i);
            factory.SetInfo(infos.Get(i));
            if (i < values.GetCount())
                factory.SetReference(values.GetValue(i));
            factory.SetLock(lock);
        }
    }

    TConstMTCaptureObjectFactories(const TConstMTCaptureObjectFactories&) = delete;
    TConstMTCaptureObjectFactories& operator=(const TConstMTCaptureObjectFactories&) = delete;
};

using CMTOutputStringFactory =
    TMTCaptureObjectFactory<DataModel::Objects::IConstStringInfo, DataModel::Objects::CStringInfo>;
using CMTOutputCurveFactory = TMTCaptureObjectFactory<DataModel::Objects::IConstCurveInfo, DataModel::Objects::CCurveInfo>;
using CMTOutputSurfaceFactory =
    TMTCaptureObjectFactory<DataModel::Objects::IConstSurfaceInfo, DataModel::Objects::CSurfaceInfo>;
using CMTOutputCustomPropertyFactory =
    TMTCaptureObjectFactory<DataModel::Objects::IConstCustomPropertyInfo, DataModel::Objects::CCustomPropertyInfo>;

using CMTOutputStringFactories =
    TConstMTCaptureObjectFactories<DataModel::Objects::IConstStringInfo, DataModel::Objects::CStringInfo>;
using CMTOutputCurveFactories =
    TConstMTCaptureObjectFactories<DataModel::Objects::IConstCurveInfo, DataModel::Objects::CCurveInfo>;
using CMTOutputSurfaceFactories =
    TConstMTCaptureObjectFactories<DataModel::Objects::IConstSurfaceInfo, DataModel::Objects::CSurfaceInfo>;
using CMTOutputCustomPropertyFactories =
    TConstMTCaptureObjectFactories<DataModel::Objects::IConstCustomPropertyInfo,
                                   DataModel::Objects::CCustomPropertyInfo>;

}  // namespace Tarsk::Audio::Plugin
