#pragma once
// A writable parameter placed in front of another one: whatever is written into the animation reaches the
// connected parameter as a glide over the animation's duration, while changes made to the connected
// parameter by others show in the animation at once, without a glide.

#include <cstdint>

#include "core/Command.h"
#include "core/Connect.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "core/RefreshTime.h"
#include "datamodel/CaptureObjectWrapper.h"
#include "datamodel/CaptureParamTimeLink.h"
#include "datamodel/DisconnectAndPause.h"

namespace Tarsk::DataModel::Objects
{

class CCaptureParamAnimation : public virtual TICaptureObjectWrapper<double, IConstParamInfo>,
                               public virtual Core::TIConnect<ICaptureParam>,
                               public virtual Core::IEnable,
                               public virtual IDisconnectAndPause,
                               public virtual Core::IRefreshTime
{
public:
    static constexpr int32_t kDefaultDuration = 250;

    // The timer and the clock are borrowed (a null clock is the host's); the target, when given, is
    // connected at once.
    CCaptureParamAnimation(System::ITimerProvider* timer, ICaptureParam* target = nullptr,
                           const System::IHostClock* clock = nullptr);
    ~CCaptureParamAnimation() override;

    CCaptureParamAnimation(const CCaptureParamAnimation&) = delete;
    CCaptureParamAnimation& operator=(const CCaptureParamAnimation&) = delete;

    // Lets go of the connected parameter (closing a gesture opened on it).
    void Disconnect() override;
    // Takes the parameter's descriptor and value; the parameter is not moved.
    void Connect(ICaptureParam& target) override;

    const IConstObjectInfo& GetObjectInfo() const override { return m_info; }
    const IConstParamInfo& GetInfo() const override { return m_info; }
    // For the creator: name, comment and locks.
    CParamInfo& GetEditableInfo() { return m_info; }
    double GetValue() const override { return m_value; }
    // Not clamped: the connected parameter clamps each step.
    void SetValue(double value) override;
    void BeginCapture() override;
    void EndCapture() override;
    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_valueChangedEvent; }
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }
    bool IsCaptured() const override { return m_captured; }

    // Animation on or off: off, every write reaches the connected parameter at once.
    void Enable(bool animated) override;
    bool IsEnabled() const override { return m_animated; }
    Core::IEventProvider* GetEnableEventProvider() override { return &m_enableChangedEvent; }
    Core::IEventProvider* GetEnableChangedEventProvider() { return &m_enableChangedEvent; }

    void SetRefreshTime(int32_t ms) override { m_timeLink.SetRefreshTime(ms); }
    int32_t GetRefreshTime() const override { return m_timeLink.GetRefreshTime(); }
    void Pause(bool paused) override { m_timeLink.Pause(paused); }

    void SetDuration(int32_t ms);
    int32_t GetDuration() const { return m_duration; }
    ICaptureParam* GetConnected() const { return m_connected; }
    const CCaptureParamTimeLink& GetTimeLink() const { return m_timeLink; }

private:
    void FollowTarget();
    void FollowTargetInfo();

    CParamInfo m_info;
    double m_value = 0.0;
    bool m_captured = false;
    bool m_animated = true;
    int32_t m_duration = kDefaultDuration;
    mutable Core::CEventProvider m_valueChangedEvent;
    mutable Core::CEventProvider m_beginCaptureEvent;
    mutable Core::CEventProvider m_endCaptureEvent;
    Core::CEventProvider m_enableChangedEvent;
    CCaptureParamTimeLink m_timeLink;  // source: the animation; target: the connected parameter
    Core::TCommand<CCaptureParamAnimation> m_followTarget;
    Core::TCommand<CCaptureParamAnimation> m_followTargetInfo;
    bool m_setting = false;
    ICaptureParam* m_connected = nullptr;  // not owned
};

}  // namespace Tarsk::DataModel::Objects
