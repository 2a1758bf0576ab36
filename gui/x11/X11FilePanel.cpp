#include "gui/x11/X11FilePanel.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "gui/x11/X11EventLoop.h"

extern char** environ;

namespace Tarsk::GUI
{

namespace
{

// How often the child's exit is looked for where it cannot wake the loop itself.
constexpr int64_t kPollInterval = 50 * 1000 * 1000;

// Keeps the user's input away from our own windows while a panel of another program is up.
class CInputBlocker : public IX11EventFilter
{
public:
    bool FilterX11Event(XEvent& event) override
    {
        switch (event.type)
        {
        case KeyPress:
        case KeyRelease:
        case ButtonPress:
        case ButtonRelease:
        case MotionNotify:
            return true;
        default:
            return false;
        }
    }
};

// "folder/file" with exactly one separator between the two, either of which may be empty.
std::string JoinPath(const std::string& folder, const std::string& file)
{
    if (folder.empty() || file.empty())
        return folder + file;
    return folder.back() == '/' ? folder + file : folder + "/" + file;
}

// A start path that cannot be taken for an option of the program.
std::string SafeStartPath(const std::string& path)
{
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

}  // namespace

void CX11FilePanel::SetAllowedTypes(bool bAll, const std::vector<std::string>& extensions)
{
    m_bAllTypes = bAll;
    m_Extensions = bAll ? std::vector<std::string>() : extensions;
}

std::string CX11FilePanel::FindOnPath(const char* program)
{
    if (program == nullptr || *program == '\0' || strchr(program, '/') != nullptr)
        return std::string();
    const char* pathVariable = getenv("PATH");
    if (pathVariable == nullptr)
        return std::string();
    const std::string folders = pathVariable;
    size_t start = 0;
    while (start <= folders.size())
    {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        // An empty entry would mean the current folder: never searched.
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/')
        {
            const std::string candidate = JoinPath(folder, program);
            struct stat info;
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

std::vector<std::string> CX11FilePanel::BuildArguments(EProgram program, const std::string& folder,
                                                       const std::string& file) const
{
    std::vector<std::string> arguments;
    std::string start = JoinPath(folder, file);
    // Bundles are chosen as folders.
    const EKind kind = m_Kind == kOpen && m_bBundlesAreItems && !m_bAllTypes ? kFolder : m_Kind;
    // A folder panel opens inside the folder rather than beside it.
    if (kind == kFolder && !start.empty() && start.back() != '/')
        start += '/';
    std::string patterns;
    for (const std::string& extension : m_Extensions)
        patterns += (patterns.empty() ? "*." : " *.") + extension;

    if (program == kZenity)
    {
        arguments = {"zenity", "--file-selection"};
        if (kind == kSave)
        {
            arguments.emplace_back("--save");
            arguments.emplace_back("--confirm-overwrite");
        }
        else if (kind == kFolder)
        {
            arguments.emplace_back("--directory");
        }
        if (!m_Title.empty())
            arguments.push_back("--title=" + m_Title);
        if (!start.empty())
            arguments.push_back("--filename=" + start);
        if (kind != kFolder && !m_bAllTypes)
            // No allowed type shows nothing: a pattern no file name matches.
            arguments.push_back("--file-filter=" + (patterns.empty() ? std::string("/") : patterns));
        return arguments;
    }

    arguments = {"kdialog"};
    arguments.emplace_back(kind == kOpen   ? "--getopenfilename"
                           : kind == kSave ? "--getsavefilename"
                                           : "--getexistingdirectory");
    // The filter is a second positional argument, so a start path has to come first.
    const bool bFilter = kind != kFolder && !m_bAllTypes;
    if (!start.empty() || bFilter)
        arguments.push_back(start.empty() ? std::string(".") : SafeStartPath(start));
    if (bFilter)
        arguments.push_back(patterns.empty() ? std::string("/") : patterns);
    if (!m_Title.empty())
    {
        arguments.emplace_back("--title");
        arguments.push_back(m_Title);
    }
    return arguments;
}

int32_t CX11FilePanel::RunChild(const std::vector<std::string>& arguments, std::string& output)
{
    output.clear();
    if (arguments.empty())
        return -1;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing else of ours (the X connection, plug-in files) goes to the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawnError = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawnError != 0)
    {
        close(fds[0]);
        return -1;
    }

    CX11EventLoop& loop = CX11EventLoop::Get();
    bool bOutputClosed = false;
    const int readFd = fds[0];
    int32_t watch = -1;
    watch = loop.WatchDescriptor(
        readFd, POLLIN,
        [&](int fd, short) {
            char buffer[4096];
            const ssize_t count = read(fd, buffer, sizeof(buffer));
            if (count > 0)
            {
                const size_t room = kMaxOutput > output.size() ? kMaxOutput - output.size() : 0;
                output.append(buffer, std::min(size_t(count), room));
            }
            else if (count == 0 || (errno != EINTR && errno != EAGAIN))
            {
                // A closed pipe stays readable: stop watching it so that the wait for the exit sleeps.
                bOutputClosed = true;
                loop.UnwatchDescriptor(watch);
            }
        },
        kX11ModeModal);

    // The child's end wakes the loop through a process descriptor where the system has them; otherwise
    // the loop looks for it now and then.
    const int pidFd = int(syscall(SYS_pidfd_open, pid, 0));
    bool bExited = false;
    int32_t exitWatch = -1;
    if (pidFd >= 0)
    {
        exitWatch = loop.WatchDescriptor(
            pidFd, POLLIN,
            [&](int, short) {
                bExited = true;
                loop.UnwatchDescriptor(exitWatch);
            },
            kX11ModeModal);
    }

    CInputBlocker blocker;
    loop.AddEventFilter(&blocker);
    int status = 0;
    bool bReaped = false;
    while (!bReaped)
    {
        loop.Run(
            kX11ModeModal,
            [&] {
                if (pidFd < 0 || bExited)
                {
                    const pid_t result = waitpid(pid, &status, WNOHANG);
                    bReaped = result == pid || (result < 0 && errno != EINTR);
                }
                return bReaped;
            },
            pidFd >= 0 ? -1 : kPollInterval);
    }
    if (pidFd >= 0)
    {
        if (loop.IsWatched(exitWatch))
            loop.UnwatchDescriptor(exitWatch);
        close(pidFd);
    }
    loop.RemoveEventFilter(&blocker);
    if (loop.IsWatched(watch))
        loop.UnwatchDescriptor(watch);
    if (!bOutputClosed)
    {
        // The child is gone but something it started still holds the pipe: take what is there now and
        // stop listening instead of waiting for that one too.
        fcntl(readFd, F_SETFL, fcntl(readFd, F_GETFL) | O_NONBLOCK);
        char buffer[4096];
        ssize_t count;
        while ((count = read(readFd, buffer, sizeof(buffer))) > 0)
        {
            const size_t room = kMaxOutput > output.size() ? kMaxOutput - output.size() : 0;
            output.append(buffer, std::min(size_t(count), room));
        }
    }
    close(readFd);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

CX11FilePanel::EResult CX11FilePanel::RunModal(const std::string& folder, const std::string& file)
{
    m_ChosenPath.clear();
    for (const EProgram program : {kZenity, kKdialog})
    {
        const std::string executable = FindOnPath(program == kZenity ? "zenity" : "kdialog");
        if (executable.empty())
            continue;
        std::vector<std::string> arguments = BuildArguments(program, folder, file);
        arguments[0] = executable;
        std::string output;
        const int32_t status = RunChild(arguments, output);
        if (status < 0)
            continue;  // could not be started: the next one, else our own dialog
        // One path on one line; a trailing line break is no part of it.
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
            output.pop_back();
        if (status != 0 || output.empty() || output.find('\n') != std::string::npos)
            return kCancelled;
        m_ChosenPath = output;
        return kConfirmed;
    }
    return kUnavailable;
}

}  // namespace Tarsk::GUI
