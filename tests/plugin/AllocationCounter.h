#pragma once
// Counts the heap allocations made by the current thread while a counter lives, to show that audio-thread
// code allocates nothing. This test program replaces the global operator new for that purpose; use this
// counter rather than adding another replacement to the plug-in tests.

#include <cstdint>

namespace TarskPluginTest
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

}  // namespace TarskPluginTest
