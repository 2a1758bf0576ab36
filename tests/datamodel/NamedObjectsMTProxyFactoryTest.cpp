/*
 * Checks a factory that hands out proxies for objects in a dictionary, so that they can be used
 * from another thread. Calls through a proxy run on the source thread's invoker, and notifications
 * travel back through the client's invoker, where they wait until the test drains it. The
 * requested id selects the kind of proxy, and the same id is needed to release it. Without a
 * client invoker notifications arrive directly. The last case replaces the source thread with a
 * mutex, so calls run on the caller's own thread.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/DataStreamAttribute.h"
#include "core/Dictionary.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObjectProxy.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/ConstObjectInfoProxy.h"
#include "datamodel/EventProviderMTProxy.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "datamodel/MTCaptureObjects.h"
#include "datamodel/MutexThreadInvoker.h"
#include "datamodel/NamedObjectsMTProxyFactory.h"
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

// CreateObject returns an untyped pointer, so each of these ids must be paired with the matching
// proxy type in the cast, and passed again on release.
constexpr const char* kParamProxyId = "{A8AA2B66-EB69-4C72-9AC9-37369F16311C}";
constexpr const char* kConstParamProxyId = "{BAC12AE3-7DDA-424B-A108-5576161281A6}";

class NamedObjectsMTProxyFactoryTest : public ::testing::Test
{
protected:
    NamedObjectsMTProxyFactoryTest()
    {
        CModelDynamicObjectBuilder builder;
        CParamInfo info(kParamTypeReal, "gain", "dB", "", nullptr, -24, 24, 0);
        gain.GetInfo().CopyFrom(static_cast<const IConstParamInfo&>(info));
        CParamInfo meterInfo(kParamTypeReal, "meter", "dB", "", nullptr, -60, 0, -60);
        meter.GetInfo().CopyFrom(static_cast<const IConstParamInfo&>(meterInfo));
        // The parameters and the string are fixture members, so the builder is told not to own
        // them. The dynamic objects made here have no other holder and are left to the dictionary.
        dictionary.Add("gain", builder.CreateParamDynamicObject(&gain, false), true);
        // Built as a read-only object, which is why requests for a writable face of "meter" fail
        // further down.
        dictionary.Add("meter", builder.CreateConstParamDynamicObject(&meter, false), true);
        dictionary.Add("title", builder.CreateStringDynamicObject(&title, false), true);
    }

    CCaptureParam gain;
    CCaptureParam meter;
    CCaptureString title{"untitled"};
    Runtime::CDynamicObjectsDictionary dictionary;
    CDrainableInvoker sourceThread;
    CDrainableInvoker client;
    // Declared last and so destroyed first, because it points to both the dictionary and the
    // source invoker.
    CNamedObjectsMTProxyFactory factory{&dictionary, &sourceThread};
};

}  // namespace

TEST_F(NamedObjectsMTProxyFactoryTest, AnswersNullForWhatItCannotProxy)
{
    // Covers the reasons for a refusal: an unknown or null name, a null or unknown id, a writable
    // face or a deserializer for a read-only object, and an interface of the wrong kind, such as a
    // string face for a parameter.
    struct SCase
    {
        const char* name;
        const char* id;
    } cases[] = {
        {"missing", ICaptureParam::kTypeId},
        {nullptr, ICaptureParam::kTypeId},
        {"gain", nullptr},
        {"gain", "{00000000-0000-0000-0000-000000000000}"},
        {"gain", "{0edf723e-2cf6-4a83-a57a-8bea35a7c866}"},  // ids are compared exactly
        {"meter", ICaptureParam::kTypeId},
        {"meter", kParamProxyId},
        {"gain", ICaptureString::kTypeId},
        {"title", IConstCaptureParam::kTypeId},
        {"meter", Serialization::kIValueDeSerializeId},
    };
    for (const auto& c : cases)
        EXPECT_EQ(factory.CreateObject(c.name, c.id, &client), nullptr) << (c.name ? c.name : "null") << " " << (c.id ? c.id : "null");

    CNamedObjectsMTProxyFactory noSourceThread(&dictionary, nullptr);
    // The same name and id succeed in the other tests, so the missing source invoker is what makes
    // this fail.
    EXPECT_EQ(noSourceThread.CreateObject("gain", ICaptureParam::kTypeId, &client), nullptr);
}

TEST_F(NamedObjectsMTProxyFactoryTest, EachIdGivesItsOwnProxyReleasedWithThatId)
{
    auto* plain = static_cast<ICaptureParam*>(factory.CreateObject("gain", ICaptureParam::kTypeId, &client));
    auto* proxy = static_cast<TICaptureObjectProxy<IConstCaptureParam, ICaptureParam>*>(
        factory.CreateObject("gain", kParamProxyId, &client));
    auto* constProxy =
        static_cast<TIConstCaptureObjectProxy<IConstCaptureParam>*>(factory.CreateObject("meter", kConstParamProxyId, &client));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(proxy, nullptr);
    ASSERT_NE(constProxy, nullptr);
    // Two requests for one object under different ids give separate proxies, and each has to be
    // released on its own.
    EXPECT_NE(static_cast<void*>(plain), static_cast<void*>(proxy));

    {
        // The log lives in its own block so that it detaches from the proxy before the proxy is
        // released.
        CEventLog log(*proxy);
        plain->SetValue(6);
        // The write has reached the source object before the client is drained; what waits in the
        // client's queue is the notification.
        EXPECT_EQ(gain.GetValue(), 6.0);
        client.Drain();
        EXPECT_EQ(log.entries, TLog({"value"}));
    }
    EXPECT_EQ(proxy->GetValue(), 6.0);
    EXPECT_STREQ(proxy->GetInfo().GetUnit(), "dB");

    meter.SetValue(-3);
    // Fetches the new value on request, without draining the client's queue first.
    constProxy->UpdateValue();
    EXPECT_EQ(constProxy->GetValue(), -3.0);

    EXPECT_TRUE(factory.ReleaseObject(plain, ICaptureParam::kTypeId));
    EXPECT_TRUE(factory.ReleaseObject(proxy, kParamProxyId));
    EXPECT_TRUE(factory.ReleaseObject(constProxy, kConstParamProxyId));
    // Released proxies must take their listeners off the source object, or it would go on
    // notifying deleted ones. The count is available on the concrete provider, hence the cast.
    EXPECT_EQ(dynamic_cast<Core::CEventProvider*>(gain.GetValueChangedEventProvider())->GetListenersCount(), 0);
}

TEST_F(NamedObjectsMTProxyFactoryTest, ReleaseAnswersByTheId)
{
    // Releasing null succeeds for a known id, because the answer depends on whether the id is
    // recognised and not on the pointer.
    EXPECT_TRUE(factory.ReleaseObject(nullptr, ICaptureParam::kTypeId));
    EXPECT_FALSE(factory.ReleaseObject(nullptr, nullptr));
    auto* proxy = static_cast<ICaptureParam*>(factory.CreateObject("gain", ICaptureParam::kTypeId, &client));
    EXPECT_FALSE(factory.ReleaseObject(proxy, "{00000000-0000-0000-0000-000000000000}"));
    delete proxy;  // still alive after the refused release
}

TEST_F(NamedObjectsMTProxyFactoryTest, NamesComeFromTheDictionary)
{
    auto* names = factory.CreateNamesIterator();
    ASSERT_NE(names, nullptr);
    std::vector<std::string> seen;
    for (bool more = names->First(); more; more = names->Next())
        seen.push_back(names->GetCurrent());
    delete names;
    // Sorted before comparing, so the test does not depend on the order in which the dictionary
    // lists its names.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, std::vector<std::string>({"gain", "meter", "title"}));
}

TEST_F(NamedObjectsMTProxyFactoryTest, SerializersRunOnTheSourceThread)
{
    gain.SetValue(4.5);
    auto* writer = static_cast<Serialization::IValueSerialize*>(
        factory.CreateObject("gain", Serialization::kIValueSerializeId, nullptr));
    auto* both = static_cast<Serialization::IValueSerializable*>(
        factory.CreateObject("gain", Serialization::kIValueSerializableId, nullptr));
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(both, nullptr);

    DataModelTests::CTestXmlDocument document;
    Serialization::CWriteDataStreamAttribute out("gain", document);
    // Taken after both serializers exist, so calls made while creating them are not counted.
    // Writing the value must then cost exactly one synchronous call.
    const int syncCalls = sourceThread.syncCalls;
    EXPECT_TRUE(writer->Serialize(out));
    EXPECT_EQ(sourceThread.syncCalls, syncCalls + 1);
    double stored = 0;
    EXPECT_TRUE(document.ReadDouble("gain", stored));
    EXPECT_EQ(stored, 4.5);

    // Replaces the stored 4.5 with a value inside the gain's range of -24 to 24, so that reading
    // it back visibly changes the source object.
    document.WriteDouble("gain", -2);
    Serialization::CReadDataStreamAttribute in("gain", document);
    EXPECT_TRUE(both->DeSerialize(in));
    EXPECT_EQ(gain.GetValue(), -2.0);

    EXPECT_TRUE(factory.ReleaseObject(writer, Serialization::kIValueSerializeId));
    EXPECT_TRUE(factory.ReleaseObject(both, Serialization::kIValueSerializableId));
}

TEST_F(NamedObjectsMTProxyFactoryTest, DescriptorProxyDropsNotificationsOvertakenByARefresh)
{
    auto* info = static_cast<IConstObjectInfo*>(factory.CreateObject("gain", IConstObjectInfo::kTypeId, &client));
    ASSERT_NE(info, nullptr);
    // Held by pointer so that the counter can be detached before the proxy that owns the event
    // provider is released.
    auto changed = std::make_unique<CEventCounter>(info->GetEventProvider());
    EXPECT_STREQ(info->GetName(), "gain");

    gain.GetInfo().SetName("trim");
    gain.GetInfo().SetComment("input trim");
    EXPECT_EQ(client.GetQueuedCount(), 2);
    // Reading the name refreshes the proxy while two notifications are still queued. Both then
    // describe changes the client has already seen, so draining them raises no event.
    EXPECT_STREQ(info->GetName(), "trim");
    EXPECT_STREQ(info->GetComment(), "input trim");
    client.Drain();
    EXPECT_EQ(changed->count, 0);

    gain.GetInfo().SetName("level");
    // Nothing was read since the change this time, so the queued notification is still news and is
    // passed on once.
    client.Drain();
    EXPECT_EQ(changed->count, 1);
    EXPECT_STREQ(info->GetName(), "level");

    changed.reset();
    gain.GetInfo().SetName("gone");
    EXPECT_TRUE(factory.ReleaseObject(info, IConstObjectInfo::kTypeId));
    client.Drain();  // the queued notification of the released proxy does nothing
    EXPECT_EQ(dynamic_cast<Core::CEventProvider*>(gain.GetInfo().GetEventProvider())->GetListenersCount(), 1);
}

TEST_F(NamedObjectsMTProxyFactoryTest, EventProviderProxyDeliversOnTheTargetThread)
{
    // One proxy is given the client's invoker and the other none, which makes the first queue its
    // events and the second deliver them during the change itself.
    auto* queued = static_cast<Core::IValueChangedEventProvider*>(
        factory.CreateObject("gain", Core::IValueChangedEventProvider::kTypeId, &client));
    auto* direct = static_cast<Core::IValueChangedEventProvider*>(
        factory.CreateObject("gain", Core::IValueChangedEventProvider::kTypeId, nullptr));
    ASSERT_NE(queued, nullptr);
    ASSERT_NE(direct, nullptr);
    auto queuedCounter = std::make_unique<CEventCounter>(queued->GetValueChangedEventProvider());
    auto directCounter = std::make_unique<CEventCounter>(direct->GetValueChangedEventProvider());
    // Shorthands for reading the counts; they refer to objects destroyed by the resets below and
    // must not be used after those.
    CEventCounter& queuedCount = *queuedCounter;
    CEventCounter& directCount = *directCounter;

    gain.SetValue(1);
    gain.SetValue(2);
    EXPECT_EQ(directCount.count, 2);
    EXPECT_EQ(queuedCount.count, 0);
    client.Drain();
    // Both changes arrive separately: queued events are not merged into one.
    EXPECT_EQ(queuedCount.count, 2);

    // Already on the target thread: delivered at once.
    client.invokerThread = true;
    gain.SetValue(3);
    EXPECT_EQ(queuedCount.count, 3);
    EXPECT_EQ(client.GetQueuedCount(), 0);

    client.invokerThread = false;
    queuedCounter.reset();
    directCounter.reset();
    // The counters are gone but the proxies still listen, so this change queues one more event.
    // Its proxy is released before the drain, which still runs that one entry without touching the
    // deleted proxy.
    gain.SetValue(4);
    EXPECT_TRUE(factory.ReleaseObject(queued, Core::IValueChangedEventProvider::kTypeId));
    EXPECT_EQ(client.Drain(), 1);
    EXPECT_TRUE(factory.ReleaseObject(direct, Core::IValueChangedEventProvider::kTypeId));
}

TEST(NamedObjectsMTProxyFactoryMutex, MutexInvokerRunsEveryAccessOnTheCallersThread)
{
    // Declared first because the parameter uses its lock and the proxy runs its calls through it,
    // so it must outlive both.
    System::CMutexThreadInvoker mutexInvoker;
    CMTCaptureParam level(&mutexInvoker.GetLock());
    CParamInfo info(kParamTypeReal, "level", "", "", nullptr, 0, 1, 0);
    level.GetInfo().CopyFrom(static_cast<const IConstParamInfo&>(info));
    Runtime::CDynamicObjectsDictionary dictionary;
    dictionary.Add("level", CModelDynamicObjectBuilder().CreateParamDynamicObject(&level, false), true);

    // The factory is a temporary that ends with this statement. The proxy goes on working because
    // it depends on the source object and the invoker, not on the factory.
    auto* proxy = static_cast<ICaptureParam*>(
        CNamedObjectsMTProxyFactory(&dictionary, &mutexInvoker).CreateObject("level", ICaptureParam::kTypeId, nullptr));
    ASSERT_NE(proxy, nullptr);
    {
        CEventLog log(*proxy);
        proxy->SetValue(0.5);
        EXPECT_EQ(level.GetValue(), 0.5);
        level.SetValue(0.75);
        EXPECT_EQ(proxy->GetValue(), 0.75);
        // One event comes from the write through the proxy and one from the direct write. Both are
        // logged without a drain, since no client invoker was given.
        EXPECT_EQ(log.entries, TLog({"value", "value"}));
    }
    // Deleted directly, as there is no factory left to release it through.
    delete proxy;
}
