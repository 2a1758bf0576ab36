// Preset files far larger than any preset, over the stereo plug-in's real core: the user default read by the
// new instance and a file chosen in the Load dialog are refused unread, and the editor tells the user why.
// Boxes and dialogs are answered by the toolkit's test responder.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "StereoCoreFixture.h"
#include "gui/GUITestResponder.h"
#include "gui/x11/X11EventLoop.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin/AudioPluginDefaultSettings.h"
#include "plugin/PresetsManager.h"
#include "tests/support/XvfbServer.h"
// Xlib after GoogleTest.
#include <X11/Xlib.h>

namespace PublicationTest
{
namespace
{

using GUI::CGUITestRecord;

// The core's folders, with a small skin of the tests as the default skin.
class COversizedPresetsPaths : public CCorePaths
{
public:
    explicit COversizedPresetsPaths(const std::string& root) : CCorePaths(root)
    {
        m_factorySkinsFolder = (root + "/factory/Skins/").c_str();
        m_userSkinsFolder = (root + "/user/Skins/").c_str();
        m_defaultSkinFile = (std::string(TARSK_TEST_DATA_DIR) + "/plugin-ui/menu_skin.xml").c_str();
    }
};

// A preset file of the given size: a small preset document followed by a hole (a sparse file).
void WriteSparsePreset(const std::string& path, int64_t size)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset version=\"4\" progName=\"Big\"/>\n";
    ASSERT_EQ(truncate(path.c_str(), size), 0);
}

class OversizedPresetFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        ASSERT_NE(GUI::CX11EventLoop::Get().OpenDisplay(), false);
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        m_host = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(m_display, m_host);
        XSync(m_display, False);
    }
    void TearDown() override
    {
        // As the plug-in does, the editor lets go of the core's objects before they go.
        m_gui.Connect(nullptr);
        m_core.reset();
        if (m_display)
        {
            XDestroyWindow(m_display, m_host);
            XCloseDisplay(m_display);
        }
    }
    SStereoCore& MakeCore(const std::function<void(const std::string&)>& prepare = nullptr)
    {
        m_core = std::make_unique<SStereoCore>(std::string(), prepare);
        return *m_core;
    }
    void Connect(SStereoCore& core)
    {
        m_paths = std::make_unique<COversizedPresetsPaths>(core.root);
        m_record = dynamic_cast<const CGUIConnections&>(core.core->GetGUIConnections());
        m_record.m_dataPaths = m_paths.get();
        m_gui.Connect(&m_record);
    }
    std::vector<const CGUITestRecord*> Boxes(const char* title) const
    {
        std::vector<const CGUITestRecord*> found;
        for (const CGUITestRecord& record : m_responder.GetRecords())
            if (record.kind == CGUITestRecord::kMessageBox && std::string(record.title.GetCString()) == title)
                found.push_back(&record);
        return found;
    }
    void* HostView() const { return reinterpret_cast<void*>(uintptr_t(m_host)); }

    GUI::CGUITestResponder m_responder;
    std::unique_ptr<SStereoCore> m_core;
    std::unique_ptr<COversizedPresetsPaths> m_paths;
    CGUIConnections m_record;
    CAudioPluginSkinGUI m_gui;
    Display* m_display = nullptr;
    Window m_host = 0;
};

// A new instance reads the user's default preset: a sparse gigabyte is refused from its size alone, the
// instance starts from its default settings, and its editor says why once, when it opens.
TEST_F(OversizedPresetFiles, AHugeUserDefaultIsRefusedUnreadAndToldWhenTheEditorOpens)
{
    std::string userDefault;
    SStereoCore& core = MakeCore([&](const std::string& root) {
        userDefault = root + "/user/Presets/Default.preset";
        WriteSparsePreset(userDefault, int64_t(1) << 30);
    });
    const std::string refusal = core.core->GetPresetsManager().GetDefaultPresetRefusal();
    EXPECT_EQ(refusal, userDefault + ": file is larger than 64 MiB");
    for (size_t i = 0; i < core.inputs.items.size(); ++i)
        EXPECT_EQ(core.inputs.items[i]->GetValue(), core.inputs.items[i]->GetInfo().GetDefault()) << i;

    Connect(core);
    ASSERT_TRUE(m_gui.Open(HostView()));
    const auto told = Boxes("Preset Not Loaded");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_STREQ(told[0]->text.GetCString(), ("The default preset was not loaded: " + refusal +
                                              ". The plug-in started from its default settings.")
                                                 .c_str());
    m_gui.Close();
    ASSERT_TRUE(m_gui.Open(HostView()));
    EXPECT_EQ(Boxes("Preset Not Loaded").size(), 1u) << "told once";
    m_gui.Close();

    // A default preset within the bound is read as always, and nothing is told.
    std::ofstream(userDefault, std::ios::trunc) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset version=\"4\"/>\n";
    core.core->GetPresetsManager().LoadDefaultPreset();
    EXPECT_EQ(core.core->GetPresetsManager().GetDefaultPresetRefusal(), "");
}

// Global preferences that declare more trusted skin folders than they hold are read for what they hold when
// the instance starts, and its editor says what was malformed once, when it opens.
TEST_F(OversizedPresetFiles, PreferencesDeclaringMoreThanTheyHoldAreToldWhenTheEditorOpens)
{
    SStereoCore& core = MakeCore(
        [](const std::string& root)
        {
            std::ofstream(root + "/prefs/global.pref")
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalSettings version=\"4\">"
                   "<trustedSkinFolders count=\"2147483647\" folder0=\"/first\" "
                   "folder1=\"/second\"/></GlobalSettings>\n";
        });
    IAudioPluginDefaultSettings* settings = core.core->GetGUIConnections().GetGlobalSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetTrustedSkinFolders(), (std::vector<std::string>{"/first", "/second"}));

    Connect(core);
    ASSERT_TRUE(m_gui.Open(HostView()));
    const auto told = Boxes("Preferences Read in Part");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_STREQ(
        told[0]->text.GetCString(),
        "The global preferences were read in part: The list of trusted skin folders declares 2147483647 "
        "entries and holds 2.");
    m_gui.Close();
    ASSERT_TRUE(m_gui.Open(HostView()));
    EXPECT_EQ(Boxes("Preferences Read in Part").size(), 1u) << "told once";
    m_gui.Close();
}

// A file chosen in the Load dialog that is far larger than a preset is refused unread, and the box says why.
TEST_F(OversizedPresetFiles, AHugeFileChosenInTheLoadDialogIsRefusedWithTheReason)
{
    SStereoCore& core = MakeCore();
    Connect(core);
    const std::string huge = core.root + "/user/Presets/Huge.preset";
    WriteSparsePreset(huge, CPresetsManager::kMaxPresetFileSize + 1);
    m_responder.QueueTexts({huge.c_str()});
    m_gui.LoadPresetFile();
    const auto boxes = Boxes("Load Preset Error");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(boxes[0]->text.GetCString(),
                 ("Could not load preset file. " + huge + ": file is larger than 64 MiB.").c_str());
}

}  // namespace
}  // namespace PublicationTest
