#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include <boost/unordered_map.hpp>

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/HostClock.h"
#include "core/SingletonInstance.h"
#include "core/Thread.h"
#include "core/ThreadInvoker.h"
#include "core/TimerProvider.h"
#include "core/WaitableEvent.h"

namespace Tarsk::System
{

class CTimerSerializer;

// One thread of its own serving a queue of commands and a set of periodic timers.
//
// A synchronous command from another thread goes to the front of the queue while its caller waits;
// from the loop's own thread it runs at once. Queued commands and due timers run alternately, one of
// each per turn. A timer's period counts from the start of its previous run, measured on the host
// clock, so a slow command stretches its own period but never piles up runs.
class CMessageLoop : public virtual IThreadInvoker, public virtual ITimerProvider
{
public:
    // A null clock means the host's monotonic clock.
    explicit CMessageLoop(const IHostClock* pClock = nullptr);
    // Stops and joins the loop, drops what is still queued (owned commands are deleted unrun) and
    // forgets the timers (their commands are not deleted). Must not run on the loop thread.
    ~CMessageLoop() override;

    CMessageLoop(const CMessageLoop&) = delete;
    CMessageLoop& operator=(const CMessageLoop&) = delete;

    // On the loop thread the command runs at once. From another thread it jumps the queue and the
    // caller waits until it has run. False, with the command not run (and deleted when owned), when
    // the loop is not running or stops before it gets to the command.
    bool InvokeSync(Tarsk::Core::ICommand* pCommand, int32_t owned) override;
    // Queues at the back; commands queued while the loop is stopped run once it is started.
    bool InvokeAsync(Tarsk::Core::ICommand* pCommand, int32_t owned) override;
    bool IsInvokerThread() override;

    // The first run comes one period after the call. A negative period counts as 0.
    bool AddTimer(int32_t periodMs, Tarsk::Core::ICommand* pCommand) override;
    // Returns only after a run of that timer in progress on the loop thread has ended (unless called
    // from inside that run), so that the command may be deleted right away.
    void RemoveTimer(Tarsk::Core::ICommand* pCommand, bool bDestroy) override;

    // Starts the loop thread and returns once it is serving; true also when it already runs.
    bool Start();
    // Ends the loop after the command that runs now. From another thread it also waits until the
    // loop thread has ended; from inside a command of the loop it returns at once.
    void Stop();
    bool IsAlive() const { return m_bAlive.load(); }
    // True once Stop was asked for (or before the first Start): the loop takes nothing more from its queue.
    bool IsStopRequested() const { return !m_bRun.load(); }
    // Commands waiting in the queue (not counting one that runs now).
    int32_t GetQueuedCount();

    // Makes the loop look at its timers again, e.g. after an injected clock was stepped.
    bool Wake() { return m_WakeEvent.Set(); }

    // Timers rounded to 10 ms that share one base timer of this loop.
    CTimerSerializer* GetTimerSerializer() { return m_pTimerSerializer; }
    const IHostClock* GetClock() const { return m_pClock; }

private:
    // Filled by the loop when it runs a synchronous command, or drops it.
    struct SCompletion
    {
        CEvent event{false};
        bool bRan = false;
    };

    struct SQueuedItem
    {
        Tarsk::Core::ICommand* pCommand;
        int32_t owned;
        SCompletion* pCompletion;  // the waiting caller's, or null
    };

    // Shared between the map and a run in progress, so that a removal from another thread never
    // frees an entry under the loop's feet.
    struct STimerEntry
    {
        explicit STimerEntry(const IHostClock* pClock) : watch(pClock) {}

        CPreciseCPUWatch watch;  // running while the period counts; under the timer lock
        uint64_t periodTicks = 0;
        Tarsk::Core::ICommand* pCommand = nullptr;  // not owned
        CCriticalSection guard;                     // held while the command runs
        bool bDue = false;                          // on the due list; under the timer lock
        bool bRemoved = false;                      // under the guard: must not run any more
    };
    typedef std::shared_ptr<STimerEntry> TTimerEntryPtr;

    void Body();
    bool RunNextQueued();
    bool RunNextDueTimer();
    // Moves the timers that fell due to the due list; answers the wait in ms (-1: no time-out).
    // The caller holds the timer lock.
    int32_t ScanTimers();
    // Releases every waiting synchronous caller with false and stops accepting new ones.
    void EndServing();
    static void DropItem(SQueuedItem& item);

    const IHostClock* m_pClock;

    CCriticalSection m_QueueLock;
    std::list<SQueuedItem> m_Queue;
    bool m_bServing = false;  // under the queue lock: the loop will still look at the queue

    boost::unordered_map<Tarsk::Core::ICommand*, TTimerEntryPtr> m_Timers;
    std::list<TTimerEntryPtr> m_DueTimers;
    CCriticalSection m_TimerLock;

    std::atomic<bool> m_bRun{false};
    std::atomic<bool> m_bAlive{false};
    CWaitableEvent m_WakeEvent{false};
    CEvent m_StartedEvent{false};
    std::mutex m_StartStopMutex;  // Start and Stop from outside the loop, one at a time
    CCommandThread m_LoopThread;
    int32_t m_nWaitTimeout = -1;  // loop thread only
    CTimerSerializer* m_pTimerSerializer;
    std::atomic<std::thread::id> m_LoopThreadId{};
};

// The message loop that starts itself on creation; the plug-in model shares one per process.
class CMessageLoopThread : public CMessageLoop
{
public:
    explicit CMessageLoopThread(const IHostClock* pClock = nullptr);
};

// The holder of the process-wide message loop: the first holder creates and starts it, the last
// release deletes it.
typedef Tarsk::Core::TSingletonInstance<CMessageLoopThread, CCriticalSection> TSharedMessageLoopHolder;

}  // namespace Tarsk::System
