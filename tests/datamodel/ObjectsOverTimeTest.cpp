/*
 * Checks two recorders that sample a source on a timer tick: one turns a parameter into a curve
 * over time, the other a curve into a surface over time. The tests build a source and a stepped
 * clock, hand both to the recorder, move time on by hand and evaluate the result, where 0 stands
 * for the newest sample and negative positions are seconds before it. Clock, timers and source are
 * declared before the recorder, so they are still alive when it is destroyed and takes its tick
 * out.
 */
#include <gtest/gtest.h>

#include <memory>

#include "datamodel/CaptureObjects.h"
#include "datamodel/ObjectsOverTime.h"
#include "math/Constant.h"
#include "math/TFunction.h"
#include "tests/datamodel/DataModelTestSupport.h"
#include "tests/datamodel/LinkTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CEventCounter;
using Tarsk::DataModelTests::CRangedParam;
using Tarsk::DataModelTests::CSteppedTime;

namespace
{

TEST(CurveFromParamOverTime, ReadsTheSourcesDefaultBeforeTheFirstSample)
{
    CSteppedTime time;
    CRangedParam source(0, 1, 0.9);
    source.GetInfo().SetDefault(0.5);
    source.GetInfo().SetUnit("dB");
    // The source holds 0.9, but with no sample taken yet the curve answers the descriptor's
    // default of 0.5 at the three times asked.
    CCurveFromParamOverTime history(&source, &time.timers, &time.clock);
    for (double x : {-10.0, -2.5, 0.0})
        EXPECT_DOUBLE_EQ(0.5, history.GetValue().Evaluate(x));
    EXPECT_STREQ("dB", history.GetInfo().GetYInfo().GetUnit());
    EXPECT_EQ(&history.GetInfo(), &history.GetObjectInfo());
    EXPECT_FALSE(history.IsCaptured());
}

// The ring holds duration / period points, raised to a power of two: 5000 / 50 = 100 gives 128,
// and 5000 / 10 = 500 gives 512.
TEST(CurveFromParamOverTime, SizesItsHistoryFromDurationAndPeriod)
{
    CSteppedTime time;
    CRangedParam source(0, 1, 0);
    CCurveFromParamOverTime history(&source, &time.timers, &time.clock);
    EXPECT_EQ(50, history.GetRefreshTime());
    EXPECT_EQ(50, time.timers.GetOnlyPeriod());
    EXPECT_EQ(256, history.GetHistory().GetBufferSize());  // 10 s at 50 ms: 200 points

    history.SetDuration(5000);
    EXPECT_EQ(128, history.GetHistory().GetBufferSize());
    // The axis ends at 0 and reaches back by the duration in seconds, so 5000 ms puts its minimum
    // at -5.
    const IConstParamInfo& axis = history.GetInfo().GetXInfo();
    EXPECT_STREQ("time", axis.GetName());
    EXPECT_STREQ("s", axis.GetUnit());
    EXPECT_EQ(2u, axis.GetType());
    EXPECT_DOUBLE_EQ(-5.0, axis.GetMin());
    EXPECT_DOUBLE_EQ(0.0, axis.GetMax());
    EXPECT_DOUBLE_EQ(0.0, axis.GetDefault());

    history.SetRefreshTime(10);
    EXPECT_EQ(512, history.GetHistory().GetBufferSize());
    // The new period must reach the registered timer too; resizing the ring alone would leave the
    // sampling at 50 ms.
    EXPECT_EQ(10, time.timers.GetOnlyPeriod());
}

TEST(CurveFromParamOverTime, BadPeriodsAndDurationsStayBounded)
{
    CSteppedTime time;
    CRangedParam source(0, 1, 0);
    CCurveFromParamOverTime history(&source, &time.timers, &time.clock);
    // Zero and negative periods are raised to 1 ms, in the getter as well as in the timer.
    for (int32_t period : {0, -50})
    {
        history.SetRefreshTime(period);
        EXPECT_EQ(1, history.GetRefreshTime());
        EXPECT_EQ(1, time.timers.GetOnlyPeriod());
    }
    history.SetDuration(-100);
    EXPECT_DOUBLE_EQ(0.0, history.GetInfo().GetXInfo().GetMin());
    EXPECT_GE(history.GetHistory().GetBufferSize(), 1);
    // At the 1 ms period left by the loop this asks for two billion points; the ring is held to 1
    // << 20 instead.
    history.SetDuration(2000000000);
    EXPECT_LE(history.GetHistory().GetBufferSize(), 1 << 20);
    // Changing the period has to replace the tick, not add another one beside it.
    EXPECT_EQ(1, time.timers.GetTimersCount());
}

TEST(CurveFromParamOverTime, SamplesOnEveryTickWithItsTime)
{
    CSteppedTime time;
    CRangedParam source(0, 1, 0);
    CCurveFromParamOverTime history(&source, &time.timers, &time.clock);
    CEventCounter changed(history.GetValueChangedEventProvider());

    // The ticks at 0.05 s and 0.1 s record 0 and 1. Reading 0.025 s back falls halfway between
    // them and gives 0.5, so values between samples are interpolated linearly.
    time.Advance(50);
    EXPECT_EQ(1, changed.count);
    source.SetValue(1);
    time.Advance(50);
    EXPECT_EQ(2, changed.count);
    EXPECT_EQ(2, history.GetHistory().GetPointsCount());
    EXPECT_DOUBLE_EQ(1.0, history.GetValue().Evaluate(0));
    EXPECT_NEAR(0.0, history.GetValue().Evaluate(-0.05), 1e-6);
    EXPECT_NEAR(0.5, history.GetValue().Evaluate(-0.025), 1e-5);

    // Paused: no samples, no notifications. Resumed: the times run on from construction.
    history.SetPaused(true);
    EXPECT_TRUE(history.IsPaused());
    // The clock runs on while paused, from 0.1 s to 0.3 s, so the next sample lands at 0.35 s.
    // That makes the gap of 0.25 s checked below.
    time.Advance(200);
    EXPECT_EQ(2, changed.count);
    EXPECT_EQ(2, history.GetHistory().GetPointsCount());
    history.SetPaused(false);
    source.SetValue(0);
    time.Advance(50);
    EXPECT_EQ(3, changed.count);
    // The newest point is 0.25 s after the one before it (at 0.1 s).
    EXPECT_DOUBLE_EQ(0.0, history.GetValue().Evaluate(0));
    EXPECT_NEAR(1.0, history.GetValue().Evaluate(-0.25), 1e-5);
    EXPECT_NEAR(0.5, history.GetValue().Evaluate(-0.125), 1e-5);
}

TEST(CurveFromParamOverTime, FollowsTheSourceDescriptorAndLetsGoOnDisconnect)
{
    CSteppedTime time;
    CRangedParam source(0, 1, 0.4);
    CRangedParam other(0, 1, 0.25);
    CCurveFromParamOverTime history(&source, &time.timers, &time.clock);
    // Changed after construction, so the recorder has to listen to the source's descriptor;
    // copying it once would not be enough.
    source.GetInfo().SetUnit("Hz");
    source.GetInfo().SetMax(20);
    EXPECT_STREQ("Hz", history.GetInfo().GetYInfo().GetUnit());
    EXPECT_DOUBLE_EQ(20.0, history.GetInfo().GetYInfo().GetMax());
    source.GetInfo().SetDefault(3);
    EXPECT_DOUBLE_EQ(3.0, history.GetValue().Evaluate(-1));

    CEventCounter changed(history.GetValueChangedEventProvider());
    // Nothing has been sampled here, and neither the disconnect nor the ticks after it raise the
    // event. Without a source the curve reads 0 rather than the former default of 3.
    history.Disconnect();
    EXPECT_EQ(nullptr, history.GetSource());
    EXPECT_DOUBLE_EQ(0.0, history.GetValue().Evaluate(-1));
    time.Advance(100);
    EXPECT_EQ(0, changed.count);
    // The last known axis texts stay, but later changes of the old source no longer arrive.
    source.GetInfo().SetUnit("s");
    EXPECT_STREQ("Hz", history.GetInfo().GetYInfo().GetUnit());

    history.SetSource(&other);
    time.Advance(50);
    EXPECT_DOUBLE_EQ(0.25, history.GetValue().Evaluate(0));
}

TEST(CurveFromParamOverTime, UnregistersItsTickWhenDestroyed)
{
    CSteppedTime time;
    CRangedParam source(0, 1, 0);
    // Held by pointer so that it can be destroyed while the timers live on.
    auto history = std::make_unique<CCurveFromParamOverTime>(&source, &time.timers, &time.clock);
    EXPECT_EQ(1, time.timers.GetTimersCount());
    history.reset();
    EXPECT_EQ(0, time.timers.GetTimersCount());
    // A tick still registered would call into the destroyed recorder here.
    time.Advance(100);
}

TEST(SurfaceFromCurveOverTime, RecordsTheCurvesShapes)
{
    CSteppedTime time;
    CCaptureCurve curve(Math::GetIdentity()->Clone(), 1);
    curve.GetInfo().GetXInfo().SetUnit("Hz");
    curve.GetInfo().GetYInfo().SetUnit("dB");
    curve.GetInfo().GetYInfo().SetDefault(-6);
    // The curve's axes move up by one: time becomes X, the curve's X becomes Y and its Y becomes
    // Z. The default of -6 read before the first sample is therefore that of the curve's Y.
    CCaptureSurfaceFromCurveOverTime history(&curve, &time.timers, &time.clock);
    EXPECT_EQ(100, history.GetRefreshTime());
    EXPECT_EQ(128, history.GetHistory().GetBufferSize());  // 10 s at 100 ms: 100 curves
    EXPECT_STREQ("time", history.GetInfo().GetXInfo().GetName());
    EXPECT_DOUBLE_EQ(-10.0, history.GetInfo().GetXInfo().GetMin());
    EXPECT_STREQ("Hz", history.GetInfo().GetYInfo().GetUnit());
    EXPECT_STREQ("dB", history.GetInfo().GetZInfo().GetUnit());
    EXPECT_DOUBLE_EQ(-6.0, history.GetValue().Evaluate(-5, 3));

    CEventCounter changed(history.GetValueChangedEventProvider());
    time.Advance(100);
    // The first tick has stored the identity, and changing the curve now must not alter that
    // sample: at 3 the newest curve gives 9, the one 0.1 s earlier still 3.
    curve.SetValue(*Math::GetSquare());
    time.Advance(100);
    EXPECT_EQ(2, changed.count);
    EXPECT_DOUBLE_EQ(9.0, history.GetValue().Evaluate(0, 3));
    EXPECT_NEAR(3.0, history.GetValue().Evaluate(-0.1, 3), 1e-5);

    // A new duration notifies; the axes follow the curve's descriptor.
    history.SetDuration(2000);
    EXPECT_EQ(3, changed.count);
    EXPECT_DOUBLE_EQ(-2.0, history.GetInfo().GetXInfo().GetMin());
    curve.GetInfo().GetYInfo().SetUnit("%");
    EXPECT_STREQ("%", history.GetInfo().GetZInfo().GetUnit());

    // With samples recorded, the disconnect notifies once; the ticks that follow add nothing.
    history.Disconnect();
    EXPECT_EQ(4, changed.count);
    EXPECT_DOUBLE_EQ(0.0, history.GetValue().Evaluate(-1, 3));
    time.Advance(300);
    EXPECT_EQ(4, changed.count);
}

// Connecting hands the recorder over to a new source: the samples of the old one are dropped, the ring
// keeps its size, and only the new source is recorded from then on.
TEST(ObjectsOverTime, ConnectDropsWhatWasRecordedOfThePreviousSource)
{
    CSteppedTime time;
    CRangedParam placeholder(0, 1, 0.5);
    CRangedParam source(0, 1, 0.25);
    CCurveFromParamOverTime curveHistory(&placeholder, &time.timers, &time.clock);
    CCaptureCurve firstCurve(new Math::CConstantFunction(7), 1);
    CCaptureCurve secondCurve(new Math::CConstantFunction(2), 1);
    CCaptureSurfaceFromCurveOverTime surfaceHistory(&firstCurve, &time.timers, &time.clock);
    // The curve recorder ticks at 50 ms and the surface recorder at 100 ms, so 100 ms leave two
    // samples in one and one in the other.
    time.Advance(100);
    ASSERT_EQ(2, curveHistory.GetHistory().GetPointsCount());
    ASSERT_EQ(1, surfaceHistory.GetHistory().GetPointsCount());
    const int32_t curveRing = curveHistory.GetHistory().GetBufferSize();
    const int32_t surfaceRing = surfaceHistory.GetHistory().GetBufferSize();

    CEventCounter curveChanged(curveHistory.GetValueChangedEventProvider());
    CEventCounter surfaceChanged(surfaceHistory.GetValueChangedEventProvider());
    Core::TIConnect<const DataModel::IConstCaptureParam>& curveConnect = curveHistory;
    Core::TIConnect<const DataModel::IConstCaptureCurve>& surfaceConnect = surfaceHistory;
    curveConnect.Connect(source);
    surfaceConnect.Connect(secondCurve);
    EXPECT_EQ(&source, curveHistory.GetSource());
    EXPECT_EQ(&secondCurve, surfaceHistory.GetSource());
    EXPECT_EQ(0, curveHistory.GetHistory().GetPointsCount());
    EXPECT_EQ(0, surfaceHistory.GetHistory().GetPointsCount());
    EXPECT_EQ(curveRing, curveHistory.GetHistory().GetBufferSize());
    EXPECT_EQ(surfaceRing, surfaceHistory.GetHistory().GetBufferSize());
    // At least one event is required; how many a handover raises is left open.
    EXPECT_GE(curveChanged.count, 1);
    EXPECT_GE(surfaceChanged.count, 1);
    // Before the first sample of the new source, the curve reads its default, not the old samples.
    EXPECT_DOUBLE_EQ(0.0, curveHistory.GetValue().Evaluate(-0.05));

    // The old source changes as well: a link left on it would let this 1 show up in the samples.
    placeholder.SetValue(1);
    time.Advance(100);
    EXPECT_DOUBLE_EQ(0.25, curveHistory.GetValue().Evaluate(0));
    // Lies between the two new samples, both 0.25; a leftover of the old source would pull it away
    // from that.
    EXPECT_NEAR(0.25, curveHistory.GetValue().Evaluate(-0.025), 1e-6);
    EXPECT_DOUBLE_EQ(2.0, surfaceHistory.GetValue().Evaluate(0, 1));
}

}  // namespace
