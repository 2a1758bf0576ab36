// MIDI learn in the global settings: "Learn" changes nothing until a controller arrives, then the row
// takes that controller, turns MIDI control on and stops learning; "Ok" makes it work at once, "Cancel"
// keeps the assignment the parameter had. A controller's changes reach the host as values alone.

#include "tests/e2e/E2EFixture.h"

#include <cmath>

namespace E2E
{
namespace
{

// The settings dialog on the screen: its controls where the layout puts them in its client area.
class CSettingsDialog
{
public:
    CSettingsDialog(CScreen& screen, const SWindowInfo& window) : m_screen(screen), m_window(window) {}
    SPoint At(const SRect& rect) const
    {
        const SPoint centre = rect.Centre();
        return SPoint{m_window.rect.x + centre.x, m_window.rect.y + centre.y};
    }
    std::vector<uint32_t> Look(const SRect& rect) const { return m_screen.Grab(m_window.window, rect); }
    const SWindowInfo& Window() const { return m_window; }

private:
    CScreen& m_screen;
    SWindowInfo m_window;
};

TEST_P(EditorE2E, MIDILearnTakesTheNextControllerAndOnlyOkKeepsIt)
{
    const int32_t gain = Param::kInGain;
    const SSettingsLayout& layout = Layout().GetSettings();
    ASSERT_FALSE(layout.learn.at(gain).IsEmpty());
    const auto isDialog = [](const SWindowInfo& w) { return !w.overrideRedirect; };
    // Opens the global settings on the "Control Input" page and presses In Gain's "Learn"; pressed is
    // the button's look while it learns (with the focus it took).
    auto openAndLearn = [&](SWindowInfo& dialog, std::vector<uint32_t>& pressed)
    {
        if (!ChooseMainMenuItem({"Global Settings..."}) || !WaitForWindow(isDialog, dialog))
            return false;
        WaitSettled();
        dialog = Screen().Describe(dialog.window);
        const CSettingsDialog view(Screen(), dialog);
        Screen().Click(view.At(layout.controlInputTab));
        WaitSettled();
        const std::vector<uint32_t> before = view.Look(layout.learn.at(gain));
        Screen().Click(view.At(layout.learn.at(gain)));
        if (!WaitUntil([&] { return view.Look(layout.learn.at(gain)) != before; }))
            return false;
        WaitSettled();
        pressed = view.Look(layout.learn.at(gain));
        return true;
    };
    auto learnReleased = [&](const SWindowInfo& dialog, const std::vector<uint32_t>& pressedLook)
    {
        const CSettingsDialog view(Screen(), dialog);
        return WaitUntil([&] { return view.Look(layout.learn.at(gain)) != pressedLook; });
    };
    auto press = [&](const SWindowInfo& dialog, const SRect& button)
    {
        const CSettingsDialog view(Screen(), dialog);
        Screen().Click(view.At(button));
        return WaitForNoWindow(isDialog) && WaitUntil([&] { return GUIResponds(); });
    };
    // A controller's value reaches In Gain when it is assigned; answers whether In Gain moved to it.
    auto moves = [&](int number, int value)
    {
        Host().Process(2, {CHost::ControlChange(3, number, value)});
        return WaitUntil([&] { return std::abs(HostValue(gain) - float(value) / 127.0f) < 1e-3f; }, 1500);
    };

    // Learn, a controller arrives (channel 3, CC 20): the row takes it and stops learning; Ok.
    SWindowInfo dialog;
    std::vector<uint32_t> pressed;
    ASSERT_TRUE(openAndLearn(dialog, pressed));
    SavePicture(dialog.window, "settings-learning");
    Host().Process(2, {CHost::ControlChange(3, 20, 10)});
    EXPECT_TRUE(learnReleased(dialog, pressed)) << "learning stops at the first controller";
    SavePicture(dialog.window, "settings-learnt");
    ASSERT_TRUE(press(dialog, layout.ok));
    Host().ClearCalls();
    EXPECT_TRUE(moves(20, 127)) << "what was learnt works at once";
    EXPECT_TRUE(moves(20, 0));
    // The controller's changes: values alone, from the host's GUI thread, no gesture.
    WaitSettled();
    const std::vector<SHostCall> calls = Host().GetCalls();
    EXPECT_FALSE(Host().CallsOf(audioMasterAutomate, gain).empty());
    for (const SHostCall& call : calls)
    {
        EXPECT_NE(call.opcode, audioMasterBeginEdit) << DescribeCall(call);
        EXPECT_NE(call.opcode, audioMasterEndEdit) << DescribeCall(call);
        if (call.opcode == audioMasterAutomate)
        {
            EXPECT_EQ(call.thread, EThread::kGUI) << DescribeCall(call);
        }
    }

    // Learn, no controller, Ok: nothing changed.
    ASSERT_TRUE(openAndLearn(dialog, pressed));
    ASSERT_TRUE(press(dialog, layout.ok));
    EXPECT_TRUE(moves(20, 64)) << "pressing Learn alone changes no assignment";

    // Learn, another controller arrives, Cancel: the assignment the parameter had stays.
    ASSERT_TRUE(openAndLearn(dialog, pressed));
    Host().Process(2, {CHost::ControlChange(3, 21, 10)});
    EXPECT_TRUE(learnReleased(dialog, pressed));
    ASSERT_TRUE(press(dialog, layout.cancel));
    EXPECT_FALSE(moves(21, 100)) << "cancelled learning assigns nothing";
    EXPECT_TRUE(moves(20, 30)) << "the assignment before stays";
}

}  // namespace
}  // namespace E2E
