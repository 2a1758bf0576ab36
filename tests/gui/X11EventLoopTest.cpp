/*
 * Drives an event loop that serves timers, posted commands and watched descriptors, with the run
 * mode deciding which of them get their turn. Tests usually call Run with a mode, a stop condition
 * and a timeout; it returns true when the condition holds and false when time runs out. RunPending
 * handles what is ready without waiting for a condition. Commands and handlers change counters
 * that the conditions read, and other threads reach the loop through the invoker. None of these
 * tests needs a running X server.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "gui/x11/OSXThreadInvoker.h"
#include "gui/x11/OSXTimerProvider.h"
#include "gui/x11/X11EventLoop.h"
#include "tests/support/XvfbServer.h"

namespace
{

using Tarsk::GUI::COSXThreadInvoker;
using Tarsk::GUI::COSXTimerProvider;
using Tarsk::GUI::CX11EventLoop;
using Tarsk::GUI::kX11ModeDefault;
using Tarsk::GUI::kX11ModeModal;
using Tarsk::GUI::kX11ModeTracking;

// Loop times are in nanoseconds, while AddTimer takes milliseconds. Thirty seconds is
// 30,000,000,000, too large for 32 bits, hence int64_t.
constexpr int64_t kMillisecond = 1000000;
constexpr int64_t kX11EventLoopSecond = 1000 * kMillisecond;
// Waits that end on an event are long so that a slow machine never fails them.
constexpr int64_t kPatience = 30 * kX11EventLoopSecond;

// Counts its runs and, if given a counter, its destruction, so a test can tell whether the timer
// provider deleted it.
class CCallCommand : public Tarsk::Core::ICommand
{
public:
    explicit CCallCommand(std::function<void()> body = {}, std::atomic<int>* pDeleted = nullptr)
        : m_Body(std::move(body)), m_pDeleted(pDeleted)
    {
    }
    ~CCallCommand() override
    {
        if (m_pDeleted)
            ++*m_pDeleted;
    }
    void Execute() override
    {
        // The count goes up before the body runs, so a body sees 1 during its first call. Nothing
        // follows the body because it may delete this command.
        ++runs;
        if (m_Body)
            m_Body();
    }

    std::atomic<int> runs{0};

private:
    std::function<void()> m_Body;
    std::atomic<int>* m_pDeleted;
};

class X11EventLoopTest : public ::testing::Test
{
protected:
    // The loop is declared first and so destroyed last, after the provider and the invoker that
    // point to it. The thread that builds the fixture counts as the UI thread.
    CX11EventLoop loop;
    COSXTimerProvider timers{&loop};
    COSXThreadInvoker invoker{pthread_self(), &loop};
};

TEST_F(X11EventLoopTest, TrackingLoopKeepsUIThreadPostsForLaterWhileTimersAndOtherThreadsRun)
{
    CCallCommand post;
    CCallCommand foreignPost;
    int modeInTimer = 0;
    CCallCommand tick([&] {
        modeInTimer = loop.GetCurrentMode();
        // Posting on the first tick alone keeps the queue at one entry, which the count below
        // depends on.
        if (tick.runs == 1)
            invoker.InvokeAsync(&post, 0);  // made on the UI thread inside tracking
    });
    ASSERT_TRUE(timers.AddTimer(10, &tick));
    std::thread([&] { invoker.InvokeAsync(&foreignPost, 0); }).join();

    // Waiting for three ticks gives the loop further rounds after the post from tick 1. That the
    // post still has not run then shows it was held back, not merely late.
    ASSERT_TRUE(loop.Run(kX11ModeTracking, [&] { return tick.runs >= 3 && foreignPost.runs == 1; }, kPatience));
    EXPECT_EQ(modeInTimer, static_cast<int>(kX11ModeTracking));
    EXPECT_EQ(post.runs, 0);
    EXPECT_EQ(loop.GetQueuedCount(), 1u);

    // The timer goes first so that the default-mode pass has just the held post to run. False
    // leaves the command alone, since it lives on the stack.
    timers.RemoveTimer(&tick, false);
    loop.RunPending(kX11ModeDefault);
    EXPECT_EQ(post.runs, 1);
    EXPECT_EQ(foreignPost.runs, 1);
}

TEST_F(X11EventLoopTest, UIThreadPostsRunInModalLoops)
{
    CCallCommand post;
    invoker.InvokeAsync(&post, 0);
    EXPECT_TRUE(loop.Run(kX11ModeModal, [&] { return post.runs == 1; }, kPatience));
}

TEST_F(X11EventLoopTest, AddingACommandAgainKeepsOneTimerWithTheSecondPeriod)
{
    CCallCommand tick;
    // An hour is far beyond the 30 second wait, so this period cannot satisfy the condition below.
    ASSERT_TRUE(timers.AddTimer(3600 * 1000, &tick));
    ASSERT_TRUE(timers.AddTimer(10, &tick));
    EXPECT_EQ(loop.GetTimerCount(), 1u);
    // Only the second period can make it fire within the wait.
    EXPECT_TRUE(loop.Run(kX11ModeDefault, [&] { return tick.runs >= 2; }, kPatience));
    EXPECT_EQ(loop.GetTimerCount(), 1u);
}

TEST_F(X11EventLoopTest, PeriodZeroFiresOnce)
{
    // A negative period is treated like zero: one shot.
    for (int32_t period : {0, -5})
    {
        SCOPED_TRACE(period);
        CCallCommand tick;
        ASSERT_TRUE(timers.AddTimer(period, &tick));
        EXPECT_TRUE(loop.Run(kX11ModeDefault, [&] { return tick.runs == 1; }, kPatience));
        // The condition is never true, so this simply runs the loop for 30 ms and gives a wrongly
        // repeating timer time to fire.
        EXPECT_FALSE(loop.Run(kX11ModeDefault, [] { return false; }, 30 * kMillisecond));
        EXPECT_EQ(tick.runs, 1);
        EXPECT_EQ(loop.GetTimerCount(), 0u);
        EXPECT_TRUE(timers.HasTimer(&tick));  // still known until removed
        timers.RemoveTimer(&tick, false);
        EXPECT_FALSE(timers.HasTimer(&tick));
    }
}

TEST_F(X11EventLoopTest, RemoveTimerDestroysTheCommandWithOrWithoutATimer)
{
    std::atomic<int> deleted{0};
    auto* pWithout = new CCallCommand({}, &deleted);
    // The command was never added, yet true still deletes it. Passing true gives up ownership
    // whether or not a timer exists.
    timers.RemoveTimer(pWithout, true);
    EXPECT_EQ(deleted, 1);

    auto* pWith = new CCallCommand({}, &deleted);
    timers.AddTimer(1000, pWith);
    timers.RemoveTimer(pWith, true);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(loop.GetTimerCount(), 0u);

    CCallCommand kept({}, &deleted);
    timers.AddTimer(1000, &kept);
    timers.RemoveTimer(&kept, false);
    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(timers.AddTimer(10, nullptr));
    timers.RemoveTimer(nullptr, true);
}

TEST_F(X11EventLoopTest, ATimerCommandMayRemoveAndDeleteItself)
{
    std::atomic<int> deleted{0};
    CCallCommand* pTick = nullptr;
    // The lambda captures pTick by reference, so it sees the address assigned after construction.
    // The wait reads the separate deletion counter because the command itself is gone by then.
    pTick = new CCallCommand([&] { timers.RemoveTimer(pTick, true); }, &deleted);
    timers.AddTimer(1, pTick);
    EXPECT_TRUE(loop.Run(kX11ModeDefault, [&] { return deleted == 1; }, kPatience));
    EXPECT_EQ(loop.GetTimerCount(), 0u);
}

// The provider keeps the list of timers, and the loop holds them just while the two are connected.
// Changing loops moves the timers, and a null loop stops them without forgetting them.
TEST_F(X11EventLoopTest, TimersFollowTheirProviderBetweenLoops)
{
    COSXTimerProvider provider;  // no loop yet: stored, not firing
    CCallCommand tick;
    provider.AddTimer(1, &tick);
    EXPECT_EQ(loop.GetTimerCount(), 0u);
    EXPECT_FALSE(loop.Run(kX11ModeDefault, [] { return false; }, 20 * kMillisecond));
    EXPECT_EQ(tick.runs, 0);

    provider.SetRunLoop(&loop);
    EXPECT_TRUE(loop.Run(kX11ModeDefault, [&] { return tick.runs >= 1; }, kPatience));

    CX11EventLoop other;
    provider.SetRunLoop(&other);
    EXPECT_EQ(loop.GetTimerCount(), 0u);
    EXPECT_EQ(other.GetTimerCount(), 1u);

    // provider was declared before other and outlives it, so it is detached before other is
    // destroyed.
    provider.SetRunLoop(nullptr);
    EXPECT_EQ(other.GetTimerCount(), 0u);
    const int runs = tick.runs;
    EXPECT_FALSE(loop.Run(kX11ModeDefault, [] { return false; }, 20 * kMillisecond));
    EXPECT_EQ(tick.runs, runs);
    EXPECT_TRUE(provider.HasTimer(&tick));

    {
        COSXTimerProvider shortLived(&loop);
        shortLived.AddTimer(5, &tick);
        EXPECT_EQ(loop.GetTimerCount(), 1u);
    }
    EXPECT_EQ(loop.GetTimerCount(), 0u);  // the provider took its timers along, not the command
}

TEST_F(X11EventLoopTest, WatchedDescriptorsCallTheirHandlerInTheirModes)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int calls = 0;
    const int32_t id = loop.WatchDescriptor(fds[0], POLLIN, [&](int fd, short revents) {
        char byte;
        EXPECT_EQ(fd, fds[0]);
        EXPECT_TRUE(revents & POLLIN);
        // Reading the byte is needed because poll() reports the descriptor as ready for as long as
        // data is waiting.
        EXPECT_EQ(read(fd, &byte, 1), 1);
        ++calls;
    }, kX11ModeDefault | kX11ModeModal);
    ASSERT_GE(id, 0);
    EXPECT_EQ(loop.WatchDescriptor(-1, POLLIN, [](int, short) {}), -1);
    EXPECT_EQ(loop.WatchDescriptor(fds[0], POLLIN, nullptr), -1);

    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // Tracking is not among the watch's modes, so the byte stays in the pipe until the modal run
    // below picks it up.
    loop.RunPending(kX11ModeTracking);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(loop.Run(kX11ModeModal, [&] { return calls == 1; }, kPatience));

    loop.UnwatchDescriptor(id);
    EXPECT_FALSE(loop.IsWatched(id));
    // With the watch gone nobody reads this byte. It stays in the pipe and makes fds[0] ready for
    // the first handler further down.
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    loop.RunPending();
    EXPECT_EQ(calls, 1);

    // Two ready descriptors where the first handler ends the second watch: the second is not called.
    int others[2];
    ASSERT_EQ(pipe(others), 0);
    ASSERT_EQ(write(others[1], "z", 1), 1);
    int32_t second = -1;
    int secondCalls = 0;
    const int32_t first = loop.WatchDescriptor(fds[0], POLLIN, [&](int fd, short) {
        char byte;
        EXPECT_EQ(read(fd, &byte, 1), 1);
        // second is captured by reference and receives its real id after this handler is
        // installed. Both descriptors are ready in the same pass, so the loop must check that a
        // watch still exists before calling it.
        loop.UnwatchDescriptor(second);
    });
    second = loop.WatchDescriptor(others[0], POLLIN, [&](int, short) { ++secondCalls; });
    loop.RunPending();
    EXPECT_EQ(secondCalls, 0);
    loop.UnwatchDescriptor(first);
    for (int fd : {fds[0], fds[1], others[0], others[1]})
        close(fd);
}

TEST_F(X11EventLoopTest, RunStopsAtItsTimeoutAndWakesForPosts)
{
    const int64_t start = CX11EventLoop::Now();
    EXPECT_FALSE(loop.Run(kX11ModeDefault, [] { return false; }, 20 * kMillisecond));
    EXPECT_GE(CX11EventLoop::Now() - start, 20 * kMillisecond);

    // A nested loop with no timeout sleeps in poll() until another thread posts.
    CCallCommand post;
    std::thread poster([&] {
        // The delay makes it likely that the loop is already asleep when the post arrives. Run has
        // no timeout here, so a post that failed to wake it would hang the test.
        usleep(10000);
        invoker.InvokeAsync(&post, 0);
    });
    EXPECT_TRUE(loop.Run(kX11ModeDefault, [&] { return post.runs == 1; }));
    poster.join();
}

}  // namespace

namespace
{

TEST(X11EventLoopDisplay, OpeningFailsWithoutADisplayAndTheLoopStillServes)
{
    const char* pSaved = getenv("DISPLAY");
    // The text is copied because unsetenv may invalidate the pointer from getenv; afterwards
    // pSaved serves just as a sign that the variable existed. The environment belongs to the whole
    // process, so it is restored for later tests.
    const std::string saved = pSaved ? pSaved : "";
    unsetenv("DISPLAY");
    CX11EventLoop loop;
    EXPECT_FALSE(loop.OpenDisplay());
    EXPECT_EQ(loop.GetDisplay(), nullptr);
    loop.CloseDisplay();  // nothing to close
    if (pSaved)
        setenv("DISPLAY", saved.c_str(), 1);

    // Requests and timers do not need the X server.
    COSXThreadInvoker invoker(pthread_self(), &loop);
    CCallCommand post;
    std::thread([&] { invoker.InvokeAsync(&post, 0); }).join();
    EXPECT_EQ(loop.RunPending(), 1);
    EXPECT_EQ(post.runs, 1);
}

}  // namespace
