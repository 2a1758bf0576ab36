#pragma once
// The thread-safe holder of one input string, curve, surface or custom property of the effect. Every
// value lives in a reference-counted item: the audio thread keeps a reference to the item it processes
// while another thread replaces the value, and a replaced item waits on a pending list until only the
// list refers to it. Items are only ever deleted by a release pass on a thread other than the audio
// thread (or by the factory's tear-down), so the audio thread never frees a value.
//
// Locks: the factory's lock (the core's inputs lock) guards the current item and the changed mark; the
// list mutex guards the pending list and the owner thread. The list mutex is never held while taking the
// factory's lock, so a holder of the factory's lock may still set values.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/Capture.h"
#include "core/CriticalSection.h"
#include "core/DynamicCollection.h"
#include "core/DynamicVector.h"
#include "core/Lock.h"
#include "core/MTEventProvider.h"
#include "core/Ownership.h"
#include "core/Vector.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureObjectFactory.h"
#include "plugin/MTCaptureValueTraits.h"

namespace Tarsk::Audio::Plugin
{

template <class T, class IConstInfo, class CInfo>
class TMTRefCountCaptureObjectFactory : public virtual DataModel::TICaptureObjectFactory<T, IConstInfo>,
                                        public virtual Core::ILock
{
public:
    using TEqual = typename DataModel::TCaptureKind<IConstInfo>::TEqual;
    using TTraits = TMTCaptureValueTraits<T>;
    using TCopy = typename TTraits::TCopy;
    using TItem = Core::IRefCountItem<T>;

    // No item, no lock, changed.
    TMTRefCountCaptureObjectFactory() = default;
    // Releases the current item and every pending item, whatever their counts: an item still held
    // elsewhere goes with its last holder's release.
    ~TMTRefCountCaptureObjectFactory() override
    {
        if (m_current)
            m_current->Release();
        Core::CAutoLock lock(m_listMutex);
        for (TItem* item : m_pending)
            item->Release();
        m_pending.clear();
    }

    TMTRefCountCaptureObjectFactory(const TMTRefCountCaptureObjectFactory&) = delete;
    TMTRefCountCaptureObjectFactory& operator=(const TMTRefCountCaptureObjectFactory&) = delete;

    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_valueChangedEvent; }

    // A copy of the current value made under the lock: a text is never null ("" when empty). Null only
    // before the first value was set.
    TCopy CreateValue() const override
    {
        Core::CAutoLock lock(m_lock);
        if (!m_current)
            return nullptr;
        return TTraits::CreateCopy(TTraits::AddressOf(m_current->Get()));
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

    // Stores a copy when the value differs from the current one (a null text always does), then runs a
    // release pass when this thread may; notifies only when the value changed.
    void SetValue(T value) override
    {
        TItem* item = IsNew(value) ? TTraits::CreateCopyItem(value) : nullptr;
        Install(item, nullptr);
    }

    // Like SetValue, but takes the value itself (a heap object, or a new[] text) over, whether or not it
    // becomes current: a value equal to the current one goes to the pending list to be deleted there.
    void AdoptValue(TCopy value)
    {
        if constexpr (!std::is_same_v<T, const char*>)
        {
            // No object, nothing to own.
            if (!value)
            {
                Install(nullptr, nullptr);
                return;
            }
        }
        if (IsNewAdopted(value))
        {
            Install(TTraits::CreateAdoptedItem(value), nullptr);
            return;
        }
        TItem* wrapped = nullptr;
        {
            Core::CAutoLock lock(m_lock);
            // The very object the current item holds is owned already.
            if (!m_current || !TTraits::IsHeldObject(*m_current, value))
                wrapped = TTraits::CreateAdoptedItem(value);
        }
        Install(nullptr, wrapped);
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

    // Deletes, oldest first, the pending items that only the list still refers to. Does nothing on a
    // thread other than the owner thread while one is set.
    void ReleaseUnreferencedValues()
    {
        Core::CAutoLock lock(m_listMutex);
        ReleasePass();
    }

    // From then on pending items are released only on that thread.
    void SetOwnerThread(pthread_t thread)
    {
        Core::CAutoLock lock(m_listMutex);
        m_ownerThread = thread;
        m_hasOwnerThread = true;
    }
    void ClearOwnerThread()
    {
        Core::CAutoLock lock(m_listMutex);
        m_ownerThread = pthread_t();
        m_hasOwnerThread = false;
    }

    // The owner's side.

    void SetInfo(const IConstInfo& info) { m_info.CopyFrom(info); }
    void SetLock(Core::ILock* lock) { m_lock = lock; }
    Core::ILock* GetLock() const { return m_lock; }
    bool IsChanged() const { return m_changed.load(); }

    // Hand-over to the audio thread: when a new value was set since the last hand-over, takes a reference
    // to the current item for the caller, clears the changed mark and answers the item; else null. Only
    // adjusts a reference count under the lock: safe on the audio thread. The caller later releases the
    // item, which never deletes it while the factory or its pending list still holds it.
    TItem* AcquireChangedItem()
    {
        Core::CAutoLock lock(m_lock);
        if (!m_current || !m_changed.load())
            return nullptr;
        m_current->AddRef();
        m_changed.store(false);
        return m_current;
    }

    // Items waiting for their last outside reference to go.
    int32_t GetPendingCount() const
    {
        Core::CAutoLock lock(m_listMutex);
        return static_cast<int32_t>(m_pending.size());
    }

private:
    bool IsNew(T value) const
    {
        if constexpr (std::is_same_v<T, const char*>)
        {
            // A stored text is never null, so a null one is always a change.
            if (!value)
                return true;
        }
        Core::CAutoLock lock(m_lock);
        if (!m_current)
            return true;
        return !TEqual()(TTraits::AddressOf(m_current->Get()), value);
    }

    bool IsNewAdopted(TCopy value) const
    {
        if constexpr (std::is_same_v<T, const char*>)
            return IsNew(value);
        else
            return IsNew(*value);
    }

    // Makes the new item current (when there is one), files the replaced or the wrapped item as pending,
    // runs a release pass when allowed, and notifies a change with no lock held.
    void Install(TItem* item, TItem* wrapped)
    {
        TItem* replaced = nullptr;
        if (item)
        {
            Core::CAutoLock lock(m_lock);
            replaced = m_current;
            m_current = item;
            m_changed.store(true);
        }
        {
            Core::CAutoLock lock(m_listMutex);
            if (replaced)
                m_pending.push_back(replaced);
            else if (wrapped)
                m_pending.push_back(wrapped);
            ReleasePass();
        }
        if (item)
            m_valueChangedEvent.Notify();
    }

    // Runs under the list mutex.
    void ReleasePass()
    {
        if (m_hasOwnerThread && !pthread_equal(pthread_self(), m_ownerThread))
            return;
        for (auto it = m_pending.begin(); it != m_pending.end();)
        {
            if ((*it)->GetRefCount() == 1)
            {
                (*it)->Release();
                it = m_pending.erase(it);
            }
            else
                ++it;
        }
    }

    TItem* m_current = nullptr;
    Core::ILock* m_lock = nullptr;  // not owned
    CInfo m_info;
    mutable System::CCriticalSection m_listMutex;
    std::vector<TItem*> m_pending;
    pthread_t m_ownerThread = pthread_t();
    bool m_hasOwnerThread = false;
    mutable System::CMTEventProvider m_valueChangedEvent;
    mutable System::CMTEventProvider m_beginCaptureEvent;
    mutable System::CMTEventProvider m_endCaptureEvent;
    std::atomic<bool> m_captured{false};
    std::atomic<bool> m_changed{true};
};

template <class T, class IConstInfo, class CInfo>
using TMTRefCountCaptureObjectFactoriesBase = CoreUtilities::TDynamicCollection<
    TMTRefCountCaptureObjectFactory<T, IConstInfo, CInfo>, DataModel::TICaptureObjectFactory<T, IConstInfo>,
    Containers::IVector<DataModel::TICaptureObjectFactory<T, IConstInfo>>,
    Core::TNCDynamicVector<TMTRefCountCaptureObjectFactory<T, IConstInfo, CInfo>>>;

// The input factories of one kind, one per descriptor, sized once and never resized.
template <class T, class IConstInfo, class CInfo>
class TMTRefCountCaptureObjectFactories : public TMTRefCountCaptureObjectFactoriesBase<T, IConstInfo, CInfo>
{
public:
    using TBase = TMTRefCountCaptureObjectFactoriesBase<T, IConstInfo, CInfo>;
    using TFactory = TMTRefCountCaptureObjectFactory<T, IConstInfo, CInfo>;

    // Factory i copies descriptor i, takes its default value (so that every factory has a current item)
    // and then the lock.
    TMTRefCountCaptureObjectFactories(const Containers::IConstVector<IConstInfo>& infos, Core::ILock* lock)
        : TBase(infos.GetCount())
    {
        for (int32_t i = 0; i < infos.GetCount(); ++i)
        {
            TFactory& factory = this->GetItem(i);
            factory.SetInfo(infos.Get(i));
            factory.SetValue(DataModel::TCaptureKind<IConstInfo>::GetDefault(factory.GetInfo()));
            factory.SetLock(lock);
        }
    }

    TMTRefCountCaptureObjectFactories(const TMTRefCountCaptureObjectFactories&) = delete;
    TMTRefCountCaptureObjectFactories& operator=(const TMTRefCountCaptureObjectFactories&) = delete;

    void ReleaseUnreferencedValues()
    {
        for (int32_t i = 0; i < this->GetCount(); ++i)
            this->GetItem(i).ReleaseUnreferencedValues();
    }
};

using CMTInputStringFactory = TMTRefCountCaptureObjectFactory<const char*, DataModel::Objects::IConstStringInfo,
                                                              DataModel::Objects::CStringInfo>;
using CMTInputCurveFactory = TMTRefCountCaptureObjectFactory<const Math::IFunction&, DataModel::Objects::IConstCurveInfo,
                                                             DataModel::Objects::CCurveInfo>;
using CMTInputSurfaceFactory =
    TMTRefCountCaptureObjectFactory<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo,
                                    DataModel::Objects::CSurfaceInfo>;
using CMTInputCustomPropertyFactory =
    TMTRefCountCaptureObjectFactory<const DataModel::Objects::IDynamicPropertyValue&,
                                    DataModel::Objects::IConstCustomPropertyInfo, DataModel::Objects::CCustomPropertyInfo>;

using CMTInputStringFactories = TMTRefCountCaptureObjectFactories<const char*, DataModel::Objects::IConstStringInfo,
                                                                  DataModel::Objects::CStringInfo>;
using CMTInputCurveFactories =
    TMTRefCountCaptureObjectFactories<const Math::IFunction&, DataModel::Objects::IConstCurveInfo,
                                      DataModel::Objects::CCurveInfo>;
using CMTInputSurfaceFactories =
    TMTRefCountCaptureObjectFactories<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo,
                                      DataModel::Objects::CSurfaceInfo>;
using CMTInputCustomPropertyFactories =
    TMTRefCountCaptureObjectFactories<const DataModel::Objects::IDynamicPropertyValue&,
                                      DataModel::Objects::IConstCustomPropertyInfo,
                                      DataModel::Objects::CCustomPropertyInfo>;

}  // namespace Tarsk::Audio::Plugin
