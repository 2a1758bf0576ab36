// Skins of the user's own with scripts, loaded as a user loads one ("Preset Skin", "Load...", the path typed
// in the file dialog): a script that would compile for many seconds is refused while the host's calls go on
// returning, and the skin the user picks next, whose canvas a script draws, is shown.

#include "tests/e2e/E2EFixture.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/support/ScriptShapes.h"

namespace E2E
{
namespace
{

bool IsSkinsDialog(const SWindowInfo& w)
{
    return !w.overrideRedirect;
}

std::function<bool(const SWindowInfo&)> SkinsWindowTitled(const std::string& title)
{
    return [title](const SWindowInfo& w) { return !w.overrideRedirect && w.title == title; };
}

void WriteSkinsFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST_P(EditorE2E, AScriptTooSlowToCompileIsRefusedWithoutHoldingTheHost)
{
    const std::string folder = std::string(std::getenv("HOME")) + "/script-skins-" + VariantName(Variant());
    std::filesystem::create_directories(folder);
    // A base class of 500 methods and 1000 classes deriving from it: many seconds of compiling.
    const TarskTest::SScriptShape shape = TarskTest::ScriptShapes()[4];
    WriteSkinsFile(folder + "/shape.as", shape.file);
    WriteSkinsFile(folder + "/slow.xml", TarskTest::ScriptShapeSkin(shape));
    // A canvas as large as the skin, which its script paints red with a function of the skin's script file.
    WriteSkinsFile(folder + "/paint.as", "double Half() { return 0.5; }\n");
    WriteSkinsFile(folder + "/painted.xml",
                   "<SKIN width=\"200\" height=\"100\" background_color=\"#202020\"><MODEL><SCRIPT "
                   "src=\"paint.as\"/></MODEL><CANVAS width=\"200\" height=\"100\" "
                   "render_script=\"Ts::Graphics::Context@ "
                   "c = Ts::Graphics::GetCurrentContext(); c.source.SetRGB(2 * Half(), 0, 0); "
                   "c.path.Rectangle(0, 0, 200, "
                   "100); c.FillPath();\"/></SKIN>");

    Host().ClearDispatches();
    const auto since = std::chrono::steady_clock::now();
    SWindowInfo dialog;
    ASSERT_TRUE(ChooseMainMenuItem({"Preset Skin", "Load..."}));
    ASSERT_TRUE(WaitForWindow(IsSkinsDialog, dialog));
    ASSERT_TRUE(WaitForKeys(dialog.window));
    Screen().Type(folder + "/slow.xml");
    Screen().TapKey(XK_Return);
    SWindowInfo error;
    ASSERT_TRUE(WaitForWindow(SkinsWindowTitled("Error"), error)) << "the skin is refused";
    // No call of the host's was held while the script was tried: the checker gave up on it, not the thread.
    std::chrono::steady_clock::duration longest{};
    for (const SDispatch& call : Host().GetDispatches())
        if (call.start >= since)
            longest = std::max(longest, call.end - call.start);
    const auto longestMs = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
    std::cout << "[ compile  ] the longest host call while the script was refused: " << longestMs << " ms\n";
    EXPECT_LT(longestMs, 15000) << "a hang guard: compiled on the host's thread, it takes a minute here";
    WaitSettled();
    SavePicture(error.window, "script-refused");

    // The box's answer offers the skin dialog: the user picks the skin that paints.
    ASSERT_TRUE(WaitForKeys(error.window));
    Screen().TapKey(XK_Return);
    ASSERT_TRUE(WaitForWindow(SkinsWindowTitled("Choose skin for current preset"), dialog))
        << "then the skin dialog";
    ASSERT_TRUE(WaitForKeys(dialog.window));
    Screen().Type(folder + "/painted.xml");
    Screen().TapKey(XK_Return);
    ASSERT_TRUE(WaitForNoWindow(IsSkinsDialog)) << "the dialog goes, and no message comes";
    auto pixel = [&](int x, int y)
    {
        const std::vector<uint32_t> one = Screen().GrabEditor(SRect{x, y, 1, 1});
        return one.empty() ? 0xFFFFFFFFu : one[0];
    };
    ASSERT_TRUE(WaitUntil([&] { return pixel(20, 20) == 0xFF0000u && pixel(180, 80) == 0xFF0000u; }))
        << "the canvas its script paints is shown: " << std::hex << pixel(20, 20);
    SavePicture(Screen().GetEditorWindow(), "script-painted");
}

}  // namespace
}  // namespace E2E
