#pragma once
// An invoker whose asynchronous queue the test drains by hand, so that cross-thread work runs at a point the
// test chooses.

#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "core/Command.h"
#include "core/ThreadInvoker.h"

namespace TarskTest
{

// Runs synchronous commands at once on the caller's thread and keeps asynchronous ones until the test
// drains the queue. Safe to post to from several threads.
class CDrainableInvoker : public virtual Tarsk::System::IThreadInvoker
{
public:
    ~CDrainableInvoker() override
    {
        for (auto& item : m_queue)
            if (item.second == 1)
                delete item.first;
    }

    bool InvokeSync(Tarsk::Core::ICommand* command, int32_t owned) override
    {
        if (!command)
            return false;
        ++syncCalls;
        command->Execute();
        if (owned == 1)
            delete command;
        return true;
    }

    bool InvokeAsync(Tarsk::Core::ICommand* command, int32_t owned) override
    {
        if (!command)
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.emplace_back(command, owned);
        return true;
    }

    bool IsInvokerThread() override { return invokerThread; }

    // Runs queued commands, including those queued meanwhile, until the queue is empty; answers how many.
    int Drain()
    {
        int count = 0;
        for (;;)
        {
            std::pair<Tarsk::Core::ICommand*, int32_t> item;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_queue.empty())
                    return count;
                item = m_queue.front();
                m_queue.pop_front();
            }
            item.first->Execute();
            if (item.second == 1)
                delete item.first;
            ++count;
        }
    }

    // Runs only the commands queued before the call, not those queued meanwhile: a source that keeps posting
    // while each command runs would otherwise keep Drain going for as long as it posts.
    int DrainQueued()
    {
        int count = GetQueuedCount();
        int ran = 0;
        for (; ran < count; ++ran)
        {
            std::pair<Tarsk::Core::ICommand*, int32_t> item;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_queue.empty())
                    break;
                item = m_queue.front();
                m_queue.pop_front();
            }
            item.first->Execute();
            if (item.second == 1)
                delete item.first;
        }
        return ran;
    }

    int GetQueuedCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_queue.size());
    }

    bool invokerThread = false;
    int syncCalls = 0;

private:
    std::mutex m_mutex;
    std::deque<std::pair<Tarsk::Core::ICommand*, int32_t>> m_queue;
};

}  // namespace TarskTest
