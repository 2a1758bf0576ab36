#pragma once
// The fixture of the end-to-end editor tests: a fresh effect of the variant under test in a small host,
// its editor open in the host's window and painted, and the user's helpers: find a control by its
// parameter, click, drag, turn the wheel, type, pick menu items, find the plug-in's windows, read the host's
// log and the pixels. A case is a TEST_P of EditorE2E; it runs on the stereo and on the mono module.
//
// Pictures: with TARSK_TEST_PNG_DIR set, SavePicture writes <name>-<variant>.png there.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/E2EDisplay.h"
#include "tests/e2e/E2EHost.h"
#include "tests/e2e/E2ELayout.h"

namespace E2E
{

// Parameters by host index, as the effect lists them (index 0 is the plug-in's own bypass).
namespace Param
{
constexpr int32_t kBypass = 0;
constexpr int32_t kInGain = 1;
}  // namespace Param

class EditorE2E : public ::testing::TestWithParam<EVariant>
{
protected:
    void SetUp() override;
    void TearDown() override;

    EVariant Variant() const { return GetParam(); }
    CHost& Host() { return *m_host; }
    CScreen& Screen() { return *m_screen; }
    const CEditorLayout& Layout() const { return *m_layout; }

    // The host index of a parameter by its name; fails the test when there is none.
    int32_t ParameterIndex(const std::string& name);
    // The centre of a parameter's control, or of an action button, in root coordinates (fails the test
    // when the skin shows none).
    SPoint At(int32_t parameter, EControl kind = EControl::kEdit);
    SPoint AtAction(const std::string& action);

    // Opens the editor again in the host's window (after CloseEditor) and waits until it is painted.
    bool OpenEditor();
    void CloseEditor();
    // Every pixel of the editor painted.
    bool WaitPainted();
    // Waits until the editor's picture stops changing (the editor has caught up with every change).
    bool WaitSettled();
    // Whether the host's GUI thread answers (false while the plug-in sits in a modal loop).
    bool GUIResponds(int timeoutMs = 200);

    // Clicks a parameter's control and waits until the click took (the host heard the click's gesture)
    // and the editor has the keys, as a user waits for a click to take before typing.
    bool ClickForKeys(int32_t parameter);
    // Waits until a window of the plug-in has the keys (the window manager gives them to a new window in
    // its own time): what is typed then goes there.
    bool WaitForKeys(XWindow window, int timeoutMs = 20000);
    // Clicks the main menu's button and picks the item at the end of the path of titles.
    bool ChooseMainMenuItem(std::initializer_list<const char*> path);
    // Chooses the skin menu's "Load...", types the skin's path into the file dialog and confirms: true once the
    // dialog is gone (and no message box came in its place).
    bool LoadSkinFromMenu(const std::string& path);
    // Waits for a plug-in window (a dialog, a message box, a fine-edit window, a menu) that matches.
    bool WaitForWindow(const std::function<bool(const SWindowInfo&)>& match, SWindowInfo& found,
                       int timeoutMs = 20000);
    bool WaitForNoWindow(const std::function<bool(const SWindowInfo&)>& match, int timeoutMs = 20000);
    // Decorated top-level windows of the plug-in, pop-ups excluded.
    std::vector<SWindowInfo> PluginTopLevels();

    // A picture of a window of the test for a person to look at.
    void SavePicture(XWindow window, const std::string& name);

    // The host index's value as the host reads it, after the plug-in had time to settle.
    float HostValue(int32_t index) { return m_host->GetParameter(index); }

private:
    std::unique_ptr<CHost> m_host;
    std::unique_ptr<CScreen> m_screen;
    const CEditorLayout* m_layout = nullptr;
};

// The cases that need a screen of their own size (a menu held to a small screen): such a case runs the test
// program again with only itself, on a test server of that size (TARSK_TEST_SCREEN_SIZE), and takes that
// run's outcome. There the fixture is set up as EditorE2E's; in the first run nothing is set up. A case is a
// TEST_P of a fixture made from ScreenSizeE2E (instantiated over the variants) that starts with
//     if (RunOnScreenOfSize(1366, 768)) return;
class ScreenSizeE2E : public EditorE2E
{
protected:
    void SetUp() override;
    // True when the case ran in a program of its own (its outcome is this case's); false on a screen of the
    // size, where the case goes on.
    bool RunOnScreenOfSize(int width, int height);

private:
    bool m_setUp = false;
};

}  // namespace E2E
