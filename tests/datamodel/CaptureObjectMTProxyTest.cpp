/*
 * Checks proxies that give a client thread its own copy of a capture object that belongs to a
 * source thread. Source events queue updates on the client's invoker; when one runs, the proxy
 * compares itself with the source and notifies its listeners if something is new. Writes go
 * straight to the source, and the proxy publishes the result itself without queuing an echo. The
 * tests drain the client queue by hand, so they decide what happens between a change and its
 * update.
 */
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Command.h"
#include "datamodel/CaptureObjectMTProxy.h"
#include "datamodel/CaptureObjects.h"
#include "math/Constant.h"
#include "tests/datamodel/DataModelTestSupport.h"
#include "tests/datamodel/ThreadingTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CDrainableInvoker;
using Tarsk::DataModelTests::CEventCounter;
using Tarsk::DataModelTests::CEventLog;
using TLog = std::vector<std::string>;

namespace
{

using CParamProxy = TCaptureObjectMTProxy<ICaptureParam, IConstCaptureParam, CParamInfo>;
using CConstParamProxy = TConstCaptureObjectMTProxy<IConstCaptureParam, CParamInfo>;
using CStringProxy = TCaptureObjectMTProxy<ICaptureString, IConstCaptureString, CStringInfo>;
using CCurveProxy = TCaptureObjectMTProxy<ICaptureCurve, IConstCaptureCurve, CCurveInfo>;

// The interface does not offer the count, so this works only for providers that are a
// CEventProvider.
int ListenersOf(Core::IEventProvider* provider)
{
    return dynamic_cast<Core::CEventProvider*>(provider)->GetListenersCount();
}

// Reads the proxy's value whenever it notifies, as a widget does.
struct SReadingListener
{
    // The command calls back into this object, so the destructor takes it off again. The proxy has
    // to outlive the listener, since both ends use its event provider.
    explicit SReadingListener(IConstCaptureParam& proxy) : proxy(proxy), command(this, &SReadingListener::Read)
    {
        proxy.GetValueChangedEventProvider()->AddListener(command);
    }
    ~SReadingListener() { proxy.GetValueChangedEventProvider()->RemoveAllListeners(&command); }
    // GetValue can itself refresh the proxy, so reading here tests that a refresh inside a
    // notification does not start another one.
    void Read() { values.push_back(proxy.GetValue()); }

    IConstCaptureParam& proxy;
    Core::TCommand<SReadingListener> command;
    std::vector<double> values;
};

// The proxies are locals of the test bodies, so they are gone before the source and the two
// invokers they point to.
class CaptureObjectMTProxyTest : public ::testing::Test
{
protected:
    CaptureObjectMTProxyTest()
    {
        // The range 0 to 100 matters later: it is what turns a set of 250 into 100.
        CParamInfo info(kParamTypeReal, "drive", "%", "", nullptr, 0, 100, 0);
        source.GetInfo().CopyFrom(static_cast<const IConstParamInfo&>(info));
    }

    CDrainableInvoker client;
    CDrainableInvoker sourceThread;
    CCaptureParam source;
};

}  // namespace

TEST_F(CaptureObjectMTProxyTest, StartsWithTheSourcesValueDescriptorAndState)
{
    // Value and gesture are set before the proxy listens, so its constructor has to fetch them.
    // The empty queue at the end shows that it does so directly, not through a posted update.
    source.SetValue(12);
    source.BeginCapture();
    CConstParamProxy proxy(&source, &client, &sourceThread);
    EXPECT_EQ(proxy.GetValue(), 12.0);
    EXPECT_STREQ(proxy.GetInfo().GetName(), "drive");
    EXPECT_EQ(proxy.GetInfo().GetMax(), 100.0);
    EXPECT_NE(&proxy.GetInfo(), &source.GetInfo());
    EXPECT_TRUE(proxy.IsCaptured());
    EXPECT_EQ(client.GetQueuedCount(), 0);
}

TEST_F(CaptureObjectMTProxyTest, QueuedUpdatesOfManyChangesNotifyOnce)
{
    // The second pass adds a listener that reads the proxy while being notified.
    for (bool reading : {false, true})
    {
        CParamProxy proxy(&source, &client, &sourceThread);
        CEventLog log(proxy);
        std::unique_ptr<SReadingListener> reader;
        if (reading)
            reader = std::make_unique<SReadingListener>(proxy);
        // Each set queues its own update, for 3, 6 and so on up to 30. The first one to run
        // already finds 30 and notifies; the other nine find nothing new.
        for (int i = 1; i <= 10; ++i)
            source.SetValue(i * 3);
        EXPECT_EQ(client.GetQueuedCount(), 10);
        EXPECT_EQ(client.Drain(), 10);
        EXPECT_EQ(log.entries, TLog({"value"})) << (reading ? "with a reading listener" : "");
        EXPECT_EQ(proxy.GetValue(), 30.0);
        if (reader)
        {
            EXPECT_EQ(reader->values, std::vector<double>({30.0}));
        }
        // Returns the source to its starting value and empties the queue, since the next pass
        // expects exactly 10 queued updates.
        source.SetValue(0);
        client.Drain();
    }
}

TEST_F(CaptureObjectMTProxyTest, AChangeReadBeforeItsUpdateRunsIsStillPublished)
{
    CParamProxy proxy(&source, &client, &sourceThread);
    CEventLog log(proxy);
    source.SetValue(5);
    // This read fetches 5 while the update is still queued. The update then finds copy and source
    // equal, so the proxy has to remember that the new value was never announced, or its listeners
    // would miss it.
    EXPECT_EQ(proxy.GetValue(), 5.0);
    client.Drain();
    EXPECT_EQ(log.entries, TLog({"value"}));
}

TEST_F(CaptureObjectMTProxyTest, SetValueAlwaysWritesTheSourceAndPostsNoEcho)
{
    source.SetValue(40);
    CParamProxy proxy(&source, &client, &sourceThread);
    CEventLog log(proxy);
    CEventCounter sourceSets(source.GetValueSetEventProvider());

    // The proxy does not filter equal values: the source still gets the set and raises its
    // value-set event, though nothing changed.
    proxy.SetValue(40);  // the cached value
    EXPECT_EQ(sourceSets.count, 1);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(client.GetQueuedCount(), 0);

    // The source counts the NaN as a set but keeps 40. The proxy takes over what the source holds,
    // not what was passed in.
    proxy.SetValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(sourceSets.count, 2);
    EXPECT_EQ(proxy.GetValue(), 40.0);
    EXPECT_EQ(source.GetValue(), 40.0);
    EXPECT_TRUE(log.entries.empty());

    // Listeners are notified within the call. The source's own change event must not queue an
    // update for it, and the drain below confirms that no second notification follows.
    proxy.SetValue(60);
    EXPECT_EQ(source.GetValue(), 60.0);
    EXPECT_EQ(log.entries, TLog({"value"}));
    EXPECT_EQ(client.GetQueuedCount(), 0);
    client.Drain();
    EXPECT_EQ(log.entries, TLog({"value"}));
}

TEST_F(CaptureObjectMTProxyTest, SetValueKeepsWhatTheSourceReallyHolds)
{
    CParamProxy proxy(&source, &client, &sourceThread);
    CEventLog log(proxy);
    // The source clamps 250 to 100 and the proxy keeps 100, so the later set of 100 is no change.
    proxy.SetValue(250);
    EXPECT_EQ(source.GetValue(), 100.0);
    EXPECT_EQ(proxy.GetValue(), 100.0);
    EXPECT_EQ(log.entries, TLog({"value"}));
    proxy.SetValue(100);
    EXPECT_EQ(log.entries, TLog({"value"}));
}

TEST_F(CaptureObjectMTProxyTest, DestroyedWithUpdatesStillQueued)
{
    // The descriptor can have listeners besides the proxy, as the parameter constrains its value
    // when the range changes. The check therefore compares with this baseline instead of zero.
    const int infoListeners = ListenersOf(source.GetInfo().GetEventProvider());
    auto* proxy = new CParamProxy(&source, &client, &sourceThread);
    int notified = 0;
    struct SCount
    {
        int* count;
        void Hit() { ++*count; }
    } count{&notified};
    Core::TCommand<SCount> listener(&count, &SCount::Hit);
    proxy->GetValueChangedEventProvider()->AddListener(listener);

    // One value, one gesture and one descriptor change queue an update each, which makes three.
    source.SetValue(1);
    source.BeginCapture();
    source.GetInfo().SetName("renamed");
    EXPECT_EQ(client.GetQueuedCount(), 3);
    delete proxy;
    EXPECT_EQ(ListenersOf(source.GetValueChangedEventProvider()), 0);
    EXPECT_EQ(ListenersOf(source.GetBeginCaptureEventProvider()), 0);
    EXPECT_EQ(ListenersOf(source.GetInfo().GetEventProvider()), infoListeners);
    // The commands outlive the proxy and still run, so they have to notice that it is gone and do
    // nothing.
    EXPECT_EQ(client.Drain(), 3);
    EXPECT_EQ(notified, 0);
}

TEST_F(CaptureObjectMTProxyTest, SourceGesturesReachTheClientThroughItsQueue)
{
    CConstParamProxy proxy(&source, &client, &sourceThread);
    CEventLog log(proxy);

    // Begun and ended before the queue runs: nothing to publish.
    source.BeginCapture();
    source.EndCapture();
    // Begin and end leave a single update, whereas value changes queue one each. When it runs, the
    // source is back in the state the proxy already shows.
    EXPECT_EQ(client.GetQueuedCount(), 1);
    client.Drain();
    EXPECT_TRUE(log.entries.empty());

    source.BeginCapture();
    // Unlike GetValue, the gesture state does not refresh on a read while a client invoker exists;
    // it waits for the queue.
    EXPECT_FALSE(proxy.IsCaptured());
    client.Drain();
    EXPECT_TRUE(proxy.IsCaptured());
    source.EndCapture();
    client.Drain();
    EXPECT_EQ(log.entries, TLog({"begin", "end"}));
}

TEST_F(CaptureObjectMTProxyTest, WritableGesturesAreForwardedAndNotEchoed)
{
    CParamProxy proxy(&source, &client, &sourceThread);
    CEventLog log(proxy);
    proxy.BeginCapture();
    // The repeated begin is absorbed, so one end is enough to release the source.
    proxy.BeginCapture();
    EXPECT_TRUE(source.IsCaptured());
    proxy.EndCapture();
    EXPECT_FALSE(source.IsCaptured());
    EXPECT_EQ(client.GetQueuedCount(), 0);
    EXPECT_EQ(log.entries, TLog({"begin", "end"}));
}

TEST_F(CaptureObjectMTProxyTest, WithoutClientInvokerReadsRefreshTheProxy)
{
    // With no queue to run updates, the getters do the work: a read compares with the source,
    // refreshes the copy and notifies. Two sets before one read therefore give one notification,
    // and a second read gives none.
    CConstParamProxy proxy(&source, nullptr, &sourceThread);
    CEventLog log(proxy);
    EXPECT_EQ(proxy.GetValue(), 0.0);
    EXPECT_TRUE(log.entries.empty());

    source.SetValue(7);
    source.SetValue(8);
    EXPECT_EQ(proxy.GetValue(), 8.0);
    EXPECT_EQ(log.entries, TLog({"value"}));
    EXPECT_EQ(proxy.GetValue(), 8.0);
    EXPECT_EQ(log.entries, TLog({"value"}));

    source.BeginCapture();
    EXPECT_TRUE(proxy.IsCaptured());
    EXPECT_EQ(log.entries, TLog({"value", "begin"}));

    source.GetInfo().SetName("tone");
    EXPECT_STREQ(proxy.GetInfo().GetName(), "tone");
}

TEST_F(CaptureObjectMTProxyTest, DisabledUpdatesServeTheLastCopy)
{
    CConstParamProxy proxy(&source, &client, &sourceThread);
    CEventLog log(proxy);
    proxy.EnableUpdate(false);
    source.SetValue(3);
    // Taken as a baseline so that the comparison below proves the disabled read did not go to the
    // source thread.
    const int syncCalls = sourceThread.syncCalls;
    EXPECT_EQ(proxy.GetValue(), 0.0);
    // The queued update runs while updates are off and is used up without effect. After enabling,
    // the read and UpdateValue have to catch up by themselves, and together they notify once.
    client.Drain();
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(sourceThread.syncCalls, syncCalls);

    proxy.EnableUpdate(true);
    EXPECT_EQ(proxy.GetValue(), 3.0);
    proxy.UpdateValue();
    EXPECT_EQ(log.entries, TLog({"value"}));
}

TEST_F(CaptureObjectMTProxyTest, DescriptorChangesAreCopiedOnTheSourceThreadAndPublishedOnce)
{
    CConstParamProxy proxy(&source, &client, &sourceThread);
    CEventCounter infoChanged(proxy.GetInfo().GetEventProvider());
    // Both descriptor changes stay invisible until the drain. The first update copies them
    // together, so the second has nothing left to publish.
    source.GetInfo().SetName("one");
    source.GetInfo().SetMax(50);
    EXPECT_STREQ(proxy.GetInfo().GetName(), "drive");
    client.Drain();
    EXPECT_EQ(infoChanged.count, 1);
    EXPECT_STREQ(proxy.GetInfo().GetName(), "one");
    EXPECT_EQ(proxy.GetInfo().GetMax(), 50.0);
    EXPECT_EQ(proxy.GetInfo().GetMetadata(), source.GetInfo().GetMetadata());
}

TEST(CaptureObjectMTProxyKinds, TextAndFunctionChangesCountByTheKindsRule)
{
    CDrainableInvoker client;
    CDrainableInvoker sourceThread;

    CCaptureString text("abc");
    CStringProxy textProxy(&text, &client, &sourceThread);
    CEventLog textLog(textProxy);
    // A separate buffer with the same text: comparing pointers would wrongly report a change.
    std::string sameText = "abc";
    textProxy.SetValue(sameText.c_str());
    EXPECT_TRUE(textLog.entries.empty());
    // Null is a value of its own, distinct from any text, and it passes through to the source
    // unchanged.
    textProxy.SetValue(nullptr);
    EXPECT_EQ(textLog.entries, TLog({"value"}));
    EXPECT_EQ(textProxy.GetValue(), nullptr);
    EXPECT_EQ(text.GetValue(), nullptr);

    CCaptureCurve curve;
    CCurveProxy curveProxy(&curve, &client, &sourceThread);
    CEventLog curveLog(curveProxy);
    curveProxy.SetValue(curveProxy.GetValue());
    EXPECT_TRUE(curveLog.entries.empty());
    // Curves count as changed by identity. This function evaluates to the same number but is
    // another object, so setting it notifies, and the proxy ends up with a copy instead of this
    // local.
    Math::CConstantFunction same(curveProxy.GetValue().Evaluate(0));
    curveProxy.SetValue(same);
    EXPECT_EQ(curveLog.entries, TLog({"value"}));
    EXPECT_NE(&curveProxy.GetValue(), &same);
    EXPECT_EQ(client.GetQueuedCount(), 0);
}
