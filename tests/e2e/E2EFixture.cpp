/*
 * Sets up and tears down one editor case and gives the cases their waiting and clicking helpers.
 * SetUp prepares the process once, then builds the layout, the screen, the effect's host and the
 * host window in that order, since the window takes its size from the effect and the editor opens
 * inside the window. The helpers look up positions in the layout, act through the screen and poll
 * the host's log or the visible windows until the effect shows. TearDown undoes the chain from the
 * editor back to the screen. Cases that need a particular screen size run this same program again
 * as a child process and judge it by its exit code and printed result.
 */
#include "tests/e2e/E2EFixture.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "tests/support/XvfbServer.h"

namespace E2E
{

namespace
{

// WaitPainted takes a single pixel of exactly this colour as a sign that painting is not finished,
// so a skin that draws this colour itself would run into the timeout.
constexpr uint32_t kUnpainted = 0xFF00FF;

// Empty until PrepareProcess has made the folder; SetUp stops on an empty value and RemoveHome
// then deletes nothing.
std::string g_home;

// The environment the program started with, before the cases gave it a home and a path of their own: what a
// case run again in a program of its own starts from.
const std::vector<std::string> g_startEnvironment = []
{
    // Filled during static initialisation, before main runs a case. The strings are copied because
    // later setenv calls change what environ holds.
    std::vector<std::string> variables;
    for (char** variable = environ; variable && *variable; ++variable)
        variables.emplace_back(*variable);
    return variables;
}();

// Runs from atexit, where an exception would end the program, so the overload that reports through
// an error code is used and its result is dropped.
void RemoveHome()
{
    std::error_code ignored;
    if (!g_home.empty())
        std::filesystem::remove_all(g_home, ignored);
}

// One home for the program: the modules read their folders and global settings once per process, at
// their first instance, so every case sees the same one. Set before any thread of a module runs.
void PrepareProcess()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       std::string pattern =
                           std::filesystem::temp_directory_path().string() + "/tarsk-e2e-XXXXXX";
                       // mkdtemp writes the name it chose over the six X characters, so the
                       // pattern holds the real path afterwards.
                       if (mkdtemp(pattern.data()))
                       {
                           g_home = pattern;
                           // Registered after g_home was constructed, so at exit it runs before
                           // that string is destroyed.
                           std::atexit(RemoveHome);
                           setenv("HOME", g_home.c_str(), 1);
                           setenv("XDG_CONFIG_HOME", (g_home + "/.config").c_str(), 1);
                           setenv("XDG_DATA_HOME", (g_home + "/.local/share").c_str(), 1);
                       }
                       // Must come before PATH is narrowed below: a program looked up by name
                       // after that would not be found.
                       EnsureWindowManager();
                       // The toolkit's own file dialogs, not a desktop's dialog program the machine may have:
                       // nothing else of the plug-in runs a program in these cases.
                       std::filesystem::create_directories(g_home + "/bin");
                       setenv("PATH", (g_home + "/bin").c_str(), 1);
                   });
}

// The running case's name as a file name.
std::string CurrentTestName()
{
    // The name of a parameterised case has a slash in it, which a file name cannot hold:
    // "Opens/stereo" becomes "Opens-stereo".
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/')
            c = '-';
    return name;
}

}  // namespace

// The name generator puts the variant into the case's name, so a filter or a report shows
// "/stereo" and "/mono" instead of "/0" and "/1".
INSTANTIATE_TEST_SUITE_P(Modules, EditorE2E, ::testing::Values(EVariant::kStereo, EVariant::kMono),
                         [](const ::testing::TestParamInfo<EVariant>& info)
                         { return std::string(VariantName(info.param)); });

// A failed ASSERT leaves this function at once, and gtest still calls TearDown, so the members
// after that point stay null there.
void EditorE2E::SetUp()
{
    TARSK_REQUIRE_XVFB();
    PrepareProcess();
    ASSERT_FALSE(g_home.empty()) << "no temporary home";
    m_layout = &CEditorLayout::Get(Variant());
    ASSERT_TRUE(m_layout->GetError().empty()) << m_layout->GetError();
    ASSERT_GT(m_layout->GetWidth(), 0);

    m_screen = std::make_unique<CScreen>();
    ASSERT_NE(m_screen->GetDisplay(), nullptr);
    m_host = std::make_unique<CHost>(Variant());
    std::string error;
    ASSERT_TRUE(m_host->Create(&error)) << error;
    // The size comes from the effect before its editor is open, because the host window has to
    // exist with that size first. A difference from the layout fails the case but lets it go on.
    int width = 0, height = 0;
    ASSERT_TRUE(m_host->GetEditorSize(width, height));
    EXPECT_EQ(width, m_layout->GetWidth());
    EXPECT_EQ(height, m_layout->GetHeight());
    ASSERT_TRUE(m_screen->CreateHostWindow(width, height));
    if (!OpenEditor())
    {
        // The picture and the window list are taken while the failure is still on the screen; a
        // message box of the plug-in shows up here by its title.
        m_screen->SaveScreenPng("not-opened-" + CurrentTestName());
        std::string windows;
        for (const SWindowInfo& w : m_screen->PluginWindows())
            windows += " '" + w.title + "' " + std::to_string(w.rect.width) + "x" + std::to_string(w.rect.height);
        FAIL() << "the editor opens and paints every pixel; the plug-in's windows:" << windows
               << (GUIResponds() ? "" : "; the host's GUI thread sits in a modal loop");
    }
}

// Has to cope with a set-up that stopped halfway or did nothing. The screen is created before the
// host, so a host that exists implies a screen.
void EditorE2E::TearDown()
{
    if (m_host)
    {
        // A window left open in a modal loop is closed as a user would, after a picture of it.
        if (!GUIResponds())
            m_screen->SaveScreenPng("stuck-" + CurrentTestName());
        // The answer is checked before each key, so a responsive editor gets no Escape. Nested
        // dialogs close one after another, up to 30 keys with at most a second of waiting before
        // each.
        for (int attempt = 0; attempt < 30 && !GUIResponds(1000); ++attempt)
            m_screen->TapKey(XK_Escape);
        EXPECT_TRUE(GUIResponds()) << "the plug-in still sits in a modal loop";
        m_host->CloseEditor();
    }
    // The effect goes before the window its editor was opened in, and the screen with its display
    // connection goes last.
    m_host.reset();
    if (m_screen)
        m_screen->DestroyHostWindow();
    m_screen.reset();
}

// A missing name fails the case without stopping it; the caller then goes on with -1.
int32_t EditorE2E::ParameterIndex(const std::string& name)
{
    const int32_t index = m_host->FindParameter(name);
    EXPECT_GE(index, 0) << "no parameter named " << name;
    return index;
}

// The position comes from the layout, not from the running editor, and moves to root coordinates
// with the editor's window. An empty rectangle is reported, but a point is still returned.
SPoint EditorE2E::At(int32_t parameter, EControl kind)
{
    const SRect rect = m_layout->Control(parameter, kind);
    EXPECT_FALSE(rect.IsEmpty()) << "the skin shows no control of parameter " << parameter;
    return m_screen->ToScreen(rect);
}

SPoint EditorE2E::AtAction(const std::string& action)
{
    const SRect rect = m_layout->ActionButton(action);
    EXPECT_FALSE(rect.IsEmpty()) << "the skin shows no button of " << action;
    return m_screen->ToScreen(rect);
}

bool EditorE2E::OpenEditor()
{
    if (!m_host->OpenEditor(m_screen->GetContainer()))
        return false;
    return WaitPainted();
}

void EditorE2E::CloseEditor()
{
    m_host->CloseEditor();
}

// A grab that comes back empty means the window is missing or cannot be read, which counts as not
// painted yet.
bool EditorE2E::WaitPainted()
{
    const SRect all{0, 0, m_layout->GetWidth(), m_layout->GetHeight()};
    return WaitUntil(
        [&]
        {
            const std::vector<uint32_t> pixels = m_screen->GrabEditor(all);
            return !pixels.empty() && std::find(pixels.begin(), pixels.end(), kUnpainted) == pixels.end();
        },
        30000);
}

// The first picture has nothing to agree with, so success takes at least two rounds, about 300 ms.
// Two unreadable grabs do not count as agreement.
bool EditorE2E::WaitSettled()
{
    const SRect all{0, 0, m_layout->GetWidth(), m_layout->GetHeight()};
    std::vector<uint32_t> previous;
    // Value proxies refresh every 50 ms: two pictures 150 ms apart that agree show a settled editor.
    return WaitUntil(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            std::vector<uint32_t> current = m_screen->GrabEditor(all);
            const bool same = !current.empty() && current == previous;
            previous = std::move(current);
            return same;
        },
        20000);
}

// Posts an empty task and sees whether it gets its turn. After a timeout the task stays queued and
// runs later, which does no harm because it captures nothing.
bool EditorE2E::GUIResponds(int timeoutMs)
{
    return m_host->OnGUI([] {}, std::chrono::milliseconds(timeoutMs));
}

bool EditorE2E::ClickForKeys(int32_t parameter)
{
    // Counted before the click, so gestures of earlier clicks are not taken for this one: with two
    // in the log the wait ends at the third.
    const size_t gestures = m_host->CallsOf(audioMasterEndEdit, parameter).size();
    m_screen->Click(At(parameter));
    return WaitUntil([&] {
        return m_host->CallsOf(audioMasterEndEdit, parameter).size() > gestures &&
               m_screen->HasFocusIn(m_screen->GetEditorWindow());
    });
}

bool EditorE2E::WaitForKeys(XWindow window, int timeoutMs)
{
    return WaitUntil([&] { return m_screen->HasFocusIn(window); }, timeoutMs);
}

bool EditorE2E::ChooseMainMenuItem(std::initializer_list<const char*> path)
{
    // The strokes are worked out from the layout's menu before anything is clicked, so a wrong
    // path leaves no menu open on the screen.
    const std::vector<unsigned long> keys = MenuKeys(m_layout->GetMainMenu(), path);
    EXPECT_FALSE(keys.empty()) << "no such item in the main menu";
    if (keys.empty())
        return false;
    m_screen->Click(AtAction("OpenMenu"));
    SWindowInfo menu;
    // The menu takes the keys once it holds the keyboard.
    if (!WaitForWindow([](const SWindowInfo& w) { return w.overrideRedirect; }, menu) ||
        !WaitUntil([&] { return m_screen->IsKeyboardGrabbed(); }))
        return false;
    for (const unsigned long key : keys)
    {
        m_screen->TapKey(key);
        // A submenu opens on the menu's next turn; the keys after it go to it.
        if (key == XK_Right)
            WaitUntil(
                [&]
                {
                    // The main menu is one pop-up itself, so two mean that a submenu is up. The
                    // result of the wait is not checked: without a submenu the remaining keys are
                    // still sent.
                    int popups = 0;
                    for (const SWindowInfo& w : m_screen->PluginWindows())
                        popups += w.overrideRedirect;
                    return popups >= 2;
                });
    }
    return true;
}

bool EditorE2E::LoadSkinFromMenu(const std::string& path)
{
    // The file dialog is a decorated window; menus are not.
    const auto isDialog = [](const SWindowInfo& w) { return !w.overrideRedirect; };
    // Any decorated plug-in window matches, so no other one may be open when this is called: it
    // would be taken for the dialog, and the wait at the end would not finish while it stays.
    SWindowInfo dialog;
    if (!ChooseMainMenuItem({"Preset Skin", "Load..."}) || !WaitForWindow(isDialog, dialog) ||
        !WaitForKeys(dialog.window))
        return false;
    // Typed only after the dialog has the focus; strokes sent earlier would go to whichever window
    // had it.
    m_screen->Type(path);
    m_screen->TapKey(XK_Return);
    return WaitForNoWindow(isDialog);
}

// On a timeout found keeps what the caller put in it. When several windows match, the first in the
// screen's order is taken.
bool EditorE2E::WaitForWindow(const std::function<bool(const SWindowInfo&)>& match, SWindowInfo& found,
                              int timeoutMs)
{
    return WaitUntil(
        [&]
        {
            for (const SWindowInfo& window : m_screen->PluginWindows())
                if (match(window))
                {
                    found = window;
                    return true;
                }
            return false;
        },
        timeoutMs);
}

// Holds at once when the plug-in has no windows, so a caller that expects a window to close must
// have seen it open first.
bool EditorE2E::WaitForNoWindow(const std::function<bool(const SWindowInfo&)>& match, int timeoutMs)
{
    return WaitUntil(
        [&]
        {
            for (const SWindowInfo& window : m_screen->PluginWindows())
                if (match(window))
                    return false;
            return true;
        },
        timeoutMs);
}

// A snapshot without waiting; a window that is still opening may be absent.
std::vector<SWindowInfo> EditorE2E::PluginTopLevels()
{
    std::vector<SWindowInfo> windows;
    for (const SWindowInfo& window : m_screen->PluginWindows())
        if (!window.overrideRedirect)
            windows.push_back(window);
    return windows;
}

void EditorE2E::SavePicture(XWindow window, const std::string& name)
{
    m_screen->SavePng(window, name + "-" + VariantName(Variant()));
}

void ScreenSizeE2E::SetUp()
{
    // Without the variable the base set-up is left out, so m_host and m_screen stay null, TearDown
    // has nothing to do, and the case must return before it uses them.
    const char* size = std::getenv("TARSK_TEST_SCREEN_SIZE");
    if (!size || !*size)
        return;  // the first run: the case runs elsewhere
    m_setUp = true;
    EditorE2E::SetUp();
}

// Starts the running case again in a child with the wanted screen size, waits for it and turns its
// outcome into this case's. The caller returns on true, whether the child passed, failed or was
// skipped.
bool ScreenSizeE2E::RunOnScreenOfSize(int width, int height)
{
    if (m_setUp)
    {
        Display* display = Screen().GetDisplay();
        const int screen = DefaultScreen(display);
        if (DisplayWidth(display, screen) == width && DisplayHeight(display, screen) == height)
            return false;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The full name includes the variant, so the child runs this one case and not its sibling for
    // the other module.
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const std::string size = std::to_string(width) + "x" + std::to_string(height);

    // Its own environment: the one the program started with and its screen's size, none of this run's shards.
    std::vector<std::string> environment;
    // Inherited shard settings could leave the child's single case out, an inherited report path
    // would let it overwrite this run's report, and DISPLAY would point it at this run's server.
    for (const std::string& variable : g_startEnvironment)
    {
        const std::string name = variable.substr(0, variable.find('='));
        if (name != "TARSK_TEST_SCREEN_SIZE" && name != "DISPLAY" && name != "GTEST_TOTAL_SHARDS" &&
            name != "GTEST_SHARD_INDEX" && name != "GTEST_OUTPUT" && name != "XML_OUTPUT_FILE")
            environment.push_back(variable);
    }
    environment.push_back("TARSK_TEST_SCREEN_SIZE=" + size);
    // The pointers lead into the strings of environment, which therefore must not change until
    // execve has read them; execve needs the closing null.
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    // The link names the running program whatever its path or working directory. The brief flag is
    // set outright so that the result lines searched for below are printed.
    std::string program = "/proc/self/exe", filterArgument = filter, brief = "--gtest_brief=0";
    char* argv[] = {program.data(), filterArgument.data(), brief.data(), nullptr};

    std::string outputPath = std::filesystem::temp_directory_path().string() + "/tarsk-e2e-screen-XXXXXX";
    const int output = mkstemp(outputPath.data());
    if (output < 0)
    {
        ADD_FAILURE() << "no file for the run's output";
        return true;
    }
    // Strings and arrays are built before the fork: another thread may hold the allocator's lock
    // at that moment, so the child makes nothing but system calls until execve.
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Gone with the first run, whatever ends it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execve(argv[0], argv, envp.data());
        // Reached when execve fails. _exit skips the atexit handlers, which in this copy of the
        // process would delete the parent's home folder.
        _exit(127);
    }
    close(output);
    int status = 0;
    // False when the fork failed or a signal ended the child. Waiting before reading cannot block
    // the child, since its output goes to a file and not into a pipe that could fill up.
    const bool exited = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    std::ifstream file(outputPath);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(outputPath.c_str());
    // Looked for before the pass, because a skipped run also exits with 0.
    if (text.find("[  SKIPPED ] 1 test") != std::string::npos)
    {
        // GTEST_SKIP returns from the function around it without a value; the lambda takes that
        // return, so this function can still answer true.
        [&] { GTEST_SKIP() << "skipped on the " << size << " screen:\n" << text; }();
        return true;
    }
    // Passed: exactly this case ran and passed (a filter that matched nothing passes too).
    const bool passed = exited && WEXITSTATUS(status) == 0 && text.find("[  PASSED  ] 1 test.") != std::string::npos;
    // The message keeps the last 30000 characters, where the summary is: of 40000 it starts at
    // character 10000.
    EXPECT_TRUE(passed) << "the case on a " << size << " screen, in a program of its own ("
                        << (exited ? "exit " + std::to_string(WEXITSTATUS(status)) : std::string("no exit"))
                        << "):\n"
                        << text.substr(text.size() > 30000 ? text.size() - 30000 : 0);
    return true;
}

}  // namespace E2E
