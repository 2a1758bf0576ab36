/*
 * Turns an image knob on screen by mouse, wheel and keys and checks the parameter, the frame and
 * the recorded gestures. A test calls Make first, which binds the knob to a parameter of [0, 10]
 * and shows it; input then travels from the host through the knob to the parameter. The number of
 * frames sets the grid: n frames give n - 1 steps, so 128 frames make one step 10 / 127, which is
 * the usual tolerance after a drag. Drags cover the whole range in 60 pixels unless a test changes
 * that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/CaptureObjects.h"
#include "gui/graphics/Bitmap.h"
#include "tests/widgets/ControlsOnScreen.h"
#include "widgets/GUIImageParamKnob.h"

// Xlib after GoogleTest.
#include <X11/keysym.h>

using Tarsk::Core::C2DSize;
using Tarsk::DataModel::GUIWidgets::CGUIImageParamKnob;
using Tarsk::DataModel::Objects::CCaptureParam;
using Tarsk::Graphics::CDIBBitmap;
using namespace WidgetsTest;

namespace
{

// A vertical strip of frames of 64 × 64 pixels, frame i of colour colours[i % size].
std::unique_ptr<CDIBBitmap> MakeKnobStrip(int32_t frames, const std::vector<uint32_t>& colours)
{
    auto image = std::make_unique<CDIBBitmap>(64, 64 * frames, 32);
    for (int32_t y = 0; y < 64 * frames; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image->GetPixels()) + y * image->GetStride());
        for (int32_t x = 0; x < 64; ++x)
            row[x] = 0xFF000000u | colours[size_t(y / 64) % colours.size()];
    }
    return image;
}

// Strips with more than five frames repeat these colours, so a colour identifies its frame only up
// to five. The test that reads pixels uses exactly five.
const std::vector<uint32_t> kFrameColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};

class Knob : public ControlsOnScreen
{
protected:
    // A knob of the given frames on a parameter of [0, 10] at the value.
    void Make(int32_t frames, double value, double defaultValue = 0)
    {
        // The range, default and value are in place before the knob is built on the parameter.
        SetRange(param, 0, 10, defaultValue, value);
        knob = std::make_unique<CGUIImageParamKnob>(&param);
        strip = MakeKnobStrip(frames, kFrameColours);
        knob->GetKnobGraphics().SetImagesCount(frames);
        knob->GetKnobGraphics().SetStateImage(1, strip.get(), nullptr);
        for (int32_t state : {0, 2, 3, 4})
            knob->GetKnobGraphics().SetStateImage(state, strip.get(), nullptr);
        // The size is worked out from the strip and the frame count, so both must be set before it
        // is read; the result is one frame, 64 × 64.
        knob->GetKnobGraphics().UpdateSize();
        knob->SetSize(knob->GetKnobGraphics().GetSize());
        Show(knob.get());
    }
    void TearDown() override
    {
        // The knob is taken off the host before it is destroyed.
        Hide();
        knob.reset();
        ControlsOnScreen::TearDown();
    }
    // Presses at (32, 50) and moves in steps of 5 pixels by (dx, dy), without releasing.
    void PressAndDrag(int dx, int dy, int x = 32, int y = 50)
    {
        MoveTo(x, y);
        ResetClicks();
        Button(1, true);
        // The longer axis sets the number of moves: 60 pixels make 12. The last move lands exactly
        // on the target, since i equals steps there. Below 5 pixels there are no moves and so no
        // division by zero.
        const int steps = std::max(std::abs(dx), std::abs(dy)) / 5;
        for (int i = 1; i <= steps; ++i)
            MoveTo(x + dx * i / steps, y + dy * i / steps);
    }

    // Gives the focus to the knob within the host and to the host itself, then handles events
    // until the knob reports it; keys sent earlier could miss the knob.
    void FocusKnob()
    {
        MoveTo(32, 32);
        knob->SetFocus(true);
        FocusHost();
        ASSERT_TRUE(PumpUntil([this] { return knob->HasFocus(); }));
    }

    CCaptureParam param;
    std::unique_ptr<CDIBBitmap> strip;
    std::unique_ptr<CGUIImageParamKnob> knob;
};

}  // namespace

TEST_F(Knob, ShowsTheFrameOfTheRoundedPosition)
{
    Make(5, 6);
    EXPECT_EQ(C2DSize(64, 64), knob->GetSize());
    // The value 6 lies at 0.6 of the range; times 4 steps that is 2.4, rounded to frame 2, hence
    // position 0.5.
    EXPECT_DOUBLE_EQ(0.5, knob->GetControl().GetPosition());
    EXPECT_EQ(2, knob->GetKnobGraphics().GetDrawer().GetFrameIndex());
    EXPECT_EQ(kFrameColours[2], PixelAt(32, 32));
    SavePicture("knob_frame2", 120, 80);
    param.SetValue(10);
    ASSERT_TRUE(WaitForPaint());
    EXPECT_EQ(kFrameColours[4], PixelAt(32, 32));
    EXPECT_EQ(kFrameColours[4], PixelAt(0, 0));
    EXPECT_EQ(kFrameColours[4], PixelAt(63, 63));
}

TEST_F(Knob, DragsUpOverSixtyPixelsInOneGesture)
{
    Make(128, 0);
    CParamLog log(param);
    // Sixty pixels up from y = 62 is the full range, so 0 becomes 10 while the button is still
    // down.
    PressAndDrag(0, -60, 32, 62);
    EXPECT_TRUE(knob->GetPushableState().IsPushed());
    EXPECT_DOUBLE_EQ(10, param.GetValue());
    Button(1, false);
    EXPECT_FALSE(knob->GetPushableState().IsPushed());
    EXPECT_EQ(1, log.Count("begin"));
    EXPECT_EQ(1, log.Count("end"));
    EXPECT_TRUE(log.AllWritesCaptured());
    EXPECT_EQ("end", log.entries.back());

    // Down decreases.
    PressAndDrag(0, 30, 32, 10);
    Button(1, false);
    // Thirty pixels are half the range, or 63.5 of 127 steps. That falls between two positions, so
    // the result may be off by up to one step.
    EXPECT_NEAR(5, param.GetValue(), 10.0 / 127);
}

TEST_F(Knob, ShiftHalfwayKeepsTheValueAndSlowsDown)
{
    Make(128, 0);
    PressAndDrag(0, -30, 32, 60);
    const double half = param.GetValue();
    EXPECT_NEAR(5, half, 10.0 / 127);
    Key(XK_Shift_L, true);
    // The pointer is already at y = 30. If the slower speed were applied to the whole drag since
    // the press, the value would drop here from about 5 to 0.5.
    MoveTo(32, 30);  // no movement since Shift: the value stays
    EXPECT_DOUBLE_EQ(half, param.GetValue());
    MoveTo(32, 0);  // 30 more pixels at a tenth of the speed
    Button(1, false);
    Key(XK_Shift_L, false);
    // Thirty pixels are worth 5 at full speed and 0.5 at a tenth of it; the tolerance shrinks to a
    // tenth of a step as well.
    EXPECT_NEAR(half + 0.5, param.GetValue(), 10.0 / 1270);
}

TEST_F(Knob, HorizontalOrientationDragsRight)
{
    Make(128, 0);
    knob->SetOrientation(true);
    PressAndDrag(30, 0, 10, 32);
    Button(1, false);
    EXPECT_NEAR(5, param.GetValue(), 10.0 / 127);
    // Vertical moves do nothing now.
    PressAndDrag(0, -30, 40, 40);
    Button(1, false);
    EXPECT_NEAR(5, param.GetValue(), 10.0 / 127);
}

TEST_F(Knob, PixelRangeBelowOneWritesNothing)
{
    Make(128, 5);
    for (int32_t range : {0, -10})
    {
        // A range of zero or less cannot be turned into a ratio, so the drag must leave the value
        // alone. The comparison is exact because 5 lies between two of the 128 positions: even
        // writing back a rounded value would show.
        knob->SetPixelRange(range);
        PressAndDrag(0, -30, 32, 40);
        Button(1, false);
        EXPECT_EQ(5, param.GetValue()) << range;
    }
}

TEST_F(Knob, WheelMovesOneFrameAndATenthWithShift)
{
    Make(128, 0);
    // The wheel goes to the focused widget.
    FocusKnob();
    // X11 reports the wheel as buttons, 4 for up and 5 for down, with a press and a release for
    // each notch.
    Button(4, true);
    Button(4, false);
    EXPECT_NEAR(10.0 / 127, param.GetValue(), 1e-9);
    Key(XK_Shift_L, true);
    Button(4, true);
    Button(4, false);
    Key(XK_Shift_L, false);
    EXPECT_NEAR(10.0 / 127 + 10.0 / 1270, param.GetValue(), 1e-9);
    EXPECT_FALSE(knob->GetControl().IsFineMode());
    Button(5, true);
    Button(5, false);
    // One frame down from there, rounded to the nearest of the 128 positions.
    EXPECT_EQ(0, param.GetValue());
    EXPECT_FALSE(param.IsCaptured());
}

TEST_F(Knob, KeysStepThePositionAndPlusMinusTheValue)
{
    Make(11, 5);
    // Eleven frames make a step of 0.1 in position, or 1 in value. Reversed, a higher position
    // means a lower value: Up goes from 0.5 to 0.6 and the value from 5 to 4, while plus and minus
    // act on the value itself.
    knob->GetControl().SetReverse(true);
    FocusKnob();
    const double start = knob->GetControl().GetPosition();
    TapKey(XK_Up);
    EXPECT_DOUBLE_EQ(start + 0.1, knob->GetControl().GetPosition());
    EXPECT_DOUBLE_EQ(4, param.GetValue());
    TapKey(XK_KP_Add);
    EXPECT_DOUBLE_EQ(5, param.GetValue());
    TapKey(XK_minus);
    EXPECT_DOUBLE_EQ(4, param.GetValue());
    // Page Down moves the position by half the range, from 0.6 to 0.1, which is value 9 on the
    // reversed knob.
    TapKey(XK_Next);
    EXPECT_DOUBLE_EQ(9, param.GetValue());

    // The reset key is a gesture of its own, like every key that changes the value: a host records it.
    CParamLog log(param);
    TapKey(XK_D);
    EXPECT_EQ((std::vector<std::string>{"begin", "set 0.0000*", "end"}), log.entries);
    log.entries.clear();
    // The default is at position 1 of the reversed knob: Left moves one position towards 0.
    TapKey(XK_Left);
    EXPECT_EQ((std::vector<std::string>{"begin", "set 1.0000*", "end"}), log.entries);
}

TEST_F(Knob, ResetClicksFollowTheResetModifier)
{
    Make(128, 8, 2);
    CParamLog log(param);
    // A click with the third button resets to the default 2 as one complete gesture, without a
    // modifier.
    ClickAt(32, 32, 3);
    EXPECT_EQ((std::vector<std::string>{"begin", "set 2.0000*", "end"}), log.entries);

    struct SCase
    {
        // The setting swaps the two keys: with 0 Alt resets and Control drags normally, with 2 it
        // is the other way round.
        int32_t resetModifier;
        unsigned long resets, drags;
    } cases[] = {{0, XK_Alt_L, XK_Control_L}, {2, XK_Control_L, XK_Alt_L}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.resetModifier);
        knob->SetResetModifierKey(c.resetModifier);
        param.SetValue(8);
        Key(c.resets, true);
        // The press resets to 2 and the 20 pixels that follow must not add to it, so the value is
        // compared exactly.
        PressAndDrag(0, -20, 32, 40);
        Button(1, false);
        Key(c.resets, false);
        EXPECT_EQ(2, param.GetValue());
        EXPECT_FALSE(knob->GetPushableState().IsPushed());
        Key(c.drags, true);
        PressAndDrag(0, -30, 32, 40);
        Button(1, false);
        Key(c.drags, false);
        // The drag starts from the reset value: 2 plus 5 for thirty pixels makes 7.
        EXPECT_NEAR(7, param.GetValue(), 10.0 / 127);
    }
}
