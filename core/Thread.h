#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/Command.h"
#include "core/Ownership.h"

namespace Tarsk::System
{

typedef void (*TThreadProcedure)(void* pArgument);

// A platform thread that runs one procedure with one argument.
class CThread
{
public:
    CThread(TThreadProcedure pProcedure, void* pArgument, bool bStart);
    // Forgets the procedure; a thread still running is detached, never stopped or joined.
    virtual ~CThread();

    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Creates the platform thread with default attributes. False when it could not be created, or
    // when a thread started earlier is still running (it has to be joined first).
    virtual bool Start();
    // Asks the platform to cancel the thread; unused by the framework.
    virtual bool Cancel();
    virtual bool IsCurrentThread() const;
    // Waits for the thread to end: forever for a negative value, otherwise at most that many
    // milliseconds. True when the thread has ended (or none was running); false on time-out or
    // when called from the thread itself.
    virtual bool Join(int32_t milliseconds);
    // The platform handle; only meaningful while HasHandle is true.
    virtual pthread_t GetHandle() const;
    bool HasHandle() const;

private:
    TThreadProcedure m_pProcedure;
    void* m_pArgument;
    mutable std::mutex m_Guard;  // guards the handle and the joining flag
    std::condition_variable m_JoinEnded;
    pthread_t m_Handle{};
    bool m_bHasHandle = false;
    // Only one caller joins at a time; pthread allows one join per thread.
    bool m_bJoining = false;
};

// A thread whose procedure runs one command once.
class CCommandThread : public CThread
{
public:
    CCommandThread(Tarsk::Core::ICommand* pCommand, bool bOwned, bool bStart);
    // Deletes an owned body. The thread must have ended.
    ~CCommandThread() override;

private:
    static void Run(void* pArgument);

    Tarsk::Core::TOwnership<Tarsk::Core::ICommand> m_Body;
};

}  // namespace Tarsk::System
