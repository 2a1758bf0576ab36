#pragma once
// Counts the heap allocations (operator new, every form) made by the current thread while a counter lives, so
// that tests can show that real-time code allocates nothing. The test-support library replaces the global
// operator new and delete for that purpose; a test program that uses this counter must not replace them again.

#include <cstdint>

namespace TarskTest
{

class CAllocationCounter
{
public:
    CAllocationCounter();
    ~CAllocationCounter();
    CAllocationCounter(const CAllocationCounter&) = delete;
    CAllocationCounter& operator=(const CAllocationCounter&) = delete;

    // Allocations of this thread since construction.
    int64_t GetCount() const;

private:
    int64_t m_start;
};

}  // namespace TarskTest
