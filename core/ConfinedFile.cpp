/*
 * Opens a path by splitting it into names and opening these one after another, each relative to
 * the folder descriptor gained in the step before. Reading, existence checks, saving and folder
 * creation share that walk and differ in what they do at its end. Writing keeps both the walked
 * folder and a temporary file open from Begin to Commit, so that the closing rename acts in the
 * very folder that was reached. Failures come back as false or -1, and where there is an error
 * text it starts with the path concerned.
 */
#include "core/ConfinedFile.h"

#include "core/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace Tarsk::System
{

namespace
{

// Atomic, so that setting the hook on one thread does not race with CallHook on another.
std::atomic<void (*)(const char*)> g_openHook{nullptr};

// The names of a path, and whether it starts at "/" (else at the working folder); "." names are dropped. False
// for a path with "..", which a resolved path never has.
bool SplitResolved(const char* path, std::vector<std::string>& names, bool& absolute)
{
    names.clear();
    absolute = path && path[0] == '/';
    if (!path || !*path)
        return false;
    std::string name;
    for (const char* c = path;; ++c)
    {
        // The closing zero is handled like a slash, so that the last name is stored too:
        // "/a/./b//c" gives a, b, c. "/" succeeds with no names at all, which callers that need a
        // last name must check for.
        if (*c == '/' || *c == '\0')
        {
            if (name == "..")
                return false;
            if (!name.empty() && name != ".")
                names.push_back(name);
            name.clear();
            if (*c == '\0')
                return true;
        }
        else
            name += *c;
    }
}

// Why an open of name inside the folder failed: a link where none may be is told apart.
std::string Failure(int folder, const std::string& name, int error)
{
    struct stat info;
    // Asked of the folder rather than read from the error number, because a refused link does not
    // give the same number under all open flags. The answer only picks the message; the open has
    // failed already.
    if (folder >= 0 && fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        return "a link stands on its path; it is not opened";
    if (error == ENOENT)
        return "file does not exist";
    return "file cannot be read";
}

// An O_PATH descriptor of the folder made of the first count names, walked from "/" (or the working folder)
// without following links;
// -1 with reason set otherwise.
int WalkFolders(const std::vector<std::string>& names, size_t count, bool absolute, std::string& reason)
{
    // O_PATH asks for no read permission on a folder, so one that may be passed through but not
    // listed still works.
    int folder = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
    {
        reason = "file cannot be read";
        return -1;
    }
    for (size_t i = 0; i < count; ++i)
    {
        // O_NOFOLLOW covers only the last part of the path it is given. Opening one name per call
        // therefore makes it hold for every folder on the way.
        const int next = openat(folder, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
        {
            // Must come before the close: Failure looks the name up through this descriptor, and
            // close may change errno.
            reason = Failure(folder, names[i], errno);
            close(folder);
            return -1;
        }
        close(folder);
        folder = next;
    }
    return folder;
}

void CallHook(const char* path)
{
    // Loaded once, so that the pointer tested is the pointer called.
    if (void (*hook)(const char*) = g_openHook.load())
        hook(path);
}

}  // namespace

int OpenResolvedFile(const char* resolvedPath, int64_t maxSize, std::string& error)
{
    error.clear();
    const std::string shown = resolvedPath ? resolvedPath : "";
    std::vector<std::string> names;
    bool absolute = false;
    if (shown.empty())
    {
        error = "no file name given";
        return -1;
    }
    // "/" and "." leave no name to open; refusing them here also keeps names.size() - 1 below from
    // wrapping round.
    if (!SplitResolved(resolvedPath, names, absolute) || names.empty())
    {
        error = shown + ": not a regular file";
        return -1;
    }
    CallHook(resolvedPath);
    std::string reason;
    // For "/a/b/c" this walks a and b; c is then opened from b.
    const int folder = WalkFolders(names, names.size() - 1, absolute, reason);
    if (folder < 0)
    {
        error = shown + ": " + reason;
        return -1;
    }
    // Non-blocking, so that a pipe cannot hold the open; the flag means nothing to a regular file.
    const int fd = openat(folder, names.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        error = shown + ": " + Failure(folder, names.back(), errno);
        close(folder);
        return -1;
    }
    close(folder);
    return KeepRegularFile(fd, maxSize, shown, error);
}

bool ReadResolvedFile(const char* resolvedPath, int64_t maxSize, std::string& content, std::string& error)
{
    content.clear();
    const int fd = OpenResolvedFile(resolvedPath, maxSize, error);
    return fd >= 0 && ReadOpenedFile(fd, resolvedPath, content, error);
}

bool ResolvedPathExists(const char* resolvedPath, bool& folder)
{
    folder = false;
    std::vector<std::string> names;
    bool absolute = false;
    if (!SplitResolved(resolvedPath, names, absolute))
        return false;
    CallHook(resolvedPath);
    std::string reason;
    // "/" or "." means the starting folder itself, so there is nothing to look up.
    if (names.empty())
    {
        folder = true;
        return true;
    }
    const int parent = WalkFolders(names, names.size() - 1, absolute, reason);
    if (parent < 0)
        return false;
    // O_PATH finds the type without needing read permission or starting a pipe or device. Together
    // with O_NOFOLLOW it opens a link itself, which fstat then reports as neither file nor folder.
    const int fd = openat(parent, names.back().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    close(parent);
    if (fd < 0)
        return false;
    struct stat info;
    const bool known = fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode));
    folder = known && S_ISDIR(info.st_mode);
    close(fd);
    return known;
}

// ---- writing

CPendingFile::~CPendingFile()
{
    Discard();
}

void CPendingFile::Discard()
{
    // The temporary name is removed through the folder descriptor, so the folder is closed last.
    // The members are reset, which makes a second call harmless; m_path stays, so GetPath still
    // answers after a failure.
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    if (m_folder >= 0)
    {
        if (!m_temporary.empty())
            unlinkat(m_folder, m_temporary.c_str(), 0);
        close(m_folder);
    }
    m_folder = -1;
    m_temporary.clear();
}

bool CPendingFile::Begin(const char* resolvedFolder, const char* name, bool keepContent, int64_t maxSize,
                         std::string& error)
{
    static std::atomic<unsigned> counter{0};
    // A pending file begun earlier with this object is dropped first.
    Discard();
    error.clear();
    m_name = name ? name : "";
    m_path = std::string(resolvedFolder ? resolvedFolder : "") + "/" + m_name;
    std::vector<std::string> names;
    bool absolute = false;
    if (m_name.empty() || m_name == "." || m_name == ".." || m_name.find('/') != std::string::npos ||
        !SplitResolved(resolvedFolder, names, absolute) || !absolute)
    {
        error = m_path + ": no file name to write";
        return false;
    }
    // Joining "/" and a name gave "//name"; this puts it right.
    if (names.empty())
        m_path = "/" + m_name;
    CallHook(m_path.c_str());
    std::string reason;
    m_folder = WalkFolders(names, names.size(), true, reason);
    if (m_folder < 0)
    {
        error = m_path + ": its folder cannot be reached (" + reason + ")";
        return false;
    }
    // Only a regular file is replaced: a link put there would send the rename's target elsewhere for a reader.
    struct stat existing;
    const bool exists = fstatat(m_folder, m_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISREG(existing.st_mode))
    {
        error = m_path + (S_ISLNK(existing.st_mode) ? ": a link stands there; it is not replaced"
                                                     : ": not a regular file; it is not replaced");
        Discard();
        return false;
    }
    // O_EXCL fails with EEXIST when anything, even a link, has the name, and the next counter
    // value is tried. Any other error ends the attempts. For "a.txt", process 42 and counter 7 the
    // name is "a.txt.tmp42_7".
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt)
    {
        m_temporary = m_name + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        m_fd = openat(m_folder, m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0)
    {
        // Forgotten before Discard, which would otherwise remove a file this object did not
        // create.
        m_temporary.clear();
        error = m_path + ": file cannot be written";
        Discard();
        return false;
    }
    // The mode given to openat is cut by the process's umask; fchmod is not.
    if (exists)
        fchmod(m_fd, existing.st_mode & 07777);
    if (keepContent && exists)
    {
        bool copied = existing.st_size <= maxSize;
        const int old = copied ? openat(m_folder, m_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                               : -1;
        copied = old >= 0;
        char chunk[65536];
        int64_t total = 0;
        while (copied)
        {
            const ssize_t got = read(old, chunk, sizeof(chunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                copied = got == 0;
                break;
            }
            // Counted again while reading, as the file may have grown since its size was taken.
            // Exactly maxSize bytes still pass.
            total += got;
            copied = total <= maxSize && Write(std::string(chunk, size_t(got)));
        }
        if (old >= 0)
            close(old);
        if (!copied)
        {
            error = m_path + ": file cannot be read to append to it";
            Discard();
            return false;
        }
    }
    return true;
}

bool CPendingFile::Write(const std::string& text)
{
    if (m_fd < 0)
        return false;
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0)
    {
        // write may take fewer bytes than offered: if 6 of 10 are taken, the loop goes on with the
        // other 4.
        const ssize_t written = write(m_fd, data, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= size_t(written);
    }
    return true;
}

bool CPendingFile::Commit(std::string& error)
{
    error.clear();
    if (m_fd < 0 || m_folder < 0)
    {
        error = m_path + ": nothing to write";
        return false;
    }
    // Flushed before the rename, so that the final name does not come to stand for content still
    // unwritten.
    bool ok = fsync(m_fd) == 0;
    // close stands left of && so that it runs even after a failed fsync.
    ok = close(m_fd) == 0 && ok;
    m_fd = -1;
    ok = ok && renameat(m_folder, m_temporary.c_str(), m_folder, m_name.c_str()) == 0;
    if (ok)
        m_temporary.clear();
    else
        error = m_path + ": file cannot be written";
    // After a successful rename m_temporary is empty and this only closes the folder; otherwise it
    // removes the temporary file too.
    Discard();
    return ok;
}

bool SaveResolvedFile(const char* resolvedFolder, const char* name, const std::string& text, std::string& error)
{
    CPendingFile file;
    // The limit of 0 has no effect, since no old content is kept. On the early returns the
    // destructor removes the temporary file.
    if (!file.Begin(resolvedFolder, name, false, 0, error))
        return false;
    if (!file.Write(text))
    {
        error = file.GetPath() + ": file cannot be written";
        return false;
    }
    return file.Commit(error);
}

bool CreateResolvedFolders(const char* resolvedFolder, const std::vector<std::string>& names, std::string& error)
{
    error.clear();
    const std::string shown = resolvedFolder ? resolvedFolder : "";
    std::vector<std::string> base;
    bool absolute = false;
    if (!SplitResolved(resolvedFolder, base, absolute) || !absolute)
    {
        error = shown + ": no folder";
        return false;
    }
    CallHook(resolvedFolder);
    std::string reason;
    int folder = WalkFolders(base, base.size(), true, reason);
    if (folder < 0)
    {
        error = shown + ": " + reason;
        return false;
    }
    std::string path = shown;
    for (const std::string& name : names)
    {
        path += (path.empty() || path.back() != '/' ? "/" : "") + name;
        // EEXIST is let through because the openat below decides whether the existing entry is a
        // folder. Folders made before a later name fails are left in place.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            (mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST))
        {
            error = path + ": folder cannot be created";
            close(folder);
            return false;
        }
        const int next = openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
        {
            // Compares with the exact text Failure gives for ENOENT, so rewording it there changes
            // the message chosen here.
            error = path + ": " + (Failure(folder, name, errno) == "file does not exist"
                                       ? std::string("folder cannot be created")
                                       : std::string("not a folder, or a link stands there"));
            close(folder);
            return false;
        }
        close(folder);
        folder = next;
    }
    close(folder);
    return true;
}

void SetConfinedOpenHookForTests(void (*hook)(const char* resolvedPath))
{
    g_openHook.store(hook);
}

}  // namespace Tarsk::System
