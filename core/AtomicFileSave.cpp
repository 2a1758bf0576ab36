/*
 * Replaces a file's content by filling a temporary file in the same directory and renaming it over
 * the target, which swaps the content in one step. Links are resolved first, so the temporary
 * lands beside the real file. A failed write, flush or close prevents the rename.
 */
#include "core/AtomicFileSave.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarsk::Serialization
{

namespace
{

std::string ResolveSaveTarget(const char* path)
{
    struct stat info;
    if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode))
    {
        if (char* resolved = realpath(path, nullptr))
        {
            std::string target(resolved);
            free(resolved);
            return target;
        }
    }
    return path;
}

bool WriteAll(int fd, const std::string& text)
{
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0)
    {
        // write may accept only part of the data: if 10 of 25 bytes go out, the next pass offers
        // the remaining 15.
        const ssize_t written = write(fd, data, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

bool SaveTextAtomically(const char* path, const std::string& text)
{
    static std::atomic<unsigned> counter{0};
    const std::string target = ResolveSaveTarget(path);

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        // The process id separates processes and the atomic counter separates calls within one;
        // O_EXCL reports a leftover name as EEXIST, and the next number is tried.
        temp = target + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    // Keep the permissions of the file being replaced.
    struct stat existing;
    if (stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        fchmod(fd, existing.st_mode & 07777);

    bool ok = WriteAll(fd, text);
    // Calling before testing ok makes close run even after a failed write, so the descriptor is
    // released.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

}  // namespace Tarsk::Serialization
