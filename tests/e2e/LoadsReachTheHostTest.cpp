// Loads and restores are not the user's hand on a control: the host records no automation from them
// (neither the plug-in's own loads, from the editor's preset arrows and menu or its undo and redo, nor the
// host's restores of a state), and the host's own controls show the loaded values all the same, through
// the display update, whether the editor is open, hidden (opened, then its window taken away and no longer
// idled, as Ardour hides it) or was never made.

#include "tests/e2e/E2EFixture.h"

#include <X11/Xlib.h>

#include <sstream>

namespace E2E
{
namespace
{

bool IsAutomation(const SHostCall& call)
{
    return call.opcode == audioMasterAutomate || call.opcode == audioMasterBeginEdit ||
           call.opcode == audioMasterEndEdit;
}

std::string AutomationOf(const std::vector<SHostCall>& calls)
{
    std::string text;
    for (const SHostCall& call : calls)
        if (IsAutomation(call))
            text += DescribeCall(call) + "; ";
    return text;
}

// The parameters whose host control shows another value than the plug-in has.
std::string StaleControls(CHost& host)
{
    const std::vector<float> controls = host.GetHostControls();
    std::ostringstream stale;
    for (int32_t i = 0; i < host.GetNumParams() && size_t(i) < controls.size(); ++i)
        if (controls[size_t(i)] != host.GetParameter(i))
            stale << host.GetParameterName(i) << " shows " << controls[size_t(i)] << " of "
                  << host.GetParameter(i) << "; ";
    return stale.str();
}

bool ControlsFollow(CHost& host)
{
    return WaitUntil([&] { return StaleControls(host).empty(); });
}

// A state of the effect with values other than its defaults, as a host keeps it in a project.
std::string SavedStateWithOtherValues(CHost& host, const std::vector<int32_t>& indices)
{
    const std::string before = host.GetChunk();
    float value = 0.8f;
    for (const int32_t index : indices)
    {
        host.SetParameter(index, value);
        value -= 0.15f;
    }
    const std::string changed = host.GetChunk();
    EXPECT_TRUE(host.SetChunk(before));
    return changed;
}

TEST_P(EditorE2E, TheEditorsLoadsAreNoAutomationAndTheHostsControlsFollowThem)
{
    ASSERT_TRUE(WaitSettled());
    ASSERT_TRUE(StaleControls(Host()).empty()) << StaleControls(Host());

    // The user's own change is automation, as before, and undoing it is the plug-in's doing.
    const SPoint gain = At(Param::kInGain);
    Screen().Drag(gain, SPoint{gain.x, gain.y - 30});
    ASSERT_TRUE(WaitUntil([&] { return !Host().CallsOf(audioMasterEndEdit, Param::kInGain).empty(); }));
    EXPECT_FALSE(Host().CallsOf(audioMasterAutomate, Param::kInGain).empty()) << "the user's drag is heard";
    ASSERT_TRUE(WaitSettled());

    struct SLoad
    {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<SLoad> loads = {
        {"the next preset", [&] { Screen().Click(AtAction("NextPreset")); }},
        {"the previous preset", [&] { Screen().Click(AtAction("PreviousPreset")); }},
        {"a preset of the menu",
         [&] {
             ASSERT_TRUE(ChooseMainMenuItem({"Presets", "Factory Presets", "Drive", "Crunch"}));
         }},
        {"undo", [&] { Screen().Click(AtAction("Undo")); }},
        {"redo", [&] { Screen().Click(AtAction("Redo")); }},
    };
    for (const SLoad& load : loads)
    {
        SCOPED_TRACE(load.what);
        const std::string before = Host().GetChunk();
        Host().ClearCalls();
        load.run();
        ASSERT_TRUE(WaitUntil([&] { return Host().GetChunk() != before; })) << "the state changes";
        ASSERT_TRUE(WaitSettled());
        const std::vector<SHostCall> calls = Host().GetCalls();
        EXPECT_EQ(AutomationOf(calls), "") << "no automation from a load";
        EXPECT_FALSE(Host().CallsOf(audioMasterUpdateDisplay).empty()) << "the host is asked to read again";
        for (const SHostCall& call : Host().CallsOf(audioMasterUpdateDisplay))
            EXPECT_EQ(call.thread, EThread::kGUI) << "from the host's GUI thread";
        EXPECT_TRUE(ControlsFollow(Host())) << StaleControls(Host());
    }
}

TEST_P(EditorE2E, TheHostsRestoresReachItsControlsWithTheEditorOpenHiddenOrNeverMade)
{
    const std::vector<int32_t> changed = {Param::kInGain, ParameterIndex("Drive"), ParameterIndex("Mix"),
                                          ParameterIndex("Symmetric")};
    CHost bare(Variant());
    std::string error;
    ASSERT_TRUE(bare.Create(&error)) << error;
    ASSERT_TRUE(WaitSettled());

    enum class EEditor
    {
        kOpen,
        kHidden,
        kNeverMade
    };
    struct SCase
    {
        EEditor editor;
        EThread thread;
        const char* what;
    };
    const SCase cases[] = {
        {EEditor::kOpen, EThread::kGUI, "editor open, restored on the GUI thread"},
        {EEditor::kOpen, EThread::kOther, "editor open, restored on another thread"},
        {EEditor::kHidden, EThread::kGUI, "editor hidden, restored on the GUI thread"},
        {EEditor::kHidden, EThread::kOther, "editor hidden, restored on another thread"},
        {EEditor::kNeverMade, EThread::kGUI, "no editor, restored on the GUI thread"},
        {EEditor::kNeverMade, EThread::kOther, "no editor, restored on another thread"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CHost& host = c.editor == EEditor::kNeverMade ? bare : Host();
        const std::string original = host.GetChunk();
        const std::string other = SavedStateWithOtherValues(host, changed);
        ASSERT_TRUE(ControlsFollow(host)) << StaleControls(host);
        const std::vector<float> shownBefore = host.GetHostControls();

        if (c.editor == EEditor::kHidden)
        {
            host.SetIdling(false);
            XUnmapWindow(Screen().GetDisplay(), Screen().GetHostWindow());
            XSync(Screen().GetDisplay(), False);
        }
        host.ClearCalls();
        ASSERT_TRUE(host.SetChunk(other, c.thread));
        EXPECT_NE(host.GetParameter(Param::kInGain), shownBefore[Param::kInGain]) << "the values change";
        EXPECT_TRUE(ControlsFollow(host)) << "the host's controls follow at once: " << StaleControls(host);
        EXPECT_EQ(AutomationOf(host.GetCalls()), "") << "no automation from a restore";

        // And back: the host's controls follow the other way as well.
        ASSERT_TRUE(host.SetChunk(original, c.thread));
        EXPECT_TRUE(ControlsFollow(host)) << StaleControls(host);
        EXPECT_EQ(host.GetHostControls(), shownBefore);
        EXPECT_EQ(AutomationOf(host.GetCalls()), "") << "no automation from a restore";

        if (c.editor == EEditor::kHidden)
        {
            XMapWindow(Screen().GetDisplay(), Screen().GetHostWindow());
            XSync(Screen().GetDisplay(), False);
            host.SetIdling(true);
            ASSERT_TRUE(WaitPainted());
            ASSERT_TRUE(WaitSettled());
            EXPECT_EQ(AutomationOf(host.GetCalls()), "") << "nothing left over for the editor's return";
        }
    }
}

}  // namespace
}  // namespace E2E
