#pragma once
// The TIMER of a skin model: ticks with a period while enabled and publishes every tick through its
// elapsed event, which triggers and scripts listen to. A sleeping model does not stop it.
#include <cstdint>
#include "core/Command.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "core/RefreshTime.h"
#include "core/TimerProvider.h"

class CAppEngineTimer : public virtual Tarsk::Core::IRefreshTime,
                        public virtual Tarsk::Core::IEnable,
                        public virtual Tarsk::Core::ICommand
{
public:
    // Disabled, period 0. The provider is borrowed and must outlive the timer (or be null: no ticks).
    explicit CAppEngineTimer(Tarsk::System::ITimerProvider* timerProvider) : m_timerProvider(timerProvider) {}
    // Leaves the timer provider first.
    ~CAppEngineTimer() override;
    CAppEngineTimer(const CAppEngineTimer&) = delete;
    CAppEngineTimer& operator=(const CAppEngineTimer&) = delete;

    // A new period re-registers an enabled timer; nothing is notified.
    void SetRefreshTime(int32_t ms) override;
    int32_t GetRefreshTime() const override { return m_period; }
    Tarsk::Core::IEventProvider* GetElapsedEvent() { return &m_elapsedEvent; }
    // Registers with the provider when enabled, leaves it when disabled; notifies only a change.
    void Enable(bool enable) override;
    bool IsEnabled() const override { return m_enabled; }
    Tarsk::Core::IEventProvider* GetEnableEventProvider() override { return &m_enabledChangedEvent; }
    Tarsk::Core::IEventProvider* GetEnabledChangedEvent() { return &m_enabledChangedEvent; }
    // The provider's tick.
    void Execute() override { m_elapsedEvent.Notify(); }

private:
    Tarsk::Core::CEventProvider m_enabledChangedEvent;
    Tarsk::Core::CEventProvider m_elapsedEvent;
    Tarsk::System::ITimerProvider* m_timerProvider;  // not owned
    int32_t m_period = 0;
    bool m_enabled = false;
};
