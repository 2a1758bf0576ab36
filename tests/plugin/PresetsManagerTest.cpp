/*
 * Drives the presets manager against real files in a temporary folder and checks the current name,
 * path, index and MIDI bank after each action. A test lays out its factory and user files first
 * and then calls Manager(), or changes the files later and relies on a refresh. Factory and user
 * presets share one numbering, with the user presets after the factory ones, so expectations shift
 * by the factory count. The host object records reads, writes, resets and the applied value, which
 * separates a load that reached the state from one that was refused. The later tests hold
 * snapshots, listeners and threads against refreshes and loads, to pin down what stays valid and
 * when the lock is free.
 */
#include "plugin/PresetsManager.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <functional>
#include <thread>

#include "core/CriticalSection.h"
#include "core/XmlDataObject.h"

#include "tests/plugin/PresetsTestSupport.h"

namespace PresetsTest
{
namespace
{

// Gives an owned string, so comparisons are by text and the name stays usable after its list has
// been replaced.
std::string NameOf(const IPreset& preset) { return preset.GetName(); }

// The user folder of the bank example: sub-directories A (2 presets), B (none) and C (1 preset in its
// sub-directory D), then 2 preset files at the root; and 5 factory presets. Banks follow the folders in
// name order.
class BankExample : public PresetsFixture
{
protected:
    // Also the index of the first user preset in the shared numbering: factory presets are 0 to 4,
    // user presets start at 5.
    static constexpr int32_t kFactoryCount = 5;

    // Must run before ExpectedBanks, which combines the folders on disk with the names recorded
    // here. Without root files the layout gives three banks instead of four.
    void MakeFolders(bool withRootFiles)
    {
        // The names F0 to F4 are two characters long, and the program change test relies on that
        // when it cuts off the extension.
        for (int i = 0; i < kFactoryCount; ++i)
            temp.MakePreset("factory/F" + std::to_string(i) + ".preset");
        temp.MakePreset("user/A/a1.preset");
        temp.MakePreset("user/A/a2.preset");
        temp.MakeFolder("user/B");
        temp.MakePreset("user/C/D/c1.preset");
        if (withRootFiles)
        {
            temp.MakePreset("user/r1.preset");
            temp.MakePreset("user/r2.preset");
        }
        // B keeps its empty entry, because a folder without presets still takes up a bank number.
        m_contents = {{"A", {}}, {"B", {}}, {"C", {}}};
        m_contents["A"] = ListNames(temp.Path() + "/user/A", false);
        // D gets no bank of its own: a preset in a nested folder counts towards the top-level
        // folder above it, here C.
        m_contents["C"] = ListNames(temp.Path() + "/user/C/D", false);
    }

    // Per bank (in bank order) the names of its presets in list order.
    std::vector<std::vector<std::string>> ExpectedBanks()
    {
        std::vector<std::vector<std::string>> banks;
        // The bank order comes from the folder listing and not from the map, so a bank's number is
        // its folder's place in that listing plus one.
        for (const std::string& folder : ListNames(temp.Path() + "/user", true))
            banks.push_back(m_contents[folder]);
        std::vector<std::string> root = ListNames(temp.Path() + "/user", false);
        // The root files form a last bank only when there are some, unlike an empty sub-folder,
        // which still adds a bank.
        if (!root.empty())
            banks.push_back(root);
        // Preset names carry no extension, so the part from the last dot on is dropped:
        // "a1.preset" becomes "a1".
        for (auto& bank : banks)
            for (auto& name : bank)
                name = name.substr(0, name.rfind('.'));
        return banks;
    }

    // Turns bank sizes into first indexes. Each start is stored before the size of its own bank is
    // added, so an empty bank has the same start as the one after it: sizes 2, 0, 1 and 2 put both
    // B and C at 7.
    static std::vector<int32_t> StartsOf(const std::vector<std::vector<std::string>>& banks)
    {
        std::vector<int32_t> starts;
        int32_t next = kFactoryCount;
        for (const auto& bank : banks)
        {
            starts.push_back(next);
            next += static_cast<int32_t>(bank.size());
        }
        return starts;
    }

private:
    // File names with their extension, by top-level folder. A folder that was never recorded would
    // read as an empty bank through operator[].
    std::map<std::string, std::vector<std::string>> m_contents;
};

TEST_F(BankExample, StartsListOrderAndProgramChangesFollowTheFolders)
{
    MakeFolders(true);
    const auto banks = ExpectedBanks();
    const std::vector<int32_t> starts = StartsOf(banks);
    // Folders A, B, C: 5, 7, 7, 8.
    auto users = Manager().GetUserPresetsSnapshot();
    EXPECT_EQ(users->GetBankStarts(), starts);

    // Each bank's presets lie in the list from its start on, in listing order.
    ASSERT_EQ(Manager().GetUserPresetsCount(), 5);
    // Starts are in the shared numbering while the user list counts from 0, so the factory count
    // is taken off. The one preset of C has start 7 and lies at position 2 of the user list.
    for (size_t b = 0; b < banks.size(); ++b)
        for (size_t p = 0; p < banks[b].size(); ++p)
            EXPECT_EQ(NameOf(users->GetPresets().Get(starts[b] + static_cast<int32_t>(p) - kFactoryCount)),
                      banks[b][p]);

    const std::vector<std::string> factoryNames = ListNames(temp.Path() + "/factory", false);
    // Every (bank, program) pair, including banks and programs past the end.
    for (int32_t bank = 0; bank <= 6; ++bank)
    {
        // Program runs one past the last factory preset and bank goes up to 6, although only banks
        // 0 to 4 exist here.
        for (int32_t program = 0; program <= kFactoryCount; ++program)
        {
            SCOPED_TRACE("bank " + std::to_string(bank) + " program " + std::to_string(program));
            // ApplyProgramChange answers -1 when the pair selects nothing. The empty folder B is
            // bank 2, so each program tried there expects -1.
            int32_t expected = -1;
            std::string expectedName;
            if (bank == 0 && program < kFactoryCount)
            {
                expected = program;
                // Keeps "F3" of "F3.preset".
                expectedName = factoryNames[program].substr(0, 2);
            }
            else if (bank >= 1 && static_cast<size_t>(bank) <= banks.size() &&
                     static_cast<size_t>(program) < banks[bank - 1].size())
            {
                // Bank 0 belongs to the factory presets, so user bank n is entry n - 1 here. Bank
                // 4, program 1 gives starts[3] + 1 = 9, the last root file.
                expected = starts[bank - 1] + program;
                expectedName = banks[bank - 1][program];
            }
            // Both values are taken before the call, because a refused program change must leave
            // the index alone and must not reach the host.
            const int readsBefore = host.reads;
            const int32_t before = Manager().GetCurrentPresetIndex();
            EXPECT_EQ(Manager().ApplyProgramChange(bank, program), expected);
            if (expected < 0)
            {
                EXPECT_EQ(host.reads, readsBefore);
                EXPECT_EQ(Manager().GetCurrentPresetIndex(), before);
                continue;
            }
            // Exactly one read: a program change that selects a preset also loads it, and loads it
            // once.
            EXPECT_EQ(host.reads, readsBefore + 1);
            EXPECT_EQ(Manager().GetCurrentPresetIndex(), expected);
            EXPECT_EQ(CurrentName(), expectedName);
            // Bank 0 for factory presets; for user presets the bank of the folder that holds them.
            EXPECT_EQ(Manager().GetCurrentMIDIBank(), bank);
        }
    }
    // Negative banks and programs are refused like those past the end, so neither may be used as
    // an offset into the starts.
    EXPECT_EQ(Manager().ApplyProgramChange(-1, 0), -1);
    EXPECT_EQ(Manager().ApplyProgramChange(1, -1), -1);
}

TEST_F(BankExample, WithoutRootFilesTheLastFolderIsTheLastBank)
{
    MakeFolders(false);
    const auto banks = ExpectedBanks();
    ASSERT_EQ(banks.size(), 3u);
    EXPECT_EQ(Manager().GetUserPresetsSnapshot()->GetBankStarts(), StartsOf(banks));
    // Bank 4 would hold the root files. There are none in this layout, so the number selects
    // nothing.
    EXPECT_EQ(Manager().ApplyProgramChange(4, 0), -1);
    // The last folder's bank runs to the end of the list.
    const int32_t last = static_cast<int32_t>(banks[2].size()) - 1;
    // Guards against asking for program -1 if the last folder were empty. Here C holds one preset,
    // so last is 0 and the expected index is 7.
    if (last >= 0)
    {
        EXPECT_EQ(Manager().ApplyProgramChange(3, last), StartsOf(banks)[2] + last);
    }
}

// Reaches the presets through their list entries instead of program changes: loading an entry has
// to work out the bank from its position.
TEST_F(BankExample, SelectingAnEntrySetsTheBankOfItsFolder)
{
    MakeFolders(true);
    const auto banks = ExpectedBanks();
    const std::vector<int32_t> starts = StartsOf(banks);
    auto users = Manager().GetUserPresetsSnapshot();
    for (size_t b = 0; b < banks.size(); ++b)
        for (size_t p = 0; p < banks[b].size(); ++p)
        {
            // Bank numbers are one higher than b, since bank 0 is the factory one. A and C give 1
            // and 3, the root files 4, and the empty B has no entry to load.
            users->GetPresets().Get(starts[b] + static_cast<int32_t>(p) - kFactoryCount).Load();
            EXPECT_EQ(Manager().GetCurrentMIDIBank(), static_cast<int32_t>(b + 1));
        }
    // Going back to a factory entry must clear the user bank left by the loop. Factory positions
    // equal shared indexes, so entry 3 is index 3.
    Manager().GetFactoryPresets().Get(3).Load();
    EXPECT_EQ(Manager().GetCurrentMIDIBank(), 0);
    EXPECT_EQ(Manager().GetCurrentPresetIndex(), 3);
}

TEST_F(PresetsFixture, FoldersAndPresetsAreListedByNameWhateverTheirCase)
{
    // Made in an order that neither sorting nor creation order would give by accident.
    for (const char* file : {"user/beta/b2.preset", "user/Alpha/a.preset", "user/beta/B1.preset", "user/c.preset",
                             "user/B.preset", "user/a.preset", "user/Gamma/g.preset"})
        temp.MakePreset(file);
    auto users = Manager().GetUserPresetsSnapshot();
    std::vector<std::string> names;
    for (int32_t i = 0; i < users->GetPresets().GetCount(); ++i)
        names.push_back(NameOf(users->GetPresets().Get(i)));
    // Folders come first in name order with their own presets sorted inside, and the root files
    // follow. A byte-wise sort would put "B" before "a" and "Gamma" before "beta", so this order
    // shows that case is ignored.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "B1", "b2", "g", "a", "B", "c"}));
    const auto& folders = users->GetFolder();
    ASSERT_EQ(folders.GetSubFoldersCount(), 3);
    EXPECT_STREQ(folders.GetSubFolders().Get(0).GetName(), "Alpha");
    EXPECT_STREQ(folders.GetSubFolders().Get(1).GetName(), "beta");
    EXPECT_STREQ(folders.GetSubFolders().Get(2).GetName(), "Gamma");
}

TEST_F(PresetsFixture, ScanListsOnlyPresetFilesAndHiddenFoldersFormBanks)
{
    temp.MakePreset("user/.hidden/h.preset");
    // The extension must match exactly and at the end of the name: upper case, a further ".bak"
    // and the longer ".presets" all keep a file out of the list.
    temp.MakePreset("user/Setting.PRESET");
    temp.MakePreset("user/Setting.preset.bak");
    temp.MakePreset("user/x.presets");
    temp.MakePreset("user/Good.preset");
    temp.MakeFolder("user/Empty");
    // A link to a folder is not scanned as one.
    ASSERT_EQ(::symlink((temp.Path() + "/user/.hidden").c_str(), (temp.Path() + "/user/Link").c_str()), 0);

    auto users = Manager().GetUserPresetsSnapshot();
    std::vector<std::string> names;
    for (int32_t i = 0; i < users->GetPresets().GetCount(); ++i)
        names.push_back(NameOf(users->GetPresets().Get(i)));
    // Order is not the point here, so the names are sorted before comparing. Had the link been
    // followed, "h" would be in the list twice.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Good", "h"}));

    // Folder tree: the two real sub-folders (names from the listing), the root file as the root's item.
    const IPresetsFolder& folder = Manager().GetUserPresetsFolder();
    EXPECT_STREQ(folder.GetName(), "User Presets");
    EXPECT_STREQ(Manager().GetFactoryPresetsFolder().GetName(), "Factory Presets");
    ASSERT_EQ(folder.GetSubFolders().GetCount(), 2);
    std::vector<std::string> folders;
    for (int32_t i = 0; i < 2; ++i)
        folders.push_back(folder.GetSubFolders().Get(i).GetName());
    EXPECT_EQ(folders, ListNames(temp.Path() + "/user", true));
    ASSERT_EQ(folder.GetItems().GetCount(), 1);
    // A folder's items are positions in the user list and not presets, so the name has to be
    // looked up through the list they belong to.
    EXPECT_EQ(NameOf(users->GetPresets().Get(folder.GetItems().Get(0))), "Good");
    // Three banks: the two folders (one of them empty) and the root file.
    EXPECT_EQ(users->GetBankStarts().size(), 3u);
}

TEST_F(PresetsFixture, MissingFoldersGiveEmptyLists)
{
    // Two different ways to have no folder: a path that does not exist and an empty path. Both
    // must read as an empty list and not as an error.
    host.factoryFolder = temp.Path() + "/nowhere/";
    host.userFolder = "";
    EXPECT_EQ(Manager().GetFactoryPresetsCount(), 0);
    EXPECT_EQ(Manager().GetUserPresetsCount(), 0);
    EXPECT_TRUE(Manager().GetUserPresetsSnapshot()->GetBankStarts().empty());
    EXPECT_EQ(Manager().GetUserPresetsFolder().GetSubFolders().GetCount(), 0);
    // No presets at all: next and previous land on 0 and load nothing; no bank selects anything.
    Manager().NextPreset();
    EXPECT_EQ(Manager().GetCurrentPresetIndex(), 0);
    Manager().PreviousPreset();
    EXPECT_EQ(Manager().GetCurrentPresetIndex(), 0);
    EXPECT_EQ(Manager().ApplyProgramChange(0, 0), -1);
    EXPECT_EQ(Manager().ApplyProgramChange(1, 0), -1);
    EXPECT_EQ(host.reads, 0);
    // Without a default preset every input returns to its default.
    EXPECT_TRUE(Manager().LoadDefaultPreset());
    // The call reports success although there was nothing to load, because resetting the inputs
    // counts as the default state.
    EXPECT_EQ(host.resets, 1);
}

TEST_F(PresetsFixture, NextAndPreviousWrapAround)
{
    temp.MakePreset("factory/One.preset", 1);
    temp.MakePreset("factory/Two.preset", 2);
    temp.MakePreset("factory/Three.preset", 3);
    CPresetsManager& manager = Manager();
    ASSERT_EQ(manager.GetFactoryPresetsCount(), 3);

    struct Step
    {
        int32_t from;  // -1: no current preset
        bool next;
        int32_t expected;
    };
    // With names sorted as One, Three, Two the indexes run from 0 to 2. From -1, next starts at
    // the first preset and previous at the last, and stepping over either end comes out at the
    // other.
    const Step steps[] = {{-1, true, 0}, {-1, false, 2}, {0, true, 1}, {1, true, 2},
                          {2, true, 0},  {0, false, 2},  {2, false, 1}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::to_string(step.from) + (step.next ? " next" : " previous"));
        manager.SetCurrentPresetIndex(step.from);
        // Read after the index is set, so the count covers only what the step itself loads.
        const int readsBefore = host.reads;
        step.next ? manager.NextPreset() : manager.PreviousPreset();
        EXPECT_EQ(manager.GetCurrentPresetIndex(), step.expected);
        EXPECT_EQ(host.reads, readsBefore + 1);
        EXPECT_EQ(CurrentName(), NameOf(manager.GetFactoryPresets().Get(step.expected)));
        EXPECT_EQ(CurrentPath(), host.factoryFolder + CurrentName() + ".preset");
        const std::map<std::string, double> values = {{"One", 1}, {"Two", 2}, {"Three", 3}};
        // The expected value is looked up by name, so the table above does not depend on which
        // file got which index.
        EXPECT_EQ(host.value, values.at(CurrentName()));
    }
}

TEST_F(PresetsFixture, NextRunsFromTheFactoryPresetsIntoTheUserPresets)
{
    temp.MakePreset("factory/F.preset", 1);
    temp.MakePreset("user/U.preset", 2);
    Manager().SetCurrentPresetIndex(0);
    Manager().NextPreset();
    EXPECT_EQ(Manager().GetCurrentPresetIndex(), 1);
    EXPECT_EQ(CurrentName(), "U");
    EXPECT_EQ(host.value, 2);
    // There are two presets in all, so going on from index 1 wraps back to the factory preset at 0
    // and loads it again.
    Manager().NextPreset();
    EXPECT_EQ(Manager().GetCurrentPresetIndex(), 0);
    EXPECT_EQ(host.value, 1);
}

TEST_F(PresetsFixture, SavingNamesThePresetAfterTheFileAndKeepsTheIndex)
{
    temp.MakePreset("factory/F.preset");
    Manager().SetCurrentPresetIndex(0);
    CountNotifications();
    host.value = 0.25;
    // The target lies outside both preset folders, so the saved file gets no index of its own.
    // Name and path move to it while the index stays on the factory preset.
    const std::string path = temp.MakeFolder("x") + "/My Sound.preset";

    EXPECT_TRUE(Manager().SavePresetFile(path.c_str()));
    EXPECT_EQ(CurrentName(), "My Sound");
    EXPECT_EQ(CurrentPath(), path);
    EXPECT_EQ(Manager().GetCurrentPresetIndex(), 0);
    EXPECT_EQ(notifications, 1);

    // An indented "Preset" document whose state already carries the new name.
    const std::string text = ReadText(path);
    // The name must be set before the state is written, or the file would carry the name of the
    // preset that was current until then.
    EXPECT_NE(text.find("<Preset progName=\"My Sound\" value=\"0.25\""), std::string::npos) << text;
    Serialization::CXmlDataObject document("x");
    ASSERT_TRUE(document.LoadFile(path.c_str()));
    double value = 0;
    EXPECT_TRUE(document.ReadDouble("value", value));
    EXPECT_EQ(value, 0.25);

    // Reading it back applies it in the preset context.
    host.value = 0;
    EXPECT_TRUE(Manager().LoadPresetFile(path.c_str()));
    EXPECT_EQ(host.value, 0.25);
    EXPECT_EQ(host.lastContext, "Preset");
}

TEST_F(PresetsFixture, AFailedSaveKeepsTheCurrentNameAndPath)
{
    temp.MakePreset("user/Kept.preset", 0.5);
    // Loads a preset first, so there is a known name and path that a failed save could wrongly
    // replace.
    Manager().GetUserPresets().Get(0).Load();
    const std::string keptPath = temp.Path() + "/user/Kept.preset";
    ASSERT_EQ(CurrentPath(), keptPath);
    ASSERT_EQ(CurrentName(), "Kept");

    struct Case
    {
        const char* what;
        std::string path;
        bool failWrite;
    };
    const Case cases[] = {
        {"folder does not exist", "/x/My Sound.preset", false},
        {"state cannot be written", temp.Path() + "/user/Other.preset", true},
        {"relative path", "My Sound.preset", false},
        {"no path", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set anew in each round, so the simulated write failure does not carry over into the
        // cases that must fail because of their path.
        host.failWrite = c.failWrite;
        EXPECT_FALSE(Manager().SavePresetFile(c.path.c_str()));
        EXPECT_EQ(CurrentName(), "Kept");
        EXPECT_EQ(CurrentPath(), keptPath);
        EXPECT_FALSE(Exists(c.path));
    }
    EXPECT_FALSE(Exists("My Sound.preset"));
    EXPECT_EQ(Manager().GetUserPresetsCount(), 1);
    // A null path is refused with false, like the empty one.
    EXPECT_FALSE(Manager().SavePresetFile(nullptr));
}

TEST_F(PresetsFixture, AFailedSaveLeavesAnExistingFileAsItWas)
{
    const std::string path = temp.MakePreset("user/Old.preset", 0.75);
    const std::string before = ReadText(path);
    host.failWrite = true;
    EXPECT_FALSE(Manager().SavePresetFile(path.c_str()));
    // The old text must survive a failure in the middle of a save, so the target may not be
    // emptied or overwritten before the new document is complete.
    EXPECT_EQ(ReadText(path), before);
    // No temporary file is left behind.
    EXPECT_EQ(ListNames(temp.Path() + "/user", false), std::vector<std::string>{"Old.preset"});
}

TEST_F(PresetsFixture, WithoutStateSavingAPresetHoldsOnlyItsRoot)
{
    // With the state left out a save still succeeds: the document is written without asking the
    // host for anything, and so it has no name attribute either.
    host.saveState = false;
    const std::string path = temp.Path() + "/user/Empty.preset";
    EXPECT_TRUE(Manager().SavePresetFile(path.c_str()));
    EXPECT_EQ(host.writes, 0);
    Serialization::CXmlDataObject document("x");
    ASSERT_TRUE(document.LoadFile(path.c_str()));
    EXPECT_EQ(ReadText(path).find("progName"), std::string::npos);
    // The refresh inside the save lists the new file.
    EXPECT_EQ(Manager().GetUserPresetsCount(), 1);
}

TEST_F(PresetsFixture, LoadingAFileSetsThePathAndMakesAListedFileTheCurrentPreset)
{
    // Factory 0 and 1, user 2 and 3 (by name); a file outside both folders; a link to a factory file.
    temp.MakePreset("factory/Crunch.preset", 0.1);
    temp.MakePreset("factory/Mid.preset", 0.2);
    const std::string warm = temp.MakePreset("user/A/Warm.preset", 0.5);
    temp.MakePreset("user/Zeta.preset", 0.6);
    const std::string outside = temp.MakePreset("elsewhere/Loose.preset", 0.7);
    // Has the file name of a factory preset but sits in another folder, so only following the link
    // can match it to index 0.
    const std::string linked = temp.MakeFolder("linked") + "/Crunch.preset";
    ASSERT_EQ(::symlink((temp.Path() + "/factory/Crunch.preset").c_str(), linked.c_str()), 0);
    CPresetsManager& manager = Manager();
    ASSERT_EQ(manager.GetFactoryPresetsCount(), 2);
    ASSERT_EQ(manager.GetUserPresetsCount(), 2);

    struct Case
    {
        const char* what;
        std::string path;
        // The index before the load. In the cases with a listed file it differs from the expected
        // one, so a load that failed to move it would show.
        int32_t from;
        int32_t index;  // afterwards
        double value;
        const char* next;  // the preset NextPreset goes to then
    } cases[] = {
        {"a file outside the lists keeps the index", outside, -1, -1, 0.7, "Crunch"},
        {"a factory file", temp.Path() + "/factory/Mid.preset", 3, 1, 0.2, "Warm"},
        {"the factory file through a path with dots", temp.Path() + "/user/../factory/./Crunch.preset", 2, 0, 0.1, "Mid"},
        {"the factory file through a link", linked, 3, 0, 0.1, "Mid"},
        {"a user file in a folder", warm, 0, 2, 0.5, "Zeta"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        manager.SetCurrentPresetIndex(c.from);
        CountNotifications();
        EXPECT_TRUE(manager.LoadPresetFile(c.path.c_str()));
        EXPECT_EQ(host.value, c.value);
        // The path is kept as it was given, dots and links included. Only the search for the
        // listed file looks at where it leads.
        EXPECT_EQ(CurrentPath(), c.path);
        EXPECT_EQ(manager.GetCurrentPresetIndex(), c.index);
        EXPECT_GE(notifications, 1);
        // Stepping on shows that the index found by the load is the one navigation uses. After the
        // loose file it is still -1, so next goes to 0, "Crunch"; after "Warm" at 2 it goes to 3,
        // "Zeta".
        manager.NextPreset();
        EXPECT_EQ(CurrentName(), c.next);
    }
}

TEST_F(PresetsFixture, BadPresetFilesAreRefusedWithoutAnyChange)
{
    const std::string user = temp.Path() + "/user/";
    WriteText(user + "NotXml.preset", "this is not XML <<<");
    WriteText(user + "Truncated.preset", "<?xml version=\"1.0\"?>\n<Preset progName=\"T\" value=\"1\"");
    // Well-formed XML, refused because its root element is not a preset.
    WriteText(user + "Other.preset", "<?xml version=\"1.0\"?>\n<GlobalSettings progName=\"G\" value=\"9\"/>");
    WriteText(user + "Empty.preset", "");
    temp.MakeFolder("user/Folder.preset");
    // An ordinary open for reading waits on a pipe until a writer appears, so loading this one
    // must be refused without such a wait or the test would hang.
    ASSERT_EQ(::mkfifo((user + "Pipe.preset").c_str(), 0600), 0);

    host.value = 0.125;
    Manager().SetCurrentPresetName("Current");
    Manager().SetCurrentPresetPath("/kept.preset");
    // Counting starts after the name and path are set, so the zero expected at the end is about
    // the loads alone.
    CountNotifications();
    // A file refused as such says why; one that was read but holds no preset gives no reason of its own.
    const std::pair<const char*, const char*> cases[] = {
        {"NotXml.preset", ""},
        {"Truncated.preset", ""},
        {"Other.preset", ""},
        {"Empty.preset", ""},
        {"Folder.preset", "Folder.preset: not a regular file"},
        {"Pipe.preset", "Pipe.preset: not a regular file"},
        {"Missing.preset", "Missing.preset: file cannot be read"},
    };
    for (const auto& [name, reason] : cases)
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Manager().LoadPresetFile((user + name).c_str()));
        // A leftover text shows that the call overwrites the reason, also when it has none to
        // give.
        std::string refusal = "stale";
        EXPECT_FALSE(Manager().LoadPresetFile((user + name).c_str(), refusal));
        // Needed besides the search below, because an empty reason is found in any text and that
        // check alone would accept an unexpected message.
        EXPECT_EQ(refusal.empty(), *reason == '\0') << refusal;
        EXPECT_NE(refusal.find(reason), std::string::npos) << refusal;
    }
    EXPECT_FALSE(Manager().LoadPresetFile(""));
    EXPECT_FALSE(Manager().LoadPresetFile(nullptr));
    // Each file was turned away before its content reached the host, so there is no half-applied
    // state to undo.
    EXPECT_EQ(host.reads, 0);
    EXPECT_EQ(host.value, 0.125);
    EXPECT_EQ(CurrentName(), "Current");
    EXPECT_EQ(CurrentPath(), "/kept.preset");
    EXPECT_EQ(notifications, 0);
}

// The user default is read by every new instance: one larger than any preset may be (a sparse gigabyte
// here) is refused from its size alone, before anything of it is read, and the load dialog hears why.
TEST_F(PresetsFixture, AUserDefaultLargerThanAnyPresetIsRefusedWithoutBeingRead)
{
    temp.MakePreset("factory/Default.preset", 0.25);
    const std::string path = temp.MakePreset("user/Default.preset", 0.75);
    // Enlarges the file to 1,073,741,824 bytes without writing data. The limit of 64 MiB is
    // 67,108,864 bytes, so the size is sixteen times too large.
    ASSERT_EQ(::truncate(path.c_str(), int64_t(1) << 30), 0);
    Manager().RefreshPresetsList();
    host.value = 0.125;

    // Returns true although nothing was applied: the result alone does not tell whether the host
    // received a state.
    EXPECT_TRUE(Manager().LoadDefaultPreset());
    EXPECT_EQ(CurrentName(), "Default");  // the user's default stays the default
    EXPECT_EQ(host.reads, 0);
    EXPECT_EQ(host.value, 0.125);

    std::string refusal;
    EXPECT_FALSE(Manager().LoadPresetFile(path.c_str(), refusal));
    EXPECT_EQ(refusal, path + ": file is larger than 64 MiB");

    // Just within the bound it is read like any other.
    ASSERT_EQ(::truncate(path.c_str(), CPresetsManager::kMaxPresetFileSize), 0);
    // A file of exactly the maximum size is accepted. Cutting the file back leaves the original
    // text followed by zero bytes, so the reader also has to cope with that tail.
    EXPECT_TRUE(Manager().LoadPresetFile(path.c_str(), refusal));
    // The message of the earlier refusal must be gone after a load that succeeds.
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(host.value, 0.75);
}

TEST_F(PresetsFixture, EntryOfAVanishedFileStillBecomesCurrent)
{
    const std::string path = temp.MakePreset("user/Gone.preset", 0.5);
    temp.MakePreset("factory/F.preset");
    // Asked before the file is deleted, so the list is known to hold an entry for it.
    ASSERT_EQ(Manager().GetUserPresetsCount(), 1);
    ::unlink(path.c_str());
    Manager().GetUserPresets().Get(0).Load();
    // One factory preset plus position 0 in the user list gives 1. Name and index follow the entry
    // even though its file can no longer be read.
    EXPECT_EQ(Manager().GetCurrentPresetIndex(), 1);
    EXPECT_EQ(CurrentName(), "Gone");
    EXPECT_EQ(host.reads, 0);
}

TEST_F(PresetsFixture, UserDefaultPresetWinsOverTheFactoryDefault)
{
    temp.MakePreset("factory/Default.preset", 1);
    temp.MakePreset("factory/Other.preset", 2);
    temp.MakePreset("user/Sub/Default.preset", 3);  // not at the root: an ordinary preset
    CPresetsManager& manager = Manager();
    ASSERT_NE(manager.GetDefaultPreset(), nullptr);
    EXPECT_TRUE(manager.LoadDefaultPreset());
    EXPECT_EQ(host.value, 1);
    EXPECT_EQ(CurrentPath(), host.factoryFolder + "Default.preset");

    host.value = 4;
    // Writes the current state to the root of the user folder. The next default load finds it
    // without an explicit refresh in between.
    EXPECT_TRUE(manager.SaveAsUserDefault());
    const std::string userDefault = host.userFolder + "Default.preset";
    EXPECT_TRUE(Exists(userDefault));
    EXPECT_EQ(CurrentName(), "Default");
    EXPECT_EQ(CurrentPath(), userDefault);

    // Overwrites the value, so the 4 expected next can only come from the saved file.
    host.value = 0;
    EXPECT_TRUE(manager.LoadDefaultPreset());
    EXPECT_EQ(host.value, 4);
    EXPECT_EQ(CurrentPath(), userDefault);
    // The entry made the user default's index current.
    EXPECT_GE(manager.GetCurrentPresetIndex(), manager.GetFactoryPresetsCount());

    // Removes the user's file, after which the factory default applies again, also without an
    // explicit refresh.
    manager.ClearUserDefault();
    EXPECT_FALSE(Exists(userDefault));
    EXPECT_TRUE(manager.LoadDefaultPreset());
    EXPECT_EQ(host.value, 1);
    // Clearing again, with no file, is harmless.
    manager.ClearUserDefault();
    // A default preset existed all along, so the fallback that resets the inputs was never used.
    EXPECT_EQ(host.resets, 0);
}

TEST_F(PresetsFixture, WithoutAUserPresetsFolderTheUserDefaultIsNeverWritten)
{
    host.userFolder = "";
    EXPECT_FALSE(Manager().SaveAsUserDefault());
    // Joining an empty folder with the file name gives a relative path, which would put the file
    // into the working directory.
    EXPECT_FALSE(Exists("Default.preset"));
    EXPECT_EQ(CurrentName(), "Default Settings");
    Manager().ClearUserDefault();
}

TEST_F(PresetsFixture, InitialStateAndOwnedCopies)
{
    EXPECT_EQ(CurrentName(), "Default Settings");
    EXPECT_EQ(CurrentPath(), "");
    // -1 stands for no current preset, which is why the name can be set while the path is empty.
    EXPECT_EQ(Manager().GetCurrentPresetIndex(), -1);
    EXPECT_EQ(Manager().GetCurrentMIDIBank(), 0);
    EXPECT_EQ(Manager().GetDefaultPreset(), nullptr);
}

TEST_F(PresetsFixture, UserPresetPathsStayInsideTheUserFolder)
{
    struct Case
    {
        const char* name;
        const char* expected;  // relative to the user folder; null: refused
    };
    // Dots alone are harmless: ".." plus the extension is the plain file name "...preset". What
    // gets a name refused here is a slash, a backslash, a line break or being empty.
    const Case cases[] = {
        {"My Sound", "My Sound.preset"},
        {"..", "...preset"},
        {"Crunch.v2", "Crunch.v2.preset"},
        {"../escape", nullptr},
        {"/etc/passwd", nullptr},
        {"sub/name", nullptr},
        {"..\\..\\escape", nullptr},
        {"line\nbreak", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        char* path = Manager().CreateUserPresetFilePath(c.name);
        if (c.expected)
        {
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(std::string(path), host.userFolder + c.expected);
        }
        else
            EXPECT_EQ(path, nullptr);
        // The caller owns the returned array and must free it with delete[]. That does nothing on
        // null, so refused names need no branch.
        delete[] path;
    }
    EXPECT_EQ(Manager().CreateUserPresetFilePath(nullptr), nullptr);
    host.userFolder = "";
    // Without a user folder even a good name gives null, since the result would otherwise be a
    // relative path.
    EXPECT_EQ(Manager().CreateUserPresetFilePath("Fine"), nullptr);
}

TEST_F(PresetsFixture, ARefreshNeverFreesAListThatIsInUse)
{
    temp.MakePreset("user/A.preset", 1);
    temp.MakePreset("user/B.preset", 2);
    auto before = Manager().GetUserPresetsSnapshot();
    // A bare pointer into the list. It stays valid only because the snapshot is held for as long
    // as the pointer is used.
    const IPreset* first = &before->GetPresets().Get(0);
    const std::string firstName = first->GetName();

    ::unlink((temp.Path() + "/user/A.preset").c_str());
    Manager().RefreshPresetsList();
    EXPECT_EQ(Manager().GetUserPresetsCount(), 1);
    // The old snapshot and its entries are still whole.
    EXPECT_EQ(before->GetPresets().GetCount(), 2);
    EXPECT_EQ(first->GetName(), firstName);

    // A listener that rescans while a preset loads does not pull the entry from under the load.
    CLambdaCommand rescan([this] { Manager().RefreshPresetsList(); });
    // The listener runs in the middle of a load and replaces the list that the entry came from, so
    // the load has to keep that list alive until it is done.
    Manager().GetPresetChangedEvent()->AddListener(rescan);
    Manager().SetCurrentPresetIndex(-1);
    Manager().NextPreset();
    EXPECT_EQ(host.value, 2);
    EXPECT_EQ(CurrentPath(), temp.Path() + "/user/B.preset");
    // The listener is a local object, so it must be taken off the event before it goes out of
    // scope.
    Manager().GetPresetChangedEvent()->RemoveAllListeners(&rescan);
}

// A refresh keeps the listing while no folder it went through has changed, and makes it again after a file is
// added, removed or renamed anywhere in the tree, or a folder is replaced. Folders changed within a second of
// a scan are scanned again whatever their times say (the file system's clock ticks coarsely).
TEST_F(PresetsFixture, ARefreshKeepsTheListingWhileNoFolderChanged)
{
    temp.MakePreset("user/A.preset", 1);
    temp.MakePreset("user/Sub/B.preset", 2);
    const std::string user = temp.Path() + "/user";
    // Folders last changed long ago.
    auto age = [&]
    {
        // Access time first, then modification time. Both lie far in the past, well outside the
        // second in which a folder counts as just changed.
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        for (const std::string& folder : {user, user + "/Sub"})
            ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), old, 0), 0) << folder;
    };
    // Has to come before the refresh: a scan of folders that were only just made would not be
    // kept, and the comparison below would fail.
    age();
    Manager().RefreshPresetsList();
    const auto kept = Manager().GetUserPresetsSnapshot();
    Manager().RefreshPresetsList();
    // Compares the snapshots themselves and not their content: the very same listing must be
    // handed out again.
    EXPECT_EQ(Manager().GetUserPresetsSnapshot(), kept);

    const struct
    {
        const char* name;
        std::function<void()> change;
        // Number of user presets after the change. The cases build on one another and must stay in
        // this order: 2 presets, C added makes 3, B removed 2, C renamed still 2, then an emptied
        // folder and two new files make 4.
        int32_t presets;
    } cases[] = {
        {"a file added at the top", [&] { temp.MakePreset("user/C.preset", 3); }, 3},
        {"a file removed in a sub-folder", [&] { ::unlink((user + "/Sub/B.preset").c_str()); }, 2},
        {"a file renamed", [&] { ::rename((user + "/C.preset").c_str(), (user + "/D.preset").c_str()); }, 2},
        {"a sub-folder replaced",
         [&]
         {
             ::rename((user + "/Sub").c_str(), (user + "/Old").c_str());
             ::mkdir((user + "/Sub").c_str(), 0700);
             temp.MakePreset("user/Sub/E.preset", 5);
             temp.MakePreset("user/Sub/F.preset", 6);
         },
         4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        age();
        Manager().RefreshPresetsList();
        // Holding the old snapshot keeps it alive, so a new one cannot take over its address and
        // look unchanged.
        const auto before = Manager().GetUserPresetsSnapshot();
        age();
        c.change();
        Manager().RefreshPresetsList();
        EXPECT_NE(Manager().GetUserPresetsSnapshot(), before);
        EXPECT_EQ(Manager().GetUserPresetsCount(), c.presets);
        // Just changed: scanned again at the next refresh too.
        const auto fresh = Manager().GetUserPresetsSnapshot();
        Manager().RefreshPresetsList();
        EXPECT_NE(Manager().GetUserPresetsSnapshot(), fresh);
    }
}

TEST_F(PresetsFixture, ProgramChangesRescanWhileOtherThreadsRead)
{
    for (int i = 0; i < 4; ++i)
        temp.MakePreset("user/Bank/P" + std::to_string(i) + ".preset", i);
    CPresetsManager& manager = Manager();
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load())
        {
            // Under the presets lock the list and its tree do not change.
            Core::CAutoLock lock(manager.GetPresetsLock());
            // These are references into the current list, which a rescan on the main thread may
            // replace, so they must not be used once the lock is released.
            const IPresets& presets = manager.GetUserPresets();
            const IPresetsFolder& folder = manager.GetUserPresetsFolder();
            for (int32_t i = 0; i < presets.GetCount(); ++i)
                EXPECT_EQ(presets.Get(i).GetName()[0], 'P');
            EXPECT_EQ(folder.GetSubFolders().GetCount(), 1);
        }
    });
    std::thread snapshots([&] {
        while (!stop.load())
        {
            // Takes no lock: holding the snapshot is enough, because a rescan puts a new list in
            // place and leaves this one as it is.
            auto users = manager.GetUserPresetsSnapshot();
            EXPECT_EQ(users->GetPresets().GetCount(), 4);
        }
    });
    // There are no factory presets, so bank 1 starts at index 0 and the program number is also the
    // index. The last round is 99, and 99 % 4 selects index 3.
    for (int round = 0; round < 100; ++round)
        EXPECT_EQ(manager.ApplyProgramChange(1, round % 4), round % 4);
    // Both loops run until they see this, so it must be set before the joins or they would never
    // return.
    stop.store(true);
    reader.join();
    snapshots.join();
    // The last program change chose the fourth preset of the folder as the system lists it.
    EXPECT_EQ(CurrentName(), ListNames(temp.Path() + "/user/Bank", false)[3].substr(0, 2));
}

// Listeners run after the presets lock is released: another thread can take it while they run, and what
// they read is the finished change. Each change notifies once.
TEST_F(PresetsFixture, ThePresetChangedEventIsNotifiedOutsideThePresetsLock)
{
    temp.MakePreset("factory/Default.preset", 1);
    temp.MakePreset("factory/One.preset", 2);
    temp.MakePreset("user/Two.preset", 3);
    CPresetsManager& manager = Manager();
    ASSERT_EQ(manager.GetFactoryPresetsCount(), 2);
    // The probe needs TryLock, which is reached here through the concrete lock class; the
    // assertion below covers a cast that fails.
    auto* section = dynamic_cast<System::CCriticalSection*>(&manager.GetPresetsLock());
    ASSERT_NE(section, nullptr);

    int calls = 0;
    bool lockWasFree = true;
    std::string seenName;
    CLambdaCommand listener([&] {
        ++calls;
        bool free = false;
        // The probe needs a thread of its own: a lock may let in the thread that already holds it,
        // while a different thread is turned away.
        std::thread other([&] {
            free = section->TryLock();
            if (free)
                section->Unlock();
        });
        // Joined before the result is read, so the plain bool is not shared between running
        // threads.
        other.join();
        // Stays false once one notification found the lock taken, so a later good one cannot hide
        // it.
        lockWasFree = lockWasFree && free;
        seenName = CurrentName();  // takes the presets lock on this thread
    });
    manager.GetPresetChangedEvent()->AddListener(listener);

    struct SAction
    {
        const char* name;
        std::function<void()> run;
    };
    const std::string userPath = temp.Path() + "/user/Two.preset";
    const SAction actions[] = {
        {"next", [&] { manager.NextPreset(); }},
        {"previous", [&] { manager.PreviousPreset(); }},
        {"program change", [&] { manager.ApplyProgramChange(0, 1); }},
        {"user bank program change", [&] { manager.ApplyProgramChange(1, 0); }},
        {"default preset", [&] { manager.LoadDefaultPreset(); }},
        {"current preset", [&] { manager.LoadCurrentPreset(); }},
        {"entry", [&] { manager.GetFactoryPresets().Get(1).Load(); }},
        {"file", [&] { manager.LoadPresetFile(userPath.c_str()); }},
        {"index", [&] { manager.SetCurrentPresetIndex(0); }},
    };
    for (const SAction& action : actions)
    {
        SCOPED_TRACE(action.name);
        // Counter and flag start afresh for each action, so a failure is reported under the action
        // that caused it.
        calls = 0;
        lockWasFree = true;
        action.run();
        // At least one call and not exactly one, so an action may notify more than once. The exact
        // count is checked for NextPreset after the loop.
        EXPECT_GE(calls, 1);
        EXPECT_TRUE(lockWasFree);
        // The name read during the last notification must already be the final one, so listeners
        // do not see a change that is half done.
        EXPECT_EQ(seenName, CurrentName());
    }
    // A change made under the lock notifies once, at its end.
    calls = 0;
    manager.NextPreset();
    EXPECT_EQ(calls, 1);
    manager.GetPresetChangedEvent()->RemoveAllListeners(&listener);
}

// Program changes on one thread while another thread's listener reads the presets: no lock is taken in
// the two orders, so nothing can deadlock (ThreadSanitizer reports any inversion).
TEST_F(PresetsFixture, ListenersThatReadThePresetsRunBesideProgramChanges)
{
    for (int i = 0; i < 3; ++i)
        temp.MakePreset("factory/F" + std::to_string(i) + ".preset", i);
    CPresetsManager& manager = Manager();
    std::atomic<int> seen{0};
    // Runs on whichever thread made the change and takes the presets lock there, so it would add a
    // second lock order if the event were raised under a lock.
    CLambdaCommand reader([&] {
        Core::CAutoLock lock(manager.GetPresetsLock());
        if (manager.GetFactoryPresets().GetCount() == 3)
            seen.fetch_add(1);
    });
    manager.GetPresetChangedEvent()->AddListener(reader);
    std::atomic<bool> stop{false};
    std::thread user([&] {
        while (!stop.load())
            manager.NextPreset();
    });
    // Checks the returned index and not the current one, which the other thread keeps moving
    // between the calls.
    for (int round = 0; round < 200; ++round)
        EXPECT_EQ(manager.ApplyProgramChange(0, round % 3), round % 3);
    stop.store(true);
    user.join();
    // Removed only after the other thread has ended, so no notification can still be running in
    // the local listener.
    manager.GetPresetChangedEvent()->RemoveAllListeners(&reader);
    // The 200 program changes each notify at least once, and the steps of the other thread only
    // add to that. The listener counts a call only if it saw all three factory presets.
    EXPECT_GE(seen.load(), 200);
}

}  // namespace
}  // namespace PresetsTest
