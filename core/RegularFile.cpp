/*
 * Opens files by name or takes over open descriptors, and reads them only after their type and
 * size have been checked. OpenRegularFile passes its descriptor to KeepRegularFile, which keeps or
 * closes it; the whole-file readers then size a buffer from fstat, fill it and close the
 * descriptor. COpenedRegularFile instead holds the descriptor for its lifetime, so that ranges can
 * be read through ReadFileRange.
 */
#include "core/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <new>

namespace Tarsk::System
{

std::string SizeText(int64_t bytes)
{
    constexpr int64_t kMiB = int64_t(1) << 20;
    // Zero is kept out of the first form: 0 gives "0 bytes", 2097152 gives "2 MiB" and 1572864
    // stays "1572864 bytes".
    if (bytes > 0 && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

int OpenRegularFile(const char* path, int64_t maxSize, std::string& error)
{
    error.clear();
    const std::string shown = path ? path : "";
    if (!path || !*path)
    {
        error = "no file name given";
        return -1;
    }
    // Non-blocking, so that a pipe cannot hold the open; the flag means nothing to a regular file.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
    {
        error = shown + ": file cannot be read";
        return -1;
    }
    return KeepRegularFile(fd, maxSize, shown, error);
}

// Checks the descriptor and not the name, so the file that was measured is the one read later,
// even if the name is replaced meanwhile. On -1 the descriptor is already closed and the caller
// must not close it again.
int KeepRegularFile(int fd, int64_t maxSize, const std::string& shown, std::string& error)
{
    error.clear();
    struct stat info;
    if (fstat(fd, &info) != 0)
        error = shown + ": file cannot be read";
    else if (!S_ISREG(info.st_mode))
        error = shown + ": not a regular file";
    else if (info.st_size > maxSize)
        error = shown + ": file is larger than " + SizeText(maxSize);
    if (!error.empty())
    {
        close(fd);
        return -1;
    }
    // Reads of the regular file block as usual from here on.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace
{

template <class TBytes>
bool ReadWhole(int fd, const std::string& shown, TBytes& content, std::string& error)
{
    content.clear();
    struct stat info;
    const bool sized = fstat(fd, &info) == 0;
    try
    {
        content.resize(sized ? size_t(info.st_size) : 0);
    }
    catch (const std::bad_alloc&)
    {
        close(fd);
        error = shown + ": not enough memory to read the file";
        return false;
    }
    size_t done = 0;
    while (done < content.size())
    {
        const ssize_t got = read(fd, content.data() + done, content.size() - done);
        // A signal arrived before any byte was read; the same range is asked for again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    // Cuts off the zero-filled tail that resize left when fewer bytes arrived than the size
    // promised.
    content.resize(done);
    close(fd);
    return true;
}

template <class TBytes>
bool ReadWhole(const char* path, int64_t maxSize, TBytes& content, std::string& error)
{
    content.clear();
    const int fd = OpenRegularFile(path, maxSize, error);
    // A null path gives -1 from OpenRegularFile, so the conversion of path to a string is never
    // reached with null.
    return fd >= 0 && ReadWhole(fd, path, content, error);
}

}  // namespace

bool ReadOpenedFile(int fd, const std::string& shown, std::string& content, std::string& error)
{
    return ReadWhole(fd, shown, content, error);
}

bool ReadOpenedFile(int fd, const std::string& shown, std::vector<char>& content, std::string& error)
{
    return ReadWhole(fd, shown, content, error);
}

bool ReadRegularFile(const char* path, int64_t maxSize, std::string& content, std::string& error)
{
    return ReadWhole(path, maxSize, content, error);
}

bool ReadRegularFile(const char* path, int64_t maxSize, std::vector<char>& content, std::string& error)
{
    return ReadWhole(path, maxSize, content, error);
}

bool ReadFileRange(int fd, int64_t offset, size_t size, char* buffer)
{
    // One pread may deliver less than asked, so the loop moves both buffer and offset on by done.
    // The descriptor's own position is untouched, which lets ranges be read in any order; a size
    // of 0 succeeds without reading.
    size_t done = 0;
    while (done < size)
    {
        const ssize_t got = pread(fd, buffer + done, size - done, off_t(offset + int64_t(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

COpenedRegularFile::COpenedRegularFile(const char* path, int64_t maxSize)
{
    m_fd = OpenRegularFile(path, maxSize, m_error);
    struct stat info;
    if (m_fd >= 0 && fstat(m_fd, &info) == 0)
        m_size = info.st_size;
    else if (m_fd >= 0)
    {
        close(m_fd);
        // Marks the object as not open and keeps the destructor from closing the same descriptor
        // twice.
        m_fd = -1;
        m_error = std::string(path) + ": file cannot be read";
    }
}

COpenedRegularFile::~COpenedRegularFile()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool IsRegularFile(const char* path, int64_t maxSize)
{
    struct stat info;
    return path && stat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxSize;
}

}  // namespace Tarsk::System
