// A program that links the plug-in core and ends with a core still open: the core's message loop goes on with
// its idle work while the program's exit handlers run, and none of the static objects it uses (the effect's
// lookup tables and descriptor lists) may be destroyed under it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/RunProgram.h"

namespace
{

// The program's exit status (-1 when it did not exit) and its standard output and error.
int RunProgram(const std::vector<std::string>& arguments, const std::string& folder, std::string& output)
{
    return TarskTest::RunProgram(arguments, folder + "/output.txt", output, true);
}

}  // namespace

// The program waits, after every other exit handler, until the core has done its idle work five more times.
// Without the exit list, and before the static objects of the core's thread were kept while a core is open,
// the effect's static objects were destroyed by then and the sanitizer reported their use after free from the
// core's thread (or the loop died of a pure virtual call into a destroyed descriptor list).
TEST(ProgramExit, AProgramEndingWithACoreOpenLeavesTheStaticObjectsOfItsThreadsAlone)
{
    const struct
    {
        const char* name;
        const char* program;
    } cases[] = {
        {"with the exit list", TARSK_OPEN_CORE_AT_EXIT_PROGRAM},
        {"linked without the exit list", TARSK_OPEN_CORE_AT_EXIT_WITHOUT_LIST_PROGRAM},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        const std::string folder = Tarsk::PluginTests::MakeTempFolder("open-core-at-exit");
        std::string output;
        const int status = RunProgram({entry.program, folder}, folder, output);
        EXPECT_EQ(status, 0) << output;
        const std::string said = "idle passes while the program ended: ";
        const size_t at = output.find(said);
        ASSERT_NE(at, std::string::npos) << output;
        EXPECT_GE(std::atoi(output.c_str() + at + said.size()), 5) << output;
        Tarsk::PluginTests::RemoveTree(folder);
    }
}
