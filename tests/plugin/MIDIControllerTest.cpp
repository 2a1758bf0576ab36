/*
 * Follows a controller message from its arrival to the places that use it. A message raises two
 * events, one for each arrival and one for changes; the timer proxy passes both on, gathered per
 * period; the learner copies number and channel into a setting while it is enabled; the controller
 * holds the two setting lists and the last message. Time is advanced by hand through a manual
 * timer provider, so the expected counts are exact.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/MIDICCMessage.h"
#include "plugin/MIDICCMessageTimerProxy.h"
#include "plugin/MIDIController.h"
#include "plugin/MIDILearner.h"
#include "tests/plugin/PluginTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;
using Tarsk::PluginTests::CEventCounter;
using Tarsk::PluginTests::CManualTimerProvider;

TEST(MIDICCMessageTest, ChangedOnlyForNewValuesReceivedAlways)
{
    CMIDICCMessage message;
    CEventCounter changed(message.GetChangedEventProvider());
    CEventCounter received(message.GetReceivedEventProvider());

    // A fresh message already holds 0, so this counts as received but not as changed.
    message.SetValue(0);
    EXPECT_EQ(0, changed.count);
    EXPECT_EQ(1, received.count);
    message.SetChannel(2);
    message.SetNumber(7);
    message.SetValue(64);
    EXPECT_EQ(3, changed.count);
    EXPECT_EQ(4, received.count);

    CMIDICCMessage delivery;
    delivery.SetChannel(2);
    delivery.SetNumber(7);
    delivery.SetValue(64);
    // A delivery of three fields counts as one arrival, not three.
    message.Set(delivery, false);  // nothing new
    EXPECT_EQ(3, changed.count);
    EXPECT_EQ(5, received.count);
    message.Set(delivery, true);  // forced
    EXPECT_EQ(4, changed.count);
    EXPECT_EQ(6, received.count);
    delivery.SetValue(10);
    message.Set(delivery, false);
    EXPECT_EQ(5, changed.count);
    EXPECT_EQ(10, message.GetValue());
    EXPECT_EQ(2, message.GetChannel());
    EXPECT_EQ(7, message.GetNumber());
}

TEST(MIDICCMessageTimerProxyTest, NotifiesAtMostOncePerPeriodOnTheTimer)
{
    CMIDICCMessage source;
    CManualTimerProvider timers;
    {
        CConstMIDICCMessageTimerProxy proxy(source, timers);
        EXPECT_EQ(50, proxy.GetRefreshTime());
        EXPECT_EQ(50, timers.GetOnlyPeriod());
        CEventCounter changed(proxy.GetChangedEventProvider());
        CEventCounter received(proxy.GetReceivedEventProvider());

        for (int32_t i = 1; i <= 10; ++i)
            source.SetValue(i);
        EXPECT_EQ(0, changed.count);  // nothing before the timer runs
        // Reading goes straight to the source's current value; the notifications are what waits
        // for the timer.
        EXPECT_EQ(10, proxy.GetValue());
        timers.Advance(50);
        EXPECT_EQ(1, changed.count);
        EXPECT_EQ(1, received.count);
        // Four more periods with nothing new must stay silent, so the pending marks are cleared
        // once they have been reported.
        timers.Advance(200);
        EXPECT_EQ(1, changed.count);
        EXPECT_EQ(1, received.count);

        // A message that repeats the last one is received but changes nothing.
        source.SetValue(10);
        timers.Advance(50);
        EXPECT_EQ(1, changed.count);
        EXPECT_EQ(2, received.count);

        proxy.SetRefreshTime(20);
        // Still a single timer: the new period replaces the old one instead of adding a second.
        EXPECT_EQ(20, timers.GetOnlyPeriod());
        source.SetNumber(3);
        timers.Advance(20);
        EXPECT_EQ(2, changed.count);
    }
    // The proxy took its timer and its listeners with it.
    EXPECT_EQ(0, timers.GetTimersCount());
    // The source and the timers live on, so a listener or timer left behind would now call into
    // the destroyed proxy.
    source.SetValue(99);
    timers.Advance(100);
}

TEST(MIDILearnerTest, LearnsNumberAndChannelWhileEnabled)
{
    CMIDICCMessage message;
    CInputMIDICCSetting setting;
    CMIDILearner learner(message, setting, false);
    CEventCounter enableChanges(learner.GetEnableEventProvider());

    // Arrives while learning is off, so the setting keeps its 0, but the message itself holds on
    // to 21.
    message.SetNumber(21);
    EXPECT_EQ(0, setting.GetNumber());

    learner.SetEnabled(true);
    learner.SetEnabled(true);
    EXPECT_EQ(1, enableChanges.count);
    EXPECT_TRUE(learner.IsEnabled());

    // Attached after enabling, and still counts both changes below: switching the learner on does
    // not yet copy what the message holds.
    CEventCounter settingChanges(setting.GetChangedEventProvider());
    // Only the channel changes, yet the number 21 from before is learned too, because the learner
    // takes both from the message.
    message.SetChannel(5);
    EXPECT_EQ(21, setting.GetNumber());
    EXPECT_EQ(5, setting.GetChannel());
    EXPECT_EQ(2, settingChanges.count);

    // A new value of the same controller teaches nothing new.
    message.SetValue(100);
    EXPECT_EQ(2, settingChanges.count);

    learner.Enable(false);
    message.SetNumber(30);
    EXPECT_EQ(21, setting.GetNumber());
    EXPECT_EQ(2, enableChanges.count);
}

TEST(MIDIControllerTest, ListsSizedExactlyWithTheirKindsOfSetting)
{
    CMIDIController controller(89, 3);
    ASSERT_EQ(89, controller.GetInputSettings().GetCount());
    ASSERT_EQ(3, controller.GetConstOutputSettings().GetCount());
    for (int32_t i = 0; i < 89; ++i)
        EXPECT_TRUE(controller.GetConstInputSettings().Get(i).IsAutomationEnabled());
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(controller.GetOutputSettings().Get(i).IsAutomationEnabled());

    // The host's delivery reaches the user interface through the last message.
    CEventCounter received(controller.GetLastMessage().GetReceivedEventProvider());
    CMIDICCMessage delivery;
    delivery.SetNumber(4);
    // Forced, so that the delivery counts as a change even where its values match the last
    // message.
    controller.GetLastMessageForWriting().Set(delivery, true);
    EXPECT_EQ(1, received.count);
    EXPECT_EQ(4, controller.GetLastMessage().GetNumber());

    // Zero and a negative count both give an empty list.
    CMIDIController empty(0, -1);
    EXPECT_EQ(0, empty.GetInputSettings().GetCount());
    EXPECT_EQ(0, empty.GetOutputSettings().GetCount());
}
