/*
 * Exercises the value objects for parameters, texts, curves, surfaces and custom properties: their
 * start values, how writes are filtered, and which events follow. The tests attach counters,
 * probes or listeners to an object's event providers, write to it, and compare the stored value
 * with the notifications received. For the external lock, probes read the depth that CDepthLock
 * keeps while it is held, so a notification outside the lock would record 0. The last test runs a
 * writer and an observer thread against one parameter.
 */
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/Lock.h"
#include "datamodel/MTCaptureObjects.h"
#include "math/Constant.h"
#include "tests/datamodel/DataModelTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CEventCounter;

namespace
{

constexpr double kMTNaN = std::numeric_limits<double>::quiet_NaN();

// A lock that tells whether it is held, so listeners can check that they run inside it.
class CDepthLock : public virtual Core::ILock
{
public:
    void Lock() override
    {
        m_section.Lock();
        // The counter goes up after the section is entered and down before it is left, so a plain
        // int is enough: the section guards its own counter.
        ++depth;
    }
    void Unlock() override
    {
        --depth;
        m_section.Unlock();
    }

    // A listener that reads 1 runs while the lock is held once; 0 would mean it runs outside, 2
    // that the lock was taken again inside itself.
    int depth = 0;

private:
    System::CCriticalSection m_section;
};

// Records the lock depth seen by each notification of a provider.
class CDepthProbe
{
public:
    CDepthProbe(Core::IEventProvider* provider, const CDepthLock& lock)
        : m_provider(provider), m_lock(lock), m_command(this, &CDepthProbe::Hit)
    {
        // Runs after all members are built, so the command is complete before the provider can
        // call it. The destructor takes it out again by address, so a probe must be declared after
        // the object it watches.
        m_provider->AddListener(m_command);
    }
    ~CDepthProbe() { m_provider->RemoveAllListeners(&m_command); }

    std::vector<int> depths;

private:
    void Hit() { depths.push_back(m_lock.depth); }

    Core::IEventProvider* m_provider;
    const CDepthLock& m_lock;
    Core::TCommand<CDepthProbe> m_command;
};

void SetRange(CMTCaptureParam& param, double min, double max)
{
    CParamInfo info(kParamTypeReal, "gain", "dB", "", nullptr, min, max, min);
    param.GetInfo().CopyFrom(static_cast<const IConstParamInfo&>(info));
}

}  // namespace

// A new object starts with a value equal to its descriptor's default but held in an object of its
// own, hence the checks that the addresses differ.
TEST(MTCaptureObjects, StartValues)
{
    CMTCaptureParam param(nullptr);
    EXPECT_EQ(param.GetValue(), 0.0);
    EXPECT_FALSE(param.IsCaptured());

    CMTCaptureString text(nullptr);
    ASSERT_NE(text.GetValue(), nullptr);
    EXPECT_STREQ(text.GetValue(), text.GetInfo().GetDefaultValue());

    CMTCaptureCurve curve(nullptr);
    EXPECT_EQ(curve.GetValue().Evaluate(3.5), 3.5);
    EXPECT_NE(&curve.GetValue(), &curve.GetInfo().GetDefaultFunction());

    CMTCaptureSurface surface(nullptr);
    EXPECT_NE(&surface.GetValue(), &surface.GetInfo().GetDefaultFunction());
    EXPECT_EQ(surface.GetValue().Evaluate(1, 2), surface.GetInfo().GetDefaultFunction().Evaluate(1, 2));

    CMTCaptureCustomProperty property(nullptr);
    EXPECT_NE(&property.GetValue(), &property.GetInfo().GetDefaultValue());
    EXPECT_TRUE(property.GetValue().IsEqual(property.GetInfo().GetDefaultValue()));
}

TEST(MTCaptureObjects, ParameterWritesAreClampedAndNaNIsIgnored)
{
    // Writing 2 into 0..1 stores 1. NaN leaves 0.5, and since NaN equals nothing, the comparison
    // would also fail had it been stored. With the reversed range 1..0 the value stays 0 whatever
    // is written.
    struct SCase
    {
        double min, max, start, written, expected;
        bool changes;
    } cases[] = {
        {0, 1, 0.5, 2, 1, true},      {0, 1, 0.5, -1, 0, true},     {0, 1, 0.5, 0.25, 0.25, true},
        {0, 1, 0.5, kMTNaN, 0.5, false}, {0, 1, 0.5, 0.5, 0.5, false}, {1, 0, 0, 0.7, 0, false},
        {1, 0, 0, 5, 0, false},        {1, 0, 0, -5, 0, false},
    };
    for (const auto& c : cases)
    {
        CMTCaptureParam param(nullptr);
        SetRange(param, c.min, c.max);
        param.SetValue(c.start);
        // The counters are attached after the start value is written, so they count the one write
        // under test.
        CEventCounter changed(param.GetValueChangedEventProvider());
        CEventCounter set(param.GetValueSetEventProvider());
        param.SetValue(c.written);
        EXPECT_EQ(param.GetValue(), c.expected) << c.min << ".." << c.max << " <- " << c.written;
        EXPECT_EQ(changed.count, c.changes ? 1 : 0) << c.written;
        // The set event comes once for each SetValue, even when the value stays the same.
        EXPECT_EQ(set.count, 1);
    }
}

TEST(MTCaptureObjects, ParameterFollowsItsDescriptorAndListenersReadTheNewValue)
{
    CMTCaptureParam param(nullptr);
    SetRange(param, 0, 10);
    param.SetValue(8);

    // Lies outside the range 0..10, so a listener that was never called can be told from one that
    // read a value.
    double seen = -1;
    struct SReader
    {
        CMTCaptureParam* param;
        double* seen;
        void Read() { *seen = param->GetValue(); }
    } reader{&param, &seen};
    Core::TCommand<SReader> listener(&reader, &SReader::Read);
    param.GetValueChangedEventProvider()->AddListener(listener);

    // Lowering the maximum pulls the value from 8 to 5 without any SetValue. The listener reads 5
    // as well, so the value is stored before the notification goes out.
    param.GetInfo().SetMax(5);
    EXPECT_EQ(param.GetValue(), 5.0);
    EXPECT_EQ(seen, 5.0);
    param.GetValueChangedEventProvider()->RemoveAllListeners(&listener);
}

// Texts are compared by content, so "abc" from another address raises no event, and null is a
// value like others: the first null counts, the second does not. Functions are compared by
// identity.
TEST(MTCaptureObjects, TextAndFunctionEquality)
{
    CMTCaptureString text(nullptr);
    CEventCounter textChanged(text.GetValueChangedEventProvider());
    text.SetValue("abc");
    std::string copy = "abc";
    text.SetValue(copy.c_str());
    EXPECT_EQ(textChanged.count, 1);
    text.SetValue(nullptr);
    text.SetValue(nullptr);
    EXPECT_EQ(textChanged.count, 2);
    EXPECT_EQ(text.GetValue(), nullptr);

    CMTCaptureCurve curve(nullptr);
    CEventCounter curveChanged(curve.GetValueChangedEventProvider());
    Math::CConstantFunction one(1.0);
    curve.SetValue(one);
    curve.SetValue(one);  // stored as a clone: the argument is another object each time
    EXPECT_EQ(curveChanged.count, 2);
    // This passes the held function itself, so nothing changes and it must stay alive.
    curve.SetValue(curve.GetValue());
    EXPECT_EQ(curveChanged.count, 2);
    EXPECT_EQ(curve.GetValue().Evaluate(7), 1.0);
}

TEST(MTCaptureObjects, WritesAndGesturesNotifyInsideTheExternalLock)
{
    CDepthLock lock;
    CMTCaptureParam param(&lock);
    SetRange(param, 0, 1);
    CDepthProbe changed(param.GetValueChangedEventProvider(), lock);
    CDepthProbe set(param.GetValueSetEventProvider(), lock);
    CDepthProbe begin(param.GetBeginCaptureEventProvider(), lock);
    CDepthProbe end(param.GetEndCaptureEventProvider(), lock);

    param.BeginCapture();
    param.BeginCapture();
    param.SetValue(0.5);
    // Raises the changed event but not the set event. The test does not hold the lock here, yet
    // the probe sees depth 1, so the call takes the lock itself.
    param.ApplyValueLocked(0.25);
    param.EndCapture();
    param.EndCapture();

    // Two begins and two ends give one event each: a repeated begin or end is silent.
    EXPECT_EQ(begin.depths, std::vector<int>({1}));
    EXPECT_EQ(end.depths, std::vector<int>({1}));
    EXPECT_EQ(set.depths, std::vector<int>({1}));
    EXPECT_EQ(changed.depths, std::vector<int>({1, 1}));
    EXPECT_EQ(lock.depth, 0);
    EXPECT_FALSE(param.IsCaptured());

    CMTCaptureString text(&lock);
    CDepthProbe textChanged(text.GetValueChangedEventProvider(), lock);
    EXPECT_TRUE(text.SetTextIfChanged("x"));
    EXPECT_EQ(textChanged.depths, std::vector<int>({1}));
}

// One thread writes, others read the number and attach and detach listeners meanwhile.
TEST(MTCaptureObjects, ParameterIsReadAndObservedFromOtherThreads)
{
    System::CCriticalSection lock;
    CMTCaptureParam param(&lock);
    SetRange(param, 0, 1000);
    std::atomic<bool> done{false};

    std::thread writer([&] {
        // The values only rise, which lets the observer check that no read falls below the one
        // before.
        for (int i = 0; i <= 1000; ++i)
        {
            param.BeginCapture();
            param.SetValue(i);
            param.EndCapture();
        }
        done = true;
    });
    std::thread observer([&] {
        double last = 0;
        while (!done)
        {
            // Built and destroyed on each pass, so listeners come and go while the writer is
            // notifying.
            CEventCounter counter(param.GetValueChangedEventProvider());
            const double value = param.GetValue();
            EXPECT_GE(value, last);
            last = value;
            (void)param.IsCaptured();
        }
    });
    writer.join();
    observer.join();
    EXPECT_EQ(param.GetValue(), 1000.0);
}
