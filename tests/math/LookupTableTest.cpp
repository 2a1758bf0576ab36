/*
 * Tests the lookup table that maps an evenly sampled range to values with nearest, linear or
 * spline interpolation, and its reading and writing as XML. Typed tests run the common rules over
 * the three interpolations in float and double, and separate tests trace the numbers of a single
 * one. The storage holds guard entries around the values, and the scale, (count - 1) / (max -
 * min), turns a position into an index; many checks concern keeping these two consistent when
 * count, range or stored data change. MakeTable builds the tables through the public calls.
 */
#include "math/LookupTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/Base64.h"
#include "core/XmlDataObject.h"
#include "math/LookupTableSerializer.h"
#include "tests/support/AllocationCounter.h"

using namespace Tarsk::Core;
using Tarsk::Serialization::CXmlBaseDataObject;
using Tarsk::Serialization::CXmlDataObject;
using Tarsk::Serialization::TLookupTableDeSerializer;
using Tarsk::Serialization::TLookupTableSerializer;

namespace
{

template <class T>
using NearestTable = TLookupTable<T, TNearestInterpolator<T, T>>;
template <class T>
using LinearTable = TLookupTable<T, TLinearInterpolator<T, T>>;
template <class T>
using SplineTable = TLookupTable<T, TConstrainedSplineInterpolator<T, T>>;

template <class TTable>
TTable MakeTable(const std::vector<double>& values, double min, double max)
{
    using T = typename TTable::ValueType;
    // Test data is written as double and narrowed to the value type here, so one list serves both
    // float and double tables.
    std::vector<T> v(values.begin(), values.end());
    TTable table;
    table.SetRange(T(min), T(max));
    table.LoadValues(v.data(), int32_t(v.size()));
    return table;
}

// An XML document whose root can also be read as an incremental stream.
class CTestDocument : public CXmlDataObject
{
public:
    CTestDocument() : CXmlDataObject("Root") {}
    // Reads the same root element as the document itself but with the incremental flag set, so one
    // document can be tried as both kinds of stream.
    CXmlBaseDataObject Incremental() { return CXmlBaseDataObject(GetElement(), 0, nullptr, true); }
};

}  // namespace

// Carries no state; it only gives the typed tests a table type, which they see as TypeParam.
template <class TTable>
class LookupTableAllKinds : public ::testing::Test
{
};

using AllTables = ::testing::Types<NearestTable<float>, LinearTable<float>, SplineTable<float>, NearestTable<double>,
                                   LinearTable<double>, SplineTable<double>>;
TYPED_TEST_SUITE(LookupTableAllKinds, AllTables);

TYPED_TEST(LookupTableAllKinds, EndsNaNAndClampingReadTheEndValues)
{
    using T = typename TypeParam::ValueType;
    // Eight values over -2 to 5 give a scale of 7 / 7 = 1, so value i sits at position -2 + i.
    const TypeParam table = MakeTable<TypeParam>({3, -1, 4, 1, 5, 9, 2, 6}, -2.0, 5.0);
    EXPECT_EQ(T(3), table.Evaluate(T(-2)));
    // The upper end gets a tolerance, as it may be reached by interpolating up to the last value.
    // The lower end lands on index 0 and must match exactly, as must NaN, which reads the first
    // value.
    EXPECT_NEAR(6.0, table.Evaluate(T(5)), 1e-5);
    EXPECT_EQ(T(3), table.Evaluate(std::numeric_limits<T>::quiet_NaN()));
    EXPECT_EQ(T(3), table.Evaluate(T(-100)));
    EXPECT_EQ(T(3), table.Evaluate(-std::numeric_limits<T>::infinity()));
    EXPECT_NEAR(6.0, table.Evaluate(T(100)), 1e-5);
    EXPECT_NEAR(6.0, table.Evaluate(std::numeric_limits<T>::infinity()), 1e-5);
    // Every sample position reads its own value.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(table.GetValues()[i], table.Evaluate(T(-2 + i)), 1e-5) << i;
}

TYPED_TEST(LookupTableAllKinds, DegenerateTablesReadTheFirstValue)
{
    using T = typename TypeParam::ValueType;
    TypeParam single = MakeTable<TypeParam>({7.5}, 0.0, 1.0);
    // One value leaves no step between samples, so the scale is 0 and any position maps to index
    // 0.
    EXPECT_EQ(T(0), single.GetScale());
    TypeParam flat = MakeTable<TypeParam>({2, 4, 8}, 3.0, 3.0);
    for (double x : {-1.0, 0.0, 0.5, 1.0, 3.0, 7.0})
    {
        EXPECT_EQ(T(7.5), single.Evaluate(T(x))) << x;
        EXPECT_EQ(T(2), flat.Evaluate(T(x))) << x;
    }
    // The count is 0, yet the evaluation still has the zeroed guards to read and returns 0 without
    // a special case for the caller.
    TypeParam empty;
    EXPECT_EQ(0, empty.GetCount());
    EXPECT_EQ(T(0), empty.Evaluate(T(0.5)));
}

TYPED_TEST(LookupTableAllKinds, GuardsSurroundTheValues)
{
    using T = typename TypeParam::ValueType;
    TypeParam table = MakeTable<TypeParam>({1, 2, 3}, 0.0, 1.0);
    // Guards before and after the values let an interpolator read its neighbours at the ends
    // without a range check. Their numbers depend on the interpolation, so the test takes them
    // from the table type.
    ASSERT_EQ(3 + TypeParam::kGuards, table.GetStorageSize());
    const T* storage = table.GetStorage();
    for (int i = 0; i < TypeParam::kLeadingGuards; ++i)
        EXPECT_EQ(T(1), storage[i]);
    for (int i = 0; i < TypeParam::kTrailingGuards; ++i)
        EXPECT_EQ(T(3), storage[TypeParam::kLeadingGuards + 3 + i]);

    // A default table holds only guards, all zero.
    TypeParam empty;
    ASSERT_EQ(TypeParam::kGuards, empty.GetStorageSize());
    for (int i = 0; i < TypeParam::kGuards; ++i)
        EXPECT_EQ(T(0), empty.GetStorage()[i]);
}

TYPED_TEST(LookupTableAllKinds, CopiesAreDeep)
{
    using T = typename TypeParam::ValueType;
    TypeParam table = MakeTable<TypeParam>({1, 2, 3, 4}, 0.0, 3.0);
    TypeParam copy(table);
    TypeParam assigned;
    // Assigned in a separate statement so that the assignment operator runs; an initialiser would
    // run the copy constructor a second time.
    assigned = table;
    // The source is changed after copying, so a copy that shared its storage or range would show
    // 100 or the new ends.
    table.GetValues()[1] = T(100);
    table.SetRange(T(10), T(20));
    for (const TypeParam* t : {&copy, &assigned})
    {
        EXPECT_NE(table.GetValues(), t->GetValues());
        EXPECT_EQ(T(2), t->GetValues()[1]);
        EXPECT_EQ(T(0), t->GetMin());
        EXPECT_EQ(T(3), t->GetMax());
        EXPECT_NEAR(2.0, t->Evaluate(T(1)), 1e-6);
    }
}

TYPED_TEST(LookupTableAllKinds, WrittenAndReadBackEvaluatesTheSame)
{
    using T = typename TypeParam::ValueType;
    std::vector<double> values;
    for (int i = 0; i < 50; ++i)
        values.push_back(std::sin(i * 0.3) * 10);
    const TypeParam table = MakeTable<TypeParam>(values, -1.25, 3.5);

    CXmlDataObject out("Root");
    ASSERT_TRUE(TLookupTableSerializer<TypeParam>(table).Serialize(out));
    char* text = nullptr;
    ASSERT_TRUE(out.PrintToString(text));
    CXmlDataObject in("Other");
    ASSERT_TRUE(in.Parse(text, std::strlen(text)));
    delete[] text;

    // The block holds exactly the n values, without guards.
    void* block = nullptr;
    int32_t length = 0;
    ASSERT_TRUE(in.ReadData("values", block, length));
    EXPECT_EQ(int32_t(50 * sizeof(T)), length);
    EXPECT_EQ(0, std::memcmp(block, table.GetValues(), length));
    delete[] static_cast<uint8_t*>(block);
    int32_t count = 0;
    EXPECT_TRUE(in.ReadInt("valuesCount", count));
    EXPECT_EQ(50, count);

    TypeParam read;
    ASSERT_TRUE(TLookupTableDeSerializer<TypeParam>(read).DeSerialize(in));
    EXPECT_EQ(50, read.GetCount());
    EXPECT_EQ(table.GetMin(), read.GetMin());
    EXPECT_EQ(table.GetMax(), read.GetMax());
    EXPECT_EQ(table.GetScale(), read.GetScale());
    // Positions start at -1.5, below min, and end at max, 3.5. Equality is exact because the
    // values travel as raw bytes and the ends and the scale were found equal above.
    for (int i = 0; i <= 400; ++i)
    {
        const T x = T(-1.5 + i * 0.0125);
        ASSERT_EQ(table.Evaluate(x), read.Evaluate(x)) << x;
    }
}

TYPED_TEST(LookupTableAllKinds, EvaluationDoesNotAllocate)
{
    using T = typename TypeParam::ValueType;
    const TypeParam table = MakeTable<TypeParam>({0, 1, 4, 9, 16}, 0.0, 4.0);
    // Created after the table, so that the allocation of its storage is not counted.
    TarskTest::CAllocationCounter counter;
    T sum = 0;
    for (int i = 0; i < 100; ++i)
        sum += table.Evaluate(T(i * 0.05));
    EXPECT_EQ(0, counter.GetCount());
    // Uses the sum, so that the evaluations cannot be optimised away.
    EXPECT_GT(sum, T(0));
}

// Stored ranges that are NaN or infinite, and a scale left over from another count, must never lead the
// evaluation outside the storage (the sanitizer watches the reads).
TYPED_TEST(LookupTableAllKinds, HostileRangesStayInsideTheStorage)
{
    using T = typename TypeParam::ValueType;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T inf = std::numeric_limits<T>::infinity();
    const T ends[][2] = {{0, nan}, {nan, 1}, {nan, nan}, {-inf, inf}, {0, inf}, {inf, -inf}, {1, 0}};
    for (const auto& range : ends)
    {
        TypeParam table = MakeTable<TypeParam>({5, 6, 7, 8}, 0.0, 1.0);  // scale 3
        // The ends are set one at a time, so the table also passes through the mixed state of one
        // new and one old end. Where an end is NaN the scale of 3 survives.
        table.SetMin(range[0]);
        table.SetMax(range[1]);
        for (T x : {T(-1e30), T(-1), T(0), T(0.5), T(1), T(2), T(1e30), nan, inf, -inf})
        {
            const T y = table.Evaluate(x);
            // A NaN result is accepted, as y != y holds only for NaN. A number has to lie between
            // the smallest and the largest value.
            EXPECT_TRUE(y != y || (y >= T(5) && y <= T(8))) << range[0] << " " << range[1] << " " << x;
        }
        // A shrunk count keeps the old scale while the range is NaN.
        table.SetCount(2);
        for (T x : {T(-1), T(0), T(0.5), T(1), T(5), T(1e30)})
            table.Evaluate(x);
    }
}

TEST(LookupTable, NearestRoundsHalfUp)
{
    // The scale is 1, so the position is the index: 2.5 goes up to 3 and reads 13, while 2.49 goes
    // down to 2 and reads 12.
    const auto table = MakeTable<NearestTable<double>>({10, 11, 12, 13, 14}, 0.0, 4.0);
    EXPECT_EQ(13.0, table.Evaluate(2.5));
    EXPECT_EQ(12.0, table.Evaluate(2.49));
    EXPECT_EQ(11.0, table.Evaluate(0.5));
    EXPECT_EQ(14.0, table.Evaluate(3.7));
}

TEST(LookupTable, LinearInterpolatesBetweenNeighbours)
{
    // Three values over 0 to 1 give a scale of 2. Position 0.6 becomes 1.2, that is entry 1 plus
    // 0.2 of the way to entry 2: 10 + 0.2 * 20 = 14.
    const auto table = MakeTable<LinearTable<double>>({0, 10, 30}, 0.0, 1.0);
    struct Case
    {
        double x, y;
    } cases[] = {{0.0, 0.0}, {0.25, 5.0}, {0.5, 10.0}, {0.75, 20.0}, {1.0, 30.0}, {0.6, 14.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.y, table.Evaluate(c.x), 1e-12) << c.x;
    const auto floats = MakeTable<LinearTable<float>>({0, 10, 30}, 0.0, 1.0);
    for (const Case& c : cases)
        EXPECT_NEAR(c.y, floats.Evaluate(float(c.x)), 1e-5) << c.x;
}

TEST(LookupTable, SplineFollowsItsSlopes)
{
    // Equal differences give slopes equal to the difference: the curve is the straight line.
    const auto line = MakeTable<SplineTable<double>>({0, 1, 2, 3}, 0.0, 3.0);
    for (double x : {1.5, 1.25, 1.0, 2.0})
        EXPECT_NEAR(x, line.Evaluate(x), 1e-12) << x;
    // The end values are flat (the guards repeat them): the outer segments have end slopes 0 and 1.
    EXPECT_NEAR(0.375, line.Evaluate(0.5), 1e-12);
    // The middle of a segment is the mean of its values plus (left slope - right slope) / 8. The
    // first segment gives 0.5 + (0 - 1) / 8 = 0.375 and the last one 2.5 + (1 - 0) / 8 = 2.625.
    EXPECT_NEAR(2.625, line.Evaluate(2.5), 1e-12);

    // Slopes are harmonic means: between 1 and 3 with neighbours 0 and 7 the slopes are 4/3 and 8/3, so the
    // middle is 2 + (4/3 - 8/3) / 8 = 11/6.
    const auto bent = MakeTable<SplineTable<double>>({0, 1, 3, 7}, 0.0, 3.0);
    // The differences around the segment are 1, 2 and 4. Their harmonic means are 2 * 1 * 2 / (1 +
    // 2) = 4/3 on the left and 2 * 2 * 4 / (2 + 4) = 8/3 on the right.
    EXPECT_NEAR(11.0 / 6.0, bent.Evaluate(1.5), 1e-12);
    const auto bentFloat = MakeTable<SplineTable<float>>({0, 1, 3, 7}, 0.0, 3.0);
    EXPECT_NEAR(11.0 / 6.0, bentFloat.Evaluate(1.5f), 1e-6);

    // A local maximum stays flat and is never exceeded.
    const auto peak = MakeTable<SplineTable<double>>({0, 1, 0}, 0.0, 2.0);
    EXPECT_EQ(1.0, peak.Evaluate(1.0));
    for (int i = 0; i <= 200; ++i)
        EXPECT_LE(peak.Evaluate(i * 0.01), 1.0) << i;
    // Close to the peak the curve falls off with the square of the distance: 1 - 3 * 0.001^2 is
    // about 0.999997, within the tolerance. A straight line would give 0.999 and fail.
    EXPECT_NEAR(1.0, peak.Evaluate(0.999), 1e-5);
}

TEST(LookupTable, SplineOfMonotoneDataStaysBetweenNeighbours)
{
    // The fixed seed repeats the same data on each run with a given library, so a failure can be
    // reproduced.
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> step(0.0, 3.0);
    std::vector<double> values(40);
    double v = -20;
    for (double& x : values)
    {
        v += step(gen) * step(gen);  // uneven steps, some nearly flat
        x = v;
    }
    // Copying the later value down keeps the sequence rising, because the value before it is no
    // larger.
    values[10] = values[11];  // a flat segment too
    // Forty values over 0 to 39 give a scale of 1, so the integer part of x is the segment number.
    const auto table = MakeTable<SplineTable<double>>(values, 0.0, 39.0);
    double previous = -std::numeric_limits<double>::infinity();
    // Stops one step short of 39, so that segment + 1 stays a valid index of the values.
    for (int i = 0; i < 39 * 16; ++i)
    {
        const double x = i / 16.0;
        const int segment = int(x);
        const double y = table.Evaluate(x);
        ASSERT_GE(y, values[segment] - 1e-12) << x;
        ASSERT_LE(y, values[segment + 1] + 1e-12) << x;
        ASSERT_GE(y, previous - 1e-12) << x;
        previous = y;
    }
}

TEST(LookupTable, FillSamplesTheFunctionEvenly)
{
    // The limiter's gain-to-decibel table.
    LinearTable<double> table(2048);
    // The range starts above 0, where the logarithm would be minus infinity. At 0.001 it gives
    // -60.
    table.SetRange(0.001, 1.0);
    table.Fill([](double x) { return 20.0 * std::log10(x); });
    EXPECT_NEAR(-60.0, table.Evaluate(0.001), 1e-12);
    EXPECT_NEAR(0.0, table.Evaluate(1.0), 1e-12);
    EXPECT_NEAR(20.0 * std::log10(0.5), table.Evaluate(0.5), 1e-4);
    // The tolerance is wider than at 0.5, because the curvature of the logarithm grows with 1 /
    // x^2 and linear interpolation strays further from it at small x.
    EXPECT_NEAR(20.0 * std::log10(0.1), table.Evaluate(0.1), 1e-3);
    // Index 2048 is the first entry after the 2048 values, since the linear table has no leading
    // guard. An exact 0 also requires the last sample to be taken at max itself, without a
    // rounding error in its position.
    EXPECT_EQ(0.0, table.GetStorage()[2048]);  // the trailing guard is f(max)

    // Function objects with Evaluate fill the same way, and a single value samples min.
    struct Doubler
    {
        double Evaluate(double x) const { return 2 * x; }
    };
    SplineTable<float> spline(5);
    spline.SetRange(1.0f, 3.0f);
    spline.Fill(Doubler());
    // The samples are taken at 1, 1.5, 2, 2.5 and 3 and doubled. The guards must be filled as
    // well, with no UpdateGuards call by the user.
    const float expected[] = {2, 2, 3, 4, 5, 6, 6, 6};  // leading guard, 5 values, 2 trailing guards
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], spline.GetStorage()[i]) << i;
    SplineTable<double> single(1);
    single.SetRange(4.0, 8.0);
    single.Fill(Doubler());
    // Doubler at min gives 2 * 4 = 8. With one value the step between samples would be a division
    // by 0, so this case must not compute one.
    EXPECT_EQ(8.0, single.GetValues()[0]);
    EXPECT_EQ(8.0, single.Evaluate(6.0));
}

TEST(LookupTable, ScaleFollowsCountAndRange)
{
    LinearTable<double> table(11);
    // A new table has equal ends, so there is no range to divide by and the scale stays at 0.
    EXPECT_EQ(0.0, table.GetScale());
    table.SetMin(0.0);
    EXPECT_EQ(0.0, table.GetScale());  // min and max still equal
    table.SetMax(2.0);
    // (11 - 1) / (2 - 0) = 5.
    EXPECT_EQ(5.0, table.GetScale());
    table.SetRange(1.0, 1.0);
    EXPECT_EQ(5.0, table.GetScale());  // kept while the ends are equal
    table.SetRange(0.0, std::nan(""));
    EXPECT_EQ(5.0, table.GetScale());  // and while one is NaN
    table.SetRange(0.0, 1.0);
    EXPECT_EQ(10.0, table.GetScale());
    for (int i = 0; i < 11; ++i)
        table.GetValues()[i] = i;
    // The count alone changes the scale too: (21 - 1) / (1 - 0) = 20. A negative count, as tried
    // below, is treated as 0.
    table.SetCount(21);
    EXPECT_EQ(20.0, table.GetScale());
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(double(i), table.GetValues()[i]);  // the first values survive a resize
    table.SetCount(-5);
    EXPECT_EQ(0, table.GetCount());
}

TEST(LookupTableSerialization, StoredLayout)
{
    const auto table = MakeTable<LinearTable<float>>({1.5f, -2.0f}, 0.25, 0.75);
    CXmlDataObject out("Root");
    ASSERT_TRUE(TLookupTableSerializer<LinearTable<float>>(table).Serialize(out));
    char* text = nullptr;
    ASSERT_TRUE(out.PrintToString(text));
    // These values and the ends 0.25 and 0.75 have exact binary forms, so the expected text does
    // not depend on how digits are rounded in printing.
    const float raw[] = {1.5f, -2.0f};
    // The encoder returns an array that the caller releases. Encoding the bare values shows that
    // the guards are not part of the stored block.
    char* base64 = Tarsk::Serialization::EncodeBase64(raw, sizeof raw);
    const std::string expected =
        std::string("min=\"0.25\" max=\"0.75\" valuesCount=\"2\" values=\"") + base64 + "\"";
    EXPECT_NE(std::string::npos, std::string(text).find(expected)) << text;
    delete[] base64;
    delete[] text;
}

TEST(LookupTableSerialization, MissingValuesFollowTheStreamKind)
{
    // Complete stream: absent ends and count read as 0, and the read fails.
    {
        auto table = MakeTable<LinearTable<double>>({1, 2, 3}, 1.0, 2.0);
        CXmlDataObject empty("Root");
        EXPECT_FALSE(TLookupTableDeSerializer<LinearTable<double>>(table).DeSerialize(empty));
        // The old range and values are gone although the read reports failure: on a complete
        // stream an absent number counts as 0. Callers that need the former table must keep a
        // copy.
        EXPECT_EQ(0.0, table.GetMin());
        EXPECT_EQ(0.0, table.GetMax());
        EXPECT_EQ(0, table.GetCount());
    }
    // Incremental stream: everything stays and the read succeeds.
    {
        auto table = MakeTable<LinearTable<double>>({1, 2, 3}, 1.0, 2.0);
        CTestDocument empty;
        EXPECT_TRUE(TLookupTableDeSerializer<LinearTable<double>>(table).DeSerialize(empty.Incremental()));
        EXPECT_EQ(1.0, table.GetMin());
        EXPECT_EQ(2.0, table.GetMax());
        EXPECT_EQ(3, table.GetCount());
        EXPECT_EQ(2.0, table.GetValues()[1]);
    }
    // Values without ends on a complete stream: values read, ends reset, failure reported.
    {
        auto table = MakeTable<LinearTable<double>>({1, 2, 3}, 1.0, 2.0);
        CXmlDataObject doc("Root");
        const double values[] = {7, 8};
        doc.WriteInt("valuesCount", 2);
        doc.WriteData("values", values, sizeof values);
        EXPECT_FALSE(TLookupTableDeSerializer<LinearTable<double>>(table).DeSerialize(doc));
        EXPECT_EQ(2, table.GetCount());
        // A false result does not mean that nothing was read. The block agrees with its count and
        // is taken over, together with fresh guards, while the missing ends cause the failure.
        EXPECT_EQ(8.0, table.GetValues()[1]);
        EXPECT_EQ(8.0, table.GetValues()[2]);  // guard
        EXPECT_EQ(0.0, table.GetMax());
    }
    // A missing count alone does not fail a read whose block matches the current count.
    {
        auto table = MakeTable<NearestTable<double>>({1, 2}, 1.0, 2.0);
        CTestDocument doc;
        const double values[] = {5, 6};
        doc.WriteDouble("min", 0.0);
        // Leaves out the count on purpose. The table already holds two values and the block has
        // the size of two, so the read can go on.
        doc.WriteDouble("max", 4.0);
        doc.WriteData("values", values, sizeof values);
        EXPECT_TRUE(TLookupTableDeSerializer<NearestTable<double>>(table).DeSerialize(doc.Incremental()));
        EXPECT_EQ(6.0, table.Evaluate(4.0));
        // The scale is worked out anew from the stored ends: (2 - 1) / (4 - 0) = 0.25, so position
        // 4 reaches index 1.
        EXPECT_EQ(0.25, table.GetScale());
    }
}

TEST(LookupTableSerialization, CorruptCountsAndBlocksAreRefused)
{
    struct Case
    {
        const char* name;
        int32_t count;
        // The huge count is chosen so that its size in bytes, four per float, no longer fits in 32
        // bits. A size computed in that width would wrap and could seem to match a small block.
        int32_t blockValues;  // -1: no block
    } cases[] = {
        {"block longer than the count", 2, 3},
        {"block shorter than the count", 4, 3},
        {"negative count", -3, 3},
        {"negative count without block", -1, -1},
        {"huge count without block", 0x7ffffff0, -1},
        {"huge count with short block", 0x7ffffff0, 3},
    };
    for (const Case& c : cases)
    {
        // Missing values are forgiven on an incremental stream, but contradictory ones are not, so
        // both kinds must refuse these documents.
        for (bool incremental : {false, true})
        {
            auto table = MakeTable<SplineTable<float>>({1, 2, 3}, 0.0, 2.0);
            CTestDocument doc;
            doc.WriteFloat("min", 0.0f);
            doc.WriteFloat("max", 1.0f);
            doc.WriteInt("valuesCount", c.count);
            const float values[] = {9, 9, 9};
            if (c.blockValues >= 0)
                doc.WriteData("values", values, c.blockValues * sizeof(float));
            TLookupTableDeSerializer<SplineTable<float>> reader(table);
            const bool ok = incremental ? reader.DeSerialize(doc.Incremental()) : reader.DeSerialize(doc);
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(3, table.GetCount()) << c.name;
            EXPECT_EQ(2.0f, table.GetValues()[1]) << c.name;
            EXPECT_EQ(3.0f, table.GetValues()[3]) << c.name;  // guards intact
            // Only the values are protected by the refusal; the stored ends have been taken over.
            // Max is now 1, so position 1 reads the last value, 3, where the former range up to 2
            // would have given 2.
            EXPECT_EQ(3.0f, table.Evaluate(1.0f)) << c.name;
        }
    }
}

TEST(LookupTableSerialization, EmptyTableRoundTrips)
{
    SplineTable<double> table;
    table.SetRange(-1.0, 1.0);
    CXmlDataObject doc("Root");
    ASSERT_TRUE(TLookupTableSerializer<SplineTable<double>>(table).Serialize(doc));
    // Starts with three values, so that an empty document that merely left the table alone would
    // be noticed.
    auto read = MakeTable<SplineTable<double>>({1, 2, 3}, 0.0, 2.0);
    // A count of 0 is a valid stored state and not a missing one: the read succeeds, empties the
    // table and takes over the range.
    EXPECT_TRUE(TLookupTableDeSerializer<SplineTable<double>>(read).DeSerialize(doc));
    EXPECT_EQ(0, read.GetCount());
    EXPECT_EQ(-1.0, read.GetMin());
    EXPECT_EQ(0.0, read.Evaluate(0.5));
}
