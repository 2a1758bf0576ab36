// The mouse wheel turns the control under the pointer, in a fresh editor as after clicks elsewhere.

#include "tests/e2e/E2EFixture.h"

#include <cmath>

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

    // A fresh editor: nothing was clicked or focused yet. Each notch moves a knob of 65 frames by one.
    Screen().Wheel(At(gain), 3);
    EXPECT_TRUE(WaitUntil([&] { return std::abs(HostValue(gain) - (gainBefore + 3.0f / 64)) < 1e-4f; }))
        << "three notches over In Gain move it by three steps: " << HostValue(gain);
    const float gainAfterWheel = HostValue(gain);

    // A click on In Gain, then the wheel over the gate's threshold: the threshold moves, the gain stays.
    Screen().Click(At(gain));
    Screen().Wheel(At(threshold), -2);
    EXPECT_TRUE(
        WaitUntil([&] { return std::abs(HostValue(threshold) - (thresholdBefore - 2.0f / 64)) < 1e-4f; }))
        << "the wheel over G Threshold moves it: " << HostValue(threshold);
    EXPECT_FLOAT_EQ(HostValue(gain), gainAfterWheel) << "In Gain keeps its value";
}

}  // namespace
}  // namespace E2E
