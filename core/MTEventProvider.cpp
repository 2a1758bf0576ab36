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
    return CEventProvider::AddListener(pCommand);
}

TListenerHandle CMTEventProvider::AddListener(ICommand& command)
{
    CAutoLock lock(m_Lock);
    return CEventProvider::AddListener(&command);
}

void CMTEventProvider::RemoveListener(ICommand*& pCommand, bool bDestroy)
{
    CAutoLock lock(m_Lock);
    CEventProvider::RemoveListener(pCommand, bDestroy);
}

void CMTEventProvider::RemoveAllListeners(ICommand* pCommand)
{
    CAutoLock lock(m_Lock);
    CEventProvider::RemoveAllListeners(pCommand);
}

void CMTEventProvider::Notify() const
{
    CAutoLock lock(m_Lock);
    CEventProvider::Notify();
}

}  // namespace Tarsk::System
