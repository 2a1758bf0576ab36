/*
 * Wraps adding, removing and notifying listeners of the base provider in the recursive section,
 * and ends each add or remove by storing the new count while the section is still held, for Notify
 * to test before locking.
 */
#include "core/MTEventProvider.h"

namespace Tarsk::System
{

using Tarsk::Core::CAutoLock;
using Tarsk::Core::CEventProvider;
using Tarsk::Core::ICommand;
using Tarsk::Core::TListenerHandle;

TListenerHandle CMTEventProvider::AddListener(ICommand* pCommand)
{
    CAutoLock lock(m_Lock);
    const TListenerHandle handle = CEventProvider::AddListener(pCommand);
    CountListeners();
    return handle;
}

TListenerHandle CMTEventProvider::AddListener(ICommand& command)
{
    CAutoLock lock(m_Lock);
    const TListenerHandle handle = CEventProvider::AddListener(&command);
    CountListeners();
    return handle;
}

void CMTEventProvider::RemoveListener(ICommand*& pCommand, bool bDestroy)
{
    CAutoLock lock(m_Lock);
    CEventProvider::RemoveListener(pCommand, bDestroy);
    CountListeners();
}

void CMTEventProvider::RemoveAllListeners(ICommand* pCommand)
{
    CAutoLock lock(m_Lock);
    CEventProvider::RemoveAllListeners(pCommand);
    CountListeners();
}

void CMTEventProvider::Notify() const
{
    // While notifications are disabled the base call is made even with no listeners, so a zero
    // count alone must not return here.
    if (m_listening.load(std::memory_order_acquire) == 0 && AreNotificationsEnabled())
        return;
    CAutoLock lock(m_Lock);
    CEventProvider::Notify();
}

}  // namespace Tarsk::System
