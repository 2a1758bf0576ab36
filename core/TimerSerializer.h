#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

#include <boost/unordered_map.hpp>

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "core/MTEventProvider.h"
#include "core/MessageLoop.h"
#include "core/Ownership.h"
#include "core/RefreshTime.h"
#include "core/ThreadInvoker.h"
#include "core/TimerProvider.h"

namespace Tarsk::System
{

// Many timers on one registration: periods are rounded up to multiples of 10 ms (at least 10) and
// one base timer at their greatest common divisor, on a replaceable underlying provider, drives
// them all. The serializer is registered on its target exactly while it is enabled and has timers.
class CTimerSerializer : public virtual Tarsk::Core::ICommand,
                         public virtual ITimerProvider,
                         public virtual Tarsk::Core::IEnable
{
public:
    explicit CTimerSerializer(ITimerProvider* pTarget);
    // Unregisters from the target; the timers' commands are not deleted.
    ~CTimerSerializer() override;

    CTimerSerializer(const CTimerSerializer&) = delete;
    CTimerSerializer& operator=(const CTimerSerializer&) = delete;

    // The base tick, on the target's thread.
    void Execute() override;

    // A command that is already registered gets the new period and counts afresh.
    bool AddTimer(int32_t periodMs, Tarsk::Core::ICommand* pCommand) override;
    void RemoveTimer(Tarsk::Core::ICommand* pCommand, bool bDestroy) override;

    void Enable(bool bEnabled) override;
    bool IsEnabled() const override;
    Tarsk::Core::IEventProvider* GetEnableEventProvider() override { return &m_EnableEvent; }

    // Moves the base timer to another provider; the serializer ends enabled.
    void SetTarget(ITimerProvider* pTarget);
    ITimerProvider* GetTarget() const;
    // Every timer counts its period afresh from the next base tick.
    void ResetCounts();

    // -1 when there are no timers.
    int32_t GetBasePeriod() const;
    int32_t GetTimersCount() const;
    // The rounded period of the command's timer, -1 when it has none.
    int32_t GetPeriod(const Tarsk::Core::ICommand* pCommand) const;

    // Up to the next multiple of 10 ms, at least 10.
    static int32_t RoundPeriod(int32_t periodMs);

private:
    struct SEntry
    {
        Tarsk::Core::ICommand* pCommand;  // not owned
        int32_t accumulated;              // ms since the last run
        int32_t period;                   // ms, a multiple of 10
    };
    typedef std::list<SEntry> TEntries;

    // The caller holds the lock.
    void UpdateBasePeriod();
    void SetEnabledAndNotify(bool bEnabled);
    // Brings the registration on the target in line with the state. Registrations happen under
    // the lock; an unregistration is handed back to run after the lock is released, because it
    // waits for a base tick in progress, and that tick takes the lock.
    ITimerProvider* SyncRegistration(uint64_t& generation);
    void FinishUnregistration(ITimerProvider* pOldTarget, uint64_t generation);

    TEntries m_Entries;
    TEntries::iterator m_WalkNext;
    int32_t m_nBasePeriod = -1;
    ITimerProvider* m_pTarget;
    bool m_bEnabled = true;
    Tarsk::Core::CEventProvider m_EnableEvent;
    mutable CCriticalSection m_Lock;

    // What the target currently holds for this serializer.
    ITimerProvider* m_pRegisteredOn = nullptr;
    int32_t m_nRegisteredPeriod = -1;
    uint64_t m_nRegistrations = 0;  // counts registrations, to spot one made meanwhile
};

// Re-posts the ticks of a timer provider (running on some clock thread) to a target thread, at most
// one pending tick per timer: a tick whose previous post has not run yet is skipped, unless 16 in a
// row were skipped.
class CTimerWithThreadSynchronization : public virtual ITimerProvider
{
public:
    // Skipped ticks after which one is posted although the previous post is still pending.
    static constexpr int32_t kMaxSkippedTicks = 16;

    CTimerWithThreadSynchronization(ITimerProvider* pTickSource, IThreadInvoker* pTarget);
    // Unregisters every timer; posts still pending then do nothing.
    ~CTimerWithThreadSynchronization() override;

    CTimerWithThreadSynchronization(const CTimerWithThreadSynchronization&) = delete;
    CTimerWithThreadSynchronization& operator=(const CTimerWithThreadSynchronization&) = delete;

    bool AddTimer(int32_t periodMs, Tarsk::Core::ICommand* pCommand) override;
    // Returns after a run of the command in progress on the target thread has ended (unless
    // called from inside that run).
    void RemoveTimer(Tarsk::Core::ICommand* pCommand, bool bDestroy) override;

    // One command's link between the tick source and the target thread.
    class CThreadSyncCommandAdapter : public virtual Tarsk::Core::ICommand,
                                      public std::enable_shared_from_this<CThreadSyncCommandAdapter>
    {
    public:
        CThreadSyncCommandAdapter(Tarsk::Core::ICommand* pCommand, IThreadInvoker* pTarget);

        // One tick, on the tick source's thread.
        void Execute() override;
        // The posted run, on the target thread.
        void RunSynchronized();
        // No posted run starts the command after this returns; waits for one in progress.
        void Detach();

        int32_t GetSkippedTicks() const;
        bool IsDone() const;

    private:
        Tarsk::Core::ICommand* m_pCommand;  // not owned
        IThreadInvoker* m_pTarget;          // not owned
        bool m_bDone = true;                // the last posted run has completed
        mutable CCriticalSection m_Lock;    // guards done and skipped
        int32_t m_nSkipped = 0;
        CCriticalSection m_RunGuard;  // held while the command runs on the target
        bool m_bDetached = false;     // under the run guard
    };

private:
    typedef std::shared_ptr<CThreadSyncCommandAdapter> TAdapterPtr;

    ITimerProvider* m_pTickSource;  // not owned
    IThreadInvoker* m_pTarget;      // not owned
    boost::unordered_map<Tarsk::Core::ICommand*, TAdapterPtr> m_Adapters;
    CCriticalSection m_Lock;  // guards the map
};

// A timer provider that ticks on a clock thread of its own and runs the commands on a target thread.
class CThreadedTimer : public virtual ITimerProvider, public virtual Tarsk::Core::IEnable
{
public:
    // A null clock means the host's monotonic clock.
    CThreadedTimer(IThreadInvoker* pTarget, bool bEnabled, const IHostClock* pClock = nullptr);
    ~CThreadedTimer() override;

    CThreadedTimer(const CThreadedTimer&) = delete;
    CThreadedTimer& operator=(const CThreadedTimer&) = delete;

    bool AddTimer(int32_t periodMs, Tarsk::Core::ICommand* pCommand) override;
    void RemoveTimer(Tarsk::Core::ICommand* pCommand, bool bDestroy) override;

    // The clock thread runs exactly while the timer is enabled.
    void Enable(bool bEnabled) override;
    bool IsEnabled() const override;
    Tarsk::Core::IEventProvider* GetEnableEventProvider() override { return &m_EnableEvent; }

    CMessageLoop* GetClock() { return &m_Clock; }

private:
    CMessageLoop m_Clock;
    CTimerWithThreadSynchronization m_Synchronizer;
    bool m_bEnabled;
    CMTEventProvider m_EnableEvent;
    mutable CCriticalSection m_Lock;
};

// Collects asynchronous commands for a thread and runs them in one burst per timer tick.
// Synchronous commands bypass the queue.
class CThreadInvokerSerializer : public virtual IThreadInvoker,
                                 public virtual Tarsk::Core::ICommand,
                                 public virtual Tarsk::Core::IRefreshTime
{
public:
    CThreadInvokerSerializer(IThreadInvoker* pTarget, ITimerProvider* pTimerProvider, int32_t refreshTimeMs);
    // Unregisters from the timer provider, then drops what is queued (owned commands unrun).
    ~CThreadInvokerSerializer() override;

    CThreadInvokerSerializer(const CThreadInvokerSerializer&) = delete;
    CThreadInvokerSerializer& operator=(const CThreadInvokerSerializer&) = delete;

    bool InvokeSync(Tarsk::Core::ICommand* pCommand, int32_t owned) override;
    bool InvokeAsync(Tarsk::Core::ICommand* pCommand, int32_t owned) override;
    bool IsInvokerThread() override;

    void SetRefreshTime(int32_t ms) override;
    int32_t GetRefreshTime() const override;

    // The burst, on the timer's thread.
    void Execute() override;

    // Queued commands run only between StartTimer and StopTimer.
    void StartTimer();
    void StopTimer();
    bool IsRegistered() const { return m_bRegistered.load(); }
    void DiscardQueued();

private:
    std::list<Tarsk::Core::TOwnership<Tarsk::Core::ICommand>> m_Queue;
    ITimerProvider* m_pTimerProvider;  // not owned
    IThreadInvoker* m_pTarget;         // not owned
    CCriticalSection m_QueueLock;
    CCriticalSection m_RunLock;  // taken before the queue lock; bursts never overlap
    int32_t m_nRefreshTime;
    std::atomic<bool> m_bRegistered{false};
};

// Turns any number of change signals into at most one run of a command per period: Execute only
// marks the adapter dirty (from any thread), the timer tick runs the command when it is.
class CTimerCommandAdapter : public virtual Tarsk::Core::ICommand, public virtual Tarsk::Core::IRefreshTime
{
public:
    static constexpr int32_t kDefaultRefreshTime = 50;

    CTimerCommandAdapter(ITimerProvider* pTimerProvider, Tarsk::Core::ICommand* pCommand, bool bOwned);
    // Unregisters its tick, then deletes an owned command.
    ~CTimerCommandAdapter() override;

    CTimerCommandAdapter(const CTimerCommandAdapter&) = delete;
    CTimerCommandAdapter& operator=(const CTimerCommandAdapter&) = delete;

    void Execute() override;
    void SetRefreshTime(int32_t ms) override;
    int32_t GetRefreshTime() const override;
    virtual void OnTimer();

    void SetEnabled(bool bEnabled) { m_bEnabled.store(bEnabled); }
    bool IsEnabled() const { return m_bEnabled.load(); }
    bool IsDirty() const { return m_bDirty.load(); }

private:
    std::atomic<bool> m_bDirty{false};
    ITimerProvider* m_pTimerProvider;  // not owned
    Tarsk::Core::TOwnership<Tarsk::Core::ICommand> m_Command;
    Tarsk::Core::ICommand* m_pTick = nullptr;  // owned, registered with the timer provider
    std::atomic<bool> m_bEnabled{true};
    int32_t m_nRefreshTime = kDefaultRefreshTime;
};

}  // namespace Tarsk::System
