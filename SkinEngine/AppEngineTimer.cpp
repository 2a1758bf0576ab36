/*
 * Keeps the registration with the timer provider in step with the enabled flag and the period.
 */
#include "SkinEngine/AppEngineTimer.h"

CAppEngineTimer::~CAppEngineTimer()
{
    Enable(false);
}

void CAppEngineTimer::SetRefreshTime(int32_t ms)
{
    if (ms == m_period)
        return;
    m_period = ms;
    if (m_enabled && m_timerProvider)
    {
        // The provider receives the period only through AddTimer; a disabled timer just stores it
        // for the next Enable.
        m_timerProvider->RemoveTimer(this, false);
        m_timerProvider->AddTimer(m_period, this);
    }
}

void CAppEngineTimer::Enable(bool enable)
{
    if (enable == m_enabled)
        return;
    m_enabled = enable;
    if (m_timerProvider)
    {
        if (enable)
            m_timerProvider->AddTimer(m_period, this);
        else
            m_timerProvider->RemoveTimer(this, false);
    }
    m_enabledChangedEvent.Notify();
}
