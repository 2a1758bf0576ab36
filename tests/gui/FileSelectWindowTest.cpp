/*
 * Runs the toolkit's own file selection window on an Xvfb display against real files: once through
 * the file dialogs with keys from a driver, otherwise directly on CFileSelectWindow. The fixture
 * gives each test a fresh temporary folder, and the tests compare the window's folder, entries,
 * name field and created state after each step. A CGUITestResponder answers menus and message
 * boxes, so an index has to be queued before the step that opens one. The effect of a menu pick is
 * awaited by pumping the event loop, while the effect of Confirm is read straight after the call.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gui/FileDialogs.h"
#include "gui/FileSelectWindow.h"
#include "gui/GUITestResponder.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11FilePanel.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"
#include "gui/x11/X11Window.h"
#include "tests/gui/DialogDriver.h"
#include "tests/gui/FilePanelStandIn.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/XvfbServer.h"

#include <X11/keysym.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using Tarsk::Core::CCharString;
using namespace Tarsk::GUI;
using namespace Tarsk::GUI::Dialogs;
using DialogTest::CDialogDriver;
using TarskTest::CFilePanelStandIn;

namespace
{

class FileSelectWindowTest : public ::testing::Test
{
protected:
    // googletest runs TearDown even when SetUp stops early, so m_Folder is set only after mkdtemp
    // has succeeded.
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        ASSERT_TRUE(CX11EventLoop::Get().OpenDisplay());
        char pattern[] = "/tmp/fileselect_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        WidgetTest::Pump(2);
        // The guard keeps rm from being run with an empty name when no folder was made.
        if (!m_Folder.empty())
            std::system(("rm -rf '" + m_Folder + "'").c_str());
    }
    // Returns the full path of the new entry. Parents are not created, so a folder has to be made
    // before anything inside it: "sub" comes before "sub/inner.preset".
    std::string Make(const std::string& name, bool bFolder = false)
    {
        const std::string path = m_Folder + "/" + name;
        if (bFolder)
            mkdir(path.c_str(), 0700);
        else
            std::ofstream(path) << "x";
        return path;
    }
    // An ASSERT here leaves only this helper, not the calling test, which goes on with the failure
    // recorded.
    static void WaitForPaint(CWindowBase& window)
    {
        CX11View* pTop = CX11View::FromHandle(window.GetContentView());
        ASSERT_NE(pTop, nullptr);
        // Painted means that the view has a host, the host has a back buffer and no damage is
        // left. The host is tested first because the other two checks go through it.
        EXPECT_TRUE(WidgetTest::PumpUntil([pTop] {
            return pTop->GetHost() && pTop->GetHost()->GetBackBuffer() && !pTop->GetHost()->HasDamage();
        }));
    }
    // Gives 0 when the native handle has no window record.
    static unsigned long XWindowOf(CWindowBase& window)
    {
        CX11Window* pRecord = CX11Window::FromObject(static_cast<CX11Object*>(window.GetNativeHandle()));
        return pRecord ? pRecord->GetX11Window() : 0;
    }
    // Flattens the entries into strings, with "/" marking a folder, and keeps their order. One
    // comparison then covers sorting, filtering and what counts as a folder; the parent entry
    // reads "../".
    static std::vector<std::string> Names(const CFileSelectWindow& window)
    {
        std::vector<std::string> names;
        for (const auto& entry : window.GetEntries())
            names.push_back(entry.name + (entry.bFolder ? "/" : ""));
        return names;
    }

    // Shows the dialog and runs the loop until its answer comes ("<none>" when cancelled).
    static std::string ShowAndPump(CFileDialog& dialog)
    {
        std::optional<std::string> chosen;
        dialog.Show(nullptr, [&chosen](const char* path) { chosen = path != nullptr ? path : "<none>"; });
        // The answer has to come from a later pass of the loop, never from within Show itself.
        EXPECT_FALSE(chosen.has_value()) << "an answer inside Show";
        EXPECT_TRUE(WidgetTest::PumpUntil([&] { return chosen.has_value(); }, 3000));
        return chosen.value_or("<no answer>");
    }

    std::string m_Folder;
};

TEST_F(FileSelectWindowTest, WithoutAPanelProgramTheOwnDialogTakesATypedNameAndReturn)
{
    // Has to live as long as both dialogs below: with no programs given, PATH holds just an empty
    // folder, so no panel program can be found.
    CFilePanelStandIn noPanel({});
    ASSERT_EQ(CX11FilePanel::FindOnPath("zenity"), "");
    CFileSaveDialog dialog;
    dialog.SetTitle("Save preset");
    dialog.SetDefaultFolder(m_Folder.c_str());
    dialog.SetDefaultExtension("preset");
    // The driver has to exist before ShowAndPump, which blocks until the answer is there. It is
    // given the same title as the dialog.
    CDialogDriver driver("Save preset", [](CDialogDriver::CInput& input) {
        input.TypeText("mine");
        input.TapKey(XK_Return);
    });
    // Only "mine" was typed; the default extension supplies ".preset".
    EXPECT_EQ(ShowAndPump(dialog), m_Folder + "/mine.preset");
    driver.Join();
    EXPECT_TRUE(driver.Found());
    EXPECT_FALSE(driver.ForcedClose());
    EXPECT_EQ(GetOwnFileDialogCount(), 0);

    // Escape cancels the own dialog like any other.
    CFileOpenDialog open;
    open.SetTitle("Open preset");
    open.SetDefaultFolder(m_Folder.c_str());
    CDialogDriver escape("Open preset", [](CDialogDriver::CInput& input) { input.TapKey(XK_Escape); });
    EXPECT_EQ(ShowAndPump(open), "<none>");
    escape.Join();
    EXPECT_FALSE(escape.ForcedClose());
}

TEST_F(FileSelectWindowTest, ListsFoldersThenFilesOfTheAllowedTypesAndGoesIntoPickedFolders)
{
    // Entries are made out of order so that the list has to sort them. "notes.txt" drops out by
    // type, ".hidden.preset" although its extension is allowed.
    Make("sub", true);
    Make("Beta", true);
    Make("sub/inner.preset");
    Make("b.preset");
    Make("A.preset");
    Make("notes.txt");
    Make(".hidden.preset");
    const std::vector<CCharString> types = {"preset"};
    CFileSelectWindow window(CX11FilePanel::kOpen, &types);
    window.SetTitle("Open");
    window.SetStart((m_Folder + "/missing/deeper").c_str(), "b.preset");
    ASSERT_TRUE(window.CreateInNativeWindow(nullptr));
    WaitForPaint(window);
    // A missing start folder falls back to the nearest one that is there.
    EXPECT_EQ(window.GetFolder(), m_Folder);
    EXPECT_EQ(Names(window), (std::vector<std::string>{"../", "Beta/", "sub/", "A.preset", "b.preset"}));
    EXPECT_EQ(window.GetEntryList().GetItemsCount(), 5);
    EXPECT_STREQ(window.GetNameField().GetTextCapture()->GetValue(), "b.preset");
    // The start name is selected as well as filled in: "b.preset" is the last of five entries, so
    // index 4.
    EXPECT_EQ(window.GetEntryList().GetSelectedIndex(), 4);
    EXPECT_TRUE(window.GetOkButton().IsDefault());
    WidgetTest::SavePicture(CX11EventLoop::Get().GetDisplay(), XWindowOf(window), "FileSelectWindow");

    CGUITestResponder responder;
    // Picking a file puts its name in the field.
    responder.QueueIndex(3);
    // Opening the menu takes the queued index; 3 is "A.preset" in the list above.
    window.GetEntryList().OpenMenu();
    ASSERT_TRUE(WidgetTest::PumpUntil(
        [&] { return std::string(window.GetNameField().GetTextCapture()->GetValue()) == "A.preset"; }));
    // Picking a folder goes into it; ".." comes back.
    responder.QueueIndex(2);
    // Index 2 is "sub/". Going into it replaces the list, so the index queued next counts in the
    // new one, where 0 is "../".
    window.GetEntryList().OpenMenu();
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return window.GetFolder() == m_Folder + "/sub"; }));
    EXPECT_EQ(Names(window), (std::vector<std::string>{"../", "inner.preset"}));
    responder.QueueIndex(0);
    window.GetEntryList().OpenMenu();
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return window.GetFolder() == m_Folder; }));
}

// An open dialog told that bundles are items lists a folder of an allowed type among the files; picking it
// and confirming chooses the folder itself instead of going into it.
TEST_F(FileSelectWindowTest, BundlesAreChosenAsItems)
{
    Make("Echo.vst3", true);
    Make("Echo.vst3/Contents", true);
    Make("plain", true);
    const std::vector<CCharString> types = {"vst3"};
    CFileSelectWindow window(CX11FilePanel::kOpen, &types);
    window.SetTitle("Open VST3");
    window.SetStart(m_Folder.c_str(), "");
    window.SetBundlesAreItems(true);
    ASSERT_TRUE(window.CreateInNativeWindow(nullptr));
    WaitForPaint(window);
    // "Echo.vst3" has no slash and stands after "plain/", although E sorts before p: it is listed
    // as a file.
    EXPECT_EQ(Names(window), (std::vector<std::string>{"../", "plain/", "Echo.vst3"}));
    CGUITestResponder responder;
    responder.QueueIndex(2);
    window.GetEntryList().OpenMenu();
    ASSERT_TRUE(WidgetTest::PumpUntil(
        [&] { return std::string(window.GetNameField().GetTextCapture()->GetValue()) == "Echo.vst3"; }));
    EXPECT_EQ(window.GetFolder(), m_Folder);
    window.Confirm();
    // Show was not called on this window, so no callback reports the choice; the closed window is
    // the sign that Confirm accepted the name.
    EXPECT_FALSE(window.IsCreated());

    // Without the setting the bundle is a folder like any other.
    CFileSelectWindow browse(CX11FilePanel::kOpen, &types);
    browse.SetStart(m_Folder.c_str(), "");
    ASSERT_TRUE(browse.CreateInNativeWindow(nullptr));
    EXPECT_EQ(Names(browse), (std::vector<std::string>{"../", "Echo.vst3/", "plain/"}));
    // The same name that closed the first window now only changes the folder.
    browse.GetNameField().GetTextCapture()->SetValue("Echo.vst3");
    browse.Confirm();
    EXPECT_EQ(browse.GetFolder(), m_Folder + "/Echo.vst3");
}

TEST_F(FileSelectWindowTest, ConfirmChecksWhatTheNameStandsFor)
{
    Make("sub", true);
    const std::string existing = Make("taken.fxp");
    // Shared by all three parts below, so its records add up across them.
    CGUITestResponder responder;
    {
        CFileSelectWindow save(CX11FilePanel::kSave, nullptr);
        save.SetTitle("Save");
        save.SetStart(m_Folder.c_str(), "");
        ASSERT_TRUE(save.CreateInNativeWindow(nullptr));
        WaitForPaint(save);
        auto* pName = save.GetNameField().GetTextCapture();

        // Nothing typed: nothing happens. A folder's name goes into the folder.
        save.Confirm();
        EXPECT_TRUE(save.IsCreated());
        pName->SetValue("sub");
        save.Confirm();
        EXPECT_EQ(save.GetFolder(), m_Folder + "/sub");
        EXPECT_STREQ(pName->GetValue(), "");
        EXPECT_TRUE(save.IsCreated());

        // An existing file is only replaced after asking; "Cancel" keeps the dialog open.
        pName->SetValue(existing.c_str());
        // The field holds an absolute path while the window shows "sub", so the file is found only
        // if the path is not appended to the shown folder. Index 1 is "Cancel".
        responder.QueueIndex(1);
        save.Confirm();
        ASSERT_NE(responder.GetLastRecord(), nullptr);
        EXPECT_EQ(responder.GetLastRecord()->kind, CGUITestRecord::kMessageBox);
        EXPECT_STREQ(responder.GetLastRecord()->items[0].title.GetCString(), "Replace");
        EXPECT_TRUE(save.IsCreated());
        // The name is still in the field after cancelling, so confirming again asks again; index 0
        // is "Replace" and closes the window.
        responder.QueueIndex(0);
        save.Confirm();
        EXPECT_FALSE(save.IsCreated());
    }
    {
        CFileSelectWindow open(CX11FilePanel::kOpen, nullptr);
        open.SetTitle("Open");
        open.SetStart(m_Folder.c_str(), "missing.fxp");
        ASSERT_TRUE(open.CreateInNativeWindow(nullptr));
        // Counted beforehand because the save part left records: the last record alone would not
        // prove that this Confirm opened a message box.
        const size_t records = responder.GetRecords().size();
        open.Confirm();
        ASSERT_EQ(responder.GetRecords().size(), records + 1);
        EXPECT_NE(std::string(responder.GetLastRecord()->text.GetCString()).find("missing.fxp"), std::string::npos);
        EXPECT_TRUE(open.IsCreated());
    }
    {
        // A folder dialog takes the folder shown when nothing is typed.
        CFileSelectWindow folder(CX11FilePanel::kFolder, nullptr);
        folder.SetTitle("Folder");
        folder.SetStart((m_Folder + "/sub").c_str(), "");
        ASSERT_TRUE(folder.CreateInNativeWindow(nullptr));
        WaitForPaint(folder);
        // The save window above went into "sub" but wrote nothing there, so only the parent entry
        // is listed.
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"../"}));
        folder.Confirm();
        EXPECT_FALSE(folder.IsCreated());
        // Shown once closed, it answers from the next pass, unchosen.
        std::optional<std::string> chosen;
        folder.Show([&chosen](const char* path) { chosen = path != nullptr ? path : "<none>"; });
        EXPECT_FALSE(chosen.has_value());
        EXPECT_TRUE(WidgetTest::PumpUntil([&] { return chosen.has_value(); }));
        EXPECT_EQ(chosen.value_or(""), "<none>");
    }
}

}  // namespace
