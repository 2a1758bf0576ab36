// MIDI learn from a control's own menu shows on the control: while learning waits for a controller the
// control wears a frame in the learn colour; learning again (which stops it) takes the frame away, and
// the control turns as before.

#include "tests/e2e/E2EFixture.h"

#include <X11/keysym.h>

#include <algorithm>

namespace E2E
{
namespace
{

constexpr uint32_t kMarkColour = 0xF06030;

// The control's area and a little around it, where the frame is drawn.
SRect AroundControl(const SRect& control)
{
    return SRect{control.x - 3, control.y - 3, control.width + 6, control.height + 6};
}

class LearningMarkE2E : public EditorE2E
{
protected:
    size_t MarkPixels(const SRect& area)
    {
        const std::vector<uint32_t> pixels = Screen().GrabEditor(area);
        return size_t(std::count(pixels.begin(), pixels.end(), kMarkColour));
    }
    // Right click on the control, "MIDI Learn" in its menu.
    bool ChooseMIDILearn(int32_t parameter)
    {
        Screen().Click(At(parameter), 3);
        SWindowInfo menu;
        if (!WaitForWindow([](const SWindowInfo& w) { return w.overrideRedirect; }, menu) ||
            !WaitUntil([&] { return Screen().IsKeyboardGrabbed(); }))
            return false;
        std::vector<SMenuItem> items(1);
        items[0].title = "MIDI Learn";
        for (const unsigned long key : MenuKeys(items, {"MIDI Learn"}))
            Screen().TapKey(key);
        return WaitForNoWindow([](const SWindowInfo& w) { return w.overrideRedirect; });
    }
};

TEST_P(LearningMarkE2E, ALearningControlWearsAFrameUntilLearningStops)
{
    const int32_t drive = ParameterIndex("Drive");
    const SRect area = AroundControl(Layout().Control(drive));
    ASSERT_TRUE(WaitSettled());
    ASSERT_EQ(MarkPixels(area), 0u) << "no frame before learning";

    ASSERT_TRUE(ChooseMIDILearn(drive));
    EXPECT_TRUE(WaitUntil([&] { return MarkPixels(area) > size_t(area.width + area.height); }))
        << "the control shows that it learns";
    SavePicture(Screen().GetEditorWindow(), "editor-midi-learning");

    // A controller arrives: learning keeps waiting (it follows each new controller), and so does the frame.
    Host().Process(2, {CHost::ControlChange(1, 21, 64)});
    ASSERT_TRUE(WaitSettled());
    EXPECT_GT(MarkPixels(area), size_t(area.width + area.height));

    // Chosen again, learning stops and the frame goes.
    ASSERT_TRUE(ChooseMIDILearn(drive));
    EXPECT_TRUE(WaitUntil([&] { return MarkPixels(area) == 0; })) << "the frame goes with learning";
    const float before = HostValue(drive);
    Screen().Wheel(At(drive), 1);
    EXPECT_TRUE(WaitUntil([&] { return HostValue(drive) != before; })) << "the control turns as before";
}

INSTANTIATE_TEST_SUITE_P(Modules, LearningMarkE2E, ::testing::Values(EVariant::kStereo, EVariant::kMono),
                         [](const ::testing::TestParamInfo<EVariant>& info)
                         { return std::string(VariantName(info.param)); });

}  // namespace
}  // namespace E2E
