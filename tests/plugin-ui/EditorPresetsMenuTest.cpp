// The editor's presets menu and preset commands, and its main menu, about box and web pages, over the
// stereo plug-in's real core (its presets manager scanning real folders, its global settings file, its
// state on the X11 clipboard). Menus, boxes and dialogs are answered by the toolkit's test responder.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "StereoCoreFixture.h"
#include "core/Clipboard.h"
#include "core/HistoryManager.h"
#include "core/ObjectClipboard.h"
#include "datamodel/Action.h"
#include "datamodel/ActionWrapper.h"
#include "gui/GUITestResponder.h"
#include "gui/Menu.h"
#include "gui/x11/X11EventLoop.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin/AudioPluginDefaultSettings.h"
#include "plugin/PresetsManager.h"
#include "tests/plugin-ui/OnScreenSupport.h"
#include "tests/support/DrainableInvoker.h"
#include "tests/support/ManualTimerProvider.h"
#include "tests/support/OpenCommandStandIn.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbServer.h"

// Xlib after GoogleTest.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace PublicationTest
{
namespace
{

using GUI::CGUITestItem;
using GUI::CGUITestRecord;

// Resolved at build time from the test data folder. The about box test copies the shipped about
// skin from here into a core's own root, so that test works on the real skin and not on a reduced
// one.
const std::string kFactorySource = std::string(TARSK_TEST_DATA_DIR) + "/../../fulminor/factory";

// An ofstream does not create missing folders and would just fail to open, so the parents are made
// first. An existing file is replaced. The temporary stream closes at the end of its statement, so
// the text is on disk when the function returns and the code under test can read it at once.
void WriteTextFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// Reads through stream buffer iterators, which keep white space and line ends as they are. A file
// that cannot be opened gives an empty string, not an error.
std::string ReadTextFile(const std::string& path)
{
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The core's folders, plus the data-folder files the menus look for.
class CMenuTestPaths : public CCorePaths
{
public:
    // These are names only: nothing is created here. Tests write a file under one of them to make
    // a menu entry or the about skin appear. The default skin is the exception: it comes from the
    // test data, so each core has a skin to load without preparing one. The folder paths end with
    // a slash.
    explicit CMenuTestPaths(const std::string& root) : CCorePaths(root)
    {
        m_manualFile = (root + "/factory/manual.pdf").c_str();
        m_aboutSkinFile = (root + "/factory/About/about.xml").c_str();
        m_legalFolder = (root + "/factory/Legal/").c_str();
        m_factorySkinsFolder = (root + "/factory/Skins/").c_str();
        m_userSkinsFolder = (root + "/user/Skins/").c_str();
        m_defaultSkinFile = (std::string(TARSK_TEST_DATA_DIR) + "/plugin-ui/menu_skin.xml").c_str();
    }
};

// The stereo core as the wrapper connects it, with the data-folder files of the menus.
struct SMenuCore : SStereoCore
{
    // The prepare function goes to the base, which hands it the root folder; tests use it to write
    // files that must be there before the core first lists its presets.
    explicit SMenuCore(const std::function<void(const std::string&)>& prepare = nullptr)
        : SStereoCore(std::string(), prepare)
    {
        paths = std::make_unique<CMenuTestPaths>(root);
        // A copy of the core's connections, so a test can clear a member or change an option
        // before it connects the editor and leave the core's own connections alone. The reference
        // cast throws if the core hands out another type.
        record = dynamic_cast<const CGUIConnections&>(core->GetGUIConnections());
        record.m_dataPaths = paths.get();
    }

    // As the plug-in does, the editor lets go of the core's objects before they go.
    ~SMenuCore()
    {
        // A destructor's body runs before the members and the base are destroyed, so the record,
        // the paths and the core are still whole while the editor disconnects. The function is
        // empty when the fixture's Connect was not called for this core.
        if (disconnectEditor)
            disconnectEditor();
    }

    // Ends with a slash, so tests append relative names directly: "A/a2.preset" gives root +
    // "/user/Presets/A/a2.preset".
    std::string UserPresets() const { return root + "/user/Presets/"; }
    // Dereferences without a check, so it must not be used once a test has cleared
    // m_presetsManager in the record.
    IPresetsManager& Presets() { return *record.GetPresetsManager(); }

    // The record keeps a plain pointer to this object; ownership stays here for the life of the
    // core.
    std::unique_ptr<CMenuTestPaths> paths;
    CGUIConnections record;
    // Set by the fixture's Connect and captures the fixture. That works because cores are locals
    // of a test body and so are gone before the fixture is.
    std::function<void()> disconnectEditor;
};

class EditorMenus : public ::testing::Test
{
protected:
    // The editor, its menus and the clipboard all use the event loop's display, so a test does not
    // start until that display is open.
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        ASSERT_NE(GUI::CX11EventLoop::Get().OpenDisplay(), false);
    }
    void TearDown() override
    {
        // By now the test's local cores are destroyed, and their destructors have already
        // disconnected the editor. This call therefore must not be relied on to release a core: by
        // this time it would be too late.
        m_gui.Connect(nullptr);
    }

    // The editor over the core, with the changed flag and history points counted here.
    void Connect(SMenuCore& core)
    {
        // Tests that change the record later call m_gui.Connect directly and go on using the hooks
        // set here. The disconnect function is stored in the core, so whichever core was connected
        // through this method detaches the editor when it dies.
        m_gui.Connect(&core.record);
        core.disconnectEditor = [this] { m_gui.Connect(nullptr); };
        CAudioPluginSkinGUI::SMenuHooks& hooks = m_gui.GetMenuHooks();
        hooks.clearChangedFlag = [this] { m_modified = false; };
        hooks.addHistoryPoint = [this] { ++m_historyPoints; };
    }

    // The presets menu as the user would see it; nothing is picked unless an answer was queued.
    const CGUITestRecord& ShowPresetsMenu()
    {
        // Old records are dropped first, so the front record is the menu opened by this call. The
        // returned reference points into the responder's list and is good only until the records
        // are next cleared, which the next call of either Show method does. Copy what must live
        // longer.
        m_responder.ClearRecords();
        m_gui.OpenPresetsMenu();
        EXPECT_FALSE(m_responder.GetRecords().empty());
        return m_responder.GetRecords().front();
    }
    const CGUITestRecord& ShowMainMenu()
    {
        // The same lifetime rule as for the presets menu holds: read the returned record before
        // another menu is shown.
        m_responder.ClearRecords();
        m_gui.OpenMenu();
        EXPECT_FALSE(m_responder.GetRecords().empty());
        return m_responder.GetRecords().front();
    }

    // Searches one level by exact title and gives the first match, or -1. Separators count as
    // positions, so the result can be queued as an answer: with "Preset Skin", "-", "Preset
    // Settings...", "Global Settings...", the last one is 3.
    static int32_t Find(const std::vector<CGUITestItem>& items, const std::string& title)
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].title.GetCString() == title)
                return int32_t(i);
        return -1;
    }
    // Separators become "-", so one comparison of string lists checks the names, their order and
    // their grouping together. Submenus are not entered; their children are compared by a call of
    // their own.
    static std::vector<std::string> Titles(const std::vector<CGUITestItem>& items)
    {
        std::vector<std::string> titles;
        for (const CGUITestItem& item : items)
            titles.emplace_back(item.separator ? "-" : item.title.GetCString());
        return titles;
    }

    GUI::CGUITestResponder m_responder;
    CAudioPluginSkinGUI m_gui;
    // Starts as true because the hook can only clear it: a test sees a command's effect when this
    // turns false, and sees a failure leave it alone when it stays true. Tests set it back by hand
    // between steps.
    bool m_modified = true;
    int m_historyPoints = 0;
};

// Factory presets are listed once, when the core starts: only their names matter here.
void MakeFactoryPresets(const std::string& root)
{
    // The tests count on the resulting order: Clean is program 0 and Crunch is program 1 of the
    // factory bank.
    WriteTextFile(root + "/factory/Presets/Clean.preset", "<Preset/>");
    WriteTextFile(root + "/factory/Presets/Crunch.preset", "<Preset/>");
}

// User preset files the core can load: copies of a preset it saved, under the given relative paths.
void AddUserPresets(SMenuCore& core, const std::vector<std::string>& files)
{
    // The original is saved in the root, outside the user's presets folder, so it does not show up
    // in the list as an extra preset.
    const std::string saved = core.root + "/saved.preset";
    ASSERT_TRUE(core.Presets().SavePresetFile(saved.c_str()));
    for (const std::string& file : files)
    {
        std::filesystem::create_directories(std::filesystem::path(core.UserPresets() + file).parent_path());
        // Throws if the target is already there, so the same name cannot be added twice to one
        // core.
        std::filesystem::copy_file(saved, core.UserPresets() + file);
    }
    // The files arrive after the core has made its list, so without a refresh neither the menus
    // nor the program numbers would know them.
    core.Presets().RefreshPresetsList();
}

// The manager returns an array that the caller must release with delete[]. A null result becomes
// an empty string, and delete[] on null does nothing, so the case of no path needs no branch of
// its own.
std::string CurrentPresetPath(SMenuCore& core)
{
    char* path = core.Presets().GetCurrentPresetPath();
    std::string result = path ? path : "";
    delete[] path;
    return result;
}

// Two folders and one loose file. With the factory presets as bank 0, folder A becomes bank 1 with
// two programs, B becomes bank 2 with one, and x becomes bank 3 by itself.
void MakePresetFolders(SMenuCore& core)
{
    AddUserPresets(core, {"A/a1.preset", "A/a2.preset", "B/b1.preset", "x.preset"});
}

TEST_F(EditorMenus, BanksAndProgramsAreNumberedAsTheCoreNumbersProgramChanges)
{
    SMenuCore core(MakeFactoryPresets);
    MakePresetFolders(core);
    Connect(core);
    // 0 stands for all channels and -1 for disabled, as the channel test below shows. Any value
    // except -1 puts the numbers into the labels.
    core.record.GetGlobalSettings()->SetProgramChangeChannel(0);

    const CGUITestRecord& menu = ShowPresetsMenu();
    ASSERT_GE(menu.items.size(), 4u);
    // A preset's label is bank/program, both from zero and three digits wide; a folder's label
    // carries the bank alone.
    EXPECT_EQ(Titles(menu.items[0].children),
              (std::vector<std::string>{"000/000 - Clean", "000/001 - Crunch"}));
    // Compares the first six characters only, the bank number and its dash, and leaves the
    // folder's name to the test without numbers.
    EXPECT_EQ(std::string(menu.items[0].title.GetCString()).substr(0, 6), "000 - ");
    EXPECT_STREQ(menu.items[1].title.GetCString(), "001 - A");
    EXPECT_EQ(Titles(menu.items[1].children), (std::vector<std::string>{"001/000 - a1", "001/001 - a2"}));
    EXPECT_STREQ(menu.items[2].title.GetCString(), "002 - B");
    EXPECT_EQ(Titles(menu.items[2].children), (std::vector<std::string>{"002/000 - b1"}));
    // A loose preset gets a whole bank for itself and sits at its program 0, after the folders.
    EXPECT_STREQ(menu.items[3].title.GetCString(), "003/000 - x");
    EXPECT_TRUE(menu.items[4].separator);

    // What a label promises is what a program change reaches.
    auto fileAfterProgramChange = [&](int32_t bank, int32_t program) {
        // Goes straight to the manager, past the menu, so the numbers in the labels are compared
        // with what the core itself does with them.
        core.core->GetPresetsManager().ApplyProgramChange(bank, program);
        return CurrentPresetPath(core);
    };
    EXPECT_EQ(fileAfterProgramChange(1, 1), core.UserPresets() + "A/a2.preset");
    EXPECT_EQ(fileAfterProgramChange(2, 0), core.UserPresets() + "B/b1.preset");
    EXPECT_EQ(fileAfterProgramChange(3, 0), core.UserPresets() + "x.preset");

    // Picking an entry applies that preset, clears the changed flag and adds a history point.
    m_responder.QueuePath({2, 0});
    // The queued path means item 2 of the menu, folder B, then its child 0, b1. The program
    // changes above left x.preset current, so the pick has to change the preset. The history count
    // of 1 afterwards also shows that those program changes added no point through the editor.
    ShowPresetsMenu();
    EXPECT_EQ(CurrentPresetPath(core), core.UserPresets() + "B/b1.preset");
    EXPECT_FALSE(m_modified);
    EXPECT_EQ(m_historyPoints, 1);
}

// The entry of the current preset carries a tick, in the factory list as among the user's files, and no
// other entry does.
TEST_F(EditorMenus, ThePresetsMenuTicksTheCurrentPresetOnly)
{
    SMenuCore core(MakeFactoryPresets);
    MakePresetFolders(core);
    Connect(core);
    // With program changes disabled the titles are bare preset names, which is what the expected
    // entries below hold.
    core.record.GetGlobalSettings()->SetProgramChangeChannel(-1);
    auto ticked = [](const CGUITestRecord& menu) {
        std::vector<std::string> titles;
        std::function<void(const std::vector<CGUITestItem>&)> collect = [&](const std::vector<CGUITestItem>& items) {
            for (const CGUITestItem& item : items)
            {
                // This submenu ticks the current channel in the same way, so its ticks are left
                // out of the collection.
                if (item.title.GetCString() == std::string("MIDI Program Change"))
                    continue;
                if (item.checked)
                    titles.emplace_back(item.title.GetCString());
                // Goes through all levels, so a tick on a folder's own entry would be collected
                // too and would fail the comparison.
                collect(item.children);
            }
        };
        collect(menu.items);
        return titles;
    };
    // Paths are positions in the menu: item 0 is the factory list, 1 is folder A, 2 is folder B.
    // The picks go from a user folder to the factory list and back, so a tick that stayed on the
    // previous preset would show as a second title.
    const struct
    {
        std::initializer_list<int32_t> path;
        const char* entry;
    } picks[] = {{{2, 0}, "b1"}, {{0, 1}, "Crunch"}, {{1, 1}, "a2"}};
    for (const auto& pick : picks)
    {
        SCOPED_TRACE(pick.entry);
        m_responder.QueuePath(pick.path);
        // The first showing uses up the queued path and changes the preset. The second, inside the
        // comparison, has no answer queued, so it picks nothing and just shows the ticks that
        // result.
        ShowPresetsMenu();
        EXPECT_EQ(ticked(ShowPresetsMenu()), std::vector<std::string>{pick.entry});
    }
}

TEST_F(EditorMenus, DeeplyNestedPresetsKeepTheCoresProgramNumbers)
{
    SMenuCore core;
    // Program numbers run through the whole top folder, deepest folders first: d in A/s1/s2 is 0,
    // e in A/s1 is 1 and a1 in A itself is 2. The order of this list differs on purpose from none
    // of that: the core numbers by its own scan.
    AddUserPresets(core, {"A/s1/s2/d.preset", "A/s1/e.preset", "A/a1.preset"});
    Connect(core);
    core.record.GetGlobalSettings()->SetProgramChangeChannel(0);
    const CGUITestRecord& menu = ShowPresetsMenu();
    // There are no factory presets, so the menu starts with A. Its bank is still 001: bank 0 stays
    // with the factory presets even when there are none.
    ASSERT_STREQ(menu.items[0].title.GetCString(), "001 - A");
    const std::vector<CGUITestItem>& a = menu.items[0].children;
    // Inner folders repeat the bank of their top folder and get no bank of their own, so s1 and s2
    // both read "001".
    ASSERT_EQ(Titles(a), (std::vector<std::string>{"001 - s1", "001/002 - a1"}));
    EXPECT_EQ(Titles(a[0].children), (std::vector<std::string>{"001 - s2", "001/001 - e"}));
    EXPECT_EQ(Titles(a[0].children[0].children), (std::vector<std::string>{"001/000 - d"}));
    // Program 2 of bank 1 is the label "001/002 - a1", the last one after both nested presets.
    core.core->GetPresetsManager().ApplyProgramChange(1, 2);
    EXPECT_EQ(CurrentPresetPath(core), core.UserPresets() + "A/a1.preset");
}

TEST_F(EditorMenus, WithoutProgramChangeNoLabelCarriesNumbers)
{
    SMenuCore core(MakeFactoryPresets);
    MakePresetFolders(core);
    Connect(core);
    core.record.GetGlobalSettings()->SetProgramChangeChannel(-1);
    const CGUITestRecord& menu = ShowPresetsMenu();
    // A std::function, because a lambda cannot call itself by name and the check must go into
    // every submenu.
    std::function<void(const std::vector<CGUITestItem>&)> check = [&](const std::vector<CGUITestItem>& items) {
        for (const CGUITestItem& item : items)
        {
            if (item.title.GetCString() == std::string("MIDI Program Change"))
                continue;
            const std::string title = item.title.GetCString();
            // A leading digit is taken for a bank number. This holds because no preset or folder
            // of this test has a name that starts with a digit; keep it so when adding files.
            EXPECT_FALSE(!title.empty() && title[0] >= '0' && title[0] <= '9') << title;
            check(item.children);
        }
    };
    check(menu.items);
    EXPECT_STREQ(menu.items[0].title.GetCString(), "Factory Presets");
    EXPECT_STREQ(menu.items[1].title.GetCString(), "A");
    EXPECT_STREQ(menu.items[3].title.GetCString(), "x");
}

TEST_F(EditorMenus, LongBanksAndEmptyFolders)
{
    // The files are written before the core makes its list, so no refresh is needed. Their content
    // does not matter, since this test reads labels and loads nothing.
    SMenuCore core([](const std::string& root) {
        char name[32];
        for (int i = 0; i < 130; ++i)
        {
            // The padded number keeps the order by name equal to the order by number, so entry i
            // of the submenu is p followed by i.
            std::snprintf(name, sizeof(name), "Big/p%03d.preset", i);
            WriteTextFile(root + "/user/Presets/" + name, "<Preset/>");
        }
        std::filesystem::create_directories(root + "/user/Presets/Empty");
    });
    Connect(core);
    core.record.GetGlobalSettings()->SetProgramChangeChannel(5);
    const CGUITestRecord& menu = ShowPresetsMenu();
    ASSERT_STREQ(menu.items[0].title.GetCString(), "001 - Big");
    const std::vector<CGUITestItem>& big = menu.items[0].children;
    ASSERT_EQ(big.size(), 130u);
    // A MIDI program change carries a value from 0 to 127, so the 128th preset is the last that
    // one can reach. The presets from p128 on are still listed, but without a number that would
    // promise something impossible.
    EXPECT_STREQ(big[127].title.GetCString(), "001/127 - p127");
    EXPECT_STREQ(big[128].title.GetCString(), "p128");
    EXPECT_STREQ(big[129].title.GetCString(), "p129");
    // A folder without presets keeps its bank number, so the numbers of folders after it do not
    // depend on whether it is filled. Its submenu holds one disabled entry.
    ASSERT_STREQ(menu.items[1].title.GetCString(), "002 - Empty");
    ASSERT_EQ(menu.items[1].children.size(), 1u);
    EXPECT_STREQ(menu.items[1].children[0].title.GetCString(), "(None)");
    EXPECT_FALSE(menu.items[1].children[0].enabled);
}

// A folder of any size costs a bounded menu: it lists kMaxListedItems entries (presets and folders) and ends
// with an item that says the rest is not shown, while the arrows still reach every preset.
TEST_F(EditorMenus, APresetsMenuListsABoundedNumberOfEntriesAndSaysSo)
{
    // Three loose presets more than the bound, on top of the folder's ten, so the menu has to cut
    // the list.
    const int32_t loose = GUI::kMaxListedItems + 3;
    SMenuCore core(
        [&](const std::string& root)
        {
            char name[32];
            for (int i = 0; i < 10; ++i)
            {
                std::snprintf(name, sizeof(name), "A/a%d.preset", i);
                WriteTextFile(root + "/user/Presets/" + name, "<Preset/>");
            }
            for (int i = 0; i < loose; ++i)
            {
                std::snprintf(name, sizeof(name), "p%05d.preset", i);
                WriteTextFile(root + "/user/Presets/" + name, "<Preset/>");
            }
        });
    // A preset saved by the core, so the arrow can really load it. Its name sorts after all names
    // that start with p, which makes it the last preset and one the menu does not reach.
    AddUserPresets(core, {"zz.preset"});
    Connect(core);
    core.record.GetGlobalSettings()->SetProgramChangeChannel(-1);
    const CGUITestRecord& menu = ShowPresetsMenu();

    // The folder and its presets, then the loose presets up to the bound.
    std::function<int32_t(const std::vector<CGUITestItem>&)> listed =
        [&](const std::vector<CGUITestItem>& items)
    {
        int32_t count = 0;
        for (const CGUITestItem& item : items)
        {
            // Stops at the separator before the preset commands or at the closing item, so neither
            // of these is counted as a listed entry.
            if (item.separator || item.title.GetCString() == std::string(GUI::kItemsNotShownText))
                break;
            // A folder costs one for itself plus its content: A with its ten presets counts 11.
            count += 1 + listed(item.children);
        }
        return count;
    };
    EXPECT_EQ(listed(menu.items), GUI::kMaxListedItems);
    // Folder A takes 11 of the bound but just one place at the top level, so the list ends 10
    // places early. With a bound of 4096 that leaves 4085 loose presets, p00000 to p04084, at
    // places 1 to 4085, and the closing item at 4086.
    const size_t last = size_t(GUI::kMaxListedItems - 10);
    ASSERT_GT(menu.items.size(), last + 1);
    EXPECT_STREQ(menu.items[last - 1].title.GetCString(), "p04084");
    EXPECT_STREQ(menu.items[last].title.GetCString(), GUI::kItemsNotShownText);
    EXPECT_FALSE(menu.items[last].enabled);
    EXPECT_TRUE(menu.items[last + 1].separator);

    // The arrow steps onto a preset the menu does not list.
    IPresetsManager& presets = core.Presets();
    auto* manager = dynamic_cast<CPresetsManager*>(&presets);
    ASSERT_NE(manager, nullptr);
    // Indexes count from zero over the factory presets and then the user's. Minus 2 is therefore
    // the preset before the last, and one step forward must land on zz.preset.
    manager->SetCurrentPresetIndex(manager->GetFactoryPresetsCount() + manager->GetUserPresetsCount() - 2);
    m_gui.NextPreset();
    EXPECT_EQ(CurrentPresetPath(core), core.UserPresets() + "zz.preset");
}

TEST_F(EditorMenus, NoPresetsAtAllShowADisabledNone)
{
    SMenuCore core;
    Connect(core);
    const CGUITestRecord& menu = ShowPresetsMenu();
    ASSERT_FALSE(menu.items.empty());
    EXPECT_STREQ(menu.items[0].title.GetCString(), "(None)");
    // Disabled, so the entry informs but cannot be picked.
    EXPECT_FALSE(menu.items[0].enabled);
    EXPECT_TRUE(menu.items[1].separator);
}

TEST_F(EditorMenus, ProgramChangeChannelSubmenuChecksTheChannelAndSavesTheChoice)
{
    SMenuCore core;
    Connect(core);
    // The rows are "Disabled" for -1, "All Channels" for 0 and then the channels, so a channel's
    // row is its number plus one: channel 7 is ticked at row 8.
    core.record.GetGlobalSettings()->SetProgramChangeChannel(7);
    const CGUITestRecord& menu = ShowPresetsMenu();
    const int32_t midi = Find(menu.items, "MIDI Program Change");
    ASSERT_GE(midi, 0);
    const std::vector<CGUITestItem>& channels = menu.items[size_t(midi)].children;
    std::vector<std::string> expected = {"Disabled", "All Channels"};
    for (int c = 1; c <= 16; ++c)
        expected.push_back("Channel " + std::to_string(c));
    EXPECT_EQ(Titles(channels), expected);
    for (size_t i = 0; i < channels.size(); ++i)
        EXPECT_EQ(channels[i].checked, i == 8) << i;
    EXPECT_TRUE(menu.items[size_t(midi) + 1].separator);
    // The preset commands follow, in the menu's order.
    const std::vector<std::string> titles = Titles(menu.items);
    // Starts two places on, past the channel submenu and its separator, and runs to the end of the
    // menu. A command added, removed or moved anywhere in that part makes the comparison fail.
    EXPECT_EQ(std::vector<std::string>(titles.begin() + midi + 2, titles.end()),
              (std::vector<std::string>{"Load...", "Save", "Save As...", "-", "Copy", "Paste", "-",
                                        "Save As User Default", "Clear User Default"}));

    const std::string settingsFile = core.root + "/prefs/global.pref";
    // Without the old file, whatever is read back further down must have been written by the pick
    // itself.
    std::filesystem::remove(settingsFile);
    // Row 4 of the submenu is channel 3.
    m_responder.QueuePath({midi, 4});
    ShowPresetsMenu();
    EXPECT_EQ(core.record.GetGlobalSettings()->GetProgramChangeChannel(), 3);
    // The file on disk holds the choice: a fresh settings object reads 3 from it.
    CAudioPluginDefaultSettings reread(*core.paths);
    // Reads through the same paths but shares no memory with the core's settings, so a choice kept
    // only in memory would not pass.
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.GetProgramChangeChannel(), 3);
}

TEST_F(EditorMenus, LoadFailureIsReportedAndKeepsTheChangedFlag)
{
    SMenuCore core;
    Connect(core);
    const std::string bad = core.UserPresets() + "bad.preset";
    WriteTextFile(bad, "not a preset");
    // The text answers the file dialog: it is the path the user would have chosen.
    m_responder.QueueTexts({bad.c_str()});
    m_gui.LoadPresetFile();
    const std::vector<CGUITestRecord>& records = m_responder.GetRecords();
    // The dialog comes first and the error box second; both are in one list in the order they were
    // shown.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, CGUITestRecord::kOpenFileDialog);
    EXPECT_STREQ(records[0].title.GetCString(), "Load Preset");
    ASSERT_EQ(Titles(records[0].items), (std::vector<std::string>{"*.preset"}));
    // For an open dialog the values are the folder it starts in and the description of the file
    // type, while the items hold the file pattern.
    ASSERT_EQ(records[0].values.size(), 2u);
    EXPECT_EQ(std::string(records[0].values[0].GetCString()), core.UserPresets());
    EXPECT_STREQ(records[0].values[1].GetCString(), "Preset File");
    EXPECT_EQ(records[1].kind, CGUITestRecord::kMessageBox);
    EXPECT_STREQ(records[1].title.GetCString(), "Load Preset Error");
    EXPECT_STREQ(records[1].text.GetCString(), "Could not load preset file. Invalid preset file.");
    EXPECT_TRUE(m_modified);
    EXPECT_EQ(m_historyPoints, 0);

    // Cancelled: no box, nothing changes.
    m_responder.ClearRecords();
    // An index of -1 answers a dialog as cancelled. The single record below is the dialog itself,
    // so no error box followed it.
    m_responder.QueueIndex(-1);
    m_gui.LoadPresetFile();
    EXPECT_EQ(m_responder.GetRecords().size(), 1u);
    EXPECT_TRUE(m_modified);
    EXPECT_EQ(m_historyPoints, 0);
}

TEST_F(EditorMenus, SaveIsOnlyForUserFilesAndWhileStatesGoIntoPresets)
{
    SMenuCore core(MakeFactoryPresets);
    Connect(core);
    // Opens a new menu for each question, because the current preset changes between the calls.
    // The title must match exactly, so "Save" is not confused with "Save As...".
    auto saveEnabled = [this] {
        const CGUITestRecord& menu = ShowPresetsMenu();
        const int32_t save = Find(menu.items, "Save");
        const bool enabled = save >= 0 && menu.items[size_t(save)].enabled;
        // The skin's "Save" follows the same rule as the menu entry.
        DataModel::Objects::IConstAction* action = m_gui.GetBuiltInAction("SaveCurrentPreset");
        EXPECT_TRUE(action != nullptr && action->IsEnabled() == enabled);
        return enabled;
    };
    CPresetsManager& presets = core.core->GetPresetsManager();
    // Sets the path without loading anything. That is enough here, since the cases differ by where
    // the path points; Mine.preset further down is not even on disk.
    presets.SetCurrentPresetPath((core.root + "/factory/Presets/Clean.preset").c_str());
    EXPECT_FALSE(saveEnabled()) << "a factory preset";
    presets.SetCurrentPresetPath("");
    EXPECT_FALSE(saveEnabled()) << "no file";
    presets.SetCurrentPresetPath((core.UserPresets() + "Mine.preset").c_str());
    EXPECT_TRUE(saveEnabled());
    core.record.m_options.serializeState = false;
    // The current path is still the user file for which saving was enabled a moment ago, so the
    // option alone accounts for the change.
    m_gui.Connect(&core.record);
    EXPECT_FALSE(saveEnabled()) << "states are not written into presets";
    const CGUITestRecord& menu = ShowPresetsMenu();
    EXPECT_FALSE(menu.items[size_t(Find(menu.items, "Save As..."))].enabled);
    EXPECT_FALSE(menu.items[size_t(Find(menu.items, "Save As User Default"))].enabled);
}

// Counts its runs.
struct SPresetInfoCount : Core::ICommand
{
    // Instances live on a test's stack while an event holds their address, so the tests take them
    // off their events before they return.
    void Execute() override { ++runs; }
    int runs = 0;
};

TEST_F(EditorMenus, PresetInfoFollowsTheManagerOnTheTimerEvery50ms)
{
    SMenuCore core(MakeFactoryPresets);
    AddUserPresets(core, {"Mine.preset"});
    TarskTest::CManualTimerProvider timers;
    // The services are set before the connection, because the timer that watches the manager
    // starts with it. The second argument, the invoker, is not needed here.
    m_gui.SetServices(&timers, nullptr);
    CPresetsManager& presets = core.core->GetPresetsManager();
    // The name and path are set before connecting, so the editor's first reading has known values
    // and needs no tick.
    presets.SetCurrentPresetName("Start");
    presets.SetCurrentPresetPath("");
    Connect(core);
    EXPECT_STREQ(m_gui.GetCurrentPresetName(), "Start") << "read once at the connection";
    EXPECT_EQ(m_gui.GetCurrentPresetPath(), "");
    SPresetInfoCount nameChanges, saveChanges;
    m_gui.GetPresetNameChangedEvent()->AddListener(&nameChanges);
    // The cast reaches the action's own event for changes of its enabled state, which the test
    // then counts.
    auto* save = dynamic_cast<DataModel::Objects::TActionWrapper<CAudioPluginSkinGUI>*>(
        m_gui.GetBuiltInAction("SaveCurrentPreset"));
    ASSERT_NE(save, nullptr);
    save->GetEnabledChangedEvent()->AddListener(&saveChanges);

    // The manager reports from another thread: nothing changes there, the next tick brings it.
    const std::string mine = core.UserPresets() + "Mine.preset";
    // The thread is joined at once, so nothing runs in parallel with the checks. What matters is
    // that the manager reports from a thread that is not the editor's.
    std::thread([&] { EXPECT_TRUE(presets.LoadPresetFile(mine.c_str())); }).join();
    presets.SetCurrentPresetName("Mine");
    EXPECT_STREQ(m_gui.GetCurrentPresetName(), "Start");
    // 49 ms is one short of the period, so nothing may have changed; the next millisecond
    // completes the 50.
    timers.Advance(49);
    EXPECT_STREQ(m_gui.GetCurrentPresetName(), "Start");
    timers.Advance(1);
    EXPECT_STREQ(m_gui.GetCurrentPresetName(), "Mine");
    EXPECT_EQ(m_gui.GetCurrentPresetPath(), mine);
    // The path and the name changed separately, yet the listener ran once: changes between two
    // ticks are gathered into one notice.
    EXPECT_EQ(nameChanges.runs, 1);
    EXPECT_EQ(saveChanges.runs, 1);
    EXPECT_TRUE(save->IsEnabled());
    // Quiet ticks change nothing; a factory preset disables "Save" again.
    timers.Advance(500);
    EXPECT_EQ(nameChanges.runs, 1);
    // Presets 0 and 1 are the factory ones, so this makes Clean current.
    presets.SetCurrentPresetIndex(0);
    presets.SetCurrentPresetPath((core.root + "/factory/Presets/Clean.preset").c_str());
    timers.Advance(50);
    EXPECT_STREQ(m_gui.GetCurrentPresetName(), "Clean");
    // The editor reports a path only for a file it may save to, so a factory preset gives an empty
    // one although the manager has a path. "Save" is disabled by the same rule.
    EXPECT_EQ(m_gui.GetCurrentPresetPath(), "");
    EXPECT_EQ(saveChanges.runs, 2);
    EXPECT_FALSE(save->IsEnabled());

    // Must come before the disconnection: the actions belong to the connection, and the pointer
    // held here is of no use after it.
    save->GetEnabledChangedEvent()->RemoveAllListeners(&saveChanges);
    m_gui.GetPresetNameChangedEvent()->RemoveAllListeners(&nameChanges);
    m_gui.Connect(nullptr);
    // The timer ends with the connection. The provider is a local that goes before the core does,
    // so no timer may remain in it.
    EXPECT_EQ(timers.GetTimersCount(), 0);
    presets.SetCurrentPresetIndex(1);  // no listener left on the manager
    m_gui.SetServices(nullptr, nullptr);
}

TEST_F(EditorMenus, BuiltInActionsComeWithTheConnectionAndGoWithIt)
{
    SMenuCore core;
    Connect(core);
    for (const char* id : {"OpenMenu", "OpenPresetsMenu", "DisplayAbout", "OpenManual", "OpenWebsite", "Undo", "Redo",
                           "LoadPreset", "SavePreset", "SaveCurrentPreset", "SaveAsDefaultPreset", "NextPreset",
                           "PreviousPreset", "ResetPresetMIDISettings", "ClearUserDefault", "OpenLegalInformation",
                           "CopyPreset", "PastePreset"})
        EXPECT_NE(m_gui.GetBuiltInAction(id), nullptr) << id;
    EXPECT_STREQ(m_gui.GetBuiltInAction("SaveAsDefaultPreset")->GetInfo().GetName(), "Save As User Default");
    // Undo follows the history; a fresh core has nothing to undo.
    Serialization::IHistoryManager* history = core.record.GetHistory();
    ASSERT_NE(history, nullptr);
    // Compared with the history itself and not with a fixed value, so the test holds whatever a
    // new core has in its history.
    EXPECT_EQ(m_gui.GetBuiltInAction("Undo")->IsEnabled(), history->CanUndo());
    EXPECT_EQ(m_gui.GetBuiltInAction("Redo")->IsEnabled(), history->CanRedo());
    // The main menu's Undo and Redo are these actions.
    const CGUITestRecord& menu = ShowMainMenu();
    EXPECT_GE(Find(menu.items, "Undo"), 0);
    EXPECT_GE(Find(menu.items, "Redo"), 0);

    m_gui.Connect(nullptr);
    EXPECT_EQ(m_gui.GetBuiltInAction("OpenMenu"), nullptr);
    EXPECT_EQ(m_gui.GetBuiltInAction("Undo"), nullptr);

    // Without presets manager and history, their actions are not made.
    core.record.m_presetsManager = nullptr;
    core.record.m_history = nullptr;
    m_gui.Connect(&core.record);
    EXPECT_NE(m_gui.GetBuiltInAction("OpenMenu"), nullptr);
    for (const char* id : {"Undo", "Redo", "LoadPreset", "SaveCurrentPreset", "NextPreset"})
        EXPECT_EQ(m_gui.GetBuiltInAction(id), nullptr) << id;
}

TEST_F(EditorMenus, MenuAndHistoryActionsWaitForTheViewsThread)
{
    SMenuCore core;
    TarskTest::CDrainableInvoker invoker;
    // The invoker is set before the connection so that the actions made by it post their work
    // there. Drain then takes the part of the view's thread, and the test decides when queued work
    // runs.
    m_gui.SetServices(nullptr, &invoker);
    Connect(core);
    Serialization::IHistoryManager* history = core.record.GetHistory();
    ASSERT_NE(history, nullptr);
    DataModel::Objects::IConstAction* undo = m_gui.GetBuiltInAction("Undo");
    DataModel::Objects::IConstAction* redo = m_gui.GetBuiltInAction("Redo");
    ASSERT_TRUE(undo && redo);
    SPresetInfoCount undoChanges, redoChanges;
    // The events must be listened to before the first history point, so that the single change to
    // "enabled" is counted.
    undo->GetEnableEventProvider()->AddListener(&undoChanges);
    redo->GetEnableEventProvider()->AddListener(&redoChanges);

    // Two history points with a change between: Undo becomes possible and says so.
    history->SaveState();
    // Moves the parameter to an end of its range, and to the other end if it is already there, so
    // the two history points are sure to differ.
    auto& param = core.inputs.At(0);
    param.SetValue(param.GetValue() == param.GetInfo().GetMax() ? param.GetInfo().GetMin()
                                                                : param.GetInfo().GetMax());
    history->SaveState();
    ASSERT_TRUE(history->CanUndo());
    EXPECT_TRUE(undo->IsEnabled());
    EXPECT_FALSE(redo->IsEnabled());
    EXPECT_EQ(undoChanges.runs, 1);

    // Nothing runs inside the caller (a skin button's mouse handling); the view's thread runs them in order.
    m_responder.ClearRecords();
    m_gui.GetBuiltInAction("OpenMenu")->Execute();
    m_gui.GetBuiltInAction("OpenPresetsMenu")->Execute();
    undo->Execute();
    // Execute has returned three times, but no menu was shown and the history is untouched, so all
    // three are still waiting.
    EXPECT_TRUE(m_responder.GetRecords().empty());
    EXPECT_TRUE(history->CanUndo());
    // Two menus and one undo. The undo shows nothing, which is why there are two records below.
    EXPECT_EQ(invoker.Drain(), 3);
    ASSERT_EQ(m_responder.GetRecords().size(), 2u);
    // "Preset Skin" is found in the main menu, so finding it in the first record proves that the
    // order of the calls was kept.
    EXPECT_GE(Find(m_responder.GetRecords()[0].items, "Preset Skin"), 0) << "the main menu first";
    EXPECT_TRUE(history->CanRedo());
    EXPECT_TRUE(redo->IsEnabled());
    EXPECT_EQ(redoChanges.runs, 1);

    // A disabled action queues nothing; a queued one dies with the connection.
    ASSERT_FALSE(history->CanUndo());
    EXPECT_FALSE(undo->IsEnabled());
    undo->Execute();
    EXPECT_EQ(invoker.Drain(), 0);
    // Queued but not run, because the connection ends before the queue is drained.
    redo->Execute();
    undo->GetEnableEventProvider()->RemoveAllListeners(&undoChanges);
    redo->GetEnableEventProvider()->RemoveAllListeners(&redoChanges);
    m_gui.Connect(nullptr);
    // The queued call is still taken out and counted, but it does nothing: redo remains possible
    // afterwards.
    EXPECT_EQ(invoker.Drain(), 1);
    EXPECT_TRUE(history->CanRedo());
    // The invoker is a local and goes before the core. The editor lets go of it here, so the
    // core's destructor can disconnect the editor later without touching it.
    m_gui.SetServices(nullptr, nullptr);
}

TEST_F(EditorMenus, SaveAsProposesTheUserFolderAndSaveFailuresKeepTheChangedFlag)
{
    SMenuCore core;
    Connect(core);
    // Read before the dialog, so that the proposed name is compared with the manager's own. The
    // caller releases the array.
    char* current = core.Presets().GetCurrentPresetName();
    const std::string currentName = current ? current : "";
    delete[] current;
    ASSERT_TRUE(m_gui.GetSaveablePresetPath().empty());

    // Cancelled: nothing changes.
    m_responder.QueueIndex(-1);
    m_gui.SavePresetAs();
    ASSERT_EQ(m_responder.GetRecords().size(), 1u);
    const CGUITestRecord& dialog = m_responder.GetRecords()[0];
    EXPECT_EQ(dialog.kind, CGUITestRecord::kSaveFileDialog);
    EXPECT_STREQ(dialog.title.GetCString(), "Save Preset As");
    // A save dialog's values are the folder it starts in and the proposed file name.
    EXPECT_EQ(std::string(dialog.values[0].GetCString()), core.UserPresets());
    EXPECT_EQ(std::string(dialog.values[1].GetCString()), currentName);
    EXPECT_TRUE(m_modified);
    EXPECT_EQ(m_historyPoints, 0);

    // A name typed without a dot gets the extension; success clears the flag and adds a history point.
    const std::string folder = core.UserPresets() + "Mine";
    std::filesystem::create_directories(folder);
    // The answer has no dot in its last part, so "Warm" is written as "Warm.preset", and the
    // editor keeps the completed path for the next "Save".
    m_responder.QueueTexts({(folder + "/Warm").c_str()});
    m_gui.SavePresetAs();
    EXPECT_TRUE(std::filesystem::exists(folder + "/Warm.preset"));
    EXPECT_FALSE(m_modified);
    EXPECT_EQ(m_historyPoints, 1);
    EXPECT_EQ(m_gui.GetSaveablePresetPath(), folder + "/Warm.preset");

    // "Save" into a folder that went away fails: reported, and the changes stay marked.
    std::filesystem::remove_all(folder);
    m_modified = true;
    m_responder.ClearRecords();
    m_gui.SaveCurrentPreset();
    // "Save" goes straight to the known path without a dialog, so the error box is the single
    // record. "Save As..." further down gives two, the dialog and then the box.
    ASSERT_EQ(m_responder.GetRecords().size(), 1u);
    EXPECT_STREQ(m_responder.GetRecords()[0].title.GetCString(), "Save Preset Error");
    EXPECT_STREQ(m_responder.GetRecords()[0].text.GetCString(), "Could not save preset file.");
    EXPECT_TRUE(m_modified);

    // The same through "Save As...".
    m_responder.ClearRecords();
    m_responder.QueueTexts({(folder + "/Again.preset").c_str()});
    m_gui.SavePresetAs();
    ASSERT_EQ(m_responder.GetRecords().size(), 2u);
    EXPECT_STREQ(m_responder.GetRecords()[1].title.GetCString(), "Save Preset Error");
    EXPECT_TRUE(m_modified);
    // Still the one point from the successful save; neither failure added another.
    EXPECT_EQ(m_historyPoints, 1);
}

TEST_F(EditorMenus, NextAndPreviousClearTheFlagAndAddHistoryPoints)
{
    SMenuCore core;
    MakePresetFolders(core);
    Connect(core);
    auto current = [&core] { return CurrentPresetPath(core); };
    m_gui.NextPreset();
    // The file is remembered and not named, so the test does not depend on which preset a fresh
    // core steps to first.
    const std::string first = current();
    EXPECT_FALSE(m_modified);
    EXPECT_EQ(m_historyPoints, 1);
    m_modified = true;
    m_gui.NextPreset();
    EXPECT_NE(current(), first);
    m_modified = true;
    m_gui.PreviousPreset();
    EXPECT_EQ(current(), first);
    EXPECT_FALSE(m_modified);
    // One point for each of the three steps, in both directions.
    EXPECT_EQ(m_historyPoints, 3);
}

TEST_F(EditorMenus, CopyInOneInstanceAndPasteInAnotherRestoresEveryParameter)
{
    SMenuCore source;
    SMenuCore target;
    ASSERT_GT(source.inputs.GetCount(), 2);
    for (int32_t i = 0; i < source.inputs.GetCount(); ++i)
    {
        auto& param = source.inputs.At(i);
        const double min = param.GetInfo().GetMin();
        // Picking the end the parameter is not at gives each one a changed value, unless its range
        // is a single point.
        const double max = param.GetInfo().GetMax();
        // An end of the range: a value every kind of parameter takes as it is.
        param.SetValue(param.GetValue() == max ? min : max);
    }
    // The source needs an editor of its own, since the fixture's is used for the target. This one
    // is not known to the core's disconnect function, so the test disconnects it by hand at the
    // end.
    CAudioPluginSkinGUI sourceGUI;
    sourceGUI.Connect(&source.record);
    EXPECT_EQ(sourceGUI.GetPresetClipboardType(), "Preset_Varnhold Audio_Varnhold's Fulminor_");

    // Another program's text on the clipboard: nothing to paste.
    System::CClipboard::GetInstance().Clear();
    // The length of 5 is the four letters and the closing zero.
    System::CClipboard::GetInstance().SetData("text", 5, "UTF8_STRING");
    Connect(target);
    EXPECT_FALSE(m_gui.CanPastePreset());
    const CGUITestRecord& menu = ShowPresetsMenu();
    const int32_t paste = Find(menu.items, "Paste");
    ASSERT_GE(paste, 0);
    EXPECT_FALSE(menu.items[size_t(paste)].enabled);

    // Another plug-in's preset: another data type, nothing to paste either.
    Serialization::CObjectClipboard objects(System::CClipboard::GetInstance());
    ASSERT_TRUE(objects.Clear());
    // The content is a state this plug-in could take; only the type name is foreign. So the
    // refusal below comes from the name alone.
    ASSERT_TRUE(objects.CopyObject(*source.record.GetApplicativeState(), "Preset_Other Maker_Other Plug-in_", nullptr));
    EXPECT_FALSE(m_gui.CanPastePreset());
    EXPECT_FALSE(ShowPresetsMenu().items[size_t(paste)].enabled);
    m_responder.ClearRecords();
    // Calls the command directly, past the disabled entry, as a skin or another caller could. It
    // reports the failure itself and adds no history point.
    m_gui.PastePreset();
    ASSERT_EQ(m_responder.GetRecords().size(), 1u);
    EXPECT_STREQ(m_responder.GetRecords()[0].title.GetCString(), "Paste Preset Error");
    EXPECT_STREQ(m_responder.GetRecords()[0].text.GetCString(), "Could not paste preset from clipboard.");
    EXPECT_EQ(m_historyPoints, 0);

    sourceGUI.CopyPreset();
    // The clipboard format is the editor's preset type with a fixed prefix, so it differs for each
    // maker and product.
    EXPECT_TRUE(System::CClipboard::GetInstance().HasFormat(
        "_VarnholdAudio_-[]-Preset_Varnhold Audio_Varnhold's Fulminor_"));
    EXPECT_TRUE(m_gui.CanPastePreset());
    EXPECT_TRUE(ShowPresetsMenu().items[size_t(paste)].enabled);

    int32_t differing = 0;
    // Each comparison adds 0 or 1. More than half of the parameters must differ before pasting,
    // otherwise equal values afterwards would prove little.
    for (int32_t i = 0; i < source.inputs.GetCount(); ++i)
        differing += target.inputs.At(i).GetValue() != source.inputs.At(i).GetValue();
    EXPECT_GT(differing, source.inputs.GetCount() / 2);
    m_responder.ClearRecords();
    m_gui.PastePreset();
    EXPECT_TRUE(m_responder.GetRecords().empty()) << "no error box";
    for (int32_t i = 0; i < source.inputs.GetCount(); ++i)
        EXPECT_DOUBLE_EQ(target.inputs.At(i).GetValue(), source.inputs.At(i).GetValue()) << i;
    EXPECT_EQ(m_historyPoints, 1);
    EXPECT_TRUE(m_modified) << "paste leaves the changed flag alone";
    sourceGUI.Connect(nullptr);
}

// Main menu ---------------------------------------------------------------------------------------------

TEST_F(EditorMenus, MainMenuOrderAndItsOptionalEntries)
{
    SMenuCore core;
    // Without a manager the "Presets" submenu and its separator are gone, so "Preset Skin" is item
    // 0 and the indexes below start from there.
    core.record.m_presetsManager = nullptr;
    // Without a history there is no Undo and Redo group.
    core.record.m_history = nullptr;
    Connect(core);
    const CGUITestRecord& plain = ShowMainMenu();
    EXPECT_EQ(Titles(plain.items),
              (std::vector<std::string>{"Preset Skin", "-", "Preset Settings...", "Global Settings...", "-",
                                        "Check for Updates", "Get More Skins", "-", "About"}));
    // Without skins: the global skin in use is checked and disabled, and so is "Save As Global Skin".
    EXPECT_EQ(Titles(plain.items[0].children),
              (std::vector<std::string>{"Use Global Skin", "Load...", "-", "Save As Global Skin"}));
    EXPECT_TRUE(plain.items[0].children[0].checked);
    EXPECT_FALSE(plain.items[0].children[0].enabled);
    EXPECT_FALSE(plain.items[0].children[3].enabled);

    // The manual and the legal folder once they exist; the preset's own skin enables the skin entries.
    WriteTextFile(core.root + "/factory/manual.pdf", "%PDF-1.4");
    std::filesystem::create_directories(core.root + "/factory/Legal");
    m_gui.SetUseGlobalSkin(false);
    int settingsShown = 0;
    // The hook refers to a local counter, so it must not be called after this test has ended.
    m_gui.GetMenuHooks().showGlobalSettings = [&settingsShown] { ++settingsShown; };
    const CGUITestRecord& full = ShowMainMenu();
    EXPECT_EQ(Titles(full.items),
              (std::vector<std::string>{"Preset Skin", "-", "Preset Settings...", "Global Settings...", "-",
                                        "User Manual", "Check for Updates", "Get More Skins", "-",
                                        "Legal Information", "About"}));
    EXPECT_FALSE(full.items[0].children[0].checked);
    EXPECT_TRUE(full.items[0].children[0].enabled);
    EXPECT_TRUE(full.items[0].children[3].enabled);
    // Item 0 is "Preset Skin" and its child 0 is "Use Global Skin".
    m_responder.QueuePath({0, 0});
    ShowMainMenu();
    EXPECT_TRUE(m_gui.IsUsingGlobalSkin());
    // Item 3 is "Global Settings...", counting the separator at 1. A plain index is enough for an
    // entry at the top level.
    m_responder.QueueIndex(3);
    ShowMainMenu();
    EXPECT_EQ(settingsShown, 1);
}

TEST_F(EditorMenus, MainMenuStartsWithThePresetsWhenThereIsAManager)
{
    SMenuCore core;
    MakePresetFolders(core);
    Connect(core);
    // With a history, Undo and Redo form a group of their own.
    const CGUITestRecord& menu = ShowMainMenu();
    ASSERT_GE(menu.items.size(), 8u);
    EXPECT_STREQ(menu.items[0].title.GetCString(), "Presets");
    EXPECT_STREQ(menu.items[0].children[0].title.GetCString(), "A");
    EXPECT_TRUE(menu.items[1].separator);
    EXPECT_STREQ(menu.items[2].title.GetCString(), "Preset Skin");
    EXPECT_TRUE(menu.items[3].separator);
    EXPECT_STREQ(menu.items[4].title.GetCString(), "Undo");
    EXPECT_STREQ(menu.items[5].title.GetCString(), "Redo");
    EXPECT_TRUE(menu.items[6].separator);
    EXPECT_STREQ(menu.items[7].title.GetCString(), "Preset Settings...");
}

TEST_F(EditorMenus, WebPagesAndTheManualGoToTheDesktopsOpenCommand)
{
    SMenuCore core;
    core.record.m_presetsManager = nullptr;
    Connect(core);
    Tarsk::Tests::COpenCommandStandIn opener;
    WriteTextFile(core.root + "/factory/manual.pdf", "%PDF-1.4");
    const CGUITestRecord& menu = ShowMainMenu();
    // The positions are read once, before the loop, because each later showing clears the record
    // this menu refers to. The layout stays the same, so they remain right.
    const int32_t updates = Find(menu.items, "Check for Updates");
    const int32_t skins = Find(menu.items, "Get More Skins");
    const int32_t manual = Find(menu.items, "User Manual");
    ASSERT_GE(manual, 0);
    for (int32_t index : {updates, skins, manual})
    {
        m_responder.QueueIndex(index);
        ShowMainMenu();
    }
    const std::string site = kPluginWebSite;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // address begins with https.
    ASSERT_EQ(site.rfind("https://", 0), 0u);
    // Each call is the list of its arguments: exactly one for each pick, in the order of the
    // picks.
    EXPECT_EQ(opener.GetCalls(), (std::vector<std::vector<std::string>>{
                                     {site + "/?plugin"}, {site + "/Skins/?plugin"}, {core.root + "/factory/manual.pdf"}}));
    for (const CGUITestRecord& record : m_responder.GetRecords())
        EXPECT_NE(record.kind, CGUITestRecord::kMessageBox) << "no box while the opener succeeds";

    // An opener that fails (as xdg-open without a program for PDF documents): a box says so and where the
    // file is.
    opener.SetExitStatus(3);
    m_responder.ClearRecords();
    m_gui.OpenManual();
    ASSERT_EQ(m_responder.GetRecords().size(), 1u);
    const CGUITestRecord& box = m_responder.GetRecords()[0];
    EXPECT_EQ(box.kind, CGUITestRecord::kMessageBox);
    EXPECT_STREQ(box.title.GetCString(), "User Manual");
    // The box has to name the file, so that the user can open it by hand.
    EXPECT_NE(std::string(box.text.GetCString()).find(core.root + "/factory/manual.pdf"), std::string::npos);

    // Without the files nothing is opened.
    opener.SetExitStatus(0);
    m_responder.ClearRecords();
    opener.ClearCalls();
    std::filesystem::remove(core.root + "/factory/manual.pdf");
    m_gui.OpenManual();
    // The legal folder was not created in this test, so both commands have nothing to open.
    m_gui.OpenLegalInformation();
    EXPECT_TRUE(opener.GetCalls().empty());
    EXPECT_TRUE(m_responder.GetRecords().empty());
}

// The about box ------------------------------------------------------------------------------------------

// A host window on a connection of its own, for the editor to open in.
class CHostWindow
{
public:
    // The window belongs to another client of the server, as a host's window does for a plug-in.
    // The sync makes sure the server knows the window before its number is given to the editor's
    // connection. If the display cannot be opened, the parent stays null.
    explicit CHostWindow(int x = 10, int y = 10)
    {
        m_display = XOpenDisplay(nullptr);
        if (m_display)
        {
            m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), x, y, 600, 400, 0, 0, 0);
            XMapWindow(m_display, m_window);
            XSync(m_display, False);
        }
    }
    ~CHostWindow()
    {
        if (m_display)
        {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }
    // The editor takes its parent as a pointer-sized value, which here carries the X window number
    // and points to nothing.
    void* GetParent() const { return reinterpret_cast<void*>(uintptr_t(m_window)); }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

TEST_F(EditorMenus, AboutWithoutTheAboutSkinShowsTheInformationBox)
{
    SMenuCore core;
    Connect(core);
    CHostWindow host;
    // Opening loads the default skin from the test data; the skin lines in the expected text come
    // from it.
    ASSERT_TRUE(m_gui.Open(host.GetParent()));
    m_gui.ShowAbout();
    ASSERT_EQ(m_responder.GetRecords().size(), 1u);
    const CGUITestRecord& box = m_responder.GetRecords()[0];
    EXPECT_STREQ(box.title.GetCString(), "About Varnhold's Fulminor");
    EXPECT_EQ(std::string(box.text.GetCString()),
              std::string("Varnhold's Fulminor (v1.11)\n\nPowered by Varnhold Audio\n") + kPluginWebSite +
                  "\n\nSkin: Menu Test\nSkin design: Tester\nSkin comment: Skin of the menu tests"
                  "\nORVEL engine version: 2.3\n\n"
                  "Copyright (C) Varnhold Audio. All rights reserved.");
    m_gui.Close();

    // Without product information.
    core.record.m_productInfo = nullptr;
    m_gui.Connect(&core.record);
    m_responder.ClearRecords();
    m_gui.ShowAbout();
    ASSERT_EQ(m_responder.GetRecords().size(), 1u);
    EXPECT_STREQ(m_responder.GetRecords()[0].title.GetCString(), "About This Plug-in");
    EXPECT_EQ(std::string(m_responder.GetRecords()[0].text.GetCString()),
              std::string("This Plug-in\n\nPowered by Varnhold Audio\n") + kPluginWebSite +
                  "\n\nORVEL engine version: ");
}

// Finds the about window while its modal run goes on, then presses Escape in it.
class CEscapeTheAboutBox : public GUI::IX11Perform
{
public:
    // The tries count searches for the box, the settle count passes after it is found; each such
    // pass waits 5 ms, so 40 give the box at least 200 ms to paint. All pointers are to the test's
    // locals, which must live until the last posted step has run.
    CEscapeTheAboutBox(TarskTest::CXTestInput* input, bool* found, std::string* title, int tries, int settle = 40,
                       bool click = false, bool* escapedAfterClick = nullptr)
        : m_input(input), m_found(found), m_title(title), m_tries(tries), m_settle(settle), m_click(click),
          m_escapedAfterClick(escapedAfterClick)
    {
    }
    // Each run does one step and, if there is more to do, posts a new object with the counters
    // moved on. It does not loop inside one run, because the event loop has to get its turn in
    // between to map and paint the box.
    void Perform() override
    {
        GUI::CX11EventLoop& loop = GUI::CX11EventLoop::Get();
        Display* display = loop.GetDisplay();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        // Asks for the direct children of the root window, which is where top-level windows are
        // when no window manager puts frames around them.
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        Window about = 0;
        for (unsigned int i = 0; i < count && !about; ++i)
        {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(display, children[i], &name) && name)
            {
                // A window counts when its name starts with "About " and it is really on screen:
                // one that is created but not yet mapped could not take the key or the click.
                if (std::string(name).rfind("About ", 0) == 0 && XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                {
                    about = children[i];
                    *m_title = name;
                }
                XFree(name);
            }
        }
        if (children)
            XFree(children);
        GUI::CX11EventLoop& ui = loop;
        if (about && m_settle > 0)
        {
            // Passes of the modal loop in between, so that the skin is painted for the picture.
            usleep(5000);
            ui.Post(std::make_unique<CEscapeTheAboutBox>(m_input, m_found, m_title, m_tries, m_settle - 1, m_click,
                                                         m_escapedAfterClick),
                    ui.GetUIThread(), GUI::kX11ModesCommon);
            return;
        }
        if (about)
        {
            *m_found = true;
            if (m_click)
            {
                // Anywhere in the box: the skin runs "CloseWindow".
                int x = 0, y = 0;
                Window child = 0;
                // The point 40, 40 is inside the box, while the pointer moves in root coordinates,
                // so it is converted first.
                XTranslateCoordinates(display, about, DefaultRootWindow(display), 40, 40, &x, &y, &child);
                m_input->MovePointer(x, y);
                m_input->Click(1);
                m_input->Sync();
                // Should the box stay, Escape ends the modal run after a while, and the test fails.
                ui.Post(std::make_unique<CEscapeTheAboutBox>(m_input, m_escapedAfterClick, m_title, 0, 400),
                        ui.GetUIThread(), GUI::kX11ModesCommon);
                // The step just posted has no tries left, so it ends silently once the box is
                // gone. If the box is still there after 400 passes, at least 2 seconds, it sets
                // the escaped flag and presses Escape.
                return;
            }
            PluginUITest::SaveScreen("EditorAboutBox", 380, 335, 520, 350);
            // Keys go to the window with the focus, so the box gets it first, and the sync lets
            // the server carry that out before the key is sent.
            XSetInputFocus(display, about, RevertToParent, CurrentTime);
            XSync(display, False);
            m_input->TapKey(XK_Escape);
            m_input->Sync();
            return;
        }
        // When the tries run out nothing more is posted and the found flag stays false; the test's
        // own time limit then ends its wait.
        if (m_tries > 0)
        {
            usleep(5000);
            loop.Post(std::make_unique<CEscapeTheAboutBox>(m_input, m_found, m_title, m_tries - 1, m_settle, m_click,
                                                           m_escapedAfterClick),
                      loop.GetUIThread(), GUI::kX11ModesCommon);
        }
    }

private:
    TarskTest::CXTestInput* m_input;
    bool* m_found;
    std::string* m_title;
    int m_tries;
    int m_settle;
    bool m_click;
    bool* m_escapedAfterClick;
};

// Where each top-level window stood when it first mapped and where it stood last, from the server's own
// reports to a connection of its own: a window that maps in one place and then moves shows as a flash.
class CTopLevelMoves
{
public:
    // Equal mapped and last values mean that the window did not move after it appeared.
    struct SPlaces
    {
        int mappedX = 0, mappedY = 0, lastX = 0, lastY = 0;
    };

    CTopLevelMoves() : m_display(XOpenDisplay(nullptr))
    {
        if (m_display)
        {
            // Selecting this on the root reports the creation, moves and mapping of its direct
            // children, whichever client owns them. The sync puts the selection into effect before
            // the test opens the box.
            XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
            XSync(m_display, False);
        }
    }
    ~CTopLevelMoves()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    // The destructor closes the display, so a copy would close it a second time.
    CTopLevelMoves(const CTopLevelMoves&) = delete;
    CTopLevelMoves& operator=(const CTopLevelMoves&) = delete;

    // The windows that mapped since the last call.
    std::map<Window, SPlaces> TakeMapped()
    {
        std::map<Window, SPlaces> mapped;
        if (!m_display)
            return mapped;
        // Brings every event the server has sent so far into the local queue, so the loop below
        // can end when the queue is empty.
        XSync(m_display, False);
        while (XPending(m_display))
        {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == CreateNotify)
                m_places[event.xcreatewindow.window] = {0, 0, event.xcreatewindow.x, event.xcreatewindow.y};
            else if (event.type == ConfigureNotify)
            {
                SPlaces& places = m_places[event.xconfigure.window];
                places.lastX = event.xconfigure.x;
                places.lastY = event.xconfigure.y;
                // A move after the mapping changes the last place and keeps the mapped one.
                // Created at 0, moved to 280, mapped, then moved to 300 gives mappedX 280 and
                // lastX 300.
                if (auto it = mapped.find(event.xconfigure.window); it != mapped.end())
                    it->second = {it->second.mappedX, it->second.mappedY, places.lastX, places.lastY};
            }
            else if (event.type == MapNotify && !mapped.count(event.xmap.window))
            {
                // A map event carries no position, so the last one reported before it is taken.
                // The places are kept between calls, so a window created before an earlier call
                // still has its position.
                const SPlaces& places = m_places[event.xmap.window];
                mapped[event.xmap.window] = {places.lastX, places.lastY, places.lastX, places.lastY};
            }
        }
        return mapped;
    }

private:
    Display* m_display;
    std::map<Window, SPlaces> m_places;
};

// Whether an about box is on screen.
bool AboutBoxShown(Display* display)
{
    // The same search as the one that presses Escape, by name and visibility. Tests use it to wait
    // until the box is gone from the screen.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    bool shown = false;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count && !shown; ++i)
    {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name)
        {
            shown = std::string(name).rfind("About ", 0) == 0 && XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable;
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return shown;
}

TEST_F(EditorMenus, AboutWithTheFactoryAboutSkinShowsTheSkinDialogWhichEscapeCloses)
{
    SMenuCore core;
    // Having this file is what makes the editor show the skin dialog in place of the information
    // box.
    WriteTextFile(core.root + "/factory/About/about.xml", ReadTextFile(kFactorySource + "/About/about.xml"));
    Connect(core);
    // Far enough from the screen's edges for the box to be centred over the editor.
    CHostWindow host(400, 400);
    ASSERT_TRUE(m_gui.Open(host.GetParent()));
    TarskTest::CXTestInput input;
    ASSERT_TRUE(input.IsValid());
    bool found = false;
    std::string title;
    GUI::CX11EventLoop& loop = GUI::CX11EventLoop::Get();
    // Made after the host window and the editor are on screen, so the about box is the one window
    // it should report as mapped.
    CTopLevelMoves moves;
    // Posted before the box is asked for; with 400 tries of 5 ms it keeps looking while the box is
    // being built.
    loop.Post(std::make_unique<CEscapeTheAboutBox>(&input, &found, &title, 400), loop.GetUIThread(),
              GUI::kX11ModesCommon);
    // The box holds nobody: the loop serves it until it closes.
    m_gui.ShowAbout();
    // The product, 60,000,000,000, does not fit into 32 bits, so the first factor is widened
    // before multiplying.
    const int64_t patience = int64_t(60) * 1000 * 1000 * 1000;
    // Both conditions are needed: before the box appears none is shown either, and the wait would
    // end at once without the found flag.
    loop.Run(GUI::kX11ModeDefault, [&] { return found && !AboutBoxShown(loop.GetDisplay()); }, patience);
    EXPECT_TRUE(found);
    EXPECT_EQ(title, "About Varnhold's Fulminor");
    EXPECT_TRUE(m_responder.GetRecords().empty()) << "no box: the skin loaded cleanly";
    // The box maps where it is centred over the editor and stays there.
    const std::map<Window, CTopLevelMoves::SPlaces> mapped = moves.TakeMapped();
    ASSERT_EQ(mapped.size(), 1u);
    const CTopLevelMoves::SPlaces& box = mapped.begin()->second;
    EXPECT_EQ(box.mappedX, box.lastX);
    EXPECT_EQ(box.mappedY, box.lastY);
    // The host is at 400, the editor is 200 wide and the box 440, so the box starts 120 to the
    // left, at 280. With the host at its usual 10 the result would be -110, beyond the screen's
    // edge.
    EXPECT_EQ(box.mappedX, 400 + (200 - 440) / 2);

    // A click in the box closes it too, through the skin's own "CloseWindow".
    found = false;
    bool escaped = false;
    loop.Post(std::make_unique<CEscapeTheAboutBox>(&input, &found, &title, 400, 40, true, &escaped),
              loop.GetUIThread(), GUI::kX11ModesCommon);
    m_gui.ShowAbout();
    loop.Run(GUI::kX11ModeDefault, [&] { return found && !AboutBoxShown(loop.GetDisplay()); }, patience);
    EXPECT_TRUE(found);
    EXPECT_FALSE(escaped) << "the click did not close the box";
    EXPECT_TRUE(m_responder.GetRecords().empty());
    m_gui.Close();
}

// The "Preset Skin" submenu ------------------------------------------------------------------------------

TEST_F(EditorMenus, PresetSkinListsTheSkinFoldersAndAnEntryLoadsThatSkinForThePreset)
{
    SMenuCore core;
    // Without the presets submenu, "Preset Skin" is item 0, as the paths queued below expect.
    core.record.m_presetsManager = nullptr;
    const std::string skin = ReadTextFile(std::string(TARSK_TEST_DATA_DIR) + "/plugin-ui/menu_skin.xml");
    const std::string userSkins = core.root + "/user/Skins/";
    WriteTextFile(core.root + "/factory/Skins/default.xml", skin);
    // The factory folder's subfolders are not listed.
    WriteTextFile(core.root + "/factory/Skins/Extra/extra.xml", skin);
    WriteTextFile(userSkins + "bright.xml", skin);
    // The extension is matched by case, so this file is not listed, and neither is the text file.
    WriteTextFile(userSkins + "Dark.XML", skin);
    WriteTextFile(userSkins + "notes.txt", "not a skin");
    // A subfolder with one skin is an entry named after it; one with two is a submenu.
    WriteTextFile(userSkins + "neon/neon.xml", skin);
    WriteTextFile(userSkins + "packs/a.xml", skin);
    WriteTextFile(userSkins + "packs/b.xml", skin);
    // A subfolder without a skin gives no entry at all, unlike an empty presets folder, which
    // shows "(None)".
    std::filesystem::create_directories(userSkins + "empty");
    Connect(core);
    CHostWindow host;
    ASSERT_TRUE(m_gui.Open(host.GetParent()));

    const CGUITestRecord& menu = ShowMainMenu();
    ASSERT_STREQ(menu.items[0].title.GetCString(), "Preset Skin");
    // A copy, because later showings clear the record while these entries are still needed.
    const std::vector<CGUITestItem> entries = menu.items[0].children;
    std::vector<std::string> titles = Titles(entries);
    ASSERT_EQ(titles.size(), 10u) << ::testing::PrintToString(titles);
    // Submenus come before the entries of their folder; the entries keep the directory's order.
    EXPECT_EQ(titles[0], "Default");
    EXPECT_EQ(titles[1], "-");
    EXPECT_EQ(titles[2], "Packs");
    // Directory order differs between file systems, so names from one folder are sorted before
    // they are compared.
    std::vector<std::string> packs = Titles(entries[2].children);
    std::sort(packs.begin(), packs.end());
    EXPECT_EQ(packs, (std::vector<std::string>{"A", "B"}));
    std::vector<std::string> loose{titles[3], titles[4]};
    std::sort(loose.begin(), loose.end());
    EXPECT_EQ(loose, (std::vector<std::string>{"Bright", "Neon"}));
    EXPECT_EQ(std::vector<std::string>(titles.begin() + 5, titles.end()),
              (std::vector<std::string>{"-", "Use Global Skin", "Load...", "-", "Save As Global Skin"}));
    EXPECT_TRUE(entries[6].checked);

    // Choosing an entry loads that skin for the preset: the global skin is no longer in use.
    const int32_t neon = titles[3] == "Neon" ? 3 : 4;
    m_modified = false;
    // Cleared first, so that the flag found set below was set by choosing the skin.
    m_gui.SetChangedSincePresetLoaded(false);
    m_responder.QueuePath({0, neon});
    ShowMainMenu();
    EXPECT_EQ(m_gui.GetLoadedSkinFile(), userSkins + "neon/neon.xml");
    EXPECT_FALSE(m_gui.IsUsingGlobalSkin());
    EXPECT_TRUE(m_gui.IsChangedSincePresetLoaded());
    const CGUITestRecord& after = ShowMainMenu();
    // Position 6 is "Use Global Skin"; the list of skins has not changed, so it is still there.
    EXPECT_FALSE(after.items[0].children[6].checked);
    EXPECT_TRUE(after.items[0].children[6].enabled);

    // An entry of a submenu.
    const int32_t b = Titles(entries[2].children)[0] == "B" ? 0 : 1;
    // Three levels: "Preset Skin", the "Packs" submenu at 2, and the place of B in it, which again
    // follows the directory's order.
    m_responder.QueuePath({0, 2, b});
    ShowMainMenu();
    EXPECT_EQ(m_gui.GetLoadedSkinFile(), userSkins + "packs/b.xml");
    m_gui.Close();
}

}  // namespace
}  // namespace PublicationTest
