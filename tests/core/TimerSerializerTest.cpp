/*
 * Exercises the layers that share timers and queue commands: many timers on one base timer, ticks
 * carried to a target thread, queued commands run in bursts, and repeated signals folded into one
 * run per period. Most tests use a fake provider and a fake invoker, so a tick is a direct call to
 * Execute or TickAll and the results are exact. Tests on a real message loop poll for progress
 * instead, because its timing varies. Ownership is explicit throughout: passing 1 to an invoke
 * call hands the command over, 0 leaves it with the test, and a removal with true deletes it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/MessageLoop.h"
#include "core/TimerSerializer.h"
#include "tests/core/ThreadTestSupport.h"

using Tarsk::Core::ICommand;
using Tarsk::System::CMessageLoop;
using Tarsk::System::CThreadedTimer;
using Tarsk::System::CThreadInvokerSerializer;
using Tarsk::System::CTimerCommandAdapter;
using Tarsk::System::CTimerSerializer;
using Tarsk::System::CTimerWithThreadSynchronization;
using namespace TarskTest;

namespace
{

typedef std::vector<std::string> TTimerTexts;

// Counts notifications of a provider.
class CTickCounter : public virtual ICommand
{
public:
    // The count is a plain int, so two threads must not notify the same counter at once.
    void Execute() override { ++m_nCount; }
    int m_nCount = 0;
};

// Drives a serializer by hand: each base tick advances a virtual time by the base period and
// records which timers ran when.
class CSerializerDriver
{
public:
    explicit CSerializerDriver(CTimerSerializer& serializer) : m_Serializer(serializer) {}

    ICommand* Timer(const std::string& name)
    {
        // Each run appends the virtual time under the timer's name. The driver keeps ownership of
        // the command, so such a timer must be removed with false, or it would be deleted twice.
        m_Timers.push_back(std::make_unique<CFunctionCommand>(
            [this, name] { m_Runs[name].push_back(m_nNow); }, nullptr, name));
        return m_Timers.back().get();
    }
    void RunUntil(int32_t until)
    {
        // Needs at least one registered timer: without one the base period is -1 and time would
        // run backwards. The period is read again on each pass, so a new base takes effect at
        // once. With a base of 30, a time of 120 and a limit of 210, the ticks fall at 150, 180
        // and 210.
        while (m_nNow + m_Serializer.GetBasePeriod() <= until)
        {
            m_nNow += m_Serializer.GetBasePeriod();
            m_Serializer.Execute();
        }
    }
    // A name that has not run yet yields an empty list, since the map creates the entry on access.
    std::vector<int32_t> Runs(const std::string& name) { return m_Runs[name]; }
    void ClearRuns() { m_Runs.clear(); }

private:
    CTimerSerializer& m_Serializer;
    int32_t m_nNow = 0;
    std::vector<std::unique_ptr<ICommand>> m_Timers;
    std::map<std::string, std::vector<int32_t>> m_Runs;
};

TEST(TimerSerializerTest, RoundsPeriodsUpToMultiplesOfTen)
{
    struct SCase
    {
        int32_t in;
        int32_t out;
    };
    // Zero and negative periods become the smallest one, 10. INT_MAX cannot go up, as 2147483650
    // does not fit in 32 bits, so it goes down to the last multiple of ten that does.
    const SCase cases[] = {{INT_MIN, 10}, {-5, 10}, {0, 10}, {1, 10},  {10, 10},
                           {11, 20},      {25, 30}, {40, 40}, {99, 100}, {INT_MAX, 2147483640}};
    for (const SCase& c : cases)
        EXPECT_EQ(CTimerSerializer::RoundPeriod(c.in), c.out) << c.in;

    CFakeTimerProvider target;
    CTimerSerializer serializer(&target);
    CFunctionCommand zero([] {});
    CFunctionCommand negative([] {});
    // AddTimer must apply the same rounding, both to the stored period and to the base registered
    // on the target.
    serializer.AddTimer(0, &zero);
    serializer.AddTimer(-20, &negative);
    EXPECT_EQ(serializer.GetPeriod(&zero), 10);
    EXPECT_EQ(serializer.GetPeriod(&negative), 10);
    EXPECT_EQ(target.PeriodOf(&serializer), 10);
}

// 25 and 40 ms run at 30 and 40 ms on a base of 10; removing the 40 ms one gives a base of 30;
// removing the last unregisters the base timer.
TEST(TimerSerializerTest, OneBaseTimerAtTheGreatestCommonDivisor)
{
    CFakeTimerProvider target;
    CTimerSerializer serializer(&target);
    CTickCounter enableChanges;
    serializer.GetEnableEventProvider()->AddListener(&enableChanges);
    CSerializerDriver driver(serializer);
    ICommand* pA = driver.Timer("a");
    ICommand* pB = driver.Timer("b");
    EXPECT_EQ(serializer.GetBasePeriod(), -1);
    EXPECT_EQ(target.Count(), 0u);

    // A single timer is its own base, so 25 rounded to 30 is also the period on the target.
    serializer.AddTimer(25, pA);
    EXPECT_EQ(serializer.GetBasePeriod(), 30);
    EXPECT_EQ(target.PeriodOf(&serializer), 30);
    // The greatest common divisor of 30 and 40 is 10, so the one base timer is now registered at
    // 10.
    serializer.AddTimer(40, pB);
    EXPECT_EQ(serializer.GetPeriod(pA), 30);
    EXPECT_EQ(serializer.GetPeriod(pB), 40);
    EXPECT_EQ(serializer.GetBasePeriod(), 10);
    EXPECT_EQ(target.PeriodOf(&serializer), 10);
    EXPECT_EQ(target.Count(), 1u);

    // Twelve base ticks of 10 ms: a runs on every third and b on every fourth, and both run on the
    // twelfth.
    driver.RunUntil(120);
    EXPECT_EQ(driver.Runs("a"), (std::vector<int32_t>{30, 60, 90, 120}));
    EXPECT_EQ(driver.Runs("b"), (std::vector<int32_t>{40, 80, 120}));

    serializer.RemoveTimer(pB, false);
    EXPECT_EQ(serializer.GetBasePeriod(), 30);
    EXPECT_EQ(target.PeriodOf(&serializer), 30);
    // Time stays at 120, where a has just run, so with the base of 30 its next run is due on the
    // very next tick, at 150.
    driver.ClearRuns();
    driver.RunUntil(210);
    EXPECT_EQ(driver.Runs("a"), (std::vector<int32_t>{150, 180, 210}));

    serializer.RemoveTimer(pA, false);
    EXPECT_EQ(serializer.GetBasePeriod(), -1);
    EXPECT_EQ(target.Count(), 0u);
    EXPECT_EQ(serializer.GetTimersCount(), 0);
    // Each change of base re-registers, which the enable listeners see as off and on again.
    EXPECT_EQ(enableChanges.m_nCount, 6);
    // Having no timers ends the registration but not the enabled state, so a later AddTimer could
    // register again.
    EXPECT_TRUE(serializer.IsEnabled());
}

TEST(TimerSerializerTest, AddingARegisteredCommandAgainUpdatesItsTimer)
{
    CFakeTimerProvider target;
    CTimerSerializer serializer(&target);
    CSerializerDriver driver(serializer);
    ICommand* pA = driver.Timer("a");
    ICommand* pB = driver.Timer("b");
    serializer.AddTimer(40, pA);
    serializer.AddTimer(30, pB);
    EXPECT_EQ(serializer.GetBasePeriod(), 10);
    // At 20 ms a has used up half of its 40 ms; the update below has to discard that progress.
    driver.RunUntil(20);

    serializer.AddTimer(60, pA);
    EXPECT_EQ(serializer.GetTimersCount(), 2);
    EXPECT_EQ(serializer.GetPeriod(pA), 60);
    // The base follows the new period: 60 and 30 share 30, where 40 and 30 shared only 10.
    EXPECT_EQ(serializer.GetBasePeriod(), 30);
    EXPECT_EQ(target.PeriodOf(&serializer), 30);
    driver.RunUntil(140);
    // Counted afresh from 20; one run per period, not two entries.
    EXPECT_EQ(driver.Runs("a"), (std::vector<int32_t>{80, 140}));

    // One removal is enough.
    serializer.RemoveTimer(pA, false);
    // An unregistered command has the period -1; a second entry left by the update would still
    // show 60 here.
    EXPECT_EQ(serializer.GetPeriod(pA), -1);
    EXPECT_EQ(serializer.GetTimersCount(), 1);
}

TEST(TimerSerializerTest, CommandsMayRemoveTimersDuringTheBaseTick)
{
    CFakeTimerProvider target;
    CTimerSerializer serializer(&target);
    CLog log;
    CFunctionCommand c([&] { log.Add("c"); });
    CFunctionCommand d([&] { log.Add("d"); });
    CFunctionCommand* pA = nullptr;
    // The pointer is declared first and captured by reference, so the command can name itself. Its
    // removal has to be the last statement, because it deletes the command together with the
    // running lambda and its captures.
    pA = new CFunctionCommand([&] {
        log.Add("a");
        serializer.RemoveTimer(pA, true);
    });
    CFunctionCommand b([&] {
        log.Add("b");
        serializer.RemoveTimer(&c, false);
    });
    // All four share the period 10, so each is due on every base tick, and they run in the order
    // in which they were added. The casts give the list a single element type.
    for (ICommand* pCommand : {static_cast<ICommand*>(pA), static_cast<ICommand*>(&b),
                               static_cast<ICommand*>(&c), static_cast<ICommand*>(&d)})
        serializer.AddTimer(10, pCommand);

    serializer.Execute();
    // a removed (and deleted) itself: b still ran; b removed c, which was next: c is skipped, d runs.
    EXPECT_EQ(log.Get(), (TTimerTexts{"a", "b", "d"}));
    // A second tick shows that the removals last and that b can ask again to remove the absent c
    // without harm.
    serializer.Execute();
    EXPECT_EQ(log.Get(), (TTimerTexts{"a", "b", "d", "b", "d"}));
    EXPECT_EQ(serializer.GetTimersCount(), 2);
}

TEST(TimerSerializerTest, RegisteredExactlyWhileEnabledWithTimers)
{
    CFakeTimerProvider first;
    CFakeTimerProvider second;
    CTimerSerializer serializer(&first);
    CTickCounter enableChanges;
    serializer.GetEnableEventProvider()->AddListener(&enableChanges);
    CFunctionCommand timer([] {});

    // Enabled without timers: nothing registered.
    serializer.Enable(false);
    // Both switches notify the listener although there is no timer to register.
    serializer.Enable(true);
    EXPECT_EQ(first.Count(), 0u);
    EXPECT_EQ(enableChanges.m_nCount, 2);

    serializer.AddTimer(20, &timer);
    EXPECT_EQ(first.PeriodOf(&serializer), 20);
    serializer.Enable(false);
    EXPECT_FALSE(serializer.IsEnabled());
    EXPECT_EQ(first.Count(), 0u);
    serializer.Enable(false);  // unchanged: no notification

    // SetTarget on a disabled serializer leaves it enabled, on the new target only.
    const int before = enableChanges.m_nCount;
    // This counts as one change, off to on. The old target had already lost the registration when
    // the serializer was disabled.
    serializer.SetTarget(&second);
    EXPECT_TRUE(serializer.IsEnabled());
    EXPECT_EQ(serializer.GetTarget(), &second);
    EXPECT_EQ(first.Count(), 0u);
    EXPECT_EQ(second.PeriodOf(&serializer), 20);
    EXPECT_EQ(enableChanges.m_nCount, before + 1);

    // Moving an enabled serializer takes the registration along.
    serializer.SetTarget(&first);
    EXPECT_EQ(first.PeriodOf(&serializer), 20);
    EXPECT_EQ(second.Count(), 0u);
    // The timer is taken out while the serializer and both targets still exist.
    serializer.RemoveTimer(&timer, false);
}

TEST(TimerSerializerTest, ResetCountsAndDestroyingRemoval)
{
    CFakeTimerProvider target;
    CTimerSerializer serializer(&target);
    CSerializerDriver driver(serializer);
    ICommand* pA = driver.Timer("a");
    ICommand* pTen = driver.Timer("ten");
    serializer.AddTimer(30, pA);
    serializer.AddTimer(10, pTen);
    // At 20 ms a has counted two of its three base ticks, so without the reset it would run at 30
    // and again at 60. Counting afresh from 20, it runs at 50 and would next run at 80.
    driver.RunUntil(20);
    serializer.ResetCounts();
    driver.RunUntil(60);
    EXPECT_EQ(driver.Runs("a"), (std::vector<int32_t>{50}));

    // Destroy deletes the command whether or not it was registered.
    CLog deletions;
    serializer.RemoveTimer(new CFunctionCommand([] {}, &deletions, "stranger"), true);
    // Null is accepted even when destruction is asked for, and nothing is logged or removed.
    serializer.RemoveTimer(nullptr, true);
    EXPECT_EQ(deletions.Get(), (TTimerTexts{"deleted stranger"}));
    EXPECT_EQ(serializer.GetTimersCount(), 2);
}

TEST(TimerSerializerTest, TearDownUnregistersFromTheTarget)
{
    CFakeTimerProvider target;
    CFunctionCommand timer([] {});
    {
        // The scope ends with the timer still registered. The serializer has to unregister itself
        // from the target, which would otherwise keep a pointer to a destroyed object and call it
        // on its next tick.
        CTimerSerializer serializer(&target);
        serializer.AddTimer(10, &timer);
        EXPECT_EQ(target.Count(), 1u);
    }
    EXPECT_EQ(target.Count(), 0u);
}

// Another thread adds and removes the serializer's only timer (registering and unregistering its
// base timer) while the base ticks run on the loop; nothing may deadlock.
TEST(TimerSerializerTest, ChangesFromAnotherThreadWhileTheBaseTicks)
{
    CMessageLoop loop;
    ASSERT_TRUE(loop.Start());
    CTimerSerializer* pSerializer = loop.GetTimerSerializer();
    // Atomic because the loop's thread counts while the test thread reads.
    std::atomic<int> ticks{0};
    CFunctionCommand steady([&] {
        ++ticks;
        // Re-entering the serializer from its own tick is allowed.
        EXPECT_GE(pSerializer->GetTimersCount(), 1);
    });
    CFunctionCommand flicker([] {});
    pSerializer->AddTimer(10, &steady);
    for (int i = 0; i < 300; ++i)
    {
        // The periods cycle through 10, 20 and 30. Next to a steady 10 the base stays 10, so most
        // turns only change the timer list under a running tick.
        pSerializer->AddTimer(10 + 10 * (i % 3), &flicker);
        pSerializer->RemoveTimer(&flicker, false);
        // On six of the 300 turns the steady timer goes as well. As flicker is already out, this
        // takes away the last timer added here and so forces the base timer itself off and on
        // again.
        if (i % 50 == 0)
        {
            pSerializer->RemoveTimer(&steady, false);
            pSerializer->AddTimer(10, &steady);
        }
    }
    // Still registered with the right base after the storm.
    EXPECT_EQ(pSerializer->GetBasePeriod(), 10);
    // At least three more ticks must follow, which shows that the loop still runs and that the
    // base timer came back after the last change.
    const int before = ticks.load();
    ASSERT_TRUE(Eventually([&] { return ticks.load() > before + 2; }));
    // The loop is declared first and so destroyed last; its thread must no longer know this
    // command when the command goes out of scope.
    pSerializer->RemoveTimer(&steady, false);
}

// ---------------------------------------------------------------------------------------------
// Threaded timer

TEST(ThreadSynchronizationTest, PendingTickIsSkippedUntilSixteenWereSkipped)
{
    CFakeTimerProvider ticks;
    CFakeInvoker target;
    CTimerWithThreadSynchronization synchronizer(&ticks, &target);
    std::atomic<int> runs{0};
    CFunctionCommand command([&] { ++runs; });
    ASSERT_TRUE(synchronizer.AddTimer(50, &command));
    // The provider gets an adapter in place of the command. Ticking the adapter only posts to the
    // target, and the command itself runs when the target works off its queue.
    ICommand* pAdapter = ticks.Only();
    ASSERT_NE(pAdapter, nullptr);
    EXPECT_EQ(ticks.PeriodOf(pAdapter), 50);

    // The full sequence is: tick 1 posts, ticks 2 to 17 are skipped, tick 18 posts, and tick 19 is
    // skipped again because the count of skipped ticks started over.
    pAdapter->Execute();
    EXPECT_EQ(target.Pending(), 1u);
    // Ticks 2 to 17 find the post pending: 16 skipped.
    for (int i = 0; i < 16; ++i)
        pAdapter->Execute();
    EXPECT_EQ(target.Pending(), 1u);
    // The next one is posted anyway.
    pAdapter->Execute();
    EXPECT_EQ(target.Pending(), 2u);
    pAdapter->Execute();
    EXPECT_EQ(target.Pending(), 2u);

    // Both queued posts run the command, so 19 ticks led to two runs.
    target.RunAll();
    EXPECT_EQ(runs.load(), 2);
    // Nothing pending: the next tick posts at once.
    pAdapter->Execute();
    EXPECT_EQ(target.Pending(), 1u);
    target.RunAll();
    EXPECT_EQ(runs.load(), 3);

    // Adding again changes the period of the same adapter.
    synchronizer.AddTimer(20, &command);
    EXPECT_EQ(ticks.Only(), pAdapter);
    EXPECT_EQ(ticks.PeriodOf(pAdapter), 20);
}

TEST(ThreadSynchronizationTest, PostsThatOutliveTheirTimerDoNothing)
{
    CFakeTimerProvider ticks;
    CFakeInvoker target;
    std::atomic<int> runs{0};
    CLog deletions;
    // On the heap because the removal below deletes it; the other command stays with the test.
    auto* pCommand = new CFunctionCommand([&] { ++runs; }, &deletions, "cmd");
    CFunctionCommand other([&] { ++runs; });
    {
        CTimerWithThreadSynchronization synchronizer(&ticks, &target);
        synchronizer.AddTimer(10, pCommand);
        synchronizer.AddTimer(10, &other);
        ticks.TickAll();
        EXPECT_EQ(target.Pending(), 2u);

        // The command is deleted while a post for it is still queued on the target. That post must
        // notice this and not touch the command.
        synchronizer.RemoveTimer(pCommand, true);
        EXPECT_EQ(deletions.Get(), (TTimerTexts{"deleted cmd"}));
        EXPECT_EQ(ticks.Count(), 1u);
        // Two posts are worked off, but only the one for the other command counts, hence 1 and not
        // 2.
        target.RunAll();
        EXPECT_EQ(runs.load(), 1);

        // The remaining adapter has nothing pending and posts again. This post is left in the
        // queue on purpose, to outlive the synchronizer.
        ticks.TickAll();
        EXPECT_EQ(target.Pending(), 1u);
    }
    // The synchronizer is gone and its tick source forgotten; the post is harmless.
    EXPECT_EQ(ticks.Count(), 0u);
    // The other command is still alive here, so a post that ran it after all would show up as a
    // count of 2.
    target.RunAll();
    EXPECT_EQ(runs.load(), 1);
}

TEST(ThreadedTimerTest, TicksOnItsClockThreadAndRunsOnTheTarget)
{
    CMessageLoop target;
    ASSERT_TRUE(target.Start());
    CThreadedTimer timer(&target, true);
    CTickCounter enableChanges;
    timer.GetEnableEventProvider()->AddListener(&enableChanges);
    EXPECT_TRUE(timer.GetClock()->IsAlive());

    std::atomic<int> runs{0};
    std::atomic<bool> bOnTarget{true};
    CFunctionCommand command([&] {
        // Once false the flag stays false, so a single run on a wrong thread is enough to fail the
        // test.
        bOnTarget = bOnTarget && target.IsInvokerThread();
        ++runs;
    });
    timer.AddTimer(5, &command);
    ASSERT_TRUE(Eventually([&] { return runs.load() >= 3; }));
    EXPECT_TRUE(bOnTarget.load());

    // Disabling ends the clock thread and enabling starts it again. The repeated call in between
    // changes nothing, so the listener hears two changes from three calls.
    timer.Enable(false);
    EXPECT_FALSE(timer.IsEnabled());
    EXPECT_FALSE(timer.GetClock()->IsAlive());
    timer.Enable(false);
    timer.Enable(true);
    EXPECT_TRUE(timer.GetClock()->IsAlive());
    EXPECT_EQ(enableChanges.m_nCount, 2);

    const int before = runs.load();
    // A further run shows that the registered timer survived the stop and restart of its clock
    // without being added again.
    ASSERT_TRUE(Eventually([&] { return runs.load() > before; }));
    // The command is destroyed before the timer and the target, so it has to be unregistered
    // first.
    timer.RemoveTimer(&command, false);
}

TEST(ThreadedTimerTest, TearDownWithPostsStillQueuedOnTheTarget)
{
    CMessageLoop target;
    CGate gate;
    ASSERT_TRUE(target.Start());
    // Hold the target so that ticks pile up as pending posts.
    target.InvokeAsync(new CFunctionCommand([&] { gate.Pass(); }), 1);
    // Only after this is the target's thread surely stuck in the gate command, so that what is
    // posted from now on stays queued.
    gate.WaitForWaiter();
    std::atomic<int> runs{0};
    CFunctionCommand command([&] { ++runs; });
    {
        CThreadedTimer timer(&target, true);
        timer.AddTimer(1, &command);
        // At least one tick has to be waiting on the target before the timer is torn down;
        // otherwise the test would prove nothing.
        ASSERT_TRUE(Eventually([&] { return target.GetQueuedCount() >= 1; }));
    }
    gate.Open();
    CFunctionCommand noop([] {});
    // The synchronous no-ops give the freed loop turns to work off the leftover posts. The command
    // is still alive, so a post that wrongly ran it would be counted.
    target.InvokeSync(&noop, 0);
    target.InvokeSync(&noop, 0);
    EXPECT_EQ(runs.load(), 0);
}

// ---------------------------------------------------------------------------------------------
// Invoker serializer

TEST(ThreadInvokerSerializerTest, RunsQueuedCommandsInOneBurstPerTick)
{
    CFakeInvoker target;
    CFakeTimerProvider timers;
    CLog log;
    CLog deletions;
    CThreadInvokerSerializer serializer(&target, &timers, 40);
    EXPECT_TRUE(serializer.IsInvokerThread());

    // Posts from two threads keep the order in which they were queued.
    serializer.InvokeAsync(LogCommand(log, "1", &deletions), 1);
    // This thread is joined before the next post, which fixes the order at 1, 2, 3.
    std::thread other([&] { serializer.InvokeAsync(LogCommand(log, "2", &deletions), 1); });
    other.join();
    CFunctionCommand third([&] {
        log.Add("3");
        // Queued during the burst: runs in the same burst.
        serializer.InvokeAsync(LogCommand(log, "4"), 1);
    });
    // Unowned and on the stack, so the serializer must not delete it after the run.
    serializer.InvokeAsync(&third, 0);
    // A null command is refused and leaves no entry in the queue.
    EXPECT_FALSE(serializer.InvokeAsync(nullptr, 1));

    // Not registered: nothing runs.
    serializer.Execute();
    EXPECT_EQ(log.Size(), 0u);

    serializer.StartTimer();
    EXPECT_EQ(timers.PeriodOf(&serializer), 40);
    // A synchronous command goes straight to the target, ahead of the queue.
    CFunctionCommand sync([&] { log.Add("sync"); });
    EXPECT_TRUE(serializer.InvokeSync(&sync, 0));
    // One tick empties the whole queue, including command 4, which the third command adds during
    // the burst.
    timers.TickAll();
    EXPECT_EQ(log.Get(), (TTimerTexts{"sync", "1", "2", "3", "4"}));
    // Owned commands are deleted once they have run. Command 4 was given no deletion log, so it
    // does not appear here.
    EXPECT_EQ(deletions.Get(), (TTimerTexts{"deleted 1", "deleted 2"}));

    // While started, a new refresh time reaches the provider at once. While stopped, it is only
    // remembered: the 20 set below registers nothing and is used by the next StartTimer.
    serializer.SetRefreshTime(100);
    EXPECT_EQ(serializer.GetRefreshTime(), 100);
    EXPECT_EQ(timers.PeriodOf(&serializer), 100);
    serializer.StopTimer();
    EXPECT_EQ(timers.Count(), 0u);
    serializer.SetRefreshTime(20);
    EXPECT_EQ(timers.Count(), 0u);

    // Queued while stopped: waits for the next start.
    serializer.InvokeAsync(LogCommand(log, "5"), 1);
    serializer.Execute();
    // Still the five entries from the first burst: sync and 1 to 4.
    EXPECT_EQ(log.Size(), 5u);
    serializer.StartTimer();
    EXPECT_EQ(timers.PeriodOf(&serializer), 20);
    serializer.Execute();
    EXPECT_EQ(log.Size(), 6u);
}

TEST(ThreadInvokerSerializerTest, DiscardAndTearDownDropQueuedCommandsUnrun)
{
    CFakeInvoker target;
    CFakeTimerProvider timers;
    CLog log;
    CLog deletions;
    // Declared outside the scope so that it outlives the serializer. It logs its deletion, so a
    // tear-down that deleted an unowned command would spoil the exact list below.
    CFunctionCommand unowned([&] { log.Add("unowned"); }, &deletions, "unowned");
    {
        CThreadInvokerSerializer serializer(&target, &timers, 10);
        serializer.InvokeAsync(LogCommand(log, "a", &deletions), 1);
        // Discarding deletes an owned command without running it, here even before the timer was
        // ever started.
        serializer.DiscardQueued();
        EXPECT_EQ(deletions.Get(), (TTimerTexts{"deleted a"}));
        serializer.StartTimer();
        // The timer is started but not ticked, so both commands are still queued when the scope
        // ends.
        serializer.InvokeAsync(LogCommand(log, "b", &deletions), 1);
        serializer.InvokeAsync(&unowned, 0);
    }
    // The tear-down unregistered the serializer and dropped its queue.
    EXPECT_EQ(timers.Count(), 0u);
    EXPECT_EQ(log.Size(), 0u);
    EXPECT_EQ(deletions.Get(), (TTimerTexts{"deleted a", "deleted b"}));

    CThreadInvokerSerializer orphan(nullptr, nullptr, 10);
    EXPECT_FALSE(orphan.IsInvokerThread());
    // Without a target the call fails, yet it still deletes the owned command, so a caller must
    // not use or delete it after a false result.
    EXPECT_FALSE(orphan.InvokeSync(LogCommand(log, "x", &deletions), 1));
    EXPECT_EQ(deletions.Count("deleted x"), 1u);
}

TEST(ThreadInvokerSerializerTest, BurstsOnARealLoop)
{
    CMessageLoop loop;
    ASSERT_TRUE(loop.Start());
    // The loop serves both as the invoker and as the timer provider, so the bursts are ticked on
    // its own thread.
    CThreadInvokerSerializer serializer(&loop, &loop, 5);
    serializer.StartTimer();
    std::atomic<int> runs{0};
    std::atomic<bool> bOnLoop{true};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                serializer.InvokeAsync(new CFunctionCommand([&] {
                                           // The commands run one after another on the loop, so
                                           // this read and write of the flag cannot interleave
                                           // with another one.
                                           bOnLoop = bOnLoop && loop.IsInvokerThread();
                                           ++runs;
                                       }),
                                       1);
        });
    for (std::thread& t : posters)
        t.join();
    // Four threads with 50 posts each: all 200 commands must arrive, whatever the order of the
    // threads.
    ASSERT_TRUE(Eventually([&] { return runs.load() == 200; }));
    EXPECT_TRUE(bOnLoop.load());
    serializer.StopTimer();
}

// ---------------------------------------------------------------------------------------------
// Timer command adapter

TEST(TimerCommandAdapterTest, ManySignalsMakeOneRunPerPeriod)
{
    CFakeTimerProvider timers;
    std::atomic<int> runs{0};
    CLog deletions;
    {
        // Passing true hands the command over; the adapter registers its own tick in the
        // constructor.
        CTimerCommandAdapter adapter(&timers, new CFunctionCommand([&] { ++runs; }, &deletions, "cmd"), true);
        EXPECT_EQ(adapter.GetRefreshTime(), 50);
        ICommand* pTick = timers.Only();
        ASSERT_NE(pTick, nullptr);
        EXPECT_EQ(timers.PeriodOf(pTick), 50);

        // A tick without a signal before it runs nothing.
        timers.TickAll();
        EXPECT_EQ(runs.load(), 0);
        for (int i = 0; i < 10; ++i)
            adapter.Execute();
        timers.TickAll();
        EXPECT_EQ(runs.load(), 1);
        // The run used up the signal, so the ten calls to Execute gave one run and not one per
        // tick.
        timers.TickAll();
        EXPECT_EQ(runs.load(), 1);

        // Signals from another thread count as well.
        std::thread signaller([&] { adapter.Execute(); });
        signaller.join();
        // The signal from the other thread is still waiting at this point. Changing the period
        // must keep it, so that the next tick runs the command.
        adapter.SetRefreshTime(200);
        EXPECT_EQ(adapter.GetRefreshTime(), 200);
        ASSERT_EQ(timers.Count(), 1u);
        // The tick is looked up anew instead of reusing the old pointer. Only returns null unless
        // exactly one timer is registered, hence the check of the count first.
        EXPECT_EQ(timers.PeriodOf(timers.Only()), 200);
        timers.TickAll();
        EXPECT_EQ(runs.load(), 2);

        // Once disabled, neither the signal nor the tick after it leads to a run.
        adapter.SetEnabled(false);
        adapter.Execute();
        timers.TickAll();
        EXPECT_EQ(runs.load(), 2);
    }
    // Destroying the adapter takes its tick off the provider and deletes the owned command exactly
    // once.
    EXPECT_EQ(timers.Count(), 0u);
    EXPECT_EQ(deletions.Get(), (TTimerTexts{"deleted cmd"}));
}

}  // namespace
