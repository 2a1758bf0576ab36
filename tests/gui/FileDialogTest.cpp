#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Command.h"
#include "gui/FileDialogs.h"
#include "gui/GUITestResponder.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11FilePanel.h"
#include "tests/gui/FilePanelStandIn.h"

using Tarsk::Core::CCharString;
using Tarsk::GUI::CGUITestRecord;
using Tarsk::GUI::CGUITestResponder;
using Tarsk::GUI::CX11EventLoop;
using Tarsk::GUI::CX11FilePanel;
using Tarsk::GUI::CX11Timer;
using namespace Tarsk::GUI::Dialogs;
using TarskTest::CFilePanelStandIn;

namespace
{

using TStrings = std::vector<std::string>;

// The list must not be null, which is how a dialog says that every type is allowed; callers check
// for that first.
TStrings Types(const CFileDialog& dialog)
{
    TStrings types;
    for (const CCharString& type : *dialog.GetFileTypes())
        types.emplace_back(type.GetCString());
    return types;
}

// The limit for one wait in the loop, so that an answer that never comes fails the test and does
// not hang it. The cast makes the whole product, 30,000,000,000, a 64-bit one, as it would
// overflow a 32-bit int.
constexpr int64_t kPatience = int64_t(30) * 1000 * 1000 * 1000;

// Shows the dialog and runs the loop until its answer comes; the result as a string ("<none>" when the user
// cancelled, "<no answer>" when none came). The answer never comes inside Show.
template <class TDialog>
std::string ShowAndTake(TDialog& dialog, bool& bConfirmed)
{
    std::optional<std::string> result;
    // The path is copied into a string, so the result does not depend on how long the caller keeps
    // the pointer valid. A null path means cancelled and is kept apart from no answer at all.
    dialog.Show(nullptr, [&result](const char* path) { result = path != nullptr ? path : "<none>"; });
    // Taken before the loop runs, because afterwards an early answer could not be told from one
    // that came in time.
    const bool bInsideShow = result.has_value();
    CX11EventLoop::Get().Run(Tarsk::GUI::kX11ModeDefault, [&] { return result.has_value(); }, kPatience);
    bConfirmed = result.has_value() && *result != "<none>";
    // Only a test responder may answer during Show. From a real panel an early answer is reported
    // as a result of its own, so the caller's comparison fails.
    if (bInsideShow && !CGUITestResponder::GetCurrent())
        return "<answered inside Show>";
    return result.value_or("<no answer>");
}

// Runs the program and the loop until it ends.
int32_t RunChild(const std::vector<std::string>& arguments, std::string& output)
{
    bool bEnded = false;
    int32_t status = -1;
    output.clear();
    auto run = CX11FilePanel::StartChild(arguments, 0, [&](int32_t code, const std::string& printed) {
        bEnded = true;
        status = code;
        output = printed;
    });
    // Nothing was started, so no end will be reported and the loop must not be run to wait for
    // one.
    if (!run)
        return -1;
    EXPECT_FALSE(bEnded) << "the end is heard from a pass of the loop";
    EXPECT_TRUE(CX11EventLoop::Get().Run(Tarsk::GUI::kX11ModeDefault, [&] { return bEnded; }, kPatience));
    return status;
}

}  // namespace

TEST(FileDialog, FileTypesAccumulateUntilAStarAllowsEveryType)
{
    // The entries of calls go to SetFileTypes one after the other on the same dialog. Types add up
    // across calls and lose just the leading "*.", so "*.tar.gz" gives "tar.gz". A star drops what
    // was gathered before it: after "*.fxp" and "*", the pattern "*.wav" starts a new list with
    // "wav" alone.
    const struct
    {
        std::vector<const char*> calls;
        bool bAll;
        TStrings expected;
    } cases[] = {
        {{"*.txt;*;*.xml"}, true, {}},
        {{"*.*"}, true, {}},
        {{"*"}, true, {}},
        {{"*.fxp;;*.fxb"}, true, {}},  // an empty piece allows every type too
        {{""}, false, {}},             // a fresh dialog with no pattern: nothing allowed, not everything
        {{"*.fxp", "*.fxb;*.preset"}, false, {"fxp", "fxb", "preset"}},
        {{"*.tar.gz;wav"}, false, {"tar.gz", "wav"}},
        {{"*.fxp", "*", "*.wav"}, false, {"wav"}},
    };
    for (const auto& c : cases)
    {
        CFileOpenDialog dialog;
        EXPECT_EQ(dialog.GetFileTypes(), nullptr);
        for (const char* patterns : c.calls)
            dialog.SetFileTypes("Files", patterns);
        if (c.bAll)
        {
            // No list means that every type is allowed, whereas an empty list allows none. The two
            // must not be mixed up.
            EXPECT_EQ(dialog.GetFileTypes(), nullptr) << c.calls.front();
        }
        else
        {
            ASSERT_NE(dialog.GetFileTypes(), nullptr) << c.calls.front();
            EXPECT_EQ(Types(dialog), c.expected) << c.calls.front();
        }
    }
}

TEST(FileDialog, DefaultPathsAreNormalizedAndNoneEmptiesThem)
{
    CFileSaveDialog dialog;
    // Backslashes become slashes and runs of them shrink to one. A trailing slash is kept, as a
    // single one.
    dialog.SetDefaultFolder("C:\\presets\\\\mine//");
    EXPECT_STREQ(dialog.GetDefaultFolder(), "C:/presets/mine/");
    dialog.SetDefaultFilePath("/a//b\\c.preset");
    EXPECT_STREQ(dialog.GetDefaultFilePath(), "/a/b/c.preset");
    dialog.SetDefaultFolder(nullptr);
    dialog.SetDefaultFilePath(nullptr);
    EXPECT_STREQ(dialog.GetDefaultFolder(), "");
    EXPECT_STREQ(dialog.GetDefaultFilePath(), "");
}

TEST(FileDialog, ThePanelProgramGetsAnArgumentVectorForTheKindFolderFileTypesAndTitle)
{
    CFilePanelStandIn standIn({"zenity", "kdialog"});
    standIn.Answer(nullptr, 1);
    bool bConfirmed = true;
    {
        // A file path with no default folder places the panel itself.
        CFileOpenDialog open;
        // The title holds characters that mean something to a shell. It must arrive as one
        // argument, with $HOME unexpanded, since the arguments are passed as a vector and not as a
        // command line.
        open.SetTitle("Load preset; rm -rf $HOME");
        open.SetDefaultFilePath("/a/b/c.preset");
        open.SetFileTypes("Presets", "*.preset;*.fxp");
        ShowAndTake(open, bConfirmed);
        EXPECT_EQ(standIn.GetLastArguments(),
                  (TStrings{"--file-selection", "--title=Load preset; rm -rf $HOME", "--filename=/a/b/c.preset",
                            "--file-filter=*.preset *.fxp"}));
    }
    {
        // A bare file name goes into the default folder; every type allowed gives no filter.
        CFileSaveDialog save;
        // The folder has no trailing slash, so one has to be put in when the file name is joined
        // to it.
        save.SetDefaultFolder("/presets");
        save.SetDefaultFilePath("Sound.preset");
        ShowAndTake(save, bConfirmed);
        EXPECT_EQ(standIn.GetLastArguments(),
                  (TStrings{"--file-selection", "--save", "--filename=/presets/Sound.preset"}));
        // A file path with a folder of its own wins over the default folder.
        save.SetDefaultFilePath("/elsewhere/x.preset");
        save.SetTitle("Save");
        ShowAndTake(save, bConfirmed);
        EXPECT_EQ(standIn.GetLastArguments(),
                  (TStrings{"--file-selection", "--save", "--title=Save", "--filename=/elsewhere/x.preset"}));
    }
    {
        CFolderSelectDialog folder;
        EXPECT_EQ(ShowAndTake(folder, bConfirmed), "<none>");
        EXPECT_EQ(standIn.GetLastArguments(), (TStrings{"--file-selection", "--directory"}));
        // The doubled slash is reduced and a closing one added. With the slash, the panel starts
        // inside the folder and does not select it within its parent.
        folder.SetDefaultFolder("/data//skins");
        EXPECT_EQ(ShowAndTake(folder, bConfirmed), "<none>");
        EXPECT_EQ(standIn.GetLastArguments(), (TStrings{"--file-selection", "--directory", "--filename=/data/skins/"}));
    }
    {
        // Bundles chosen as items: both programs choose a folder, starting inside the default folder.
        CFileOpenDialog bundles;
        bundles.SetDefaultFolder("/usr/lib/vst3");
        bundles.SetFileTypes("VST3 Plug-In", "*.vst3");
        // Choosing a folder replaces the file selection, so the type filter is absent from the
        // arguments as well.
        bundles.SetOpenBundles(false);
        ShowAndTake(bundles, bConfirmed);
        EXPECT_EQ(standIn.GetLastArguments(), (TStrings{"--file-selection", "--directory", "--filename=/usr/lib/vst3/"}));
        CX11FilePanel panel(CX11FilePanel::kOpen);
        panel.SetAllowedTypes(false, {"vst3"});
        panel.SetBundlesAreItems(true);
        EXPECT_EQ(panel.BuildArguments(CX11FilePanel::kKdialog, "/usr/lib/vst3", ""),
                  (TStrings{"kdialog", "--getexistingdirectory", "/usr/lib/vst3/"}));
    }
    {
        // A panel that belongs to a window is its modal dialog, for both programs.
        CX11FilePanel panel(CX11FilePanel::kSave);
        panel.SetTitle("Save");
        // The window id is written in decimal: 0x2a00007 is 44040199.
        panel.SetAttachTo(0x2a00007);
        EXPECT_EQ(panel.BuildArguments(CX11FilePanel::kZenity, "/p/", "x.preset"),
                  (TStrings{"zenity", "--file-selection", "--save", "--title=Save", "--filename=/p/x.preset", "--modal",
                            "--attach=44040199"}));
        EXPECT_EQ(panel.BuildArguments(CX11FilePanel::kKdialog, "/p/", "x.preset"),
                  (TStrings{"kdialog", "--getsavefilename", "/p/x.preset", "--title", "Save", "--attach", "44040199"}));
    }
    // zenity is taken when both are there.
    for (const auto& call : standIn.GetCalls())
        EXPECT_EQ(call.front(), standIn.GetFolder() + "/zenity");
}

TEST(FileDialog, KdialogStandsInWithoutZenity)
{
    CFilePanelStandIn standIn({"kdialog"});
    standIn.Answer("/chosen/file.fxp");
    bool bConfirmed = false;
    CFileOpenDialog open;
    open.SetTitle("Open");
    open.SetDefaultFolder("/banks");
    open.SetFileTypes("Banks", "*.fxb;*.fxp");
    EXPECT_EQ(ShowAndTake(open, bConfirmed), "/chosen/file.fxp");
    EXPECT_TRUE(bConfirmed);
    // For opening a file, kdialog gets the folder as given, without a closing slash, followed by
    // the patterns separated by spaces. The title comes last, unlike with zenity.
    EXPECT_EQ(standIn.GetLastArguments(), (TStrings{"--getopenfilename", "/banks", "*.fxb *.fxp", "--title", "Open"}));

    const struct
    {
        int32_t kind;
        std::string folder, file;
        TStrings expected;
    } cases[] = {
        {CX11FilePanel::kSave, "/p/", "x.preset", {"kdialog", "--getsavefilename", "/p/x.preset"}},
        {CX11FilePanel::kFolder, "/data", "", {"kdialog", "--getexistingdirectory", "/data/"}},
        {CX11FilePanel::kOpen, "", "", {"kdialog", "--getopenfilename"}},
        // A start path that looks like an option is made plainly relative.
        {CX11FilePanel::kSave, "", "--help", {"kdialog", "--getsavefilename", "./--help"}},
    };
    for (const auto& c : cases)
    {
        // The panel takes the folder and the name separately here, and an empty folder adds no
        // path in front of the name.
        CX11FilePanel panel(CX11FilePanel::EKind(c.kind));
        EXPECT_EQ(panel.BuildArguments(CX11FilePanel::kKdialog, c.folder, c.file), c.expected) << c.file;
    }
}

TEST(FileDialog, TheDefaultExtensionIsAddedToAChosenNameWithoutOne)
{
    CFilePanelStandIn standIn({"zenity"});
    // An extension is looked for in the last part of the path only. A name that begins with a dot,
    // such as ".hidden", already counts as having one and stays as it is.
    const struct
    {
        const char* chosen;
        const char* expected;
    } cases[] = {
        {"/x/y/name", "/x/y/name.preset"},
        {"/x/y/name.fxp", "/x/y/name.fxp"},
        // The dot of a folder does not count: the name itself has no extension.
        {"/x/my.presets/name", "/x/my.presets/name.preset"},
        {"/x/y/.hidden", "/x/y/.hidden"},
    };
    CFileSaveDialog dialog;
    dialog.SetDefaultExtension("preset");
    for (const auto& c : cases)
    {
        // One dialog is shown again for each case, so its default extension must survive an
        // earlier answer.
        standIn.Answer(c.chosen);
        bool bConfirmed = false;
        EXPECT_EQ(ShowAndTake(dialog, bConfirmed), c.expected) << c.chosen;
        EXPECT_TRUE(bConfirmed) << c.chosen;
    }
    // Without a default extension the name comes back as chosen.
    CFileOpenDialog open;
    standIn.Answer("/x/y/name");
    bool bConfirmed = false;
    EXPECT_EQ(ShowAndTake(open, bConfirmed), "/x/y/name");
}

TEST(FileDialog, CancellingAnswersNoPath)
{
    CFilePanelStandIn standIn({"zenity"});
    // An answer counts only if the program exits with 0 and prints one usable path. A path with
    // status 1 or 5, status 0 without a path, and a path with a line break inside are all treated
    // as a cancel.
    const struct
    {
        const char* answer;
        int status;
    } cancels[] = {{nullptr, 1}, {"/x/y/z", 1}, {nullptr, 0}, {"/x/y/z", 5}, {"/a\n/b", 0}};
    for (const auto& c : cancels)
    {
        standIn.Answer(c.answer, c.status);
        CFileOpenDialog open;
        bool bConfirmed = true;
        EXPECT_EQ(ShowAndTake(open, bConfirmed), "<none>") << c.status;
        EXPECT_FALSE(bConfirmed);

        CFolderSelectDialog folder;
        EXPECT_EQ(ShowAndTake(folder, bConfirmed), "<none>") << c.status;
    }

    standIn.Answer("/chosen/folder");
    CFolderSelectDialog folder;
    // Starts as false, so that the check below proves the helper set it; the cancel cases start
    // from true for the same reason.
    bool bConfirmed = false;
    EXPECT_EQ(ShowAndTake(folder, bConfirmed), "/chosen/folder");
    EXPECT_TRUE(bConfirmed);
}

// The panel is another program: Show returns at once, the loop serves everything else meanwhile, and the
// answer comes once the program ends.
TEST(FileDialog, ShowReturnsAtOnceAndTheAnswerComesFromTheLoop)
{
    CFilePanelStandIn standIn({"zenity"});
    standIn.Answer("/picked/file.txt");
    const std::string gate = standIn.SetGate();

    CFileOpenDialog dialog;
    std::optional<std::string> chosen;
    dialog.Show(nullptr, [&chosen](const char* path) { chosen = path != nullptr ? path : "<none>"; });
    EXPECT_FALSE(chosen.has_value());
    EXPECT_EQ(CX11FilePanel::GetRunningCount(), 1);
    // A timer of the loop opens the gate: the panel can only answer when our loop runs meanwhile.
    class COpenGate : public Tarsk::Core::ICommand
    {
    public:
        explicit COpenGate(std::string path) : m_Path(std::move(path)) {}
        void Execute() override
        {
            ++count;
            std::ofstream(m_Path) << "open";
        }
        int32_t count = 0;

    private:
        std::string m_Path;
    } openGate(gate);
    CX11EventLoop& loop = CX11EventLoop::Get();
    // The timer is due 20 * 1000 * 1000 clock units from now, after the loop has started to wait
    // for the panel.
    auto pTimer = std::make_shared<CX11Timer>(CX11EventLoop::Now() + 20 * 1000 * 1000, 0, &openGate);
    loop.AddTimer(pTimer, Tarsk::GUI::kX11ModeDefault);
    EXPECT_TRUE(loop.Run(Tarsk::GUI::kX11ModeDefault, [&] { return chosen.has_value(); }, kPatience));
    EXPECT_EQ(chosen.value_or(""), "/picked/file.txt");
    EXPECT_EQ(openGate.count, 1);
    EXPECT_EQ(CX11FilePanel::GetRunningCount(), 0);
    // The loop outlives this test while the command is a local object, so the timer must not stay
    // behind with a pointer to it.
    loop.RemoveTimer(pTimer);
}

// A panel whose requester goes ends unanswered, and its program with it.
TEST(FileDialog, APanelWhoseGuardCancelsEndsItsProgramWithoutAnAnswer)
{
    CFilePanelStandIn standIn({"zenity"});
    standIn.Answer("/never/seen");
    standIn.SetGate();
    bool bAnswered = false;
    {
        // The guard lives in this inner scope, and leaving it cancels the open completion. Nobody
        // opens the gate, so the program is certainly still waiting at that moment.
        Tarsk::GUI::CCompletionGuard guard;
        CFileOpenDialog dialog;
        dialog.Show(nullptr, Tarsk::GUI::TCompletion<const char*>(guard, [&](const char*) { bAnswered = true; }));
        EXPECT_EQ(CX11FilePanel::GetRunningCount(), 1);
        EXPECT_EQ(guard.GetOpenCount(), 1);
    }
    // The panel must be gone as soon as the guard is, before the loop has made another pass.
    EXPECT_EQ(CX11FilePanel::GetRunningCount(), 0);
    int32_t passes = 0;
    // Gives a late answer the chance to show itself: the condition turns true on its 21st check,
    // and by then the callback must still not have run.
    CX11EventLoop::Get().Run(Tarsk::GUI::kX11ModeDefault, [&] { return ++passes > 20; }, kPatience);
    EXPECT_FALSE(bAnswered);
}

TEST(FileDialog, TheTestResponderAnswersAndRecordsWhatThePanelWouldShow)
{
    CGUITestResponder responder;
    CFileSaveDialog save;
    save.SetTitle("Export");
    save.SetDefaultFilePath("/banks/current.fxb");
    save.SetFileTypes("Banks", "*.fxb");
    save.SetDefaultExtension("fxb");
    // The queued text plays the part of the chosen path and goes through the same completion, so
    // the default extension is added to it: "/banks/new" comes back as "/banks/new.fxb".
    responder.QueueTexts({"/banks/new"});
    bool bConfirmed = false;
    // The responder answers at once, through the completion.
    EXPECT_EQ(ShowAndTake(save, bConfirmed), "/banks/new.fxb");
    EXPECT_TRUE(bConfirmed);
    const CGUITestRecord* pRecord = responder.GetLastRecord();
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->kind, CGUITestRecord::kSaveFileDialog);
    EXPECT_STREQ(pRecord->title.GetCString(), "Export");
    ASSERT_EQ(pRecord->items.size(), 1u);
    EXPECT_STREQ(pRecord->items[0].title.GetCString(), "*.fxb");
    ASSERT_EQ(pRecord->values.size(), 2u);
    // The default file path is split for the panel into its folder, with the closing slash, and
    // the bare file name.
    EXPECT_STREQ(pRecord->values[0].GetCString(), "/banks/");
    EXPECT_STREQ(pRecord->values[1].GetCString(), "current.fxb");

    // Nothing queued: cancelled.
    EXPECT_EQ(ShowAndTake(save, bConfirmed), "<none>");
    EXPECT_FALSE(bConfirmed);

    CFolderSelectDialog folder;
    folder.SetDefaultFolder("/data");
    responder.QueueTexts({"/data/skins"});
    EXPECT_EQ(ShowAndTake(folder, bConfirmed), "/data/skins");
    EXPECT_EQ(responder.GetLastRecord()->kind, CGUITestRecord::kFolderDialog);
    EXPECT_EQ(responder.GetLastRecord()->style, 1);
}

TEST(FilePanel, ProgramsAreFoundOnlyAsExecutableFilesInAbsolutePathFolders)
{
    CFilePanelStandIn standIn({"zenity"});
    const std::string folder = standIn.GetFolder();
    // Written as an ordinary file without execute permission, so it has the right name in the
    // right folder and must still be passed over.
    std::ofstream(folder + "/kdialog") << "not executable";
    EXPECT_EQ(CX11FilePanel::FindOnPath("zenity"), folder + "/zenity");
    EXPECT_EQ(CX11FilePanel::FindOnPath("kdialog"), "");
    EXPECT_EQ(CX11FilePanel::FindOnPath("../zenity"), "");
    EXPECT_EQ(CX11FilePanel::FindOnPath(""), "");
    EXPECT_EQ(CX11FilePanel::FindOnPath(nullptr), "");

    // The child's output is bounded and its exit status comes back.
    std::string output;
    // The child writes more than the panel keeps. The surplus is dropped, yet the child runs to
    // its own end, so its exit status 3 still arrives.
    EXPECT_EQ(RunChild({"/bin/sh", "-c", "head -c 200000 /dev/zero; exit 3"}, output), 3);
    EXPECT_EQ(output.size(), CX11FilePanel::kMaxOutput);
    // A program that does not exist gives -1, the value RunChild also returns when nothing could
    // be started.
    EXPECT_EQ(RunChild({folder + "/missing"}, output), -1);
    // Death by a signal is reported as shells do it, as 128 plus the signal number: SIGTERM is 15,
    // which gives 143.
    EXPECT_EQ(RunChild({"/bin/sh", "-c", "kill -TERM $$"}, output), 128 + 15);
    // A program that leaves something behind holding its output is not waited for beyond its own end.
    EXPECT_EQ(RunChild({"/bin/sh", "-c", "echo /x/y; sleep 3 & exit 0"}, output), 0);
    EXPECT_EQ(output, "/x/y\n");
}
