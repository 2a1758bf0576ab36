#pragma once
// Helpers shared by the thread, message loop and timer tests: commands built from lambdas, a
// thread-safe log, a gate that holds a thread, a clock stepped by hand, and fake providers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Command.h"
#include "core/HostClock.h"
#include "core/MessageLoop.h"
#include "core/ThreadInvoker.h"
#include "core/TimerProvider.h"

namespace TarskTest
{

// Polls with a generous deadline; never depends on the machine being fast.
template <class TPredicate>
bool Eventually(TPredicate predicate, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class CLog
{
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.push_back(entry);
    }
    std::vector<std::string> Get() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries;
    }
    size_t Size() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries.size();
    }
    size_t Count(const std::string& entry) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        size_t n = 0;
        for (const std::string& e : m_Entries)
            n += e == entry;
        return n;
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Entries;
};

// A command running a lambda; optionally logs its own deletion.
class CFunctionCommand : public virtual Tarsk::Core::ICommand
{
public:
    explicit CFunctionCommand(std::function<void()> function, CLog* pDeletionLog = nullptr,
                              std::string name = std::string())
        : m_Function(std::move(function)), m_pDeletionLog(pDeletionLog), m_Name(std::move(name))
    {
    }
    ~CFunctionCommand() override
    {
        if (m_pDeletionLog)
            m_pDeletionLog->Add("deleted " + m_Name);
    }
    void Execute() override { m_Function(); }

private:
    std::function<void()> m_Function;
    CLog* m_pDeletionLog;
    std::string m_Name;
};

inline CFunctionCommand* LogCommand(CLog& log, const std::string& name, CLog* pDeletionLog = nullptr)
{
    return new CFunctionCommand([&log, name] { log.Add(name); }, pDeletionLog, name);
}

// Holds whoever calls Pass until it is opened.
class CGate
{
public:
    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        ++m_nWaiting;
        m_Changed.notify_all();
        m_Changed.wait(lock, [this] { return m_bOpen; });
    }
    void WaitForWaiter()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return m_nWaiting > 0; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bOpen = true;
        m_Changed.notify_all();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    int m_nWaiting = 0;
    bool m_bOpen = false;
};

// A clock stepped by hand (1 tick = 1 ns). It counts the readings made by other threads than its
// creator (the loop's scans and timer starts), and can freeze the next such reading until released,
// which lets a test act at a precise point of the loop.
class CTestClock : public virtual Tarsk::System::IHostClock
{
public:
    CTestClock() : m_Owner(std::this_thread::get_id()) {}

    uint64_t GetTicks() const override
    {
        if (std::this_thread::get_id() != m_Owner)
        {
            // Counted before the value is loaded: a counted reading never sees an older time.
            m_nForeignReads.fetch_add(1);
            std::unique_lock<std::mutex> lock(m_Mutex);
            if (m_bArmed)
            {
                m_bArmed = false;
                m_bFrozen = true;
                m_Changed.notify_all();
                m_Changed.wait(lock, [this] { return !m_bFrozen; });
            }
        }
        return m_nTicks.load();
    }
    void GetTimebase(uint32_t& numerator, uint32_t& denominator) const override
    {
        numerator = 1;
        denominator = 1;
    }

    void AdvanceMs(uint64_t ms) { m_nTicks.fetch_add(ms * 1000000ULL); }
    uint64_t NowMs() const { return m_nTicks.load() / 1000000ULL; }
    int ForeignReads() const { return m_nForeignReads.load(); }

    void ArmFreeze()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bArmed = true;
    }
    void WaitFrozen()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return m_bFrozen; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bFrozen = false;
        m_Changed.notify_all();
    }

private:
    const std::thread::id m_Owner;
    std::atomic<uint64_t> m_nTicks{0};
    mutable std::atomic<int> m_nForeignReads{0};
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    mutable bool m_bArmed = false;
    mutable bool m_bFrozen = false;
};

// Makes a loop driven by a CTestClock look at the clock's current time and run every timer that is
// due then: waits for a scan that started after the call, then for one turn per possibly due timer
// (each turn runs one queued command and then one due timer).
inline void Settle(Tarsk::System::CMessageLoop& loop, const CTestClock& clock, int dueTimers)
{
    const int reads = clock.ForeignReads();
    loop.Wake();
    ASSERT_TRUE(Eventually([&] { return clock.ForeignReads() > reads; }));
    for (int i = 0; i <= dueTimers; ++i)
    {
        CFunctionCommand noop([] {});
        ASSERT_TRUE(loop.InvokeSync(&noop, 0));
    }
}

// A timer provider that only records: a command and its period; adding again updates.
class CFakeTimerProvider : public virtual Tarsk::System::ITimerProvider
{
public:
    bool AddTimer(int32_t periodMs, Tarsk::Core::ICommand* pCommand) override
    {
        ++m_nAdds;
        m_Timers[pCommand] = periodMs;
        return true;
    }
    void RemoveTimer(Tarsk::Core::ICommand* pCommand, bool bDestroy) override
    {
        ++m_nRemoves;
        m_Timers.erase(pCommand);
        if (bDestroy)
            delete pCommand;
    }

    // -1 when not registered.
    int32_t PeriodOf(const Tarsk::Core::ICommand* pCommand) const
    {
        auto it = m_Timers.find(const_cast<Tarsk::Core::ICommand*>(pCommand));
        return it == m_Timers.end() ? -1 : it->second;
    }
    size_t Count() const { return m_Timers.size(); }
    // Ticks every registered timer once.
    void TickAll()
    {
        std::vector<Tarsk::Core::ICommand*> commands;
        for (auto& timer : m_Timers)
            commands.push_back(timer.first);
        for (Tarsk::Core::ICommand* pCommand : commands)
            if (m_Timers.count(pCommand))
                pCommand->Execute();
    }
    Tarsk::Core::ICommand* Only() const { return m_Timers.size() == 1 ? m_Timers.begin()->first : nullptr; }

    int m_nAdds = 0;
    int m_nRemoves = 0;

private:
    std::map<Tarsk::Core::ICommand*, int32_t> m_Timers;
};

// An invoker whose queue the test runs by hand. Synchronous commands run at once.
class CFakeInvoker : public virtual Tarsk::System::IThreadInvoker
{
public:
    ~CFakeInvoker() override { Drop(); }

    bool InvokeSync(Tarsk::Core::ICommand* pCommand, int32_t owned) override
    {
        ++m_nSyncCalls;
        pCommand->Execute();
        if (owned == 1)
            delete pCommand;
        return true;
    }
    bool InvokeAsync(Tarsk::Core::ICommand* pCommand, int32_t owned) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Posted.push_back({pCommand, owned});
        return true;
    }
    bool IsInvokerThread() override { return true; }

    size_t Pending()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Posted.size();
    }
    void RunAll()
    {
        std::vector<std::pair<Tarsk::Core::ICommand*, int32_t>> posted;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            posted.swap(m_Posted);
        }
        for (auto& item : posted)
        {
            item.first->Execute();
            if (item.second == 1)
                delete item.first;
        }
    }
    void Drop()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (auto& item : m_Posted)
            if (item.second == 1)
                delete item.first;
        m_Posted.clear();
    }

    int m_nSyncCalls = 0;

private:
    std::mutex m_Mutex;
    std::vector<std::pair<Tarsk::Core::ICommand*, int32_t>> m_Posted;
};

}  // namespace TarskTest
