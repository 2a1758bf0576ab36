// The factory skin's controls as a musician uses them: a knob's whole range takes a long drag and follows
// the pointer pixel by pixel, a right click on a control opens that control's MIDI and automation menu,
// and the analysis switches show the spectra of what plays.

#include "tests/e2e/E2EFixture.h"

#include <cmath>

namespace E2E
{
namespace
{

constexpr int kKnobRangePixels = 200;

bool IsPopup(const SWindowInfo& w)
{
    return w.overrideRedirect;
}

TEST_P(EditorE2E, AKnobsWholeRangeTakesA200PixelDrag)
{
    const int32_t gain = Param::kInGain;
    const SPoint knob = At(gain);
    // Up raises the value: start at the end that leaves the pointer room on the screen.
    const bool up = knob.y > kKnobRangePixels + 20;
    const float start = up ? 0.0f : 1.0f;
    const float end = 1.0f - start;
    const int direction = up ? -1 : 1;
    Host().SetParameter(gain, start);
    ASSERT_TRUE(WaitSettled());

    // Half the range: half the value, to within a couple of pixels' worth.
    Screen().Drag(knob, SPoint{knob.x, knob.y + direction * kKnobRangePixels / 2}, 20);
    ASSERT_TRUE(WaitUntil([&] { return std::abs(HostValue(gain) - 0.5f) < 0.02f; }))
        << "100 px moved In Gain to " << HostValue(gain);

    // The other half from a fresh press beside the first (two presses at one place make a double click).
    const SPoint beside{knob.x + 6, knob.y};
    Screen().Drag(beside, SPoint{beside.x, beside.y + direction * kKnobRangePixels / 2}, 20);
    EXPECT_TRUE(WaitUntil([&] { return std::abs(HostValue(gain) - end) < 0.02f; }))
        << "200 px in all moved In Gain to " << HostValue(gain);
    ASSERT_TRUE(WaitSettled());

    // A few pixels move it by a few pixels' worth, not by a coarse step.
    const float before = HostValue(gain);
    const SPoint again{knob.x - 6, knob.y};
    Screen().Drag(again, SPoint{again.x, again.y - direction * 4}, 4);
    ASSERT_TRUE(WaitUntil([&] { return HostValue(gain) != before; }));
    ASSERT_TRUE(WaitSettled());
    EXPECT_NEAR(std::abs(HostValue(gain) - before), 4.0f / kKnobRangePixels, 1.5f / kKnobRangePixels);
}

TEST_P(EditorE2E, ARightClickOnAControlOpensItsMIDIMenu)
{
    const int32_t gain = Param::kInGain;
    const float value = HostValue(gain);
    const SPoint knob = At(gain);
    Screen().Click(knob, 3);
    SWindowInfo menu;
    ASSERT_TRUE(WaitForWindow(IsPopup, menu)) << "a menu opens";
    ASSERT_TRUE(WaitUntil([&] { return Screen().IsKeyboardGrabbed(); })) << "the menu takes the keys";
    SavePicture(menu.window, "control-menu");
    EXPECT_LE(std::abs(menu.rect.x - knob.x), 24) << "the menu opens at the pointer";
    EXPECT_FLOAT_EQ(HostValue(gain), value) << "a right click changes no value";

    // Its first item, "MIDI Learn": the next controller to arrive steers In Gain.
    std::vector<SMenuItem> items;
    for (const char* title : {"MIDI Learn", "MIDI Unlearn"})
    {
        SMenuItem item;
        item.title = title;
        items.push_back(item);
    }
    const std::vector<unsigned long> keys = MenuKeys(items, {"MIDI Learn"});
    ASSERT_FALSE(keys.empty());
    for (const unsigned long key : keys)
        Screen().TapKey(key);
    ASSERT_TRUE(WaitForNoWindow(IsPopup));
    ASSERT_TRUE(WaitUntil([&] { return GUIResponds(); }));
    // A controller turned sends a stream of messages: the first is learnt, the ones after it steer.
    for (const int cc : {127, 0})
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                Host().Process(1, {CHost::ControlChange(5, 40, cc)});
                return std::abs(HostValue(gain) - float(cc) / 127.0f) < 1e-3f;
            }))
            << "controller 40 at " << cc << " moves In Gain, which reads " << HostValue(gain);
}

TEST_P(EditorE2E, TheAnalysisSwitchesShowTheSpectraOfWhatPlays)
{
    // The spectra's fill colour in the factory skin: drawn nowhere else.
    constexpr uint32_t kSpectrumFill = 0x27445C;
    const SRect editor{0, 0, Layout().GetWidth(), Layout().GetHeight()};
    const auto spectrumPixels = [&]
    {
        long count = 0;
        for (const uint32_t pixel : Screen().GrabEditor(editor))
            count += pixel == kSpectrumFill;
        return count;
    };

    Host().Process(40);
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(spectrumPixels(), 0) << "no spectrum while the analysers are off";

    for (const char* name : {"Pre Analysis", "Post Analysis"})
    {
        const int32_t index = ParameterIndex(name);
        const float before = HostValue(index);
        Screen().Click(At(index));
        ASSERT_TRUE(WaitUntil([&] { return HostValue(index) != before; })) << name << " switches on";
    }
    long shown = 0;
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            Host().Process(4);
            shown = spectrumPixels();
            return shown >= 2000;
        }))
        << "both spectra fill part of their graphs: " << shown << " pixels";
    SavePicture(Screen().GetEditorWindow(), "analysis-on");
}

}  // namespace
}  // namespace E2E
