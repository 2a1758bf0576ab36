#pragma once
// A timer provider whose timers run only when a test moves time on, so that timed behaviour is tested
// without real time.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/Command.h"
#include "core/TimerProvider.h"

namespace TarskTest
{

// Timers that run only when the test advances time.
class CManualTimerProvider : public virtual Tarsk::System::ITimerProvider
{
public:
    bool AddTimer(int32_t periodMs, Tarsk::Core::ICommand* command) override
    {
        for (auto& timer : m_timers)
            if (timer.command == command)
            {
                timer.period = periodMs;
                timer.elapsed = 0;
                return true;
            }
        m_timers.push_back(STimer{command, periodMs, 0});
        return true;
    }

    void RemoveTimer(Tarsk::Core::ICommand* command, bool destroy) override
    {
        m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(),
                                      [command](const STimer& timer) { return timer.command == command; }),
                       m_timers.end());
        if (destroy)
            delete command;
    }

    // Moves time on in steps of 1 ms, running every timer whose period has passed.
    void Advance(int32_t ms)
    {
        for (int32_t step = 0; step < ms; ++step)
        {
            // A timer command may re-register timers: walk a copy and run only those still registered.
            std::vector<Tarsk::Core::ICommand*> due;
            for (auto& timer : m_timers)
                if (++timer.elapsed >= std::max(timer.period, 1))
                {
                    timer.elapsed = 0;
                    due.push_back(timer.command);
                }
            for (Tarsk::Core::ICommand* command : due)
                if (IsRegistered(command))
                    command->Execute();
        }
    }

    int32_t GetTimersCount() const { return static_cast<int32_t>(m_timers.size()); }
    // The period of the only timer, -1 when there is not exactly one.
    int32_t GetOnlyPeriod() const { return m_timers.size() == 1 ? m_timers.front().period : -1; }

private:
    struct STimer
    {
        Tarsk::Core::ICommand* command;
        int32_t period;
        int32_t elapsed;
    };

    bool IsRegistered(Tarsk::Core::ICommand* command) const
    {
        return std::any_of(m_timers.begin(), m_timers.end(),
                           [command](const STimer& timer) { return timer.command == command; });
    }

    std::vector<STimer> m_timers;
};

}  // namespace TarskTest
