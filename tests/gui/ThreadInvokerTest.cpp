/*
 * Checks that commands handed to a thread invoker run on the thread it targets, in the order they
 * were posted, and that each owned command is destroyed once whether it runs, is refused or is
 * dropped. Worker threads post, the commands wait in an event loop, and the test's thread runs
 * them by pumping that loop, so tests can look at the state between posting and running. Command
 * destructors bump a shared atomic counter, which is how discarded owned commands are told from
 * borrowed ones. The last test is separate and covers UTF-8 validation in a string conversion
 * helper.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/CharString.h"
#include "core/CriticalSection.h"
#include "core/Lock.h"
#include "gui/x11/OSXThreadInvoker.h"
#include "gui/x11/X11EventLoop.h"

namespace
{

using Tarsk::GUI::COSXThreadInvoker;
using Tarsk::GUI::CX11EventLoop;

// In nanoseconds, and 64-bit because 30 * kSecond is 30,000,000,000, more than a 32-bit int can
// hold.
constexpr int64_t kSecond = 1000000000;

// Counts its runs, remembers the thread of the last one and reports its deletion.
class CProbeCommand : public Tarsk::Core::ICommand
{
public:
    // The counter may be null; otherwise it must outlive the command, because the destructor
    // writes to it.
    explicit CProbeCommand(std::atomic<int>* pDeleted = nullptr) : m_pDeleted(pDeleted) {}
    ~CProbeCommand() override
    {
        if (m_pDeleted)
            ++*m_pDeleted;
    }
    void Execute() override
    {
        ++runs;
        thread = pthread_self();
    }

    std::atomic<int> runs{0};
    // Meaningful only once runs is above zero.
    pthread_t thread{};

private:
    std::atomic<int>* m_pDeleted;
};

// Each test has a loop of its own, pumped by the test's thread as the user-interface thread.
class ThreadInvokerTest : public ::testing::Test
{
protected:
    CX11EventLoop loop;
    // Declared after the loop because it takes the loop's address; members are destroyed in
    // reverse, so the invoker goes before the loop it points to.
    COSXThreadInvoker invoker{pthread_self(), &loop};
};

TEST_F(ThreadInvokerTest, SyncOnTheTargetThreadRunsBeforeReturning)
{
    CProbeCommand command;
    EXPECT_TRUE(invoker.IsInvokerThread());
    // The second argument settles ownership: 0 leaves the command with the caller, as a stack
    // object needs, and 1 hands it over to be deleted.
    EXPECT_TRUE(invoker.InvokeSync(&command, 0));
    EXPECT_EQ(command.runs, 1);
    // An empty queue shows that the command ran directly and was not posted and then pumped.
    EXPECT_EQ(loop.GetQueuedCount(), 0u);

    std::atomic<int> deleted{0};
    EXPECT_TRUE(invoker.InvokeSync(new CProbeCommand(&deleted), 1));
    // Read with no pumping in between, so the owned command must be gone by the time InvokeSync
    // returns.
    EXPECT_EQ(deleted, 1);
}

TEST_F(ThreadInvokerTest, WithoutATargetEveryCommandIsRefusedAndOwnedOnesDeleted)
{
    COSXThreadInvoker none(std::nullopt, &loop);
    std::atomic<int> deleted{0};
    CProbeCommand borrowed(&deleted);
    EXPECT_FALSE(none.IsInvokerThread());
    EXPECT_FALSE(none.InvokeSync(new CProbeCommand(&deleted), 1));
    EXPECT_FALSE(none.InvokeAsync(new CProbeCommand(&deleted), 1));
    EXPECT_FALSE(none.InvokeAsync(&borrowed, 0));
    // The two owned commands make 2; the borrowed one adds to the counter only when it leaves
    // scope after this check.
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(borrowed.runs, 0);
    EXPECT_EQ(loop.GetQueuedCount(), 0u);
}

TEST_F(ThreadInvokerTest, AsyncFromAnotherThreadRunsOnTheTargetAtTheNextPass)
{
    CProbeCommand command;
    std::thread poster([&] {
        EXPECT_FALSE(invoker.IsInvokerThread());
        EXPECT_TRUE(invoker.InvokeAsync(&command, 0));
    });
    // Joining first guarantees that the post is already queued, so the zero below means "not yet
    // run" and not "not yet posted".
    poster.join();
    EXPECT_EQ(command.runs, 0);  // nothing runs before the loop is pumped
    EXPECT_EQ(loop.RunPending(), 1);
    EXPECT_EQ(command.runs, 1);
    EXPECT_TRUE(pthread_equal(command.thread, pthread_self()));
    EXPECT_EQ(loop.RunPending(), 0);
}

TEST_F(ThreadInvokerTest, PostsRunInOrder)
{
    std::vector<int> order;
    // Holds the list by reference, so the loop has to be pumped while the list is still alive.
    struct CAppend : Tarsk::Core::ICommand
    {
        CAppend(std::vector<int>& list, int value) : list(list), value(value) {}
        void Execute() override { list.push_back(value); }
        std::vector<int>& list;
        int value;
    };
    std::thread poster([&] {
        for (int i = 0; i < 5; ++i)
            invoker.InvokeAsync(new CAppend(order, i), 1);
    });
    poster.join();
    // Posted by the target thread itself, yet still queued behind the others: run at once, it
    // would give 5, 0, 1, 2, 3, 4.
    invoker.InvokeAsync(new CAppend(order, 5), 1);
    loop.RunPending();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ThreadInvokerTest, PendingPostsAreDiscardedWhenTheTargetGoes)
{
    struct SCase
    {
        const char* name;
        bool bDestroyInvoker;  // else SetThread(none)
    };
    for (const SCase& test : {SCase{"detach", false}, SCase{"destroy", true}})
    {
        SCOPED_TRACE(test.name);
        auto pInvoker = std::make_unique<COSXThreadInvoker>(pthread_self(), &loop);
        std::atomic<int> deleted{0};
        CProbeCommand borrowed(&deleted);
        // An owned, a borrowed and an owned command are queued in that order, so discarding has to
        // decide for each entry whether to delete it.
        std::vector<CProbeCommand*> owned{new CProbeCommand(&deleted), new CProbeCommand(&deleted)};
        std::thread poster([&] {
            pInvoker->InvokeAsync(owned[0], 1);
            pInvoker->InvokeAsync(&borrowed, 0);
            pInvoker->InvokeAsync(owned[1], 1);
        });
        poster.join();
        if (test.bDestroyInvoker)
            pInvoker.reset();
        else
            pInvoker->SetThread(std::nullopt);
        EXPECT_EQ(deleted, 2);  // the owned ones, not the borrowed one
        // The callbacks are still delivered, find nothing and run nothing.
        EXPECT_EQ(loop.GetQueuedCount(), 3u);
        // In the destroy case the invoker no longer exists here, so delivering a leftover callback
        // must not depend on it.
        loop.RunPending();
        EXPECT_EQ(loop.GetQueuedCount(), 0u);
        EXPECT_EQ(borrowed.runs, 0);
        // Still 2: the late callbacks did not delete the owned commands a second time.
        EXPECT_EQ(deleted, 2);
    }
}

TEST_F(ThreadInvokerTest, SyncFromAnotherThreadWaitsForThePumpOrIsReleasedByCancel)
{
    // Runs: the poster blocks until the test thread pumps.
    CProbeCommand command;
    std::atomic<int> result{-1};
    std::thread poster([&] { result = invoker.InvokeSync(&command, 0) ? 1 : 0; });
    ASSERT_TRUE(loop.Run(Tarsk::GUI::kX11ModeDefault, [&] { return command.runs == 1; }, 30 * kSecond));
    // The predicate turns true as soon as the command has run, which can be before the poster has
    // returned from InvokeSync and stored its result.
    poster.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(command.runs, 1);
    EXPECT_TRUE(pthread_equal(command.thread, pthread_self()));

    // Cancelled: the waiter returns false without the loop being pumped.
    CProbeCommand cancelled;
    result = -1;
    std::thread waiter([&] { result = invoker.InvokeSync(&cancelled, 0) ? 1 : 0; });
    // Cancelling before the command is queued would find nothing to cancel; the waiter would then
    // block with nobody pumping, and the join below would hang.
    while (loop.GetQueuedCount() == 0)
        std::this_thread::yield();
    invoker.CancelPending();
    waiter.join();
    EXPECT_EQ(result, 0);
    // The cancelled command is a borrowed stack object; pumping now proves that no leftover
    // callback runs it.
    loop.RunPending();
    EXPECT_EQ(cancelled.runs, 0);
}

TEST_F(ThreadInvokerTest, ACommandMayDeleteItsOwnInvoker)
{
    struct CDeleteInvoker : Tarsk::Core::ICommand
    {
        std::unique_ptr<COSXThreadInvoker>* pInvoker;
        std::atomic<int>* pDeleted;
        CDeleteInvoker(std::unique_ptr<COSXThreadInvoker>* invoker, std::atomic<int>* deleted)
            : pInvoker(invoker), pDeleted(deleted) {}
        ~CDeleteInvoker() override { ++*pDeleted; }
        // Destroys the invoker while it is still delivering this command, so the delivery must not
        // need the invoker once Execute returns.
        void Execute() override { pInvoker->reset(); }
    };
    std::atomic<int> deleted{0};
    auto pInvoker = std::make_unique<COSXThreadInvoker>(pthread_self(), &loop);
    pInvoker->InvokeAsync(new CDeleteInvoker(&pInvoker, &deleted), 1);
    pInvoker->InvokeAsync(new CProbeCommand(&deleted), 1);  // discarded by the deletion
    loop.RunPending();
    EXPECT_EQ(pInvoker, nullptr);
    // One is the command that ran, the other the probe that was still pending behind it.
    EXPECT_EQ(deleted, 2);
}

// Its commands take a lock of their owner's, and the owner attaches the invoker to its thread and deletes it
// on that thread while holding that lock (an editor opening and closing): one lock order only, which
// ThreadSanitizer checks (a cycle would be a possible deadlock).
TEST_F(ThreadInvokerTest, ItsOwnThreadMayAttachOrDeleteItUnderALockItsCommandsTake)
{
    struct CLocking : Tarsk::Core::ICommand
    {
        explicit CLocking(Tarsk::Core::ILock& owner) : lock(owner) {}
        void Execute() override
        {
            // Taken from inside the pump: if the invoker held a lock of its own at this point, it
            // would be taken before the owner's, the reverse of the order in SetThread below.
            Tarsk::Core::CAutoLock held(lock);
            ++runs;
        }
        Tarsk::Core::ILock& lock;
        int runs = 0;
    };
    Tarsk::System::CCriticalSection ownerLock;
    CLocking command(ownerLock);
    auto pInvoker = std::make_unique<COSXThreadInvoker>(std::nullopt, &loop);
    {
        Tarsk::Core::CAutoLock held(ownerLock);
        pInvoker->SetThread(pthread_self());
    }
    ASSERT_TRUE(pInvoker->InvokeAsync(&command, 0));
    // Pumped after the guard's scope has closed, so Execute is the one to take the owner's lock.
    loop.RunPending();
    EXPECT_EQ(command.runs, 1);
    ASSERT_TRUE(pInvoker->InvokeAsync(&command, 0));
    {
        Tarsk::Core::CAutoLock held(ownerLock);
        pInvoker.reset();
    }
    loop.RunPending();
    EXPECT_EQ(command.runs, 1) << "what was pending went with the invoker";
}

TEST_F(ThreadInvokerTest, LoopTeardownDropsQueuedPostsWithoutRunningThem)
{
    auto pLoop = std::make_unique<CX11EventLoop>();
    // Uses a loop of its own instead of the fixture's, because here the loop must go first while
    // the invoker is still alive.
    COSXThreadInvoker local(pthread_self(), pLoop.get());
    std::atomic<int> deleted{0};
    CProbeCommand* pCommand = new CProbeCommand(&deleted);
    local.InvokeAsync(pCommand, 1);
    pLoop.reset();
    EXPECT_EQ(deleted, 1);
    local.CancelPending();  // nothing left to cancel
    EXPECT_EQ(deleted, 1);
}

TEST(CFStringToString, ConvertsValidUtf8AndRefusesTheRest)
{
    struct SCase
    {
        const char* input;
        bool bResult;
        const char* expected;
    };
    const SCase cases[] = {
        {"plain", true, "plain"},
        {"", true, ""},
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", true, "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},  // three-byte characters
        {"\xF0\x9F\x8E\xB8", true, "\xF0\x9F\x8E\xB8"},
        {"bad\xFF", false, ""},
        {"\xE2\x82", false, ""},      // cut short
        {"\xC0\xAF", false, ""},      // overlong
        {"\xED\xA0\x80", false, ""},  // surrogate
    };
    for (const SCase& test : cases)
    {
        // Filled beforehand so that the refused rows show the output being emptied, not merely
        // left alone.
        Tarsk::Core::CCharString output("previous");
        EXPECT_EQ(Tarsk::System::OSXUtils::CFStringToString(test.input, output), test.bResult) << test.input;
        EXPECT_STREQ(output.GetCString(), test.expected);
    }
    Tarsk::Core::CCharString untouched("kept");
    EXPECT_FALSE(Tarsk::System::OSXUtils::CFStringToString(nullptr, untouched));
    // Null input differs from invalid input: it also returns false, but the output keeps its old
    // text.
    EXPECT_STREQ(untouched.GetCString(), "kept");
}

}  // namespace
