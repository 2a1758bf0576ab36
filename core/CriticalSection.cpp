#include "core/CriticalSection.h"

namespace Tarsk::System
{

CCriticalSection::CCriticalSection()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    // Priority inheritance is not available everywhere; a plain recursive mutex still guards correctly.
    const bool bInherit = pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT) == 0;
    if (pthread_mutex_init(&m_Mutex, &attr) != 0 && bInherit)
    {
        pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_NONE);
        pthread_mutex_init(&m_Mutex, &attr);
    }
    pthread_mutexattr_destroy(&attr);
}

CCriticalSection::~CCriticalSection()
{
    pthread_mutex_destroy(&m_Mutex);
}

void CCriticalSection::Lock()
{
    pthread_mutex_lock(&m_Mutex);
}

void CCriticalSection::Unlock()
{
    // A recursive mutex refuses (EPERM) an unlock by a thread that does not hold it.
    pthread_mutex_unlock(&m_Mutex);
}

bool CCriticalSection::TryLock()
{
    return pthread_mutex_trylock(&m_Mutex) == 0;
}

}  // namespace Tarsk::System
