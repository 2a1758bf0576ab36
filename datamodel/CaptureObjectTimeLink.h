#pragma once
// Links that do not jump: when the source changes, the target is moved from its current value to the
// source's along a straight line over a set duration, stepped by a periodic timer. Time is read from the
// host clock (or an injected one); the steps run on the timer provider's thread, which is also the thread
// of the linked objects.

#include <algorithm>
#include <cstdint>

#include "core/Command.h"
#include "core/HostClock.h"
#include "core/RefreshTime.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureObjectLink.h"

namespace Tarsk::DataModel
{

// The shortest timer period a link registers: a period of 0 or less would make a busy timer.
constexpr int32_t kMinimumRefreshTime = 1;

template <class TSource, class TTarget>
class TCaptureObjectTimeLink : public TBaseCaptureObjectLink<TSource, TTarget>, public virtual Core::IRefreshTime
{
    using Base = TBaseCaptureObjectLink<TSource, TTarget>;

public:
    static constexpr double kDefaultDuration = 250.0;

    // The timer provider and the clock are borrowed; a null clock is the host's. The tick is registered
    // by the first SetRefreshTime.
    TCaptureObjectTimeLink(System::ITimerProvider* timer, const TSource* source, TTarget* target,
                           const System::IHostClock* clock = nullptr)
        : Base(source, target), m_watch(clock), m_timer(timer), m_tickCommand(this, &TCaptureObjectTimeLink::Step)
    {
    }

    ~TCaptureObjectTimeLink() override
    {
        if (m_timer && m_refreshTime > 0)
            m_timer->RemoveTimer(&m_tickCommand, false);
    }

    // A period of 0 or less becomes the shortest one.
    void SetRefreshTime(int32_t ms) override
    {
        ms = std::max(ms, kMinimumRefreshTime);
        if (ms == m_refreshTime)
            return;
        m_refreshTime = ms;
        if (m_timer)
        {
            m_timer->RemoveTimer(&m_tickCommand, false);
            m_timer->AddTimer(ms, &m_tickCommand);
        }
    }
    int32_t GetRefreshTime() const override { return m_refreshTime; }

    // A duration of 0 or less makes every change immediate; shortening it to that during a transition
    // moves the target to its end at once (unless paused).
    virtual void SetDuration(int32_t ms)
    {
        const double duration = ms;
        if (duration == m_duration)
            return;
        const double previous = m_duration;
        m_duration = duration;
        if (ms <= 0 && previous > 0 && !this->IsPaused())
            Step();
    }
    double GetDuration() const { return m_duration; }

    bool IsRunning() const { return m_running; }
    // True while a step writes the target.
    bool IsStepping() const { return m_stepping; }

    // One step of the running transition; the timer calls it every period.
    void Step()
    {
        if (!m_running)
            return;
        double progress = 1.0;
        if (m_duration > 0)
            progress = std::clamp(m_watch.GetElapsedMilliseconds() / m_duration, 0.0, 1.0);
        if (progress >= 1.0)
            m_running = false;

        const uint32_t transition = m_transition;
        m_stepping = true;
        const bool goesOn = StepTransition(progress);
        m_stepping = false;

        // A new transition started during the step (the target's change came back to the source) runs on.
        if (transition != m_transition)
            return;
        if (goesOn && progress < 1.0)
            return;
        // The transition is over, also when a clamping target never reached the end value: a gesture
        // whose end was held back for it is closed now.
        m_running = false;
        DeliverPendingEndGesture();
    }

protected:
    // Sets up a transition from the target's value to the source's; false when there is nothing to move.
    virtual bool StartTransition() = 0;
    // Writes the target at progress (0 to 1); true while the target has not reached the end value.
    virtual bool StepTransition(double progress) = 0;

    void Transfer() override
    {
        m_watch.Start();
        ++m_transition;
        m_running = StartTransition();
        if (!m_running)
            DeliverPendingEndGesture();
        if (m_duration <= 0)
            Step();
    }

    void OnSourceBeginCapture() override
    {
        // The source's gesture continues: an end held back for a running transition is no longer due.
        m_endGesturePending = false;
        if (this->m_gestureForwarded)
            return;
        if (this->IsEnabled() && !this->IsPaused() && this->m_target)
        {
            this->m_gestureForwarded = true;
            this->m_target->BeginCapture();
        }
    }

    // While a transition runs, the target's gesture ends with the transition.
    void OnSourceEndCapture() override
    {
        if (!this->m_gestureForwarded)
            return;
        if (m_running)
        {
            m_endGesturePending = true;
            return;
        }
        Base::OnSourceEndCapture();
    }

    // The base class has closed the forwarded gesture.
    void OnDisabled() override { m_endGesturePending = false; }

private:
    void DeliverPendingEndGesture()
    {
        if (!m_endGesturePending)
            return;
        m_endGesturePending = false;
        this->EndForwardedGesture();
    }

    System::CPreciseCPUWatch m_watch;
    bool m_running = false;
    bool m_stepping = false;
    bool m_endGesturePending = false;
    uint32_t m_transition = 0;  // counts the transfers
    System::ITimerProvider* m_timer;  // not owned
    double m_duration = kDefaultDuration;
    int32_t m_refreshTime = 0;  // 0 until set
    Core::TCommand<TCaptureObjectTimeLink> m_tickCommand;
};

}  // namespace Tarsk::DataModel
