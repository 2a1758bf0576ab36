#pragma once

#include <cstdint>

#include "core/Lock.h"

namespace Tarsk::Core
{

// A process-wide instance shared by reference count: the first holder to acquire it creates it, the
// last release deletes it. Each user embeds one holder; a holder counts at most once.
template <class TInstance, class TLock>
class TSingletonInstance
{
public:
    TSingletonInstance() = default;
    // Releases when acquired.
    virtual ~TSingletonInstance() { Release(); }

    TSingletonInstance(const TSingletonInstance&) = delete;
    TSingletonInstance& operator=(const TSingletonInstance&) = delete;

    // The shared instance; created when this is the first holder of the process. Null only when
    // the creation failed.
    TInstance* Acquire()
    {
        if (m_bAcquired)
            return m_pInstance;
        CAutoLock lock(GetLock());
        SShared& shared = GetShared();
        if (shared.nCount == 0)
            shared.pInstance = CreateInstance();
        ++shared.nCount;
        m_bAcquired = true;
        m_pInstance = shared.pInstance;
        return m_pInstance;
    }

    void Release()
    {
        if (!m_bAcquired)
            return;
        m_bAcquired = false;
        m_pInstance = nullptr;
        TInstance* pDoomed = nullptr;
        {
            CAutoLock lock(GetLock());
            SShared& shared = GetShared();
            if (--shared.nCount == 0)
            {
                pDoomed = shared.pInstance;
                shared.pInstance = nullptr;
            }
        }
        // Outside the lock: tearing a loop down joins its thread, which may itself acquire.
        delete pDoomed;
    }

    bool IsAcquired() const { return m_bAcquired; }
    // The instance seen by this holder; null until it has acquired.
    TInstance* Get() const { return m_pInstance; }

    // Number of holders in the process.
    static int32_t GetReferenceCount()
    {
        CAutoLock lock(GetLock());
        return GetShared().nCount;
    }

protected:
    // Creates the shared instance; called under the process-wide lock.
    virtual TInstance* CreateInstance() { return new TInstance(); }

private:
    struct SShared
    {
        int32_t nCount = 0;
        TInstance* pInstance = nullptr;
    };

    // Function-local statics: safe to use from static initializers of other units.
    static TLock& GetLock()
    {
        static TLock s_Lock;
        return s_Lock;
    }
    static SShared& GetShared()
    {
        static SShared s_Shared;
        return s_Shared;
    }

    bool m_bAcquired = false;
    TInstance* m_pInstance = nullptr;
};

}  // namespace Tarsk::Core
