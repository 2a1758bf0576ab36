// Controls that do nothing in the current state say so: while the transfer curve is symmetric its
// negative half mirrors the positive one, so the negative half's knobs are dimmed and take no edits (no
// change, nothing for the host to record); once the curve is asymmetric they look and work as the others.

#include "tests/e2e/E2EFixture.h"

namespace E2E
{
namespace
{

// The mean brightness of an area (0 to 255).
double Brightness(const std::vector<uint32_t>& pixels)
{
    double sum = 0;
    for (const uint32_t p : pixels)
        sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    return pixels.empty() ? 0 : sum / (3.0 * double(pixels.size()));
}

TEST_P(EditorE2E, TheNegativeHalfsKnobsAreInactiveWhileTheCurveIsSymmetric)
{
    const int32_t symmetric = ParameterIndex("Symmetric");
    const std::vector<int32_t> negative = {ParameterIndex("X- Down"), ParameterIndex("Y- Down"),
                                           ParameterIndex("X- Up"), ParameterIndex("Y- Up"),
                                           ParameterIndex("Y- Max")};
    const int32_t positive = ParameterIndex("X+ Down");
    ASSERT_EQ(HostValue(symmetric), 1.0f) << "symmetric by default";
    ASSERT_TRUE(WaitSettled());
    SavePicture(Screen().GetEditorWindow(), "editor-symmetric");
    const SRect knob = Layout().Control(negative[0]);
    const double dimmed = Brightness(Screen().GrabEditor(knob));

    // The wheel over a negative knob, either way, changes nothing and tells the host nothing.
    for (const int32_t index : negative)
    {
        const float before = HostValue(index);
        Host().ClearCalls();
        Screen().Wheel(At(index), 1);
        Screen().Wheel(At(index), -1);
        ASSERT_TRUE(WaitSettled());
        EXPECT_EQ(HostValue(index), before) << Host().GetParameterName(index);
        EXPECT_TRUE(Host().CallsOf(audioMasterBeginEdit, index).empty()) << Host().GetParameterName(index);
        EXPECT_TRUE(Host().CallsOf(audioMasterAutomate, index).empty()) << Host().GetParameterName(index);
    }
    // A positive one works as ever.
    const float positiveBefore = HostValue(positive);
    Screen().Wheel(At(positive), 1);
    EXPECT_TRUE(WaitUntil([&] { return HostValue(positive) != positiveBefore; }));

    // Asymmetric (set from the host's own controls): the negative knobs look and work as the others.
    Host().SetParameter(symmetric, 0.0f);
    EXPECT_TRUE(WaitUntil([&] { return Brightness(Screen().GrabEditor(knob)) > dimmed; }))
        << "no longer dimmed";
    ASSERT_TRUE(WaitSettled());
    SavePicture(Screen().GetEditorWindow(), "editor-asymmetric");
    const float before = HostValue(negative[0]);
    Host().ClearCalls();
    Screen().Wheel(At(negative[0]), -1);
    EXPECT_TRUE(WaitUntil([&] { return HostValue(negative[0]) != before; })) << "X- Down turns now";
    EXPECT_FALSE(Host().CallsOf(audioMasterAutomate, negative[0]).empty());
}

}  // namespace
}  // namespace E2E
