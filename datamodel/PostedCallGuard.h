#pragma once
// Lets an object queue calls of its own member functions on another thread's invoker without a queued call
// ever running against the object after it is gone. Each queued call is a small command owned by the
// invoker that shares the guard's state; the object's tear-down closes the guard, and calls still queued
// then do nothing when they run (or are simply deleted when the invoker drops them).

#include <atomic>
#include <memory>

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/Lock.h"
#include "core/ThreadInvoker.h"

namespace Tarsk::DataModel
{

class CPostedCallGuard
{
public:
    CPostedCallGuard() : m_state(std::make_shared<SState>()) {}
    ~CPostedCallGuard() { Close(); }

    CPostedCallGuard(const CPostedCallGuard&) = delete;
    CPostedCallGuard& operator=(const CPostedCallGuard&) = delete;

    // Queues target->*function on the invoker; false when the invoker refused it or the guard is closed.
    // Takes no lock: it is called from inside other threads' notifications, which must never wait for a
    // queued call that may itself be waiting for that thread.
    template <class T>
    bool Post(System::IThreadInvoker* invoker, T* target, void (T::*function)())
    {
        if (!invoker || !IsOpen())
            return false;
        return invoker->InvokeAsync(new TPostedCall<T>(m_state, target, function), 1);
    }

    // From now on queued calls do nothing. Waits for a queued call that runs on another thread right now,
    // so that the object may be torn down as soon as this returns.
    void Close()
    {
        Core::CAutoLock lock(m_state->lock);
        m_state->open.store(false);
    }

    bool IsOpen() const { return m_state->open.load(); }

private:
    struct SState
    {
        System::CCriticalSection lock;  // held while a queued call runs
        std::atomic<bool> open{true};
    };

    template <class T>
    class TPostedCall : public virtual Core::ICommand
    {
    public:
        TPostedCall(std::shared_ptr<SState> state, T* target, void (T::*function)())
            : m_state(std::move(state)), m_target(target), m_function(function)
        {
        }

        void Execute() override
        {
            Core::CAutoLock lock(m_state->lock);
            if (m_state->open.load())
                (m_target->*m_function)();
        }

    private:
        std::shared_ptr<SState> m_state;
        T* m_target;
        void (T::*m_function)();
    };

    std::shared_ptr<SState> m_state;
};

}  // namespace Tarsk::DataModel
