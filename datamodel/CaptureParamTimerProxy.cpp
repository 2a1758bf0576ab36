/*
 * Holds a copy of a parameter's value and gesture state for its listeners. Source callbacks raise
 * two atomic flags, and OnTimer turns them into the published state and, through UpdateValue, the
 * copied value. The writable class changes the same copy and state directly, then leaves the flags
 * so that the next tick does not repeat its events.
 */
#include "datamodel/CaptureParamTimerProxy.h"

#include "core/Lock.h"

namespace Tarsk::DataModel::Objects
{

namespace
{

// Ordered comparison: a NaN counts as unchanged.
bool ValuesDiffer(double a, double b) { return a < b || a > b; }

}  // namespace

// The source is read already in the initialiser list, so it must not be null.
CConstCaptureParamTimerProxy::CConstCaptureParamTimerProxy(IConstCaptureParam* source,
                                                           System::ITimerProvider* timerProvider)
    : m_copy(source->GetValue()), m_source(source), m_timerProvider(timerProvider)
{
    using TCommand = Core::TCommand<CConstCaptureParamTimerProxy>;
    m_beginListener = new TCommand(this, &CConstCaptureParamTimerProxy::OnSourceCaptureStarted);
    m_endListener = new TCommand(this, &CConstCaptureParamTimerProxy::OnSourceCaptureEnded);
    m_valueListener = new TCommand(this, &CConstCaptureParamTimerProxy::OnSourceValueChanged);
    m_source->GetBeginCaptureEventProvider()->AddListener(m_beginListener);
    m_source->GetEndCaptureEventProvider()->AddListener(m_endListener);
    m_source->GetValueChangedEventProvider()->AddListener(m_valueListener);

    m_timerCommand = new TCommand(this, &CConstCaptureParamTimerProxy::OnTimer);
    m_timerProvider->AddTimer(kDefaultRefreshTime, m_timerCommand);

    // A gesture already running is taken over without a begin event; its end is still announced by
    // a later tick.
    const bool captured = m_source->IsCaptured();
    m_sourceCaptured.store(captured);
    m_publishedCaptured = captured;
}

CConstCaptureParamTimerProxy::~CConstCaptureParamTimerProxy()
{
    // Removing a listener waits for a notification that runs it on another thread.
    m_source->GetValueChangedEventProvider()->RemoveListener(m_valueListener, true);
    m_source->GetBeginCaptureEventProvider()->RemoveListener(m_beginListener, true);
    m_source->GetEndCaptureEventProvider()->RemoveListener(m_endListener, true);
    m_timerProvider->RemoveTimer(m_timerCommand, true);
}

void CConstCaptureParamTimerProxy::SetRefreshTime(int32_t ms)
{
    m_timerProvider->RemoveTimer(m_timerCommand, true);
    m_timerCommand = new Core::TCommand<CConstCaptureParamTimerProxy>(this, &CConstCaptureParamTimerProxy::OnTimer);
    m_timerProvider->AddTimer(ms, m_timerCommand);
    m_refreshTime = ms;
}

void CConstCaptureParamTimerProxy::UpdateValue()
{
    Core::CAutoLock lock(m_lock);
    if (!m_updateEnabled || !(m_stale.load() || m_polling))
        return;
    // Cleared before the read: a change arriving during the read raises the flag again and is
    // picked up by the next tick. Clearing it afterwards could lose that change.
    m_stale.store(false);
    const double previous = m_copy;
    m_copy = m_source->GetValue();
    if (ValuesDiffer(m_copy, previous) || !m_polling)
        m_valueChangedEvent.Notify();
}

// Waits for an update in progress on another thread, since UpdateValue holds the lock while it
// notifies. The stale flag stays raised while updates are off, so a change from that time is
// caught up after enabling.
void CConstCaptureParamTimerProxy::EnableUpdate(bool enable)
{
    Core::CAutoLock lock(m_lock);
    m_updateEnabled = enable;
}

void CConstCaptureParamTimerProxy::OnTimer()
{
    if (!m_running)
        return;
    const bool previous = m_publishedCaptured;
    m_publishedCaptured = m_sourceCaptured.load();
    if (m_publishedCaptured && !previous)
        m_beginCaptureEvent.Notify();
    UpdateValue();
    // Comes after the value, so the last change of a gesture reaches listeners before its end
    // event.
    if (m_publishedCaptured != previous && !m_publishedCaptured)
        m_endCaptureEvent.Notify();
}

CCaptureParamTimerProxy::CCaptureParamTimerProxy(ICaptureParam* source, System::ITimerProvider* timerProvider)
    : CConstCaptureParamTimerProxy(source, timerProvider), m_writableSource(source)
{
}

CCaptureParamTimerProxy::~CCaptureParamTimerProxy() = default;

void CCaptureParamTimerProxy::SetValue(double value)
{
    // Taken before the write, because the source's own notification raises the flag again.
    const bool wasStale = m_stale.load();
    const double previous = m_copy;
    m_writableSource->SetValue(value);
    m_stale.store(false);
    // Keep what the source really holds: it may have constrained the value, or ignored a NaN.
    m_copy = m_writableSource->GetValue();
    // A pending change was swallowed by clearing the flag, so it must be announced here. Example:
    // the copy is 1, another thread has set the source to 3, and SetValue(1) leaves the copy at 1
    // but still notifies.
    if (ValuesDiffer(m_copy, previous) || wasStale)
        m_valueChangedEvent.Notify();
}

void CCaptureParamTimerProxy::BeginCapture()
{
    // The published state is set before the source is called. Once the source's begin event has
    // raised m_sourceCaptured, the next tick sees no transition and sends no second begin event.
    const bool previous = m_publishedCaptured;
    m_publishedCaptured = true;
    m_writableSource->BeginCapture();
    if (!previous)
        m_beginCaptureEvent.Notify();
}

void CCaptureParamTimerProxy::EndCapture()
{
    const bool previous = m_publishedCaptured;
    m_publishedCaptured = false;
    m_writableSource->EndCapture();
    // An end without a published gesture still reaches the source but notifies nobody here.
    if (previous)
        m_endCaptureEvent.Notify();
}

}  // namespace Tarsk::DataModel::Objects
