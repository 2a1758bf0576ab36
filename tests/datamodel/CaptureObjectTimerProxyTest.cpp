/*
 * Checks proxies that poll their source on a timer instead of queuing updates. A tick publishes
 * what changed since the last one, and the value itself is copied only when somebody reads it.
 * Writable proxies pass a set to the source at once, notify immediately and do not repeat that
 * notification on the next tick. The tests advance a manual timer by hand and count events and
 * copies, so the order of changes, ticks and reads is what each of them examines.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datamodel/CaptureObjectTimerProxy.h"
#include "datamodel/MTCaptureObjects.h"
#include "math/Constant.h"
#include "tests/datamodel/ThreadingTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CEventLog;
using Tarsk::DataModelTests::CManualTimerProvider;
using Tarsk::DataModelTests::TTestCaptureObjectFactory;
using TLog = std::vector<std::string>;

namespace
{

using CStringSource = TTestCaptureObjectFactory<const char*, IConstStringInfo, CMTCaptureString>;
using CCurveSource = TTestCaptureObjectFactory<const Math::IFunction&, IConstCurveInfo, CMTCaptureCurve>;
using CPropertySource =
    TTestCaptureObjectFactory<const IDynamicPropertyValue&, IConstCustomPropertyInfo, CMTCaptureCustomProperty>;
using CConstStringProxy = TConstCaptureObjectTimerProxy<const char*, IConstStringInfo>;
using CStringTimerProxy = TCaptureObjectTimerProxy<const char*, IConstStringInfo>;
using CCurveTimerProxy = TCaptureObjectTimerProxy<const Math::IFunction&, IConstCurveInfo>;
using CPropertyProxy = TCaptureObjectTimerProxy<const IDynamicPropertyValue&, IConstCustomPropertyInfo>;

}  // namespace

TEST(CaptureObjectTimerProxy, ChangesWithinAPeriodGiveOneNotificationAndOneCopy)
{
    CManualTimerProvider timers;
    CStringSource source;
    source.SetValue("start");
    CConstStringProxy proxy(&source, &timers);
    CEventLog log(proxy);
    // Construction takes no copy; the first read does.
    EXPECT_EQ(source.copies, 0);
    EXPECT_STREQ(proxy.GetValue(), "start");
    EXPECT_EQ(source.copies, 1);

    source.SetValue("a");
    source.SetValue("b");
    source.SetValue("c");
    // Between ticks the proxy keeps serving its old copy, so a reader sees no value that was not
    // announced yet.
    EXPECT_STREQ(proxy.GetValue(), "start");
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"value"}));
    EXPECT_STREQ(proxy.GetValue(), "c");
    EXPECT_STREQ(proxy.GetValue(), "c");
    // The tick only made the old copy stale. The next read fetched "c" and the one after reused
    // it, which gives 2 copies for 4 sets.
    EXPECT_EQ(source.copies, 2);

    // Two more periods without a change publish nothing.
    timers.Advance(100);
    EXPECT_EQ(log.entries, TLog({"value"}));
}

TEST(CaptureObjectTimerProxy, GesturesArePublishedOnTicks)
{
    CManualTimerProvider timers;
    CStringSource source;
    CConstStringProxy proxy(&source, &timers);
    CEventLog log(proxy);

    // The gesture starts and ends within one period, so the tick finds the state it already knew.
    source.BeginCapture();
    source.EndCapture();
    timers.Advance(50);
    EXPECT_TRUE(log.entries.empty());

    // A tick publishes a begin before the value and, further down, an end after it, so listeners
    // see the values of a gesture inside that gesture.
    source.BeginCapture();
    source.SetValue("x");
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"begin", "value"}));
    EXPECT_TRUE(proxy.IsCaptured());
    source.SetValue("y");
    source.EndCapture();
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"begin", "value", "value", "end"}));
    EXPECT_FALSE(proxy.IsCaptured());
}

TEST(CaptureObjectTimerProxy, PauseKeepsTheCopyAndSuspendedUpdatesKeepTheValue)
{
    CManualTimerProvider timers;
    CStringSource source;
    source.SetValue("one");
    CConstStringProxy proxy(&source, &timers);
    CEventLog log(proxy);
    EXPECT_STREQ(proxy.GetValue(), "one");

    proxy.SetPaused(true);
    source.SetValue("two");
    // Three periods pass while paused. The change is not lost: the first tick after resuming
    // publishes it.
    timers.Advance(150);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_STREQ(proxy.GetValue(), "one");
    proxy.SetPaused(false);
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"value"}));
    EXPECT_STREQ(proxy.GetValue(), "two");

    log.Clear();
    // This holds back values only. Gestures are still published, which is the difference from
    // SetPaused.
    proxy.EnableUpdate(false);
    source.BeginCapture();
    source.SetValue("three");
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"begin"}));
    EXPECT_STREQ(proxy.GetValue(), "two");
    // The value held back is still pending, and the next tick announces it.
    proxy.EnableUpdate(true);
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"begin", "value"}));
    EXPECT_STREQ(proxy.GetValue(), "three");
}

TEST(CaptureObjectTimerProxy, ASourceWithoutValueIsAskedOnEveryRead)
{
    CManualTimerProvider timers;
    CStringSource source;
    source.SetValue(nullptr);
    CConstStringProxy proxy(&source, &timers);
    // A null result is not kept as a copy, so each read asks the source again: two reads, two
    // copies.
    EXPECT_EQ(proxy.GetValue(), nullptr);
    EXPECT_EQ(proxy.GetValue(), nullptr);
    EXPECT_EQ(source.copies, 2);

    // Empty text is a real value and is kept, so the reads below add one copy to the earlier two.
    source.SetValue("");
    timers.Advance(50);
    ASSERT_NE(proxy.GetValue(), nullptr);
    EXPECT_STREQ(proxy.GetValue(), "");
    EXPECT_EQ(source.copies, 3);

    // An object kind whose source holds nothing reads as its descriptor's default.
    CCurveSource curves;
    // This kind returns a reference and cannot answer with null as the text kind does, so the
    // proxy falls back to the default in the source's descriptor.
    curves.holdsNothing = true;
    CCurveTimerProxy curveProxy(&curves, &timers);
    EXPECT_EQ(&curveProxy.GetValue(), &curves.GetInfo().GetDefaultFunction());
}

TEST(CaptureObjectTimerProxy, NewProxyTakesTheGestureStateAndCopiesNothingYet)
{
    CManualTimerProvider timers;
    CStringSource source;
    // The begin event has passed before the proxy exists, so the constructor has to read the
    // state.
    source.BeginCapture();
    CStringTimerProxy proxy(&source, &timers);
    EXPECT_TRUE(proxy.IsCaptured());
    EXPECT_EQ(source.copies, 0);
    EXPECT_EQ(timers.GetOnlyPeriod(), 50);
    // The new period has to reach the timer provider as well, not just the value that
    // GetRefreshTime returns.
    proxy.SetRefreshTime(100);
    EXPECT_EQ(timers.GetOnlyPeriod(), 100);
    EXPECT_EQ(proxy.GetRefreshTime(), 100);
}

TEST(CaptureObjectTimerProxy, WritableProxyWritesThroughAndAbsorbsTheEcho)
{
    CManualTimerProvider timers;
    CCurveSource source;
    CCurveTimerProxy proxy(&source, &timers);
    CEventLog log(proxy);

    proxy.BeginCapture();
    EXPECT_TRUE(source.IsCaptured());
    Math::CConstantFunction two(2.0);
    // No tick is needed: the source already holds the new function, and the listeners have been
    // told when the call returns.
    proxy.SetValue(two);
    EXPECT_EQ(source.object.GetValue().Evaluate(0), 2.0);
    EXPECT_EQ(log.entries, TLog({"begin", "value"}));
    // Kept to check below that the proxy goes on using this very copy.
    const Math::IFunction* held = &proxy.GetValue();
    EXPECT_NE(held, &two);
    const int copies = source.copies;

    // The very object handed out: no copy, still one notification.
    proxy.SetValue(proxy.GetValue());
    // Replacing the copy here would destroy the object that was passed in as the argument.
    EXPECT_EQ(&proxy.GetValue(), held);
    EXPECT_EQ(source.copies, copies);
    EXPECT_EQ(log.entries, TLog({"begin", "value", "value"}));

    proxy.EndCapture();
    // The tick finds both writes already published and adds no further "value"; only the end is
    // new in the log.
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"begin", "value", "value", "end"}));
    EXPECT_FALSE(source.IsCaptured());
}

TEST(CaptureObjectTimerProxy, CustomPropertyProxyComparesByTheValuesOwnEquality)
{
    CManualTimerProvider timers;
    CPropertySource source;
    CPropertyProxy proxy(&source, &timers);
    CEventLog log(proxy);
    // This first read makes the proxy take its copy, so there is something to compare the next set
    // with.
    const IDynamicPropertyValue* held = &proxy.GetValue();
    CEmptyDynamicPropertyValue equal;
    proxy.SetValue(equal);
    // The two objects differ by address but are equal by content, so the copy stays. A set
    // notifies all the same.
    EXPECT_EQ(&proxy.GetValue(), held);
    EXPECT_EQ(log.entries, TLog({"value"}));
    timers.Advance(50);
    EXPECT_EQ(log.entries, TLog({"value"}));
}
