// A host that loads the module by a path relative to its working folder (a project opened from a
// folder, a command-line host) in a fresh home: the editor opens with the factory skin, without an error
// box or a file chooser, at once.
//
// The module's folders are found once per process, at its first instance, so the case runs in a child
// process of its own: this program again, on a display and in a home of its own, with the module named
// relative to the child's working folder.

#include "tests/e2e/E2EFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace E2E
{
namespace
{

constexpr const char* kChildFlag = "TARSK_E2E_RELATIVE_MODULE_CHILD";

// The child's case: the fixture's host loads the module by the relative path it was given.
class RelativeModuleChild : public EditorE2E
{
protected:
    void SetUp() override
    {
        if (!std::getenv(kChildFlag))
            GTEST_SKIP() << "runs in the child process of ModuleByRelativePath";
        EditorE2E::SetUp();
    }
};

TEST_P(RelativeModuleChild, OpensWithTheFactorySkin)
{
    ASSERT_NE(ModulePath(Variant())[0], '/') << "named relative to the working folder";
    ASSERT_TRUE(WaitSettled());
    EXPECT_TRUE(PluginTopLevels().empty()) << "no message box, no file chooser";
    // The factory skin's controls are where the factory skin puts them: a knob turns under the wheel.
    const float before = HostValue(Param::kInGain);
    Screen().Wheel(At(Param::kInGain), 1);
    EXPECT_TRUE(WaitUntil([&] { return HostValue(Param::kInGain) != before; }));
    SavePicture(Screen().GetEditorWindow(), "editor-module-by-relative-path");
}

INSTANTIATE_TEST_SUITE_P(Modules, RelativeModuleChild, ::testing::Values(EVariant::kStereo, EVariant::kMono),
                         [](const ::testing::TestParamInfo<EVariant>& info)
                         { return std::string(VariantName(info.param)); });

// Runs the child's case for one variant; answers its exit status.
int RunChild(EVariant variant)
{
    const std::filesystem::path module = std::filesystem::canonical(ModulePath(variant));
    // The working folder two levels up, the module named from there: "<folder>/<file>".
    const std::filesystem::path folder = module.parent_path();
    const std::filesystem::path workingFolder = folder.parent_path();
    const std::string relative = (folder.filename() / module.filename()).string();
    const std::string filter =
        std::string("--gtest_filter=Modules/RelativeModuleChild.OpensWithTheFactorySkin/") +
        VariantName(variant);

    // The child's own sharding and output would hide or misplace its case.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "GTEST_", 6) != 0 && std::strncmp(*entry, "DISPLAY=", 8) != 0 &&
            std::strncmp(*entry, "TARSK_E2E_STEREO_MODULE=", 24) != 0 &&
            std::strncmp(*entry, "TARSK_E2E_MONO_MODULE=", 22) != 0)
            environment.push_back(*entry);
    environment.push_back(std::string(kChildFlag) + "=1");
    environment.push_back(
        std::string(variant == EVariant::kStereo ? "TARSK_E2E_STEREO_MODULE=" : "TARSK_E2E_MONO_MODULE=") +
        relative);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return -1;
    std::string program(self, size_t(length));
    std::vector<char*> argv = {program.data(), const_cast<char*>(filter.c_str()), nullptr};

    const pid_t child = fork();
    if (child == 0)
    {
        if (chdir(workingFolder.c_str()) != 0)
            _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (child < 0)
        return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ModuleByRelativePath, OpensTheFactorySkinInAFreshHome)
{
    for (const EVariant variant : {EVariant::kStereo, EVariant::kMono})
        EXPECT_EQ(RunChild(variant), 0)
            << VariantName(variant) << ": the child's case failed (its output is above)";
}

}  // namespace
}  // namespace E2E
