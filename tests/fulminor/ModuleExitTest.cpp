// How a module ends when a host unloads it or quits, seen from a host process: the module keeps its exit
// handlers in a list of its own, each called with its own type (an atexit function takes no argument, a static
// object's destructor takes the object), and a sanitizer build fails the host at the first call through a
// wrong function type, use of freed memory or leak.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/AudioPluginDataPath.h"
#include "plugin/PluginProductInfo.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/RunProgram.h"

namespace
{

// Runs the offline host to its end; answers its exit status and what it printed.
int RunHostToTheEnd(const std::vector<std::string>& arguments, const std::string& folder, std::string& output)
{
    return TarskTest::RunProgram(arguments, folder + "/host-output.txt", output, true);
}

// A skin whose trigger script runs as soon as the skin is built: the script engine is prepared for threads
// then, which registers its clean-up with atexit inside the module.
const char kScriptedSkin[] = R"(<SKIN width="160" height="80" background_color="#202020">
  <MODEL>
    <STRING id="first" default="a"/>
    <STRING id="second" default="b"/>
    <PARAM id="go" max="10"/>
    <ACTION type="Script" id="write" requires="first;second;go" script="first = &quot;x&quot;; second = first + &quot;y&quot;;"/>
    <ACTION_TRIGGER action_id="write" event_id="go.value_changed"/>
  </MODEL>
  <TEXT string_id="first" width="100" height="20"/>
</SKIN>
)";

}  // namespace

// The host opens the editor on a state that names a scripted skin of the user's, idles it, closes the effect
// and unloads the module with a plain dlclose: the module's exit list runs then, the script engine's atexit
// function among the destructors, and the host ends with status 0.
TEST(ModuleExit, AHostUnloadingTheModuleAfterAScriptedSkinEndsCleanly)
{
    TARSK_REQUIRE_XVFB();
    using namespace Tarsk::Audio::Plugin;
    const CAudioPluginDllFilePaths paths(&GetPluginPackageInfo(), TARSK_VST_STEREO_MODULE);
    const std::string skinFolder = std::string(paths.GetUserSkinsFolder()) + "module-exit-scripted";
    Tarsk::PluginTests::RemoveTree(skinFolder);
    ASSERT_EQ(mkdir(skinFolder.c_str(), 0700), 0) << skinFolder;
    Tarsk::PluginTests::WriteTextFile(skinFolder + "/skin.xml", kScriptedSkin);

    const std::string folder = Tarsk::PluginTests::MakeTempFolder("module-exit");
    const std::string chunkPath = folder + "/state.chunk";
    std::string chunk = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Preset version=\"4\" progName=\"Scripted\">"
                        "<GUI version=\"1\" useDefault=\"0\" "
                        "skinFile=\"%USER_SKINS_PATH%/module-exit-scripted/skin.xml\"/></Preset>";
    chunk.push_back('\0');
    Tarsk::PluginTests::WriteTextFile(chunkPath, chunk);

    std::string output;
    const int status = RunHostToTheEnd({TARSK_VSTHOST_PROGRAM, TARSK_VST_STEREO_MODULE, "--load", chunkPath,
                                        "--editor", "--idle", "300", "--unload"},
                                       folder, output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    Tarsk::PluginTests::RemoveTree(skinFolder);
    Tarsk::PluginTests::RemoveTree(folder);
}
