/*
 * Keeps listeners in a doubly linked list in the order they were added and runs them one after
 * another on the caller's stack. From sixteen registrations on, a hash index from listener to
 * registrations stands beside the list, and additions and removals keep both in step. Walks and
 * removals meet in two places: the shared pointer to the next registration, which a removal moves
 * on, and the executing flag, which delays freeing a registration until its listener returns.
 */
#include "core/EventProvider.h"

#include "core/Sequel.h"

namespace Tarsk::Core
{

CEventProvider::~CEventProvider()
{
    SRegistration* pReg = m_pFirst;
    while (pReg)
    {
        SRegistration* pNext = pReg->pNext;
        delete pReg;
        pReg = pNext;
    }
}

TListenerHandle CEventProvider::AddListener(ICommand* pCommand)
{
    if (!pCommand)
        return nullptr;
    SRegistration* pReg = new SRegistration{pCommand, m_pLast, nullptr, nullptr, false, false};
    if (m_pLast)
        m_pLast->pNext = pReg;
    else
        m_pFirst = pReg;
    m_pLast = pReg;
    ++m_nCount;
    // With 15 registrations there is no index yet; the 16th addition builds it from the whole
    // list, the new entry included. It then stays, even if the count drops to 3, until the list is
    // empty.
    if (m_pIndex)
        AddToIndex(pReg);
    else if (m_nCount >= kIndexFrom)
        BuildIndex();
    return pReg;
}

void CEventProvider::AddToIndex(SRegistration* pReg)
{
    // For a listener not yet indexed, operator[] creates a chain of null pointers, which the test
    // of pLast relies on.
    SChain& chain = (*m_pIndex)[pReg->pListener];
    if (chain.pLast)
        chain.pLast->pSameNext = pReg;
    else
        chain.pFirst = pReg;
    chain.pLast = pReg;
    pReg->pSameNext = nullptr;
}

void CEventProvider::BuildIndex()
{
    m_pIndex.reset(new TIndex);
    for (SRegistration* pReg = m_pFirst; pReg; pReg = pReg->pNext)
        AddToIndex(pReg);
}

TListenerHandle CEventProvider::AddListener(ICommand& command)
{
    return AddListener(&command);
}

void CEventProvider::Unlink(SRegistration* pReg)
{
    // A walk must not step onto a registration that leaves the list, so its next stop moves to the
    // follower.
    if (m_pWalkNext == pReg)
        m_pWalkNext = pReg->pNext;
    if (pReg->pPrev)
        pReg->pPrev->pNext = pReg->pNext;
    else
        m_pFirst = pReg->pNext;
    if (pReg->pNext)
        pReg->pNext->pPrev = pReg->pPrev;
    else
        m_pLast = pReg->pPrev;
    pReg->pPrev = pReg->pNext = pReg->pSameNext = nullptr;
    if (--m_nCount == 0)
        m_pIndex.reset();

    // A running listener's registration stays alive until its Execute returns: the walk that runs
    // it (possibly several nested walks up) still has to look at it.
    if (pReg->bExecuting)
        pReg->bRemoved = true;
    else
        delete pReg;
}

void CEventProvider::RemoveListener(ICommand*& pCommand, bool bDestroy)
{
    if (!pCommand)
        return;
    if (m_pIndex)
    {
        auto found = m_pIndex->find(pCommand);
        if (found != m_pIndex->end())
        {
            // The chain is mended before Unlink, which clears pSameNext, may free the registration
            // and drops the index with the last one.
            SRegistration* pReg = found->second.pFirst;
            if (pReg->pSameNext)
                found->second.pFirst = pReg->pSameNext;
            else
                m_pIndex->erase(found);
            Unlink(pReg);
        }
    }
    else
    {
        for (SRegistration* pReg = m_pFirst; pReg; pReg = pReg->pNext)
        {
            if (pReg->pListener == pCommand)
            {
                Unlink(pReg);
                break;
            }
        }
    }
    if (bDestroy)
    {
        delete pCommand;
        pCommand = nullptr;
    }
}

void CEventProvider::RemoveAllListeners(ICommand* pCommand)
{
    if (m_pIndex)
    {
        auto found = m_pIndex->find(pCommand);
        if (found == m_pIndex->end())
            return;
        SRegistration* pReg = found->second.pFirst;
        m_pIndex->erase(found);
        while (pReg)
        {
            SRegistration* pNext = pReg->pSameNext;
            Unlink(pReg);
            pReg = pNext;
        }
        return;
    }
    SRegistration* pReg = m_pFirst;
    while (pReg)
    {
        SRegistration* pNext = pReg->pNext;
        if (pReg->pListener == pCommand)
            Unlink(pReg);
        pReg = pNext;
    }
}

void CEventProvider::Notify() const
{
    if (!m_bEnabled)
    {
        ++m_nPending;
        return;
    }
    // The listeners are steps of one run: those that follow a listener that asked the user something may
    // hand themselves over to the answer (core/Sequel.h).
    const CSequel::CRun run;
    // A nested call restarts this pointer and leaves it null, so the outer loop stops once its
    // listener returns.
    m_pWalkNext = m_pFirst;
    while (m_pWalkNext)
    {
        SRegistration* pReg = m_pWalkNext;
        // The follower is fetched before Execute, as pReg may be unlinked afterwards. A listener
        // added while the last one runs therefore waits for the next notification.
        m_pWalkNext = pReg->pNext;
        if (pReg->bExecuting)
            continue;  // running further up the call stack
        pReg->bExecuting = true;
        pReg->pListener->Execute();
        if (pReg->bRemoved)
            delete pReg;
        else
            pReg->bExecuting = false;
    }
}

void CEventProvider::EnableNotifications(bool bEnabled)
{
    if (bEnabled == m_bEnabled)
        return;
    m_bEnabled = bEnabled;
    if (bEnabled)
        m_nPending = 0;
}

int32_t CEventProvider::GetListenersCount() const
{
    return m_nCount;
}

bool CEventProvider::HasListener(const ICommand* pCommand) const
{
    if (m_pIndex)
        return m_pIndex->count(pCommand) != 0;
    for (const SRegistration* pReg = m_pFirst; pReg; pReg = pReg->pNext)
        if (pReg->pListener == pCommand)
            return true;
    return false;
}

}  // namespace Tarsk::Core
