#pragma once
// The script checker program run for one engine: started without a shell (posix_spawn, never a fork of the
// host's process), talked to over a socket pair that nothing else inherits, and ended with the engine. A
// request waits for its answer at most a while beyond the processor time the checker may take for it (the
// checker ends itself when it takes more); a checker that ends, breaks the protocol or does not answer in
// time is killed and reaped, and says why.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "scripting/ScriptCheckProtocol.h"

namespace Tarsk::AngelScriptEngine
{

class CScriptChecker
{
public:
    enum EResult
    {
        kAnswered,
        kOutOfTime,  // the checker ended at its limit of processor time
        kFailed,     // it ended otherwise, or broke the protocol
        kNoAnswer,   // it gave no answer in time and was killed
    };

    // The program started and waiting for requests; null, with why in error, when it cannot be started.
    static std::unique_ptr<CScriptChecker> Start(const std::string& program, std::string& error);
    ~CScriptChecker();
    CScriptChecker(const CScriptChecker&) = delete;
    CScriptChecker& operator=(const CScriptChecker&) = delete;

    // Sends one request whose work the checker bounds to cpuLimitMs of processor time and reads its answer.
    // Anything but kAnswered ends the checker (detail says how); it is not used again.
    EResult Exchange(const std::string& request, uint32_t cpuLimitMs, SCheckAnswer& answer,
                     std::string& detail);

    bool IsRunning() const { return m_pid > 0; }

    // How long a request may take on the clock: the processor time allowed, four times over for a loaded
    // machine, and two seconds for the checker to start and be scheduled.
    static int64_t DeadlineMs(uint32_t cpuLimitMs) { return 2000 + 4 * int64_t(cpuLimitMs); }

private:
    CScriptChecker(pid_t pid, int socket) : m_pid(pid), m_socket(socket) {}
    bool Send(const std::string& frame, int64_t deadline);
    // 1: the whole frame; 0: the checker closed its end; -1: out of time or an error.
    int Receive(std::string& frame, int64_t deadline);
    // Kills (unless it ended already) and reaps the checker; the way it ended in words, and whether it was
    // at its limit of processor time.
    std::string End(bool& outOfTime);

    pid_t m_pid;
    int m_socket;
};

}  // namespace Tarsk::AngelScriptEngine
