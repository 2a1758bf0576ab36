#pragma once
// Timer proxies of strings, curves, surfaces and custom properties. The source is an object whose reads
// make copies under its own lock, changed on any thread; the proxy is a model object of the same kind used
// on the user-interface thread. A source change only raises a flag; every tick of the proxy's timer turns
// the pending changes into one notification, and the proxy fetches a fresh copy only when it is read
// afterwards. Gestures are published on the ticks; the writable proxy passes edits and gestures straight to
// the source.

#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/EventProvider.h"
#include "core/Lock.h"
#include "core/Ownership.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureObjectFactory.h"
#include "datamodel/CaptureObjectProxy.h"

namespace Tarsk::DataModel
{

// The proxy's owned copy of a value, or nothing.
template <class V, class TEqual>
class TProxyValueCache;

template <class TEqual>
class TProxyValueCache<const char*, TEqual>
{
public:
    TProxyValueCache() = default;
    ~TProxyValueCache() { Clear(); }
    TProxyValueCache(const TProxyValueCache&) = delete;
    TProxyValueCache& operator=(const TProxyValueCache&) = delete;

    bool HasValue() const { return m_text != nullptr; }
    const char* Get() const { return m_text; }
    // Takes over a new array.
    void Take(char* copy)
    {
        Clear();
        m_text = copy;
    }
    // The copy is made before the held text goes, so the argument may be the held text.
    void Store(const char* text)
    {
        char* copy = nullptr;
        if (text)
        {
            const size_t length = std::strlen(text);
            copy = new char[length + 1];
            std::memcpy(copy, text, length + 1);
        }
        Take(copy);
    }
    void Clear()
    {
        delete[] m_text;
        m_text = nullptr;
    }
    bool IsEqual(const char* text) const { return TEqual()(m_text, text); }

private:
    char* m_text = nullptr;
};

template <class X, class TEqual>
class TProxyValueCache<const X&, TEqual>
{
public:
    bool HasValue() const { return m_object.IsSet(); }
    const X& Get() const { return *m_object.Get(); }
    void Take(X* copy) { m_object.Set(copy, true); }
    void Store(const X& value) { m_object.Set(value.Clone(), true); }
    void Clear() { m_object.Set(nullptr, true); }
    bool IsEqual(const X& value) const { return TEqual()(m_object.Get(), value); }

private:
    Core::TOwnership<const X> m_object;
};

// V: the kind's value type (a text pointer or a constant reference); IConstInfo: its descriptor interface.
template <class V, class IConstInfo>
class TConstCaptureObjectTimerProxy : public virtual TIConstCaptureObjectTimerProxy<TIConstCaptureObject<V, IConstInfo>>
{
    using Self = TConstCaptureObjectTimerProxy;

public:
    using TKind = TCaptureKind<IConstInfo>;
    using ISource = TIConstCaptureObjectFactory<V, IConstInfo>;
    static constexpr int32_t kDefaultRefreshTime = 50;

    // Both borrowed, neither may be null; they must outlive the proxy.
    TConstCaptureObjectTimerProxy(const ISource* source, System::ITimerProvider* timerProvider)
        : m_source(source), m_timerProvider(timerProvider)
    {
        m_beginListener = new Core::TCommand<Self>(this, &Self::OnSourceCaptureStarted);
        m_endListener = new Core::TCommand<Self>(this, &Self::OnSourceCaptureEnded);
        m_valueListener = new Core::TCommand<Self>(this, &Self::OnSourceValueChanged);
        m_source->GetBeginCaptureEventProvider()->AddListener(m_beginListener);
        m_source->GetEndCaptureEventProvider()->AddListener(m_endListener);
        m_source->GetValueChangedEventProvider()->AddListener(m_valueListener);
        m_timerCommand = new Core::TCommand<Self>(this, &Self::OnTimer);
        m_timerProvider->AddTimer(kDefaultRefreshTime, m_timerCommand);
        const bool captured = m_source->IsCaptured();
        m_captured = captured;
        m_sourceCaptured.store(captured);
    }

    ~TConstCaptureObjectTimerProxy() override
    {
        // Removing a listener waits for a notification that runs it on another thread.
        m_source->GetBeginCaptureEventProvider()->RemoveListener(m_beginListener, true);
        m_source->GetEndCaptureEventProvider()->RemoveListener(m_endListener, true);
        m_source->GetValueChangedEventProvider()->RemoveListener(m_valueListener, true);
        m_timerProvider->RemoveTimer(m_timerCommand, true);
    }

    TConstCaptureObjectTimerProxy(const TConstCaptureObjectTimerProxy&) = delete;
    TConstCaptureObjectTimerProxy& operator=(const TConstCaptureObjectTimerProxy&) = delete;

    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_valueChangedEvent; }

    // The cached copy, or a new copy from the source when none is cached. A source without a value gives
    // null for texts and the descriptor's default for the object kinds.
    V GetValue() const override
    {
        if (!m_cache.HasValue())
        {
            if (auto copy = m_source->CreateValue())
                m_cache.Take(copy);
        }
        if constexpr (std::is_pointer_v<V>)
            return m_cache.Get();
        else
            return m_cache.HasValue() ? m_cache.Get() : TKind::GetDefault(m_source->GetInfo());
    }

    const IConstObjectInfo& GetObjectInfo() const override { return m_source->GetInfo(); }
    const IConstInfo& GetInfo() const override { return m_source->GetInfo(); }
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }

    // The provider rounds the period as it sees fit; the proxy passes it on unchanged.
    void SetRefreshTime(int32_t ms) override
    {
        m_timerProvider->RemoveTimer(m_timerCommand, true);
        m_timerCommand = new Core::TCommand<Self>(this, &Self::OnTimer);
        m_timerProvider->AddTimer(ms, m_timerCommand);
        m_refreshTime = ms;
    }
    int32_t GetRefreshTime() const override { return m_refreshTime; }

    bool IsCaptured() const override { return m_captured; }

    // Every update that finds a source change notifies once, however many changes it covers; the copy is
    // dropped and fetched again at the next read.
    void UpdateValue() override
    {
        Core::CAutoLock lock(m_lock);
        if (!m_updateEnabled || !m_dirty.exchange(false))
            return;
        m_cache.Clear();
        m_valueChangedEvent.Notify();
    }

    void EnableUpdate(bool enable) override
    {
        Core::CAutoLock lock(m_lock);
        m_updateEnabled = enable;
    }

    // One tick: publishes a gesture start, then the value, then a gesture end.
    virtual void OnTimer()
    {
        if (!m_enabled)
            return;
        const bool previous = m_captured;
        const bool current = m_sourceCaptured.load();
        m_captured = current;
        if (current && current != previous)
            m_beginCaptureEvent.Notify();
        UpdateValue();
        if (current != previous && !m_captured)
            m_endCaptureEvent.Notify();
    }

    bool IsPaused() const { return !m_enabled; }
    void SetPaused(bool paused) { m_enabled = !paused; }

protected:
    mutable Core::CEventProvider m_valueChangedEvent;
    mutable Core::CEventProvider m_beginCaptureEvent;
    mutable Core::CEventProvider m_endCaptureEvent;
    // Written by the source's listeners on any thread.
    std::atomic<bool> m_dirty{false};
    bool m_captured = false;
    std::atomic<bool> m_sourceCaptured{false};
    mutable TProxyValueCache<V, typename TKind::TEqual> m_cache;
    const ISource* const m_source;                 // not owned
    System::ITimerProvider* const m_timerProvider;  // not owned

private:
    void OnSourceValueChanged() { m_dirty.store(true); }
    void OnSourceCaptureStarted() { m_sourceCaptured.store(true); }
    void OnSourceCaptureEnded() { m_sourceCaptured.store(false); }

    Core::ICommand* m_timerCommand = nullptr;
    Core::ICommand* m_valueListener = nullptr;
    Core::ICommand* m_beginListener = nullptr;
    Core::ICommand* m_endListener = nullptr;
    bool m_enabled = true;
    int32_t m_refreshTime = kDefaultRefreshTime;
    System::CCriticalSection m_lock;
    bool m_updateEnabled = true;  // under m_lock
};

template <class V, class IConstInfo>
class TCaptureObjectTimerProxy
    : public TConstCaptureObjectTimerProxy<V, IConstInfo>,
      public virtual TICaptureObjectTimerProxy<TIConstCaptureObject<V, IConstInfo>, TICaptureObject<V, IConstInfo>>
{
    using Base = TConstCaptureObjectTimerProxy<V, IConstInfo>;

public:
    using ISource = TICaptureObjectFactory<V, IConstInfo>;

    TCaptureObjectTimerProxy(ISource* source, System::ITimerProvider* timerProvider)
        : Base(source, timerProvider), m_writableSource(source)
    {
    }

    ~TCaptureObjectTimerProxy() override = default;

    // Writes the source at once and notifies the proxy's listeners now, also when the value is the cached
    // one; the source's echo of the write is not published again at the next tick.
    void SetValue(V value) override
    {
        m_writableSource->SetValue(value);
        if (!this->m_cache.IsEqual(value))
            this->m_cache.Store(value);
        this->m_dirty.store(false);
        this->m_valueChangedEvent.Notify();
    }

    void BeginCapture() override
    {
        const bool previous = this->m_captured;
        this->m_captured = true;
        m_writableSource->BeginCapture();
        if (!previous)
            this->m_beginCaptureEvent.Notify();
    }

    void EndCapture() override
    {
        const bool previous = this->m_captured;
        this->m_captured = false;
        m_writableSource->EndCapture();
        if (previous)
            this->m_endCaptureEvent.Notify();
    }

private:
    ISource* const m_writableSource;  // not owned; the same object as the read-only source
};

}  // namespace Tarsk::DataModel
