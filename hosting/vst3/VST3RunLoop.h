#pragma once
// What a hosted view's run loop is served by: the user-interface event loop's descriptor watches and
// timers. The product's frames use the toolkit's event loop; tests may install a service of their own.
#include <poll.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "core/Command.h"

namespace Tarsk::Audio::VST3Host
{

class IVST3RunLoopService
{
public:
    // The handler runs on the user-interface thread when the descriptor is readable; -1 when refused.
    virtual int32_t WatchDescriptor(int fd, std::function<void()> handler) = 0;
    virtual void UnwatchDescriptor(int32_t id) = 0;
    // The handler runs every interval; -1 when refused.
    virtual int32_t AddTimer(uint32_t intervalMs, std::function<void()> handler) = 0;
    virtual void RemoveTimer(int32_t id) = 0;
    virtual ~IVST3RunLoopService() = default;
};

// The service new plug-in editors use: the one installed (borrowed), else the toolkit's event loop.
void SetVST3RunLoopService(IVST3RunLoopService* service);
IVST3RunLoopService* GetVST3RunLoopService();

// A service over an event loop with descriptor watches and shared timers (the X11 loop and its timer
// class); instantiated where the loop's header may be included.
template <class TLoop, class TTimer>
class TVST3EventLoopRunLoopService : public IVST3RunLoopService
{
public:
    TVST3EventLoopRunLoopService(TLoop& loop, uint32_t modes) : m_loop(loop), m_modes(modes) {}
    ~TVST3EventLoopRunLoopService() override
    {
        for (auto& entry : m_timers)
            m_loop.RemoveTimer(entry.second.timer);
        for (auto& entry : m_watches)
            m_loop.UnwatchDescriptor(entry.second);
    }

    int32_t WatchDescriptor(int fd, std::function<void()> handler) override
    {
        const int32_t watch = m_loop.WatchDescriptor(
            fd, POLLIN, [handler](int, short) { handler(); }, m_modes);
        if (watch < 0)
            return -1;
        m_watches[++m_lastId] = watch;
        return m_lastId;
    }
    void UnwatchDescriptor(int32_t id) override
    {
        auto found = m_watches.find(id);
        if (found == m_watches.end())
            return;
        m_loop.UnwatchDescriptor(found->second);
        m_watches.erase(found);
    }
    int32_t AddTimer(uint32_t intervalMs, std::function<void()> handler) override
    {
        const int64_t interval = int64_t(intervalMs < 1 ? 1 : intervalMs) * 1000000;
        CTimerEntry entry;
        entry.command = std::make_shared<CCommand>(std::move(handler));
        entry.timer = std::make_shared<TTimer>(TLoop::Now() + interval, interval, entry.command.get());
        m_loop.AddTimer(entry.timer, m_modes);
        m_timers[++m_lastId] = std::move(entry);
        return m_lastId;
    }
    void RemoveTimer(int32_t id) override
    {
        auto found = m_timers.find(id);
        if (found == m_timers.end())
            return;
        m_loop.RemoveTimer(found->second.timer);
        // A timer removed from its own handler finishes that call first.
        m_retired = std::move(found->second.command);
        m_timers.erase(found);
    }

private:
    class CCommand : public Core::ICommand
    {
    public:
        explicit CCommand(std::function<void()> handler) : m_handler(std::move(handler)) {}
        void Execute() override
        {
            const std::function<void()> handler = m_handler;
            handler();
        }

    private:
        std::function<void()> m_handler;
    };
    struct CTimerEntry
    {
        std::shared_ptr<CCommand> command;
        std::shared_ptr<TTimer> timer;
    };

    TLoop& m_loop;
    uint32_t m_modes;
    int32_t m_lastId = 0;
    std::map<int32_t, int32_t> m_watches;
    std::map<int32_t, CTimerEntry> m_timers;
    std::shared_ptr<CCommand> m_retired;
};

}  // namespace Tarsk::Audio::VST3Host
