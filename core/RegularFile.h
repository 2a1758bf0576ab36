#pragma once
// Reading files that untrusted input names. Such a path may lead to a named pipe or a device, whose open
// or first read would block the thread for good, or to a file of any size: only regular files are opened,
// without blocking, and only up to a size the caller allows.

#include <cstdint>
#include <string>
#include <vector>

namespace Tarsk::System
{

// A read-only descriptor of a regular file of at most maxSize bytes, opened without blocking and closed
// on exec; -1 otherwise, with error naming the path and the reason ("not a regular file", "larger than N
// bytes", "cannot be read").
int OpenRegularFile(const char* path, int64_t maxSize, std::string& error);

// The whole content of such a file; false with error set otherwise. The size is checked on the opened
// descriptor before anything is read, so a file too large costs nothing. A file that shrinks while it is
// read gives what was there; one that grows gives what it held when it was opened.
bool ReadRegularFile(const char* path, int64_t maxSize, std::string& content, std::string& error);
bool ReadRegularFile(const char* path, int64_t maxSize, std::vector<char>& content, std::string& error);

// Checks a descriptor just opened with O_NONBLOCK for reading: a regular file of at most maxSize bytes keeps
// it (and reads block as usual from then on); anything else closes it and answers -1, with error naming shown
// and the reason.
int KeepRegularFile(int fd, int64_t maxSize, const std::string& shown, std::string& error);

// The whole content of such a descriptor, which it closes; false with error (naming shown) when there is not
// the memory for it.
bool ReadOpenedFile(int fd, const std::string& shown, std::string& content, std::string& error);
bool ReadOpenedFile(int fd, const std::string& shown, std::vector<char>& content, std::string& error);

// Reads exactly size bytes at offset of an opened file into the buffer; false when the file ends before
// (or cannot be read), so that a caller that checked a header reads the body it announced, once.
bool ReadFileRange(int fd, int64_t offset, size_t size, char* buffer);

// A regular file of at most maxSize bytes opened for reading (see OpenRegularFile) and measured on its
// descriptor, for readers that check a header before they read a body; closed when it goes.
class COpenedRegularFile
{
public:
    COpenedRegularFile(const char* path, int64_t maxSize);
    ~COpenedRegularFile();
    COpenedRegularFile(const COpenedRegularFile&) = delete;
    COpenedRegularFile& operator=(const COpenedRegularFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Why it is not open, as OpenRegularFile says it.
    const std::string& GetError() const { return m_error; }
    int64_t GetSize() const { return m_size; }
    bool ReadRange(int64_t offset, size_t size, char* buffer) const { return ReadFileRange(m_fd, offset, size, buffer); }

private:
    std::string m_error;
    int m_fd = -1;
    int64_t m_size = 0;
};

// A size as the messages above give it: "64 MiB" for whole mebibytes, else the bytes.
std::string SizeText(int64_t bytes);

// True when path names a regular file (links followed) of at most maxSize bytes.
bool IsRegularFile(const char* path, int64_t maxSize = INT64_MAX);

}  // namespace Tarsk::System
