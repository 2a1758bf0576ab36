#pragma once
// Counts the heap allocations made by the current thread while a counter lives, to show that audio-thread
// code allocates nothing. This test program replaces the global operator new for that purpose.

#include <cstdint>

namespace TarskDspTest
{

class CAllocationCounter
{
public:
    CAllocationCounter();
    CAllocationCounter(const CAllocationCounter&) = delete;
    CAllocationCounter& operator=(const CAllocationCounter&) = delete;

    int64_t GetCount() const;

private:
    int64_t m_start;
};

}  // namespace TarskDspTest
