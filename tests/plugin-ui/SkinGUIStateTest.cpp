// The effect's editor: its stored state and choice of skin, the fallback chain through the skin dialogs,
// the idle timer, states read on other threads, the boxes that hold no host's call, and the skin folders
// of the skin menu.
#include <gtest/gtest.h>

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Command.h"
#include "core/FilePath.h"
#include "core/MemDataObject.h"
#include "core/NamedAttributes.h"
#include "gui/FileSelectWindow.h"
#include "gui/GUITestResponder.h"
#include "gui/x11/X11MessageBox.h"
#include "gui/Menu.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/AudioPluginDefaultSettings.h"
#include "tests/plugin-ui/OnScreenSupport.h"
#include "tests/support/DrainableInvoker.h"
#include "tests/support/ManualTimerProvider.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/X11Windows.h"
#include "tests/gui/FilePanelStandIn.h"
#include "skin-ui/GUISkinWidget.h"
#include "tests/support/ScopedEnvironment.h"

// Xlib after GoogleTest.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;

namespace
{

constexpr const char* kGoodSkin =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SKIN width=\"220\" height=\"120\" background_color=\"#202020\">"
    "<TEXT value=\"Skin\"/></SKIN>\n";
constexpr const char* kBrokenSkin = "<SKIN width=\"10\" <<< not a skin";

void WriteTextFile(const std::string& path, const char* text)
{
    std::ofstream(path) << text;
}

// Paths of a plug-in installed in a scratch folder.
class CScratchPaths : public CAudioPluginFilePathsBase
{
public:
    explicit CScratchPaths(const std::string& root)
    {
        m_factoryDataFolder = (root + "/factory").c_str();
        m_factorySkinsFolder = (root + "/factory/Skins/").c_str();
        m_defaultSkinFile = (root + "/factory/Skins/default.xml").c_str();
        m_userDataFolder = (root + "/user/").c_str();
        m_userSkinsFolder = (root + "/user/Skins/").c_str();
        m_preferencesFolder = (root + "/prefs/").c_str();
        m_globalSettingsFile = (root + "/prefs/global.pref").c_str();
    }
};

// A write stream that remembers the order of the names written.
class CRecordingStream : public Serialization::CMemDataObject
{
public:
    bool WriteBool(const char* name, const bool& value) override
    {
        names.push_back(name);
        return CMemDataObject::WriteBool(name, value);
    }
    bool WriteInt(const char* name, const int32_t& value) override
    {
        names.push_back(name);
        return CMemDataObject::WriteInt(name, value);
    }
    bool WriteString(const char* name, const char* text) override
    {
        names.push_back(name);
        return CMemDataObject::WriteString(name, text);
    }
    bool WriteObject(const char* name, const Serialization::ISerialize& writer) override
    {
        names.push_back(name);
        return CMemDataObject::WriteObject(name, writer);
    }
    std::vector<std::string> names;
};

// The shared drainable invoker, but the thread that made it (the one that drains) counts as the invoker's.
class CQueueInvoker : public TarskTest::CDrainableInvoker
{
public:
    bool IsInvokerThread() override { return std::this_thread::get_id() == m_thread; }

private:
    std::thread::id m_thread = std::this_thread::get_id();
};

class CCountingCommand : public virtual Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

class SkinGUIState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        char pattern[] = "/tmp/skinguistate-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_environment.Set("HOME", m_root);
        m_environment.Set("XDG_CONFIG_HOME", m_root + "/.config");
        for (const char* folder : {"/factory", "/factory/Skins", "/user", "/user/Skins", "/prefs", "/outside"})
            ::mkdir((m_root + folder).c_str(), 0700);
        WriteTextFile(m_root + "/factory/Skins/default.xml", kGoodSkin);
        WriteTextFile(m_root + "/factory/Skins/Alt.xml", kGoodSkin);
        WriteTextFile(m_root + "/user/Skins/global.xml", kGoodSkin);
        WriteTextFile(m_root + "/user/Skins/broken.xml", kBrokenSkin);
        WriteTextFile(m_root + "/outside/x.xml", kGoodSkin);
        WriteTextFile(m_root + "/x.xml", kGoodSkin);
        m_paths = std::make_unique<CScratchPaths>(m_root);
        m_settings = std::make_unique<CAudioPluginDefaultSettings>(*m_paths);
        m_settings->SetSkinFile(GlobalSkin().c_str());
        m_record.m_dataPaths = m_paths.get();
        m_record.m_globalSettings = m_settings.get();

        // No modal piece may wait for a person, whatever a test forgets to answer.
        m_noUser = std::make_unique<GUI::CGUITestResponder>();
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        m_host = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(m_display, m_host);
        XSync(m_display, False);
    }

    void TearDown() override
    {
        if (m_noUser)
        {
            EXPECT_EQ(m_noUser->GetRecords().size(), 0u) << "an unexpected box or dialog";
        }
        m_noUser.reset();
        if (m_display)
        {
            XDestroyWindow(m_display, m_host);
            XCloseDisplay(m_display);
        }
        if (!m_root.empty())
            std::system(("rm -rf '" + m_root + "'").c_str());
    }

    std::string GlobalSkin() const { return m_root + "/user/Skins/global.xml"; }
    std::string StoredGlobalSkin() const
    {
        char* text = nullptr;
        m_settings->GetSkinFile(text);
        std::string path = text ? text : "";
        delete[] text;
        return path;
    }
    void* HostView() const { return reinterpret_cast<void*>(uintptr_t(m_host)); }

    std::string m_root;
    TarskTest::CScopedEnvironment m_environment;
    std::unique_ptr<GUI::CGUITestResponder> m_noUser;
    std::unique_ptr<CScratchPaths> m_paths;
    std::unique_ptr<CAudioPluginDefaultSettings> m_settings;
    CGUIConnections m_record;
    Display* m_display = nullptr;
    Window m_host = 0;
};

}  // namespace

TEST_F(SkinGUIState, OpenNeedsAParentAndStaysHiddenUntilShown)
{
    CAudioPluginSkinGUI gui;
    gui.Connect(&m_record);
    EXPECT_FALSE(gui.Open(nullptr));
    EXPECT_FALSE(gui.IsOpen());
    ASSERT_TRUE(gui.Open(HostView()));
    EXPECT_EQ(gui.GetLoadedSkinFile(), GlobalSkin());
    XWindowAttributes attributes{};
    PluginUITest::Pump();
    XSync(m_display, False);
    Window rootWindow = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(m_display, m_host, &rootWindow, &parent, &children, &count));
    ASSERT_EQ(count, 1u);
    const Window child = children[0];
    XFree(children);
    ASSERT_TRUE(XGetWindowAttributes(m_display, child, &attributes));
    EXPECT_NE(attributes.map_state, IsViewable);
    gui.SetVisible(true);
    PluginUITest::Pump();
    XSync(m_display, False);
    ASSERT_TRUE(XGetWindowAttributes(m_display, child, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    gui.Close();
    gui.Connect(nullptr);
}

TEST_F(SkinGUIState, IdleCommandRunsEvery100msOnlyWhileConnectedWithOne)
{
    TarskTest::CManualTimerProvider timers;
    CQueueInvoker invoker;
    CCountingCommand idle;
    {
        CAudioPluginSkinGUI gui;
        gui.SetServices(&timers, &invoker);
        gui.Connect(&m_record);  // no idle command: no timer
        timers.Advance(1000);
        EXPECT_EQ(idle.count, 0);

        m_record.m_idleCommand = &idle;
        gui.Connect(&m_record);
        timers.Advance(99);
        EXPECT_EQ(idle.count, 0);
        timers.Advance(1);
        EXPECT_EQ(idle.count, 1);
        timers.Advance(300);
        EXPECT_EQ(idle.count, 4);

        gui.Connect(nullptr);  // listeners, timers and actions go
        timers.Advance(1000);
        EXPECT_EQ(idle.count, 4);
        gui.Connect(&m_record);
    }
    // Deleting the editor removed its timer too.
    timers.Advance(1000);
    EXPECT_EQ(idle.count, 4);
}

TEST_F(SkinGUIState, WritesItsValuesInOrderAndTheDefaultStateStaysSmall)
{
    CAudioPluginSkinGUI gui;
    gui.Connect(&m_record);
    CRecordingStream defaults;
    gui.WriteState(defaults);
    EXPECT_EQ(defaults.names, (std::vector<std::string>{"version", "useDefault"}));

    gui.SetChangedSincePresetLoaded(true);
    ASSERT_TRUE(gui.Open(HostView()));  // a shown skin has values to store
    gui.SelectSkinFile((m_root + "/factory/Skins/Alt.xml").c_str());
    CRecordingStream chosen;
    gui.WriteState(chosen);
    EXPECT_EQ(chosen.names,
              (std::vector<std::string>{"version", "useDefault", "skinFile", "changedSincePresetLoaded", "skin"}));
    int32_t version = 0;
    EXPECT_TRUE(chosen.ReadInt("version", version));
    EXPECT_EQ(version, 1);
    char* text = nullptr;
    ASSERT_TRUE(chosen.ReadString("skinFile", text));
    EXPECT_STREQ(text, "%FACTORY_SKINS_PATH%/Alt.xml");
    delete[] text;
    gui.Close();
}

TEST_F(SkinGUIState, StoredSkinPathsAreTakenOnlyInsideTheSkinFolders)
{
    ::mkdir((m_root + "/user/Skins/a").c_str(), 0700);
    WriteTextFile(m_root + "/user/Skins/a/b.xml", kGoodSkin);
    const std::string initial = m_root + "/factory/Skins/Alt.xml";
    // Names the accepted skin a/b.xml once normalised, but is longer than any path of a file.
    std::string overlong = "%USER_SKINS_PATH%/";
    while (overlong.size() < (size_t(1) << 20))
        overlong += "./";
    overlong += "a/b.xml";
    struct
    {
        std::string skinFile;
        bool useDefault;
        std::string expected;  // empty: the choice before stays
        bool expectedGlobal;
    } cases[] = {
        {"%USER_SKINS_PATH%/a/b.xml", false, m_root + "/user/Skins/a/b.xml", false},
        {"%FACTORY_SKINS_PATH%/default.xml", false, m_root + "/factory/Skins/default.xml", false},
        {"%USER_SKINS_PATH%/a/b.xml", true, GlobalSkin(), true},  // "useDefault" wins
        {"/etc/passwd", false, "", false},
        {"", false, "", false},
        {"%USER_SKINS_PATH%/../../x.xml", false, "", false},
        {"%USER_SKINS_PATH%/../../outside/x.xml", false, "", false},
        {"%USER_SKINS_PATH%/missing.xml", false, "", false},
        {overlong, false, "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.skinFile.substr(0, 64));
        CAudioPluginSkinGUI gui;
        gui.Connect(&m_record);
        gui.SetSkinFile(initial.c_str());
        Serialization::CMemDataObject state;
        state.WriteInt("version", 1);
        state.WriteBool("useDefault", c.useDefault);
        state.WriteString("skinFile", c.skinFile.c_str());
        gui.ReadState(state);
        EXPECT_EQ(gui.GetSkinFile(), c.expected.empty() ? initial : c.expected);
        EXPECT_EQ(gui.IsUsingGlobalSkin(), c.expectedGlobal);
        // A refusal is told with the path, of at most a path's length whatever the state held.
        const auto& notices = gui.GetNoticeLog().GetRecords();
        for (int32_t i = 0; i < notices.GetSize(); ++i)
            EXPECT_LT(notices[i].text.GetLength(), PATH_MAX + 400);
    }

    // A file the user chose this session may come back (undo), wherever it lies.
    CAudioPluginSkinGUI gui;
    gui.Connect(&m_record);
    ASSERT_TRUE(gui.Open(HostView()));
    GUI::CGUITestResponder responder;
    responder.QueueTexts({(m_root + "/outside/x.xml").c_str()});
    gui.LoadSkin();
    ASSERT_EQ(gui.GetLoadedSkinFile(), m_root + "/outside/x.xml");
    CRecordingStream written;
    gui.WriteState(written);
    gui.UseGlobalSkin();
    EXPECT_EQ(gui.GetLoadedSkinFile(), GlobalSkin());
    gui.ReadState(written);
    EXPECT_EQ(gui.GetLoadedSkinFile(), m_root + "/outside/x.xml");
    EXPECT_FALSE(gui.IsUsingGlobalSkin());
    gui.Close();
}

// A skin the user loads from a folder of their own stays chosen: the folder is recorded in the user's own
// global settings (never in the state), so that a later process takes the state that names it. A state
// naming a skin in no trusted place, or a missing one, keeps the current skin, and the editor says so
// once per skin, at once when it is open, else when it opens.
TEST_F(SkinGUIState, ASkinLoadedFromAFolderOfTheUsersStaysChosenAndARefusedOneIsToldOnce)
{
    const std::string chosen = m_root + "/outside/x.xml";
    CRecordingStream written;
    {
        CAudioPluginSkinGUI gui;
        gui.Connect(&m_record);
        ASSERT_TRUE(gui.Open(HostView()));
        GUI::CGUITestResponder responder;
        responder.QueueTexts({chosen.c_str()});
        gui.LoadSkin();
        ASSERT_EQ(gui.GetLoadedSkinFile(), chosen);
        gui.WriteState(written);
        gui.Close();
    }
    EXPECT_EQ(written.names,
              (std::vector<std::string>{"version", "useDefault", "skinFile", "changedSincePresetLoaded", "skin"}));
    std::ifstream preferencesFile(m_root + "/prefs/global.pref");
    const std::string preferences((std::istreambuf_iterator<char>(preferencesFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(preferences.find(m_root + "/outside"), std::string::npos) << preferences;

    // Another process: the global settings read from the preferences, a new editor.
    CAudioPluginDefaultSettings settings(*m_paths);
    ASSERT_TRUE(settings.Load());
    EXPECT_EQ(settings.GetTrustedSkinFolders(), std::vector<std::string>{m_root + "/outside"});
    CGUIConnections record = m_record;
    record.m_globalSettings = &settings;
    CAudioPluginSkinGUI gui;
    gui.Connect(&record);
    gui.ReadState(written);
    EXPECT_EQ(gui.GetSkinFile(), chosen);
    EXPECT_FALSE(gui.IsUsingGlobalSkin());
    ASSERT_TRUE(gui.Open(HostView()));
    EXPECT_EQ(gui.GetLoadedSkinFile(), chosen);

    GUI::CGUITestResponder responder;
    const auto toldAbout = [&](const std::string& path) {
        int32_t count = 0;
        for (const GUI::CGUITestRecord& shown : responder.GetRecords())
            count += shown.kind == GUI::CGUITestRecord::kMessageBox &&
                     std::string(shown.text.GetCString()).find(path) != std::string::npos;
        return count;
    };
    const struct
    {
        std::string skinFile;
        const char* says;
    } refused[] = {
        {m_root + "/x.xml", "is not in a skin folder"},           // exists, but in no trusted place
        {m_root + "/outside/missing.xml", "does not exist"},  // in a trusted place, but missing
        {"%USER_SKINS_PATH%/missing.xml", "does not exist"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.skinFile);
        Serialization::CMemDataObject state;
        state.WriteInt("version", 1);
        state.WriteBool("useDefault", false);
        state.WriteString("skinFile", c.skinFile.c_str());
        for (int read = 0; read < 2; ++read)
        {
            gui.ReadState(state);
            EXPECT_EQ(gui.GetSkinFile(), chosen);
            EXPECT_EQ(gui.GetLoadedSkinFile(), chosen);
        }
        const std::string named = c.skinFile[0] == '%' ? m_root + "/user/Skins/missing.xml" : c.skinFile;
        EXPECT_EQ(toldAbout(named), 1);
        const GUI::CGUITestRecord* last = responder.GetLastRecord();
        ASSERT_NE(last, nullptr);
        EXPECT_STREQ(last->title.GetCString(), "Skin Not Loaded");
        EXPECT_NE(std::string(last->text.GetCString()).find(c.says), std::string::npos) << last->text.GetCString();
    }
    EXPECT_EQ(gui.GetNoticeLog().GetCountOfKind(Core::IMessageLog::kWarning), 3);

    // Read while the editor is closed: told when it opens.
    gui.Close();
    Serialization::CMemDataObject state;
    state.WriteInt("version", 1);
    state.WriteBool("useDefault", false);
    state.WriteString("skinFile", (m_root + "/elsewhere.xml").c_str());
    gui.ReadState(state);
    EXPECT_EQ(toldAbout(m_root + "/elsewhere.xml"), 0);
    ASSERT_TRUE(gui.Open(HostView()));
    EXPECT_EQ(gui.GetLoadedSkinFile(), chosen);
    EXPECT_EQ(toldAbout(m_root + "/elsewhere.xml"), 1);
    gui.Close();
}

TEST_F(SkinGUIState, ChangedSincePresetLoadedIsStoredAndRead)
{
    CAudioPluginSkinGUI gui;
    gui.Connect(&m_record);
    gui.SetChangedSincePresetLoaded(true);
    CRecordingStream written;
    gui.WriteState(written);
    gui.SetChangedSincePresetLoaded(false);
    gui.ReadState(written);
    EXPECT_TRUE(gui.IsChangedSincePresetLoaded());
    // A version 1 state without the flag is an unchanged preset; a version 0 state leaves it alone.
    Serialization::CMemDataObject plain;
    plain.WriteInt("version", 1);
    plain.WriteBool("useDefault", true);
    gui.ReadState(plain);
    EXPECT_FALSE(gui.IsChangedSincePresetLoaded());
    gui.SetChangedSincePresetLoaded(true);
    Serialization::CMemDataObject old;
    old.WriteBool("useDefault", true);
    gui.ReadState(old);
    EXPECT_TRUE(gui.IsChangedSincePresetLoaded());
    // A preset file saved while changed is an unchanged preset once loaded; the same state restored by
    // the host or by undo keeps its flag.
    Containers::CNamedAttributes presetContext;
    presetContext.SetValue(Serialization::kApplicativeContext, "Preset");
    Serialization::CMemDataObject presetFile(&presetContext);
    gui.WriteState(presetFile);
    gui.ReadState(presetFile);
    EXPECT_FALSE(gui.IsChangedSincePresetLoaded());
    gui.SetChangedSincePresetLoaded(true);
    Containers::CNamedAttributes undoContext;
    undoContext.SetValue(Serialization::kApplicativeContext, "Undo");
    Serialization::CMemDataObject undoStep(&undoContext);
    gui.WriteState(undoStep);
    gui.SetChangedSincePresetLoaded(false);
    gui.ReadState(undoStep);
    EXPECT_TRUE(gui.IsChangedSincePresetLoaded());

    // The shown skin's edits and state changes mark the preset changed; the latter also tell the host.
    gui.SetChangedSincePresetLoaded(false);
    ASSERT_TRUE(gui.Open(HostView()));
    ASSERT_NE(gui.GetSkinWidget(), nullptr);
    int stateChanges = 0;
    struct CCount : Core::ICommand
    {
        int* count;
        explicit CCount(int* c) : count(c) {}
        void Execute() override { ++*count; }
    } counter(&stateChanges);
    gui.GetStateChangedEvent()->AddListener(&counter);
    dynamic_cast<Core::INotify&>(gui.GetSkinWidget()->GetStateEditedEvent()).Notify();
    EXPECT_TRUE(gui.IsChangedSincePresetLoaded());
    EXPECT_EQ(stateChanges, 0);
    gui.SetChangedSincePresetLoaded(false);
    dynamic_cast<Core::INotify&>(gui.GetSkinWidget()->GetStateChangedEvent()).Notify();
    EXPECT_TRUE(gui.IsChangedSincePresetLoaded());
    EXPECT_EQ(stateChanges, 1);
    gui.GetStateChangedEvent()->RemoveAllListeners(&counter);
    gui.Close();
}

TEST_F(SkinGUIState, StateReadOnAnotherThreadChangesTheChoiceAtOnceAndReloadsOnTheGUIThreadInOrder)
{
    CQueueInvoker invoker;
    TarskTest::CManualTimerProvider timers;
    const std::string alt = m_root + "/factory/Skins/Alt.xml";
    Serialization::CMemDataObject state;
    state.WriteInt("version", 1);
    state.WriteBool("useDefault", false);
    state.WriteString("skinFile", "%FACTORY_SKINS_PATH%/Alt.xml");
    {
        CAudioPluginSkinGUI gui;
        gui.SetServices(&timers, &invoker);
        gui.Connect(&m_record);
        ASSERT_TRUE(gui.Open(HostView()));
        ASSERT_EQ(gui.GetLoadedSkinFile(), GlobalSkin());
        // Work posted before the read runs before its reload.
        gui.SetSkinFile((m_root + "/factory/Skins/default.xml").c_str());
        std::thread([&] { gui.DeSerializeFrom(state); }).join();
        EXPECT_EQ(gui.GetSkinFile(), alt);
        EXPECT_EQ(gui.GetLoadedSkinFile(), GlobalSkin()) << "no reload off the user-interface thread";
        EXPECT_EQ(invoker.Drain(), 1) << "the read's reload is the only posted work (no history here)";
        EXPECT_EQ(gui.GetLoadedSkinFile(), alt);
        gui.Close();
    }
    // Deleting the editor before its posted work runs is safe: the work does nothing.
    {
        auto gui = std::make_unique<CAudioPluginSkinGUI>();
        gui->SetServices(&timers, &invoker);
        gui->Connect(&m_record);
        ASSERT_TRUE(gui->Open(HostView()));
        std::thread([&] { gui->DeSerializeFrom(state); }).join();
        gui.reset();
        EXPECT_EQ(invoker.Drain(), 1);
    }
}

TEST_F(SkinGUIState, BrokenPresetSkinFallsBackThroughTheDialogToTheGlobalSkin)
{
    CAudioPluginSkinGUI gui;
    gui.Connect(&m_record);
    gui.SetSkinFile((m_root + "/user/Skins/broken.xml").c_str());
    GUI::CGUITestResponder responder;
    responder.QueueIndex(0);   // the error box
    responder.QueueIndex(-1);  // the dialog: cancel
    responder.QueueIndex(0);   // "Loading global skin."
    ASSERT_TRUE(gui.Open(HostView()));
    const auto& records = responder.GetRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, GUI::CGUITestRecord::kMessageBox);
    EXPECT_STREQ(records[0].text.GetCString(), "Could not load skin. Please choose a valid skin file or cancel.");
    EXPECT_STREQ(records[0].title.GetCString(), "Error");
    EXPECT_EQ(records[1].kind, GUI::CGUITestRecord::kOpenFileDialog);
    EXPECT_STREQ(records[1].title.GetCString(), "Choose skin for current preset");
    ASSERT_FALSE(records[1].items.empty());
    EXPECT_STREQ(records[1].items[0].title.GetCString(), "*.xml");
    EXPECT_STREQ(records[2].text.GetCString(), "Loading global skin.");
    EXPECT_STREQ(records[2].title.GetCString(), "Information");
    EXPECT_EQ(gui.GetLoadedSkinFile(), GlobalSkin());
    EXPECT_TRUE(gui.IsUsingGlobalSkin());
    gui.Close();
}

// A skin the user picks while another one shows replaces it only once it has loaded: a broken one is told
// in one box, with its path and the skin's first error, and the skin that showed stays, unchanged, the
// global skin or the preset's own; "Load..." then opens its dialog again.
TEST_F(SkinGUIState, ABrokenSkinPickedLeavesTheShownSkinAndTellsWhyOnce)
{
    const std::string broken = m_root + "/user/Skins/broken.xml";
    const std::string alt = m_root + "/factory/Skins/Alt.xml";
    for (const bool fromDialog : {false, true})
        for (const bool presetSkin : {false, true})
        {
            SCOPED_TRACE(std::string(fromDialog ? "Load..." : "the menu") + (presetSkin ? ", a preset skin" : ""));
            CAudioPluginSkinGUI gui;
            gui.Connect(&m_record);
            if (presetSkin)
                gui.SetSkinFile(alt.c_str());
            ASSERT_TRUE(gui.Open(HostView()));
            const std::string shown = presetSkin ? alt : GlobalSkin();
            ASSERT_EQ(gui.GetLoadedSkinFile(), shown);
            CRecordingStream before;
            gui.WriteState(before);
            const bool changed = gui.IsChangedSincePresetLoaded();

            GUI::CGUITestResponder responder;
            if (fromDialog)
            {
                responder.QueueTexts({broken.c_str()});
                responder.QueueIndex(0);   // "OK"
                responder.QueueIndex(-1);  // the dialog again: cancelled
                gui.LoadSkin();
            }
            else
            {
                responder.QueueIndex(0);  // "OK"
                gui.SelectSkinFile(broken.c_str());
            }
            ASSERT_TRUE(PluginUITest::PumpUntil([&] { return responder.GetRecords().size() >= (fromDialog ? 3u : 1u); }));
            PluginUITest::Pump(5);
            const auto& records = responder.GetRecords();
            const size_t box = fromDialog ? 1 : 0;
            ASSERT_EQ(records.size(), box + (fromDialog ? 2u : 1u)) << "one box, no fallback chain";
            EXPECT_EQ(records[box].kind, GUI::CGUITestRecord::kMessageBox);
            EXPECT_STREQ(records[box].title.GetCString(), "Error");
            const std::string text = records[box].text.GetCString();
            EXPECT_NE(text.find("\"" + broken + "\""), std::string::npos) << text;
            EXPECT_NE(text.find("line 1"), std::string::npos) << "the skin's first error: " << text;
            EXPECT_NE(text.find("The current skin stays."), std::string::npos) << text;
            if (fromDialog)
                EXPECT_EQ(records[2].kind, GUI::CGUITestRecord::kOpenFileDialog) << "the dialog again";
            EXPECT_EQ(gui.GetLoadedSkinFile(), shown);
            EXPECT_EQ(gui.IsUsingGlobalSkin(), !presetSkin);
            EXPECT_EQ(gui.IsChangedSincePresetLoaded(), changed) << "nothing changed";
            CRecordingStream after;
            gui.WriteState(after);
            EXPECT_EQ(after.names, before.names);
            gui.Close();
        }
}

TEST_F(SkinGUIState, FailingGlobalSkinEndsOnTheFactoryDefaultAndKeepsTheGlobalChoice)
{
    WriteTextFile(GlobalSkin(), kBrokenSkin);
    CAudioPluginSkinGUI gui;
    gui.Connect(&m_record);
    gui.SetSkinFile((m_root + "/user/Skins/broken.xml").c_str());
    GUI::CGUITestResponder responder;
    for (int i = 0; i < 5; ++i)
        responder.QueueIndex(i == 1 ? -1 : 0);
    ASSERT_TRUE(gui.Open(HostView()));
    const auto& records = responder.GetRecords();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_STREQ(records[3].text.GetCString(), "Could not load global skin. Loading factory default skin instead.");
    EXPECT_STREQ(records[3].title.GetCString(), "Error");
    EXPECT_EQ(gui.GetLoadedSkinFile(), m_root + "/factory/Skins/default.xml");
    EXPECT_EQ(StoredGlobalSkin(), GlobalSkin()) << "a passing failure must not replace the user's global skin";
    EXPECT_FALSE(System::PathExists(m_paths->GetGlobalSettingsFilePath()));
    gui.Close();
}

TEST_F(SkinGUIState, SkinChosenWhileUsingTheGlobalSkinBecomesTheGlobalSkin)
{
    WriteTextFile(GlobalSkin(), kBrokenSkin);
    CAudioPluginSkinGUI gui;
    gui.Connect(&m_record);
    GUI::CGUITestResponder responder;
    responder.QueueIndex(0);
    responder.QueueTexts({(m_root + "/factory/Skins/Alt.xml").c_str()});
    ASSERT_TRUE(gui.Open(HostView()));
    ASSERT_GE(responder.GetRecords().size(), 2u);
    EXPECT_STREQ(responder.GetRecords()[1].title.GetCString(), "Choose global skin");
    EXPECT_EQ(gui.GetLoadedSkinFile(), m_root + "/factory/Skins/Alt.xml");
    EXPECT_EQ(StoredGlobalSkin(), m_root + "/factory/Skins/Alt.xml");
    EXPECT_TRUE(System::PathExists(m_paths->GetGlobalSettingsFilePath()));
    gui.Close();
}

TEST_F(SkinGUIState, SkinFoldersListSubfoldersByTheirSkinCount)
{
    const std::string user = m_root + "/user/Skins";
    for (const char* folder : {"/one", "/two"})
        ::mkdir((user + folder).c_str(), 0700);
    WriteTextFile(user + "/one/only.xml", kGoodSkin);
    WriteTextFile(user + "/two/first.xml", kGoodSkin);
    WriteTextFile(user + "/two/second.xml", kGoodSkin);
    WriteTextFile(user + "/Dark.XML", kGoodSkin);
    WriteTextFile(user + "/notes.txt", "x");

    CAudioPluginSkinGUI::SkinFolder folder("User");
    // global, broken, only (as "One"), first and second.
    EXPECT_EQ(CAudioPluginSkinGUI::ListSkinFolder(user.c_str(), folder, true), 5);
    ASSERT_EQ(folder.GetSubFolders().GetCount(), 1);
    EXPECT_STREQ(folder.GetSubFolders().Get(0).GetName(), "Two");
    EXPECT_EQ(folder.GetSubFolders().Get(0).GetItems().GetCount(), 2);
    std::vector<std::string> items;
    for (int32_t i = 0; i < folder.GetItems().GetCount(); ++i)
        items.push_back(folder.GetItems().Get(i).name);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"Broken", "Global", "One"}));
    for (int32_t i = 0; i < folder.GetItems().GetCount(); ++i)
    {
        if (folder.GetItems().Get(i).name == "One")
        {
            EXPECT_EQ(folder.GetItems().Get(i).path, user + "/one/only.xml");
        }
    }

    // Without subfolders only the folder's own skins count.
    CAudioPluginSkinGUI::SkinFolder flat("User");
    EXPECT_EQ(CAudioPluginSkinGUI::ListSkinFolder(user.c_str(), flat, false), 2);

    CAudioPluginSkinGUI gui;
    gui.Connect(&m_record);
    GUI::CMenu menu("Preset Skin");
    EXPECT_EQ(gui.AddSkinFolderItems(menu, folder), 5);
    EXPECT_EQ(menu.GetItemsCount(), 4);  // the submenu and three entries
}

// Boxes and dialogs the editor shows from a host's call hold nobody: the call returns with them up, and what
// follows them waits for the user's answer.
namespace
{

using TarskTest::FindTopLevel;
using TarskTest::SendCloseRequest;

// The window with the title once it is on screen and is not skip; 0 when none came.
Window WaitForTopLevel(Display* display, const std::string& title, Window skip = 0)
{
    Window found = 0;
    PluginUITest::PumpUntil([&] {
        found = FindTopLevel(display, title);
        return found != 0 && found != skip;
    });
    return found != skip ? found : 0;
}

// What the user answers to a box.
void SendReturn(Display* display, Window window)
{
    TarskTest::SendKeyPress(display, window, XK_Return);
}

Serialization::CMemDataObject StateNaming(const std::string& skinFile)
{
    Serialization::CMemDataObject state;
    state.WriteInt("version", 1);
    state.WriteBool("useDefault", false);
    state.WriteString("skinFile", skinFile.c_str());
    return state;
}

}  // namespace

// A state naming a missing skin, set while the editor is open, returns at once from the user-interface
// thread and from a worker thread alike; the notices show one after another, for the user to read later,
// and close unanswered with the editor.
TEST_F(SkinGUIState, AStateNamingAMissingSkinTellsItWithoutHoldingTheCall)
{
    m_noUser.reset();  // the user answers here, later, as a person would
    CAudioPluginSkinGUI gui;
    gui.Connect(&m_record);
    ASSERT_TRUE(gui.Open(HostView()));
    ASSERT_EQ(gui.GetLoadedSkinFile(), GlobalSkin());

    Serialization::CMemDataObject fromHost = StateNaming(m_root + "/user/Skins/gone.xml");
    EXPECT_TRUE(gui.DeSerializeFrom(fromHost));
    EXPECT_EQ(GUI::Private::CX11MessageBox::GetOpenCount(), 1) << "returned with the notice up, unanswered";
    Serialization::CMemDataObject fromWorker = StateNaming(m_root + "/user/Skins/lost.xml");
    std::thread([&] { EXPECT_TRUE(gui.DeSerializeFrom(fromWorker)); }).join();
    ASSERT_TRUE(PluginUITest::PumpUntil([] { return GUI::Private::CX11MessageBox::GetOpenCount() == 2; }));
    EXPECT_EQ(gui.GetLoadedSkinFile(), GlobalSkin()) << "the current skin stays";
    EXPECT_EQ(gui.GetNoticeLog().GetCountOfKind(Core::IMessageLog::kWarning), 2);

    // One at a time: the second shows once the first is answered.
    const Window first = WaitForTopLevel(m_display, "Skin Not Loaded");
    ASSERT_NE(first, 0u);
    SendReturn(m_display, first);
    const Window second = WaitForTopLevel(m_display, "Skin Not Loaded", first);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(GUI::Private::CX11MessageBox::GetOpenCount(), 1);
    // Closing the editor closes the notice still up.
    gui.Close();
    EXPECT_EQ(GUI::Private::CX11MessageBox::GetOpenCount(), 0);
    PluginUITest::Pump(5);
    EXPECT_EQ(FindTopLevel(m_display, "Skin Not Loaded"), 0u);
}

// A skin that fails to load goes through its fallbacks as the user answers them, after the open returned:
// the error box, the skin dialog (cancelled), the global skin's box, then the global skin.
TEST_F(SkinGUIState, AFailingSkinFallsBackInOrderAfterTheOpenReturned)
{
    m_noUser.reset();
    TarskTest::CFilePanelStandIn noPanel({});  // the toolkit's own dialog stands in for the system's
    CAudioPluginSkinGUI gui;
    gui.Connect(&m_record);
    gui.SetSkinFile((m_root + "/user/Skins/broken.xml").c_str());
    ASSERT_TRUE(gui.Open(HostView()));
    EXPECT_EQ(gui.GetLoadedSkinFile(), "") << "the open returned with the first box up";

    const Window error = WaitForTopLevel(m_display, "Error");
    ASSERT_NE(error, 0u);
    EXPECT_EQ(FindTopLevel(m_display, "Choose skin for current preset"), 0u) << "the dialog waits for the box";
    SendReturn(m_display, error);
    const Window dialog = WaitForTopLevel(m_display, "Choose skin for current preset");
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(FindTopLevel(m_display, "Error"), 0u);
    SendCloseRequest(m_display, dialog);
    const Window information = WaitForTopLevel(m_display, "Information");
    ASSERT_NE(information, 0u);
    EXPECT_EQ(gui.GetLoadedSkinFile(), "") << "the global skin waits for its box";
    SendReturn(m_display, information);
    ASSERT_TRUE(PluginUITest::PumpUntil([&] { return gui.GetLoadedSkinFile() == GlobalSkin(); }));
    EXPECT_TRUE(gui.IsUsingGlobalSkin());

    // Closed with the chain half-way, the editor leaves nothing up and nothing runs afterwards.
    gui.Close();
    gui.SetSkinFile((m_root + "/user/Skins/broken.xml").c_str());
    ASSERT_TRUE(gui.Open(HostView()));
    ASSERT_NE(WaitForTopLevel(m_display, "Error"), 0u);
    gui.Close();
    PluginUITest::Pump(10);
    EXPECT_EQ(FindTopLevel(m_display, "Error"), 0u);
    EXPECT_EQ(GUI::Private::CX11MessageBox::GetOpenCount(), 0);
    EXPECT_EQ(GUI::Dialogs::GetOwnFileDialogCount(), 0);
}
