#pragma once

#include <cstdint>

#include "core/Command.h"

namespace Tarsk::System
{

// Hands commands to the thread behind the invoker. With owned = 1 the invoker deletes the command
// after running it (or when it has to drop it unrun).
class IThreadInvoker
{
public:
    // Runs the command on the invoker's thread and returns once it has run; true when it ran.
    virtual bool InvokeSync(Tarsk::Core::ICommand* pCommand, int32_t owned) = 0;
    // Queues the command and returns at once; true when it was queued.
    virtual bool InvokeAsync(Tarsk::Core::ICommand* pCommand, int32_t owned) = 0;
    // True when the caller runs on the invoker's thread.
    virtual bool IsInvokerThread() = 0;
    virtual ~IThreadInvoker() {}
};

}  // namespace Tarsk::System
