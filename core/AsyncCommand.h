#pragma once
// A command that runs its inner command later: executing it posts the inner command to a thread invoker
// and returns at once (a button's click handler can close the window that holds the button this way).
// Calls still queued when the asynchronous command is deleted are dropped unrun, so the inner command
// may go with it.

#include <cstdint>
#include <memory>

#include "core/Command.h"
#include "core/ThreadInvoker.h"

namespace Tarsk::System
{

template <class T>
class TAsyncCommand : public virtual Core::ICommand
{
public:
    typedef void (T::*TMemberFunction)();

    // Neither is owned; the invoker may be null (then nothing is posted).
    TAsyncCommand(IThreadInvoker* pInvoker, T* pTarget, TMemberFunction pFunction)
        : m_pInvoker(pInvoker), m_Inner(pTarget, pFunction), m_pAlive(std::make_shared<bool>(true))
    {
    }
    ~TAsyncCommand() override { *m_pAlive = false; }

    TAsyncCommand(const TAsyncCommand&) = delete;
    TAsyncCommand& operator=(const TAsyncCommand&) = delete;

    void Execute() override { Post(); }
    // False when there is no invoker or it refused the call.
    bool Post()
    {
        if (!m_pInvoker)
            return false;
        return m_pInvoker->InvokeAsync(new CPosted(m_Inner, m_pAlive), 1);
    }

    void SetInvoker(IThreadInvoker* pInvoker) { m_pInvoker = pInvoker; }
    IThreadInvoker* GetInvoker() const { return m_pInvoker; }

private:
    class CPosted : public virtual Core::ICommand
    {
    public:
        CPosted(Core::TCommand<T>& inner, const std::shared_ptr<bool>& alive) : m_Inner(inner), m_pAlive(alive) {}
        void Execute() override
        {
            if (*m_pAlive)
                m_Inner.Execute();
        }

    private:
        Core::TCommand<T>& m_Inner;
        std::shared_ptr<bool> m_pAlive;
    };

    IThreadInvoker* m_pInvoker;
    Core::TCommand<T> m_Inner;
    std::shared_ptr<bool> m_pAlive;
};

}  // namespace Tarsk::System
