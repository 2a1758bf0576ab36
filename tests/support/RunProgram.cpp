/*
 * Spawns a child with its output redirected into a file, waits for it to end and only then reads
 * the file back, so the text is complete and no pipe can fill up and block the child.
 */
#include "tests/support/RunProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include <fstream>
#include <sstream>

extern char** environ;

namespace TarskTest
{

int RunProgram(const std::vector<std::string>& arguments, const std::string& outputPath, std::string& output,
               bool bWithErrors)
{
    output.clear();
    if (arguments.empty())
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so descriptor 2 copies the already redirected
    // 1 and both streams share one file offset.
    if (bWithErrors)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // A handled signal can interrupt the wait, which is then simply taken up again.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    std::ifstream file(outputPath);
    std::stringstream text;
    text << file.rdbuf();
    output = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace TarskTest
