#pragma once

#include <pthread.h>

#include "core/Lock.h"

namespace Tarsk::System
{

// Recursive mutex with priority inheritance, so that the audio thread waiting on a section
// lends its priority to the thread that holds it.
class CCriticalSection : public virtual Tarsk::Core::ILock
{
public:
    CCriticalSection();
    ~CCriticalSection() override;

    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    // Blocks until the calling thread holds the section; a holder just counts one more level.
    void Lock() override;
    // Releases one level; nothing when the calling thread does not hold the section.
    void Unlock() override;
    // Takes the section only when that is possible at once.
    virtual bool TryLock();

private:
    pthread_mutex_t m_Mutex;
};

// A section with one flag that its users read and write while they hold the section.
class CLockableBool : public CCriticalSection
{
public:
    explicit CLockableBool(bool bValue = false) : m_bValue(bValue) {}

    bool GetValue() const { return m_bValue; }
    void SetValue(bool bValue) { m_bValue = bValue; }

private:
    bool m_bValue;
};

}  // namespace Tarsk::System
