#include "tests/support/XvfbServer.h"

#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TarskTest
{
namespace
{

pid_t g_serverPid = -1;
std::string g_displayName;

void StopServer()
{
    if (g_serverPid <= 0)
        return;
    kill(g_serverPid, SIGTERM);
    int status = 0;
    waitpid(g_serverPid, &status, 0);
    g_serverPid = -1;
}

// Reads the display number that Xvfb writes, one line, once it is ready to accept connections.
bool ReadDisplayNumber(int fd, std::string& number)
{
    char c = 0;
    for (;;)
    {
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (c == '\n')
            return !number.empty();
        if (c < '0' || c > '9' || number.size() > 8)
            return false;
        number += c;
    }
}

// The screen's size: TARSK_TEST_SCREEN_SIZE ("<width>x<height>", each 200 to 8192) when set, else 1280x1024.
std::string ScreenArgument()
{
    const char* size = std::getenv("TARSK_TEST_SCREEN_SIZE");
    int width = 0, height = 0;
    char end = 0;
    if (size && std::sscanf(size, "%dx%d%c", &width, &height, &end) == 2 && width >= 200 && width <= 8192 &&
        height >= 200 && height <= 8192)
        return std::to_string(width) + "x" + std::to_string(height) + "x24";
    return "1280x1024x24";
}

bool StartServer()
{
    const std::string screen = ScreenArgument();
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
    {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0)
    {
        // The server must not outlive a test program that crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        char fdText[16];
        std::snprintf(fdText, sizeof fdText, "%d", fds[1]);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
        {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fdText, "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    const bool ok = ReadDisplayNumber(fds[0], number);
    close(fds[0]);
    g_serverPid = pid;
    std::atexit(StopServer);
    if (!ok)
    {
        StopServer();
        return false;
    }
    g_displayName = ":" + number;
    setenv("DISPLAY", g_displayName.c_str(), 1);
    // Mesa's software renderer draws on the calling thread and keeps no shader cache: its worker and cache
    // threads would otherwise still run while the leak checker stops the threads at exit, which now and
    // then crashes the checker itself.
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    return true;
}

}  // namespace

const char* EnsureXvfb()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = StartServer(); });
    return started ? g_displayName.c_str() : nullptr;
}

const char* GetPngOutputFolder()
{
    const char* folder = std::getenv("TARSK_TEST_PNG_DIR");
    if (folder == nullptr || *folder == 0)
        return nullptr;
    mkdir(folder, 0755);
    return folder;
}

}  // namespace TarskTest
