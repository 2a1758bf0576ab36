// Undo returns to the state a user's edit started from, whatever left it: a fresh instance, a preset the
// editor loaded, a state the host restored, a value the host set through its own controls. The first
// edit after any of them can be undone, and undo goes there, not to an older state.

#include "tests/e2e/E2EFixture.h"

namespace E2E
{
namespace
{

class UndoE2E : public EditorE2E
{
protected:
    // Clicks Undo and waits until the parameter shows the value (the undo is posted to the editor's
    // thread); false when it does not get there.
    bool UndoTo(int32_t index, float value)
    {
        Screen().Click(AtAction("Undo"));
        return WaitUntil([&] { return HostValue(index) == value; }) && WaitSettled() &&
               HostValue(index) == value;
    }
    // Wheel notches on a control, each one its own edit, waiting until each has taken.
    void Notches(int32_t index, int notches)
    {
        for (int i = 0; i < notches; ++i)
        {
            const size_t before = Host().CallsOf(audioMasterEndEdit, index).size();
            Screen().Wheel(At(index), 1);
            ASSERT_TRUE(WaitUntil([&] { return Host().CallsOf(audioMasterEndEdit, index).size() > before; }));
        }
        ASSERT_TRUE(WaitSettled());
    }
};

TEST_P(UndoE2E, TheFirstEditOfAFreshInstanceIsUndoneStepByStep)
{
    const int32_t out = ParameterIndex("Out Gain");
    ASSERT_TRUE(WaitSettled());
    std::vector<float> steps = {HostValue(out)};
    for (int i = 0; i < 3; ++i)
    {
        Notches(out, 1);
        steps.push_back(HostValue(out));
        ASSERT_NE(steps.back(), steps[steps.size() - 2]) << "each notch moves the knob";
    }
    for (int i = 2; i >= 0; --i)
        EXPECT_TRUE(UndoTo(out, steps[size_t(i)])) << "undo " << 3 - i << " shows " << HostValue(out);
    // Nothing older: a further undo changes nothing.
    const std::string state = Host().GetChunk();
    Screen().Click(AtAction("Undo"));
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(HostValue(out), steps[0]);
    EXPECT_EQ(Host().GetChunk(), state);
}

TEST_P(UndoE2E, UndoReturnsToWhatALoadARestoreOrTheHostLeft)
{
    const int32_t out = ParameterIndex("Out Gain");
    const int32_t drive = ParameterIndex("Drive");
    ASSERT_TRUE(WaitSettled());

    // A preset the editor loads.
    const std::string fresh = Host().GetChunk();
    Screen().Click(AtAction("NextPreset"));
    ASSERT_TRUE(WaitUntil([&] { return Host().GetChunk() != fresh; }));
    ASSERT_TRUE(WaitSettled());
    const float loadedDrive = HostValue(drive);
    const float loadedOut = HostValue(out);
    Notches(out, 1);
    const float firstNotch = HostValue(out);
    Notches(out, 1);
    EXPECT_TRUE(UndoTo(out, firstNotch));
    EXPECT_TRUE(UndoTo(out, loadedOut)) << "back to the loaded preset";
    EXPECT_EQ(HostValue(drive), loadedDrive);

    // A state the host restores, with Out Gain elsewhere.
    Host().SetParameter(out, 0.3f);
    const std::string restored = Host().GetChunk();
    Host().SetParameter(out, 0.5f);
    ASSERT_TRUE(Host().SetChunk(restored));
    ASSERT_TRUE(WaitSettled());
    ASSERT_EQ(HostValue(out), 0.3f);
    Notches(out, 1);
    ASSERT_NE(HostValue(out), 0.3f);
    EXPECT_TRUE(UndoTo(out, 0.3f)) << "back to the restored state";

    // Values the host sets through its own controls (a generic editor, automation) before the user's edit.
    const float hostSet = 0.2f;
    Host().SetParameter(Param::kInGain, hostSet);
    ASSERT_TRUE(WaitSettled());
    const SPoint gain = At(Param::kInGain);
    Screen().Drag(gain, SPoint{gain.x, gain.y - 40});
    ASSERT_TRUE(WaitUntil([&] { return !Host().CallsOf(audioMasterEndEdit, Param::kInGain).empty(); }));
    ASSERT_TRUE(WaitSettled());
    ASSERT_NE(HostValue(Param::kInGain), hostSet);
    EXPECT_TRUE(UndoTo(Param::kInGain, hostSet)) << "back to the value the host set, not an older one";
}

INSTANTIATE_TEST_SUITE_P(Modules, UndoE2E, ::testing::Values(EVariant::kStereo, EVariant::kMono),
                         [](const ::testing::TestParamInfo<EVariant>& info)
                         { return std::string(VariantName(info.param)); });

}  // namespace
}  // namespace E2E
