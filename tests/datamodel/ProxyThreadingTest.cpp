// Real threads around the proxies: a writer changes the source, another thread notifies gestures, and the
// client thread keeps creating, reading and destroying proxies meanwhile. Run under ThreadSanitizer these
// must stay silent; anywhere they must neither crash nor deliver to a destroyed proxy.

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/Dictionary.h"
#include "core/MessageLoop.h"
#include "datamodel/CaptureObjectMTProxy.h"
#include "datamodel/CaptureObjectTimerProxy.h"
#include "datamodel/CaptureParamTimerProxy.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "datamodel/MTCaptureObjects.h"
#include "datamodel/NamedObjectsMTProxyFactory.h"
#include "tests/datamodel/DataModelTestSupport.h"
#include "tests/datamodel/ThreadingTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CDrainableInvoker;
using Tarsk::DataModelTests::CEventCounter;
using Tarsk::DataModelTests::CManualTimerProvider;
using Tarsk::DataModelTests::TTestCaptureObjectFactory;

namespace
{

constexpr int kRounds = 200;

// Gives the parameter the range 0..max. The descriptor is a local, so CopyFrom has to take over
// its contents and not its address.
void SetMaximum(CMTCaptureParam& param, double max)
{
    CParamInfo info(kParamTypeReal, "level", "", "", nullptr, 0, max, 0);
    param.GetInfo().CopyFrom(static_cast<const IConstParamInfo&>(info));
}

// Runs a writer and a gesture thread until the client's work is done.
class CBusySource
{
public:
    // Both callables are copied into the threads, but whatever they capture by reference must
    // outlive this object. The threads also hold its address, so it has to stay where it was
    // built.
    template <class TWrite, class TGesture>
    CBusySource(TWrite write, TGesture gesture)
        : m_writer([this, write] {
              for (int i = 0; !m_stop; ++i)
                  write(i);
          }),
          m_gestures([this, gesture] {
              // Even steps begin a gesture and odd ones end it, so the calls alternate; a stop can
              // leave the last gesture open.
              for (int i = 0; !m_stop; ++i)
                  gesture(i % 2 == 0);
          })
    {
    }
    ~CBusySource()
    {
        // The flag has to be set before the joins, since neither loop ends by itself. Each thread
        // finishes its current step, and no callback runs after the destructor.
        m_stop = true;
        m_writer.join();
        m_gestures.join();
    }

private:
    // Declared before the threads because members are initialised in declaration order and both
    // loops read the flag as soon as they start.
    std::atomic<bool> m_stop{false};
    std::thread m_writer;
    std::thread m_gestures;
};

}  // namespace

TEST(ProxyThreading, ParameterTimerProxiesComeAndGoWhileTheSourceChanges)
{
    System::CCriticalSection lock;
    CMTCaptureParam source(&lock);
    SetMaximum(source, 1000);
    CManualTimerProvider timers;
    {
        CBusySource busy([&](int i) { source.SetValue(i % 1000); },
                         [&](bool begin) { begin ? source.BeginCapture() : source.EndCapture(); });
        for (int round = 0; round < kRounds; ++round)
        {
            CCaptureParamTimerProxy proxy(&source, &timers);
            // Alternates between polling and not polling, so both modes meet the changing source.
            proxy.SetPolling(round % 2 == 0);
            // Declared after the proxy and therefore destroyed first, while the provider it was
            // given still exists.
            CEventCounter changed(proxy.GetValueChangedEventProvider());
            timers.Advance(120);
            // The writer runs through 0..999 and the client's own 500 lies inside that, so 0 and
            // 1000 bound every legal reading.
            const double value = proxy.GetValue();
            EXPECT_GE(value, 0.0);
            EXPECT_LE(value, 1000.0);
            if (round % 10 == 0)
                proxy.SetValue(500);
        }
    }
    // Each proxy is destroyed at the end of its round, so a timer counted here would be one that a
    // destructor left registered.
    EXPECT_EQ(timers.GetTimersCount(), 0);
}

TEST(ProxyThreading, TextTimerProxiesCopyUnderTheSourcesLock)
{
    TTestCaptureObjectFactory<const char*, IConstStringInfo, CMTCaptureString> source;
    CManualTimerProvider timers;
    const char* texts[] = {"short", "a somewhat longer text", "", "x"};
    {
        CBusySource busy([&](int i) { source.SetValue(texts[i % 4]); },
                         [&](bool begin) { begin ? source.BeginCapture() : source.EndCapture(); });
        for (int round = 0; round < kRounds; ++round)
        {
            TCaptureObjectTimerProxy<const char*, IConstStringInfo> proxy(&source, &timers);
            for (int tick = 0; tick < 3; ++tick)
            {
                timers.Advance(50);
                const char* text = proxy.GetValue();
                ASSERT_NE(text, nullptr);
                // The longest text has 22 characters; a copy that lost its terminator to a
                // concurrent write would be likely to run past 32.
                EXPECT_LT(std::string(text).size(), 32u);
            }
        }
    }
}

// The source lives on a message loop's thread: every access goes there synchronously, its notifications
// come back through a queue that the client drains, and proxies are destroyed with updates still queued.
TEST(ProxyThreading, CrossThreadProxiesDestroyedWithUpdatesInFlight)
{
    System::CMessageLoop sourceLoop;
    ASSERT_TRUE(sourceLoop.Start());
    // No lock is given: once the threads run, the source is touched on the loop's thread alone,
    // and SetMaximum below comes before they start.
    CMTCaptureParam source(nullptr);
    SetMaximum(source, 1000);
    Runtime::CDynamicObjectsDictionary dictionary;
    dictionary.Add("level", CModelDynamicObjectBuilder().CreateParamDynamicObject(&source, false), true);
    CDrainableInvoker client;

    // A command takes an object and a member function, so the arguments of the call travel in a
    // small struct.
    struct SWrite
    {
        CMTCaptureParam* source;
        double value;
        void Run() { source->SetValue(value); }
    };
    struct SGesture
    {
        CMTCaptureParam* source;
        bool begin;
        void Run() { begin ? source->BeginCapture() : source->EndCapture(); }
    };
    {
        CBusySource busy(
            [&](int i) {
                SWrite write{&source, static_cast<double>(i % 1000)};
                // The struct and the command live on this stack frame, which works because
                // InvokeSync returns after the command has run. A posted call could outlive them.
                Core::TCommand<SWrite> command(&write, &SWrite::Run);
                sourceLoop.InvokeSync(&command, 0);
            },
            [&](bool begin) {
                SGesture gesture{&source, begin};
                Core::TCommand<SGesture> command(&gesture, &SGesture::Run);
                sourceLoop.InvokeSync(&command, 0);
            });
        CNamedObjectsMTProxyFactory factory(&dictionary, &sourceLoop);
        for (int round = 0; round < kRounds; ++round)
        {
            // The type id, the type in the cast and the id given to ReleaseObject later have to
            // agree for each proxy.
            auto* proxy = static_cast<ICaptureParam*>(factory.CreateObject("level", ICaptureParam::kTypeId, &client));
            auto* events = static_cast<Core::IValueChangedEventProvider*>(
                factory.CreateObject("level", Core::IValueChangedEventProvider::kTypeId, &client));
            ASSERT_NE(proxy, nullptr);
            ASSERT_NE(events, nullptr);
            {
                // Reads inside the queued update, which waits for the source thread while that thread
                // keeps notifying.
                struct SReader
                {
                    ICaptureParam* proxy;
                    void Read() { EXPECT_LE(proxy->GetValue(), 1000.0); }
                } reader{proxy};
                Core::TCommand<SReader> readOnChange(&reader, &SReader::Read);
                proxy->GetValueChangedEventProvider()->AddListener(readOnChange);
                CEventCounter relayed(events->GetValueChangedEventProvider());
                // This runs readOnChange on the client thread, where GetValue waits for the source
                // thread. Notifications therefore have to be queued: if the source waited for
                // their delivery, the two threads would block each other.
                client.DrainQueued();
                const double value = proxy->GetValue();
                EXPECT_GE(value, 0.0);
                EXPECT_LE(value, 1000.0);
                (void)proxy->IsCaptured();
                if (round % 10 == 0)
                    proxy->SetValue(250);
                // The reader and its command end with this block while the proxy lives on, so the
                // listener has to go now. A later update would otherwise call into a dead stack
                // object.
                proxy->GetValueChangedEventProvider()->RemoveAllListeners(&readOnChange);
            }
            // Updates keep arriving while the proxies go; what is still queued must not reach them.
            EXPECT_TRUE(factory.ReleaseObject(proxy, ICaptureParam::kTypeId));
            EXPECT_TRUE(factory.ReleaseObject(events, Core::IValueChangedEventProvider::kTypeId));
            client.DrainQueued();
        }
    }
    // The writers are joined by now, so no new updates arise and this empties the queue for good.
    // The loop must not stop earlier, because their InvokeSync calls need it running.
    client.Drain();
    sourceLoop.Stop();
}
