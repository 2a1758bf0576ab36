// A skin of the user's with a load-plug-in slot, in the real module: the user picks "Load VST3..." and a VST3
// plug-in that declares a bus of a thousand million channels, or that throws while it is created. The host
// goes on (the plug-in once took it down); a box says why the plug-in was refused, and the slot stays empty.

#include "tests/e2e/E2EHostedSlot.h"

#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "plugin/AudioPluginDataPath.h"
#include "plugin/PluginProductInfo.h"
#include "tests/support/ScopedEnvironment.h"

namespace E2E
{
namespace
{

constexpr const char* kSkinName = "refusing-slot.xml";
constexpr int kRefusingSkinWidth = 320;
constexpr int kRefusingSkinHeight = 120;

// The slot's name over a button that opens the slot's menu.
std::string RefusingSlotSkin()
{
    return std::string(R"(<SKIN width=")") + std::to_string(kRefusingSkinWidth) + R"(" height=")" +
           std::to_string(kRefusingSkinHeight) + R"(" background_color="#302818">)" +
           R"(<PROPERTY id="slot" persistent="true"/><STRING id="slot_name"/>)"
           R"(<ACTION type="load_plugin_action" id="loader" plugin_property_id="slot" plugin_name_string_id="slot_name"/>)"
           R"(<COLUMN><TEXT string_id="slot_name" width="320" height="20" text_color="#FFFFFF"/>)"
           R"(<INVISIBLE_ACTION_BUTTON action_id="loader" width="320" height="100"/></COLUMN></SKIN>)";
}

struct SRefusal
{
    const char* name;
    const char* declared;  // what the fixture is told
};

class RefusedHostedPlugin : public HostedSlotE2E
{
protected:
    // The skin leaves the user's skins folder with its case: the skin menus of the cases after it in the same
    // program list what that folder holds.
    void TearDown() override
    {
        HostedSlotE2E::TearDown();
        std::error_code ignored;
        if (!m_refusingSkin.empty())
            std::filesystem::remove(m_refusingSkin, ignored);
    }

    // The user's skin in the user's skins folder, loaded through a state as a project that names it.
    bool UseRefusingSlotSkin()
    {
        const std::string module = std::filesystem::weakly_canonical(ModulePath(Variant())).string();
        const Tarsk::Audio::Plugin::CAudioPluginDllFilePaths paths(
            &Tarsk::Audio::Plugin::GetPluginPackageInfo(), module.c_str());
        m_refusingSkin = std::string(paths.GetUserSkinsFolder()) + kSkinName;
        std::ofstream(m_refusingSkin) << RefusingSlotSkin();
        std::string chunk = Host().GetChunk();
        const std::string global = R"(<GUI version="1" useDefault="1">)";
        const size_t at = chunk.find(global);
        if (at == std::string::npos)
            return false;
        chunk.replace(at, global.size(),
                      std::string(R"(<GUI version="1" useDefault="0" skinFile="%USER_SKINS_PATH%/)") +
                          kSkinName + R"(">)");
        if (!Host().SetChunk(chunk))
            return false;
        int width = 0, height = 0;
        return WaitUntil([&]
                         { return Host().GetEditorSize(width, height) && width == kRefusingSkinWidth; }) &&
               WaitUntil(
                   [&]
                   {
                       const std::vector<uint32_t> pixels =
                           Screen().GrabEditor(SRect{0, 0, kRefusingSkinWidth, kRefusingSkinHeight});
                       return !pixels.empty() && pixels.front() == 0x302818;
                   });
    }

    // The slot's menu, from its button, "Load VST3..." and the fixture's bundle typed in the file dialog.
    bool ChooseTheFixture()
    {
        const SPoint origin = Screen().EditorOrigin();
        return ChooseInSlotMenu(SPoint{origin.x + kRefusingSkinWidth / 2, origin.y + 70}, "Load VST3...",
                                std::string(TARSK_VST3_TEST_BUNDLES_DIR) + "/TarskVST3Fixture.vst3");
    }

    TarskTest::CScopedEnvironment m_environment;
    std::string m_refusingSkin;
};

TEST_P(RefusedHostedPlugin, AVST3PluginThatCannotBeHostedIsRefusedWithABoxThatSaysWhy)
{
    const SRefusal cases[] = {
        {"thousand-million-channels", "inputs=1000000000"},
        {"throwing", "throw=initialize"},
    };
    ASSERT_TRUE(UseRefusingSlotSkin()) << "the user's skin loads";
    for (const SRefusal& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The fixture reads it each time its module is loaded.
        m_environment.Set("TARSK_VST3_FIXTURE", c.declared);
        ASSERT_TRUE(ChooseTheFixture()) << "the slot's menu and the file dialog";
        SWindowInfo box;
        ASSERT_TRUE(WaitForWindow([](const SWindowInfo& w)
                                  { return !w.overrideRedirect && w.title == "Error Loading the Plug-In"; },
                                  box))
            << "a box says the plug-in was refused";
        EXPECT_NE(box.transientFor, 0u) << "the box belongs to the editor's window";
        EXPECT_TRUE(WaitUntil([&] { return IsDrawn(box.window); })) << "the box is drawn";
        SavePicture(box.window, std::string("hosting-refused-vst3-") + c.name);
        ASSERT_TRUE(WaitForKeys(box.window));
        Screen().TapKey(XK_Return);
        EXPECT_TRUE(WaitForNoWindow([&](const SWindowInfo& w) { return w.window == box.window && w.mapped; }))
            << "the box closes";
        EXPECT_TRUE(GUIResponds()) << "the host goes on";
        // The editor is drawn again where the box was: the slot's background.
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                const std::vector<uint32_t> pixels =
                    Screen().GrabEditor(SRect{0, 0, kRefusingSkinWidth, kRefusingSkinHeight});
                return !pixels.empty() && pixels.front() == 0x302818 && pixels.back() == 0x302818;
            }))
            << "the editor is drawn again";
    }
    SavePicture(Screen().GetEditorWindow(), "hosting-refused-vst3-slot");
}

INSTANTIATE_TEST_SUITE_P(Modules, RefusedHostedPlugin, ::testing::Values(EVariant::kStereo, EVariant::kMono),
                         [](const ::testing::TestParamInfo<EVariant>& info)
                         { return std::string(VariantName(info.param)); });

}  // namespace
}  // namespace E2E
