// What the host hears of parameters, as hosts that record automation rely on: nothing while it is still
// creating and opening the effect; a user's gesture in the editor as begin-edit, the changed values and
// end-edit, from the host's GUI thread; each value once, when it changes; a preset the plug-in loads as
// one request to read the values again, never as automation.

#include "tests/e2e/E2EFixture.h"

#include <X11/keysym.h>

namespace E2E
{
namespace
{

bool IsParameterCall(const SHostCall& call)
{
    return call.opcode == audioMasterAutomate || call.opcode == audioMasterBeginEdit ||
           call.opcode == audioMasterEndEdit;
}

std::string Describe(const std::vector<SHostCall>& calls)
{
    std::string text;
    for (const SHostCall& call : calls)
        if (IsParameterCall(call))
            text += DescribeCall(call) + "; ";
    return text;
}

// The calls of one user gesture on one parameter: begin-edit, the automated values, end-edit, all from
// the GUI thread, each value different from the one before, the last one the parameter's value now.
void ExpectOneGesture(const std::vector<SHostCall>& calls, int32_t index, float finalValue)
{
    std::vector<SHostCall> own;
    for (const SHostCall& call : calls)
        if (IsParameterCall(call))
        {
            EXPECT_EQ(call.index, index) << "only the parameter the user moved: " << Describe(calls);
            EXPECT_EQ(call.thread, EThread::kGUI) << DescribeCall(call);
            own.push_back(call);
        }
    ASSERT_GE(own.size(), 3u) << Describe(calls);
    EXPECT_EQ(own.front().opcode, audioMasterBeginEdit) << Describe(calls);
    EXPECT_EQ(own.back().opcode, audioMasterEndEdit) << Describe(calls);
    for (size_t i = 1; i + 1 < own.size(); ++i)
    {
        EXPECT_EQ(own[i].opcode, audioMasterAutomate) << Describe(calls);
        if (i > 1)
        {
            EXPECT_NE(own[i].opt, own[i - 1].opt) << "each value once: " << Describe(calls);
        }
    }
    EXPECT_FLOAT_EQ(own[own.size() - 2].opt, finalValue);
}

TEST_P(EditorE2E, TheHostHearsOfGesturesAndChangesAsHostsExpect)
{
    // Creation, opening and an editor shown and left alone: not a word about parameters.
    ASSERT_TRUE(WaitSettled());
    std::vector<SHostCall> early, unasked;
    for (const SHostCall& call : Host().GetCalls())
    {
        if (call.phase != EPhase::kRunning)
            early.push_back(call);
        else if (IsParameterCall(call))
            unasked.push_back(call);
    }
    EXPECT_TRUE(early.empty()) << "nothing before the entry point returns or inside effOpen: " << early.size()
                               << " calls: " << Describe(early);
    EXPECT_TRUE(unasked.empty()) << "no change, no gesture: " << Describe(unasked);

    // A drag is one gesture.
    const int32_t gain = Param::kInGain;
    Host().ClearCalls();
    const SPoint knob = At(gain);
    Screen().Drag(knob, SPoint{knob.x, knob.y - 24}, 12);
    ASSERT_TRUE(WaitUntil([&] { return !Host().CallsOf(audioMasterEndEdit, gain).empty(); }));
    ASSERT_TRUE(WaitSettled());
    ExpectOneGesture(Host().GetCalls(), gain, HostValue(gain));

    // Each notch of the wheel is one.
    const int32_t threshold = ParameterIndex("G Threshold");
    Host().ClearCalls();
    Screen().Wheel(At(threshold), 2);
    ASSERT_TRUE(WaitUntil([&] { return Host().CallsOf(audioMasterEndEdit, threshold).size() == 2; }));
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(Host().CallsOf(audioMasterBeginEdit, threshold).size(), 2u) << Describe(Host().GetCalls());
    EXPECT_EQ(Host().CallsOf(audioMasterAutomate, threshold).size(), 2u) << Describe(Host().GetCalls());

    // The keyboard's reset reaches the host too, as the key's own gesture.
    // A click gives the knob the keys; it is a gesture of its own, without a change.
    Host().ClearCalls();
    ASSERT_TRUE(ClickForKeys(gain));
    EXPECT_TRUE(Host().CallsOf(audioMasterAutomate).empty()) << "a click changes nothing";
    Host().ClearCalls();
    Screen().TapKey(XK_d);
    ASSERT_TRUE(WaitUntil([&] { return !Host().CallsOf(audioMasterEndEdit, gain).empty(); }))
        << "the reset reaches the host: " << Describe(Host().GetCalls());
    ASSERT_TRUE(WaitSettled());
    EXPECT_FLOAT_EQ(HostValue(gain), 0.5f) << "In Gain's default";
    ExpectOneGesture(Host().GetCalls(), gain, 0.5f);

    // A preset the plug-in loads: no automation and no gesture; the host is asked once, from its GUI
    // thread, to read the values again.
    const std::string stateBefore = Host().GetChunk();
    Host().ClearCalls();
    Screen().Click(AtAction("NextPreset"));
    ASSERT_TRUE(WaitUntil([&] { return Host().GetChunk() != stateBefore; })) << "another preset is loaded";
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(Describe(Host().GetCalls()), "") << "no automation from a preset";
    const std::vector<SHostCall> updates = Host().CallsOf(audioMasterUpdateDisplay);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].thread, EThread::kGUI);
}

// What a host shows of a parameter, its display and its label joined by one blank, reads as the editor
// writes it: "125 Hz", "1.00 kHz".
TEST_P(EditorE2E, TheHostShowsEachValueWithItsUnitJoinedByOneBlank)
{
    const struct
    {
        const char* parameter;
        const char* shown;
    } cases[] = {{"Pre LS Frequency", "125 Hz"}, {"Pre P3 Frequency", "1.00 kHz"}};
    for (const auto& c : cases)
    {
        const int32_t index = ParameterIndex(c.parameter);
        EXPECT_EQ(Host().GetParameterDisplay(index) + " " + Host().GetParameterLabel(index), c.shown) << c.parameter;
    }
}

// One reset rule for every control: the "d" key resets a knob, a switch and a list as the user's gesture,
// which the host hears as begin-edit, the value and end-edit, and which undo takes back.
TEST_P(EditorE2E, TheResetKeyIsAGestureOnEveryControl)
{
    struct
    {
        const char* parameter;
        float moved;  // a value away from the default, set by the host
        bool list;    // a click opens its menu, which Escape closes
    } cases[] = {{"Drive", 0.9f, false}, {"Symmetric", 0.0f, false}, {"Oversample", 1.0f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.parameter);
        const int32_t index = ParameterIndex(c.parameter);
        if (c.list)
        {
            Screen().Click(At(index));
            SWindowInfo menu;
            ASSERT_TRUE(WaitForWindow([](const SWindowInfo& w) { return w.overrideRedirect; }, menu));
            ASSERT_TRUE(WaitUntil([&] { return Screen().IsKeyboardGrabbed(); }));
            Screen().TapKey(XK_Escape);
            ASSERT_TRUE(WaitForNoWindow([](const SWindowInfo& w) { return w.overrideRedirect; }));
        }
        else
            ASSERT_TRUE(ClickForKeys(index));
        ASSERT_TRUE(WaitForKeys(Screen().GetEditorWindow()));
        Host().SetParameter(index, c.moved);
        ASSERT_TRUE(WaitSettled());
        const float moved = HostValue(index);
        Host().ClearCalls();
        Screen().TapKey(XK_d);
        ASSERT_TRUE(WaitUntil([&] { return !Host().CallsOf(audioMasterEndEdit, index).empty(); }, 5000))
            << "the reset reaches the host as a gesture: " << Describe(Host().GetCalls());
        ASSERT_TRUE(WaitSettled());
        ExpectOneGesture(Host().GetCalls(), index, HostValue(index));
        EXPECT_NE(HostValue(index), moved) << "reset to the default";
        Screen().Click(AtAction("Undo"));
        EXPECT_TRUE(WaitUntil([&] { return HostValue(index) == moved; }, 5000)) << "undo takes the reset back";
    }
}

}  // namespace
}  // namespace E2E
