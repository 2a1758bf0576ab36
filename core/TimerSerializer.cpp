/*
 * Lets many timers share one registration on an underlying provider, and carries timer ticks and
 * queued commands over to another thread. CTimerSerializer ticks at the greatest common divisor of
 * its periods and counts up for each timer. CThreadedTimer joins a clock to
 * CTimerWithThreadSynchronization, whose adapters turn clock ticks into posts to the target
 * thread. CThreadInvokerSerializer collects commands and runs them on a provider's tick, while
 * CTimerCommandAdapter folds repeated requests into one run per tick. Throughout, the order of
 * locking, unregistering and deleting matters: a timer is taken off its provider before the object
 * it ticks goes away.
 */
#include "core/TimerSerializer.h"

#include <limits>
#include <numeric>
#include <vector>

namespace Tarsk::System
{

using Tarsk::Core::CAutoLock;
using Tarsk::Core::ICommand;
using Tarsk::Core::TCommand;
using Tarsk::Core::TOwnership;

// ---------------------------------------------------------------------------------------------
// CTimerSerializer

CTimerSerializer::CTimerSerializer(ITimerProvider* pTarget) : m_pTarget(pTarget)
{
    m_WalkNext = m_Entries.end();
}

CTimerSerializer::~CTimerSerializer()
{
    ITimerProvider* pRegisteredOn;
    {
        CAutoLock lock(m_Lock);
        m_Entries.clear();
        m_WalkNext = m_Entries.end();
        // A tick that arrives between this block and the RemoveTimer below finds no base period,
        // so Execute returns at once.
        m_nBasePeriod = -1;
        pRegisteredOn = m_pRegisteredOn;
        m_pRegisteredOn = nullptr;
    }
    // Waits for a base tick in progress, so the lock must be free.
    if (pRegisteredOn)
        pRegisteredOn->RemoveTimer(this, false);
}

// Rounds up to a multiple of 10, with 10 as the minimum for small, zero and negative periods: 11
// becomes 20, 20 stays 20 and 25 becomes 30. Multiples of 10 keep the common divisor in
// UpdateBasePeriod at 10 or more.
int32_t CTimerSerializer::RoundPeriod(int32_t periodMs)
{
    if (periodMs <= 10)
        return 10;
    // The largest multiple of 10 that fits caps huge periods instead of overflowing.
    constexpr int32_t kMaxPeriod = std::numeric_limits<int32_t>::max() / 10 * 10;
    if (periodMs > kMaxPeriod)
        return kMaxPeriod;
    return (periodMs + 9) / 10 * 10;
}

// One base tick. The lock stays held while the commands run, so a RemoveTimer from another thread
// waits for the whole walk and can then delete its command.
void CTimerSerializer::Execute()
{
    CAutoLock lock(m_Lock);
    // Taken once for the whole walk: a command may add or remove timers and so change
    // m_nBasePeriod, but the time this tick stands for remains the old base.
    const int32_t base = m_nBasePeriod;
    if (base <= 0)
        return;
    // Walk next lives in the object, so that a command removing timers during the walk is safe.
    m_WalkNext = m_Entries.begin();
    while (m_WalkNext != m_Entries.end())
    {
        TEntries::iterator it = m_WalkNext++;
        it->accumulated += base;
        if (it->accumulated >= it->period)
        {
            // Any excess is dropped. With timers of 10 and 40, one tick leaves the second at 10;
            // if the first is then removed, the base becomes 40, and the next tick reaches 50,
            // fires and restarts from 0, not from 10.
            it->accumulated = 0;
            // The entry may be gone once the command returns: nothing reads it afterwards.
            it->pCommand->Execute();
        }
    }
    m_WalkNext = m_Entries.end();
}

// Recomputes the base as the greatest common divisor of the periods: 40 and 60 give 20, so they
// fire on every second and third tick. gcd(0, x) is x, which makes 0 the right start. Without
// entries the base is -1, which SyncRegistration takes as a reason to unregister. The caller holds
// m_Lock and calls SyncRegistration afterwards.
void CTimerSerializer::UpdateBasePeriod()
{
    const int32_t oldBase = m_nBasePeriod;
    int32_t base = 0;
    for (const SEntry& entry : m_Entries)
        base = std::gcd(base, entry.period);
    if (m_Entries.empty())
        m_nBasePeriod = -1;
    else
        m_nBasePeriod = base < 10 ? 10 : base;

    if (m_nBasePeriod != -1 && m_nBasePeriod != oldBase && m_bEnabled)
    {
        // A new base re-registers the serializer, which its enable listeners see as off, then on.
        SetEnabledAndNotify(false);
        SetEnabledAndNotify(true);
    }
}

// Changes only the flag and tells the listeners; the provider learns of it when the caller reaches
// SyncRegistration. An off and on pair therefore causes no unregistration by itself.
void CTimerSerializer::SetEnabledAndNotify(bool bEnabled)
{
    if (m_bEnabled == bEnabled)
        return;
    m_bEnabled = bEnabled;
    m_EnableEvent.Notify();
}

// Brings the registration in line with the enabled flag, base period and target, with m_Lock held
// by the caller. A provider to be left is returned instead of being called here, because its
// RemoveTimer can wait for a tick whose Execute needs m_Lock. The caller passes it to
// FinishUnregistration after its locked block, together with the generation that was current at
// the decision.
ITimerProvider* CTimerSerializer::SyncRegistration(uint64_t& generation)
{
    ITimerProvider* pUnregisterFrom = nullptr;
    const bool bWanted = m_bEnabled && m_nBasePeriod > 0 && m_pTarget;
    if (bWanted)
    {
        if (m_pRegisteredOn != m_pTarget || m_nRegisteredPeriod != m_nBasePeriod)
        {
            if (m_pRegisteredOn && m_pRegisteredOn != m_pTarget)
                pUnregisterFrom = m_pRegisteredOn;
            // Adding a registered command again changes its period in place: no wait for a tick.
            m_pTarget->AddTimer(m_nBasePeriod, this);
            m_pRegisteredOn = m_pTarget;
            m_nRegisteredPeriod = m_nBasePeriod;
            ++m_nRegistrations;
        }
    }
    else if (m_pRegisteredOn)
    {
        pUnregisterFrom = m_pRegisteredOn;
        m_pRegisteredOn = nullptr;
        m_nRegisteredPeriod = -1;
    }
    generation = m_nRegistrations;
    return pUnregisterFrom;
}

// Completes what SyncRegistration decided. Example of the race: one thread leaves a provider at
// generation 4, another registers there again and makes it 5, then the removal here takes that new
// registration away. Since 5 differs from 4, the timer is added back. If the removal came first
// and the registration is intact, the extra AddTimer merely restarts its count.
void CTimerSerializer::FinishUnregistration(ITimerProvider* pOldTarget, uint64_t generation)
{
    if (!pOldTarget)
        return;
    pOldTarget->RemoveTimer(this, false);
    CAutoLock lock(m_Lock);
    // Another thread registered on that provider meanwhile, perhaps just before the removal above
    // took it away again: put it back.
    if (m_pRegisteredOn == pOldTarget && m_nRegistrations != generation)
    {
        pOldTarget->AddTimer(m_nRegisteredPeriod, this);
        ++m_nRegistrations;
    }
}

bool CTimerSerializer::AddTimer(int32_t periodMs, ICommand* pCommand)
{
    if (!pCommand)
        return false;
    ITimerProvider* pUnregisterFrom;
    uint64_t generation;
    {
        CAutoLock lock(m_Lock);
        const int32_t period = RoundPeriod(periodMs);
        bool bFound = false;
        // A command has at most one entry: adding it again replaces the period and starts the
        // count from zero.
        for (SEntry& entry : m_Entries)
        {
            if (entry.pCommand == pCommand)
            {
                entry.period = period;
                entry.accumulated = 0;
                bFound = true;
                break;
            }
        }
        if (!bFound)
            m_Entries.push_back(SEntry{pCommand, 0, period});
        UpdateBasePeriod();
        pUnregisterFrom = SyncRegistration(generation);
    }
    FinishUnregistration(pUnregisterFrom, generation);
    return true;
}

void CTimerSerializer::RemoveTimer(ICommand* pCommand, bool bDestroy)
{
    if (!pCommand)
        return;
    ITimerProvider* pUnregisterFrom;
    uint64_t generation;
    {
        CAutoLock lock(m_Lock);
        for (TEntries::iterator it = m_Entries.begin(); it != m_Entries.end(); ++it)
        {
            if (it->pCommand == pCommand)
            {
                // If the walk in Execute was going to visit this entry next, move it on before the
                // erase invalidates the iterator. With entries A, B and C, when A's command
                // removes B, the walk continues at C.
                if (m_WalkNext == it)
                    ++m_WalkNext;
                m_Entries.erase(it);
                break;
            }
        }
        UpdateBasePeriod();
        pUnregisterFrom = SyncRegistration(generation);
    }
    FinishUnregistration(pUnregisterFrom, generation);
    // Deleted last, when neither the entry list nor a walk on another thread can reach the
    // command. This also applies to a command that was not registered.
    if (bDestroy)
        delete pCommand;
}

void CTimerSerializer::Enable(bool bEnabled)
{
    ITimerProvider* pUnregisterFrom;
    uint64_t generation;
    {
        CAutoLock lock(m_Lock);
        if (m_bEnabled == bEnabled)
            return;
        m_bEnabled = bEnabled;
        pUnregisterFrom = SyncRegistration(generation);
        // Listeners are called with the lock held, and when disabling, before FinishUnregistration
        // has taken the timer off the provider.
        m_EnableEvent.Notify();
    }
    FinishUnregistration(pUnregisterFrom, generation);
}

bool CTimerSerializer::IsEnabled() const
{
    CAutoLock lock(m_Lock);
    return m_bEnabled;
}

// Leaves the serializer enabled even if it was disabled before. SyncRegistration runs after both
// notifications, so it sees just the final state: the same target keeps its registration, a new
// one is registered before the old one is left, and null only unregisters.
void CTimerSerializer::SetTarget(ITimerProvider* pTarget)
{
    ITimerProvider* pUnregisterFrom;
    uint64_t generation;
    {
        CAutoLock lock(m_Lock);
        SetEnabledAndNotify(false);
        m_pTarget = pTarget;
        SetEnabledAndNotify(true);
        pUnregisterFrom = SyncRegistration(generation);
    }
    FinishUnregistration(pUnregisterFrom, generation);
}

ITimerProvider* CTimerSerializer::GetTarget() const
{
    CAutoLock lock(m_Lock);
    return m_pTarget;
}

// Makes every timer wait a full period again, without touching the periods or the registration.
void CTimerSerializer::ResetCounts()
{
    CAutoLock lock(m_Lock);
    for (SEntry& entry : m_Entries)
        entry.accumulated = 0;
}

int32_t CTimerSerializer::GetBasePeriod() const
{
    CAutoLock lock(m_Lock);
    return m_nBasePeriod;
}

int32_t CTimerSerializer::GetTimersCount() const
{
    CAutoLock lock(m_Lock);
    return static_cast<int32_t>(m_Entries.size());
}

// Gives the rounded period, not the one passed to AddTimer: 25 reads back as 30. An unregistered
// command gives -1.
int32_t CTimerSerializer::GetPeriod(const ICommand* pCommand) const
{
    CAutoLock lock(m_Lock);
    for (const SEntry& entry : m_Entries)
        if (entry.pCommand == pCommand)
            return entry.period;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// CTimerWithThreadSynchronization

namespace
{

// The run posted to the target thread. It keeps the adapter alive, so a post that outlives its
// timer (or the whole threaded timer) finds the adapter detached and does nothing.
class CSynchronizedRun : public virtual ICommand
{
public:
    explicit CSynchronizedRun(std::shared_ptr<CTimerWithThreadSynchronization::CThreadSyncCommandAdapter> pAdapter)
        : m_pAdapter(std::move(pAdapter))
    {
    }

    void Execute() override { m_pAdapter->RunSynchronized(); }

private:
    std::shared_ptr<CTimerWithThreadSynchronization::CThreadSyncCommandAdapter> m_pAdapter;
};

}  // namespace

CTimerWithThreadSynchronization::CThreadSyncCommandAdapter::CThreadSyncCommandAdapter(ICommand* pCommand,
                                                                                       IThreadInvoker* pTarget)
    : m_pCommand(pCommand), m_pTarget(pTarget)
{
}

// Runs on a tick of the source and posts at most one run while the previous one is pending.
// Skipping is limited: with a limit of N, N ticks are passed over and the next one posts anyway,
// so a post that was dropped unrun cannot silence the timer for good.
void CTimerWithThreadSynchronization::CThreadSyncCommandAdapter::Execute()
{
    {
        CAutoLock lock(m_Lock);
        if (!m_bDone && m_nSkipped < kMaxSkippedTicks)
        {
            ++m_nSkipped;
            return;
        }
        // Set before posting and with the lock released again for the post: the run may start on
        // the target thread at once, and its m_bDone = true must not be overwritten from here.
        m_bDone = false;
        m_nSkipped = 0;
    }
    if (!m_pTarget || !m_pTarget->InvokeAsync(new CSynchronizedRun(shared_from_this()), 1))
    {
        // Nothing is pending when the post failed.
        CAutoLock lock(m_Lock);
        m_bDone = true;
    }
}

// Runs the command on the target thread. m_RunGuard is held throughout, so Detach from another
// thread waits for the command to finish.
void CTimerWithThreadSynchronization::CThreadSyncCommandAdapter::RunSynchronized()
{
    CAutoLock run(m_RunGuard);
    if (m_bDetached || !m_pCommand)
        return;
    {
        CAutoLock lock(m_Lock);
        // Marked done before the command runs, so a tick during a long command can already post
        // the next run.
        m_bDone = true;
    }
    m_pCommand->Execute();
}

// Once this returns, runs still queued do nothing, which is what allows the caller to delete the
// command afterwards.
void CTimerWithThreadSynchronization::CThreadSyncCommandAdapter::Detach()
{
    CAutoLock run(m_RunGuard);
    m_bDetached = true;
}

int32_t CTimerWithThreadSynchronization::CThreadSyncCommandAdapter::GetSkippedTicks() const
{
    CAutoLock lock(m_Lock);
    return m_nSkipped;
}

bool CTimerWithThreadSynchronization::CThreadSyncCommandAdapter::IsDone() const
{
    CAutoLock lock(m_Lock);
    return m_bDone;
}

CTimerWithThreadSynchronization::CTimerWithThreadSynchronization(ITimerProvider* pTickSource,
                                                                 IThreadInvoker* pTarget)
    : m_pTickSource(pTickSource), m_pTarget(pTarget)
{
    m_Adapters.rehash(16);
    m_Adapters.max_load_factor(1.0f);
}

CTimerWithThreadSynchronization::~CTimerWithThreadSynchronization()
{
    // These references keep the adapters alive after the map is cleared, so that Detach can wait
    // for running commands without holding m_Lock, which such a command may need.
    std::vector<TAdapterPtr> adapters;
    {
        CAutoLock lock(m_Lock);
        for (auto& item : m_Adapters)
        {
            if (m_pTickSource)
                m_pTickSource->RemoveTimer(item.second.get(), false);
            adapters.push_back(item.second);
        }
        m_Adapters.clear();
    }
    for (TAdapterPtr& pAdapter : adapters)
        pAdapter->Detach();
}

bool CTimerWithThreadSynchronization::AddTimer(int32_t periodMs, ICommand* pCommand)
{
    if (!pCommand || !m_pTickSource)
        return false;
    CAutoLock lock(m_Lock);
    // Adding a command again reuses its adapter. The tick source identifies timers by command
    // pointer, so it changes the period instead of starting a second timer. The map's reference
    // keeps the raw pointer handed over below valid.
    TAdapterPtr& pAdapter = m_Adapters[pCommand];
    if (!pAdapter)
        pAdapter = std::make_shared<CThreadSyncCommandAdapter>(pCommand, m_pTarget);
    return m_pTickSource->AddTimer(periodMs, pAdapter.get());
}

void CTimerWithThreadSynchronization::RemoveTimer(ICommand* pCommand, bool bDestroy)
{
    TAdapterPtr pAdapter;
    {
        CAutoLock lock(m_Lock);
        auto it = m_Adapters.find(pCommand);
        if (it != m_Adapters.end())
        {
            pAdapter = it->second;
            m_Adapters.erase(it);
            // No tick of it runs on the clock thread once this returns.
            if (m_pTickSource)
                m_pTickSource->RemoveTimer(pAdapter.get(), false);
        }
    }
    // Outside the map lock: a run in progress may add or remove timers before it ends.
    if (pAdapter)
        pAdapter->Detach();
    // Comes after Detach, so no posted run can still use the command.
    if (bDestroy)
        delete pCommand;
}

// ---------------------------------------------------------------------------------------------
// CThreadedTimer

CThreadedTimer::CThreadedTimer(IThreadInvoker* pTarget, bool bEnabled, const IHostClock* pClock)
    : m_Clock(pClock), m_Synchronizer(&m_Clock, pTarget), m_bEnabled(bEnabled)
{
    if (m_bEnabled)
        m_Clock.Start();
}

CThreadedTimer::~CThreadedTimer()
{
    // No tick may post while the synchronizer goes away.
    m_Clock.Stop();
}

bool CThreadedTimer::AddTimer(int32_t periodMs, ICommand* pCommand)
{
    return m_Synchronizer.AddTimer(periodMs, pCommand);
}

void CThreadedTimer::RemoveTimer(ICommand* pCommand, bool bDestroy)
{
    m_Synchronizer.RemoveTimer(pCommand, bDestroy);
}

// Starts or stops the clock only when the state changes. Listeners are told after m_Lock is
// released.
void CThreadedTimer::Enable(bool bEnabled)
{
    {
        CAutoLock lock(m_Lock);
        if (m_bEnabled == bEnabled)
            return;
        m_bEnabled = bEnabled;
        if (!bEnabled)
            m_Clock.Stop();
        else if (!m_Clock.IsAlive())
            m_Clock.Start();
    }
    m_EnableEvent.Notify();
}

bool CThreadedTimer::IsEnabled() const
{
    CAutoLock lock(m_Lock);
    return m_bEnabled;
}

// ---------------------------------------------------------------------------------------------
// CThreadInvokerSerializer

CThreadInvokerSerializer::CThreadInvokerSerializer(IThreadInvoker* pTarget, ITimerProvider* pTimerProvider,
                                                   int32_t refreshTimeMs)
    : m_pTimerProvider(pTimerProvider), m_pTarget(pTarget), m_nRefreshTime(refreshTimeMs)
{
}

CThreadInvokerSerializer::~CThreadInvokerSerializer()
{
    // The provider must not tick a serializer that is gone.
    if (m_bRegistered.load())
        StopTimer();
    DiscardQueued();
}

// Goes straight to the target and bypasses the queue, so it can overtake commands queued earlier
// by InvokeAsync. Without a target, an owned command is deleted here, as the caller has given it
// up.
bool CThreadInvokerSerializer::InvokeSync(ICommand* pCommand, int32_t owned)
{
    if (!m_pTarget)
    {
        if (owned == 1)
            delete pCommand;
        return false;
    }
    return m_pTarget->InvokeSync(pCommand, owned);
}

// Accepts commands whether or not the timer runs; they wait in the queue until a tick after
// StartTimer, or until DiscardQueued drops them.
bool CThreadInvokerSerializer::InvokeAsync(ICommand* pCommand, int32_t owned)
{
    if (!pCommand)
        return false;
    CAutoLock lock(m_QueueLock);
    m_Queue.emplace_back(pCommand, owned == 1);
    return true;
}

bool CThreadInvokerSerializer::IsInvokerThread()
{
    return m_pTarget && m_pTarget->IsInvokerThread();
}

void CThreadInvokerSerializer::StartTimer()
{
    // Set before registering, because Execute does nothing while the flag is false and the first
    // tick could come at once.
    m_bRegistered.store(true);
    if (m_pTimerProvider)
        m_pTimerProvider->AddTimer(m_nRefreshTime, this);
}

void CThreadInvokerSerializer::StopTimer()
{
    // Cleared first, so that a drain in progress ends after its current command and leaves the
    // rest queued.
    m_bRegistered.store(false);
    if (m_pTimerProvider)
        m_pTimerProvider->RemoveTimer(this, false);
}

// While unregistered, only the value is stored, and StartTimer uses it later.
void CThreadInvokerSerializer::SetRefreshTime(int32_t ms)
{
    if (ms == m_nRefreshTime)
        return;
    m_nRefreshTime = ms;
    if (m_bRegistered.load() && m_pTimerProvider)
    {
        m_pTimerProvider->RemoveTimer(this, false);
        m_pTimerProvider->AddTimer(ms, this);
    }
}

int32_t CThreadInvokerSerializer::GetRefreshTime() const
{
    return m_nRefreshTime;
}

// Drains the queue in order of arrival on the provider's tick. m_RunLock keeps two drains from
// overlapping.
void CThreadInvokerSerializer::Execute()
{
    CAutoLock run(m_RunLock);
    while (m_bRegistered.load())
    {
        std::list<TOwnership<ICommand>> item;
        {
            CAutoLock lock(m_QueueLock);
            if (m_Queue.empty())
                break;
            // Moves the list node out, so the command runs without m_QueueLock. It may call
            // InvokeAsync itself, and what it adds is run in this same drain.
            item.splice(item.begin(), m_Queue, m_Queue.begin());
        }
        if (ICommand* pCommand = item.front().Get())
            pCommand->Execute();
        // Leaving the scope deletes an owned command.
    }
}

void CThreadInvokerSerializer::DiscardQueued()
{
    // Declared before the locks and so destroyed after they are released: destructors of owned
    // commands run without either lock held. Taking m_RunLock first waits for a drain on another
    // thread.
    std::list<TOwnership<ICommand>> discarded;
    CAutoLock run(m_RunLock);
    {
        CAutoLock lock(m_QueueLock);
        discarded.swap(m_Queue);
    }
}

// ---------------------------------------------------------------------------------------------
// CTimerCommandAdapter

CTimerCommandAdapter::CTimerCommandAdapter(ITimerProvider* pTimerProvider, ICommand* pCommand, bool bOwned)
    : m_pTimerProvider(pTimerProvider), m_Command(pCommand, bOwned)
{
    m_pTick = new TCommand<CTimerCommandAdapter>(this, &CTimerCommandAdapter::OnTimer);
    if (m_pTimerProvider)
        m_pTimerProvider->AddTimer(m_nRefreshTime, m_pTick);
}

// The tick object belongs to this adapter: the provider deletes it on removal, or the adapter does
// when there is no provider.
CTimerCommandAdapter::~CTimerCommandAdapter()
{
    if (m_pTimerProvider)
        m_pTimerProvider->RemoveTimer(m_pTick, true);
    else
        delete m_pTick;
}

// Only records the request. Five calls between two ticks lead to one run of the command, on the
// next tick.
void CTimerCommandAdapter::Execute()
{
    m_bDirty.store(true);
}

void CTimerCommandAdapter::OnTimer()
{
    // The enabled check comes first, so a request made while disabled stays recorded. The flag is
    // cleared before the command runs, so a request made during the run is served by the next
    // tick.
    if (!m_bEnabled.load() || !m_bDirty.exchange(false))
        return;
    if (ICommand* pCommand = m_Command.Get())
        pCommand->Execute();
}

// Replaces the tick object, since removal destroys the old one. A pending request survives,
// because m_bDirty lives in the adapter.
void CTimerCommandAdapter::SetRefreshTime(int32_t ms)
{
    if (m_pTimerProvider)
        m_pTimerProvider->RemoveTimer(m_pTick, true);
    else
        delete m_pTick;
    m_pTick = new TCommand<CTimerCommandAdapter>(this, &CTimerCommandAdapter::OnTimer);
    if (m_pTimerProvider)
        m_pTimerProvider->AddTimer(ms, m_pTick);
    m_nRefreshTime = ms;
}

int32_t CTimerCommandAdapter::GetRefreshTime() const
{
    return m_nRefreshTime;
}

}  // namespace Tarsk::System
