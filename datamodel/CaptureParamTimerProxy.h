#pragma once
// Timer proxies of parameters: show on the user-interface thread a parameter that other threads change,
// without one queued command per change. The source's notifications only raise flags; a periodic timer of
// the user interface then reads the source, updates the proxy's copy and notifies the proxy's listeners on
// the timer's thread. Gestures are published on the ticks as well: one that begins and ends between two
// ticks is never seen. The writable kind passes edits straight to the source.

#include <atomic>
#include <cstdint>

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/EventProvider.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureObjectProxy.h"

namespace Tarsk::DataModel::Objects
{

class CConstCaptureParamTimerProxy : public virtual TIConstCaptureObjectTimerProxy<IConstCaptureParam>
{
public:
    static constexpr int32_t kDefaultRefreshTime = 50;

    // Both borrowed; they must outlive the proxy. The source's providers must be thread-safe ones when it
    // changes on another thread, since the proxy attaches and detaches its listeners from its own thread.
    CConstCaptureParamTimerProxy(IConstCaptureParam* source, System::ITimerProvider* timerProvider);
    ~CConstCaptureParamTimerProxy() override;

    CConstCaptureParamTimerProxy(const CConstCaptureParamTimerProxy&) = delete;
    CConstCaptureParamTimerProxy& operator=(const CConstCaptureParamTimerProxy&) = delete;

    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_valueChangedEvent; }
    double GetValue() const override { return m_copy; }
    const IConstObjectInfo& GetObjectInfo() const override { return m_source->GetObjectInfo(); }
    const IConstParamInfo& GetInfo() const override { return m_source->GetInfo(); }
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }
    bool IsCaptured() const override { return m_publishedCaptured; }

    // Re-registers the tick with the new period.
    void SetRefreshTime(int32_t ms) override;
    int32_t GetRefreshTime() const override { return m_refreshTime; }

    // Without polling the source is read only after it notified, and the tick notifies whether or not the
    // value changed; with polling it is read on every tick and only real changes notify.
    void UpdateValue() override;
    void EnableUpdate(bool enable) override;

    // One tick: publishes a gesture start, then the value, then a gesture end.
    virtual void OnTimer();

    void SetPolling(bool polling) { m_polling = polling; }
    bool IsPolling() const { return m_polling; }
    // While paused the ticks change nothing; the period is kept.
    void SetPaused(bool paused) { m_running = !paused; }
    bool IsPaused() const { return !m_running; }

protected:
    mutable Core::CEventProvider m_valueChangedEvent;
    mutable Core::CEventProvider m_beginCaptureEvent;
    mutable Core::CEventProvider m_endCaptureEvent;
    bool m_publishedCaptured = false;
    // Written by the source's listeners on any thread.
    std::atomic<bool> m_sourceCaptured{false};
    std::atomic<bool> m_stale{false};
    double m_copy = 0.0;
    IConstCaptureParam* const m_source;           // not owned
    System::ITimerProvider* const m_timerProvider;  // not owned

private:
    void OnSourceValueChanged() { m_stale.store(true); }
    void OnSourceCaptureStarted() { m_sourceCaptured.store(true); }
    void OnSourceCaptureEnded() { m_sourceCaptured.store(false); }

    Core::ICommand* m_valueListener = nullptr;
    Core::ICommand* m_timerCommand = nullptr;
    Core::ICommand* m_beginListener = nullptr;
    Core::ICommand* m_endListener = nullptr;
    bool m_running = true;
    int32_t m_refreshTime = kDefaultRefreshTime;
    System::CCriticalSection m_lock;
    bool m_updateEnabled = true;  // under m_lock
    bool m_polling = false;
};

class CCaptureParamTimerProxy : public CConstCaptureParamTimerProxy,
                                public virtual TICaptureObjectTimerProxy<IConstCaptureParam, ICaptureParam>
{
public:
    CCaptureParamTimerProxy(ICaptureParam* source, System::ITimerProvider* timerProvider);
    ~CCaptureParamTimerProxy() override;

    // Writes the source at once on the calling thread and notifies the proxy's listeners now; the source's
    // echo of the write is not published again at the next tick.
    void SetValue(double value) override;
    void BeginCapture() override;
    void EndCapture() override;

private:
    ICaptureParam* const m_writableSource;  // not owned; the same object as the read-only source
};

}  // namespace Tarsk::DataModel::Objects
