/*
 * Routes the replaced global operator new forms through two helpers, which add one to a per-thread
 * tally and then take memory from malloc or posix_memalign. A counter object remembers the tally
 * at its construction and reports the growth since. The replaced operator delete forms hand memory
 * back with free and leave the tally alone.
 */
#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// The replacements below live in the same unit as the counter, so a program that links the test-support
// library gets them exactly when it uses the counter.

namespace
{

// Needs no lock, but a counter must be read on the thread that constructed it, or it subtracts one
// thread's tally from another's.
thread_local int64_t t_allocations = 0;

void* Allocate(std::size_t size, bool nothrow)
{
    // Counted before the attempt, so a failed allocation counts too.
    ++t_allocations;
    // malloc(0) may return null, which would pass for a failure here, so an empty request takes
    // one byte.
    void* p = std::malloc(size ? size : 1);
    if (!p && !nothrow)
        throw std::bad_alloc();
    return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment, bool nothrow)
{
    ++t_allocations;
    void* p = nullptr;
    std::size_t align = static_cast<std::size_t>(alignment);
    // posix_memalign rejects alignments below the pointer size: with 8-byte pointers, a request
    // for 4 is raised to 8.
    if (align < sizeof(void*))
        align = sizeof(void*);
    if (posix_memalign(&p, align, size ? size : 1) != 0)
    {
        if (!nothrow)
            throw std::bad_alloc();
        return nullptr;
    }
    return p;
}

}  // namespace

namespace TarskTest
{

// The tally is never reset, so counters can overlap: one started at 5 reads 3 once the tally
// reaches 8.
CAllocationCounter::CAllocationCounter() : m_start(t_allocations) {}
CAllocationCounter::~CAllocationCounter() = default;
int64_t CAllocationCounter::GetCount() const { return t_allocations - m_start; }

}  // namespace TarskTest

void* operator new(std::size_t size) { return Allocate(size, false); }
void* operator new[](std::size_t size) { return Allocate(size, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, true); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAligned(size, a, false); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAligned(size, a, false); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, a, true);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, a, true);
}

// free accepts null and memory from either helper, so the delete forms can ignore size and
// alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
