/*
 * Checks the viewer and the control that present a capture parameter as a position from 0 to 1.
 * The viewer follows the parameter's value, descriptor and gestures and turns them into position
 * and capture events; the control adds the way back by writing positions, resetting and opening
 * gestures. Two capture states run side by side: the control's own, and a mirror of the
 * parameter's, reached through GetParamCapture. Fine mode raises the number of positions to allow
 * smaller steps. Parameters are declared before the viewer or control bound to them and so outlive
 * it.
 */
#include <climits>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "datamodel/CaptureObjects.h"
#include "datamodel/ParamControl.h"
#include "datamodel/ParamViewer.h"
#include "tests/datamodel/DataModelTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::Controls;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CEventCounter;

namespace
{

// Gives the parameter a type and range, then a value. The descriptor goes in first, so that the
// value is stored under the new range. CopyValuesFrom replaces the fields together and raises a
// single change event.
void Configure(CCaptureParam& param, uint32_t type, double min, double max, double defaultValue, double value)
{
    param.GetInfo().CopyValuesFrom(CParamInfo(type, "p", "", "", nullptr, min, max, defaultValue));
    param.SetValue(value);
}

TEST(ParamViewer, FollowsValueDescriptorAndConfiguration)
{
    CCaptureParam param;
    Configure(param, kParamTypeReal, 0, 1, 0, 0.5);
    CBaseParamViewer viewer(&param);
    EXPECT_EQ(&param, viewer.GetParam());
    EXPECT_DOUBLE_EQ(0.5, viewer.GetPosition());

    CEventCounter moved(viewer.GetPositionChangedEvent());
    param.SetValue(0.25);
    EXPECT_DOUBLE_EQ(0.25, viewer.GetPosition());
    EXPECT_EQ(1, moved.count);
    // Writing the same value again leaves the position where it is, so no move is reported.
    param.SetValue(0.25);
    EXPECT_EQ(1, moved.count);

    // A wider range moves the position without any change of the value.
    param.GetInfo().SetMax(100);
    EXPECT_DOUBLE_EQ(0.25, param.GetValue());
    // 0.25 of 100 is position 0.0025; the viewer has to listen to the descriptor as well as to the
    // value.
    EXPECT_DOUBLE_EQ(0.0025, viewer.GetPosition());
    EXPECT_EQ(2, moved.count);

    viewer.SetReverse(true);
    // Reversing mirrors the position, 1 - 0.0025, and counts as a move.
    EXPECT_DOUBLE_EQ(0.9975, viewer.GetPosition());
    EXPECT_EQ(3, moved.count);

    // Values outside the shown window are held at its ends.
    viewer.SetReverse(false);
    viewer.SetZoom(4);
    viewer.SetOffset(1);
    // 0.0025 lies below the window that zoom 4 and offset 1 leave, so the position is held at 0.
    EXPECT_DOUBLE_EQ(0, viewer.GetPosition());
}

TEST(ParamViewer, MirrorsTheParameterGesture)
{
    CCaptureParam param;
    CBaseParamViewer viewer(&param);
    const Core::IConstCapture* mirror = viewer.GetParamCapture();
    // The counters sit on the mirror, not on the parameter, to show that the viewer passes both
    // events on.
    CEventCounter begin(mirror->GetBeginCaptureEventProvider());
    CEventCounter end(mirror->GetEndCaptureEventProvider());

    param.BeginCapture();
    EXPECT_TRUE(mirror->IsCaptured());
    EXPECT_FALSE(viewer.IsCaptured());  // the viewer's own gesture is only a control's
    param.EndCapture();
    EXPECT_FALSE(mirror->IsCaptured());
    EXPECT_EQ(1, begin.count);
    EXPECT_EQ(1, end.count);
}

TEST(ParamViewer, RebindingMovesEveryListener)
{
    CCaptureParam first;
    CCaptureParam second;
    Configure(first, kParamTypeReal, 0, 10, 0, 2);
    Configure(second, kParamTypeInteger, 0, 4, 0, 3);
    CBaseParamViewer viewer(&first);
    first.BeginCapture();
    EXPECT_TRUE(viewer.GetParamCapture()->IsCaptured());

    viewer.SetParam(&second);
    // An integer range 0..4 has five positions, and the value 3 sits at 3 / 4 = 0.75.
    EXPECT_EQ(5, viewer.GetPositionsCount());
    EXPECT_DOUBLE_EQ(0.75, viewer.GetPosition());
    // The gesture of the old parameter does not stay open on the mirror.
    EXPECT_FALSE(viewer.GetParamCapture()->IsCaptured());

    // Attached after the rebinding, so that a move caused by the new parameter is not counted.
    CEventCounter moved(viewer.GetPositionChangedEvent());
    // Value, descriptor and gesture of the old parameter are all touched, since a listener left
    // behind on one of them would go unnoticed otherwise.
    first.SetValue(9);
    first.GetInfo().SetMax(1000);
    first.EndCapture();
    first.BeginCapture();
    EXPECT_EQ(0, moved.count);
    EXPECT_FALSE(viewer.GetParamCapture()->IsCaptured());
    EXPECT_EQ(5, viewer.GetPositionsCount());

    viewer.SetParam(nullptr);
    EXPECT_EQ(nullptr, viewer.GetParam());
    second.SetValue(1);
    // Neither the unbinding nor the later change of the released parameter reports a move.
    EXPECT_EQ(0, moved.count);
}

TEST(ParamControl, SetPositionClampsAndConverts)
{
    // Positions outside 0..1 are clamped, then scaled and snapped to the type: 0.3 * 4 = 1.2
    // becomes 1, 0.7 * 4 = 2.8 becomes 3, and 0.6 switches a boolean on.
    const struct
    {
        uint32_t type;
        double max;
        double position;
        double value;
    } cases[] = {
        {kParamTypeReal, 10, 0.5, 5},  {kParamTypeReal, 10, 1.5, 10},   {kParamTypeReal, 10, -0.2, 0},
        {kParamTypeInteger, 4, 0.3, 1}, {kParamTypeInteger, 4, 0.7, 3}, {kParamTypeBoolean, 1, 0.6, 1},
    };
    for (const auto& c : cases)
    {
        CCaptureParam param;
        Configure(param, c.type, 0, c.max, 0, 0);
        CParamControl control(&param);
        control.SetPosition(c.position);
        EXPECT_DOUBLE_EQ(c.value, param.GetValue()) << "type " << c.type << " position " << c.position;
        EXPECT_FALSE(param.IsCaptured());  // writing opens no gesture
    }

    CCaptureParam param;
    Configure(param, kParamTypeReal, 0, 10, 0, 3);
    CParamControl control(&param);
    // Counting the set events shows that a NaN position is dropped before it reaches the
    // parameter; the unchanged value alone would not prove that.
    CEventCounter set(param.GetValueSetEventProvider());
    control.SetPosition(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(3, param.GetValue());
    EXPECT_EQ(0, set.count);
}

TEST(ParamControl, DisabledControlIgnoresWritesButNotGestures)
{
    CCaptureParam param;
    Configure(param, kParamTypeReal, 0, 10, 4, 7);
    CParamControl control(&param);
    CEventCounter enableChanged(control.GetEnableEventProvider());

    control.Enable(false);
    // The repeated call changes nothing and raises no second event.
    control.Enable(false);
    EXPECT_EQ(1, enableChanged.count);
    EXPECT_FALSE(control.IsEnabled());

    control.SetPosition(0.1);
    control.ResetToDefault();
    EXPECT_EQ(7, param.GetValue());

    // Begin and end pass even while disabled. If the end were blocked, a control disabled in the
    // middle of a drag would leave the parameter captured.
    control.BeginCapture();
    EXPECT_TRUE(param.IsCaptured());
    control.EndCapture();

    control.Enable(true);
    // The call that was ignored above now brings back the default of 4.
    control.ResetToDefault();
    EXPECT_EQ(4, param.GetValue());
}

TEST(ParamControl, GesturesDoNotNest)
{
    CCaptureParam param;
    CParamControl control(&param);
    CEventCounter controlBegin(control.GetBeginCaptureEventProvider());
    CEventCounter controlEnd(control.GetEndCaptureEventProvider());
    CEventCounter paramBegin(param.GetBeginCaptureEventProvider());
    CEventCounter paramEnd(param.GetEndCaptureEventProvider());

    control.EndCapture();  // nothing open
    control.BeginCapture();
    control.BeginCapture();
    EXPECT_TRUE(control.IsCaptured());
    EXPECT_TRUE(control.GetParamCapture()->IsCaptured());
    // Two begins make one gesture, so the first end closes it and the second finds nothing open.
    control.EndCapture();
    control.EndCapture();
    EXPECT_FALSE(control.IsCaptured());
    EXPECT_FALSE(param.IsCaptured());
    EXPECT_EQ(1, controlBegin.count);
    EXPECT_EQ(1, controlEnd.count);
    EXPECT_EQ(1, paramBegin.count);
    EXPECT_EQ(1, paramEnd.count);

    // Another editor's gesture on the parameter does not make the control captured.
    param.BeginCapture();
    EXPECT_FALSE(control.IsCaptured());
    // The control opens its own gesture, but the parameter is already captured by the other editor
    // and raises no further begin event. Its count stays at 2: one from the control's first
    // gesture, one from that editor.
    control.BeginCapture();
    EXPECT_EQ(2, controlBegin.count);
    EXPECT_EQ(2, paramBegin.count);
}

TEST(ParamControl, OpenGestureIsClosedOnRebindAndDestruction)
{
    CCaptureParam first;
    CCaptureParam second;
    CEventCounter firstEnd(first.GetEndCaptureEventProvider());
    CEventCounter secondEnd(second.GetEndCaptureEventProvider());
    {
        CParamControl control(&first);
        control.BeginCapture();
        // The gesture has to end on the first parameter as part of the move; afterwards the
        // control no longer refers to it and could not close it.
        control.Connect(second);
        EXPECT_EQ(&second, control.GetParam());
        EXPECT_FALSE(first.IsCaptured());
        EXPECT_EQ(1, firstEnd.count);
        EXPECT_FALSE(control.IsCaptured());

        control.BeginCapture();
        EXPECT_TRUE(second.IsCaptured());
    }
    // The control went out of scope with its gesture open, and its destructor ended it.
    EXPECT_FALSE(second.IsCaptured());
    EXPECT_EQ(1, secondEnd.count);
}

TEST(ParamControl, FineModeMultipliesThePositions)
{
    // With the ratio of 10, n positions become (n - 1) * 10 + 1: 11 gives 101, and 1 stays 1. Five
    // positions on the integers 0..4 have nothing between them, and INT_MAX / 2 would overflow an
    // int when multiplied, so both refuse the mode.
    const struct
    {
        uint32_t type;
        double max;
        int count;      // set before entering
        int fineCount;  // while in fine mode
        bool fine;      // fine mode after entering
    } cases[] = {
        {kParamTypeReal, 10, 11, 101, true},
        {kParamTypeReal, 10, -1, -1, true},  // continuous: only the flag
        {kParamTypeReal, 10, 1, 1, true},
        {kParamTypeInteger, 4, 5, 5, false},  // cannot grow
        {kParamTypeReal, 10, INT_MAX / 2, INT_MAX / 2, false},
    };
    for (const auto& c : cases)
    {
        CCaptureParam param;
        Configure(param, c.type, 0, c.max, 0, 0);
        CParamControl control(&param);
        control.SetPositionsCount(c.count);
        control.SetFineMode(true);
        EXPECT_EQ(c.fine, control.IsFineMode()) << "count " << c.count;
        EXPECT_EQ(c.fineCount, control.GetPositionsCount()) << "count " << c.count;
        control.SetFineMode(false);
        EXPECT_FALSE(control.IsFineMode());
        // Leaving brings back the count set before, also where fine mode was refused.
        EXPECT_EQ(c.count, control.GetPositionsCount()) << "count " << c.count;
    }
}

TEST(ParamControl, FineModeRefinesWritesAndLeavingSnapsThePositionBack)
{
    CCaptureParam param;
    Configure(param, kParamTypeReal, 0, 10, 0, 0);
    CParamControl control(&param);
    control.SetPositionsCount(11);
    // Eleven positions lie 0.1 apart, so 0.43 snaps to 0.4 and writes 4. Fine mode has 101
    // positions, 0.01 apart, and takes 0.43 as it is.
    control.SetPosition(0.43);
    EXPECT_DOUBLE_EQ(4, param.GetValue());

    CEventCounter changed(control.GetConfigChangedEvent());
    control.SetFineMode(true);
    EXPECT_EQ(1, changed.count);
    control.SetPosition(0.43);
    EXPECT_DOUBLE_EQ(4.3, param.GetValue());
    EXPECT_DOUBLE_EQ(0.43, control.GetPosition());

    control.SetFineMode(false);
    EXPECT_EQ(1, changed.count);  // leaving does not notify a configuration change
    // Back on the coarse grid the nearest position to 0.43 is 0.4.
    EXPECT_DOUBLE_EQ(0.4, control.GetPosition());
}

TEST(ParamControl, FineRatio)
{
    CCaptureParam param;
    Configure(param, kParamTypeReal, 0, 10, 0, 0);
    CParamControl control(&param);
    EXPECT_EQ(10, control.GetFineRatio());
    EXPECT_EQ(5, control.GetStepValue());

    // Zero would leave no positions to multiply, so the ratio is raised to 1.
    control.SetFineRatio(0);
    EXPECT_EQ(1, control.GetFineRatio());

    control.SetPositionsCount(11);
    control.SetFineRatio(4);
    control.SetFineMode(true);
    EXPECT_EQ(41, control.GetPositionsCount());
    // A new ratio in fine mode applies at once.
    control.SetFineRatio(2);
    EXPECT_TRUE(control.IsFineMode());
    // Worked out from the 11 set before fine mode, not from the 41 in force: (11 - 1) * 2 + 1 =
    // 21. Multiplying the current count would let it grow with repeated changes of the ratio.
    EXPECT_EQ(21, control.GetPositionsCount());
    control.SetFineMode(false);
    EXPECT_EQ(11, control.GetPositionsCount());
}

TEST(ParamControl, BeginParamCaptureMarksTheMirrorUntilTheParameterEnds)
{
    CCaptureParam param;
    CParamControl control(&param);
    control.BeginParamCapture();
    EXPECT_TRUE(control.GetParamCapture()->IsCaptured());
    control.BeginParamCaptureAgain();
    EXPECT_TRUE(control.GetParamCapture()->IsCaptured());
    param.BeginCapture();
    // The mirror is cleared by the parameter's end event; no call on the control is needed.
    param.EndCapture();
    EXPECT_FALSE(control.GetParamCapture()->IsCaptured());
}

}  // namespace
