#pragma once
// Read-only model objects that record another object's recent history for scrolling graphs: a curve of a
// parameter's values over time (x: seconds from minus the duration to 0, the latest sample) and a surface of
// a curve's shapes over time (x: time, y: the curve's own x). Each samples its source on a periodic timer
// and notifies value-changed after every sample. Samples carry their time since the object was built, read
// from the host clock or an injected one.
//
// They run on the timer provider's thread, which is also the source's; nothing is locked.

#include <cstdint>

#include "core/Command.h"
#include "core/Connect.h"
#include "core/EventProvider.h"
#include "core/HostClock.h"
#include "core/RefreshTime.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureObjectWrapper.h"
#include "math/SweptCurvesFunction.h"
#include "math/SweptValues.h"

namespace Tarsk::DataModel::Objects
{

// What both kinds share: the tick on the timer, the stopwatch, the period and the pause switch.
template <class T, class IConstInfo>
class TObjectOverTime : public virtual TIConstCaptureObjectWrapper<T, IConstInfo>, public virtual Core::IRefreshTime
{
public:
    static constexpr int32_t kDefaultDuration = 10000;

    // The timer and the clock are borrowed; a null clock is the host's.
    TObjectOverTime(System::ITimerProvider* timer, const System::IHostClock* clock) : m_timer(timer), m_watch(clock) {}
    ~TObjectOverTime() override
    {
        if (m_timer && m_tickCommand)
            m_timer->RemoveTimer(m_tickCommand, true);
        else
            delete m_tickCommand;
    }

    TObjectOverTime(const TObjectOverTime&) = delete;
    TObjectOverTime& operator=(const TObjectOverTime&) = delete;

    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_valueChangedEvent; }
    // Never notified: a history is not edited.
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }
    bool IsCaptured() const override { return false; }

    // The sampling period; below 1 ms it is 1 ms. Drops the samples stored.
    void SetRefreshTime(int32_t ms) override;
    int32_t GetRefreshTime() const override { return static_cast<int32_t>(m_period); }
    // The length of the history; drops the samples stored.
    void SetDuration(int32_t ms);
    int32_t GetDuration() const { return m_durationMs; }

    // Pausing stops the samples and their notifications; the stopwatch runs on.
    void SetPaused(bool paused) { m_running = !paused; }
    bool IsPaused() const { return !m_running; }

    // One sample now (the timer calls it every period).
    void Tick();

protected:
    virtual bool HasSource() const = 0;
    // Adds the source's current value at time t (seconds).
    virtual void AddSample(double t) = 0;
    virtual void SetHistoryDuration(double seconds) = 0;
    virtual void SetHistorySize(uint32_t count) = 0;
    virtual double GetHistoryDuration() const = 0;
    // The time axis changed.
    virtual void OnDurationChanged(const CParamInfo& timeAxis) = 0;

    // Finishes the construction: the default period and duration, then the stopwatch starts.
    void Start(int32_t period);
    // Drops the samples stored (the ring keeps its size) and notifies value-changed.
    void ClearHistory();

    mutable Core::CEventProvider m_valueChangedEvent;
    mutable Core::CEventProvider m_beginCaptureEvent;
    mutable Core::CEventProvider m_endCaptureEvent;

private:
    static uint32_t PointsCount(double count);

    System::ITimerProvider* m_timer;  // not owned
    Core::ICommand* m_tickCommand = nullptr;
    double m_period = 1.0;
    int32_t m_durationMs = 0;
    bool m_running = true;
    System::CPreciseCPUWatch m_watch;
};

// A parameter's history as a curve.
class CCurveFromParamOverTime : public TObjectOverTime<const Math::IFunction&, IConstCurveInfo>,
                                public virtual Core::TIConnect<const IConstCaptureParam>
{
public:
    static constexpr int32_t kDefaultRefreshTime = 50;

    // The source may be null (nothing is sampled until one is set); borrowed.
    CCurveFromParamOverTime(const IConstCaptureParam* source, System::ITimerProvider* timer,
                            const System::IHostClock* clock = nullptr);
    ~CCurveFromParamOverTime() override;

    // Null detaches. The curve's y axis follows the source's descriptor; before the first sample the curve
    // reads the descriptor's default.
    void SetSource(const IConstCaptureParam* source);
    const IConstCaptureParam* GetSource() const { return m_source; }
    // Follows source from now on: what was recorded of the previous source is dropped.
    void Connect(const IConstCaptureParam& source) override;
    void Disconnect() override;

    const IConstObjectInfo& GetObjectInfo() const override { return m_info; }
    const IConstCurveInfo& GetInfo() const override { return m_info; }
    // For the creator: name and comment.
    CCurveInfo& GetEditableInfo() { return m_info; }
    const Math::IFunction& GetValue() const override { return m_history; }
    const Math::CSweptValues& GetHistory() const { return m_history; }

protected:
    bool HasSource() const override { return m_source != nullptr; }
    void AddSample(double t) override;
    void SetHistoryDuration(double seconds) override { m_history.SetDuration(seconds); }
    void SetHistorySize(uint32_t count) override { m_history.SetBufferSize(count); }
    double GetHistoryDuration() const override { return m_history.GetDuration(); }
    void OnDurationChanged(const CParamInfo& timeAxis) override;

private:
    void OnSourceInfoChanged();

    const IConstCaptureParam* m_source = nullptr;  // not owned
    Math::CSweptValues m_history;
    CCurveInfo m_info;
    Core::TCommand<CCurveFromParamOverTime> m_sourceInfoListener;
};

// A curve's history as a surface.
class CCaptureSurfaceFromCurveOverTime : public TObjectOverTime<const Math::IBinaryFunction&, IConstSurfaceInfo>,
                                         public virtual Core::TIConnect<const IConstCaptureCurve>
{
public:
    static constexpr int32_t kDefaultRefreshTime = 100;

    CCaptureSurfaceFromCurveOverTime(const IConstCaptureCurve* source, System::ITimerProvider* timer,
                                     const System::IHostClock* clock = nullptr);
    ~CCaptureSurfaceFromCurveOverTime() override;

    // Null detaches. The surface's y axis is the curve's x axis, its z axis the curve's y axis.
    void SetSource(const IConstCaptureCurve* source);
    const IConstCaptureCurve* GetSource() const { return m_source; }
    // Follows source from now on: what was recorded of the previous source is dropped.
    void Connect(const IConstCaptureCurve& source) override;
    void Disconnect() override;

    const IConstObjectInfo& GetObjectInfo() const override { return m_info; }
    const IConstSurfaceInfo& GetInfo() const override { return m_info; }
    // For the creator: name and comment.
    CSurfaceInfo& GetEditableInfo() { return m_info; }
    const Math::IBinaryFunction& GetValue() const override { return m_history; }
    const Math::CSweptCurvesFunction& GetHistory() const { return m_history; }

protected:
    bool HasSource() const override { return m_source != nullptr; }
    void AddSample(double t) override;
    void SetHistoryDuration(double seconds) override { m_history.SetDuration(seconds); }
    void SetHistorySize(uint32_t count) override { m_history.SetBufferSize(count); }
    double GetHistoryDuration() const override { return m_history.GetDuration(); }
    void OnDurationChanged(const CParamInfo& timeAxis) override;

private:
    void OnSourceInfoChanged();
    void CopySourceAxes();

    const IConstCaptureCurve* m_source = nullptr;  // not owned
    Math::CSweptCurvesFunction m_history;
    CSurfaceInfo m_info;
    Core::TCommand<CCaptureSurfaceFromCurveOverTime> m_sourceInfoListener;
};

}  // namespace Tarsk::DataModel::Objects
