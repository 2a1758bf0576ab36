#pragma once

#include <cstdint>

#include "core/Command.h"

namespace Tarsk::System
{

// Periodic timers identified by their command. The provider never owns a command unless
// RemoveTimer is asked to destroy it.
class ITimerProvider
{
public:
    // Runs the command every period (milliseconds). Adding a command that is already registered
    // changes its period and restarts its count instead of adding a second timer.
    virtual bool AddTimer(int32_t periodMs, Tarsk::Core::ICommand* pCommand) = 0;
    // Unregisters the command's timer; with bDestroy the command is deleted, registered or not.
    virtual void RemoveTimer(Tarsk::Core::ICommand* pCommand, bool bDestroy) = 0;
    virtual ~ITimerProvider() {}
};

}  // namespace Tarsk::System
