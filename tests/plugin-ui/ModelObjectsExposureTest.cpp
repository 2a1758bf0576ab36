/*
 * Checks how the objects of one skin model are exposed in another, either through proxies or as
 * the objects themselves. The source model lives on a message loop thread and is built, changed
 * and destroyed there by way of RunOn, while the target belongs to the test's thread. Writes to a
 * proxy reach the source's thread before they return; changes in the source come back through a
 * client queue that the test pumps by hand. The target must drop its proxies before the source is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "ModelTestSupport.h"
#include "PublicationTestSupport.h"
#include "SkinEngine/ModelObjectsExposure.h"
#include "SkinEngine/SkinModel.h"
#include "core/TimerSerializer.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObjects.h"
#include "tests/support/ManualTimerProvider.h"

namespace ModelTest
{
namespace
{

using namespace Tarsk::AppEngine;
using Tarsk::DataModel::Objects::CAction;
using Tarsk::DataModel::Objects::CCaptureCurve;
using Tarsk::DataModel::Objects::CCaptureParam;

// Searched for as a whole message, so it has to match the logged text to the letter.
constexpr const char* kClash = "'shared.gain' : this object identifier already exists, use another identifier.";

// A source model living on the process-wide models' thread, with an exposed parameter "gain", an exposed
// curve "curve", an exposed action "go" and a parameter "hidden" that is not exposed.
class ModelObjectsExposure : public ::testing::Test
{
protected:
    ModelObjectsExposure()
        : loop(holder.Acquire()),
          target(&timers, &client, nullptr, &targetLog)
    {
        RunOn(*loop, [this] {
            source = std::make_unique<CSkinModel>(loop->GetTimerSerializer(), loop, nullptr, nullptr);
            // The pointer is kept so that tests can reach the source's own object behind the
            // proxy; nothing in the fixture deletes it.
            gain = new CCaptureParam();
            gain->GetInfo().SetMax(1.0);
            source->ExposeParam("gain", gain, nullptr, 1);
            source->AddExposedObject("gain", nullptr);
            source->ExposeCurve("curve", new CCaptureCurve(), nullptr, 1);
            source->AddExposedObject("curve", nullptr);
            source->ExposeAction("go", new CAction(), nullptr, 1);
            source->AddExposedObject("go", nullptr);
            source->ExposeParam("hidden", new CCaptureParam(), nullptr, 1);
        });
    }
    ~ModelObjectsExposure() override
    {
        target.DestroyObjects();  // the proxies let go of the source while its thread still serves them
        RunOn(*loop, [this] { source.reset(); });
    }

    template <class T>
    T* Find(const char* id)
    {
        return Tarsk::Runtime::QueryInterface<T>(target.GetObjects().Find(id));
    }
    void Rename(const char* name)
    {
        RunOn(*loop, [&] { source->SetName(name); });
    }

    // Order matters here: loop comes from holder, and target takes the addresses of timers, client
    // and targetLog, so those are built before it and destroyed after it.
    Tarsk::System::TSharedMessageLoopHolder holder;
    Tarsk::System::CMessageLoopThread* loop;
    TarskTest::CManualTimerProvider timers;
    CClientQueue client;
    CoreUtilities::CMemMessageLog targetLog;
    CSkinModel target;
    std::unique_ptr<CSkinModel> source;
    CCaptureParam* gain = nullptr;
};

TEST_F(ModelObjectsExposure, ProxiesAreNamedAfterTheSourceAndFollowTheFirstInterfaceOffered)
{
    struct SCase
    {
        const char* sourceName;
        const char* gainId;
        const char* curveId;
        const char* actionId;
    };
    // An unnamed source gives plain identifiers, without a prefix or a dot.
    for (const SCase& c : {SCase{"shared", "shared.gain", "shared.curve", "shared.go"},
                           SCase{"", "gain", "curve", "go"}})
    {
        SCOPED_TRACE(c.sourceName);
        // Clears the proxies of the round before, so the count at the end stands for this name
        // alone.
        target.DestroyObjects();
        Rename(c.sourceName);
        EXPECT_TRUE(ExposeModelObjectsThroughProxies(target, *source, nullptr));

        auto* gainProxy = Find<DataModel::ICaptureParam>(c.gainId);
        ASSERT_NE(nullptr, gainProxy) << "a writable parameter stays writable";
        EXPECT_NE(static_cast<DataModel::ICaptureParam*>(gain), gainProxy) << "a proxy, not the object";
        EXPECT_NE(nullptr, dynamic_cast<DataModel::IProxyValueUpdate*>(gainProxy));
        EXPECT_NE(nullptr, Find<DataModel::ICaptureCurve>(c.curveId)) << "the writable curve row comes first";
        EXPECT_EQ(nullptr, target.GetObjects().Find(c.actionId)) << "actions have no proxy";
        EXPECT_EQ(nullptr, target.GetObjects().Find("hidden"));
        EXPECT_EQ(nullptr, target.GetObjects().Find("shared.hidden"));
        // One for gain and one for curve; go has no proxy and hidden was never exposed.
        EXPECT_EQ(2, target.GetProxyCount());
    }
}

TEST_F(ModelObjectsExposure, AnExposureSetNamingOneIdentifierCreatesOneProxy)
{
    Rename("shared");
    // The set holds the identifier as it appears in the target, with the source's name in front.
    PublicationTest::CExactExposure exposure({"shared.gain"});
    EXPECT_TRUE(ExposeModelObjectsThroughProxies(target, *source, &exposure));
    EXPECT_NE(nullptr, Find<DataModel::ICaptureParam>("shared.gain"));
    EXPECT_EQ(nullptr, target.GetObjects().Find("shared.curve"));
    EXPECT_EQ(1, target.GetProxyCount());
}

TEST_F(ModelObjectsExposure, ASecondExposureKeepsTheFirstObjectsAndReportsTheClash)
{
    Rename("shared");
    ASSERT_TRUE(ExposeModelObjectsThroughProxies(target, *source, nullptr));
    auto* first = Find<DataModel::ICaptureParam>("shared.gain");
    // The name hasn't changed, so the same identifiers are asked for a second time.
    EXPECT_FALSE(ExposeModelObjectsThroughProxies(target, *source, nullptr));
    EXPECT_EQ(first, Find<DataModel::ICaptureParam>("shared.gain"));
    const auto errors = MessagesOf(targetLog, Core::IMessageLog::kError);
    EXPECT_NE(std::find(errors.begin(), errors.end(), kClash), errors.end());

    // The plain operations clash the same way; removal takes the source's plain identifiers only.
    EXPECT_FALSE(ExposeModelObjects(target, *source, nullptr));
    // A new name only affects identifiers made from now on. The proxies stay in the target under
    // shared, so the plain ones don't clash with them.
    Rename("");
    EXPECT_TRUE(ExposeAllModelObjects(target, *source, nullptr));
    EXPECT_NE(nullptr, target.GetObjects().Find("hidden")) << "every object, exposed or not";
    EXPECT_EQ(target.GetObjects().Find("gain"), source->GetObjects().Find("gain")) << "the object itself";
    RemoveModelObjects(target, *source);
    EXPECT_EQ(nullptr, target.GetObjects().Find("gain"));
    EXPECT_EQ(nullptr, target.GetObjects().Find("hidden"));
    EXPECT_EQ(first, Find<DataModel::ICaptureParam>("shared.gain"));
    EXPECT_NE(nullptr, source->GetObjects().Find("gain")) << "the source keeps its objects";
}

TEST_F(ModelObjectsExposure, AWriteReachesTheSourceOnItsThreadAndAChangeComesBackThroughTheClientQueue)
{
    Rename("shared");
    ASSERT_TRUE(ExposeModelObjectsThroughProxies(target, *source, nullptr));
    auto* proxy = Find<DataModel::ICaptureParam>("shared.gain");
    ASSERT_NE(nullptr, proxy);

    // Written on the source's thread and read on the test's, hence atomic. The initial value
    // stands for no thread, so it can't pass for the right one.
    std::atomic<std::thread::id> changedOn{};
    struct CWatch : public virtual Core::ICommand
    {
        std::atomic<std::thread::id>* seen;
        void Execute() override { seen->store(std::this_thread::get_id()); }
    } watch;
    watch.seen = &changedOn;
    // The listener sits on the stack of this test, so it is taken off again in the last line,
    // before it goes away. Both are done on the thread that raises the event.
    RunOn(*loop, [&] { gain->GetValueChangedEventProvider()->AddListener(&watch); });

    proxy->SetValue(0.75);
    EXPECT_EQ(0.75, gain->GetValue()) << "written before SetValue returned";
    EXPECT_EQ(ThreadOf(*loop), changedOn.load());

    PublicationTest::CNotificationCounter notified(proxy->GetValueChangedEventProvider());
    // The source has its new value when RunOn returns, but the notification waits in the client
    // queue until Pump delivers it.
    RunOn(*loop, [&] { gain->SetValue(0.25); });
    EXPECT_EQ(0, notified.Count()) << "nothing is delivered outside the client's queue";
    EXPECT_GT(client.Pump(), 0);
    EXPECT_EQ(1, notified.Count());
    EXPECT_EQ(0.25, proxy->GetValue());
    RunOn(*loop, [&] { gain->GetValueChangedEventProvider()->RemoveAllListeners(&watch); });
}

TEST_F(ModelObjectsExposure, ASourceWithoutAThreadGetsNoProxies)
{
    // The fixture passes its timer serializer and message loop in the first two places. Without a
    // loop there is no thread on which proxies could reach the source.
    CSkinModel threadless(nullptr, nullptr, nullptr, nullptr);
    threadless.ExposeParam("gain", new CCaptureParam(), nullptr, 1);
    threadless.AddExposedObject("gain", nullptr);
    // The parameter was exposed just as in the fixture, which leaves the absent thread as the
    // reason for the refusal.
    EXPECT_FALSE(ExposeModelObjectsThroughProxies(target, threadless, nullptr));
    EXPECT_EQ(nullptr, target.GetObjects().Find("gain"));
}

}  // namespace
}  // namespace ModelTest
