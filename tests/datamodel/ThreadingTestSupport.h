#pragma once
// Helpers of the cross-thread tests: a timer provider ticked by hand, an invoker whose queue the test
// drains, a recorder of event order, and a copy-on-read source built on a thread-safe model object.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/EventProvider.h"
#include "core/Lock.h"
#include "core/ThreadInvoker.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureObjectFactory.h"
#include "tests/support/ManualTimerProvider.h"

namespace Tarsk::DataModelTests
{

using CManualTimerProvider = TarskTest::CManualTimerProvider;

// Runs synchronous commands at once on the caller's thread and keeps asynchronous ones until the test
// drains the queue. Safe to post to from several threads.
class CDrainableInvoker : public virtual System::IThreadInvoker
{
public:
    ~CDrainableInvoker() override
    {
        for (auto& item : m_queue)
            if (item.second == 1)
                delete item.first;
    }

    bool InvokeSync(Core::ICommand* command, int32_t owned) override
    {
        if (!command)
            return false;
        ++syncCalls;
        command->Execute();
        if (owned == 1)
            delete command;
        return true;
    }

    bool InvokeAsync(Core::ICommand* command, int32_t owned) override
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
            std::pair<Core::ICommand*, int32_t> item;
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
            std::pair<Core::ICommand*, int32_t> item;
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
    std::deque<std::pair<Core::ICommand*, int32_t>> m_queue;
};

// Records the order in which a model object's three events fire, as "begin", "value" and "end".
class CEventLog
{
public:
    template <class TObject>
    explicit CEventLog(const TObject& object)
        : m_value(object.GetValueChangedEventProvider(), this, "value"),
          m_begin(object.GetBeginCaptureEventProvider(), this, "begin"),
          m_end(object.GetEndCaptureEventProvider(), this, "end")
    {
    }

    std::vector<std::string> entries;

    int Count(const char* name) const { return static_cast<int>(std::count(entries.begin(), entries.end(), name)); }
    void Clear() { entries.clear(); }

private:
    class CEntry
    {
    public:
        CEntry(Core::IEventProvider* provider, CEventLog* log, const char* name)
            : m_provider(provider), m_log(log), m_name(name), m_command(this, &CEntry::Hit)
        {
            m_provider->AddListener(m_command);
        }
        ~CEntry() { m_provider->RemoveAllListeners(&m_command); }

    private:
        void Hit() { m_log->entries.push_back(m_name); }

        Core::IEventProvider* m_provider;
        CEventLog* m_log;
        const char* m_name;
        Core::TCommand<CEntry> m_command;
    };

    CEntry m_value;
    CEntry m_begin;
    CEntry m_end;
};

// A copy-on-read source over a thread-safe model object: reads copy the value under the object's external
// lock, writes go through the object. Counts the copies it hands out.
template <class V, class IConstInfo, class TObject>
class TTestCaptureObjectFactory : public virtual DataModel::TICaptureObjectFactory<V, IConstInfo>
{
public:
    using TCopy = typename Core::TValueCopy<V>::TCopy;

    TTestCaptureObjectFactory() : object(&lock) {}

    Core::IEventProvider* GetValueChangedEventProvider() const override { return object.GetValueChangedEventProvider(); }
    TCopy CreateValue() const override
    {
        Core::CAutoLock guard(lock);
        ++copies;
        if (holdsNothing)
            return nullptr;
        if constexpr (std::is_pointer_v<V>)
        {
            const char* text = object.GetValue();
            if (!text)
                return nullptr;
            char* copy = new char[std::strlen(text) + 1];
            std::strcpy(copy, text);
            return copy;
        }
        else
            return object.GetValue().Clone();
    }
    void SetValue(V value) override { object.SetValue(value); }
    const IConstInfo& GetInfo() const override { return object.GetInfo(); }
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return object.GetBeginCaptureEventProvider(); }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return object.GetEndCaptureEventProvider(); }
    bool IsCaptured() const override { return object.IsCaptured(); }
    void BeginCapture() override { object.BeginCapture(); }
    void EndCapture() override { object.EndCapture(); }

    mutable System::CCriticalSection lock;
    TObject object;
    mutable int copies = 0;
    bool holdsNothing = false;  // answers no value, as a source that holds none
};

}  // namespace Tarsk::DataModelTests
