#pragma once
// Opening and writing files that untrusted input names, so that what is opened is what was checked. A path is
// checked as text with its links resolved (ResolvePathInsideRoots); a plain open afterwards would follow a link
// put in place of a file or of a folder on that path in the meantime and read something else. A resolved path
// has no link left in it: these functions walk it from "/" one name at a time without following any link, so
// that a link met on the way refuses the open instead of leading elsewhere. Only regular files are opened for
// reading, without waiting (never a pipe or a device), and only up to a size the caller allows.

#include <cstdint>
#include <string>
#include <vector>

namespace Tarsk::System
{

// A read-only descriptor (closed on exec) of the regular file of at most maxSize bytes at resolvedPath: a path
// without links or ".." (as ResolvePathInsideRoots gives it; a relative one starts at the working folder),
// opened without following any link. -1 otherwise, with error naming the path and the reason ("file does not exist", "not a regular file",
// "file is larger than N", "a link stands on its path", "file cannot be read").
int OpenResolvedFile(const char* resolvedPath, int64_t maxSize, std::string& error);
// The whole content of such a file; false with error set otherwise.
bool ReadResolvedFile(const char* resolvedPath, int64_t maxSize, std::string& content, std::string& error);
// Whether a regular file (folder false) or a folder (folder true) is at resolvedPath, reached without following
// any link.
bool ResolvedPathExists(const char* resolvedPath, bool& folder);

// A file written under a temporary name beside its final one, in a folder reached without following any link;
// Commit renames it over the final name, so that a reader never sees half a file and a failure leaves the old
// file as it was. Dropped uncommitted, the temporary file is removed.
class CPendingFile
{
public:
    CPendingFile() = default;
    ~CPendingFile();
    CPendingFile(const CPendingFile&) = delete;
    CPendingFile& operator=(const CPendingFile&) = delete;

    // resolvedFolder as for OpenResolvedFile, absolute; name a plain name. Something other than a regular file at that
    // name (a link, a folder, a pipe) is never replaced. With keepContent the temporary file starts as a copy
    // of the existing file (at most maxSize bytes), for appending. The temporary file gets the permissions of
    // the file it replaces.
    bool Begin(const char* resolvedFolder, const char* name, bool keepContent, int64_t maxSize, std::string& error);
    // The descriptor of the temporary file (-1 before Begin); it stays the pending file's.
    int GetDescriptor() const { return m_fd; }
    bool Write(const std::string& text);
    // Flushes, closes and renames over the final name; false (temporary file removed) when any step fails.
    bool Commit(std::string& error);
    // The final path.
    const std::string& GetPath() const { return m_path; }
    // Drops the temporary file uncommitted: the old file stays as it was.
    void Discard();

private:

    int m_folder = -1;
    int m_fd = -1;
    std::string m_temporary;
    std::string m_name;
    std::string m_path;
};

// Saves text as name in resolvedFolder through a pending file.
bool SaveResolvedFile(const char* resolvedFolder, const char* name, const std::string& text, std::string& error);
// Creates the folders of the plain names one below the other under resolvedFolder (absolute), reached without
// following any link (names that exist as folders already are walked through). False with error otherwise.
bool CreateResolvedFolders(const char* resolvedFolder, const std::vector<std::string>& names, std::string& error);

// For tests: a function called with the resolved path before every open of this file, between the check and
// the open (null: none).
void SetConfinedOpenHookForTests(void (*hook)(const char* resolvedPath));

}  // namespace Tarsk::System
