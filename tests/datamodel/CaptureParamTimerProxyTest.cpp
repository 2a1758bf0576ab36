/*
 * Checks the proxies that publish a captured parameter's changes on timer ticks instead of at
 * once. A test changes the fixture's source, moves the manual timers by hand and compares the
 * logged "begin", "value" and "end" events with the expected order. Changes made on the source
 * show on a proxy at a later tick, 50 ms apart unless set otherwise, whereas edits made through
 * the writable proxy show immediately. The log is attached after the proxy is built, so it holds
 * only what is published from then on.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/EventProvider.h"
#include "datamodel/CaptureParamTimerProxy.h"
#include "datamodel/MTCaptureObjects.h"
#include "tests/datamodel/ThreadingTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CEventLog;
using Tarsk::DataModelTests::CManualTimerProvider;
using TLog = std::vector<std::string>;

namespace
{

class CaptureParamTimerProxyTest : public ::testing::Test
{
protected:
    CaptureParamTimerProxyTest()
    {
        // Range 0 to 100 with default 0. The upper end matters to the writable proxy test, where a
        // write of 250 has to come back as 100.
        CParamInfo info(kParamTypeReal, "level", "", "", nullptr, 0, 100, 0);
        source.GetInfo().CopyFrom(static_cast<const IConstParamInfo&>(info));
    }

    // The source changes without telling anybody.
    void SetSilently(double value)
    {
        // Notifications are switched off only around the write, so listeners miss this one change
        // and hear later ones again. The concrete provider class is needed to reach the switch.
        auto* event = dynamic_cast<Core::CEventProvider*>(source.GetValueChangedEventProvider());
        event->EnableNotifications(false);
        source.SetValue(value);
        event->EnableNotifications(true);
    }

    // Sums the listeners on the source's value, begin and end events, so a proxy registered once
    // on each gives 3 and a fully detached one gives 0.
    int ListenersOnSource()
    {
        auto count = [](Core::IEventProvider* provider) {
            return dynamic_cast<Core::CEventProvider*>(provider)->GetListenersCount();
        };
        return count(source.GetValueChangedEventProvider()) + count(source.GetBeginCaptureEventProvider()) +
               count(source.GetEndCaptureEventProvider());
    }

    // As fixture members, the timers and the source outlive the proxies, which are locals of the
    // test bodies and unregister from both when destroyed.
    CManualTimerProvider timers;
    CMTCaptureParam source{nullptr};
};

}  // namespace

TEST_F(CaptureParamTimerProxyTest, ManyChangesBetweenTicksGiveOneNotificationWithTheLastValue)
{
    CConstCaptureParamTimerProxy proxy(&source, &timers);
    CEventLog log(proxy);
    // Stops one step short of the 50 ms tick, so the ten changes below all wait for the same tick.
    timers.Advance(49);
    for (int i = 1; i <= 10; ++i)
        source.SetValue(i);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(proxy.GetValue(), 0.0);

    timers.Advance(1);
    EXPECT_EQ(log.entries, TLog({"value"}));
    EXPECT_EQ(proxy.GetValue(), 10.0);

    // Two more periods pass without a change, and neither tick may repeat the notification.
    timers.Advance(100);
    EXPECT_EQ(log.entries, TLog({"value"}));
}

TEST_F(CaptureParamTimerProxyTest, PollingDecidesWhatATickPublishes)
{
    // Without polling a tick publishes when the source has notified since the last one, so 0, 5, 0
    // gives one event although the value ends where it began. With polling the tick compares
    // values instead: 0, 5, 0 gives nothing, and the silent 42 is found.
    struct SCase
    {
        const char* what;
        bool polling;
        int notifications;
        double value;
    } cases[] = {
        {"changed and back", false, 1, 0},
        {"changed and back", true, 0, 0},
        {"silent change", false, 0, 0},
        {"silent change", true, 1, 42},
        {"no change", false, 0, 0},
        {"no change", true, 0, 0},
    };
    for (const auto& c : cases)
    {
        // Resets the source before the proxy exists, so that the 42 left by a silent row does not
        // count as a change in the next one.
        source.SetValue(0);
        CConstCaptureParamTimerProxy proxy(&source, &timers);
        proxy.SetPolling(c.polling);
        CEventLog log(proxy);
        const std::string what = c.what;
        if (what == "changed and back")
        {
            source.SetValue(5);
            source.SetValue(0);
        }
        else if (what == "silent change")
            SetSilently(42);
        timers.Advance(50);
        EXPECT_EQ(log.Count("value"), c.notifications) << c.what << (c.polling ? " polling" : "");
        EXPECT_EQ(proxy.GetValue(), c.value) << c.what << (c.polling ? " polling" : "");
    }
}

TEST_F(CaptureParamTimerProxyTest, GesturesArePublishedOnTicks)
{
    CConstCaptureParamTimerProxy proxy(&source, &timers);
    CEventLog log(proxy);

    // Begun and ended between two ticks: never seen.
    source.BeginCapture();
    // The value change is still published on the tick although the gesture around it is dropped.
    source.SetValue(1);
    source.EndCapture();
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"value"}));
    EXPECT_FALSE(proxy.IsCaptured());

    // Spanning a tick: begin before that tick's update, end after the next tick's update.
    log.Clear();
    source.BeginCapture();
    source.SetValue(2);
    EXPECT_FALSE(proxy.IsCaptured());
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"begin", "value"}));
    EXPECT_TRUE(proxy.IsCaptured());
    source.SetValue(3);
    // The value 3 and the end wait for the same tick. The value goes out first, so a listener
    // receives it while the gesture is still open.
    source.EndCapture();
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"begin", "value", "value", "end"}));
    EXPECT_FALSE(proxy.IsCaptured());
}

TEST_F(CaptureParamTimerProxyTest, AProxyOfACapturedSourceStartsCaptured)
{
    // The gesture is opened before the proxy is built. The proxy takes over the captured state
    // without sending a "begin", and only the later end is published.
    source.BeginCapture();
    CConstCaptureParamTimerProxy proxy(&source, &timers);
    CEventLog log(proxy);
    EXPECT_TRUE(proxy.IsCaptured());
    timers.Advance(50);
    EXPECT_TRUE(log.entries.empty());
    source.EndCapture();
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"end"}));
}

TEST_F(CaptureParamTimerProxyTest, PausedTicksChangeNothingUntilResumed)
{
    CConstCaptureParamTimerProxy proxy(&source, &timers);
    CEventLog log(proxy);
    proxy.SetPaused(true);
    EXPECT_TRUE(proxy.IsPaused());
    source.BeginCapture();
    source.SetValue(7);
    source.SetValue(8);
    // Four periods pass while paused. The refresh time still reads 50, so pausing does not show up
    // as a changed period.
    timers.Advance(200);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(proxy.GetValue(), 0.0);
    EXPECT_EQ(proxy.GetRefreshTime(), 50);

    // What happened during the pause is not lost: the next tick sends the begin and then a single
    // value event for 7 and 8, leaving the proxy at 8.
    proxy.SetPaused(false);
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"begin", "value"}));
    EXPECT_EQ(proxy.GetValue(), 8.0);
}

TEST_F(CaptureParamTimerProxyTest, SuspendedUpdatesStillRelayGestures)
{
    CConstCaptureParamTimerProxy proxy(&source, &timers);
    CEventLog log(proxy);
    // Holds back values only, unlike pausing, which holds back gestures too. The 4 stays pending
    // and is published on the first tick after updates are enabled again.
    proxy.EnableUpdate(false);
    source.BeginCapture();
    source.SetValue(4);
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"begin"}));
    EXPECT_EQ(proxy.GetValue(), 0.0);

    proxy.EnableUpdate(true);
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"begin", "value"}));
    EXPECT_EQ(proxy.GetValue(), 4.0);
}

TEST_F(CaptureParamTimerProxyTest, RefreshTimeReplacesTheTimer)
{
    CConstCaptureParamTimerProxy proxy(&source, &timers);
    EXPECT_EQ(timers.GetOnlyPeriod(), 50);
    proxy.SetRefreshTime(100);
    EXPECT_EQ(proxy.GetRefreshTime(), 100);
    EXPECT_EQ(timers.GetOnlyPeriod(), 100);

    CEventLog log(proxy);
    source.SetValue(1);
    // With the new period of 100 a tick at 50 would already have logged the value, so an empty log
    // at 99 shows that the old timer is gone.
    timers.Advance(99);
    EXPECT_TRUE(log.entries.empty());
    timers.Advance(1);
    EXPECT_EQ(log.entries, TLog({"value"}));
}

TEST_F(CaptureParamTimerProxyTest, WritableProxyPublishesItsOwnEditsAtOnceAndOnlyOnce)
{
    CCaptureParamTimerProxy proxy(&source, &timers);
    CEventLog log(proxy);

    proxy.BeginCapture();
    EXPECT_TRUE(source.IsCaptured());
    // The edit goes to the source and is announced before any tick. The tick that follows must not
    // announce the same change again when the source's own notification is taken up.
    proxy.SetValue(30);
    EXPECT_EQ(source.GetValue(), 30.0);
    EXPECT_EQ(log.entries, TLog({"begin", "value"}));
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"begin", "value"}));

    // The source constrains or ignores what it is given; the proxy shows what the source holds.
    proxy.SetValue(250);
    EXPECT_EQ(proxy.GetValue(), 100.0);
    proxy.SetValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(proxy.GetValue(), 100.0);
    // Of these three writes only 250 changes the held value, from 30 to 100. NaN leaves it at 100
    // and the last write equals it, so the log gains one entry.
    proxy.SetValue(100);
    EXPECT_EQ(log.entries, TLog({"begin", "value", "value"}));

    proxy.EndCapture();
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"begin", "value", "value", "end"}));
    EXPECT_FALSE(source.IsCaptured());
}

TEST_F(CaptureParamTimerProxyTest, WritingAStaleProxyNotifiesEvenWithoutAChange)
{
    CCaptureParamTimerProxy proxy(&source, &timers);
    CEventLog log(proxy);
    // The proxy still shows 0 while the source holds 9. Writing 0 brings the source back to what
    // the proxy shows, yet the write is announced, and the pending change is used up so that the
    // next tick adds nothing.
    source.SetValue(9);
    proxy.SetValue(0);
    EXPECT_EQ(log.entries, TLog({"value"}));
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"value"}));
}

TEST_F(CaptureParamTimerProxyTest, TearDownLeavesNothingRegistered)
{
    {
        CCaptureParamTimerProxy proxy(&source, &timers);
        // Changing the period swaps the timer, so the count below would be 2 if the first one
        // stayed registered.
        proxy.SetRefreshTime(20);
        EXPECT_EQ(ListenersOnSource(), 3);
        EXPECT_EQ(timers.GetTimersCount(), 1);
    }
    EXPECT_EQ(ListenersOnSource(), 0);
    EXPECT_EQ(timers.GetTimersCount(), 0);
    // With the proxy destroyed, a change and a run of the timers must reach no listener or timer
    // command that belonged to it.
    source.SetValue(3);
    timers.Advance(100);
}
