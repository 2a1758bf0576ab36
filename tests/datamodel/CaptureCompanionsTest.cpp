/*
 * Checks four helpers of the data model: a text with capture gestures, an adapter that presents a
 * math constant as a capture parameter, an invoker that runs commands on the calling thread under
 * a mutex, and a builder that turns semicolon-separated text into the value names of a parameter
 * descriptor. Ownership flags decide who frees the objects passed in. In the first builder test
 * the target descriptor outlives the builder, so it can check what stays installed afterwards.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Command.h"
#include "datamodel/CaptureText.h"
#include "datamodel/ConstantToCaptureParamAdapter.h"
#include "datamodel/MutexThreadInvoker.h"
#include "datamodel/ParamTextEnumValueBuilderString.h"
#include "datamodel/ParamValueToText.h"
#include "math/Constant.h"
#include "tests/datamodel/DataModelTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CEventCounter;

namespace
{

// The converter hands back a buffer that the caller frees with delete[], so the text is copied out
// first. A null result reads as an empty string.
std::string TextOf(const IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText()->ValueToText(&text, value);
    std::string result(text ? text : "");
    delete[] text;
    return result;
}

}  // namespace

TEST(CaptureTextTest, EverySetNotifiesAndGesturesFireOnce)
{
    CCaptureText empty(nullptr);
    EXPECT_STREQ(empty.GetValue(), "");

    CCaptureText text("a");
    CEventCounter changed(text.GetValueChangedEventProvider());
    CEventCounter begin(text.GetBeginCaptureEventProvider());
    CEventCounter end(text.GetEndCaptureEventProvider());

    // The new text equals the held one, yet both sets are counted: this class does not compare
    // before it notifies.
    text.SetValue("a");
    text.SetValue("a");
    EXPECT_EQ(changed.count, 2);
    text.SetValue(nullptr);
    EXPECT_STREQ(text.GetValue(), "");
    text.SetValue("xyz");
    // The argument points into the text being replaced, so it has to be copied before the old
    // buffer goes.
    text.SetValue(text.GetValue() + 1);  // a tail of the held text
    EXPECT_STREQ(text.GetValue(), "yz");

    // An end without a begin fires nothing, and the second begin below is absorbed. Gestures do
    // not nest, so a single end closes them.
    text.EndCapture();
    text.BeginCapture();
    text.BeginCapture();
    EXPECT_TRUE(text.IsCaptured());
    text.EndCapture();
    EXPECT_EQ(begin.count, 1);
    EXPECT_EQ(end.count, 1);
    EXPECT_FALSE(text.IsCaptured());
}

TEST(ConstantAdapterTest, FollowsItsConstantWithoutNotifying)
{
    CConstantToCaptureParamAdapter zero;
    EXPECT_EQ(zero.GetValue(), 0);

    // The flag 1 hands the constant to the adapter. The pointer is kept here only to change the
    // constant behind the adapter's back.
    auto* constant = new Math::CConstant(2);
    CConstantToCaptureParamAdapter adapter(constant, 1);
    CEventCounter changed(adapter.GetValueChangedEventProvider());
    EXPECT_EQ(adapter.GetValue(), 2);
    constant->SetValue(5);
    EXPECT_EQ(adapter.GetValue(), 5);
    EXPECT_EQ(changed.count, 0);
    EXPECT_FALSE(adapter.IsCaptured());

    // The adapter reads its constant on demand and cannot see it change, so whoever changes the
    // constant has to announce it with this call.
    adapter.NotifyValueChanged();
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(&adapter.GetObjectInfo(), static_cast<const IConstObjectInfo*>(&adapter.GetInfo()));

    // With the flag 0 the caller keeps ownership: the adapter must not free this stack object.
    Math::CConstant borrowed(7);
    {
        CConstantToCaptureParamAdapter borrowing(&borrowed, 0);
        EXPECT_EQ(borrowing.GetValue(), 7);
    }
    EXPECT_EQ(borrowed.Evaluate(), 7);
}

TEST(MutexThreadInvokerTest, RunsAtOnceOnTheCallerUnderItsMutex)
{
    System::CMutexThreadInvoker invoker;
    EXPECT_TRUE(invoker.IsInvokerThread());

    struct SProbe
    {
        System::CMutexThreadInvoker* invoker;
        int runs = 0;
        void Run() { ++runs; }
        void RunNested()
        {
            // One nested call adds two runs, this one and the inner command's, which takes the
            // count from 1 to 3.
            ++runs;
            Core::TCommand<SProbe> inner(this, &SProbe::Run);
            invoker->InvokeSync(&inner, 0);  // recursive mutex: runs at once
        }
    } probe{&invoker};

    Core::TCommand<SProbe> run(&probe, &SProbe::Run);
    EXPECT_TRUE(invoker.InvokeAsync(&run, 0));
    EXPECT_EQ(probe.runs, 1);  // ran before InvokeAsync returned

    Core::TCommand<SProbe> nested(&probe, &SProbe::RunNested);
    EXPECT_TRUE(invoker.InvokeSync(&nested, 0));
    EXPECT_EQ(probe.runs, 3);

    // The flag 1 passes the command to the invoker. The stack commands above use 0, because
    // deleting them would be an error.
    EXPECT_TRUE(invoker.InvokeSync(new Core::TCommand<SProbe>(&probe, &SProbe::Run), 1));  // deleted after
    EXPECT_FALSE(invoker.InvokeSync(nullptr, 1));
}

TEST(MutexThreadInvokerTest, SerialisesCommandsOfSeveralThreads)
{
    System::CMutexThreadInvoker invoker;
    struct SCounter
    {
        int value = 0;  // plain int: only the invoker's mutex protects it
        // The exchange returns the previous state, so true means another thread is still inside
        // Increment. Both detectors are atomic so that they stay reliable even if the mutex failed
        // to serialise the calls.
        std::atomic<bool> inside{false};
        std::atomic<int> overlaps{0};
        void Increment()
        {
            if (inside.exchange(true))
                ++overlaps;
            ++value;
            inside = false;
        }
    } counter;

    constexpr int kThreads = 4;
    constexpr int kRuns = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            // One command can be reused for all runs of its thread, because InvokeAsync returns
            // only after the command has run.
            Core::TCommand<SCounter> command(&counter, &SCounter::Increment);
            for (int i = 0; i < kRuns; ++i)
                invoker.InvokeAsync(&command, 0);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Read after the joins. 4 threads with 2000 runs make 8000, and a lost increment would leave
    // less.
    EXPECT_EQ(counter.value, kThreads * kRuns);
    EXPECT_EQ(counter.overlaps, 0);
}

TEST(EnumValueBuilderStringTest, TextBecomesTheTargetsNames)
{
    CParamInfo target(kParamTypeInteger, "Mode", "", "", nullptr, 1.4, 3, 1);
    auto* fallback = new CParamValueToText("%.1f");
    {
        CParamTextEnumValueBuilderString names(&target, fallback);
        EXPECT_EQ(target.GetValueToText(), fallback);  // installed at once

        names.SetValue("A;B;C");
        EXPECT_EQ(TextOf(target, 2), "B");  // first value: 1.4 rounded
        EXPECT_EQ(TextOf(target, 1), "A");

        // Empty text gives no names, so the fallback converter returns to the target.
        names.SetValue("");
        EXPECT_EQ(target.GetValueToText(), fallback);
        names.SetValue("X;Y");
        EXPECT_EQ(TextOf(target, 1), "X");

        // A new minimum renumbers the names; halves round away from zero.
        target.SetMin(-0.5);
        // -0.5 becomes -1, which moves X from 1 to -1 and Y from 2 to 0.
        EXPECT_EQ(names.GetEnumToText().GetFirstValue(), -1);
        EXPECT_EQ(TextOf(target, -1), "X");
        EXPECT_EQ(TextOf(target, 0), "Y");
    }
    // The builder is gone: the target keeps a copy of the converter it used.
    EXPECT_EQ(TextOf(target, 0), "Y");
    // A listener still registered here would call into the destroyed builder. The kept copy also
    // stays numbered from -1, so 0 is still Y rather than X.
    target.SetMin(0);  // no listener left behind
    EXPECT_EQ(TextOf(target, 0), "Y");
}

TEST(EnumValueBuilderStringTest, WithoutFallbackOrTarget)
{
    CParamInfo target(kParamTypeInteger, "Mode", "", "", nullptr, 0, 3, 0);
    CParamTextEnumValueBuilderString names(&target, nullptr);
    names.SetValue("Off;On");
    // Without a fallback the target points at the converter inside the builder, so that pointer
    // has to be replaced before the builder goes.
    EXPECT_EQ(target.GetValueToText(), &names.GetEnumToText());
    EXPECT_EQ(TextOf(target, 1), "On");
    names.SetValue("");  // no fallback: the names (none) stay installed
    EXPECT_EQ(target.GetValueToText(), &names.GetEnumToText());
    names.SetValue("Off;On");
    // Disconnecting swaps the builder's own converter for a copy. The text set later therefore
    // does not reach the target, and 1 still reads "On".
    names.Disconnect();
    EXPECT_EQ(names.GetTarget(), nullptr);
    EXPECT_NE(target.GetValueToText(), &names.GetEnumToText());
    names.SetValue("P;Q");  // no target any more: nothing to install
    EXPECT_EQ(TextOf(target, 1), "On");

    CParamTextEnumValueBuilderString detached(nullptr, new CParamValueToText("%.1f"));
    detached.SetValue("A");
    EXPECT_STREQ(detached.GetValue(), "A");
}
