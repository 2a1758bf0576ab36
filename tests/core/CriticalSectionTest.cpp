/*
 * Checks the recursive lock by asking from a second thread whether it is free, because the holder
 * could take it again and would learn nothing. The tests cover nested levels, an unlock by a
 * thread that holds nothing, the scope guard, and mutual exclusion around a plain counter. Each
 * test has its own local section, so no lock state carries over.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/CriticalSection.h"

using Tarsk::Core::CAutoLock;
using Tarsk::System::CCriticalSection;
using Tarsk::System::CLockableBool;

namespace
{

// The join makes bTaken readable here without a race. A successful probe unlocks on the thread
// that took the lock, leaving the section as it was found.
bool TryLockFromAnotherThread(CCriticalSection& section)
{
    bool bTaken = false;
    std::thread other([&] {
        bTaken = section.TryLock();
        if (bTaken)
            section.Unlock();
    });
    other.join();
    return bTaken;
}

TEST(CriticalSectionTest, RecursiveLockHeldUntilTheLastUnlock)
{
    CCriticalSection section;
    section.Lock();
    section.Lock();
    EXPECT_FALSE(TryLockFromAnotherThread(section));
    section.Unlock();
    EXPECT_FALSE(TryLockFromAnotherThread(section));
    section.Unlock();
    EXPECT_TRUE(TryLockFromAnotherThread(section));
}

TEST(CriticalSectionTest, TryLockByTheHolderCountsALevel)
{
    CCriticalSection section;
    ASSERT_TRUE(section.TryLock());
    ASSERT_TRUE(section.TryLock());
    section.Unlock();
    EXPECT_FALSE(TryLockFromAnotherThread(section));
    section.Unlock();
    EXPECT_TRUE(TryLockFromAnotherThread(section));
}

TEST(CriticalSectionTest, UnlockByANonHolderHasNoEffect)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer reports the deliberate foreign unlock";
#endif
    CCriticalSection section;
    section.Lock();
    std::thread intruder([&] { section.Unlock(); });
    intruder.join();
    EXPECT_FALSE(TryLockFromAnotherThread(section));
    section.Unlock();
    section.Unlock();  // not held any more: ignored
    EXPECT_TRUE(TryLockFromAnotherThread(section));
}

TEST(CriticalSectionTest, AutoLockReleasesOnScopeExit)
{
    CLockableBool guarded;
    {
        CAutoLock lock(guarded);
        guarded.SetValue(true);
        EXPECT_FALSE(TryLockFromAnotherThread(guarded));
    }
    EXPECT_TRUE(TryLockFromAnotherThread(guarded));
    EXPECT_TRUE(guarded.GetValue());

    CAutoLock nothing(static_cast<Tarsk::Core::ILock*>(nullptr));  // tolerated
}

TEST(CriticalSectionTest, SerializesIncrementsAcrossThreads)
{
    CCriticalSection section;
    long counter = 0;
    std::thread threads[4];
    for (std::thread& t : threads)
        t = std::thread([&] {
            for (int i = 0; i < 10000; ++i)
            {
                CAutoLock lock(section);
                // Nests a second level on the same thread; both guards must release before another
                // thread can enter.
                CAutoLock again(section);
                ++counter;
            }
        });
    for (std::thread& t : threads)
        t.join();
    // 4 threads times 10000 passes; a lost update on the plain long would give less.
    EXPECT_EQ(counter, 40000);
}

}  // namespace
