/*
 * Moves parameters through a time link and through an animation while the test advances the time
 * by hand, and checks which values reach the target, when they do, and when gestures end. With the
 * defaults seen here a move takes 250 ms and is refreshed each 50 ms, so a way of 1 is covered in
 * five steps of 0.2. The tests declare the time first, then the parameters, then the link or
 * animation, so the object that holds pointers to the others is destroyed before them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/Command.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/CaptureParamAnimation.h"
#include "datamodel/CaptureParamTimeLink.h"
#include "tests/datamodel/DataModelTestSupport.h"
#include "tests/datamodel/LinkTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CEventCounter;
using Tarsk::DataModelTests::CRangedParam;
using Tarsk::DataModelTests::CSteppedTime;
using Tarsk::DataModel::ICaptureParam;

namespace
{

// Records every value a parameter takes.
class CValueRecorder
{
public:
    // The parameter must outlive the recorder, whose destructor still uses it to take the listener
    // off.
    explicit CValueRecorder(ICaptureParam& param) : m_param(param), m_listener(this, &CValueRecorder::OnChanged)
    {
        param.GetValueChangedEventProvider()->AddListener(m_listener);
    }
    ~CValueRecorder() { m_param.GetValueChangedEventProvider()->RemoveAllListeners(&m_listener); }

    std::vector<double> values;

private:
    void OnChanged() { values.push_back(m_param.GetValue()); }

    ICaptureParam& m_param;
    Core::TCommand<CValueRecorder> m_listener;
};

TEST(ParamTimeLink, GlidesToTheSourceOverTheDuration)
{
    CSteppedTime time;
    CRangedParam source(0, 1, 0);
    CRangedParam target(0, 1, 0);
    CCaptureParamTimeLink link(&time.timers, &source, &target, &time.clock);
    EXPECT_EQ(50, link.GetRefreshTime());
    EXPECT_EQ(50, time.timers.GetOnlyPeriod());
    link.Enable(true);
    // Created after Enable, so the list holds just what the moves below write.
    CValueRecorder recorder(target);

    // A change of the source merely starts the run; the first write waits for a refresh tick.
    source.SetValue(1);
    EXPECT_TRUE(recorder.values.empty());
    time.Advance(250);
    ASSERT_EQ(5u, recorder.values.size());
    const double expected[] = {0.2, 0.4, 0.6, 0.8, 1.0};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(expected[i], recorder.values[i], 1e-12) << i;
    EXPECT_FALSE(link.IsRunning());

    // Nothing is written after the end is reached.
    time.Advance(500);
    EXPECT_EQ(5u, recorder.values.size());

    // A new change during a run starts again from where the target stands.
    source.SetValue(0);
    // Two of five steps back from 1: 1 - 2 * 0.2 = 0.6.
    time.Advance(100);
    EXPECT_NEAR(0.6, target.GetValue(), 1e-12);
    // The source now stands where the target already is, so there is no way left to go and the run
    // ends.
    source.SetValue(0.6);
    EXPECT_FALSE(link.IsRunning());
    time.Advance(100);
    EXPECT_NEAR(0.6, target.GetValue(), 1e-12);
}

TEST(ParamTimeLink, DurationZeroMovesAtOnce)
{
    CSteppedTime time;
    CRangedParam source(0, 1, 0);
    CRangedParam target(0, 1, 0);
    CCaptureParamTimeLink link(&time.timers, &source, &target, &time.clock);
    link.SetDuration(0);
    link.Enable(true);
    // No time is advanced here: the target must be written within this call.
    source.SetValue(0.7);
    EXPECT_DOUBLE_EQ(0.7, target.GetValue());
    EXPECT_FALSE(link.IsRunning());
}

TEST(ParamTimeLink, ShorteningTheDurationToZeroJumpsToTheEnd)
{
    CSteppedTime time;
    CRangedParam source(0, 1, 0);
    CRangedParam target(0, 1, 0);
    CCaptureParamTimeLink link(&time.timers, &source, &target, &time.clock);
    link.Enable(true);
    source.SetValue(1);
    time.Advance(50);
    EXPECT_NEAR(0.2, target.GetValue(), 1e-12);
    // The elapsed 50 ms now exceed the duration, so the rest of the way is written within this
    // call, without a tick.
    link.SetDuration(0);
    EXPECT_DOUBLE_EQ(1.0, target.GetValue());
    EXPECT_FALSE(link.IsRunning());

    // Paused, it does not jump.
    link.SetDuration(250);
    source.SetValue(0);
    // One step down from 1 gives 0.8, the value that must survive the change of duration during
    // the pause.
    time.Advance(50);
    link.Pause(true);
    link.SetDuration(0);
    EXPECT_NEAR(0.8, target.GetValue(), 1e-12);
}

// The source's gesture is over before the target has moved at all. The link therefore holds the
// target's gesture open until the last write, so that the whole glide lies inside one begin and
// end.
TEST(ParamTimeLink, TheTargetsGestureEndsWithTheMoveExactlyOnce)
{
    CSteppedTime time;
    CRangedParam source(0, 1, 0);
    CRangedParam target(0, 1, 0);
    CCaptureParamTimeLink link(&time.timers, &source, &target, &time.clock);
    link.Enable(true);
    CEventCounter begun(target.GetBeginCaptureEventProvider());
    CEventCounter ended(target.GetEndCaptureEventProvider());

    source.BeginCapture();
    source.SetValue(1);
    source.EndCapture();
    EXPECT_TRUE(target.IsCaptured());
    // Four of five steps are done, so the gesture is still open; the next 50 ms bring the last
    // write and the end.
    time.Advance(200);
    EXPECT_TRUE(target.IsCaptured());
    time.Advance(50);
    EXPECT_FALSE(target.IsCaptured());
    // Further ticks must not send a second end.
    time.Advance(100);
    EXPECT_EQ(1, begun.count);
    EXPECT_EQ(1, ended.count);

    // Without a move the end follows at once.
    source.BeginCapture();
    source.EndCapture();
    EXPECT_FALSE(target.IsCaptured());
    EXPECT_EQ(2, ended.count);
}

TEST(ParamTimeLink, AGestureStaysOpenWhenTheSourceBeginsAgainDuringTheMove)
{
    CSteppedTime time;
    CRangedParam source(0, 1, 0);
    CRangedParam target(0, 1, 0);
    CCaptureParamTimeLink link(&time.timers, &source, &target, &time.clock);
    link.Enable(true);
    source.BeginCapture();
    source.SetValue(1);
    source.EndCapture();
    time.Advance(100);
    // The move ends at 250 ms, but the source is held again by then, so the end of the move must
    // not close the target's gesture. With no move left, the source's own end closes it at once.
    source.BeginCapture();
    time.Advance(200);
    EXPECT_TRUE(target.IsCaptured());
    source.EndCapture();
    EXPECT_FALSE(target.IsCaptured());
}

// The target stops at 0.5 and can never equal the source's 1. A run that waited for equality would
// go on for good and keep the gesture open.
TEST(ParamTimeLink, AClampingTargetEndsItsMoveAndItsGesture)
{
    CSteppedTime time;
    CRangedParam source(0, 1, 0);
    CRangedParam target(0, 0.5, 0);
    CCaptureParamTimeLink link(&time.timers, &source, &target, &time.clock);
    link.Enable(true);
    CValueRecorder recorder(target);
    source.BeginCapture();
    source.SetValue(1);
    source.EndCapture();
    time.Advance(250);
    EXPECT_DOUBLE_EQ(0.5, target.GetValue());
    EXPECT_FALSE(link.IsRunning());
    EXPECT_FALSE(target.IsCaptured());
    // The count is taken from the run itself, as clamped steps may not each raise a change; what
    // matters is that it stops growing.
    const size_t written = recorder.values.size();
    time.Advance(250);
    EXPECT_EQ(written, recorder.values.size());
}

TEST(ParamTimeLink, DisablingOrDestroyingDuringAMoveClosesTheGesture)
{
    CSteppedTime time;
    CRangedParam source(0, 1, 0);
    CRangedParam target(0, 1, 0);
    CEventCounter ended(target.GetEndCaptureEventProvider());
    auto link = std::make_unique<CCaptureParamTimeLink>(&time.timers, &source, &target, &time.clock);
    link->Enable(true);
    source.BeginCapture();
    source.SetValue(1);
    source.EndCapture();
    time.Advance(50);
    // The source has already ended its gesture, so no later event would close the target's;
    // disabling has to do it.
    link->Enable(false);
    EXPECT_FALSE(target.IsCaptured());
    time.Advance(300);
    EXPECT_EQ(1, ended.count);

    link->Enable(true);
    source.BeginCapture();
    source.SetValue(0);
    time.Advance(50);
    // Destroyed in the middle of a move with the source still held: the link must close the
    // target's gesture and give its timer back.
    link.reset();
    EXPECT_FALSE(target.IsCaptured());
    EXPECT_EQ(2, ended.count);
    EXPECT_EQ(0, time.timers.GetTimersCount());
    // Raises the source's event once more with the link gone, which needs the link to have removed
    // its listeners.
    source.EndCapture();
}

TEST(ParamTimeLink, ARefreshTimeOfZeroOrBelowBecomesTheShortestPeriod)
{
    CSteppedTime time;
    // Source and target may be null; the timer exists all the same.
    CCaptureParamTimeLink link(&time.timers, nullptr, nullptr, &time.clock);
    for (int32_t period : {0, -20})
    {
        link.SetRefreshTime(period);
        EXPECT_EQ(DataModel::kMinimumRefreshTime, link.GetRefreshTime());
        EXPECT_EQ(DataModel::kMinimumRefreshTime, time.timers.GetOnlyPeriod());
    }
    link.SetRefreshTime(20);
    EXPECT_EQ(20, time.timers.GetOnlyPeriod());
    // Changing the period must not leave the earlier timer running beside the new one.
    EXPECT_EQ(1, time.timers.GetTimersCount());
}

TEST(ParamAnimation, WritesGlideWhileOutsideChangesAreMirroredAtOnce)
{
    CSteppedTime time;
    CRangedParam param(0, 1, 0.3);
    param.GetInfo().SetUnit("dB");
    CCaptureParamAnimation animation(&time.timers, &param, &time.clock);
    EXPECT_DOUBLE_EQ(0.3, animation.GetValue());
    EXPECT_STREQ("dB", animation.GetInfo().GetUnit());
    EXPECT_DOUBLE_EQ(1.0, animation.GetInfo().GetMax());

    // The animation reports the goal at once, while the parameter behind it is still on its way.
    animation.SetValue(0.9);
    EXPECT_DOUBLE_EQ(0.9, animation.GetValue());
    EXPECT_DOUBLE_EQ(0.3, param.GetValue());
    // Halfway the exact value depends on the ticks that have fallen so far, so just the bounds are
    // checked.
    time.Advance(125);
    EXPECT_GT(param.GetValue(), 0.3);
    EXPECT_LT(param.GetValue(), 0.9);
    EXPECT_DOUBLE_EQ(0.9, animation.GetValue());
    time.Advance(125);
    EXPECT_DOUBLE_EQ(0.9, param.GetValue());

    // A host change shows at once and starts no glide.
    param.SetValue(0.5);
    EXPECT_DOUBLE_EQ(0.5, animation.GetValue());
    // Longer than a whole glide, so a move started by mistake would show in the parameter.
    time.Advance(300);
    EXPECT_DOUBLE_EQ(0.5, param.GetValue());

    // The descriptor is followed.
    param.GetInfo().SetUnit("Hz");
    EXPECT_STREQ("Hz", animation.GetInfo().GetUnit());
}

TEST(ParamAnimation, WithoutAnimationWritesAreImmediate)
{
    CSteppedTime time;
    CRangedParam param(0, 1, 0);
    CCaptureParamAnimation animation(&time.timers, nullptr, &time.clock);
    animation.Connect(param);
    CEventCounter enableChanged(animation.GetEnableEventProvider());
    animation.Enable(false);
    EXPECT_EQ(1, enableChanged.count);
    animation.SetValue(0.4);
    EXPECT_DOUBLE_EQ(0.4, param.GetValue());

    // Back on, with a duration set in the meantime.
    animation.SetDuration(100);
    animation.Enable(true);
    animation.SetValue(0.8);
    // Half of 100 ms covers half the way from 0.4 to 0.8, which is 0.6.
    time.Advance(50);
    EXPECT_NEAR(0.6, param.GetValue(), 1e-12);
    time.Advance(50);
    EXPECT_DOUBLE_EQ(0.8, param.GetValue());
}

TEST(ParamAnimation, GesturesReachTheConnectedParameterAndAreClosedOnDisconnect)
{
    CSteppedTime time;
    CRangedParam param(0, 1, 0);
    CRangedParam other(0, 1, 0);
    CCaptureParamAnimation animation(&time.timers, &param, &time.clock);
    animation.BeginCapture();
    EXPECT_TRUE(animation.IsCaptured());
    EXPECT_TRUE(param.IsCaptured());
    animation.EndCapture();
    EXPECT_FALSE(param.IsCaptured());

    animation.BeginCapture();
    // Reconnecting during a gesture hands it over: the old parameter gets its end and the new one
    // a begin, so neither is left with an unmatched half.
    animation.Connect(other);
    EXPECT_FALSE(param.IsCaptured());
    EXPECT_TRUE(other.IsCaptured());
    animation.Disconnect();
    EXPECT_FALSE(other.IsCaptured());
    EXPECT_EQ(nullptr, animation.GetConnected());
    // The animation's own gesture is still open here and ends with nothing connected.
    animation.EndCapture();
}

}  // namespace
