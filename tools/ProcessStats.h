#pragma once
// What a process holds: resident memory, heap in use, threads and open file descriptors. The host prints
// them while it loads and unloads a plug-in over and over, so that what a module leaves behind shows.

#include <cstdint>
#include <string>

namespace Tarsk::Tools
{

struct CProcessStats
{
    int64_t residentKB = -1;
    // Bytes handed out by malloc and not freed; from the sanitizer's allocator when one is built in (its
    // resident memory then also holds freed blocks and shadow memory, which say nothing about leaks).
    int64_t heapBytes = -1;
    int32_t threads = -1;
    int32_t openFiles = -1;
};

// The calling process's figures; a figure that cannot be read stays -1.
CProcessStats ReadProcessStats();

// Whether the file at the path (a module, say) is mapped into the calling process: what dlclose leaves when
// it does not really unload.
bool IsFileMapped(const std::string& path);

}  // namespace Tarsk::Tools
