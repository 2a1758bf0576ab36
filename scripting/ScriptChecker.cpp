/*
 * Starts the checker as a child process on one end of a socket pair and trades requests for
 * answers with it, one at a time. Start spawns it, Exchange sends a frame and waits for the reply
 * under a single deadline, and End kills and reaps it. The checker stays running only after an
 * answer that could be read: any other outcome ends it, its exit status tells why, and this object
 * then fails every further request.
 */
#include "scripting/ScriptChecker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace Tarsk::AngelScriptEngine
{

namespace
{

// A monotonic clock, so that a change of the system time moves no deadline.
int64_t NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for the socket to be ready for events until the deadline; false when out of time or on an error.
bool WaitFor(int socket, short events, int64_t deadline)
{
    while (true)
    {
        // Worked out anew each round, so interruptions do not lengthen the wait.
        const int64_t left = deadline - NowMs();
        if (left <= 0)
            return false;
        pollfd entry{socket, events, 0};
        // The cap keeps the value within an int: 150 s are waited as 60, 60 and 30. A hang-up or
        // error on the socket counts as ready too, and the send or recv that follows reports it.
        const int ready = poll(&entry, 1, int(left > 60000 ? 60000 : left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

std::string FrameOf(const std::string& payload)
{
    CCheckWriter frame;
    frame.U64(payload.size());
    frame.GetBytes() += payload;
    return std::move(frame.GetBytes());
}

}  // namespace

std::unique_ptr<CScriptChecker> CScriptChecker::Start(const std::string& program, std::string& error)
{
    // posix_spawn does not search PATH, and a relative path would depend on the host's current
    // directory.
    if (program.empty() || program[0] != '/')
    {
        error = "no script checker program";
        return nullptr;
    }
    // Close-on-exec: no other program the host starts meanwhile holds the checker's end open.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    {
        error = std::string("no socket: ") + std::strerror(errno);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not have close-on-exec, so they survive into the checker as its
    // input and output. The actions run in the order added: the copies must be made before
    // everything from 3 up is closed.
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    // Nothing else of the host's (its X connection, its files) goes to the checker; its errors go where the
    // host's go.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A host may block or ignore signals; the checker must end at its limit of processor time, and when the
    // engine's end of the socket closes.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    // The action of these two signals cannot be changed.
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> arguments{const_cast<char*>(program.c_str()), const_cast<char*>("--serve"), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The host's copy of the checker's end must go: while it was open, recv would never report the
    // end of the stream after the checker died.
    close(ends[1]);
    // posix_spawn returns the error number itself.
    if (spawned != 0)
    {
        close(ends[0]);
        error = program + ": " + std::strerror(spawned);
        return nullptr;
    }
    // Nonblocking, so a send or recv that cannot proceed returns and WaitFor can apply the
    // deadline. The checker's own end stays blocking, as its read and write loop needs.
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<CScriptChecker>(new CScriptChecker(pid, ends[0]));
}

CScriptChecker::~CScriptChecker()
{
    bool outOfTime = false;
    End(outOfTime);
}

std::string CScriptChecker::End(bool& outOfTime)
{
    outOfTime = false;
    if (m_socket >= 0)
    {
        close(m_socket);
        m_socket = -1;
    }
    if (m_pid <= 0)
        return "it has ended";
    // Still our child until reaped: the signal reaches no other process.
    kill(m_pid, SIGKILL);
    int status = 0;
    pid_t reaped;
    // If the checker had already ended, the kill changed nothing and its own status is read here.
    while ((reaped = waitpid(m_pid, &status, 0)) < 0 && errno == EINTR)
    {
    }
    // The number may go to another process once the child is reaped, so it must not be signalled
    // again.
    m_pid = -1;
    if (reaped < 0)
        return "it ended unseen";
    if (WIFSIGNALED(status))
    {
        const int signal = WTERMSIG(status);
        // The SIGKILL sent above does not count as out of time; only the signals of a
        // processor-time limit do.
        outOfTime = signal == SIGPROF || signal == SIGXCPU;
        return "it ended with signal " + std::to_string(signal);
    }
    return "it ended with status " + std::to_string(WEXITSTATUS(status));
}

bool CScriptChecker::Send(const std::string& frame, int64_t deadline)
{
    size_t sent = 0;
    while (sent < frame.size())
    {
        // MSG_NOSIGNAL makes a closed end return EPIPE; otherwise SIGPIPE could end the host.
        const ssize_t written = send(m_socket, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (written > 0)
        {
            sent += size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(m_socket, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

int CScriptChecker::Receive(std::string& frame, int64_t deadline)
{
    std::string bytes;
    // First the 8 bytes of the length, then the whole frame: for an answer of 13 bytes this
    // becomes 21.
    uint64_t wanted = 8;
    bool header = true;
    char buffer[65536];
    while (true)
    {
        if (bytes.size() >= wanted)
        {
            if (!header)
            {
                frame.assign(bytes, 8, std::string::npos);
                return 1;
            }
            CCheckReader reader(bytes.data(), 8);
            uint64_t length = 0;
            reader.U64(length);
            // Refused before any of the answer's content is read.
            if (length > kMaxCheckAnswerBytes)
                return -1;
            wanted = 8 + length;
            header = false;
            continue;
        }
        // Asks for no more than this frame still lacks, so no byte beyond it is taken from the
        // socket.
        const size_t want = size_t(std::min<uint64_t>(sizeof(buffer), wanted - bytes.size()));
        const ssize_t read = recv(m_socket, buffer, want, 0);
        if (read > 0)
        {
            bytes.append(buffer, size_t(read));
            continue;
        }
        // The checker's end is closed, perhaps in the middle of a frame; Exchange then asks End
        // how it ended.
        if (read == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(m_socket, POLLIN, deadline))
            continue;
        return -1;
    }
}

CScriptChecker::EResult CScriptChecker::Exchange(const std::string& request, uint32_t cpuLimitMs,
                                                 SCheckAnswer& answer, std::string& detail)
{
    if (m_pid <= 0)
    {
        detail = "it has ended";
        return kFailed;
    }
    // One deadline covers sending, compiling and the answer together.
    const int64_t deadline = NowMs() + DeadlineMs(cpuLimitMs);
    std::string frame;
    const bool sent = Send(FrameOf(request), deadline);
    const int received = sent ? Receive(frame, deadline) : -1;
    if (received == 1)
    {
        CCheckReader reader(frame.data(), frame.size());
        if (ReadCheckAnswer(reader, answer))
            return kAnswered;
    }
    bool outOfTime = false;
    // A checker that closed its end has ended (or is ending): reaping it tells how.
    const bool closed = received == 0 || (!sent && errno == EPIPE);
    // Decided before End, whose wait for the child could itself pass the deadline.
    const bool late = !closed && NowMs() >= deadline;
    detail = End(outOfTime);
    if (outOfTime)
        return kOutOfTime;
    // End's text would name the SIGKILL it sent itself, so it is replaced by the real reason, here
    // and for a broken answer below.
    if (late)
    {
        detail = "no answer within " + std::to_string(DeadlineMs(cpuLimitMs)) + " ms";
        return kNoAnswer;
    }
    if (received == 1)
        detail = "its answer was broken";
    return kFailed;
}

}  // namespace Tarsk::AngelScriptEngine
