/*
 * Stands in for a parameter and moves it by way of a time link. SetValue stores the new value and
 * notifies; the link, whose source is this object, carries it to the connected parameter over the
 * current duration. In the other direction, listeners on the connected parameter copy its outside
 * changes and descriptor back here. Connect and Disconnect order their steps so that neither
 * direction runs while the other is half set up.
 */
#include "datamodel/CaptureParamAnimation.h"

namespace Tarsk::DataModel::Objects
{

CCaptureParamAnimation::CCaptureParamAnimation(System::ITimerProvider* timer, ICaptureParam* target,
                                               const System::IHostClock* clock)
    : m_timeLink(timer, nullptr, nullptr, clock),
      m_followTarget(this, &CCaptureParamAnimation::FollowTarget),
      m_followTargetInfo(this, &CCaptureParamAnimation::FollowTargetInfo)
{
    m_timeLink.SetDuration(m_duration);
    m_timeLink.Enable(true);
    if (target)
        Connect(*target);
}

CCaptureParamAnimation::~CCaptureParamAnimation()
{
    Disconnect();
}

void CCaptureParamAnimation::Disconnect()
{
    if (!m_connected)
        return;
    m_connected->GetValueChangedEventProvider()->RemoveAllListeners(&m_followTarget);
    m_connected->GetInfo().GetEventProvider()->RemoveAllListeners(&m_followTargetInfo);
    m_connected = nullptr;
    m_timeLink.Disconnect();
}

void CCaptureParamAnimation::Connect(ICaptureParam& target)
{
    Disconnect();
    m_info.CopyValuesFrom(target.GetInfo());
    m_timeLink.SetTarget(&target);
    // The value is taken before the listeners are added and before the link gets its source, so
    // adopting it cannot start a glide.
    SetValue(target.GetValue());
    // The link finds the target already at the animation's value: nothing moves.
    m_timeLink.SetLinkedObject(this);
    m_connected = &target;
    target.GetValueChangedEventProvider()->AddListener(m_followTarget);
    target.GetInfo().GetEventProvider()->AddListener(m_followTargetInfo);
}

void CCaptureParamAnimation::SetValue(double value)
{
    // The old flag is restored, not cleared, so a nested SetValue made by a listener leaves the
    // outer call still marked as setting.
    const bool wasSetting = m_setting;
    m_setting = true;
    // Equal values and a NaN argument both fail these comparisons and are dropped without a
    // notification.
    if (value < m_value || value > m_value)
    {
        m_value = value;
        m_valueChangedEvent.Notify();
    }
    m_setting = wasSetting;
}

void CCaptureParamAnimation::BeginCapture()
{
    if (m_captured)
        return;
    m_captured = true;
    m_beginCaptureEvent.Notify();
}

void CCaptureParamAnimation::EndCapture()
{
    if (!m_captured)
        return;
    m_captured = false;
    m_endCaptureEvent.Notify();
}

void CCaptureParamAnimation::Enable(bool animated)
{
    if (animated == m_animated)
        return;
    m_animated = animated;
    // Only the link's duration becomes 0; m_duration keeps the chosen time for when animation is
    // switched on again.
    m_timeLink.SetDuration(animated ? m_duration : 0);
    m_enableChangedEvent.Notify();
}

void CCaptureParamAnimation::SetDuration(int32_t ms)
{
    m_duration = ms;
    if (m_animated)
        m_timeLink.SetDuration(ms);
}

// Outside changes of the connected parameter are mirrored; the link then finds nothing to move.
void CCaptureParamAnimation::FollowTarget()
{
    // Changes that come from this object's own write or from a glide step are skipped; mirroring
    // them would replace the glide's end value with an intermediate one.
    if (m_connected && !m_setting && !m_timeLink.IsStepping())
        SetValue(m_connected->GetValue());
}

void CCaptureParamAnimation::FollowTargetInfo()
{
    if (m_connected)
        m_info.CopyValuesFrom(m_connected->GetInfo());
}

}  // namespace Tarsk::DataModel::Objects
