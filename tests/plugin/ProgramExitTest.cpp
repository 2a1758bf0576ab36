// A program that links the plug-in core and ends with a core still open: the core's message loop goes on with
// its idle work while the program's exit handlers run, and none of the static objects it uses (the effect's
// lookup tables and descriptor lists) may be destroyed under it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/plugin/PluginTestSupport.h"

extern char** environ;

namespace
{

// The program's exit status (-1 when it did not exit) and its standard output and error.
int RunProgram(const std::vector<std::string>& arguments, const std::string& folder, std::string& output)
{
    const std::string outputPath = folder + "/output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
    waitpid(pid, &status, 0);
    output = Tarsk::PluginTests::ReadTextFile(outputPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The program waits, after every other exit handler, until the core has done its idle work five more times.
// Without the exit list the effect's static objects were destroyed by then and the sanitizer reported their
// use after free from the core's thread.
TEST(ProgramExit, AProgramEndingWithACoreOpenLeavesTheStaticObjectsOfItsThreadsAlone)
{
    const std::string folder = Tarsk::PluginTests::MakeTempFolder("open-core-at-exit");
    std::string output;
    const int status = RunProgram({TARSK_OPEN_CORE_AT_EXIT_PROGRAM, folder}, folder, output);
    EXPECT_EQ(status, 0) << output;
    const std::string said = "idle passes while the program ended: ";
    const size_t at = output.find(said);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_GE(std::atoi(output.c_str() + at + said.size()), 5) << output;
    Tarsk::PluginTests::RemoveTree(folder);
}
