/*
 * Checks that viewers and controls follow the string, curve or surface they are bound to, both in
 * the values they read and in the events they pass on. Each test binds a viewer, changes the model
 * object or the viewer's own settings, then compares readings and event counts. Counters are
 * attached after the viewer is built and are not reset, so an expected count is the running total
 * up to that point. Range setup sends events too, so it stays out of the parts that count.
 */
#include <gtest/gtest.h>

#include "datamodel/CaptureObjects.h"
#include "datamodel/CurveViewer.h"
#include "datamodel/StringViewer.h"
#include "datamodel/SurfaceViewer.h"
#include "math/TBinaryFunction.h"
#include "math/TFunction.h"
#include "tests/datamodel/DataModelTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::Controls;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CEventCounter;

namespace
{

// The two ends are set one after the other, so a viewer already bound to this descriptor passes
// through a half-updated range.
void SetInfoRange(IParamInfo& info, double min, double max)
{
    info.SetMin(min);
    info.SetMax(max);
}

TEST(StringViewer, FollowsTheStringAndNotifiesOnlyRealTextChanges)
{
    CCaptureString first("abc");
    // Same text as the first string but a different object, which separates a change of binding
    // from a change of text.
    CCaptureString same("abc");
    CCaptureString other("xyz");
    CCaptureString empty("");
    first.GetInfo().SetName("title");
    CBaseStringViewer viewer(&first);
    CEventCounter changed(viewer.GetValueChangedEventProvider());

    EXPECT_STREQ("abc", viewer.GetValue());
    EXPECT_STREQ("title", viewer.GetInfo().GetName());
    // Both accessors must lead to one and the same descriptor, not to equal copies.
    EXPECT_EQ(&viewer.GetInfo(), &viewer.GetObjectInfo());
    first.SetValue("def");
    EXPECT_EQ(1, changed.count);
    EXPECT_STREQ("def", viewer.GetValue());

    // Going back to "abc" is a real change and makes the count 2. Rebinding to another string that
    // also reads "abc" then adds nothing.
    first.SetValue("abc");
    viewer.SetString(&same);
    EXPECT_EQ(2, changed.count);  // only the set above
    viewer.SetString(&other);
    EXPECT_EQ(3, changed.count);
    EXPECT_STREQ("xyz", viewer.GetValue());

    // The viewer has moved on, so the string it left must no longer reach it and the count stays
    // at 3.
    first.SetValue("ignored");
    EXPECT_EQ(3, changed.count);

    // Unbound, the viewer reads as an empty string.
    viewer.SetString(nullptr);
    EXPECT_EQ(4, changed.count);
    EXPECT_STREQ("", viewer.GetValue());
    EXPECT_STREQ("", viewer.GetInfo().GetName());

    // A null text compares as "".
    empty.SetValue(nullptr);
    // The unbound viewer already read as an empty string, so this binding changes no text.
    viewer.SetString(&empty);
    EXPECT_EQ(4, changed.count);
    EXPECT_STREQ("", viewer.GetValue());
}

TEST(StringControl, WritesAndKeepsItsOwnGesture)
{
    CCaptureString text("a");
    CCaptureString next("b");
    CEventCounter textBegin(text.GetBeginCaptureEventProvider());
    CEventCounter textEnd(text.GetEndCaptureEventProvider());
    {
        CStringControl control(&text);
        // Declared after the control, so these counters are destroyed before the control whose
        // events they listen to.
        CEventCounter begin(control.GetBeginCaptureEventProvider());
        CEventCounter end(control.GetEndCaptureEventProvider());

        control.SetValue("typed");
        EXPECT_STREQ("typed", text.GetValue());
        EXPECT_STREQ("typed", control.GetValue());

        // Doubled calls must collapse into one begin and one end, on the control and on the string
        // alike.
        control.BeginCapture();
        control.BeginCapture();
        EXPECT_TRUE(control.IsCaptured());
        EXPECT_TRUE(text.IsCaptured());
        control.EndCapture();
        control.EndCapture();
        EXPECT_EQ(1, begin.count);
        EXPECT_EQ(1, end.count);
        EXPECT_EQ(1, textBegin.count);
        EXPECT_EQ(1, textEnd.count);

        // Another editor's gesture is not the control's.
        text.BeginCapture();
        EXPECT_FALSE(control.IsCaptured());
        text.EndCapture();

        // Rebinding closes the gesture the control opened.
        control.BeginCapture();
        control.Connect(next);
        EXPECT_FALSE(text.IsCaptured());
        // Three ends so far: the doubled gesture, the one made directly on the string, and the one
        // closed by rebinding.
        EXPECT_EQ(3, textEnd.count);
        control.SetValue("n");
        EXPECT_STREQ("n", next.GetValue());
        EXPECT_STREQ("typed", text.GetValue());

        // This gesture is left open on purpose: leaving the block destroys the control, which must
        // end the capture on the string that outlives it.
        control.BeginCapture();
        EXPECT_TRUE(next.IsCaptured());
    }
    EXPECT_FALSE(next.IsCaptured());
}

// The curve must be declared before the viewer, whose initializer takes its address. The ranges
// are set in the constructor body, when the viewer is already bound, so it has to pick them up as
// later changes.
struct SCurveFixture : public ::testing::Test
{
    SCurveFixture()
    {
        SetInfoRange(curve.GetInfo().GetXInfo(), 0, 1);
        SetInfoRange(curve.GetInfo().GetYInfo(), 0, 1);
    }

    CCaptureCurve curve;  // the identity
    CCurveViewer viewer{&curve};
};

using CurveViewer = SCurveFixture;

TEST_F(CurveViewer, MapsXPositionsToYPositionsThroughBothAxes)
{
    EXPECT_EQ(&curve, viewer.GetCurve());
    EXPECT_DOUBLE_EQ(0.3, viewer.GetYPosition(true, 0.3));
    // Reversing y mirrors the result inside 0 to 1, so 0.3 becomes 1 - 0.3 = 0.7.
    viewer.GetYConfig().SetReverse(true);
    EXPECT_DOUBLE_EQ(0.7, viewer.GetYPosition(true, 0.3));
    viewer.GetYConfig().SetReverse(false);

    // A steeper curve leaves the y axis unless clamped.
    curve.SetValue(*Math::GetSquare());
    // With x running from 0 to 2, position 0.4 is x = 0.8 and gives 0.64. Position 0.9 is x = 1.8
    // and gives 3.24, which the clamping call cuts to 1.
    SetInfoRange(curve.GetInfo().GetXInfo(), 0, 2);
    EXPECT_DOUBLE_EQ(0.64, viewer.GetYPosition(true, 0.4));
    EXPECT_DOUBLE_EQ(1, viewer.GetYPosition(true, 0.9));
    EXPECT_DOUBLE_EQ(3.24, viewer.GetYPosition(false, 0.9));
}

TEST_F(CurveViewer, RelaysChangesOfTheCurveAndTheConfigurations)
{
    CEventCounter changed(viewer.GetChangedEvent());
    CEventCounter configChanged(viewer.GetConfigChangedEvent());
    CEventCounter zoomChanged(viewer.GetZoomChangedEvent());
    CEventCounter begin(viewer.GetBeginCaptureEventProvider());
    CEventCounter end(viewer.GetEndCaptureEventProvider());

    // One zoom change raises all three events, because it is also a configuration change and a
    // change of the viewer.
    viewer.GetXConfig().SetZoom(2);
    EXPECT_EQ(1, zoomChanged.count);
    EXPECT_EQ(1, configChanged.count);
    EXPECT_EQ(1, changed.count);

    // A new curve value raises only the general event; the configuration count stays where it was.
    curve.SetValue(*Math::GetSquare());
    EXPECT_EQ(2, changed.count);
    EXPECT_EQ(1, configChanged.count);

    curve.GetInfo().GetYInfo().SetMax(5);  // an axis descriptor
    EXPECT_EQ(2, configChanged.count);
    EXPECT_EQ(3, changed.count);

    // The second call sets the value already held, so the pair adds one to each count, not two.
    viewer.SetVertical(true);
    viewer.SetVertical(true);
    EXPECT_TRUE(viewer.IsVertical());
    EXPECT_EQ(3, configChanged.count);
    EXPECT_EQ(4, changed.count);

    curve.BeginCapture();
    EXPECT_TRUE(viewer.IsCaptured());
    curve.EndCapture();
    EXPECT_FALSE(viewer.IsCaptured());
    EXPECT_EQ(1, begin.count);
    EXPECT_EQ(1, end.count);
}

TEST_F(CurveViewer, RebindingMovesListenersAndAxes)
{
    CCaptureCurve other;
    // An integer range from 0 to 4 has five values, which is where the five x positions below come
    // from.
    other.GetInfo().GetXInfo().CopyValuesFrom(CParamInfo(kParamTypeInteger, "x", "", "", nullptr, 0, 4, 0));
    SetInfoRange(other.GetInfo().GetYInfo(), 0, 4);
    {
        CCurveViewer rebound(&curve);
        CEventCounter changed(rebound.GetChangedEvent());
        rebound.Connect(other);
        EXPECT_EQ(&other, rebound.GetCurve());
        // How many events a rebind sends is left open; the total is kept so that later silence can
        // be checked against it.
        const int afterRebind = changed.count;
        EXPECT_GE(afterRebind, 1);
        EXPECT_EQ(5, rebound.GetXConfig().GetPositionsCount());
        // Position 0.3 on 0 to 4 is x = 1.2, which snaps to 1. The curve returns 1, a quarter of
        // the y range.
        EXPECT_DOUBLE_EQ(0.25, rebound.GetYPosition(true, 0.3));  // x snaps to 1

        curve.SetValue(*Math::GetSquare());
        curve.GetInfo().GetXInfo().SetMax(9);
        EXPECT_EQ(afterRebind, changed.count);

        // An explicit count replaces the five taken from the descriptor until the reset brings
        // them back.
        rebound.GetXConfig().SetPositionsCount(3);
        rebound.ResetPositionsCounts();
        EXPECT_EQ(5, rebound.GetXConfig().GetPositionsCount());
    }
}

TEST(SurfaceViewer, MapsPositionsThroughThreeAxesAndRelaysChanges)
{
    CCaptureSurface surface(Math::GetSum()->Clone(), 1);
    for (IParamInfo* axis : {&surface.GetInfo().GetXInfo(), &surface.GetInfo().GetYInfo(), &surface.GetInfo().GetZInfo()})
        SetInfoRange(*axis, 0, 1);
    CSurfaceViewer viewer(&surface);
    EXPECT_EQ(&surface, viewer.GetSurface());

    EXPECT_DOUBLE_EQ(0.5, viewer.GetZPosition(true, 0.2, 0.3));
    // The sum 0.4 + 0.8 = 1.2 lies above the z range, so clamping gives 1 and the unclamped call
    // keeps 1.2.
    EXPECT_DOUBLE_EQ(1, viewer.GetZPosition(true, 0.4, 0.8));
    EXPECT_DOUBLE_EQ(1.2, viewer.GetZPosition(false, 0.4, 0.8));
    // Reversed, the same point lands at 1 - 1.2 = -0.2, clamped to 0. The subtraction is inexact
    // in floating point, hence the tolerance.
    viewer.GetZConfig().SetReverse(true);
    EXPECT_DOUBLE_EQ(0, viewer.GetZPosition(true, 0.4, 0.8));
    EXPECT_NEAR(-0.2, viewer.GetZPosition(false, 0.4, 0.8), 1e-12);

    // Attached after the reversal above, so that change is not part of the counts.
    CEventCounter changed(viewer.GetChangedEvent());
    CEventCounter configChanged(viewer.GetConfigChangedEvent());
    CEventCounter zoomChanged(viewer.GetZoomChangedEvent());
    viewer.GetYConfig().SetZoom(3);
    EXPECT_EQ(1, zoomChanged.count);
    EXPECT_EQ(1, configChanged.count);
    EXPECT_EQ(1, changed.count);
    surface.SetValue(*Math::GetProduct());
    EXPECT_EQ(2, changed.count);
    surface.GetInfo().GetZInfo().SetMax(2);
    EXPECT_EQ(2, configChanged.count);
    EXPECT_EQ(3, changed.count);

    surface.BeginCapture();
    EXPECT_TRUE(viewer.IsCaptured());
    surface.EndCapture();

    // Without a surface the viewer must still answer, with 0 and not captured.
    CSurfaceViewer unbound(nullptr);
    EXPECT_EQ(0, unbound.GetZPosition(false, 0.5, 0.5));
    EXPECT_FALSE(unbound.IsCaptured());
}

}  // namespace
