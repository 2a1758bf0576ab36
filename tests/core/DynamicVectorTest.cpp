/*
 * Checks the size, capacity and content of a dynamic vector under its growth strategies and
 * element copiers, then a collection whose items are reached through an interface. Capacities are
 * compared with exact numbers, and the data pointer tells whether the array was replaced. A
 * counted element type shows that elements are destroyed as often as they are built.
 */
#include "core/DynamicVector.h"

#include <gtest/gtest.h>

#include "core/CharString.h"
#include "core/DynamicCollection.h"

using namespace Tarsk::Core;

namespace
{

using DoubleVector = TDynamicVector<double, CStepGrowthStrategy, TMemoryCopier<double>>;
using StringVector = TDynamicVector<CCharString, CStepGrowthStrategy, TEqualOperatorCopier<CCharString>>;
using ExpIntVector = TDynamicVector<int, CExpGrowthStrategy, TMemoryCopier<int>>;

// Counts live instances so that leaks and double destruction show up.
struct CCounted
{
    static int s_live;
    CCounted() { ++s_live; }
    CCounted(const CCounted& other) : value(other.value) { ++s_live; }
    // Assignment creates no instance, so unlike the two constructors it leaves the count alone.
    CCounted& operator=(const CCounted&) = default;
    ~CCounted() { --s_live; }
    int value = 0;
};
int CCounted::s_live = 0;

}  // namespace

TEST(DynamicVectorTest, StepStrategyKeepsTheArrayWithinOneStep)
{
    // Starting from capacity 10, size 9 is one below and keeps the array, while size 8 is two
    // below and shrinks to exactly 8, but only if shrinking is allowed. Size 11 has to grow in
    // either case, and size 0 gives the array up.
    struct Case
    {
        int32_t size;
        bool allowShrink;
        int32_t capacity;
        bool sameArray;
    } cases[] = {
        {9, true, 10, true},  {10, true, 10, true}, {8, true, 8, false},
        {8, false, 10, true}, {11, true, 11, false}, {0, true, 0, false},
    };
    for (const Case& c : cases)
    {
        DoubleVector v(10);
        ASSERT_EQ(v.GetCapacity(), 10);
        const double* array = v.GetData();
        v.SetSize(c.size, c.allowShrink);
        EXPECT_EQ(v.GetSize(), c.size);
        EXPECT_EQ(v.GetCapacity(), c.capacity) << c.size << " " << c.allowShrink;
        EXPECT_EQ(v.GetData() == array, c.sameArray) << c.size << " " << c.allowShrink;
    }
}

TEST(DynamicVectorTest, ExpStrategyFollowsTheStringRule)
{
    ExpIntVector v;
    v.SetSize(96, false);
    EXPECT_EQ(v.GetCapacity(), 96);
    // Shrinking is allowed on each call, yet the capacity stays at 96 down to size 64, two thirds
    // of it. The next size, 63, brings it to 64 and not to 63, so that small changes do not
    // reallocate each time.
    for (int32_t size = 96; size >= 64; --size)
    {
        v.SetSize(size, true);
        ASSERT_EQ(v.GetCapacity(), 96) << size;
    }
    v.SetSize(63, true);
    EXPECT_EQ(v.GetCapacity(), 64);
    v.SetSize(0, true);
    EXPECT_EQ(v.GetCapacity(), 0);
    EXPECT_EQ(v.GetData(), nullptr);
}

TEST(DynamicVectorTest, CopyingVectorKeepsItsPrefixAcrossReallocations)
{
    DoubleVector v(4);
    for (int i = 0; i < 4; ++i)
        v[i] = i + 0.5;
    v.SetSize(20, true);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v[i], i + 0.5);
    for (int i = 4; i < 20; ++i)
        EXPECT_EQ(v[i], 0.0);  // freshly allocated slots start at zero
    // Shrinking also moves to a new array, and the part that still fits must be carried over.
    v.SetSize(2, true);
    EXPECT_EQ(v.GetCapacity(), 2);
    EXPECT_EQ(v[0], 0.5);
    EXPECT_EQ(v[1], 1.5);

    // Slots regained inside the capacity keep what they held.
    DoubleVector w(5);
    for (int i = 0; i < 5; ++i)
        w[i] = 10 + i;
    // With shrinking forbidden the capacity stays 5, so the next call reuses slots 3 and 4 without
    // clearing them. A caller that needs zeros there has to write them.
    w.SetSize(3, false);
    w.SetSize(5, false);
    EXPECT_EQ(w[3], 13);
    EXPECT_EQ(w[4], 14);

    // The non-copying vector drops the content when it reallocates.
    TNCDynamicVector<double> nc(3);
    nc[0] = 7;
    nc.SetSize(10, true);
    // The size is right, but the 7 is gone: the new array starts at zero.
    EXPECT_EQ(nc.GetCapacity(), 10);
    EXPECT_EQ(nc[0], 0.0);
}

TEST(DynamicVectorTest, ConstructionCopyAndAssignment)
{
    TNCDynamicVector<int> none(0);
    EXPECT_EQ(none.GetData(), nullptr);
    EXPECT_EQ(none.GetCapacity(), 0);

    const double values[] = {1, 2, 3};
    DoubleVector fromArray(values, 3);
    EXPECT_EQ(fromArray.GetSize(), 3);
    EXPECT_EQ(fromArray[2], 3);
    // A null array gives an empty vector whatever count comes with it.
    DoubleVector fromNull(nullptr, 3);
    EXPECT_EQ(fromNull.GetSize(), 0);

    DoubleVector big(10);
    big.SetSize(2, false);
    big[0] = 4;
    big[1] = 5;
    // The copy takes its capacity from the size 2 of the source, not from its capacity 10.
    DoubleVector copy(big);
    EXPECT_EQ(copy.GetSize(), 2);
    EXPECT_EQ(copy.GetCapacity(), 2);
    EXPECT_EQ(copy[1], 5);

    DoubleVector assigned(50);
    assigned = big;
    EXPECT_EQ(assigned.GetSize(), 2);
    EXPECT_EQ(assigned.GetCapacity(), 2);  // assignment may shrink
    EXPECT_EQ(assigned[0], 4);
    // Assigning a vector to itself must not release the array it is about to read.
    const DoubleVector& itself = assigned;
    assigned = itself;
    EXPECT_EQ(assigned[1], 5);
}

TEST(DynamicVectorTest, ClassElementsAreAssignedAndDestroyed)
{
    {
        StringVector v(2);
        v[0] = "first";
        v[1] = "second";
        v.SetSize(5, true);
        EXPECT_STREQ(v[0].GetCString(), "first");
        EXPECT_STREQ(v[1].GetCString(), "second");
        EXPECT_STREQ(v[4].GetCString(), "");
        StringVector copy(v);
        // Each copied string has its own text: a change in the copy must not reach the original.
        copy[0].AppendCString(" changed");
        EXPECT_STREQ(v[0].GetCString(), "first");
        EXPECT_STREQ(copy[0].GetCString(), "first changed");
        v.SetSize(1, true);
        EXPECT_STREQ(v[0].GetCString(), "first");
    }
    {
        TDynamicVector<CCounted> v(3);
        EXPECT_EQ(CCounted::s_live, 3);
        v[2].value = 9;
        v.SetSize(6, true);
        // The three old instances have to be destroyed after their values are copied, otherwise
        // the count would be 9.
        EXPECT_EQ(CCounted::s_live, 6);
        EXPECT_EQ(v[2].value, 9);
        v.SetSize(1, true);
        EXPECT_EQ(CCounted::s_live, 1);
    }
    EXPECT_EQ(CCounted::s_live, 0);
}

namespace
{
class IShape
{
public:
    virtual ~IShape() = default;
    virtual int Area() const = 0;
    virtual void Scale(int factor) = 0;
};

class CSquare : public IShape
{
public:
    int Area() const override { return side * side; }
    void Scale(int factor) override { side *= factor; }
    int side = 1;
};
}  // namespace

TEST(DynamicCollectionTest, ItemsAreSeenThroughTheirInterface)
{
    using Tarsk::Containers::IConstVector;
    using Tarsk::Containers::IVector;
    using Collection = Tarsk::CoreUtilities::TDynamicCollection<CSquare, IShape, IVector<IShape>>;

    Collection squares(3);
    // GetItem gives the concrete class, which is needed to reach the side; Get gives just the
    // interface.
    squares.GetItem(1).side = 3;
    IVector<IShape>& writable = squares;
    EXPECT_EQ(writable.GetCount(), 3);
    // The side goes from 1 to 4, hence the area of 16 below.
    writable.Get(2).Scale(4);
    const IConstVector<IShape>& readable = squares;
    EXPECT_EQ(readable.Get(0).Area(), 1);
    EXPECT_EQ(readable.Get(1).Area(), 9);
    EXPECT_EQ(readable.Get(2).Area(), 16);

    Collection copy(squares);
    copy.GetItem(1).side = 5;
    EXPECT_EQ(squares.Get(1).Area(), 9);
    EXPECT_EQ(copy.Get(1).Area(), 25);

    squares.SetCount(5, true);
    EXPECT_EQ(readable.GetCount(), 5);
    EXPECT_EQ(readable.Get(1).Area(), 9);

    // Without the third argument the collection is viewed through the read-only interface.
    Tarsk::CoreUtilities::TDynamicCollection<CSquare, IShape> readOnly(2);
    const IConstVector<IShape>& view = readOnly;
    EXPECT_EQ(view.GetCount(), 2);
    EXPECT_EQ(view.Get(1).Area(), 1);
}
