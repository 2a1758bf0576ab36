#include "core/MessageLoop.h"

#include <algorithm>
#include <limits>

#include "core/TimerSerializer.h"

namespace Tarsk::System
{

using Tarsk::Core::CAutoLock;
using Tarsk::Core::ICommand;
using Tarsk::Core::TCommand;

CMessageLoop::CMessageLoop(const IHostClock* pClock)
    : m_pClock(pClock ? pClock : CHostClock::GetDefault()),
      m_LoopThread(new TCommand<CMessageLoop>(this, &CMessageLoop::Body), true, false),
      m_pTimerSerializer(nullptr)
{
    m_Timers.rehash(16);
    m_Timers.max_load_factor(1.0f);
    m_pTimerSerializer = new CTimerSerializer(this);
}

CMessageLoop::~CMessageLoop()
{
    Stop();

    // The serializer unregisters its base timer from this loop, so it goes before the timers.
    delete m_pTimerSerializer;
    m_pTimerSerializer = nullptr;

    std::list<SQueuedItem> queue;
    {
        CAutoLock lock(m_QueueLock);
        queue.swap(m_Queue);
        m_bServing = false;
    }
    for (SQueuedItem& item : queue)
        DropItem(item);

    CAutoLock lock(m_TimerLock);
    m_Timers.clear();
    m_DueTimers.clear();
}

bool CMessageLoop::Start()
{
    if (IsInvokerThread())
        return true;
    std::lock_guard<std::mutex> startStop(m_StartStopMutex);
    if (m_bAlive.load() && m_bRun.load())
        return true;
    // A loop stopped from inside one of its commands may still be on its way out.
    m_LoopThread.Join(-1);
    m_bRun.store(true);
    if (!m_LoopThread.Start())
    {
        m_bRun.store(false);
        return false;
    }
    m_StartedEvent.Wait(-1);
    return true;
}

void CMessageLoop::Stop()
{
    m_bRun.store(false);
    m_WakeEvent.Set();
    if (IsInvokerThread())
        return;
    std::lock_guard<std::mutex> startStop(m_StartStopMutex);
    // Joined even when the body has already left: its thread may still be unwinding.
    m_LoopThread.Join(-1);
}

int32_t CMessageLoop::GetQueuedCount()
{
    CAutoLock lock(m_QueueLock);
    return static_cast<int32_t>(m_Queue.size());
}

bool CMessageLoop::IsInvokerThread()
{
    return m_LoopThreadId.load() == std::this_thread::get_id();
}

void CMessageLoop::DropItem(SQueuedItem& item)
{
    if (item.owned == 1)
        delete item.pCommand;
    if (item.pCompletion)
    {
        item.pCompletion->bRan = false;
        item.pCompletion->event.Set();
    }
}

bool CMessageLoop::InvokeSync(ICommand* pCommand, int32_t owned)
{
    if (!pCommand)
        return false;
    if (IsInvokerThread())
    {
        pCommand->Execute();
        if (owned == 1)
            delete pCommand;
        return true;
    }

    SCompletion completion;
    {
        CAutoLock lock(m_QueueLock);
        if (!m_bServing)
        {
            // Nobody would ever run it: fail instead of waiting forever.
            if (owned == 1)
                delete pCommand;
            return false;
        }
        m_Queue.push_front(SQueuedItem{pCommand, owned, &completion});
    }
    m_WakeEvent.Set();
    completion.event.Wait(-1);
    return completion.bRan;
}

bool CMessageLoop::InvokeAsync(ICommand* pCommand, int32_t owned)
{
    if (!pCommand)
        return false;
    {
        CAutoLock lock(m_QueueLock);
        m_Queue.push_back(SQueuedItem{pCommand, owned, nullptr});
    }
    m_WakeEvent.Set();
    return true;
}

bool CMessageLoop::AddTimer(int32_t periodMs, ICommand* pCommand)
{
    if (!pCommand)
        return false;
    {
        CAutoLock lock(m_TimerLock);
        TTimerEntryPtr& pEntry = m_Timers[pCommand];
        if (!pEntry)
        {
            pEntry = std::make_shared<STimerEntry>(m_pClock);
            pEntry->pCommand = pCommand;
        }
        else if (pEntry->bDue)
        {
            m_DueTimers.remove(pEntry);
            pEntry->bDue = false;
        }
        // Updated under the timer lock only, so that changing the period of a timer that is
        // running right now does not wait for its command.
        pEntry->periodTicks = pEntry->watch.MillisecondsToTicks(std::max(periodMs, 0));
        pEntry->watch.Start();
    }
    return m_WakeEvent.Set();
}

void CMessageLoop::RemoveTimer(ICommand* pCommand, bool bDestroy)
{
    if (!pCommand)
        return;
    TTimerEntryPtr pEntry;
    {
        CAutoLock lock(m_TimerLock);
        auto it = m_Timers.find(pCommand);
        if (it != m_Timers.end())
        {
            pEntry = it->second;
            m_Timers.erase(it);
            if (pEntry->bDue)
            {
                m_DueTimers.remove(pEntry);
                pEntry->bDue = false;
            }
        }
    }
    if (pEntry)
    {
        // Waits for a run in progress (at once when called from inside that run), without the
        // timer lock so that the command may still use this loop's timers meanwhile. A run that
        // was about to start sees the mark and skips the command.
        CAutoLock guard(pEntry->guard);
        pEntry->bRemoved = true;
    }
    if (bDestroy)
        delete pCommand;
}

bool CMessageLoop::RunNextQueued()
{
    SQueuedItem item;
    {
        CAutoLock lock(m_QueueLock);
        if (m_Queue.empty())
            return false;
        item = m_Queue.front();
        m_Queue.pop_front();
    }
    item.pCommand->Execute();
    if (item.owned == 1)
        delete item.pCommand;
    if (item.pCompletion)
    {
        item.pCompletion->bRan = true;
        item.pCompletion->event.Set();
    }
    return true;
}

bool CMessageLoop::RunNextDueTimer()
{
    TTimerEntryPtr pEntry;
    {
        CAutoLock lock(m_TimerLock);
        if (m_DueTimers.empty())
            return false;
        pEntry = std::move(m_DueTimers.front());
        m_DueTimers.pop_front();
        pEntry->bDue = false;
        // The next period counts from the start of this run.
        pEntry->watch.Start();
    }
    CAutoLock guard(pEntry->guard);
    if (!pEntry->bRemoved)
        pEntry->pCommand->Execute();
    return true;
}

int32_t CMessageLoop::ScanTimers()
{
    if (m_Timers.empty())
        return -1;
    // One reading serves every entry.
    const uint64_t now = m_pClock->GetTicks();
    uint64_t nearest = std::numeric_limits<uint64_t>::max();
    for (auto& timer : m_Timers)
    {
        STimerEntry* pEntry = timer.second.get();
        const uint64_t elapsed = pEntry->watch.GetElapsedTicksAt(now);
        uint64_t remaining = elapsed < pEntry->periodTicks ? pEntry->periodTicks - elapsed : 0;
        if (remaining == 0 && !pEntry->bDue)
        {
            // Frozen until it has run, so that it cannot fall due twice.
            pEntry->watch.ResetAt(now);
            pEntry->bDue = true;
            m_DueTimers.push_back(timer.second);
        }
        if (pEntry->bDue)
            remaining = 0;
        nearest = std::min(nearest, remaining);
    }
    if (!m_DueTimers.empty())
        return 0;
    // Rounded down: a timer less than a millisecond away is waited for with 0.
    CPreciseCPUWatch converter(m_pClock);
    const int64_t ms = converter.TicksToMilliseconds(nearest);
    return static_cast<int32_t>(std::min<int64_t>(ms, std::numeric_limits<int32_t>::max()));
}

void CMessageLoop::EndServing()
{
    std::list<SQueuedItem> waiting;
    {
        CAutoLock lock(m_QueueLock);
        m_bServing = false;
        for (auto it = m_Queue.begin(); it != m_Queue.end();)
        {
            if (it->pCompletion)
            {
                waiting.push_back(*it);
                it = m_Queue.erase(it);
            }
            else
                ++it;
        }
    }
    for (SQueuedItem& item : waiting)
        DropItem(item);
}

void CMessageLoop::Body()
{
    {
        CAutoLock lock(m_QueueLock);
        m_bServing = true;
    }
    m_LoopThreadId.store(std::this_thread::get_id());
    m_bAlive.store(true);
    m_StartedEvent.Set();

    while (m_bRun.load())
    {
        m_WakeEvent.Wait(m_nWaitTimeout);

        bool bFound;
        do
        {
            if (!m_bRun.load())
                break;
            // One queued command, then one due timer, as long as there is either.
            bFound = RunNextQueued();
            bFound = RunNextDueTimer() || bFound;
        } while (bFound);

        if (!m_bRun.load())
            break;
        CAutoLock lock(m_TimerLock);
        m_nWaitTimeout = ScanTimers();
    }

    // Synchronous callers left in the queue would otherwise wait for a loop that is gone.
    EndServing();
    m_StartedEvent.Reset();
    m_LoopThreadId.store(std::thread::id());
    m_bAlive.store(false);
}

CMessageLoopThread::CMessageLoopThread(const IHostClock* pClock) : CMessageLoop(pClock)
{
    Start();
}

}  // namespace Tarsk::System
