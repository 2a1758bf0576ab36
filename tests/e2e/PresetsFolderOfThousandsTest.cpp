// A user's presets folder of thousands of files: a click on the preset field opens the presets menu at once,
// its folder's submenu lists a bounded number of presets, the host's thread answers while the menus are up,
// and Escape closes them.

#include "tests/e2e/E2EFixture.h"

#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace E2E
{
namespace
{

bool IsPresetsPopup(const SWindowInfo& w)
{
    return w.overrideRedirect;
}

// The user's presets folder the module made in the test's home.
std::string UserPresetsFolder()
{
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(std::getenv("HOME"), error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_directory() && it->path().filename() == "Presets")
            return it->path().string();
    return {};
}

// A folder of the test's, gone with it whatever the test's end: later cases list the presets folder too.
class CScratchPresetsFolder
{
public:
    explicit CScratchPresetsFolder(std::string path) : m_path(std::move(path))
    {
        std::filesystem::create_directories(m_path);
    }
    ~CScratchPresetsFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

TEST_P(EditorE2E, APresetsFolderOfThousandsOfFilesOpensItsMenuAtOnce)
{
    const std::string presets = UserPresetsFolder();
    ASSERT_FALSE(presets.empty()) << "the module made its user presets folder";
    // One folder of the user's: the presets menu shows it as one submenu, which lists what it may.
    const CScratchPresetsFolder folder(presets + "/Thousands " + VariantName(Variant()));
    char name[32];
    for (int i = 0; i < 6000; ++i)
    {
        std::snprintf(name, sizeof(name), "/p%04d.preset", i);
        std::ofstream(folder.Path() + name) << "<Preset/>";
    }
    ASSERT_TRUE(WaitSettled());

    SWindowInfo menu;
    const auto clicked = std::chrono::steady_clock::now();
    Screen().Click(AtAction("OpenPresetsMenu"));
    ASSERT_TRUE(WaitForWindow(IsPresetsPopup, menu)) << "the presets menu opens";
    ASSERT_TRUE(WaitUntil([&] { return Screen().IsKeyboardGrabbed(); })) << "the menu takes the keys";
    const auto shown = std::chrono::steady_clock::now();
    EXPECT_TRUE(GUIResponds()) << "the host's thread answers while the menu is up";
    // A hang guard, not a timing: before the bound, building the menu alone took seconds.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(shown - clicked).count(), 15);

    // After the factory presets comes the folder: Right opens its submenu.
    Screen().TapKey(XK_Down);
    Screen().TapKey(XK_Down);
    Screen().TapKey(XK_Right);
    SWindowInfo submenu;
    ASSERT_TRUE(WaitForWindow(
        [&](const SWindowInfo& w) { return w.overrideRedirect && w.window != menu.window; }, submenu))
        << "the folder's submenu opens";
    // Painted: its first item's background is no longer the window's white.
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            const std::vector<uint32_t> pixel = Screen().Grab(submenu.window, SRect{3, 8, 1, 1});
            return !pixel.empty() && pixel[0] != 0xFFFFFF;
        }))
        << "the folder's submenu is painted";
    Screen().SaveScreenPng(std::string("screen-presets-menu-of-thousands-") + VariantName(Variant()));
    EXPECT_TRUE(GUIResponds());

    Screen().TapKey(XK_Escape);
    Screen().TapKey(XK_Escape);
    EXPECT_TRUE(WaitForNoWindow(IsPresetsPopup)) << "Escape closes the menus";
    EXPECT_TRUE(WaitUntil([&] { return GUIResponds(); }));
}

}  // namespace
}  // namespace E2E
