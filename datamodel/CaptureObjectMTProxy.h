#pragma once
// Cross-thread proxies of model objects. A proxy lives on its client's thread and keeps a copy of its
// source's value, descriptor and gesture state. Every read or write of the source runs synchronously on the
// source's thread through the source invoker; the source's notifications only raise flags and queue an
// update on the client's invoker, where the proxy notifies its own listeners. Without a client invoker
// the proxy refreshes itself whenever it is read.
//
// Several queued updates of one change notify once: the first update that runs publishes the change and
// the others find nothing pending. Updates still queued when the proxy is destroyed do nothing.

#include <atomic>
#include <type_traits>

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/EventProvider.h"
#include "core/Lock.h"
#include "core/ThreadInvoker.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureObjectProxy.h"
#include "datamodel/PostedCallGuard.h"

namespace Tarsk::DataModel
{

// IConstObject: the kind's read-only capture object interface; CInfo: the kind's descriptor class.
template <class IConstObject, class CInfo>
class TConstCaptureObjectMTProxy : public virtual TIConstCaptureObjectProxy<IConstObject>
{
    using Self = TConstCaptureObjectMTProxy;

public:
    using T = typename TCaptureObjectTraits<IConstObject>::TValueType;
    using IInfo = typename TCaptureObjectTraits<IConstObject>::TInfo;
    using TKind = TCaptureKind<IInfo>;
    using CValue = Core::TValue<T, Core::CEventProvider, typename TKind::TEqual>;

    // Source and source invoker are borrowed and must outlive the proxy; the source invoker must still run
    // commands when the proxy is destroyed. The client invoker (may be null) is borrowed as well. Returns
    // connected: the copy already holds the source's value, descriptor and gesture state.
    TConstCaptureObjectMTProxy(IConstObject* source, System::IThreadInvoker* clientInvoker,
                               System::IThreadInvoker* sourceInvoker)
        : m_clientInvoker(clientInvoker),
          m_sourceInvoker(sourceInvoker),
          m_source(source),
          m_readValueCommand(this, &Self::ReadValue),
          m_readInfoCommand(this, &Self::ReadInfo)
    {
        if (!m_sourceInvoker->InvokeSync(new Core::TCommand<Self>(this, &Self::Connect), 1))
            Connect();  // nobody serves the source thread any more: nothing else can touch the source
        if (m_captured.load())
            m_beginCaptureEvent.Notify();
    }

    ~TConstCaptureObjectMTProxy() override { Shutdown(); }

    TConstCaptureObjectMTProxy(const TConstCaptureObjectMTProxy&) = delete;
    TConstCaptureObjectMTProxy& operator=(const TConstCaptureObjectMTProxy&) = delete;

    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_valueChangedEvent; }

    // For texts, functions and property values the result is the proxy's own copy, valid until the next
    // read or write of the proxy.
    T GetValue() const override { return Mutable().FetchValue(); }
    const IConstObjectInfo& GetObjectInfo() const override { return GetInfo(); }
    const IInfo& GetInfo() const override { return Mutable().FetchInfo(); }
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }
    bool IsCaptured() const override
    {
        if (!m_clientInvoker)
            Mutable().ApplyCaptureState();
        return m_captured.load();
    }

    void UpdateValue() override
    {
        Core::CAutoLock lock(m_lock);
        if (!m_updatesEnabled)
            return;
        if (m_notifyPending.exchange(false))
            m_valueChangedEvent.Notify();
        if (m_infoDirty.load())
        {
            m_sourceInvoker->InvokeSync(&m_readInfoCommand, 0);
            if (auto* notify = dynamic_cast<Core::INotify*>(m_info.GetEventProvider()))
                notify->Notify();
        }
    }

    void EnableUpdate(bool enable) override
    {
        Core::CAutoLock lock(m_lock);
        m_updatesEnabled = enable;
    }

protected:
    // Closes the queued calls and detaches from the source; the most derived proxy calls it first thing in
    // its tear-down so that nothing reaches a half-destroyed proxy.
    void Shutdown()
    {
        if (m_shutDown)
            return;
        m_shutDown = true;
        m_posted.Close();
        if (!m_sourceInvoker->InvokeSync(new Core::TCommand<Self>(this, &Self::Disconnect), 1))
            Disconnect();  // the source thread no longer runs: leave no listener pointing at this proxy
    }

    // Client thread: brings the copy up to date when the source changed.
    void RefreshValue()
    {
        if (!m_valueDirty.load())
            return;
        Core::CAutoLock lock(m_lock);
        if (m_updatesEnabled)
            m_sourceInvoker->InvokeSync(&m_readValueCommand, 0);
    }

    Self& Mutable() const { return const_cast<Self&>(*this); }

    mutable Core::CEventProvider m_valueChangedEvent;
    mutable Core::CEventProvider m_beginCaptureEvent;
    mutable Core::CEventProvider m_endCaptureEvent;
    System::IThreadInvoker* const m_clientInvoker;  // not owned, may be null
    System::IThreadInvoker* const m_sourceInvoker;  // not owned
    CValue m_cache;
    CInfo m_info;
    std::atomic<bool> m_valueDirty{true};
    std::atomic<bool> m_infoDirty{true};
    // A value change not yet published to the proxy's listeners.
    std::atomic<bool> m_notifyPending{false};
    std::atomic<bool> m_captured{false};
    std::atomic<bool> m_pendingCaptured{false};
    // Set on the source thread while the proxy writes the source, so that the echo queues nothing.
    std::atomic<bool> m_suppressPosts{false};
    IConstObject* const m_source;  // not owned
    Core::ICommand* m_valueListener = nullptr;
    Core::ICommand* m_beginListener = nullptr;
    Core::ICommand* m_endListener = nullptr;
    Core::ICommand* m_infoListener = nullptr;
    Core::TCommand<Self> m_readValueCommand;
    Core::TCommand<Self> m_readInfoCommand;
    bool m_updatesEnabled = true;  // under m_lock
    System::CCriticalSection m_lock;
    CPostedCallGuard m_posted;
    bool m_shutDown = false;

private:
    T FetchValue()
    {
        if (!m_clientInvoker)
            Self::UpdateValue();
        RefreshValue();
        if constexpr (std::is_reference_v<T>)
        {
            // Only when the source could never be read: a reference must refer to something.
            if (!m_cache.HasValue())
                return TKind::GetDefault(m_info);
        }
        return m_cache.GetValue();
    }

    const IInfo& FetchInfo()
    {
        if (!m_clientInvoker && m_infoDirty.load())
        {
            Core::CAutoLock lock(m_lock);
            if (m_updatesEnabled)
                m_sourceInvoker->InvokeSync(&m_readInfoCommand, 0);
        }
        return m_info;
    }

    // Client thread: publishes the gesture state last reported by the source.
    void ApplyCaptureState()
    {
        const bool pending = m_pendingCaptured.load();
        if (pending == m_captured.load())
            return;
        m_captured.store(pending);
        if (pending)
            m_beginCaptureEvent.Notify();
        else
            m_endCaptureEvent.Notify();
    }

    void RunUpdate() { Self::UpdateValue(); }

    // Source thread.
    void Connect()
    {
        m_beginListener = new Core::TCommand<Self>(this, &Self::OnSourceCaptureStarted);
        m_endListener = new Core::TCommand<Self>(this, &Self::OnSourceCaptureEnded);
        m_valueListener = new Core::TCommand<Self>(this, &Self::OnSourceValueChanged);
        m_infoListener = new Core::TCommand<Self>(this, &Self::OnSourceInfoChanged);
        m_source->GetBeginCaptureEventProvider()->AddListener(m_beginListener);
        m_source->GetEndCaptureEventProvider()->AddListener(m_endListener);
        m_source->GetValueChangedEventProvider()->AddListener(m_valueListener);
        m_source->GetInfo().GetEventProvider()->AddListener(m_infoListener);
        ReadValue();
        ReadInfo();
        const bool captured = m_source->IsCaptured();
        m_captured.store(captured);
        m_pendingCaptured.store(captured);
    }

    void Disconnect()
    {
        if (m_beginListener)
            m_source->GetBeginCaptureEventProvider()->RemoveListener(m_beginListener, true);
        if (m_endListener)
            m_source->GetEndCaptureEventProvider()->RemoveListener(m_endListener, true);
        if (m_valueListener)
            m_source->GetValueChangedEventProvider()->RemoveListener(m_valueListener, true);
        if (m_infoListener)
            m_source->GetInfo().GetEventProvider()->RemoveListener(m_infoListener, true);
    }

    void ReadValue()
    {
        // Cleared before the read, so that a change racing with it leaves the copy marked stale.
        m_valueDirty.store(false);
        T value = m_source->GetValue();
        if (!m_cache.HasValue() || !m_cache.IsEqual(value))
            m_cache.SetValue(value);
    }

    void ReadInfo()
    {
        auto* event = dynamic_cast<Core::CEventProvider*>(m_info.GetEventProvider());
        if (event)
            event->EnableNotifications(false);
        m_infoDirty.store(false);
        const IInfo& source = m_source->GetInfo();
        m_info.CopyFrom(source);
        // Shares the source's metadata, which is itself safe to use from any thread.
        m_info.SetMetadata(source.GetMetadata(), 0);
        if (event)
            event->EnableNotifications(true);
    }

    // Listeners: run inside the source's notifications, on whatever thread notifies; they only set flags
    // and queue work for the client.
    void OnSourceValueChanged()
    {
        m_valueDirty.store(true);
        m_notifyPending.store(true);
        Post(&Self::RunUpdate);
    }

    void OnSourceCaptureStarted()
    {
        m_pendingCaptured.store(true);
        if (!m_captured.load())
            Post(&Self::ApplyCaptureState);
    }

    void OnSourceCaptureEnded()
    {
        m_pendingCaptured.store(false);
        if (m_captured.load())
            Post(&Self::ApplyCaptureState);
    }

    void OnSourceInfoChanged()
    {
        m_infoDirty.store(true);
        Post(&Self::RunUpdate);
    }

    void Post(void (Self::*function)())
    {
        if (m_clientInvoker && !m_suppressPosts.load())
            m_posted.Post(m_clientInvoker, this, function);
    }
};

// IObject and IConstObject: the kind's writable and read-only capture object interfaces.
template <class IObject, class IConstObject, class CInfo>
class TCaptureObjectMTProxy : public TConstCaptureObjectMTProxy<IConstObject, CInfo>,
                              public virtual TICaptureObjectProxy<IConstObject, IObject>
{
    using Base = TConstCaptureObjectMTProxy<IConstObject, CInfo>;
    using Self = TCaptureObjectMTProxy;

public:
    using T = typename Base::T;

    TCaptureObjectMTProxy(IObject* source, System::IThreadInvoker* clientInvoker, System::IThreadInvoker* sourceInvoker)
        : Base(source, clientInvoker, sourceInvoker), m_writeCommand(this, &Self::WriteValue), m_writableSource(source)
    {
    }

    ~TCaptureObjectMTProxy() override { this->Shutdown(); }

    // Writes the source synchronously every time, also with the cached value; notifies the proxy's
    // listeners only when the proxy's value changed (a NaN never changes a parameter).
    void SetValue(T value) override
    {
        this->RefreshValue();
        const bool changed = !this->m_cache.IsEqual(value);
        if (changed)
            this->m_cache.SetValue(value);
        m_readBackChanged = false;
        this->m_sourceInvoker->InvokeSync(&m_writeCommand, 0);
        if (changed || m_readBackChanged)
            this->m_valueChangedEvent.Notify();
    }

    void BeginCapture() override
    {
        const bool previous = this->m_captured.exchange(true);
        this->m_sourceInvoker->InvokeSync(new Core::TCommand<Core::ICapture>(m_writableSource, &Core::ICapture::BeginCapture), 1);
        if (!previous)
            this->m_beginCaptureEvent.Notify();
    }

    void EndCapture() override
    {
        const bool previous = this->m_captured.exchange(false);
        this->m_sourceInvoker->InvokeSync(new Core::TCommand<Core::ICapture>(m_writableSource, &Core::ICapture::EndCapture), 1);
        if (previous)
            this->m_endCaptureEvent.Notify();
    }

private:
    // Source thread. The source's own notification of this write is absorbed: it queues nothing and leaves
    // only a change that was already pending to be published.
    void WriteValue()
    {
        if constexpr (std::is_reference_v<T>)
        {
            if (!this->m_cache.HasValue())
                return;
        }
        const bool pending = this->m_notifyPending.load();
        this->m_suppressPosts.store(true);
        m_writableSource->SetValue(this->m_cache.GetValue());
        this->m_suppressPosts.store(false);
        this->m_valueDirty.store(false);
        this->m_notifyPending.store(pending);
        if constexpr (std::is_same_v<T, double>)
        {
            // A parameter may constrain what it was given: keep what it really holds.
            const double held = m_writableSource->GetValue();
            if (!this->m_cache.IsEqual(held))
            {
                this->m_cache.SetValue(held);
                m_readBackChanged = true;
            }
        }
    }

    Core::TCommand<Self> m_writeCommand;
    IObject* const m_writableSource;  // not owned; the same object as the read-only source
    bool m_readBackChanged = false;
};

}  // namespace Tarsk::DataModel
