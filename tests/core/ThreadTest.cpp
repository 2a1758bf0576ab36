/*
 * Runs threads built from a plain function or from a command, then a stopwatch on a hand-stepped
 * clock and the real host clock. A thread procedure gets its test's state through the void pointer
 * and reports back in atomics. A gate holds the new thread at a known point, so joins and a second
 * start can be checked while it surely runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/HostClock.h"
#include "core/Thread.h"
#include "tests/core/ThreadTestSupport.h"

using Tarsk::System::CCommandThread;
using Tarsk::System::CPreciseCPUWatch;
using Tarsk::System::CThread;
using namespace TarskTest;

namespace
{

struct SThreadState
{
    CGate gate;
    std::atomic<bool> bRan{false};
    std::atomic<bool> bWasCurrent{false};
    // Set between construction and Start, because the procedure reads it without a lock.
    CThread* pThread = nullptr;
};

void GatedProcedure(void* pArgument)
{
    auto* pState = static_cast<SThreadState*>(pArgument);
    // Stored before the gate while bRan is stored after it, so a false bRan shows that the thread
    // is still held.
    pState->bWasCurrent = pState->pThread && pState->pThread->IsCurrentThread();
    pState->gate.Pass();
    pState->bRan = true;
}

TEST(ThreadTest, RunsTheProcedureAndJoinsWithOrWithoutTimeOut)
{
    SThreadState state;
    CThread thread(&GatedProcedure, &state, false);
    state.pThread = &thread;
    // Nothing to wait for before the start.
    EXPECT_TRUE(thread.Join(-1));
    ASSERT_TRUE(thread.Start());
    state.gate.WaitForWaiter();
    EXPECT_FALSE(thread.IsCurrentThread());
    // A second thread cannot take the place of one that still runs.
    EXPECT_FALSE(thread.Start());

    // A timed join gives up while the thread is held...
    EXPECT_FALSE(thread.Join(0));
    EXPECT_FALSE(thread.Join(30));
    EXPECT_FALSE(state.bRan.load());

    // ...and any time-out waits when the thread ends meanwhile.
    std::thread opener([&] {
        // The delay lets Join begin waiting first; if the gate opens earlier, Join still succeeds.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.gate.Open();
    });
    EXPECT_TRUE(thread.Join(60000));
    opener.join();
    EXPECT_TRUE(state.bRan.load());
    EXPECT_TRUE(state.bWasCurrent.load());
    // A successful join also gives up the handle, so the next join has nothing to wait for and
    // succeeds.
    EXPECT_FALSE(thread.HasHandle());
    EXPECT_TRUE(thread.Join(-1));
}

void JoinSelf(void* pArgument)
{
    auto* pState = static_cast<SThreadState*>(pArgument);
    // The flag is reused here to carry the result of the self-join out of the thread.
    pState->bWasCurrent = pState->pThread->Join(-1);
    pState->bRan = true;
}

TEST(ThreadTest, JoinFromTheThreadItselfFails)
{
    SThreadState state;
    // Preset to true, so the last check passes only if the procedure really stored a failure.
    state.bWasCurrent = true;
    CThread thread(&JoinSelf, &state, false);
    state.pThread = &thread;
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.Join(-1));
    EXPECT_TRUE(state.bRan.load());
    EXPECT_FALSE(state.bWasCurrent.load());
}

TEST(ThreadTest, RestartsAfterTheFirstRunEnded)
{
    std::atomic<int> runs{0};
    auto procedure = [](void* p) { ++*static_cast<std::atomic<int>*>(p); };
    CThread thread(procedure, &runs, true);
    // The count reaches 1 inside the procedure, slightly before the thread has ended, so the start
    // below is retried until it is accepted.
    ASSERT_TRUE(Eventually([&] { return runs.load() == 1; }));
    // The ended thread is reaped by the next start even without a join.
    ASSERT_TRUE(Eventually([&] { return thread.Start(); }));
    EXPECT_TRUE(thread.Join(-1));
    EXPECT_EQ(runs.load(), 2);
}

TEST(ThreadTest, CommandThreadRunsItsBodyOnceAndDeletesItWhenOwned)
{
    for (const bool bOwned : {true, false})
    {
        CLog log;
        auto* pBody = new CFunctionCommand([&] { log.Add("run"); }, &log, "body");
        {
            // The inner scope destroys the thread object before the log is read, so a deletion in
            // its destructor counts too.
            CCommandThread thread(pBody, bOwned, true);
            EXPECT_TRUE(thread.Join(-1));
        }
        EXPECT_EQ(log.Count("run"), 1u);
        EXPECT_EQ(log.Count("deleted body"), bOwned ? 1u : 0u);
        if (!bOwned)
            delete pBody;
    }
}

TEST(PreciseCPUWatchTest, MeasuresOnTheInjectedClock)
{
    CTestClock clock;
    CPreciseCPUWatch watch(&clock);
    EXPECT_FALSE(watch.IsRunning());
    EXPECT_EQ(watch.GetElapsedTicks(), 0u);
    watch.Start();
    clock.AdvanceMs(250);
    // One tick is one nanosecond here: 250 ms * 1000000 = 250000000 ticks.
    EXPECT_EQ(watch.GetElapsedTicks(), 250000000u);
    EXPECT_DOUBLE_EQ(watch.GetElapsedMilliseconds(), 250.0);
    watch.Stop();
    clock.AdvanceMs(100);
    EXPECT_EQ(watch.GetElapsedTicks(), 250000000u);
    watch.Reset();
    EXPECT_EQ(watch.GetElapsedTicks(), 0u);

    struct SCase
    {
        uint64_t ticks;
        int64_t ms;
    };
    // Whole milliseconds, truncated; no overflow on long spans.
    for (const SCase& c : {SCase{0, 0}, SCase{999999, 0}, SCase{1000000, 1}, SCase{1999999, 1},
                           SCase{UINT64_MAX, static_cast<int64_t>(UINT64_MAX / 1000000)}})
        EXPECT_EQ(watch.TicksToMilliseconds(c.ticks), c.ms) << c.ticks;
    EXPECT_EQ(watch.MillisecondsToTicks(100), 100000000u);
    // A negative time gives zero instead of wrapping to a huge unsigned value.
    EXPECT_EQ(watch.MillisecondsToTicks(-5), 0u);
}

TEST(PreciseCPUWatchTest, HostClockIsMonotonic)
{
    Tarsk::System::IHostClock* pClock = Tarsk::System::CHostClock::GetDefault();
    uint32_t numerator = 0;
    uint32_t denominator = 0;
    pClock->GetTimebase(numerator, denominator);
    EXPECT_EQ(numerator, 1u);
    EXPECT_EQ(denominator, 1u);
    uint64_t previous = pClock->GetTicks();
    for (int i = 0; i < 1000; ++i)
    {
        const uint64_t now = pClock->GetTicks();
        // Equal readings are fine; only a step back fails.
        ASSERT_GE(now, previous);
        previous = now;
    }
}

}  // namespace
