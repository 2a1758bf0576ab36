#include "core/SystemUtilities.h"

#include "core/FilePath.h"
#include "core/UserFolders.h"

#include <spawn.h>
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

// "scheme:" at the start, the scheme as URLs spell it.
bool HasScheme(const char* target)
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

bool IsWebAddress(const char* target)
{
    return strncasecmp(target, "http://", 7) == 0 || strncasecmp(target, "https://", 8) == 0;
}

bool HasDesktopEntryName(const std::string& path)
{
    static const char kExtension[] = ".desktop";
    const size_t length = sizeof(kExtension) - 1;
    return path.size() >= length && strcasecmp(path.c_str() + path.size() - length, kExtension) == 0;
}

// An existing folder, or a regular file that no desktop would run; the absolute path to hand on.
bool IsSafeLocalTarget(const std::string& path)
{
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

// The opener may stay in the foreground for as long as the document is open: it is started in a session of
// its own through "setsid --fork", which forks it and exits at once. Only that short step is waited for.
bool RunOpenCommand(const std::string& argument)
{
    char launcher[] = "setsid";
    char fork[] = "--fork";
    char command[] = "xdg-open";
    std::string copy = argument;
    char* arguments[] = {launcher, fork, command, copy.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, launcher, nullptr, nullptr, arguments, environ) != 0)
        return false;
    int status = 0;
    pid_t waited;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    const bool started = waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (started)
        g_openCommandsStarted.fetch_add(1);
    return started;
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

bool OpenWithApplication(const char* target, const char* application)
{
    if (IsEmpty(target))
        return false;
    const bool reveal = application && std::strcmp(application, "Finder") == 0;
    if (IsWebAddress(target))
        return !reveal && RunOpenCommand(target);
    if (HasScheme(target))
        return false;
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
    return IsSafeLocalTarget(path) && RunOpenCommand(path);
}

}  // namespace Tarsk::System
