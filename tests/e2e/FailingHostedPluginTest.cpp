// A user's skin with a load-plug-in slot, in the real module, holding the VST 2.4 test plug-in told to
// misbehave: it throws when its chunk is asked for, writes a kilobyte into every text, or throws when a
// project hands it its state. "Presets > Save Preset As..." in the slot's menu saves the preset whatever its
// names (the host once ended there), or a box says why none was saved; a slot whose plug-in failed while it
// was restored says so in its message line. The host goes on in every case.

#include "tests/e2e/E2EHostedSlot.h"

#include <X11/keysym.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Vst2Fixture.h"
#include "tests/support/ScopedEnvironment.h"

namespace E2E
{
namespace
{

// The colour of the slot skin's message line.
constexpr uint32_t kMessageColour = 0xF0C030;

class FailingHostedPluginE2E : public HostedSlotE2E
{
protected:
    void SetUp() override
    {
        HostedSlotE2E::SetUp();
        // The test plug-in, as the module will load it: its records are this module's.
        m_fixture = dlopen(TARSK_VST2_FIXTURE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_fixture, nullptr) << dlerror();
        auto state = reinterpret_cast<Vst2Fixture::GetStateProc>(dlsym(m_fixture, "Vst2FixtureGetState"));
        ASSERT_NE(state, nullptr);
        m_state = state();
        m_state->Reset();
        m_state->config.flags |= effFlagsProgramChunks;
        m_state->config.keepsSetChunk = true;
        m_state->chunk = {'s', 't', 'a', 't', 'e'};
        // A project's slot loads its plug-in from the plug-in folders only.
        const std::string fixture = TARSK_VST2_FIXTURE;
        m_environment.Set("VST_PATH", fixture.substr(0, fixture.find_last_of('/')));
        char pattern[] = "/tmp/tarsk-e2e-presets-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override
    {
        HostedSlotE2E::TearDown();
        if (m_fixture)
            dlclose(m_fixture);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    SPoint SlotButton()
    {
        const SPoint origin = Screen().EditorOrigin();
        return SPoint{origin.x + kSkinWidth / 2, origin.y + kButtonTop + 50};
    }
    // "Presets > Save Preset As..." in the menu of a slot holding a plug-in, and the path typed in the file
    // dialog it opens.
    bool SavePresetAs(const std::string& path)
    {
        Screen().Click(SlotButton());
        SWindowInfo menu;
        if (!WaitForWindow([](const SWindowInfo& w) { return w.overrideRedirect; }, menu) ||
            !WaitUntil([&] { return Screen().IsKeyboardGrabbed(); }))
            return false;
        std::vector<SMenuItem> slotMenu(3);
        slotMenu[0].title = "Hide Editor";
        slotMenu[1].title = "Bypass";
        slotMenu[2].title = "Presets";
        slotMenu[2].children.resize(2);
        slotMenu[2].children[0].title = "Load Preset...";
        slotMenu[2].children[1].title = "Save Preset As...";
        for (const unsigned long key : MenuKeys(slotMenu, {"Presets", "Save Preset As..."}))
            Screen().TapKey(key);
        SWindowInfo dialog;
        if (!WaitForWindow([](const SWindowInfo& w)
                           { return !w.overrideRedirect && w.title.find("Save Preset File") != std::string::npos; },
                           dialog) ||
            !WaitForKeys(dialog.window))
            return false;
        Screen().Type(path);
        Screen().TapKey(XK_Return);
        return true;
    }
    // Whether the slot's message line shows a text.
    bool MessageShown()
    {
        const std::vector<uint32_t> line = Screen().GrabEditor(SRect{0, 20, kSkinWidth, 20});
        return std::any_of(line.begin(), line.end(), [](uint32_t p) { return p == kMessageColour; });
    }

    void* m_fixture = nullptr;
    Vst2Fixture::State* m_state = nullptr;
    TarskTest::CScopedEnvironment m_environment;
    std::string m_folder;
};

// Its program's name a kilobyte long: the preset is saved, with the name cut to the file's field.
TEST_P(FailingHostedPluginE2E, APresetOfAPluginWithKilobyteNamesIsSaved)
{
    m_state->config.longTexts = true;
    ASSERT_TRUE(UseSlotSkin()) << "the user's skin loads";
    ASSERT_TRUE(LoadHostedPlugin(TARSK_VST2_FIXTURE, "LLLLLLLL")) << "the slot loads the plug-in and shows its editor";
    const std::string path = m_folder + "/Long.fxp";
    ASSERT_TRUE(SavePresetAs(path)) << "the slot's menu and the file dialog";
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(path); })) << "the preset is saved";
    EXPECT_TRUE(GUIResponds()) << "the host goes on";
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(file.size(), 60u);
    EXPECT_EQ(std::string(file.c_str() + 28), std::string(27, 'L')) << "the program's name, cut to its field";
    EXPECT_FALSE(MessageShown());
}

// It throws when its program's chunk is asked for (a preset's, not the project's): a box says the preset was
// not saved and why, no file is written, and the slot lets the plug-in go, its message line saying why.
TEST_P(FailingHostedPluginE2E, APresetThePluginCannotGiveIsRefusedWithABox)
{
    ASSERT_TRUE(UseSlotSkin()) << "the user's skin loads";
    ASSERT_TRUE(LoadHostedPlugin(TARSK_VST2_FIXTURE, "Fixture Effect"))
        << "the slot loads the plug-in and shows its editor";
    std::snprintf(m_state->config.throwFrom, sizeof(m_state->config.throwFrom), "effGetChunk(program)");
    const std::string path = m_folder + "/Refused.fxp";
    ASSERT_TRUE(SavePresetAs(path)) << "the slot's menu and the file dialog";
    SWindowInfo box;
    ASSERT_TRUE(WaitForWindow([](const SWindowInfo& w)
                              { return !w.overrideRedirect && w.title == "Preset Not Saved"; },
                              box))
        << "a box says the preset was not saved";
    EXPECT_TRUE(WaitUntil([&] { return IsDrawn(box.window); })) << "the box is drawn";
    SavePicture(box.window, "hosting-preset-not-saved");
    ASSERT_TRUE(WaitForKeys(box.window));
    Screen().TapKey(XK_Return);
    EXPECT_TRUE(WaitForNoWindow([&](const SWindowInfo& w) { return w.window == box.window && w.mapped; }))
        << "the box closes";
    EXPECT_FALSE(std::filesystem::exists(path)) << "no file is written";
    EXPECT_TRUE(WaitForNoWindow([](const SWindowInfo& w)
                                { return w.mapped && w.title.find("Fixture Effect") != std::string::npos; }))
        << "the refused plug-in's editor goes with it";
    EXPECT_TRUE(WaitUntil([&] { return MessageShown(); })) << "the slot's message line says why";
    EXPECT_TRUE(GUIResponds()) << "the host goes on";
    ASSERT_TRUE(SkinSettled());
    SavePicture(Screen().GetEditorWindow(), "hosting-slot-refused-plugin");
}

// The project is opened again while the plug-in throws when it is handed its state: the slot says what
// happened, and the project saved now still holds the slot's plug-in with that state.
TEST_P(FailingHostedPluginE2E, ASlotWhosePluginFailedWhileRestoredSaysWhatHappened)
{
    ASSERT_TRUE(UseSlotSkin()) << "the user's skin loads";
    ASSERT_TRUE(LoadHostedPlugin(TARSK_VST2_FIXTURE, "Fixture Effect"))
        << "the slot loads the plug-in and shows its editor";
    const std::string project = Host().GetChunk();
    ASSERT_NE(project.find("tarsk_vst2_fixture"), std::string::npos) << "the project holds the slot's plug-in";
    std::snprintf(m_state->config.throwFrom, sizeof(m_state->config.throwFrom), "effSetChunk");
    ASSERT_TRUE(Host().SetChunk(project));
    EXPECT_TRUE(WaitUntil([&] { return MessageShown(); })) << "the slot's message line says what happened";
    EXPECT_TRUE(GUIResponds()) << "the host goes on";
    ASSERT_TRUE(SkinSettled());
    SavePicture(Screen().GetEditorWindow(), "hosting-slot-failed-restore");
    const std::string saved = Host().GetChunk();
    EXPECT_NE(saved.find("tarsk_vst2_fixture"), std::string::npos) << "the slot's plug-in";
    EXPECT_NE(saved.find("c3RhdGU="), std::string::npos) << "its state, as it was restored";
}

INSTANTIATE_TEST_SUITE_P(Modules, FailingHostedPluginE2E, ::testing::Values(EVariant::kStereo, EVariant::kMono),
                         [](const ::testing::TestParamInfo<EVariant>& info)
                         { return std::string(VariantName(info.param)); });

}  // namespace
}  // namespace E2E
