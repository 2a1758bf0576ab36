/*
 * Feeds made-up mouse, wheel and key events to a pad that moves three parameters at once: dragging
 * sets x and y, the wheel and the plus and minus keys set z. SPad builds the pad on three
 * parameters that start at 0 with a default of 0.5, so a reset can be told from the start value.
 * The tests compare values with pixels or steps divided by the pixel range, 40 unless changed.
 * They also count gesture begins and ends, which must match once a button or key is released.
 */
#include <gtest/gtest.h>

#include "tests/widgets/LinearWidgetsInput.h"
#include "tests/widgets/ZoomedWidgetsTestSupport.h"
#include "widgets/ScratchPad.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::GUIWidgets;
using LinearWidgetsTest::CKeyEvent;
using LinearWidgetsTest::CWheelEvent;
using LinearWidgetsTest::SParam;
using ZoomedWidgetsTest::CMouseEvent;
using ZoomedWidgetsTest::kControl;
using ZoomedWidgetsTest::kOption;
using ZoomedWidgetsTest::kShift;

namespace
{

struct SPad
{
    // The pad takes the addresses of the three parameters, so they are declared before it and
    // destroyed after it.
    SPad() : x(0.5, 0.0), y(0.5, 0.0), z(0.5, 0.0), pad(&x.param, &y.param, &z.param)
    {
        pad.SetSize(Core::C2DSize(200, 200));
    }
    GUI::IMouseTarget& Mouse() { return *pad.GetMouseHandler(); }
    GUI::IKeyboardTarget& Keys() { return *pad.GetKeyboardHandler(); }
    // Presses and releases one key after checking that the pad wants it. A failed ASSERT leaves
    // only this helper, so the test goes on with the value unchanged and its own checks fail too.
    void Key(int32_t code, int32_t character = -1, uint32_t modifiers = 0, int32_t repeat = 1)
    {
        const CKeyEvent event(code, character, modifiers, repeat);
        ASSERT_TRUE(Keys().WantsKey(event));
        Keys().OnKeyDown(event);
        Keys().OnKeyUp(event);
    }
    SParam x, y, z;
    CParamScratchPad pad;
};

}  // namespace

TEST(ScratchPad, DragMovesXAndYAcrossTheirRangesIn40PixelsOr400WithShift)
{
    for (const uint32_t modifiers : {0u, kShift})
    {
        SPad p;
        const int32_t span = modifiers ? 400 : 40;
        p.Mouse().OnLeftButtonDown(CMouseEvent(100, 150, true, modifiers));
        // Half the span to the right gives 0.5 in x, a quarter of it upward 0.25 in y. Screen rows
        // count downward, so going up means subtracting.
        p.Mouse().OnMouseDrag(CMouseEvent(100 + span / 2, 150 - span / 4, true, modifiers));
        EXPECT_NEAR(0.5, p.x.Value(), 1e-9);
        EXPECT_NEAR(0.25, p.y.Value(), 1e-9);
        // The distance counts from the press, not from the last event: a whole span, 40 or 400 px,
        // reaches 1.0.
        p.Mouse().OnMouseDrag(CMouseEvent(100 + span, 150 - span, true, modifiers));
        EXPECT_NEAR(1.0, p.x.Value(), 1e-9);
        EXPECT_NEAR(1.0, p.y.Value(), 1e-9);
        p.Mouse().OnLeftButtonUp(CMouseEvent(100 + span, 150 - span, false, modifiers));
        // One gesture per axis from press to release; z untouched.
        EXPECT_EQ(1, p.x.begins.count);
        EXPECT_EQ(1, p.x.ends.count);
        EXPECT_EQ(1, p.y.ends.count);
        EXPECT_EQ(0, p.z.begins.count);
        EXPECT_FALSE(p.pad.GetMouseControl().IsDragging());
    }
}

// The anchor moves to the last point whenever Shift changes. Measured from the press instead, the
// second drag would give 40 / 400 = 0.1 and throw the value back from 0.5.
TEST(ScratchPad, ShiftDuringADragReanchorsWithoutAJump)
{
    SPad p;
    p.Mouse().OnLeftButtonDown(CMouseEvent(0, 0, true));
    p.Mouse().OnMouseDrag(CMouseEvent(20, 0, true));
    EXPECT_NEAR(0.5, p.x.Value(), 1e-9);
    p.Mouse().OnMouseDrag(CMouseEvent(40, 0, true, kShift));  // re-anchored at 20: 20 px at a tenth
    EXPECT_NEAR(0.55, p.x.Value(), 1e-9);
    p.Mouse().OnMouseDrag(CMouseEvent(44, 0, true));  // back to full speed from 40
    // 4 px from the new anchor at full speed add 4 / 40 = 0.1 to 0.55.
    EXPECT_NEAR(0.65, p.x.Value(), 1e-9);
    p.Mouse().OnLeftButtonUp(CMouseEvent(44, 0));
}

TEST(ScratchPad, WheelMovesZEvenWithoutAZParameterNamedAndOpensNoDialog)
{
    SPad p;
    // Switching z off does not stop the wheel, which still moves it below.
    p.pad.SetZEnabled(false);
    p.Mouse().OnMouseWheel(CWheelEvent(4));
    // Four notches of 1/40 each make 0.1. With Shift a notch is 1/400, so ten notches down take
    // off 0.025.
    EXPECT_NEAR(0.1, p.z.Value(), 1e-9);
    p.Mouse().OnMouseWheel(CWheelEvent(-10, kShift));
    EXPECT_NEAR(0.075, p.z.Value(), 1e-9);
    // Each wheel event is a complete gesture of its own, whatever its number of notches.
    EXPECT_EQ(2, p.z.begins.count);
    EXPECT_EQ(2, p.z.ends.count);
    EXPECT_FALSE(p.pad.GetZControl().IsFineMode());

    // Discrete z: one position per notch.
    p.pad.GetZControl().SetPositionsCount(5);
    p.Mouse().OnMouseWheel(CWheelEvent(1));
    // Five positions lie 0.25 apart. From 0.075, nearest to position 0, one notch reaches the
    // next.
    EXPECT_NEAR(0.25, p.z.Value(), 1e-9);

    p.Mouse().OnLeftDoubleClick(CMouseEvent(10, 10));
    EXPECT_EQ(nullptr, p.pad.GetMouseControl().GetFineEditDialog());
    p.Key(GUI::KeyCharacter, 'e');
    EXPECT_EQ(nullptr, p.pad.GetKeyboardControl().GetFineEditDialog());
}

TEST(ScratchPad, ResetClickResetsAllThreeInsideOneGestureEach)
{
    struct SCase
    {
        int32_t resetKey;
        uint32_t modifiers;
        bool resets;
    };
    // The reset key 0 answers to Option and 2 to Control; the other modifier starts a plain drag.
    for (const SCase& c : {SCase{0, kOption, true}, SCase{0, kControl, false}, SCase{2, kControl, true},
                           SCase{2, kOption, false}})
    {
        SPad p;
        p.pad.SetResetModifierKey(c.resetKey);
        p.x.param.SetValue(0.9);
        p.y.param.SetValue(0.1);
        p.z.param.SetValue(0.2);
        p.Mouse().OnLeftButtonDown(CMouseEvent(5, 5, true, c.modifiers));
        EXPECT_EQ(c.resets ? 0.5 : 0.9, p.x.Value()) << c.resetKey << " " << c.modifiers;
        EXPECT_EQ(c.resets ? 0.5 : 0.1, p.y.Value());
        EXPECT_EQ(c.resets ? 0.5 : 0.2, p.z.Value());
        EXPECT_EQ(c.resets, !p.pad.GetMouseControl().IsDragging());
        p.Mouse().OnLeftButtonUp(CMouseEvent(5, 5, false, c.modifiers));
        // x and y hear one gesture in both cases, from the reset or from the drag. Only z tells
        // them apart, since a drag leaves it alone.
        for (SParam* axis : {&p.x, &p.y})
        {
            EXPECT_EQ(1, axis->begins.count);
            EXPECT_EQ(1, axis->ends.count);
        }
        EXPECT_EQ(c.resets ? 1 : 0, p.z.begins.count);
        EXPECT_EQ(c.resets ? 1 : 0, p.z.ends.count);
    }

    // The right button resets too, from press to release.
    SPad p;
    p.x.param.SetValue(0.9);
    p.Mouse().OnRightButtonDown(CMouseEvent(5, 5));
    EXPECT_EQ(0.5, p.x.Value());
    // The value is reset on the press, but the gesture stays open until the button is released.
    EXPECT_EQ(0, p.x.ends.count);
    p.Mouse().OnRightButtonUp(CMouseEvent(5, 5));
    EXPECT_EQ(1, p.x.ends.count);
    EXPECT_EQ(1, p.z.ends.count);
}

TEST(ScratchPad, KeysStepEachAxis)
{
    struct SCase
    {
        int32_t code, character;
        uint32_t modifiers;
        int32_t repeat;
        double dx, dy, dz;
    };
    // One key press moves as far as one pixel of dragging: the range divided by 40.
    const double step = 1.0 / 40;
    const SCase cases[] = {
        {GUI::KeyRight, -1, 0, 1, step, 0, 0},
        {GUI::KeyLeft, -1, 0, 3, -3 * step, 0, 0},
        {GUI::KeyUp, -1, 0, 1, 0, step, 0},
        {GUI::KeyDown, -1, 0, 1, 0, -step, 0},
        {GUI::KeyPageUp, -1, 0, 1, 0, 5 * step, 0},
        {GUI::KeyPageDown, -1, 0, 1, 0, -5 * step, 0},
        {GUI::KeyCharacter, '+', 0, 1, 0, 0, step},
        {GUI::KeyCharacter, '-', 0, 2, 0, 0, -2 * step},
        {GUI::KeyRight, -1, kShift, 1, step / 10, 0, 0},
    };
    for (const SCase& c : cases)
    {
        SPad p;
        // Starting in the middle leaves room both ways; the largest move here is 5 / 40 = 0.125,
        // so no case runs into an end.
        p.x.param.SetValue(0.5);
        p.y.param.SetValue(0.5);
        p.z.param.SetValue(0.5);
        p.Key(c.code, c.character, c.modifiers, c.repeat);
        EXPECT_NEAR(0.5 + c.dx, p.x.Value(), 1e-9) << c.code << " " << c.character;
        EXPECT_NEAR(0.5 + c.dy, p.y.Value(), 1e-9) << c.code << " " << c.character;
        EXPECT_NEAR(0.5 + c.dz, p.z.Value(), 1e-9) << c.code << " " << c.character;
        // The key's gesture closes on release.
        for (SParam* axis : {&p.x, &p.y, &p.z})
            EXPECT_EQ(axis->begins.count, axis->ends.count);
    }

    // "+" raises the value also on a reversed z (the position goes down); "D" resets all three without gestures; other keys go to the parent.
    SPad p;
    p.z.param.SetValue(0.5);
    p.pad.GetZControl().SetReverse(true);
    p.Key(GUI::KeyCharacter, '+');
    EXPECT_NEAR(0.5 + step, p.z.Value(), 1e-9);
    // On a reversed axis the position is 1 less the value, so it falls by the step that the value
    // rises.
    EXPECT_NEAR(0.5 - step, p.pad.GetZControl().GetPosition(), 1e-9);
    p.x.param.SetValue(1.0);
    // Taken as a base, so that only the begin caused by the next key is counted.
    const int begins = p.x.begins.count;
    p.Keys().OnKeyDown(CKeyEvent(GUI::KeyCharacter, 'd'));
    EXPECT_EQ(0.5, p.x.Value());
    // The reset by key is the user's gesture, as the reset click: the host and the undo history hear it.
    EXPECT_EQ(begins + 1, p.x.begins.count);
    // The reset closes its gesture within the key press; the parameter is free before the key
    // comes up.
    EXPECT_FALSE(p.x.param.IsCaptured());
    p.Keys().OnKeyUp(CKeyEvent(GUI::KeyCharacter, 'd'));
    EXPECT_FALSE(p.Keys().WantsKey(CKeyEvent(GUI::KeyCharacter, 'q')));
    EXPECT_FALSE(p.Keys().WantsKey(CKeyEvent(GUI::KeyReturn)));
}

TEST(ScratchPad, PixelRangesAreSharedByBothHandlersAndRounded)
{
    SPad p;
    EXPECT_EQ(40, p.pad.GetXPixelRange());
    p.pad.SetXPixelRange(100);
    p.pad.SetYPixelRange(0);
    p.pad.SetZPixelRange(10);
    EXPECT_EQ(100, p.pad.GetXPixelRange());
    EXPECT_EQ(0, p.pad.GetYPixelRange());
    EXPECT_EQ(10, p.pad.GetZPixelRange());
    // A range of 0 leaves that axis alone.
    p.Mouse().OnLeftButtonDown(CMouseEvent(0, 50, true));
    p.Mouse().OnMouseDrag(CMouseEvent(50, 0, true));
    p.Mouse().OnLeftButtonUp(CMouseEvent(50, 0));
    // 50 px of a range of 100 make 0.5. The same 50 px upward change nothing in y, whose range is
    // 0.
    EXPECT_NEAR(0.5, p.x.Value(), 1e-9);
    EXPECT_EQ(0.0, p.y.Value());
    p.Key(GUI::KeyRight);
    // Keys use the same range as the mouse: one step is now 1 / 100.
    EXPECT_NEAR(0.51, p.x.Value(), 1e-9);
    p.Key(GUI::KeyUp);
    EXPECT_EQ(0.0, p.y.Value());
    p.Mouse().OnMouseWheel(CWheelEvent(1));
    // One notch of a range of 10 is 0.1.
    EXPECT_NEAR(0.1, p.z.Value(), 1e-9);

    // The pad takes the mouse everywhere inside its size and draws nothing.
    EXPECT_TRUE(p.pad.GetGraphics()->HitTest(Core::C2DPoint(199, 0)));
    EXPECT_TRUE(p.pad.GetGraphics()->IsTransparent());
}
