// A skin of the user's that saves a setting into the plug-in's documents folder, mails its author, shows the
// folder of its exports, and exports and imports the setting through the editor's file dialogs: chosen with the
// skin menu's "Load...", used with the mouse and the keys, as a user does. The plug-in's file dialogs are the toolkit's own here (no dialog program is on the path).

#include <X11/keysym.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/E2EFixture.h"
#include "tests/support/OpenCommandStandIn.h"

namespace E2E
{
namespace
{

bool IsFileDialog(const SWindowInfo& w)
{
    return !w.overrideRedirect;
}

// The first file of that name below the folder, or "".
std::string FindFile(const std::string& folder, const std::string& name)
{
    std::error_code ignored;
    for (std::filesystem::recursive_directory_iterator it(folder, ignored), end; it != end; it.increment(ignored))
        if (it->path().filename() == name)
            return it->path().string();
    return std::string();
}

TEST_P(EditorE2E, AUsersSkinSavesMailsShowsItsFolderExportsAndImports)
{
    Tarsk::Tests::COpenCommandStandIn opener;
    const std::string home = std::getenv("HOME");
    const std::string skin = home + "/skins-of-mine/" + VariantName(Variant()) + "/export-import";
    std::filesystem::remove_all(skin);
    std::filesystem::create_directories(skin);
    std::filesystem::copy(std::string(TARSK_TEST_DATA_DIR) + "/honest-skins/export-import", skin,
                          std::filesystem::copy_options::recursive);

    ASSERT_TRUE(LoadSkinFromMenu(skin + "/skin.xml"));
    // The editor takes the skin's size: six buttons of 60 by 40 in a row.
    ASSERT_TRUE(WaitUntil([&] { return Screen().Describe(Screen().GetEditorWindow()).rect.width == 360; }))
        << "the skin is loaded";
    const auto button = [&](int index) { return Screen().ToScreen(SRect{index * 60, 0, 60, 40}); };
    WaitUntil([&] { return GUIResponds(); });
    SavePicture(Screen().GetEditorWindow(), "users-skin");

    // Save: the skin writes into the plug-in's documents folder, in "Exports", made for it on demand. Then the
    // mail to the skin's author and that folder go to the desktop.
    const std::string documents = home + "/Documents";
    const std::string quick = std::string("quick.gex");
    for (std::string old; !(old = FindFile(documents, quick)).empty();)
        std::filesystem::remove(old);
    Screen().Click(button(0));
    std::string saved;
    ASSERT_TRUE(WaitUntil([&] { return !(saved = FindFile(documents, quick)).empty(); })) << "the save is written";
    const std::string exports = std::filesystem::path(saved).parent_path().string();
    EXPECT_EQ(std::filesystem::path(exports).filename(), "Exports") << saved;
    Screen().Click(button(4));
    ASSERT_TRUE(WaitUntil([&] { return opener.GetCalls().size() == 1; })) << "the mail starts";
    Screen().Click(button(5));
    ASSERT_TRUE(WaitUntil([&] { return opener.GetCalls().size() == 2; })) << "the folder is shown";
    const auto calls = opener.GetCalls();
    EXPECT_EQ(calls[0], std::vector<std::string>{"mailto:skins@example.org?subject=Fulminor%20skin"});
    EXPECT_EQ(calls[1], std::vector<std::string>{std::filesystem::canonical(exports).string()});

    // Export: the dialog opens in "Exports"; the file gets the name the user types.
    const int32_t gain = Param::kInGain;
    Host().SetParameter(gain, 0.2f);
    ASSERT_TRUE(WaitUntil([&] { return std::fabs(HostValue(gain) - 0.2f) < 1e-4f; }));
    const std::string name = std::string("mine-") + VariantName(Variant()) + ".gex";
    // A run before this one in the program's home may have left its export: the dialog would ask to replace it.
    std::filesystem::remove(exports + "/" + name);
    Screen().Click(button(2));
    SWindowInfo dialog;
    ASSERT_TRUE(WaitForWindow(IsFileDialog, dialog)) << "the export dialog opens";
    ASSERT_TRUE(WaitForKeys(dialog.window));
    SavePicture(dialog.window, "users-skin-export");
    Screen().Type(name);
    Screen().TapKey(XK_Return);
    ASSERT_TRUE(WaitForNoWindow(IsFileDialog));
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(exports + "/" + name); })) << "the export is written";

    // Import: the file picked in the open dialog (which opens in "Exports" too) goes to the load action through
    // the skin's string.
    Host().SetParameter(gain, 0.7f);
    ASSERT_TRUE(WaitUntil([&] { return std::fabs(HostValue(gain) - 0.7f) < 1e-4f; }));
    Screen().Click(button(3));
    ASSERT_TRUE(WaitForWindow(IsFileDialog, dialog)) << "the import dialog opens";
    ASSERT_TRUE(WaitForKeys(dialog.window));
    Screen().Type(name);
    Screen().TapKey(XK_Return);
    ASSERT_TRUE(WaitForNoWindow(IsFileDialog));
    EXPECT_TRUE(WaitUntil([&] { return std::fabs(HostValue(gain) - 0.2f) < 1e-3f; }))
        << "the import sets the gain back; the host reads " << HostValue(gain);
}

}  // namespace
}  // namespace E2E
