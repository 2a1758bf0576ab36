#include "core/SystemUtilities.h"

#include "core/DesktopAddress.h"

#include "core/FilePath.h"
#include "core/UserFolders.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include "core/TextCopy.h"

extern char** environ;

namespace Tarsk::System
{

namespace
{

// Hands out text (a new[] text, may be null) as a normalized file path.
void SetFolder(char*& folder, char* text)
{
    folder = nullptr;
    if (!text)
        return;
    CFilePath path;
    path.Adopt(text);
    path.Normalize();
    folder = path.Detach();
}

bool IsEmpty(const char* text) { return !text || !text[0]; }

bool HasDesktopEntryName(const std::string& path)
{
    static const char kExtension[] = ".desktop";
    const size_t length = sizeof(kExtension) - 1;
    return path.size() >= length && strcasecmp(path.c_str() + path.size() - length, kExtension) == 0;
}

// An existing folder, or a regular file that no desktop would run; the absolute path to hand on.
bool IsSafeLocalTarget(const std::string& path)
{
    // The opener reads its argument line by line in places: a path with a line break in it could read as
    // another target after the first line.
    for (const unsigned char c : path)
        if (c < 0x20 || c == 0x7F)
            return false;
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
        return true;
    if (!S_ISREG(info.st_mode) || (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        return false;
    if (HasDesktopEntryName(path))
        return false;
    // A link named like a document may point at a desktop entry.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real && !HasDesktopEntryName(real.get());
}

std::string AbsoluteLocalPath(const char* target)
{
    if (target[0] == '/')
        return target;
    std::unique_ptr<char, decltype(&std::free)> current(getcwd(nullptr, 0), &std::free);
    if (!current)
        return std::string();
    return std::string(current.get()) + "/" + target;
}

// The containing folder of an existing item.
bool ContainingFolder(const std::string& path, std::string& folder)
{
    if (!PathExists(path.c_str()))
        return false;
    CFilePath parent(path.c_str());
    parent.Normalize();
    while (parent.GetLength() > 1 && parent.GetCString()[parent.GetLength() - 1] == '/')
        parent.Truncate(parent.GetLength() - 1, true);
    if (parent == "/")
        return false;
    parent.RemoveLastComponent();
    folder = parent.GetCString() ? parent.GetCString() : "";
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return !folder.empty();
}

std::atomic<uint64_t> g_openCommandsStarted{0};

// How long the desktop's opener is given to say that it cannot open the target (no program for it): most
// hand the target on and end at once, some stay in the foreground as long as the document is open.
constexpr int kOpenerVerdictMs = 250;
// How long its program may take to start at most before that moment begins anyway.
constexpr int kOpenerStartMs = 5000;

// The program on PATH, found before forking: between fork and exec only async-signal-safe calls are made.
std::string FindOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size())
    {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : std::string(".");
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// Starts the opener in a session of its own, as a grandchild that nobody waits for: a child forks it,
// watches it for a moment, reports through a pipe whether it ended and how, and ends itself. The caller
// waits only for that moment.
bool RunOpenCommand(const std::string& argument)
{
    std::string program = FindOnPath("xdg-open");
    if (program.empty())
        return false;
    std::string copy = argument;
    char name[] = "xdg-open";
    char* arguments[] = {name, copy.data(), nullptr};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
    {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0)
    {
        // The host may run other threads: only async-signal-safe calls from here on.
        setsid();
        // Closed when the opener's program starts (or it gives up): the moment given to the opener counts
        // from then, not from the forks, which a large host on a busy machine makes slow.
        int started[2];
        const bool watchStart = pipe2(started, O_CLOEXEC) == 0;
        const pid_t opener = fork();
        if (opener == 0)
        {
            // The host's descriptors stay with the host; the start watch closes itself at exec.
            if (!watchStart)
                syscall(SYS_close_range, 3u, ~0u, 0u);
            else
            {
                const unsigned watch = unsigned(started[1]);
                if (watch > 3u)
                    syscall(SYS_close_range, 3u, watch - 1u, 0u);
                syscall(SYS_close_range, watch + 1u, ~0u, 0u);
            }
            execve(program.c_str(), arguments, environ);
            _exit(127);
        }
        if (watchStart)
        {
            close(started[1]);
            pollfd end{started[0], POLLIN, 0};
            if (opener > 0)
                while (poll(&end, 1, kOpenerStartMs) < 0 && errno == EINTR)
                {
                }
            close(started[0]);
        }
        int verdict[2] = {opener < 0 ? -1 : 1, 0};  // -1: not started, 1: still running, 0: ended with [1]
        for (int waited = 0; opener > 0 && waited < kOpenerVerdictMs; waited += 10)
        {
            int status = 0;
            if (waitpid(opener, &status, WNOHANG) == opener)
            {
                verdict[0] = 0;
                verdict[1] = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
                break;
            }
            poll(nullptr, 0, 10);
        }
        ssize_t written;
        do
            written = write(report[1], verdict, sizeof(verdict));
        while (written < 0 && errno == EINTR);
        _exit(0);
    }
    close(report[1]);
    int verdict[2] = {-1, 0};
    ssize_t got;
    do
        got = read(report[0], verdict, sizeof(verdict));
    while (got < 0 && errno == EINTR);
    close(report[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (got != ssize_t(sizeof(verdict)) || verdict[0] < 0)
        return false;
    g_openCommandsStarted.fetch_add(1);
    return verdict[0] == 1 || verdict[1] == 0;
}

}  // namespace

void GetUserPreferencesFolder(char*& folder) { SetFolder(folder, CreateUserPreferencesBaseFolder()); }

void GetUserLibraryFolder(char*& folder) { SetFolder(folder, CreateUserLibraryFolder()); }

void GetUserDocumentsFolder(char*& folder) { SetFolder(folder, CreateUserDocumentsFolder()); }

void GetApplicationsFolder(char*& folder) { SetFolder(folder, CoreUtilities::CopyText("/usr/lib")); }

void GetProgramFilesFolder(char*& folder) { GetApplicationsFolder(folder); }

void GetProgramFilesFolderX86(char*& folder) { GetApplicationsFolder(folder); }

uint64_t GetOpenCommandsStarted()
{
    return g_openCommandsStarted.load();
}

bool HasURLScheme(const char* target)
{
    if (!((target[0] >= 'a' && target[0] <= 'z') || (target[0] >= 'A' && target[0] <= 'Z')))
        return false;
    for (const char* c = target + 1; *c; ++c)
    {
        if (*c == ':')
            return true;
        const bool schemeChar = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                                (*c >= '0' && *c <= '9') || *c == '+' || *c == '-' || *c == '.';
        if (!schemeChar)
            return false;
    }
    return false;
}

bool GetOpenArgument(const char* target, const char* application, std::string& argument)
{
    argument.clear();
    if (IsEmpty(target))
        return false;
    const bool reveal = application && std::strcmp(application, "Finder") == 0;
    std::string handed;
    std::string refusal;
    switch (CheckDesktopAddress(target, handed, refusal))
    {
    case EDesktopAddress::kRefused:
        return false;
    case EDesktopAddress::kWeb:
    case EDesktopAddress::kMail:
        // The address built again from what was checked, never the text it came as.
        if (reveal)
            return false;
        argument = handed;
        return true;
    case EDesktopAddress::kLocalPath:
        break;
    }
    std::string path = AbsoluteLocalPath(target);
    if (path.empty())
        return false;
    if (reveal)
    {
        std::string folder;
        if (!ContainingFolder(path, folder))
            return false;
        path = folder;
    }
    if (!IsSafeLocalTarget(path))
        return false;
    argument = path;
    return true;
}

bool OpenWithApplication(const char* target, const char* application)
{
    std::string argument;
    return GetOpenArgument(target, application, argument) && RunOpenCommand(argument);
}

}  // namespace Tarsk::System
