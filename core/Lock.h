#pragma once

namespace Tarsk::Core
{

// The lock interface behind every guarded object of the framework.
class ILock
{
public:
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual ~ILock() {}
};

// Scoped locker: every way out of the scope releases the lock.
class CAutoLock
{
public:
    explicit CAutoLock(ILock* pLock) : m_pLock(pLock)
    {
        if (m_pLock)
            m_pLock->Lock();
    }
    explicit CAutoLock(ILock& lock) : CAutoLock(&lock) {}
    virtual ~CAutoLock()
    {
        if (m_pLock)
            m_pLock->Unlock();
    }

    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    ILock* m_pLock;  // not owned
};

}  // namespace Tarsk::Core
