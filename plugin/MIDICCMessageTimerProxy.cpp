/*
 * Hooks three member commands up for the proxy's lifetime, two to the source's events and one to
 * the timer. The source callbacks only set a pending flag; OnTimer takes each flag and notifies
 * the proxy's own event.
 */
#include "plugin/MIDICCMessageTimerProxy.h"

namespace Tarsk::Audio::Plugin
{

CConstMIDICCMessageTimerProxy::CConstMIDICCMessageTimerProxy(const IConstMIDICCMessage& source,
                                                             System::ITimerProvider& timerProvider)
    : m_source(source), m_timerProvider(timerProvider),
      m_receivedCommand(this, &CConstMIDICCMessageTimerProxy::OnSourceReceived),
      m_changedCommand(this, &CConstMIDICCMessageTimerProxy::OnSourceChanged),
      m_timerCommand(this, &CConstMIDICCMessageTimerProxy::OnTimer)
{
    m_source.GetReceivedEventProvider()->AddListener(m_receivedCommand);
    m_source.GetChangedEventProvider()->AddListener(m_changedCommand);
    m_timerProvider.AddTimer(m_refreshTime, &m_timerCommand);
}

CConstMIDICCMessageTimerProxy::~CConstMIDICCMessageTimerProxy()
{
    // The commands are members, so they are unregistered here while they still exist.
    m_source.GetReceivedEventProvider()->RemoveAllListeners(&m_receivedCommand);
    m_source.GetChangedEventProvider()->RemoveAllListeners(&m_changedCommand);
    m_timerProvider.RemoveTimer(&m_timerCommand, false);
}

void CConstMIDICCMessageTimerProxy::SetRefreshTime(int32_t ms)
{
    m_refreshTime = ms;
    // Removed before it is added again, so that the command is not left running with the old
    // period as well.
    m_timerProvider.RemoveTimer(&m_timerCommand, false);
    m_timerProvider.AddTimer(m_refreshTime, &m_timerCommand);
}

void CConstMIDICCMessageTimerProxy::OnSourceReceived() { m_receivedPending.store(true); }

void CConstMIDICCMessageTimerProxy::OnSourceChanged() { m_changedPending.store(true); }

void CConstMIDICCMessageTimerProxy::OnTimer()
{
    // exchange reads and clears in one step: an event arriving during Notify raises the flag again
    // for the next tick.
    if (m_receivedPending.exchange(false))
        m_receivedEvent.Notify();
    if (m_changedPending.exchange(false))
        m_changedEvent.Notify();
}

}  // namespace Tarsk::Audio::Plugin
