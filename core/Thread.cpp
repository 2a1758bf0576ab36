#include "core/Thread.h"

#include <time.h>

#include <algorithm>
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
    std::lock_guard<std::mutex> lock(m_Guard);
    // Nobody will join it any more: let the platform reclaim it when it ends.
    if (m_bHasHandle && !m_bJoining)
        pthread_detach(m_Handle);
    m_bHasHandle = false;
}

bool CThread::Start()
{
    std::lock_guard<std::mutex> lock(m_Guard);
    // Never replace a handle that another caller is joining.
    if (m_bJoining)
        return false;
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
    std::lock_guard<std::mutex> lock(m_Guard);
    return m_bHasHandle && pthread_cancel(m_Handle) == 0;
}

bool CThread::IsCurrentThread() const
{
    std::lock_guard<std::mutex> lock(m_Guard);
    return m_bHasHandle && pthread_equal(m_Handle, pthread_self());
}

bool CThread::Join(int32_t milliseconds)
{
    const auto deadline = std::chrono::system_clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    std::unique_lock<std::mutex> lock(m_Guard);
    // The thread itself can never see its own end; checked before waiting for another joiner,
    // who may be waiting for this very thread.
    if (m_bHasHandle && pthread_equal(m_Handle, pthread_self()))
        return false;
    while (m_bJoining)
    {
        if (milliseconds < 0)
            m_JoinEnded.wait(lock);
        else if (m_JoinEnded.wait_until(lock, deadline) == std::cv_status::timeout && m_bJoining)
            return false;
    }
    if (!m_bHasHandle)
        return true;
    const pthread_t handle = m_Handle;
    m_bJoining = true;
    lock.unlock();

    int result;
    if (milliseconds < 0)
        result = pthread_join(handle, nullptr);
    else
    {
        const auto sinceEpoch = deadline.time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
        timespec absolute;
        absolute.tv_sec = static_cast<time_t>(seconds.count());
        absolute.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count());
        result = pthread_timedjoin_np(handle, nullptr, &absolute);
    }

    lock.lock();
    m_bJoining = false;
    if (result == 0)
        m_bHasHandle = false;
    m_JoinEnded.notify_all();
    return result == 0;
}

pthread_t CThread::GetHandle() const
{
    std::lock_guard<std::mutex> lock(m_Guard);
    return m_Handle;
}

bool CThread::HasHandle() const
{
    std::lock_guard<std::mutex> lock(m_Guard);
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
