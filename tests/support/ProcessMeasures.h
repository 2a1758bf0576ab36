#pragma once
// What the process and the calling thread have used, for tests and benchmarks that bound memory or report
// time: the kernel's figures, read from /proc and the thread's own clock.
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace TarskTest
{

// KiB of a line of /proc/self/status: "VmRSS:" (resident now), "VmHWM:" (the high-water mark); -1 without it.
inline int64_t ProcessStatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(field));
    return -1;
}

inline int64_t ResidentKiB()
{
    return ProcessStatusKiB("VmRSS:");
}

// Processor time of the calling thread, in seconds.
inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

}  // namespace TarskTest
