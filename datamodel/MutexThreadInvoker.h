#pragma once
// The invoker of objects shared between threads that have no thread of their own: every command runs at
// once on the calling thread while the invoker's recursive mutex is held. Its mutex doubles as the
// external lock of the objects it serves.

#include <cstdint>

#include "core/CriticalSection.h"
#include "core/ThreadInvoker.h"

namespace Tarsk::System
{

class CMutexThreadInvoker : public virtual IThreadInvoker
{
public:
    CMutexThreadInvoker() = default;
    ~CMutexThreadInvoker() override = default;

    CMutexThreadInvoker(const CMutexThreadInvoker&) = delete;
    CMutexThreadInvoker& operator=(const CMutexThreadInvoker&) = delete;

    // Lock, run, unlock, then delete the command when owned = 1. False only for a null command.
    bool InvokeSync(Tarsk::Core::ICommand* pCommand, int32_t owned) override;
    // Never defers: the same as InvokeSync. A command invoked from within another one runs at once, as the
    // mutex is recursive.
    bool InvokeAsync(Tarsk::Core::ICommand* pCommand, int32_t owned) override;
    // Every thread may call in.
    bool IsInvokerThread() override { return true; }

    Tarsk::Core::ILock& GetLock() { return m_Lock; }

private:
    CCriticalSection m_Lock;
};

}  // namespace Tarsk::System
