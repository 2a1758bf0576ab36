// A stranger's skin, chosen with the skin menu's "Load..." and used with the mouse: its canvas fills itself
// with an arc of a million degrees and pixels at once; its mail button hides a header behind dot segments and
// starts nothing; its page button hands the desktop the address built again from its parts; its write button
// writes 8 MiB at each click until the skin's 32 MiB of the documents folder are used, and then nothing.

#include <unistd.h>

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

// The files below the folder named name, each once; empty when there is none.
std::vector<std::string> FilesNamed(const std::string& folder, const std::string& name)
{
    std::vector<std::string> files;
    std::error_code ignored;
    for (std::filesystem::recursive_directory_iterator it(folder, ignored), end; it != end; it.increment(ignored))
        if (it->path().parent_path().filename() == name && it->is_regular_file(ignored))
            files.push_back(it->path().filename().string());
    return files;
}

TEST_P(EditorE2E, AStrangersSkinDrawsHugeArcsAtOnceAndIsBoundedInWhatItOpensAndWrites)
{
    Tarsk::Tests::COpenCommandStandIn opener;
    const std::string home = std::getenv("HOME");
    // A folder of this run's own: the module keeps a skin's share of the documents folder for as long as it is
    // loaded, and a repeated run must start with the whole share.
    static int runs = 0;
    const std::string skin = home + "/skins-of-strangers/" + VariantName(Variant()) + "/bounded-" +
                             std::to_string(getpid()) + "-" + std::to_string(++runs);
    std::filesystem::remove_all(skin);
    std::filesystem::create_directories(skin);
    std::filesystem::copy(std::string(TARSK_TEST_DATA_DIR) + "/hostile-skins/bounded", skin,
                          std::filesystem::copy_options::recursive);
    const std::string documents = home + "/Documents";
    std::error_code ignored;
    for (std::filesystem::recursive_directory_iterator it(documents, ignored), end; it != end; it.increment(ignored))
        if (it->path().filename() == "Bounded")
            std::filesystem::remove_all(it->path(), ignored);

    ASSERT_TRUE(LoadSkinFromMenu(skin + "/skin.xml"));
    ASSERT_TRUE(WaitUntil([&] { return Screen().Describe(Screen().GetEditorWindow()).rect.width == 360; }))
        << "the skin is loaded";
    WaitUntil([&] { return GUIResponds(); });

    // The canvas is white all over: the arc's disc covers it.
    const SRect canvas{0, 0, 180, 100};
    ASSERT_TRUE(WaitUntil([&] {
        for (const uint32_t pixel : Screen().GrabEditor(canvas))
            if ((pixel & 0xFFFFFF) != 0xFFFFFF)
                return false;
        return true;
    })) << "the canvas is filled";
    SavePicture(Screen().GetEditorWindow(), "strangers-skin");

    // The mail starts nothing; the page goes on as built again from its parts.
    const auto button = [&](int index) { return Screen().ToScreen(SRect{180 + index * 60, 0, 60, 100}); };
    Screen().Click(button(0));
    Screen().Click(button(1));
    ASSERT_TRUE(WaitUntil([&] { return opener.GetCalls().size() == 1; })) << "the page opens";
    WaitUntil([&] { return GUIResponds(); });
    EXPECT_EQ(opener.GetCalls(), (std::vector<std::vector<std::string>>{{"https://example.org/help"}}));

    // Four writes of 8 MiB fill the skin's share; the fifth does not fit. The clicks land apart, so that none
    // continues the one before as a double click.
    const auto write = [&](int click) { return Screen().ToScreen(SRect{300, click * 20, 60, 10}); };
    for (size_t written = 1; written <= 4; ++written)
    {
        Screen().Click(write(int(written) - 1));
        ASSERT_TRUE(WaitUntil([&] { return FilesNamed(documents, "Bounded").size() == written; }))
            << "write " << written;
    }
    Screen().Click(write(4));
    WaitUntil([&] { return GUIResponds(); });
    EXPECT_EQ(FilesNamed(documents, "Bounded").size(), 4u);
}

}  // namespace
}  // namespace E2E
