#include "tools/ProcessStats.h"

#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstring>

// Present when a sanitizer's runtime is in the process.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace Tarsk::Tools
{

namespace
{

// Entries of a folder other than "." and "..", or -1 when it cannot be read.
int32_t CountEntries(const char* folder)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return -1;
    int32_t count = 0;
    while (dirent* entry = readdir(dir))
        count += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
    closedir(dir);
    return count;
}

}  // namespace

CProcessStats ReadProcessStats()
{
    CProcessStats stats;
    if (FILE* status = std::fopen("/proc/self/status", "r"))
    {
        char line[256];
        while (std::fgets(line, sizeof(line), status))
        {
            long value = 0;
            if (std::sscanf(line, "VmRSS: %ld kB", &value) == 1)
                stats.residentKB = value;
            else if (std::sscanf(line, "Threads: %ld", &value) == 1)
                stats.threads = int32_t(value);
        }
        std::fclose(status);
    }
    if (__sanitizer_get_current_allocated_bytes)
        stats.heapBytes = int64_t(__sanitizer_get_current_allocated_bytes());
    else
        stats.heapBytes = int64_t(mallinfo2().uordblks);
    // The listing's own descriptor is open while it is read.
    const int32_t files = CountEntries("/proc/self/fd");
    stats.openFiles = files < 0 ? -1 : files - 1;
    return stats;
}

bool IsFileMapped(const std::string& path)
{
    // Compared by device and inode, which a link or a relative path cannot hide.
    struct stat file = {};
    if (stat(path.c_str(), &file) != 0)
        return false;
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return false;
    bool mapped = false;
    char line[4096];
    while (!mapped && std::fgets(line, sizeof(line), maps))
    {
        unsigned int major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line, "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) == 3 && inode != 0)
            mapped = inode == file.st_ino && makedev(major, minor) == file.st_dev;
    }
    std::fclose(maps);
    return mapped;
}

}  // namespace Tarsk::Tools
