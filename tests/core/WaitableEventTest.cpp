/*
 * Tests the deadline arithmetic of timed waits and two kinds of event. ComputeWaitDeadline is
 * checked on fixed times, while the events are also driven by real threads. CEvent stays set until
 * Reset and lets every waiter pass; CWaitableEvent is cleared by the wait it releases, so one Set
 * lets one waiter through.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/WaitableEvent.h"

using Tarsk::System::CEvent;
using Tarsk::System::CWaitableEvent;
using Tarsk::System::ComputeWaitDeadline;

namespace
{

// Polls a condition with a generous deadline; real threads, no timing assumptions.
template <class TPredicate>
bool Eventually(TPredicate predicate)
{
    // steady_clock does not jump when the wall clock is set. The limit only bounds a failing run,
    // as a true predicate ends the loop at the next poll.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(WaitDeadlineTest, AddsMillisecondsWithCarry)
{
    struct SCase
    {
        timespec now;
        int32_t ms;
        timespec expected;
    };
    // Nanoseconds must stay below 1000000000 and carry into the seconds: 7 s 400000000 ns plus
    // 2999 ms is 9 s 1399000000 ns, which becomes 10 s 399000000 ns. A negative wait adds nothing,
    // and the largest int32_t wait must not overflow.
    const SCase cases[] = {
        {{10, 0}, 0, {10, 0}},
        {{10, 5}, -1, {10, 5}},
        {{0, 0}, 1500, {1, 500000000}},
        {{10, 500000000}, 500, {11, 0}},
        {{5, 999999999}, 1, {6, 999999}},
        {{7, 400000000}, 2999, {10, 399000000}},
        {{0, 999999999}, 2147483647, {2147484, 646999999}},
    };
    for (const SCase& tc : cases)
    {
        const timespec got = ComputeWaitDeadline(tc.now, tc.ms);
        EXPECT_EQ(got.tv_sec, tc.expected.tv_sec) << tc.ms;
        EXPECT_EQ(got.tv_nsec, tc.expected.tv_nsec) << tc.ms;
    }
}

TEST(EventTest, StaysSetUntilReset)
{
    CEvent event(false);
    std::atomic<int> released{0};
    std::thread waiters[3];
    for (std::thread& t : waiters)
        t = std::thread([&] {
            EXPECT_TRUE(event.Wait(-1));
            ++released;
        });
    // A thread passes whether it starts waiting before or after this call, so the test does not
    // depend on scheduling.
    EXPECT_TRUE(event.Set());
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 3);

    // Later waits pass too, and waiting never clears it.
    EXPECT_TRUE(event.Wait(-1));
    EXPECT_TRUE(event.Wait(1000));
    EXPECT_TRUE(event.IsSet());
    EXPECT_TRUE(event.Reset());
    EXPECT_FALSE(event.IsSet());

    CEvent initiallySet(true);
    EXPECT_TRUE(initiallySet.Wait(-1));
    EXPECT_TRUE(initiallySet.IsSet());
}

TEST(EventTest, TimedWaitOnClearEventTimesOutWithTrue)
{
    CEvent event(false);
    // Wait gives true for a timeout as well as for a set event, so its result alone does not tell
    // the two apart.
    EXPECT_TRUE(event.Wait(0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(event.Wait(50));
    // Lower bound only, with slack for the wall and monotonic clocks' different rates.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    EXPECT_FALSE(event.IsSet());
}

TEST(WaitableEventTest, SetBeforeWaitReleasesOnlyTheNextWait)
{
    CWaitableEvent event(false);
    EXPECT_TRUE(event.Set());
    EXPECT_TRUE(event.Wait(-1));
    EXPECT_FALSE(event.IsSet());

    CWaitableEvent initiallySet(true);
    EXPECT_TRUE(initiallySet.Wait(0));
    EXPECT_FALSE(initiallySet.IsSet());
}

TEST(WaitableEventTest, OneSetReleasesExactlyOneOfTwoWaiters)
{
    CWaitableEvent event(false);
    std::atomic<int> released{0};
    std::thread waiters[2];
    for (std::thread& t : waiters)
        t = std::thread([&] {
            event.Wait(-1);
            ++released;
        });
    event.Set();
    ASSERT_TRUE(Eventually([&] { return released.load() == 1; }));
    // Gives a wrongly released second waiter time to show itself before the count is read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(released.load(), 1);
    EXPECT_FALSE(event.IsSet());

    // Frees the remaining waiter; without this the joins would never return.
    event.Set();
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(released.load(), 2);
}

TEST(WaitableEventTest, TimedWaitWokenBySetLeavesTheEventClear)
{
    CWaitableEvent event(false);
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        EXPECT_TRUE(event.Wait(60000));
        done = true;
    });
    // May come before the waiter has begun to wait; the event stays set until that wait consumes
    // it.
    event.Set();
    waiter.join();
    EXPECT_TRUE(done.load());
    EXPECT_FALSE(event.IsSet());
}

}  // namespace
