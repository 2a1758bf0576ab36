/*
 * Checks the link that keeps two capture parameters in step: a value or gesture on one side is
 * carried to the other, and values may be normalised, shaped by a response curve, reversed or
 * shifted by a fixed difference on the way. The tests link two ranged parameters, enable the link,
 * move one side and read the other. When the sides disagree on enabling or resuming in plain mode,
 * the first one wins. The parameters are declared before the connection, which has to let go of
 * them while they still exist.
 */
#include <gtest/gtest.h>

#include <memory>

#include "datamodel/CaptureParamConnection.h"
#include "datamodel/ResponseCurves.h"
#include "tests/datamodel/DataModelTestSupport.h"
#include "tests/datamodel/LinkTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CEventCounter;
using Tarsk::DataModelTests::CRangedParam;

namespace
{

TEST(ParamConnection, EnablingPushesTheFirstIntoTheSecond)
{
    CRangedParam first(0, 1, 0.25);
    CRangedParam second(0, 1, 0.75);
    // The constructor takes the second parameter before the first; swapping them would turn round
    // which value wins on enabling. Until then both keep their own values.
    CCaptureParamConnection connection(&second, &first);
    EXPECT_EQ(&first, connection.GetFirstParam());
    EXPECT_DOUBLE_EQ(0.75, second.GetValue());
    CEventCounter enableChanged(connection.GetEnableEventProvider());
    connection.Enable(true);
    EXPECT_EQ(1, enableChanged.count);
    EXPECT_DOUBLE_EQ(0.25, second.GetValue());
    EXPECT_DOUBLE_EQ(0.25, first.GetValue());

    first.SetValue(0.5);
    EXPECT_DOUBLE_EQ(0.5, second.GetValue());
    second.SetValue(0.1);
    EXPECT_DOUBLE_EQ(0.1, first.GetValue());
}

TEST(ParamConnection, SkinOrderAttachesBothAndSynchronises)
{
    CRangedParam first(0, 1, 0.6);
    CRangedParam second(0, 1, 0);
    CCaptureParamConnection connection;
    // Enabled with nothing attached: the flag is kept, and the push happens as soon as both sides
    // are there.
    connection.Enable(true);
    connection.SetFirstParam(&first);
    EXPECT_DOUBLE_EQ(0.0, second.GetValue());
    connection.SetSecondParam(&second);
    EXPECT_TRUE(connection.IsEnabled());
    EXPECT_DOUBLE_EQ(0.6, second.GetValue());
}

TEST(ParamConnection, NormalisedBetweenRanges)
{
    CRangedParam first(0, 1, 0.25);
    CRangedParam second(0, 100, 0);
    CCaptureParamConnection connection(&second, &first);
    // The place in the range is carried, not the value: 0.25 of 0..1 becomes 25 of 0..100, and 50
    // comes back as 0.5.
    connection.SetNormalized(true);
    connection.Enable(true);
    EXPECT_DOUBLE_EQ(25.0, second.GetValue());
    second.SetValue(50);
    EXPECT_DOUBLE_EQ(0.5, first.GetValue());

    // The response curve maps in both directions.
    connection.SetResponseCurve(kResponseCurveSquare);
    // The first stands at 0.5 when the curve is set; its square, 0.25, is pushed at once and gives
    // 25.
    EXPECT_DOUBLE_EQ(25.0, second.GetValue());
}

TEST(ParamConnection, TheConstraintSendsAClampedValueBack)
{
    struct SCase
    {
        bool constrained;
        double first, second;
    };
    // Writing 1.5 to the first exceeds the second's maximum of 1. Constrained, the clamped 1 is
    // written back to the first; free, the first keeps 1.5 and the two differ.
    const SCase cases[] = {{true, 1.0, 1.0}, {false, 1.5, 1.0}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.constrained ? "constrained" : "free");
        CRangedParam first(0, 2, 0);
        CRangedParam second(0, 1, 0);
        CCaptureParamConnection connection(&second, &first);
        connection.SetConstrained(c.constrained);
        connection.Enable(true);
        first.SetValue(1.5);
        EXPECT_DOUBLE_EQ(c.first, first.GetValue());
        EXPECT_DOUBLE_EQ(c.second, second.GetValue());
    }
}

TEST(ParamConnection, DifferenceModeMovesBothByTheSameAmount)
{
    CRangedParam first(0, 100, 10);
    CRangedParam second(0, 100, 40);
    CCaptureParamConnection connection(&second, &first);
    connection.SetDiffMode(true);
    EXPECT_TRUE(connection.IsDiffMode());
    // Enabling keeps the gap of 30 instead of pushing the first. Then 15 on the first gives 45 on
    // the second, and 35 on the second gives 5 on the first.
    connection.Enable(true);
    EXPECT_DOUBLE_EQ(40.0, second.GetValue());
    first.SetValue(15);
    EXPECT_DOUBLE_EQ(45.0, second.GetValue());
    second.SetValue(35);
    EXPECT_DOUBLE_EQ(5.0, first.GetValue());

    // Switched off: the plain value at once.
    connection.SetDiffMode(false);
    EXPECT_DOUBLE_EQ(5.0, second.GetValue());
}

TEST(ParamConnection, ReversedMirrorsInBothDirections)
{
    CRangedParam first(0, 1, 0.2);
    CRangedParam second(0, 1, 0);
    CCaptureParamConnection connection(&second, &first);
    CEventCounter reverseChanged(connection.GetReverseChangedEventProvider());
    connection.Enable(true);
    // Set on a live connection, so the first is pushed again at once: 0.2 mirrored in 0..1 is 0.8,
    // and 0.6 goes back as 0.4.
    connection.SetReverse(true);
    EXPECT_EQ(1, reverseChanged.count);
    EXPECT_TRUE(connection.IsReverse());
    EXPECT_DOUBLE_EQ(0.8, second.GetValue());
    second.SetValue(0.6);
    EXPECT_DOUBLE_EQ(0.4, first.GetValue());
}

TEST(ParamConnection, GesturesTravelBothWaysAndAreClosedOnDisable)
{
    CRangedParam first(0, 1, 0);
    CRangedParam second(0, 1, 0);
    CEventCounter secondBegun(second.GetBeginCaptureEventProvider());
    CEventCounter secondEnded(second.GetEndCaptureEventProvider());
    // Held by pointer so that the tear-down can be tested while both parameters are still alive.
    auto connection = std::make_unique<CCaptureParamConnection>(&second, &first);
    connection->Enable(true);

    first.BeginCapture();
    EXPECT_TRUE(second.IsCaptured());
    first.EndCapture();
    EXPECT_FALSE(second.IsCaptured());

    second.BeginCapture();
    EXPECT_TRUE(first.IsCaptured());
    // The connection opened the gesture on the first, so disabling has to close it; otherwise the
    // first would stay captured with nobody left to end it.
    connection->Enable(false);
    EXPECT_FALSE(first.IsCaptured());
    EXPECT_TRUE(second.IsCaptured());  // the user's own gesture goes on
    second.EndCapture();

    // Enabled while the first is in a gesture: opened on the second; the tear-down closes it.
    first.BeginCapture();
    connection->Enable(true);
    EXPECT_TRUE(second.IsCaptured());
    connection.reset();
    EXPECT_FALSE(second.IsCaptured());
    EXPECT_TRUE(first.IsCaptured());
    // The second was captured three times: through the first, by itself and through the late
    // enabling. Equal counts show that no gesture was left open.
    EXPECT_EQ(secondBegun.count, secondEnded.count);
    first.EndCapture();
}

TEST(ParamConnection, DoesNotEndAGestureItDidNotOpen)
{
    CRangedParam first(0, 1, 0);
    CRangedParam second(0, 1, 0);
    CCaptureParamConnection connection(&second, &first);
    connection.Enable(true);
    second.BeginCapture();  // opens one on the first as well
    first.EndCapture();     // the connection did not open the second's gesture
    // Ending the copy on the first must not cut off the original, which its own user has still to
    // end.
    EXPECT_TRUE(second.IsCaptured());
    second.EndCapture();
}

TEST(ParamConnection, PausedValuesStayAndResumingPushesTheFirst)
{
    CRangedParam first(0, 1, 0.1);
    CRangedParam second(0, 1, 0);
    CCaptureParamConnection connection(&second, &first);
    connection.Enable(true);
    // The sides drift apart while paused, to 0.3 and 0.9. Resuming takes the first's value, so the
    // 0.9 is lost.
    connection.Pause(true);
    first.SetValue(0.3);
    second.SetValue(0.9);
    EXPECT_DOUBLE_EQ(0.3, first.GetValue());
    // Gestures still travel while paused.
    first.BeginCapture();
    EXPECT_TRUE(second.IsCaptured());
    first.EndCapture();
    connection.Pause(false);
    EXPECT_DOUBLE_EQ(0.3, second.GetValue());
}

TEST(ParamConnection, DisconnectDetachesBoth)
{
    CRangedParam first(0, 1, 0.1);
    CRangedParam second(0, 1, 0);
    CCaptureParamConnection connection(&second, &first);
    connection.Enable(true);
    connection.Disconnect();
    // The flag survives the detaching, so parameters attached later are linked without another
    // Enable, as in the skin order test.
    EXPECT_TRUE(connection.IsEnabled());
    EXPECT_EQ(nullptr, connection.GetFirstParam());
    EXPECT_EQ(nullptr, connection.GetSecondParam());
    first.SetValue(0.7);
    // 0.1 is what enabling pushed; the later 0.7 does not arrive.
    EXPECT_DOUBLE_EQ(0.1, second.GetValue());
}

}  // namespace
