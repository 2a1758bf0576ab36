// A stranger's skin, chosen with the skin menu's "Load..." and used with the mouse: its canvas fills itself
// with an arc of a million degrees and pixels at once; its mail button hides a header behind dot segments and
// starts nothing; its page button hands the desktop the address built again from its parts. (Its share of the
// documents folder is held through the editor in tests/plugin-ui/SkinFileAccessTest.cpp: filling it takes
// scripts whose runs a loaded machine could cut at their 50 ms.)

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

TEST_P(EditorE2E, AStrangersSkinDrawsHugeArcsAtOnceAndOpensOnlyWhatItsAddressesSay)
{
    Tarsk::Tests::COpenCommandStandIn opener;
    const std::string skin =
        std::string(std::getenv("HOME")) + "/skins-of-strangers/" + VariantName(Variant()) + "/bounded";
    std::filesystem::remove_all(skin);
    std::filesystem::create_directories(skin);
    std::filesystem::copy(std::string(TARSK_TEST_DATA_DIR) + "/hostile-skins/bounded", skin,
                          std::filesystem::copy_options::recursive);
    ASSERT_TRUE(LoadSkinFromMenu(skin + "/skin.xml"));
    ASSERT_TRUE(WaitUntil([&] { return Screen().Describe(Screen().GetEditorWindow()).rect.width == 300; }))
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
}

}  // namespace
}  // namespace E2E
