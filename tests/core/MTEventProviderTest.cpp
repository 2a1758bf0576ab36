/*
 * Checks the locking and counting of CMTEventProvider. A TCommand binds an object and one of its
 * methods into a listener, which Notify runs on the calling thread while the provider's lock is
 * held. The tests look at that lock from a second thread, re-enter the provider from inside a
 * listener, register from several threads at once, and count notifications while they are
 * disabled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/MTEventProvider.h"
#include "core/WaitableEvent.h"

using Tarsk::Core::ICommand;
using Tarsk::Core::TCommand;
using Tarsk::System::CEvent;
using Tarsk::System::CMTEventProvider;

namespace
{

class CTestProvider : public CMTEventProvider
{
public:
    // Tells whether the lock is free, giving it back at once. Ask from a thread other than the
    // holder, since the provider lets its own thread in again.
    bool TryLockSection()
    {
        if (!m_Lock.TryLock())
            return false;
        m_Lock.Unlock();
        return true;
    }
};

struct SListenerCounter
{
    std::atomic<int> calls{0};
    void Count() { ++calls; }
};

TEST(MTEventProviderTest, ListenersRunUnderTheProvidersLock)
{
    CTestProvider provider;
    CEvent entered, release;
    struct SBlocking
    {
        CEvent* pEntered;
        CEvent* pRelease;
        void Run()
        {
            pEntered->Set();
            pRelease->Wait(-1);
        }
    } blocking{&entered, &release};
    TCommand<SBlocking> command(&blocking, &SBlocking::Run);
    provider.AddListener(command);

    std::thread notifier([&] { provider.Notify(); });
    // Waits until the listener is running, so the check below surely falls inside Notify.
    entered.Wait(-1);
    EXPECT_FALSE(provider.TryLockSection());  // held by the notifying thread
    // Has to come before join: the notifying thread stays in Run until this is set.
    release.Set();
    notifier.join();
    EXPECT_TRUE(provider.TryLockSection());
}

TEST(MTEventProviderTest, ListenerMayUseTheProviderAgainOnItsThread)
{
    CMTEventProvider provider;
    SListenerCounter counter;
    TCommand<SListenerCounter> counted(&counter, &SListenerCounter::Count);
    struct SReentrant
    {
        CMTEventProvider* pProvider;
        ICommand* pCounted;
        int depth = 0;
        void Run()
        {
            // The command is still registered during the inner Notify, so Run is entered again.
            // Without this return it would recurse without end.
            if (depth++ > 0)
                return;
            pProvider->AddListener(pCounted);
            pProvider->Notify();
            pProvider->RemoveAllListeners(pCounted);
        }
    } reentrant{&provider, &counted};
    TCommand<SReentrant> command(&reentrant, &SReentrant::Run);
    provider.AddListener(command);
    provider.Notify();
    // The counted listener exists only around the inner Notify, hence one call, and only the
    // reentrant command remains.
    EXPECT_EQ(counter.calls.load(), 1);
    EXPECT_EQ(provider.GetListenersCount(), 1);
}

TEST(MTEventProviderTest, ConcurrentRegistrationAndNotification)
{
    CMTEventProvider provider;
    SListenerCounter counter;
    constexpr int kThreads = 4;
    // 4 threads with 500 rounds give at least 2000 calls. There may be more, as a Notify also runs
    // listeners other threads have registered.
    constexpr int kRounds = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            // One command per thread, so removing it cannot take away another thread's
            // registration.
            TCommand<SListenerCounter> command(&counter, &SListenerCounter::Count);
            for (int i = 0; i < kRounds; ++i)
            {
                provider.AddListener(command);
                provider.Notify();
                provider.RemoveAllListeners(&command);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Each thread's own listener is registered while it notifies.
    EXPECT_GE(counter.calls.load(), kThreads * kRounds);
    EXPECT_EQ(provider.GetListenersCount(), 0);
}

TEST(MTEventProviderTest, NotificationsWithoutListenersAreCountedWhileDisabled)
{
    CTestProvider provider;
    SListenerCounter counter;
    TCommand<SListenerCounter> command(&counter, &SListenerCounter::Count);
    provider.Notify();  // nobody listens: nothing to run
    provider.EnableNotifications(false);
    provider.Notify();
    provider.Notify();
    // Only the two calls made while disabled count, not the earlier one that found no listener.
    EXPECT_EQ(provider.GetPendingNotifications(), 2);
    provider.EnableNotifications(true);
    provider.AddListener(command);
    provider.Notify();
    // The two pending notifications are not replayed to a listener added later.
    EXPECT_EQ(counter.calls.load(), 1);
    ICommand* listener = &command;
    provider.RemoveListener(listener, false);
    provider.Notify();
    EXPECT_EQ(counter.calls.load(), 1);
    EXPECT_TRUE(provider.TryLockSection());
}

}  // namespace
