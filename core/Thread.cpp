#include "core/Thread.h"

#include <time.h>

#include <cerrno>
#include <chrono>

namespace Tarsk::System
{

namespace
{

// What the new thread needs; copied so that the thread never reads its CThread object.
struct SStartRecord
{
    TThreadProcedure pProcedure;
    void* pArgument;
};

void* ThreadEntry(void* pRecord)
{
    SStartRecord record = *static_cast<SStartRecord*>(pRecord);
    delete static_cast<SStartRecord*>(pRecord);
    if (record.pProcedure && record.pArgument)
        record.pProcedure(record.pArgument);
    return nullptr;
}

}  // namespace

CThread::CThread(TThreadProcedure pProcedure, void* pArgument, bool bStart)
    : m_pProcedure(pProcedure), m_pArgument(pArgument)
{
    if (bStart)
        Start();
}

CThread::~CThread()
{
    m_pProcedure = nullptr;
    m_pArgument = nullptr;
    Tarsk::Core::CAutoLock lock(m_Guard);
    // Nobody will join it any more: let the platform reclaim it when it ends.
    if (m_bHasHandle)
        pthread_detach(m_Handle);
    m_bHasHandle = false;
}

bool CThread::Start()
{
    // Never replace a handle that another caller is joining.
    std::unique_lock<std::timed_mutex> joinLock(m_JoinMutex, std::try_to_lock);
    if (!joinLock.owns_lock())
        return false;
    Tarsk::Core::CAutoLock lock(m_Guard);
    if (m_bHasHandle)
    {
        // An ended but unjoined thread is reaped; a running one keeps its place.
        if (pthread_tryjoin_np(m_Handle, nullptr) != 0)
            return false;
        m_bHasHandle = false;
    }
    SStartRecord* pRecord = new SStartRecord{m_pProcedure, m_pArgument};
    pthread_t handle;
    if (pthread_create(&handle, nullptr, &ThreadEntry, pRecord) != 0)
    {
        delete pRecord;
        return false;
    }
    m_Handle = handle;
    m_bHasHandle = true;
    return true;
}

bool CThread::Cancel()
{
    Tarsk::Core::CAutoLock lock(m_Guard);
    return m_bHasHandle && pthread_cancel(m_Handle) == 0;
}

bool CThread::IsCurrentThread() const
{
    Tarsk::Core::CAutoLock lock(m_Guard);
    return m_bHasHandle && pthread_equal(m_Handle, pthread_self());
}

bool CThread::Join(int32_t milliseconds)
{
    // The thread itself can never see its own end; checked first, as another joiner may hold the
    // join mutex until this thread ends.
    if (IsCurrentThread())
        return false;
    std::unique_lock<std::timed_mutex> joinLock(m_JoinMutex, std::defer_lock);
    const auto start = std::chrono::steady_clock::now();
    if (milliseconds < 0)
        joinLock.lock();
    else if (!joinLock.try_lock_until(start + std::chrono::milliseconds(milliseconds)))
        return false;

    pthread_t handle;
    {
        Tarsk::Core::CAutoLock lock(m_Guard);
        if (!m_bHasHandle)
            return true;
        if (pthread_equal(m_Handle, pthread_self()))
            return false;
        handle = m_Handle;
    }

    int result;
    if (milliseconds < 0)
        result = pthread_join(handle, nullptr);
    else
    {
        // The deadline is taken on the monotonic clock so that wall-clock jumps do not matter.
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        const int64_t left = spent < milliseconds ? milliseconds - spent : 0;
        deadline.tv_sec += left / 1000;
        deadline.tv_nsec += (left % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L)
        {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        result = pthread_clockjoin_np(handle, nullptr, CLOCK_MONOTONIC, &deadline);
    }
    if (result != 0)
        return false;

    Tarsk::Core::CAutoLock lock(m_Guard);
    m_bHasHandle = false;
    return true;
}

pthread_t CThread::GetHandle() const
{
    Tarsk::Core::CAutoLock lock(m_Guard);
    return m_Handle;
}

bool CThread::HasHandle() const
{
    Tarsk::Core::CAutoLock lock(m_Guard);
    return m_bHasHandle;
}

CCommandThread::CCommandThread(Tarsk::Core::ICommand* pCommand, bool bOwned, bool bStart)
    : CThread(&CCommandThread::Run, this, false), m_Body(pCommand, bOwned)
{
    // Started only here, once the body is in place.
    if (bStart)
        Start();
}

CCommandThread::~CCommandThread() {}

void CCommandThread::Run(void* pArgument)
{
    CCommandThread* pThis = static_cast<CCommandThread*>(pArgument);
    if (Tarsk::Core::ICommand* pCommand = pThis->m_Body.Get())
        pCommand->Execute();
}

}  // namespace Tarsk::System
