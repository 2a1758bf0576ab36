#include "gui/x11/X11FilePanel.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <vector>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11Modality.h"
#include "gui/x11/X11WindowAnchor.h"

extern char** environ;

namespace Tarsk::GUI
{

namespace
{

// How often the child's exit is looked for where it cannot wake the loop itself.
constexpr int64_t kPollInterval = 50 * 1000 * 1000;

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
        // No "--confirm-overwrite": the program would ask about the name before its extension is given; the
        // dialog asks about the name it writes.
        if (kind == kSave)
            arguments.emplace_back("--save");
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
        if (m_AttachTo != 0)
        {
            arguments.emplace_back("--modal");
            arguments.push_back("--attach=" + std::to_string(m_AttachTo));
        }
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
    if (m_AttachTo != 0)
    {
        arguments.emplace_back("--attach");
        arguments.push_back(std::to_string(m_AttachTo));
    }
    return arguments;
}

namespace
{

// One program run by the loop's passes: its output read as it comes, its end heard through a process
// descriptor (or looked for now and then where the system has none).
class CChildRun : public IModalPiece, public std::enable_shared_from_this<CChildRun>
{
public:
    CChildRun(pid_t pid, int readFd, CX11FilePanel::TChildDone done)
        : m_Pid(pid), m_ReadFd(readFd), m_Done(std::move(done))
    {
    }
    ~CChildRun() override { Stop(false); }

    void Watch(TX11WindowId holder)
    {
        CX11EventLoop& loop = CX11EventLoop::Get();
        std::weak_ptr<CChildRun> weak = weak_from_this();
        m_OutputWatch = loop.WatchDescriptor(m_ReadFd, POLLIN, [weak](int, short) {
            if (std::shared_ptr<CChildRun> run = weak.lock())
                run->OnOutput();
        });
        m_PidFd = int(syscall(SYS_pidfd_open, m_Pid, 0));
        if (m_PidFd >= 0)
            m_ExitWatch = loop.WatchDescriptor(m_PidFd, POLLIN, [weak](int, short) {
                if (std::shared_ptr<CChildRun> run = weak.lock())
                    run->OnExit();
            });
        else
        {
            m_pPoll = std::make_shared<CX11Timer>(CX11EventLoop::Now() + kPollInterval, kPollInterval, &m_PollCommand);
            loop.AddTimer(m_pPoll, kX11ModesCommon);
        }
        Private::CX11Modality::Get().Add(this, holder);
        Runs().push_back(shared_from_this());
    }

    pid_t GetPid() const { return m_Pid; }

    // Ends the program without an answer.
    void Dismiss() override
    {
        std::shared_ptr<CChildRun> self = shared_from_this();
        m_Done = nullptr;
        Stop(true);
    }

    static std::vector<std::shared_ptr<CChildRun>>& Runs()
    {
        static std::vector<std::shared_ptr<CChildRun>> runs;
        return runs;
    }

private:
    class CPoll : public Core::ICommand
    {
    public:
        explicit CPoll(CChildRun& run) : m_Run(run) {}
        void Execute() override { m_Run.OnExit(); }

    private:
        CChildRun& m_Run;
    };

    void Append(const char* data, size_t count)
    {
        const size_t room = CX11FilePanel::kMaxOutput > m_Output.size() ? CX11FilePanel::kMaxOutput - m_Output.size() : 0;
        m_Output.append(data, std::min(count, room));
    }

    void OnOutput()
    {
        char buffer[4096];
        const ssize_t count = read(m_ReadFd, buffer, sizeof(buffer));
        if (count > 0)
            Append(buffer, size_t(count));
        else if (count == 0 || (errno != EINTR && errno != EAGAIN))
        {
            // A closed pipe stays readable: stop watching it so that the wait for the exit sleeps.
            m_bOutputClosed = true;
            CX11EventLoop::Get().UnwatchDescriptor(m_OutputWatch);
            m_OutputWatch = -1;
        }
    }

    void OnExit()
    {
        int status = 0;
        const pid_t result = waitpid(m_Pid, &status, WNOHANG);
        if (result == 0 || (result < 0 && errno == EINTR))
            return;  // not yet
        m_Pid = -1;
        std::shared_ptr<CChildRun> self = shared_from_this();
        if (!m_bOutputClosed && m_ReadFd >= 0)
        {
            // The child is gone but something it started may still hold the pipe: take what is there now and
            // stop listening instead of waiting for that one too.
            fcntl(m_ReadFd, F_SETFL, fcntl(m_ReadFd, F_GETFL) | O_NONBLOCK);
            char buffer[4096];
            ssize_t count;
            while ((count = read(m_ReadFd, buffer, sizeof(buffer))) > 0)
                Append(buffer, size_t(count));
        }
        const int32_t code = result < 0 ? 128 : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                                : WIFEXITED(status)   ? WEXITSTATUS(status)
                                                                      : 128;
        CX11FilePanel::TChildDone done = std::move(m_Done);
        m_Done = nullptr;
        Stop(false);
        // Heard inside a pass of the loop, never inside the call that started the program.
        if (done)
            done(code, m_Output);
    }

    // Lets go of the loop and the descriptors; kill: ends a program still running first.
    void Stop(bool kill)
    {
        CX11EventLoop& loop = CX11EventLoop::Get();
        Private::CX11Modality::Get().Remove(this);
        std::vector<std::shared_ptr<CChildRun>>& runs = Runs();
        runs.erase(std::remove_if(runs.begin(), runs.end(),
                                  [this](const std::shared_ptr<CChildRun>& run) { return run.get() == this; }),
                   runs.end());
        if (m_OutputWatch >= 0)
            loop.UnwatchDescriptor(m_OutputWatch);
        m_OutputWatch = -1;
        if (m_ExitWatch >= 0)
            loop.UnwatchDescriptor(m_ExitWatch);
        m_ExitWatch = -1;
        if (m_pPoll)
            loop.RemoveTimer(m_pPoll);
        m_pPoll.reset();
        if (m_Pid > 0 && kill)
        {
            // A panel no one waits for any more: SIGKILL ends it at once, so the wait for it is short.
            ::kill(m_Pid, SIGKILL);
            while (waitpid(m_Pid, nullptr, 0) < 0 && errno == EINTR)
            {
            }
            m_Pid = -1;
        }
        if (m_PidFd >= 0)
            close(m_PidFd);
        m_PidFd = -1;
        if (m_ReadFd >= 0)
            close(m_ReadFd);
        m_ReadFd = -1;
    }

    pid_t m_Pid;
    int m_ReadFd;
    int m_PidFd = -1;
    CX11FilePanel::TChildDone m_Done;
    std::string m_Output;
    bool m_bOutputClosed = false;
    int32_t m_OutputWatch = -1;
    int32_t m_ExitWatch = -1;
    CPoll m_PollCommand{*this};
    TX11TimerRef m_pPoll;
};

}  // namespace

std::shared_ptr<IModalPiece> CX11FilePanel::StartChild(const std::vector<std::string>& arguments, unsigned long holder,
                                                       TChildDone done)
{
    if (arguments.empty())
        return nullptr;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return nullptr;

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
        return nullptr;
    }
    auto run = std::make_shared<CChildRun>(pid, fds[0], std::move(done));
    run->Watch(holder);
    return run;
}

int32_t CX11FilePanel::GetRunningCount()
{
    return int32_t(CChildRun::Runs().size());
}

bool CX11FilePanel::Start(const std::string& folder, const std::string& file, unsigned long holder, TDone done,
                          std::shared_ptr<IModalPiece>* run) const
{
    for (const EProgram program : {kZenity, kKdialog})
    {
        const std::string executable = FindOnPath(program == kZenity ? "zenity" : "kdialog");
        if (executable.empty())
            continue;
        std::vector<std::string> arguments = BuildArguments(program, folder, file);
        arguments[0] = executable;
        std::shared_ptr<IModalPiece> started =
            StartChild(arguments, holder, [done](int32_t status, const std::string& printed) {
                // One path on one line; a trailing line break is no part of it.
                std::string output = printed;
                while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
                    output.pop_back();
                if (status != 0 || output.empty() || output.find('\n') != std::string::npos)
                    done(kCancelled, std::string());
                else
                    done(kConfirmed, output);
            });
        if (!started)
            continue;  // could not be started: the next one, else our own dialog
        if (run)
            *run = std::move(started);
        return true;
    }
    return false;
}

namespace
{

// The top-level window a process shows (the first that carries its _NET_WM_PID), among the window manager's
// clients, else among the root's children; 0 when it shows none.
TX11WindowId FindWindowOfProcess(pid_t pid)
{
    Display* display = CX11EventLoop::Get().GetDisplay();
    if (!display || pid <= 0)
        return 0;
    const Window root = DefaultRootWindow(display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    auto ownedBy = [&](Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool owned = false;
        if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 32 && count == 1)
            owned = pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
        if (data)
            XFree(data);
        return owned;
    };
    std::vector<Window> candidates;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A bounded read: no desktop has this many windows.
    if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 4096, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32)
        candidates.assign(reinterpret_cast<Window*>(data), reinterpret_cast<Window*>(data) + count);
    if (data)
        XFree(data);
    if (candidates.empty())
    {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int childCount = 0;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &childCount) && children)
            candidates.assign(children, children + childCount);
        if (children)
            XFree(children);
    }
    for (const Window window : candidates)
        if (ownedBy(window))
            return window;
    return 0;
}

// A file dialog answered by a panel program: the piece its requester and its holder see.
class CPanelDialog : public IModalPiece, public std::enable_shared_from_this<CPanelDialog>
{
public:
    explicit CPanelDialog(TCompletion<const char*> done) : m_Done(std::move(done)) {}

    bool Start(const CX11FilePanel& panel, const std::string& folder, const std::string& file, TX11WindowId holder)
    {
        std::weak_ptr<CPanelDialog> weak = weak_from_this();
        // The run holds no input itself: this piece does, for the holder.
        if (!panel.Start(folder, file, 0,
                         [weak](CX11FilePanel::EResult result, const std::string& path) {
                             if (std::shared_ptr<CPanelDialog> dialog = weak.lock())
                                 dialog->Finish(result == CX11FilePanel::kConfirmed, path);
                         },
                         &m_pRun))
            return false;
        Private::CX11Modality::Get().Add(this, holder);
        Dialogs().push_back(shared_from_this());
        m_Tie.Tie(this, m_Done);
        return true;
    }

    // A click in the window the panel holds: the program's window comes to the front.
    bool OnHolderPressed() override
    {
        const auto* run = dynamic_cast<const CChildRun*>(m_pRun.get());
        if (const TX11WindowId window = run ? FindWindowOfProcess(run->GetPid()) : 0)
            Private::RaiseForUser(window);
        return true;
    }

    void Dismiss() override
    {
        std::shared_ptr<CPanelDialog> self = Take();
        m_Done = TCompletion<const char*>();
        if (std::shared_ptr<IModalPiece> run = std::move(m_pRun))
            run->Dismiss();
    }

private:
    static std::vector<std::shared_ptr<CPanelDialog>>& Dialogs()
    {
        static std::vector<std::shared_ptr<CPanelDialog>> dialogs;
        return dialogs;
    }

    std::shared_ptr<CPanelDialog> Take()
    {
        std::shared_ptr<CPanelDialog> self = shared_from_this();
        Private::CX11Modality::Get().Remove(this);
        m_Tie.Untie();
        std::vector<std::shared_ptr<CPanelDialog>>& dialogs = Dialogs();
        dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), self), dialogs.end());
        return self;
    }

    // Heard from a pass of the loop when the program ended: the user's own answer.
    void Finish(bool confirmed, const std::string& path)
    {
        std::shared_ptr<CPanelDialog> self = Take();
        m_pRun.reset();
        TCompletion<const char*> done = std::move(m_Done);
        m_Done = TCompletion<const char*>();
        m_Gesture.Run(true, [&] { done(confirmed ? path.c_str() : nullptr); });
    }

    TCompletion<const char*> m_Done;
    CPieceTie m_Tie;
    CCarriedGesture m_Gesture;
    std::shared_ptr<IModalPiece> m_pRun;
};

}  // namespace

bool CX11FilePanel::StartDialog(const std::string& folder, const std::string& file, unsigned long holder,
                                TCompletion<const char*>& done) const
{
    CX11FilePanel attached = *this;
    attached.SetAttachTo(Private::FindWindowAnchor(holder).transientFor);
    auto dialog = std::make_shared<CPanelDialog>(done);
    if (!dialog->Start(attached, folder, file, holder))
        return false;
    done = TCompletion<const char*>();
    return true;
}

}  // namespace Tarsk::GUI
