/*
 * Exercises a message loop that runs queued commands and periodic timers on its own thread, and
 * the reference-counted holder that shares one instance. Where the order between threads matters,
 * a command blocks the loop at a gate while the test queues more work, and the gate is then
 * opened. Most timer tests move a test clock by hand and let the loop settle after each step, so
 * the expected run times are exact. Logs record runs and deletions, which makes the ownership rule
 * visible: a second argument of 1 hands a command to the loop, 0 leaves it with the caller.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/MessageLoop.h"
#include "core/TimerSerializer.h"
#include "tests/core/ThreadTestSupport.h"

using Tarsk::Core::ICommand;
using Tarsk::System::CMessageLoop;
using Tarsk::System::CMessageLoopThread;
using namespace TarskTest;

namespace
{

typedef std::vector<std::string> TStrings;

TEST(MessageLoopTest, AsyncCommandsRunInOrderAndOwnedOnesAreDeleted)
{
    CLog log;
    CLog deletions;
    CMessageLoop loop;
    // Queued before Start: they wait for it.
    std::unique_ptr<ICommand> unowned(LogCommand(log, "b", &deletions));
    // "a" goes in with 1 and is deleted after its run; "b" goes in with 0 and stays with the
    // unique_ptr. Only "deleted a" may therefore appear in the deletion log.
    ASSERT_TRUE(loop.InvokeAsync(LogCommand(log, "a", &deletions), 1));
    ASSERT_TRUE(loop.InvokeAsync(unowned.get(), 0));
    EXPECT_FALSE(loop.InvokeAsync(nullptr, 1));
    ASSERT_TRUE(loop.Start());
    EXPECT_TRUE(loop.IsAlive());

    ASSERT_TRUE(Eventually([&] { return log.Size() == 2; }));
    EXPECT_EQ(log.Get(), (TStrings{"a", "b"}));
    // Waited for separately, because a command logs its run before the loop deletes it: two runs
    // in the log do not yet prove the deletion.
    ASSERT_TRUE(Eventually([&] { return deletions.Size() == 1; }));
    EXPECT_EQ(deletions.Get(), (TStrings{"deleted a"}));
}

TEST(MessageLoopTest, InvokeSyncFromAnotherThreadJumpsTheQueue)
{
    CLog log;
    CGate gate;
    CMessageLoop loop;
    ASSERT_TRUE(loop.Start());
    // Holds the loop inside a command, so that everything queued below is waiting together when
    // the loop chooses what to run next.
    loop.InvokeAsync(new CFunctionCommand([&] { gate.Pass(); log.Add("gate"); }), 1);
    gate.WaitForWaiter();
    for (const char* name : {"a1", "a2", "a3"})
        loop.InvokeAsync(LogCommand(log, name), 1);

    std::atomic<bool> bReturned{false};
    bool bResult = false;
    std::thread caller([&] {
        // The command may live on the caller's stack because InvokeSync does not return before the
        // command has run; the 0 keeps the loop from deleting it.
        CFunctionCommand sync([&] { log.Add("sync"); });
        bResult = loop.InvokeSync(&sync, 0);
        // The caller only returns once its command has run.
        log.Add("returned");
        bReturned = true;
    });
    // Three asynchronous commands and the synchronous one make 4. The gated command is running and
    // no longer counts, so at 4 the caller is known to be queued while the gate is still shut.
    ASSERT_TRUE(Eventually([&] { return loop.GetQueuedCount() == 4; }));
    EXPECT_FALSE(bReturned.load());
    gate.Open();
    caller.join();
    EXPECT_TRUE(bResult);

    ASSERT_TRUE(Eventually([&] { return log.Count("a3") == 1; }));
    TStrings order = log.Get();
    // "returned" races with the async commands; the loop's own order is fixed.
    std::erase(order, std::string("returned"));
    // "sync" was queued last but runs as soon as the gated command ends, ahead of a1, a2 and a3,
    // which keep their own order.
    EXPECT_EQ(order, (TStrings{"gate", "sync", "a1", "a2", "a3"}));
}

TEST(MessageLoopTest, InvokeSyncOnTheLoopThreadRunsInline)
{
    CLog log;
    CLog deletions;
    CMessageLoop loop;
    ASSERT_TRUE(loop.Start());
    bool bInner = false;
    CFunctionCommand outer([&] {
        log.Add("outer begin");
        loop.InvokeAsync(LogCommand(log, "queued"), 1);
        // The loop thread cannot wait for itself, so the command runs at once inside the outer
        // one. It thereby overtakes "queued", which was added earlier but has to wait until the
        // outer command returns.
        bInner = loop.InvokeSync(LogCommand(log, "inner", &deletions), 1);
        log.Add("outer end");
    });
    ASSERT_TRUE(loop.InvokeSync(&outer, 0));
    EXPECT_TRUE(bInner);
    ASSERT_TRUE(Eventually([&] { return log.Size() == 4; }));
    EXPECT_EQ(log.Get(), (TStrings{"outer begin", "inner", "outer end", "queued"}));
    EXPECT_EQ(deletions.Get(), (TStrings{"deleted inner"}));
}

TEST(MessageLoopTest, InvokeSyncOnALoopThatDoesNotRunFailsInsteadOfHanging)
{
    CLog log;
    CLog deletions;
    {
        CMessageLoop neverStarted;
        // Ownership passes to the loop even when the call fails: the command is deleted without
        // having run, so the caller must not touch it afterwards.
        EXPECT_FALSE(neverStarted.InvokeSync(LogCommand(log, "never", &deletions), 1));
    }
    EXPECT_EQ(log.Size(), 0u);
    EXPECT_EQ(deletions.Get(), (TStrings{"deleted never"}));

    CMessageLoop stopped;
    ASSERT_TRUE(stopped.Start());
    // Called from another thread, Stop returns only after the loop has ended; the next check
    // relies on that and does not poll.
    stopped.Stop();
    EXPECT_FALSE(stopped.IsAlive());
    CFunctionCommand command([&] { log.Add("stopped"); });
    EXPECT_FALSE(stopped.InvokeSync(&command, 0));
    EXPECT_EQ(log.Size(), 0u);
}

// A synchronous caller waiting while the loop goes away is released with false; its command does
// not run. The loop ends either by a Stop from inside a command or by its tear-down.
TEST(MessageLoopTest, WaitingSyncCallerIsReleasedWhenTheLoopEnds)
{
    for (const bool bStopFromInside : {true, false})
    {
        SCOPED_TRACE(bStopFromInside ? "stop from inside" : "tear-down");
        CLog log;
        CLog deletions;
        CGate gate;
        // On the heap, because one of the two variants destroys the loop from another thread while
        // a caller is still waiting in it.
        auto* pLoop = new CMessageLoop();
        ASSERT_TRUE(pLoop->Start());
        pLoop->InvokeAsync(new CFunctionCommand([&] {
                               gate.Pass();
                               if (bStopFromInside)
                                   pLoop->Stop();
                           }),
                           1);
        gate.WaitForWaiter();
        pLoop->InvokeAsync(LogCommand(log, "async", &deletions), 1);

        // -1 means that the call has not returned yet, which keeps it apart from 0 for a returned
        // false.
        std::atomic<int> result{-1};
        std::thread caller([&] { result = pLoop->InvokeSync(LogCommand(log, "sync", &deletions), 1) ? 1 : 0; });
        // The asynchronous and the synchronous command make 2. Ending the loop before both are
        // queued would test a refused call instead of a waiting one.
        ASSERT_TRUE(Eventually([&] { return pLoop->GetQueuedCount() == 2; }));

        std::thread destroyer;
        if (bStopFromInside)
            gate.Open();
        else
        {
            // The delete blocks until the gated command is finished, so it needs its own thread;
            // on the test thread the gate would never be opened.
            destroyer = std::thread([&] { delete pLoop; });
            // The tear-down joins the loop, which first finishes the gated command; the loop stays
            // alive until the gate opens, so it can be asked whether the stop has been requested.
            ASSERT_TRUE(Eventually([&] { return pLoop->IsStopRequested(); }));
            gate.Open();
        }
        caller.join();
        EXPECT_EQ(result.load(), 0);
        EXPECT_EQ(log.Size(), 0u);
        if (bStopFromInside)
        {
            // Stop was called on the loop thread, which cannot wait for its own end, so the test
            // has to poll for it.
            ASSERT_TRUE(Eventually([&] { return !pLoop->IsAlive(); }));
            // Asynchronous work stays queued for a restart.
            EXPECT_EQ(pLoop->GetQueuedCount(), 1);
            delete pLoop;
        }
        else
            destroyer.join();
        // Every owned command was deleted unrun.
        EXPECT_EQ(deletions.Count("deleted sync"), 1u);
        EXPECT_EQ(deletions.Count("deleted async"), 1u);
    }
}

TEST(MessageLoopTest, StopFromInsideACommandReturnsAtOnceAndTheLoopCanRestart)
{
    CLog log;
    CMessageLoop loop;
    ASSERT_TRUE(loop.Start());
    CGate gate;
    // Stop from inside only requests the end: the running command goes on to log "after stop", and
    // the loop ends before it takes "later" from the queue.
    loop.InvokeAsync(new CFunctionCommand([&] {
                         gate.Pass();
                         loop.Stop();
                         log.Add("after stop");
                     }),
                     1);
    gate.WaitForWaiter();
    loop.InvokeAsync(LogCommand(log, "later"), 1);
    gate.Open();
    ASSERT_TRUE(Eventually([&] { return !loop.IsAlive(); }));
    EXPECT_EQ(log.Get(), (TStrings{"after stop"}));

    // The queue survived the stop, so the restarted loop runs "later" without its being queued
    // again.
    ASSERT_TRUE(loop.Start());
    ASSERT_TRUE(Eventually([&] { return log.Size() == 2; }));
    EXPECT_EQ(log.Get(), (TStrings{"after stop", "later"}));
}

// Five queued commands and two due timers: command, timer, command, timer, command, command,
// command. The clock freezes the loop at the start of a timer scan, at which point the timers are
// made due and the commands queued.
TEST(MessageLoopTest, QueuedCommandsAndDueTimersAlternate)
{
    CTestClock clock;
    CLog log;
    CMessageLoop loop(&clock);
    ASSERT_TRUE(loop.Start());
    CFunctionCommand timer1([&] { log.Add("t"); });
    CFunctionCommand timer2([&] { log.Add("t"); });
    loop.AddTimer(1000, &timer1);
    loop.AddTimer(1000, &timer2);

    // The freeze must be armed before the loop is woken, or the scan could pass before the clock
    // is able to hold it.
    clock.ArmFreeze();
    loop.Wake();
    clock.WaitFrozen();
    clock.AdvanceMs(1000);
    for (int i = 1; i <= 5; ++i)
        loop.InvokeAsync(LogCommand(log, "c" + std::to_string(i)), 1);
    clock.Release();

    ASSERT_TRUE(Eventually([&] { return log.Size() == 7; }));
    // At most one due timer runs between two commands, so neither kind starves the other. After
    // c1, t, c2, t no timer is due and the remaining commands follow. Both timers log the same
    // letter, so the test does not depend on which one runs first.
    EXPECT_EQ(log.Get(), (TStrings{"c1", "t", "c2", "t", "c3", "c4", "c5"}));
    // The timer commands are declared after the loop and so are destroyed before it. They have to
    // be removed first, or the loop could run a dead command.
    loop.RemoveTimer(&timer1, false);
    loop.RemoveTimer(&timer2, false);
}

// Runs at about 100, 200, 300 ms; adding the same command again restarts its count with the new
// period; a period counts from the start of the previous run.
TEST(MessageLoopTest, TimerPeriodsFollowTheHostClock)
{
    CTestClock clock;
    std::vector<uint64_t> runs;
    std::mutex mutex;
    CMessageLoop loop(&clock);
    ASSERT_TRUE(loop.Start());
    CFunctionCommand timer([&] {
        std::lock_guard<std::mutex> lock(mutex);
        runs.push_back(clock.NowMs());
    });
    // Returns a copy made under the lock, because the loop thread appends to the vector while the
    // test thread compares.
    auto runsSoFar = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return runs;
    };
    ASSERT_TRUE(loop.AddTimer(100, &timer));

    struct SStep
    {
        uint64_t advanceMs;
        std::vector<uint64_t> expected;
    };
    // Each step advances the clock and lists all runs up to then: 99 ms is too early, 1 more
    // reaches 100, then 199 is too early and 200 is due, and a whole period at once reaches 300.
    const SStep steps[] = {
        {99, {}}, {1, {100}}, {99, {100}}, {1, {100, 200}}, {100, {100, 200, 300}},
    };
    for (const SStep& step : steps)
    {
        clock.AdvanceMs(step.advanceMs);
        Settle(loop, clock, 1);
        EXPECT_EQ(runsSoFar(), step.expected) << "at " << clock.NowMs();
    }

    // At 320 ms the period becomes 50 ms, counted from now.
    clock.AdvanceMs(20);
    ASSERT_TRUE(loop.AddTimer(50, &timer));
    // Counted from 320, the clock reads 369 and then 370, where the timer runs. The step of 130
    // goes to 500 and skips 420 and 470, yet adds a single run; the next one is due at 550, not at
    // 520.
    const SStep restarted[] = {
        {49, {100, 200, 300}},
        {1, {100, 200, 300, 370}},
        // A late scan runs it once, not once per missed period, and counts from that run.
        {130, {100, 200, 300, 370, 500}},
        {49, {100, 200, 300, 370, 500}},
        {1, {100, 200, 300, 370, 500, 550}},
    };
    for (const SStep& step : restarted)
    {
        clock.AdvanceMs(step.advanceMs);
        Settle(loop, clock, 1);
        EXPECT_EQ(runsSoFar(), step.expected) << "at " << clock.NowMs();
    }
    loop.RemoveTimer(&timer, false);
}

TEST(MessageLoopTest, SlowTimerRunsBackToBackWithoutOverlapOrPileUp)
{
    CTestClock clock;
    CMessageLoop loop(&clock);
    ASSERT_TRUE(loop.Start());
    std::mutex mutex;
    std::vector<uint64_t> runs;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    CFunctionCommand slow([&] {
        // Counts the runs in progress and keeps the highest number seen; a run started inside or
        // beside another would raise it to 2.
        maxRunning = std::max(maxRunning.load(), ++running);
        size_t n;
        {
            std::lock_guard<std::mutex> lock(mutex);
            runs.push_back(clock.NowMs());
            n = runs.size();
        }
        // Each of the first three runs takes three and a half periods.
        if (n <= 3)
            clock.AdvanceMs(35);
        --running;
    });
    loop.AddTimer(10, &slow);
    clock.AdvanceMs(10);
    Settle(loop, clock, 4);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return runs.size() >= 4;
    }));
    // One more round, so that runs saved up for the missed periods would get the chance to show.
    Settle(loop, clock, 1);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The run at 10 moves the clock to 45. The next was due at 20, so it starts at once at 45,
        // and likewise at 80 and 115. The fourth run leaves the clock alone, so 125 is never
        // reached and no fifth run follows.
        EXPECT_EQ(runs, (std::vector<uint64_t>{10, 45, 80, 115}));
    }
    EXPECT_EQ(maxRunning.load(), 1);
    loop.RemoveTimer(&slow, false);
}

TEST(MessageLoopTest, RemoveTimerWithDestroyWaitsForTheRunningTick)
{
    CTestClock clock;
    CLog log;
    CGate gate;
    CMessageLoop loop(&clock);
    ASSERT_TRUE(loop.Start());
    // The timer records its deletion in the same log as its runs, so the order of run, deletion
    // and return can be compared in one list.
    auto* pTimer = new CFunctionCommand(
        [&] {
            log.Add("run begin");
            gate.Pass();
            log.Add("run end");
        },
        &log, "timer");
    loop.AddTimer(10, pTimer);
    clock.AdvanceMs(10);
    loop.Wake();
    gate.WaitForWaiter();

    std::atomic<bool> bReturned{false};
    std::thread remover([&] {
        // With true the loop takes over the deletion. It has to wait for the tick in progress,
        // since deleting the command earlier would destroy it while its code still runs.
        loop.RemoveTimer(pTimer, true);
        log.Add("removed");
        bReturned = true;
    });
    // Give a remover that does not wait the chance to return early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(bReturned.load());
    gate.Open();
    remover.join();
    EXPECT_EQ(log.Get(), (TStrings{"run begin", "run end", "deleted timer", "removed"}));

    // Gone for good: later scans do not run it.
    clock.AdvanceMs(100);
    // Keeps a timer registered, so that the loop still has a reason to scan after the first one is
    // gone.
    CFunctionCommand other([] {});
    loop.AddTimer(1000, &other);
    Settle(loop, clock, 1);
    EXPECT_EQ(log.Count("run begin"), 1u);
    loop.RemoveTimer(&other, false);
}

TEST(MessageLoopTest, TimerMayRemoveItselfFromItsOwnRun)
{
    CTestClock clock;
    CLog log;
    CMessageLoop loop(&clock);
    ASSERT_TRUE(loop.Start());
    CFunctionCommand* pSelf = nullptr;
    // The lambda captures the pointer by reference and reads it only when it runs; at the time of
    // capture it is still null.
    pSelf = new CFunctionCommand(
        [&] {
            log.Add("run");
            // Must not wait for the running tick as a removal from another thread does, because
            // this call is part of that tick and would wait forever. With false the command is not
            // deleted under its own feet; the test deletes it at the end.
            loop.RemoveTimer(pSelf, false);
            log.Add("removed");
        },
        &log, "self");
    loop.AddTimer(10, pSelf);
    clock.AdvanceMs(10);
    Settle(loop, clock, 1);
    clock.AdvanceMs(10);
    loop.Wake();
    CFunctionCommand noop([] {});
    // Two round trips, because commands and due timers alternate: between them a timer that was
    // still registered would get its turn.
    loop.InvokeSync(&noop, 0);
    loop.InvokeSync(&noop, 0);
    EXPECT_EQ(log.Get(), (TStrings{"run", "removed"}));
    delete pSelf;
}

// Returns the processor time the thread has used, not the time elapsed, so a sleeping thread adds
// nothing. Seconds and nanoseconds are joined into milliseconds: 2 s and 500000 ns give 2000.5.
// The result is 0 when the thread's clock cannot be had.
double ThreadCpuMilliseconds(pthread_t thread)
{
    clockid_t clock;
    if (pthread_getcpuclockid(thread, &clock) != 0)
        return 0;
    timespec now;
    clock_gettime(clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

TEST(MessageLoopTest, IdleLoopSleepsUntilWorkArrives)
{
    CTestClock clock;
    CLog log;
    CMessageLoop loop(&clock);
    ASSERT_TRUE(loop.Start());
    pthread_t loopThread{};
    // Has to run as a command, because pthread_self names the thread that calls it.
    CFunctionCommand getThread([&] { loopThread = pthread_self(); });
    ASSERT_TRUE(loop.InvokeSync(&getThread, 0));

    // A timer far away in clock time: the loop waits for it instead of polling the clock. The one
    // scan that may follow the settling command is allowed for.
    CFunctionCommand far([] {});
    loop.AddTimer(60000, &far);
    Settle(loop, clock, 0);
    const int reads = clock.ForeignReads();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(clock.ForeignReads() - reads, 1);

    // Without timers it waits without time-out: it spends next to no processor time.
    loop.RemoveTimer(&far, false);
    CFunctionCommand noop([] {});
    // A round trip after the removal takes the loop through one more pass, so the measurement
    // starts with the timer already gone.
    loop.InvokeSync(&noop, 0);
    const double cpuBefore = ThreadCpuMilliseconds(loopThread);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A loop that spun would use up to about 300 ms here; the limit of 100 leaves room for stray
    // wake-ups.
    EXPECT_LT(ThreadCpuMilliseconds(loopThread) - cpuBefore, 100.0);

    // A queued command wakes it.
    loop.InvokeAsync(LogCommand(log, "woken"), 1);
    ASSERT_TRUE(Eventually([&] { return log.Size() == 1; }));
}

TEST(MessageLoopTest, RealClockTimerTicksUntilRemoved)
{
    CMessageLoop loop;
    ASSERT_TRUE(loop.Start());
    std::atomic<int> ticks{0};
    std::atomic<bool> bOnLoopThread{true};
    CFunctionCommand timer([&] {
        // Joined with the previous value, so that a single tick on a wrong thread leaves the flag
        // false for good.
        bOnLoopThread = bOnLoopThread && loop.IsInvokerThread();
        ++ticks;
    });
    EXPECT_FALSE(loop.IsInvokerThread());
    EXPECT_FALSE(loop.AddTimer(10, nullptr));
    ASSERT_TRUE(loop.AddTimer(5, &timer));
    ASSERT_TRUE(Eventually([&] { return ticks.load() >= 3; }));
    loop.RemoveTimer(&timer, false);
    // Read only after RemoveTimer has returned: a tick that could still finish later would raise
    // the count and fail the check. The 50 ms of sleep cover ten periods.
    const int after = ticks.load();
    CFunctionCommand noop([] {});
    loop.InvokeSync(&noop, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ticks.load(), after);
    EXPECT_TRUE(bOnLoopThread.load());
}

TEST(MessageLoopTest, TearDownForgetsTimersWithoutDeletingThem)
{
    CLog deletions;
    // Declared outside the loop's scope, so it outlives the loop and can record a deletion. It is
    // registered both with the loop and with the loop's serializer, and both have to let go of it.
    CFunctionCommand timer([] {}, &deletions, "timer");
    {
        CMessageLoop loop;
        ASSERT_TRUE(loop.Start());
        loop.AddTimer(10, &timer);
        loop.GetTimerSerializer()->AddTimer(20, &timer);
    }
    EXPECT_EQ(deletions.Size(), 0u);
}

// The loop's own serializer rounds to 10 ms and drives its timers from one base timer of the loop.
TEST(MessageLoopTest, OwnTimerSerializerRunsOnTheLoop)
{
    CTestClock clock;
    CMessageLoop loop(&clock);
    ASSERT_TRUE(loop.Start());
    std::vector<uint64_t> runs;
    std::mutex mutex;
    CFunctionCommand timer([&] {
        std::lock_guard<std::mutex> lock(mutex);
        runs.push_back(clock.NowMs());
    });
    loop.GetTimerSerializer()->AddTimer(25, &timer);
    // 25 is rounded up to the next multiple of 10, and with a single timer that is also the base
    // period.
    EXPECT_EQ(loop.GetTimerSerializer()->GetBasePeriod(), 30);
    for (int i = 0; i < 7; ++i)
    {
        clock.AdvanceMs(10);
        Settle(loop, clock, 1);
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Seven steps of 10 ms end at 70, so the period of 30 fits twice; the third run would come at
    // 90.
    EXPECT_EQ(runs, (std::vector<uint64_t>{30, 60}));
}

// ---------------------------------------------------------------------------------------------
// The shared loop holder

class CCountedTask
{
public:
    CCountedTask()
    {
        ++s_nCreated;
        // Widens the window in which a racing first acquisition could create a second one.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~CCountedTask() { ++s_nDeleted; }

    // Static, because the holders create and delete the object themselves and the tests need the
    // totals after it is gone. The tests share the counters, so each test that uses them sets them
    // to 0 first.
    static std::atomic<int> s_nCreated;
    static std::atomic<int> s_nDeleted;
};
std::atomic<int> CCountedTask::s_nCreated{0};
std::atomic<int> CCountedTask::s_nDeleted{0};

typedef Tarsk::Core::TSingletonInstance<CCountedTask, Tarsk::System::CCriticalSection> TCountedHolder;

TEST(SingletonInstanceTest, FirstHolderCreatesLastReleaseDeletes)
{
    CCountedTask::s_nCreated = 0;
    CCountedTask::s_nDeleted = 0;
    auto* pFirst = new TCountedHolder();
    auto* pSecond = new TCountedHolder();
    // Get only looks: before the first Acquire it returns null and creates nothing.
    EXPECT_EQ(pFirst->Get(), nullptr);
    CCountedTask* pInstance = pFirst->Acquire();
    ASSERT_NE(pInstance, nullptr);
    // A holder counts once however often it acquires.
    EXPECT_EQ(pFirst->Acquire(), pInstance);
    EXPECT_EQ(pSecond->Acquire(), pInstance);
    EXPECT_EQ(TCountedHolder::GetReferenceCount(), 2);
    EXPECT_EQ(CCountedTask::s_nCreated.load(), 1);

    // The holder that created the instance goes first, which shows that the instance belongs to
    // the count and not to its creator.
    delete pFirst;
    EXPECT_EQ(CCountedTask::s_nDeleted.load(), 0);
    EXPECT_EQ(pSecond->Get(), pInstance);
    delete pSecond;
    EXPECT_EQ(CCountedTask::s_nDeleted.load(), 1);
    EXPECT_EQ(TCountedHolder::GetReferenceCount(), 0);

    // A holder that never acquired releases nothing.
    { TCountedHolder idle; }
    EXPECT_EQ(CCountedTask::s_nDeleted.load(), 1);
}

TEST(SingletonInstanceTest, ConcurrentFirstAcquisitionsCreateExactlyOne)
{
    CCountedTask::s_nCreated = 0;
    CCountedTask::s_nDeleted = 0;
    constexpr int kThreads = 8;
    std::vector<std::unique_ptr<TCountedHolder>> holders;
    for (int i = 0; i < kThreads; ++i)
        holders.push_back(std::make_unique<TCountedHolder>());
    // Each thread writes only its own slot and the slots are read after the joins, so no lock is
    // needed.
    std::vector<CCountedTask*> seen(kThreads, nullptr);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            // Holds every thread back until all eight have arrived, so that their first
            // acquisitions fall as close together as possible.
            while (ready.load() < kThreads)
                std::this_thread::yield();
            seen[i] = holders[i]->Acquire();
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(CCountedTask::s_nCreated.load(), 1);
    for (CCountedTask* p : seen)
        EXPECT_EQ(p, seen[0]);
    holders.clear();
    EXPECT_EQ(CCountedTask::s_nDeleted.load(), 1);
}

TEST(SingletonInstanceTest, SharedMessageLoopIsStartedByTheFirstHolder)
{
    // On the heap, so that it can be destroyed before the second holder and the loop be seen to
    // outlive it.
    auto* pFirst = new Tarsk::System::TSharedMessageLoopHolder();
    Tarsk::System::TSharedMessageLoopHolder second;
    CMessageLoopThread* pLoop = pFirst->Acquire();
    ASSERT_NE(pLoop, nullptr);
    EXPECT_TRUE(pLoop->IsAlive());
    EXPECT_EQ(second.Acquire(), pLoop);
    delete pFirst;
    EXPECT_TRUE(pLoop->IsAlive());
    bool bRan = false;
    CFunctionCommand command([&] { bRan = true; });
    EXPECT_TRUE(pLoop->InvokeSync(&command, 0));
    EXPECT_TRUE(bRan);
    // Released by hand rather than by the destructor, so that the count can still be checked
    // inside the test.
    second.Release();
    EXPECT_EQ(Tarsk::System::TSharedMessageLoopHolder::GetReferenceCount(), 0);
}

}  // namespace
