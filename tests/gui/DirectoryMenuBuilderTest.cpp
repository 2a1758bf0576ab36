/*
 * Builds menus from real files in temporary folders and checks the builder's file list, the native
 * menu items and the objects bound to the selection against each other. Most tests follow one
 * path: fill a CTempFolder, pass its path through Attributes, call Build, then read the result
 * with Names, Titles and Checked. The selection tests also bind strings and parameters, and count
 * events to tell a real write from none. The order of files in a folder is not fixed, so the tests
 * sort names or take entries from the builder's own list.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Command.h"
#include "core/NamedAttributes.h"
#include "datamodel/CaptureObjects.h"
#include "gui/DirectoryMenuBuilder.h"
#include "gui/Menu.h"
#include "gui/x11/X11Menu.h"

using Tarsk::AppEngine::CDirectoryMenuBuilder;
using Tarsk::Containers::CNamedAttributes;
using Tarsk::DataModel::Objects::CCaptureParam;
using Tarsk::DataModel::Objects::CCaptureString;
using Tarsk::GUI::CMenu;
using Tarsk::GUI::CX11Menu;
using Tarsk::GUI::IMenu;

namespace
{

// Owns a fresh folder and deletes it with its contents at the end. The tests declare it before the
// menu and the builder, so it is destroyed after them.
class CTempFolder
{
public:
    CTempFolder()
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        // If it fails, the path stays empty and the destructor removes nothing.
        char pattern[] = "/tmp/dirmenu_XXXXXX";
        m_Path = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~CTempFolder()
    {
        if (!m_Path.empty())
            std::system(("rm -rf '" + m_Path + "'").c_str());
    }
    const std::string& Path() const { return m_Path; }
    // Makes one level only: for "second/sub" the folder "second" must have been made before.
    std::string Folder(const std::string& name) const
    {
        const std::string path = m_Path + "/" + name;
        mkdir(path.c_str(), 0700);
        return path;
    }
    // The parent folder must exist already. The temporary stream closes at the end of its
    // statement, so the file is complete on disk when the path is returned.
    std::string File(const std::string& name) const
    {
        const std::string path = m_Path + "/" + name;
        std::ofstream(path) << "x";
        return path;
    }

private:
    std::string m_Path;
};

class CCounter : public Tarsk::Core::ICommand
{
public:
    void Execute() override { ++count; }
    int32_t count = 0;
};

// Counts the edit gestures made on an object.
template <class TObject>
struct SWatched
{
    TObject object;
    CCounter gestures;
    SWatched() { object.GetBeginCaptureEventProvider()->AddListener(gestures); }
    // Runs before the members are destroyed, so the counter is unlinked while both it and the
    // object still exist.
    ~SWatched() { object.GetBeginCaptureEventProvider()->RemoveAllListeners(&gestures); }
};

// The cast is unchecked and holds only where the native menu is the X11 one.
CX11Menu& Native(IMenu& menu)
{
    return *static_cast<CX11Menu*>(menu.GetNativeMenu());
}

// A submenu is marked by a slash after its title, so the folder "drums" reads "drums/" and a file
// "loop" stays "loop".
std::vector<std::string> Titles(IMenu& menu)
{
    std::vector<std::string> titles;
    CX11Menu& native = Native(menu);
    for (int32_t i = 0; i < native.GetCount(); ++i)
        titles.push_back(native.GetItem(i)->title + (native.GetItem(i)->pSubmenu ? "/" : ""));
    return titles;
}

std::vector<int32_t> Checked(IMenu& menu)
{
    std::vector<int32_t> checked;
    CX11Menu& native = Native(menu);
    for (int32_t i = 0; i < native.GetCount(); ++i)
    {
        if (native.GetItem(i)->checked)
            checked.push_back(i);
    }
    return checked;
}

CNamedAttributes Attributes(const std::string& directories, const std::string& fileTypes, const std::string& roots = "")
{
    CNamedAttributes attributes;
    attributes.SetValue("directories", directories.c_str());
    attributes.SetValue("file_types", fileTypes.c_str());
    // Empty roots leave the attribute unset instead of setting it to an empty text.
    if (!roots.empty())
        attributes.SetValue("root_path", roots.c_str());
    return attributes;
}

std::vector<std::string> Names(const CDirectoryMenuBuilder& builder)
{
    std::vector<std::string> names;
    for (const auto& entry : builder.GetFiles())
        names.emplace_back(entry.name.GetCString());
    // Sorts by byte value, which puts "X" before "a"; the expected lists are written in that
    // order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(DirectoryMenuBuilder, FileTypesAreExactAndTheAllFilesPatternAcceptsEverything)
{
    CTempFolder temp;
    temp.File("X.PNG");
    temp.File("a.png");
    temp.File("b.jpg");
    temp.File("notes.txt");
    temp.File("plain");
    // Matching respects case: "*.PNG" finds X.PNG alone, and "*.png" does not find it. The pattern
    // "*.*" lets everything in wherever it stands in the list, even files without an extension,
    // and so does an empty list.
    const struct
    {
        const char* fileTypes;
        std::vector<std::string> expected;
    } cases[] = {
        {"*.png;*.jpg", {"a", "b"}},
        {".png", {"a"}},
        {"*.PNG", {"X"}},
        {"*.*;*.png", {"X", "a", "b", "notes", "plain"}},
        {"*.txt;*.*;*.png", {"X", "a", "b", "notes", "plain"}},
        {"", {"X", "a", "b", "notes", "plain"}},
        // A trailing separator adds no empty type that would let files without extension in.
        {"*.txt;", {"notes"}},
    };
    for (const auto& c : cases)
    {
        CMenu menu("Files");
        CDirectoryMenuBuilder builder(&menu);
        builder.SetAttributes(Attributes(temp.Path(), c.fileTypes));
        builder.Build();
        EXPECT_EQ(Names(builder), c.expected) << c.fileTypes;
        // One item for each file, so the menu holds nothing beyond the listed files.
        EXPECT_EQ(menu.GetItemsCount(), int32_t(c.expected.size())) << c.fileTypes;
    }
}

TEST(DirectoryMenuBuilder, SubFoldersComeFirstAsSubmenusAndTitlesLoseTheirExtension)
{
    CTempFolder temp;
    temp.Folder("drums");
    temp.File("drums/kick.wav");
    temp.Folder("empty");
    temp.File("loop.wav");
    temp.File(".hidden");
    temp.File("archive.tar.gz");

    CMenu menu("Samples");
    CDirectoryMenuBuilder builder(&menu);
    builder.SetAttributes(Attributes(temp.Path(), ""));
    builder.Build();

    const std::vector<std::string> titles = Titles(menu);
    // Two folders and two files: kick.wav sits inside its submenu and .hidden is left out. Only
    // the last extension is dropped, so archive.tar.gz becomes "archive.tar".
    ASSERT_EQ(titles.size(), 4u);
    // Sub-folders in the file system's order, then the files in theirs.
    std::vector<std::string> folders(titles.begin(), titles.begin() + 2);
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"drums/", "empty/"}));
    std::vector<std::string> files(titles.begin() + 2, titles.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"archive.tar", "loop"}));

    // Either folder may come first. With two of them at 0 and 1, the other one is at 1 - drums.
    const int32_t drums = titles[0] == "drums/" ? 0 : 1;
    CX11Menu* pDrums = Native(menu).GetItem(drums)->pSubmenu;
    ASSERT_NE(pDrums, nullptr);
    ASSERT_EQ(pDrums->GetCount(), 1);
    EXPECT_EQ(pDrums->GetItem(0)->title, "kick");
    // A folder without files still gets its submenu, with no items in it.
    EXPECT_EQ(Native(menu).GetItem(1 - drums)->pSubmenu->GetCount(), 0);

    // The entries know their menu and item.
    const int32_t kick = builder.FindFile((temp.Path() + "/drums/kick.wav").c_str(), -1);
    ASSERT_GE(kick, 0);
    // The index counts within the entry's own menu: kick is item 0 of the drums submenu, not of
    // the top menu.
    EXPECT_EQ(builder.GetFiles()[size_t(kick)].itemIndex, 0);
    EXPECT_EQ(Native(*builder.GetFiles()[size_t(kick)].pMenu).GetItem(0)->title, "kick");

    // With the extension list the same folder gives the submenus and the one wave file.
    CMenu waves("Waves");
    CDirectoryMenuBuilder waveBuilder(&waves);
    waveBuilder.SetAttributes(Attributes(temp.Path(), "*.wav"));
    waveBuilder.Build();
    EXPECT_EQ(Names(waveBuilder), (std::vector<std::string>{"kick", "loop"}));
    EXPECT_EQ(Titles(waves).back(), "loop");
}

TEST(DirectoryMenuBuilder, PathsAreRelativeToTheFirstRootHoldingThemIgnoringCase)
{
    CTempFolder temp;
    const std::string first = temp.Folder("first");
    const std::string second = temp.Folder("second");
    temp.Folder("second/sub");
    temp.File("second/sub/file.ext");
    temp.File("first/top.ext");
    const std::string outside = temp.Folder("outside");
    temp.File("outside/free.ext");

    std::string upperSecond = second;
    // The whole path goes to upper case, also the part above the temporary folder. The root is
    // thus matched as text and need not exist under that spelling.
    std::transform(upperSecond.begin(), upperSecond.end(), upperSecond.begin(), ::toupper);
    CMenu menu("Files");
    CDirectoryMenuBuilder builder(&menu);
    // The third directory is the temporary folder itself, spelled through "outside/..", so its
    // files are reached by paths that begin with neither root. The roots contain an empty entry
    // between the two separators.
    builder.SetAttributes(Attributes(first + ";" + second + ";" + outside + "/..", "", first + ";;" + upperSecond));
    builder.Build();

    // The empty entry is dropped, so the upper-case root has index 1 and not 2.
    ASSERT_EQ(builder.GetRootPaths().size(), 2u);
    const int32_t file = builder.FindFile("sub/file.ext", -1);
    ASSERT_GE(file, 0);
    EXPECT_EQ(builder.GetFiles()[size_t(file)].rootIndex, 1);
    const int32_t top = builder.FindFile("top.ext", 0);
    ASSERT_GE(top, 0);
    EXPECT_EQ(builder.GetFiles()[size_t(top)].rootIndex, 0);
    // Under no root: the path as built, root index -1.
    const int32_t free = builder.FindFile((outside + "/../outside/free.ext").c_str(), -1);
    ASSERT_GE(free, 0);
    EXPECT_EQ(builder.GetFiles()[size_t(free)].rootIndex, -1);

    // Asked for another root, the first entry with that path still answers.
    EXPECT_EQ(builder.FindFile("sub/file.ext", 0), file);
    EXPECT_EQ(builder.FindFile("nothing.ext", 1), -1);
}

TEST(DirectoryMenuBuilder, TheIndexParameterSelectsAFileAndWritesTheBoundObjects)
{
    CTempFolder temp;
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"})
        temp.File(name);
    // The bound objects outlive the builder.
    CCaptureString path, name;
    CCaptureParam index, root;
    CMenu menu("Files");
    CDirectoryMenuBuilder builder(&menu);
    // The folder is also the root, so the entries hold short paths such as "a.wav" with root index
    // 0.
    builder.SetAttributes(Attributes(temp.Path(), "*.wav", temp.Path()));
    // The range admits -1, the index used for a file under no root. Starting at 7 makes the later
    // 0 proof of a write.
    root.GetInfo().SetMin(-1);
    root.GetInfo().SetMax(10);
    root.SetValue(7);
    builder.SetPathString(&path);
    builder.SetNameString(&name);
    builder.SetIndexParam(&index);
    builder.SetRootIndexParam(&root);
    CCounter itemSelected;
    menu.GetItemSelectedEvent().AddListener(itemSelected);
    builder.Build();
    ASSERT_EQ(builder.GetFiles().size(), 5u);
    // Build sets the range to the last file index: five files give 4.
    EXPECT_EQ(index.GetInfo().GetMax(), 4.0);
    // Nothing was bound to a file yet: nothing is selected.
    EXPECT_EQ(builder.GetCurrentIndex(), -1);
    EXPECT_STREQ(name.GetValue(), "");

    // The fraction is cut off, not rounded: 3.7 selects file 3, although 4 would be a valid index
    // too.
    index.SetValue(3.7);
    const auto& fourth = builder.GetFiles()[3];
    EXPECT_EQ(builder.GetCurrentIndex(), 3);
    EXPECT_STREQ(path.GetValue(), fourth.path.GetCString());
    EXPECT_STREQ(name.GetValue(), fourth.name.GetCString());
    EXPECT_EQ(root.GetValue(), 0.0);
    // One change of the index fires the event once, even though path, name and root index are
    // written along with it.
    EXPECT_EQ(itemSelected.count, 1);
    EXPECT_EQ(Checked(menu), std::vector<int32_t>{fourth.itemIndex});

    // A range wider than the list lets 7 through: it names no file and changes nothing.
    index.GetInfo().SetMax(10);
    index.SetValue(7);
    EXPECT_EQ(builder.GetCurrentIndex(), 3);
    EXPECT_STREQ(path.GetValue(), fourth.path.GetCString());
    EXPECT_EQ(itemSelected.count, 1);
    EXPECT_EQ(Checked(menu), std::vector<int32_t>{fourth.itemIndex});

    // Picking an item selects its file, moves the mark and fires the menu's event.
    const auto& second = builder.GetFiles()[1];
    // Pick takes a position in the menu, which the entry keeps in itemIndex; the index parameter
    // then receives the position in the file list, here 1.
    Native(menu).Pick(second.itemIndex);
    EXPECT_EQ(builder.GetCurrentIndex(), 1);
    EXPECT_EQ(index.GetValue(), 1.0);
    EXPECT_STREQ(name.GetValue(), second.name.GetCString());
    EXPECT_EQ(Checked(menu), std::vector<int32_t>{second.itemIndex});
    EXPECT_EQ(itemSelected.count, 2);

    // Writing the path string selects that file.
    const auto& fifth = builder.GetFiles()[4];
    path.SetValue(fifth.path.GetCString());
    EXPECT_EQ(builder.GetCurrentIndex(), 4);
    EXPECT_EQ(index.GetValue(), 4.0);
    EXPECT_STREQ(name.GetValue(), fifth.name.GetCString());
    // The counter is declared after the menu and is destroyed first, so it has to be unlinked
    // here.
    menu.GetItemSelectedEvent().RemoveAllListeners(&itemSelected);
}

TEST(DirectoryMenuBuilder, BindingAPathSelectsItsFileAndAVanishedFileSelectsNothing)
{
    CTempFolder temp;
    const std::string keep = temp.File("keep.preset");
    const std::string gone = temp.File("gone.preset");
    CCaptureString path(gone.c_str());
    SWatched<CCaptureString> name;
    CMenu menu("Presets");
    CDirectoryMenuBuilder builder(&menu);
    builder.SetAttributes(Attributes(temp.Path(), "*.preset"));
    builder.Build();
    ASSERT_EQ(builder.GetFiles().size(), 2u);

    // The name is bound first, so that binding the path, which finds its file in the list already
    // built, can write "gone" into it at once.
    builder.SetNameString(&name.object);
    builder.SetPathString(&path);
    EXPECT_STREQ(name.object.GetValue(), "gone");
    EXPECT_EQ(Checked(menu).size(), 1u);

    unlink(gone.c_str());
    // The rebuild finds no file for the path. The selection and the mark go, but the path string
    // keeps its text.
    builder.Build();
    EXPECT_EQ(builder.GetCurrentIndex(), -1);
    EXPECT_TRUE(Checked(menu).empty());
    EXPECT_STREQ(path.GetValue(), gone.c_str());

    // A path naming no file leaves the selection as it was.
    path.SetValue(keep.c_str());
    EXPECT_STREQ(name.object.GetValue(), "keep");
    const int32_t gestures = name.gestures.count;
    // The count is compared, not just the text, because writing the same name again would also
    // begin an edit.
    path.SetValue((temp.Path() + "/nothing.preset").c_str());
    EXPECT_EQ(name.gestures.count, gestures);
    EXPECT_EQ(Checked(menu).size(), 1u);

    // Unbound objects are no longer followed or written.
    builder.Disconnect();
    path.SetValue(keep.c_str());
    builder.Build();
    // The path names an existing file again and a build follows, yet neither step reaches the
    // name.
    EXPECT_EQ(name.gestures.count, gestures);
}

TEST(DirectoryMenuBuilder, CheckSelectionDecidesWhetherARebuildWritesTheBoundObjectsAgain)
{
    CTempFolder temp;
    const std::string one = temp.File("one.fxp");
    temp.File("two.fxp");
    for (const bool check : {true, false})
    {
        CCaptureString path(one.c_str());
        SWatched<CCaptureString> name;
        SWatched<CCaptureParam> index;
        CMenu menu("Presets");
        CDirectoryMenuBuilder builder(&menu);
        builder.SetCheckSelection(check);
        builder.SetAttributes(Attributes(temp.Path(), "*.fxp"));
        builder.SetNameString(&name.object);
        builder.SetIndexParam(&index.object);
        // Here the objects are bound before the first build, while the file list is still empty,
        // so it is Build that finds the file for the path.
        builder.SetPathString(&path);
        builder.Build();
        EXPECT_STREQ(name.object.GetValue(), "one") << check;
        // Binding and the first build may already have made edits, so the rebuilds are measured
        // from these counts.
        const int32_t nameGestures = name.gestures.count;
        const int32_t indexGestures = index.gestures.count;
        EXPECT_GE(nameGestures, 1) << check;

        builder.Build();
        builder.Build();
        if (check)
        {
            // With the check on, two rebuilds that find the same file write nothing.
            EXPECT_EQ(name.gestures.count, nameGestures);
            EXPECT_EQ(index.gestures.count, indexGestures);
            // The rebuilt menu shows the mark again.
            EXPECT_EQ(Checked(menu).size(), 1u);
            EXPECT_GE(builder.GetCurrentIndex(), 0);
        }
        else
        {
            // With the check off, each of the two rebuilds writes the objects once more, hence
            // plus 2, and leaves neither a mark nor a current index.
            EXPECT_EQ(name.gestures.count, nameGestures + 2);
            EXPECT_EQ(index.gestures.count, indexGestures + 2);
            EXPECT_TRUE(Checked(menu).empty());
            EXPECT_EQ(builder.GetCurrentIndex(), -1);
        }
    }
}

TEST(DirectoryMenuBuilder, DescriptorJoinsTheNormalizedAttributes)
{
    // In the first case "/a//b" becomes "/a/b" and "c\d" becomes "c/d"; joined without a separator
    // they give "/a/bc/d". The star before an extension goes, and so does the empty root. A "*.*"
    // anywhere empties the file types, while a lone "*" is kept.
    const struct
    {
        const char* directories;
        const char* fileTypes;
        const char* roots;
        const char* expected;
    } cases[] = {
        {"/a//b;c\\d", "*.png;.jpg", "/r0;;/r1",
         "directories=[/a/bc/d]-filetypes=[.png.jpg]-root_path=[/r0/r1]"},
        {"", "*.wav;*.*;*.aif", "", "directories=[]-filetypes=[]-root_path=[]"},
        {"/x", "*", "", "directories=[/x]-filetypes=[*]-root_path=[]"},
    };
    for (const auto& c : cases)
    {
        CNamedAttributes attributes;
        attributes.SetValue("directories", c.directories);
        attributes.SetValue("file_types", c.fileTypes);
        attributes.SetValue("root_path", c.roots);
        EXPECT_STREQ(CDirectoryMenuBuilder::GetDescriptor(attributes).GetCString(), c.expected) << c.directories;
    }
    // Attributes that were never set give the same text as empty ones.
    EXPECT_STREQ(CDirectoryMenuBuilder::GetDescriptor(CNamedAttributes()).GetCString(),
                 "directories=[]-filetypes=[]-root_path=[]");
}

TEST(DirectoryMenuBuilder, ItemsOutliveTheirBuilderSafelyAndMissingFoldersAddNothing)
{
    CTempFolder temp;
    temp.File("a.txt");
    CMenu menu("Files");
    {
        // The inner scope destroys the builder while the menu lives on with its item.
        CDirectoryMenuBuilder builder(&menu);
        builder.SetAttributes(Attributes(temp.Path() + ";" + temp.Path() + "/missing", ""));
        builder.Build();
        EXPECT_EQ(builder.GetFiles().size(), 1u);
    }
    // The menu keeps the item; picking it after the builder went does nothing.
    ASSERT_EQ(menu.GetItemsCount(), 1);
    // Nothing is compared afterwards: the test passes if this call returns.
    Native(menu).Pick(0);
}

// A folder check decides for each named folder and each sub-folder reached; a refused named folder is kept for
// the caller to report.
TEST(DirectoryMenuBuilder, FoldersTheCheckRefusesAreLeftOut)
{
    CTempFolder allowed;
    allowed.File("in.txt");
    allowed.Folder("open");
    allowed.File("open/deep.txt");
    allowed.Folder("closed");
    allowed.File("closed/secret.txt");
    CTempFolder other;
    other.File("elsewhere.txt");

    CMenu menu("Files");
    CDirectoryMenuBuilder builder(&menu);
    builder.SetAttributes(Attributes(allowed.Path() + ";" + other.Path(), ""));
    std::vector<std::string> asked;
    builder.SetFolderCheck(
        [&](const char* folder)
        {
            asked.emplace_back(folder);
            const std::string path = folder;
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the path begins with the allowed folder.
            return path.rfind(allowed.Path(), 0) == 0 && path.find("closed") == std::string::npos;
        });
    builder.Build();
    std::vector<std::string> names = Names(builder);
    std::sort(names.begin(), names.end());
    // The file in "open" shows that accepted sub-folders are entered; those in "closed" and in the
    // other folder stay out.
    EXPECT_EQ(names, (std::vector<std::string>{"deep", "in"}));
    // Only the refused folder named in the attributes is reported. The refused sub-folder "closed"
    // is missing here, although the check was asked about it.
    ASSERT_EQ(builder.GetRefusedDirectories().size(), 1u);
    EXPECT_EQ(std::string(builder.GetRefusedDirectories()[0].GetCString()), other.Path());
    EXPECT_NE(std::find(asked.begin(), asked.end(), allowed.Path() + "/closed"), asked.end());
    // Leaving out refused folders does not count as stopping early.
    EXPECT_FALSE(builder.WasCut());
}

// However many files a folder holds, one build makes at most kMaxEntries items, and says that it stopped.
TEST(DirectoryMenuBuilder, ABuildStopsAtItsItemBound)
{
    CTempFolder temp;
    temp.Folder("sub");
    // As many files as the bound allows; the submenu's own item takes one place, so the last file
    // no longer fits.
    for (int32_t i = 0; i < CDirectoryMenuBuilder::kMaxEntries; ++i)
        temp.File("sub/f" + std::to_string(i) + ".txt");
    temp.File("top.txt");
    CMenu menu("Files");
    CDirectoryMenuBuilder builder(&menu);
    builder.SetAttributes(Attributes(temp.Path(), ""));
    builder.Build();
    // The sub-folder's submenu and all but one of its files fill the bound; the top file is left out.
    EXPECT_EQ(builder.GetFiles().size(), size_t(CDirectoryMenuBuilder::kMaxEntries - 1));
    EXPECT_TRUE(builder.WasCut());
    EXPECT_EQ(builder.FindFile((temp.Path() + "/top.txt").c_str(), -1), -1);
    // The menu's last item says so, in the words of every menu of folders, and cannot be picked.
    auto* native = static_cast<Tarsk::GUI::CX11Menu*>(menu.GetNativeMenu());
    // The submenu and the notice. The notice comes on top of the bound, which the submenu and its
    // files have already filled.
    ASSERT_EQ(native->GetCount(), 2);
    EXPECT_EQ(native->GetItem(1)->title, Tarsk::GUI::kItemsNotShownText);
    EXPECT_FALSE(native->GetItem(1)->enabled);

    // Fewer files: nothing is cut, and no such item.
    std::remove((temp.Path() + "/sub/f0.txt").c_str());
    std::remove((temp.Path() + "/sub/f1.txt").c_str());
    // Now the submenu, kMaxEntries - 2 files in it and the top file make exactly kMaxEntries
    // items, so reaching the bound is not yet a cut. The file count equals the earlier one because
    // top.txt takes the place of a file in the sub-folder.
    builder.Build();
    EXPECT_FALSE(builder.WasCut());
    EXPECT_EQ(builder.GetFiles().size(), size_t(CDirectoryMenuBuilder::kMaxEntries - 1));
    ASSERT_EQ(native->GetCount(), 2);
    EXPECT_NE(native->GetItem(1)->title, Tarsk::GUI::kItemsNotShownText);
}
