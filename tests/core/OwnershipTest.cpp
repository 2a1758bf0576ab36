/*
 * Tests holders that own or merely borrow an object, a holder that stores clones, and
 * reference-counted items in a plain and an atomic form. Deletion is observed through
 * CThing::s_live, a count of living objects that the fixture resets before each test and expects
 * to be zero afterwards.
 */
#include "core/Ownership.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/CharString.h"

using namespace Tarsk::Core;

namespace
{

class IThing
{
public:
    virtual ~IThing() = default;
    virtual int Value() const = 0;
    virtual IThing* Clone() const = 0;
};

class CThing : public IThing
{
public:
    static int s_live;
    explicit CThing(int value = 0) : m_value(value) { ++s_live; }
    // Written out because the implicit copy constructor would skip the increment while the
    // destructor still decrements, driving the count below zero after a Clone.
    CThing(const CThing& other) : IThing(), m_value(other.m_value) { ++s_live; }
    ~CThing() override { --s_live; }
    int Value() const override { return m_value; }
    IThing* Clone() const override { return new CThing(*this); }
    int m_value;
};
int CThing::s_live = 0;

class OwnershipTest : public ::testing::Test
{
protected:
    void SetUp() override { CThing::s_live = 0; }
    // Runs once the locals of the test body are gone, so a leaked object leaves the count above
    // zero and a double delete below it.
    void TearDown() override { EXPECT_EQ(CThing::s_live, 0); }
};

}  // namespace

TEST_F(OwnershipTest, OwnedObjectsAreDeletedBorrowedOnesKept)
{
    CThing borrowed(1);
    {
        TOwnership<IThing> owning(new CThing(2), true);
        TOwnership<IThing> lending(&borrowed, false);
        EXPECT_EQ(owning.Get()->Value(), 2);
        EXPECT_EQ(lending.Get(), &borrowed);
        EXPECT_TRUE(owning.IsOwned());
        EXPECT_FALSE(lending.IsOwned());
        EXPECT_EQ(CThing::s_live, 2);
    }
    EXPECT_EQ(CThing::s_live, 1);

    TOwnership<IThing> empty;
    EXPECT_FALSE(empty.IsSet());
    // An empty holder reports itself as the owner although it holds nothing.
    EXPECT_TRUE(empty.IsOwned());
    EXPECT_EQ(empty.Get(), nullptr);
}

TEST_F(OwnershipTest, SetFreesTheOwnedObjectUnlessHandedInAgain)
{
    TOwnership<IThing> holder(new CThing(1), true);
    IThing* first = holder.Get();
    holder.Set(first, true);  // the same object again: kept
    EXPECT_EQ(CThing::s_live, 1);
    EXPECT_EQ(holder.Get()->Value(), 1);

    holder.Set(new CThing(2), true);
    EXPECT_EQ(CThing::s_live, 1);
    EXPECT_EQ(holder.Get()->Value(), 2);

    CThing borrowed(3);
    holder.Set(&borrowed, false);
    // The second CThing was freed by Set, so only the borrowed local is alive.
    EXPECT_EQ(CThing::s_live, 1);
    holder.Set(nullptr, true);  // a borrowed object is never freed
    EXPECT_EQ(CThing::s_live, 1);

    holder.Set(new CThing(4), true);
    IThing* detached = holder.Detach();
    EXPECT_FALSE(holder.IsSet());
    // Detach gives up the object without deleting it, so it lives on beside the local one and the
    // caller must delete it.
    EXPECT_EQ(CThing::s_live, 2);
    delete detached;
}

TEST_F(OwnershipTest, CloneHolderStoresClones)
{
    CThing original(7);
    TOwnershipWithClone<const IThing> holder(original);
    EXPECT_NE(holder.Get(), &original);
    EXPECT_EQ(holder.Get()->Value(), 7);
    EXPECT_TRUE(holder.IsOwned());

    TOwnershipWithClone<const IThing> copy(holder);
    EXPECT_NE(copy.Get(), holder.Get());
    EXPECT_EQ(copy.Get()->Value(), 7);

    CThing other(8);
    copy.Set(other);
    EXPECT_EQ(copy.Get()->Value(), 8);
    // Four remain: original, other, the clone in holder and the new clone in copy. The earlier
    // clone in copy was freed by Set.
    EXPECT_EQ(CThing::s_live, 4);
}

TEST_F(OwnershipTest, RefCountItemsDeleteThemselvesAndTheirValueAtZero)
{
    // The creator starts with one reference. The item deletes itself when the count reaches zero,
    // so it must come from new and must not be used after that Release.
    auto* item = new RefCountItem<const IThing*, OwnedPtr<IThing>>(new CThing(5));
    EXPECT_EQ(item->GetRefCount(), 1);
    EXPECT_EQ(item->Get()->Value(), 5);
    EXPECT_EQ(item->AddRef(), 2);
    EXPECT_EQ(item->Release(), 1);
    EXPECT_EQ(CThing::s_live, 1);
    EXPECT_EQ(item->Release(), 0);
    EXPECT_EQ(CThing::s_live, 0);

    // The first template argument is what Get returns, the second is what the item stores.
    IRefCountItem<IThing&>* byReference = new RefCountItem<IThing&, OwnedPtr<IThing>>(new CThing(6));
    EXPECT_EQ(byReference->Get().Value(), 6);
    byReference->Release();

    auto* text = new RefCountItem<const char*, CCharString>("shared");
    EXPECT_STREQ(text->Get(), "shared");
    text->Release();

    auto* empty = new MTRefCountItem<const char*, CCharString>(static_cast<const char*>(nullptr));
    ASSERT_NE(empty->Get(), nullptr);
    EXPECT_STREQ(empty->Get(), "");
    empty->Release();
}

TEST_F(OwnershipTest, AtomicItemCountsAcrossThreads)
{
    // The reference held here keeps the count at 1 or more, so no thread can trigger the deletion
    // while others still run.
    IRefCountItem<IThing*>* item = new MTRefCountItem<IThing*, OwnedPtr<IThing>>(new CThing(1));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([item] {
            for (int i = 0; i < 20000; ++i)
            {
                item->AddRef();
                item->Release();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Read after the joins: 80000 balanced pairs must cancel out exactly, and a single lost update
    // would leave another number.
    EXPECT_EQ(item->GetRefCount(), 1);
    EXPECT_EQ(CThing::s_live, 1);
    EXPECT_EQ(item->Release(), 0);
}
