#pragma once
// Shows a CC message to the user interface at a bounded rate: the source's events only raise flags, and
// a timer of the given provider turns raised flags into one notification per event and period. Listeners
// of the proxy thus run on the timer provider's thread, however often and wherever the source changed.

#include <atomic>
#include <cstdint>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/RefreshTime.h"
#include "core/TimerProvider.h"
#include "plugin/MIDICCMessage.h"

namespace Tarsk::Audio::Plugin
{

class CConstMIDICCMessageTimerProxy : public virtual IConstMIDICCMessage, public virtual Core::IRefreshTime
{
public:
    static constexpr int32_t kDefaultRefreshTime = 50;

    // Neither is owned; both must outlive the proxy.
    CConstMIDICCMessageTimerProxy(const IConstMIDICCMessage& source, System::ITimerProvider& timerProvider);
    ~CConstMIDICCMessageTimerProxy() override;

    CConstMIDICCMessageTimerProxy(const CConstMIDICCMessageTimerProxy&) = delete;
    CConstMIDICCMessageTimerProxy& operator=(const CConstMIDICCMessageTimerProxy&) = delete;

    // The source's fields; the events are the proxy's own.
    int32_t GetChannel() const override { return m_source.GetChannel(); }
    int32_t GetNumber() const override { return m_source.GetNumber(); }
    int32_t GetValue() const override { return m_source.GetValue(); }
    Core::IEventProvider* GetChangedEventProvider() const override { return &m_changedEvent; }
    Core::IEventProvider* GetReceivedEventProvider() const override { return &m_receivedEvent; }

    // Registers the timer again with the new period.
    void SetRefreshTime(int32_t ms) override;
    int32_t GetRefreshTime() const override { return m_refreshTime; }
    void OnTimer();

private:
    void OnSourceReceived();
    void OnSourceChanged();

    mutable Core::CEventProvider m_changedEvent;
    mutable Core::CEventProvider m_receivedEvent;
    std::atomic<bool> m_receivedPending{false};
    std::atomic<bool> m_changedPending{false};
    const IConstMIDICCMessage& m_source;
    System::ITimerProvider& m_timerProvider;
    Core::TCommand<CConstMIDICCMessageTimerProxy> m_receivedCommand;
    Core::TCommand<CConstMIDICCMessageTimerProxy> m_changedCommand;
    Core::TCommand<CConstMIDICCMessageTimerProxy> m_timerCommand;
    int32_t m_refreshTime = kDefaultRefreshTime;
};

}  // namespace Tarsk::Audio::Plugin
