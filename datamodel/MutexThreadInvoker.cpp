/*
 * Runs commands on the calling thread, one thread at a time.
 */
#include "datamodel/MutexThreadInvoker.h"

#include "core/Lock.h"

namespace Tarsk::System
{

bool CMutexThreadInvoker::InvokeSync(Tarsk::Core::ICommand* pCommand, int32_t owned)
{
    if (!pCommand)
        return false;
    {
        Tarsk::Core::CAutoLock lock(m_Lock);
        pCommand->Execute();
    }
    // Deleting after the locked block keeps the command's destructor from running under the mutex.
    if (owned == 1)
        delete pCommand;
    return true;
}

bool CMutexThreadInvoker::InvokeAsync(Tarsk::Core::ICommand* pCommand, int32_t owned)
{
    return InvokeSync(pCommand, owned);
}

}  // namespace Tarsk::System
