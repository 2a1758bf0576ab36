/*
 * Implements two events on a mutex, a condition and a flag, sharing one wait loop. CEvent keeps
 * its flag set until Reset and wakes all waiters, while CWaitableEvent clears the flag as a wait
 * succeeds, so one Set serves one waiter. Both change and read the flag only under the mutex,
 * which the condition releases while a waiter sleeps.
 */
#include "core/WaitableEvent.h"

#include <cerrno>

namespace Tarsk::System
{

namespace
{

constexpr long kNanosecondsPerSecond = 1000000000L;

// Waits on the condition until the flag is set or, for a timed wait, the deadline passes.
// The caller holds the mutex. A wake-up without a set never ends the wait early.
bool WaitForFlag(pthread_cond_t& condition, pthread_mutex_t& mutex, const bool& bSignaled, int32_t milliseconds)
{
    // Any negative time waits without a deadline.
    if (milliseconds < 0)
    {
        while (!bSignaled)
        {
            if (pthread_cond_wait(&condition, &mutex) != 0)
                return false;
        }
        return true;
    }

    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // The deadline is absolute and computed once, so spurious wake-ups do not lengthen the wait.
    // It uses the wall clock because the condition does.
    const timespec deadline = ComputeWaitDeadline(now, milliseconds);
    while (!bSignaled)
    {
        const int result = pthread_cond_timedwait(&condition, &mutex, &deadline);
        if (result == ETIMEDOUT)
            break;
        if (result != 0)
            return false;
    }
    return true;
}

void InitPrimitives(pthread_cond_t& condition, pthread_mutex_t& mutex)
{
    // Defaults: the condition waits against the wall clock, the mutex is plain.
    pthread_cond_init(&condition, nullptr);
    pthread_mutex_init(&mutex, nullptr);
}

void DestroyPrimitives(pthread_cond_t& condition, pthread_mutex_t& mutex)
{
    pthread_cond_destroy(&condition);
    pthread_mutex_destroy(&mutex);
}

}  // namespace

// Adds the wait to the time and carries full seconds: 10 s 700000000 ns plus 1500 ms gives 11 s
// 1200000000 ns, then 12 s 200000000 ns. The carry is needed because pthread_cond_timedwait
// rejects nanoseconds of a full second or more. Zero or less returns the time unchanged.
timespec ComputeWaitDeadline(const timespec& now, int32_t milliseconds)
{
    timespec deadline = now;
    if (milliseconds <= 0)
        return deadline;
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= kNanosecondsPerSecond)
    {
        deadline.tv_sec += deadline.tv_nsec / kNanosecondsPerSecond;
        deadline.tv_nsec %= kNanosecondsPerSecond;
    }
    return deadline;
}

CEvent::CEvent(bool bSignaled) : m_bSignaled(bSignaled)
{
    InitPrimitives(m_Condition, m_Mutex);
}

CEvent::~CEvent()
{
    DestroyPrimitives(m_Condition, m_Mutex);
}

bool CEvent::Wait(int32_t milliseconds)
{
    pthread_mutex_lock(&m_Mutex);
    const bool bResult = WaitForFlag(m_Condition, m_Mutex, m_bSignaled, milliseconds);
    pthread_mutex_unlock(&m_Mutex);
    return bResult;
}

bool CEvent::Set()
{
    pthread_mutex_lock(&m_Mutex);
    // Set under the mutex, so a waiter cannot miss it between testing the flag and falling asleep.
    m_bSignaled = true;
    const bool bResult = pthread_cond_broadcast(&m_Condition) == 0;
    pthread_mutex_unlock(&m_Mutex);
    return bResult;
}

bool CEvent::Reset()
{
    pthread_mutex_lock(&m_Mutex);
    // A waiter woken by Set that has not yet retaken the mutex finds the flag cleared and keeps
    // waiting.
    m_bSignaled = false;
    pthread_mutex_unlock(&m_Mutex);
    return true;
}

bool CEvent::IsSet() const
{
    pthread_mutex_lock(&m_Mutex);
    const bool bSignaled = m_bSignaled;
    pthread_mutex_unlock(&m_Mutex);
    return bSignaled;
}

CWaitableEvent::CWaitableEvent(bool bSignaled) : m_bSignaled(bSignaled)
{
    InitPrimitives(m_Condition, m_Mutex);
}

CWaitableEvent::~CWaitableEvent()
{
    DestroyPrimitives(m_Condition, m_Mutex);
}

bool CWaitableEvent::Wait(int32_t milliseconds)
{
    pthread_mutex_lock(&m_Mutex);
    const bool bResult = WaitForFlag(m_Condition, m_Mutex, m_bSignaled, milliseconds);
    // A failed platform wait must not swallow a set meant for another waiter.
    if (bResult)
        m_bSignaled = false;
    pthread_mutex_unlock(&m_Mutex);
    return bResult;
}

bool CWaitableEvent::Set()
{
    pthread_mutex_lock(&m_Mutex);
    m_bSignaled = true;
    // Waking one waiter is enough, since the first to return clears the flag. Repeated sets before
    // a wait merge into one.
    const bool bResult = pthread_cond_signal(&m_Condition) == 0;
    pthread_mutex_unlock(&m_Mutex);
    return bResult;
}

bool CWaitableEvent::IsSet() const
{
    pthread_mutex_lock(&m_Mutex);
    const bool bSignaled = m_bSignaled;
    pthread_mutex_unlock(&m_Mutex);
    return bSignaled;
}

}  // namespace Tarsk::System
