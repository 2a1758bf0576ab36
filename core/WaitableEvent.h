#pragma once

#include <pthread.h>
#include <time.h>

#include <cstdint>

namespace Tarsk::System
{

// Absolute wall-clock deadline: now plus the milliseconds, nanoseconds carried into the seconds.
timespec ComputeWaitDeadline(const timespec& now, int32_t milliseconds);

// An event that stays set until it is reset; a set releases every waiter.
class CEvent
{
public:
    explicit CEvent(bool bSignaled = false);
    virtual ~CEvent();

    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Negative milliseconds wait until set. A timed wait answers true on a set and on a time-out
    // alike; false only when the platform wait fails. Waiting never clears the event.
    bool Wait(int32_t milliseconds);
    bool Set();
    bool Reset();
    bool IsSet() const;

private:
    pthread_cond_t m_Condition;
    mutable pthread_mutex_t m_Mutex;
    bool m_bSignaled;
};

// An event that releases one wait per set: the released wait clears it.
class CWaitableEvent
{
public:
    explicit CWaitableEvent(bool bSignaled = false);
    virtual ~CWaitableEvent();

    CWaitableEvent(const CWaitableEvent&) = delete;
    CWaitableEvent& operator=(const CWaitableEvent&) = delete;

    // Same answers as CEvent::Wait; a wait that sees the event set clears it.
    bool Wait(int32_t milliseconds);
    bool Set();
    bool IsSet() const;

private:
    pthread_cond_t m_Condition;
    mutable pthread_mutex_t m_Mutex;
    bool m_bSignaled;
};

}  // namespace Tarsk::System
