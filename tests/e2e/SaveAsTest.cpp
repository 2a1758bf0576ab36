// "Save As..." over a preset that is there: the dialog asks before replacing it, about the file it writes
// (the name with its extension), in the toolkit's own dialog and when the desktop's dialog program answers;
// "Cancel" returns to the dialog and writes nothing. The desktop's dialog is a modal dialog of the host's
// window: the user's click on the editor brings it to the front with the keys.

#include "tests/e2e/E2EFixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace E2E
{
namespace SaveAs
{

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The desktop's dialog program, stood in for by tests_e2e_panel under the name "zenity" in the folder the
// plug-in finds programs in, for as long as the object lives.
class CPanelProgram
{
public:
    CPanelProgram() : m_folder(std::string(std::getenv("HOME")) + "/bin/")
    {
        std::error_code ignored;
        std::filesystem::create_symlink(TARSK_E2E_PANEL_STANDIN, m_folder + "zenity", ignored);
    }
    ~CPanelProgram()
    {
        for (const char* name : {"zenity", "panel-log", "panel-window", "panel-answer"})
            std::remove((m_folder + name).c_str());
    }
    CPanelProgram(const CPanelProgram&) = delete;
    CPanelProgram& operator=(const CPanelProgram&) = delete;

    // Each run's arguments, tab-separated, oldest first.
    std::vector<std::string> Runs() const
    {
        std::vector<std::string> runs;
        std::ifstream log(m_folder + "panel-log");
        for (std::string line; std::getline(log, line);)
            runs.push_back(line);
        return runs;
    }
    // The window of the run that is up, 0 when none is.
    XWindow Window() const
    {
        std::ifstream file(m_folder + "panel-window");
        unsigned long window = 0;
        file >> window;
        return window;
    }
    // The running program prints the path and ends (empty: ends as cancelled).
    void Answer(const std::string& path) const
    {
        std::ofstream(m_folder + "panel-answer.tmp") << path << "\n";
        std::rename((m_folder + "panel-answer.tmp").c_str(), (m_folder + "panel-answer").c_str());
    }

private:
    std::string m_folder;
};

// Whether the window manager stacks a above b (their frames, as its client list in stacking order says).
bool StackedAbove(CScreen& screen, XWindow a, XWindow b)
{
    Display* display = screen.GetDisplay();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int ia = -1, ib = -1;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False), 0, 1024, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data)
    {
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
        {
            if (windows[i] == a)
                ia = int(i);
            if (windows[i] == b)
                ib = int(i);
        }
    }
    if (data)
        XFree(data);
    return ia >= 0 && ib >= 0 && ia > ib;
}

bool IsDialog(const SWindowInfo& w)
{
    return !w.overrideRedirect;
}

// A window of the plug-in's own, not the program's (whose window may still be going when the box comes).
bool IsBox(const SWindowInfo& w)
{
    return IsDialog(w) && w.title != "Panel Stand-In";
}

TEST_P(EditorE2E, SaveAsAsksBeforeReplacingThePresetItWrites)
{
    const std::string home = std::getenv("HOME");
    const std::string name = home + "/My Sound-" + VariantName(Variant());
    const std::string preset = name + ".preset";
    const std::string older = "an older file";
    std::ofstream(preset) << older;

    // The toolkit's own dialog: the name without its extension is asked about as the file it becomes.
    {
        SWindowInfo dialog, ask;
        ASSERT_TRUE(ChooseMainMenuItem({"Presets", "Save As..."}));
        ASSERT_TRUE(WaitForWindow(IsDialog, dialog)) << "the save dialog opens";
        ASSERT_TRUE(WaitForKeys(dialog.window));
        Screen().Type(name);
        Screen().TapKey(XK_Return);
        ASSERT_TRUE(WaitForWindow([&](const SWindowInfo& w) { return IsDialog(w) && w.window != dialog.window; },
                                  ask, 5000))
            << "a box asks before the preset is replaced; the file reads: " << ReadFile(preset);
        WaitSettled();
        SavePicture(ask.window, "save-as-replace-box");
        ASSERT_TRUE(WaitForKeys(ask.window));
        Screen().TapKey(XK_Escape);  // not "Replace"
        EXPECT_TRUE(WaitForNoWindow([&](const SWindowInfo& w) { return w.window == ask.window; }));
        SWindowInfo still;
        EXPECT_TRUE(WaitForWindow([&](const SWindowInfo& w) { return w.window == dialog.window; }, still, 2000))
            << "back in the dialog";
        // The user clicks into it (on its "Folder:" caption) should the keys not be there yet.
        if (!WaitForKeys(dialog.window, 3000))
            Screen().Click(SPoint{still.rect.x + 30, still.rect.y + 20});
        ASSERT_TRUE(WaitForKeys(dialog.window));
        Screen().TapKey(XK_Escape);
        EXPECT_TRUE(WaitForNoWindow(IsDialog));
        ASSERT_TRUE(WaitUntil([&] { return GUIResponds(); }));
        EXPECT_EQ(ReadFile(preset), older) << "nothing written";
    }

    // The desktop's dialog program asks nothing itself (it would ask about the name without its extension):
    // the editor asks after it.
    CPanelProgram panel;
    ASSERT_TRUE(ChooseMainMenuItem({"Presets", "Save As..."}));
    ASSERT_TRUE(WaitUntil([&] { return panel.Window() != 0; })) << "the program shows its window";
    ASSERT_EQ(panel.Runs().size(), 1u);
    const std::string arguments = panel.Runs().front();
    EXPECT_NE(arguments.find("--save"), std::string::npos) << arguments;
    EXPECT_EQ(arguments.find("--confirm-overwrite"), std::string::npos)
        << "the program would ask about the name without its extension: " << arguments;
    panel.Answer(name);
    SWindowInfo ask;
    ASSERT_TRUE(WaitForWindow(IsBox, ask, 5000)) << "a box asks; the file reads: " << ReadFile(preset);
    ASSERT_TRUE(WaitForKeys(ask.window));
    Screen().TapKey(XK_Escape);
    ASSERT_TRUE(WaitUntil([&] { return panel.Runs().size() == 2u && panel.Window() != 0; }))
        << "back in the dialog";
    EXPECT_EQ(ReadFile(preset), older) << "nothing written";

    panel.Answer(name);
    ASSERT_TRUE(WaitForWindow(IsBox, ask, 5000));
    ASSERT_TRUE(WaitForKeys(ask.window));
    Screen().TapKey(XK_Return);  // "Replace"
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(preset).find("<Preset") != std::string::npos; }))
        << "Replace writes the preset";
    EXPECT_FALSE(std::filesystem::exists(name)) << "no file without the extension";
    std::remove(preset.c_str());
}

// The desktop's dialog program is a modal dialog of the host's window that holds the editor: the window
// manager keeps it above, and the editor, which waits for it, brings it to the front with the keys when
// the user clicks there.
TEST_P(EditorE2E, TheDesktopsFileDialogIsAModalDialogOfTheEditorsWindow)
{
    CPanelProgram panel;
    ASSERT_TRUE(ChooseMainMenuItem({"Presets", "Load..."}));
    ASSERT_TRUE(WaitUntil([&] { return panel.Window() != 0; })) << "the program shows its window";
    const std::string arguments = panel.Runs().front();
    EXPECT_NE(arguments.find("--modal"), std::string::npos) << arguments;
    EXPECT_NE(arguments.find("--attach=" + std::to_string(Screen().GetHostWindow())), std::string::npos)
        << "attached to the host's window " << Screen().GetHostWindow() << ": " << arguments;

    const XWindow program = panel.Window();
    Host().ClearCalls();
    Screen().Click(At(Param::kInGain));
    if (HasWindowManager())
        EXPECT_TRUE(WaitUntil([&] { return StackedAbove(Screen(), program, Screen().GetHostWindow()); }, 5000))
            << "the dialog stays above the host's window";
    EXPECT_TRUE(WaitForKeys(program)) << "the dialog has the keys";
    EXPECT_TRUE(Host().CallsOf(audioMasterBeginEdit).empty()) << "the click turns nothing in the editor";
    WaitSettled();
    Screen().SaveScreenPng(std::string("screen-desktop-dialog-over-the-editor-") + VariantName(Variant()));

    panel.Answer("");  // cancelled
    EXPECT_TRUE(WaitUntil([&] { return panel.Window() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return GUIResponds(); }));
}

}  // namespace SaveAs
}  // namespace E2E
