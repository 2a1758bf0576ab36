// The mouse wheel turns the control under the pointer, in a fresh editor as after clicks elsewhere.

#include "tests/e2e/E2EFixture.h"


namespace E2E
{
namespace
{

TEST_P(EditorE2E, TheWheelTurnsTheControlUnderThePointer)
{
    const int32_t gain = Param::kInGain;
    const int32_t threshold = ParameterIndex("G Threshold");
    const float gainBefore = HostValue(gain);
    const float thresholdBefore = HostValue(threshold);

    // A fresh editor: nothing was clicked or focused yet. Each notch moves the knob by one of its steps.
    Screen().Wheel(At(gain), 3);
    EXPECT_TRUE(WaitUntil([&] { return HostValue(gain) > gainBefore; })) << "the wheel over In Gain moves it";
    ASSERT_TRUE(WaitSettled());
    const float gainAfterWheel = HostValue(gain);

    // A click on In Gain, then the wheel over the gate's threshold: the threshold moves, the gain stays.
    Screen().Click(At(gain));
    Screen().Wheel(At(threshold), -2);
    EXPECT_TRUE(WaitUntil([&] { return HostValue(threshold) < thresholdBefore; }))
        << "the wheel over G Threshold moves it";
    ASSERT_TRUE(WaitSettled());
    EXPECT_FLOAT_EQ(HostValue(gain), gainAfterWheel) << "In Gain keeps its value";
}

}  // namespace
}  // namespace E2E
