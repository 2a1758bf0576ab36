/*
 * Checks two ring-buffered histories, one of numbers and one of functions, that are evaluated at a
 * time relative to the newest entry: 0 is the newest and negative values lie in the past.
 * SetBufferSize makes the slots, entries are then added with rising times, and Evaluate
 * interpolates between the two neighbours or falls back to a default before the oldest. Expected
 * results are small numbers worked out by hand, plus one randomized comparison with a plain linear
 * search. The stored-form tests write to an XML document, damage or remove an entry in some cases,
 * and read it back as a complete or an incremental stream, since the two kinds treat absent or bad
 * entries differently.
 */
#include "math/SweptValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/ObjectsFactory.h"
#include "core/XmlDataObject.h"
#include "math/Constant.h"
#include "math/MathObjectTypes.h"
#include "math/SweptCurvesFunction.h"
#include "math/TFunction.h"
#include "tests/core/SerializationTestSupport.h"
#include "tests/support/AllocationCounter.h"

using namespace Tarsk::Math;
using namespace Tarsk::Serialization;
using SerializationTest::CFlaggedReadStream;
using SerializationTest::PrintBody;

namespace
{

const double kSweptValuesNaN = std::numeric_limits<double>::quiet_NaN();

// The value at relative time x by interpolating over the points directly.
double Reference(const std::vector<std::pair<double, double>>& points, double x, double fallback)
{
    if (points.empty())
        return fallback;
    if (x >= 0)
        return points.back().second;
    // x is relative to the newest point, so it becomes an absolute time here. With points (1, 10)
    // and (2, 20), x = -0.5 gives t = 1.5 and the result 10 + 10 * 0.5 / 1 = 15.
    const double t = x + points.back().first;
    // The decrement inside the condition visits size - 2 down to 0 without a wrapped unsigned
    // index reaching the body. A single point gives no pass and a NaN time fails each comparison,
    // so both end in the fallback.
    for (size_t k = points.size() - 1; k-- > 0;)
        if (t >= points[k].first)
        {
            const auto& [t0, v0] = points[k];
            const auto& [t1, v1] = points[k + 1];
            return v0 + (v1 - v0) * (t - t0) / (t1 - t0);
        }
    return fallback;
}

}  // namespace

TEST(SweptValues, RingSizesArePowersOfTwo)
{
    const struct
    {
        // The size is the smallest power of two that holds the count: 100 gives 128, while 256 is
        // one already and stays. A count of 0 still gives one slot, but a count of 1 gives two.
        uint32_t count;
        int32_t size;
    } cases[] = {{0, 1}, {1, 2}, {2, 2}, {3, 4}, {100, 128}, {200, 256}, {256, 256}, {257, 512}, {1u << 20, 1 << 20}};
    for (const auto& c : cases)
    {
        CSweptValues values;
        values.SetBufferSize(c.count);
        EXPECT_EQ(c.size, values.GetBufferSize()) << c.count;
        // The curves must round in the same way as the values, so both are run through the same
        // table.
        CSweptCurvesFunction curves;
        curves.SetBufferSize(c.count);
        EXPECT_EQ(c.size, curves.GetBufferSize()) << c.count;
    }
    // Requests beyond the largest ring (up to 2^32 - 1) are bounded.
    CSweptValues huge;
    // This count does not fit a signed 32-bit integer, whose largest value is 2147483647, so the
    // bound of 1048576 has to be applied before any conversion to the int32_t size.
    huge.SetBufferSize(3000000000u);
    EXPECT_EQ(1 << 20, huge.GetBufferSize());
}

TEST(SweptValues, PointsMustMoveForwardInTime)
{
    CSweptValues values;
    EXPECT_FALSE(values.AddPoint(1.0, 5.0));  // no slots yet
    values.SetBufferSize(4);
    EXPECT_FALSE(values.AddPoint(kSweptValuesNaN, 5.0));  // a NaN first time would block every later point
    EXPECT_FALSE(values.AddPoint(std::numeric_limits<double>::infinity(), 5.0));
    EXPECT_TRUE(values.AddPoint(1.0, 5.0));
    // Times must rise strictly: an equal time is refused like an earlier one, since two points at
    // one time would make the interpolation divide by zero.
    EXPECT_FALSE(values.AddPoint(1.0, 6.0));
    EXPECT_FALSE(values.AddPoint(0.5, 6.0));
    EXPECT_FALSE(values.AddPoint(kSweptValuesNaN, 6.0));
    EXPECT_TRUE(values.AddPoint(1.5, 6.0));
    // The count shows that the refused points left nothing behind. The value below cannot show it
    // alone, as the refused points carry 6 just like the accepted one.
    EXPECT_EQ(2, values.GetPointsCount());
    EXPECT_EQ(6.0, values.Evaluate(0.0));

    // A new size starts a new history.
    values.SetBufferSize(4);
    EXPECT_EQ(0, values.GetPointsCount());
    // 0.25 lies before the last accepted time of 1.5, so it can be taken only because the resize
    // dropped the old points, even though the size stayed 4.
    EXPECT_TRUE(values.AddPoint(0.25, 1.0));
}

TEST(SweptValues, InterpolatesBetweenTheTwoPointsAroundTheTime)
{
    CSweptValues values;
    values.SetBufferSize(4);
    values.SetDefaultValue(-7);
    EXPECT_EQ(-7.0, values.Evaluate(0.0));  // no point
    EXPECT_EQ(-7.0, values.Evaluate(-1.0));
    values.AddPoint(1, 10);
    EXPECT_EQ(10.0, values.Evaluate(0.0));  // one point: itself from 0 on, the default before
    EXPECT_EQ(10.0, values.Evaluate(2.0));
    EXPECT_EQ(-7.0, values.Evaluate(-0.25));
    values.AddPoint(2, 20);
    // The newest time is 2, so x = -0.25 means time 1.75 and 10 + 10 * 0.75 = 17.5. The oldest
    // point itself still counts (-1 gives 10), anything before it gives the default, and so does
    // NaN. Positive x holds the newest value.
    const struct
    {
        double x, y;
    } cases[] = {{0, 20}, {-0.5, 15}, {-1, 10}, {-1.5, -7}, {3, 20}, {-0.25, 17.5}, {kSweptValuesNaN, -7}};
    for (const auto& c : cases)
        EXPECT_EQ(c.y, values.Evaluate(c.x)) << c.x;

    // Six points in four slots: only times 3 to 6 remain.
    values.SetBufferSize(4);
    // The values are ten times the times, so an expected result can be read from the time: x =
    // -2.5 is time 3.5 and gives 35. x = -3.5 is time 2.5, whose left neighbour has been
    // overwritten, so the default of -7 comes back; it outlived the resize.
    for (int i = 1; i <= 6; ++i)
        values.AddPoint(i, 10 * i);
    EXPECT_EQ(4, values.GetPointsCount());
    // The rate is the number of intervals over the span they cover: 3 intervals from time 3 to
    // time 6 give 1.
    EXPECT_EQ(1.0, values.GetPointsPerSecond());
    EXPECT_EQ(35.0, values.Evaluate(-2.5));
    EXPECT_EQ(30.0, values.Evaluate(-3.0));
    EXPECT_EQ(-7.0, values.Evaluate(-3.5));
    EXPECT_EQ(60.0, values.Evaluate(0.0));
}

TEST(SweptValues, IrregularTimesMatchTheDirectInterpolation)
{
    // Uneven steps make the start guess land on either side of the answer.
    std::mt19937 gen(11);
    std::exponential_distribution<double> step(10.0);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    CSweptValues values;
    values.SetBufferSize(50);  // 64 slots
    std::vector<std::pair<double, double>> points;
    double time = 0;
    for (int i = 0; i < 300; ++i)
    {
        // An exponential draw can be 0, and AddPoint refuses a time that does not move forward.
        // The small addition keeps the times strictly rising, so the assertion below holds for
        // each draw.
        time += step(gen) + 1e-6;
        const double v = value(gen);
        ASSERT_TRUE(values.AddPoint(time, v));
        points.emplace_back(time, v);
        // Drops the oldest point as the ring does. The limit is the 64 slots made for a request of
        // 50, not the 50 itself.
        if (points.size() > 64)
            points.erase(points.begin());
        // Comparing at every 37th point catches the ring while it fills and at differing wrap
        // positions; the last nine points are compared one after another. At i = 0 the span is 0,
        // so each x is a zero and both sides return the single point.
        if (i % 37 == 0 || i > 290)
        {
            const double span = points.back().first - points.front().first;
            for (int k = 0; k <= 100; ++k)
            {
                // The factor 1.1 carries the samples past the oldest point: from k = 91 on, x lies
                // beyond the span and both sides must give the default, which is 0 as none was
                // set.
                const double x = -span * 1.1 * k / 100.0;
                ASSERT_NEAR(Reference(points, x, 0.0), values.Evaluate(x), 1e-12) << i << " " << x;
            }
        }
    }
}

TEST(SweptValues, StoringAndEvaluatingDoNotAllocate)
{
    CSweptValues values;
    values.SetBufferSize(200);
    // The counter is made after the ring has been sized, so the allocation of the slots stays
    // outside the count.
    TarskTest::CAllocationCounter counter;
    double sum = 0;
    for (int i = 0; i < 600; ++i)
    {
        values.AddPoint(i * 0.05, std::sin(i * 0.1));
        // The 256 slots hold 255 steps of 0.05, a span of 12.75 at most, so -20.0 lies before the
        // oldest point in each pass and takes the default path. -1.234 falls inside the history
        // once the time has reached 1.25. The 600 points wrap the ring more than twice.
        sum += values.Evaluate(-1.234) + values.Evaluate(-20.0);
    }
    EXPECT_EQ(0, counter.GetCount());
    EXPECT_TRUE(std::isfinite(sum));
}

TEST(SweptValues, StoredFormRoundTrips)
{
    CSweptValues values;
    values.SetBufferSize(4);
    values.SetDuration(10);
    values.SetDefaultValue(0.5);
    values.AddPoint(1, 10);
    values.AddPoint(2, 20);
    values.AddPoint(4, -5);

    CXmlDataObject doc("Root");
    ASSERT_TRUE(values.Serialize(doc));
    // currentIndex is the slot of the newest point and mask is the slot count less one. The rate
    // is 2 intervals over 4 - 1 = 3, and it is printed with enough digits to read back as the same
    // double. All four slots are written, the unused one as 0.
    EXPECT_EQ("<Root version=\"1\" currentIndex=\"2\" mask=\"3\" pointsCount=\"3\" duration=\"10\" "
              "pointsPerSecond=\"0.66666666666666662966\" defaultValue=\"0.5\">"
              "<values valueCount=\"4\" value0=\"10\" value1=\"20\" value2=\"-5\" value3=\"0\"/>"
              "<times timeCount=\"4\" time0=\"1\" time1=\"2\" time2=\"4\" time3=\"0\"/></Root>",
              PrintBody(doc));

    CSweptValues read;
    ASSERT_TRUE(read.DeSerialize(doc));
    EXPECT_EQ(10.0, read.GetDuration());
    EXPECT_EQ(3, read.GetPointsCount());
    // These cover the newest point, both intervals, the oldest point at -3, the default before it
    // and NaN. Exact equality is asked for because the stored text must not lose precision.
    for (double x : {0.0, -0.5, -1.0, -2.0, -2.5, -3.0, -3.5, kSweptValuesNaN})
        EXPECT_EQ(values.Evaluate(x), read.Evaluate(x)) << x;
    EXPECT_TRUE(read.AddPoint(5, 1));  // the history goes on

    // The clone is taken before the original is emptied, so the results below can come only from
    // its own copy. x = -1.5 is time 2.5, between 20 at 2 and -5 at 4: 20 - 25 * 0.25 = 13.75.
    std::unique_ptr<IFunction> clone(values.Clone());
    values.SetBufferSize(4);
    EXPECT_EQ(-5.0, clone->Evaluate(0));
    EXPECT_EQ(13.75, clone->Evaluate(-1.5));
}

TEST(SweptValues, InconsistentRingsResetTheFunction)
{
    CSweptValues source;
    source.SetBufferSize(4);
    source.AddPoint(1, 10);
    source.AddPoint(2, 20);
    // The source has 4 slots, mask 3, 2 points and its newest point in slot 1. Each case changes
    // one number so that it contradicts the others; mask 7, for example, would belong to 8 slots.
    const struct
    {
        const char* name;
        const char* key;
        int32_t value;
    } cases[] = {
        {"mask beyond the ring", "mask", 7},
        {"mask below the ring", "mask", 1},
        {"too many points", "pointsCount", 1000},
        {"negative points", "pointsCount", -2},
        {"index past the ring", "currentIndex", 9},
        {"no newest point for the points", "currentIndex", -1},
        {"index below -1", "currentIndex", INT32_MIN},
    };
    for (const auto& c : cases)
    {
        for (bool incremental : {false, true})
        {
            CXmlDataObject doc("Root");
            ASSERT_TRUE(source.Serialize(doc));
            doc.WriteInt(c.key, c.value);
            CSweptValues read;
            // The reader starts with slots, a default and a point of its own, so the zeros
            // expected below must come from the reset and not from a fresh object.
            read.SetBufferSize(8);
            read.SetDefaultValue(3);
            read.AddPoint(1, 1);
            // An incremental read reports success and a complete one failure, yet both leave the
            // same empty function.
            EXPECT_EQ(incremental, read.DeSerialize(CFlaggedReadStream(doc, incremental))) << c.name;
            EXPECT_EQ(0, read.GetBufferSize()) << c.name;
            EXPECT_EQ(0, read.GetPointsCount()) << c.name;
            EXPECT_EQ(0.0, read.GetDefaultValue()) << c.name;
            for (double x : {0.0, -1.0, 5.0})
                EXPECT_EQ(0.0, read.Evaluate(x)) << c.name;
            // Time 10 is later than the point the reader held, so a refusal here is due to the
            // absent slots and not to the order of times.
            EXPECT_FALSE(read.AddPoint(10, 1)) << c.name;  // no slots until sized again
        }
    }

    // A ring of one slot is not a ring either.
    CSweptValues single;
    single.SetBufferSize(0);
    single.AddPoint(1, 4);
    CXmlDataObject doc("Root");
    ASSERT_TRUE(single.Serialize(doc));
    CSweptValues read;
    EXPECT_FALSE(read.DeSerialize(doc));
    EXPECT_EQ(0, read.GetBufferSize());
}

TEST(SweptValues, MissingValuesFollowTheStreamKind)
{
    CSweptValues values;
    values.SetBufferSize(4);
    values.SetDuration(3);
    values.SetDefaultValue(2);
    values.AddPoint(1, 10);
    values.AddPoint(2, 20);

    CXmlDataObject empty("Root");
    // An incremental stream leaves absent values as they are, so the points, the default and the
    // duration all survive a read from an empty document.
    EXPECT_TRUE(values.DeSerialize(CFlaggedReadStream(empty, true)));
    EXPECT_EQ(15.0, values.Evaluate(-0.5));
    EXPECT_EQ(3.0, values.GetDuration());

    // A huge stored count is refused without allocating for it; the rest reads.
    CXmlDataObject doc("Root");
    ASSERT_TRUE(values.Serialize(doc));
    struct CCount : public virtual ISerialize
    {
        bool Serialize(IWriteDataStream& stream) const override { return stream.WriteInt("valueCount", 1 << 30); }
    } hugeCount;
    // Replaces the stored ring of values by an object that holds a count and no values. The reader
    // has to judge the count of 1073741824 before making room for it, and it keeps its old values,
    // which still give 15 at -0.5.
    doc.WriteObject("values", hugeCount);
    EXPECT_FALSE(values.DeSerialize(doc));
    EXPECT_EQ(4, values.GetBufferSize());
    EXPECT_EQ(15.0, values.Evaluate(-0.5));

    // On a complete stream absent numbers become 0: here the mask, which no longer fits the ring.
    CXmlDataObject partial("Root");
    ASSERT_TRUE(values.Serialize(partial));
    partial.RemoveValue("mask");
    EXPECT_FALSE(values.DeSerialize(partial));
    EXPECT_EQ(0, values.GetBufferSize());
}

TEST(SweptValues, CreatedByTheFactoryAsAFunction)
{
    // The types must be registered before the factory can create them from their identifiers.
    ASSERT_TRUE(RegisterSweptFunctionTypes());
    std::unique_ptr<IFunction> values(Tarsk::Runtime::CreateObjectAs<IFunction>("{852FDB81-5DDA-4440-9598-AF98A8CFBC3D}"));
    ASSERT_TRUE(values);
    EXPECT_STREQ(CSweptValues::kTypeId, values->GetTypeId());
    std::unique_ptr<IBinaryFunction> curves(
        Tarsk::Runtime::CreateObjectAs<IBinaryFunction>("{D4E5AB2C-72BD-446e-BC18-BA7745DCA94A}"));
    ASSERT_TRUE(curves);
    EXPECT_EQ(0.0, curves->Evaluate(-1, 3));
    // The identifier is known but the object has the other interface, so the cast in the factory
    // must end in null instead of a wrong pointer.
    EXPECT_EQ(nullptr, Tarsk::Runtime::CreateObjectAs<IBinaryFunction>(CSweptValues::kTypeId));
    EXPECT_EQ(nullptr, Tarsk::Runtime::CreateObjectAs<IFunction>(CSweptCurvesFunction::kTypeId));
}

class SweptCurves : public ::testing::Test
{
protected:
    // Reading stored curves creates functions from their type identifiers, so the constant,
    // identity and square types must be registered as well as the swept ones.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(RegisterMathObjectTypes());
        ASSERT_TRUE(RegisterSweptFunctionTypes());
    }
};

TEST_F(SweptCurves, InterpolatesBetweenRecordedCurvesAtTheAbscissa)
{
    CSweptCurvesFunction curves;
    curves.SetBufferSize(4);
    CConstantFunction one(1), three(3);
    EXPECT_TRUE(curves.AddCurve(one, 1));
    EXPECT_TRUE(curves.AddCurve(three, 2));
    EXPECT_FALSE(curves.AddCurve(one, 2));
    for (double y : {-10.0, 0.0, 0.5, 1e6})
    {
        // Time 1.5 lies halfway between the constants 1 and 3, so y has no influence on the 2.
        EXPECT_EQ(2.0, curves.Evaluate(-0.5, y));
        EXPECT_EQ(3.0, curves.Evaluate(0, y));
        EXPECT_EQ(0.0, curves.Evaluate(-1.5, y));  // before the oldest: the default function
    }
    curves.SetDefaultFunction(*GetIdentity());
    EXPECT_EQ(4.5, curves.Evaluate(-3, 4.5));

    // Curves depend on the abscissa.
    curves.SetBufferSize(2);
    curves.AddCurve(*GetIdentity(), 0.0);
    curves.AddCurve(*GetSquare(), 1.0);
    EXPECT_EQ(9.0, curves.Evaluate(0, 3.0));
    // Both neighbours are evaluated at y = 3 and the results are mixed by time: 3 from the
    // identity and 9 from the square give 6 at the halfway point.
    EXPECT_EQ(6.0, curves.Evaluate(-0.5, 3.0));     // between 3 and 9
    EXPECT_NE(GetSquare(), curves.GetCurve(1));     // stored as clones
}

TEST_F(SweptCurves, StoredFormRoundTripsAndReadsInPlace)
{
    CSweptCurvesFunction curves;
    curves.SetBufferSize(4);
    curves.SetDuration(2);
    curves.SetDefaultFunction(CConstantFunction(-1));
    curves.AddCurve(CConstantFunction(1), 1);
    curves.AddCurve(*GetIdentity(), 2);
    curves.AddCurve(CConstantFunction(5), 3);  // slot 3 stays empty

    CXmlDataObject doc("Root");
    ASSERT_TRUE(curves.Serialize(doc));

    CSweptCurvesFunction read;
    ASSERT_TRUE(read.DeSerialize(doc));
    EXPECT_EQ(4, read.GetBufferSize());
    EXPECT_EQ(nullptr, read.GetCurve(3));
    for (double x : {0.0, -0.5, -1.0, -1.75, -2.0, -2.5})
        for (double y : {-2.0, 0.0, 4.0})
            EXPECT_EQ(curves.Evaluate(x, y), read.Evaluate(x, y)) << x << " " << y;

    // Read again over itself: curves of the stored types are read in place.
    const IFunction* slot0 = read.GetCurve(0);
    const IFunction* fallback = read.GetDefaultFunction();
    curves.SetDefaultFunction(CConstantFunction(-2));
    CXmlDataObject again("Root");
    ASSERT_TRUE(curves.Serialize(again));
    ASSERT_TRUE(read.DeSerialize(again));
    EXPECT_EQ(slot0, read.GetCurve(0));
    EXPECT_EQ(fallback, read.GetDefaultFunction());
    EXPECT_EQ(-2.0, read.Evaluate(-5, 0));

    // The clone owns copies of everything.
    std::unique_ptr<IBinaryFunction> clone(read.Clone());
    read.SetBufferSize(4);
    read.SetDefaultFunction(CConstantFunction(9));
    // x = -1.5 is time 1.5. At y = 2 the identity gives 2, and halfway from 1 that is 1.5. The
    // original was emptied and given another default just before, so neither may show here.
    EXPECT_EQ(1.5, clone->Evaluate(-1.5, 2.0));  // between 1 and the identity at 2
    EXPECT_EQ(-2.0, clone->Evaluate(-5, 0));
}

TEST_F(SweptCurves, DefaultFunctionIsNeverNull)
{
    CSweptCurvesFunction curves;
    curves.SetBufferSize(2);
    curves.SetDefaultFunction(CConstantFunction(4));
    curves.AddCurve(CConstantFunction(1), 1);
    CXmlDataObject doc("Root");
    ASSERT_TRUE(curves.Serialize(doc));
    // A type serializer without an object writes a null entry, which replaces the valid default
    // stored above.
    const CTypeSerializer null;
    doc.WriteObject("defaultValue", null);

    CSweptCurvesFunction incremental;
    incremental.SetDefaultFunction(CConstantFunction(7));
    EXPECT_TRUE(incremental.DeSerialize(CFlaggedReadStream(doc, true)));
    EXPECT_EQ(7.0, incremental.Evaluate(-5, 0));  // kept

    CSweptCurvesFunction complete;
    complete.SetDefaultFunction(CConstantFunction(7));
    // A complete read cannot keep the 7, and it may not leave a null pointer either, so it puts a
    // constant 0 in place and reports failure. The curves are still read, as the last check shows.
    EXPECT_FALSE(complete.DeSerialize(doc));
    ASSERT_NE(nullptr, complete.GetDefaultFunction());
    EXPECT_EQ(0.0, complete.Evaluate(-5, 0));  // a constant 0
    EXPECT_EQ(1.0, complete.Evaluate(0, 0));
}

TEST_F(SweptCurves, FailedReadsKeepTheCurvesAndLeakNothing)
{
    CSweptCurvesFunction curves;
    curves.SetBufferSize(2);
    curves.AddCurve(CConstantFunction(1), 1);
    curves.AddCurve(CConstantFunction(2), 2);
    CXmlDataObject doc("Root");
    ASSERT_TRUE(curves.Serialize(doc));

    // One entry of an unknown type fails the ring on a complete stream: every curve created stays unused.
    CSweptCurvesFunction other;
    other.SetBufferSize(2);
    other.AddCurve(*GetIdentity(), 1);
    other.AddCurve(*GetSquare(), 3);
    CXmlDataObject broken("Root");
    ASSERT_TRUE(other.Serialize(broken));
    // A ring of two entries: the first can be created, the second names a type the factory does
    // not know. The first is thus already made when the failure is found. Had it been taken over,
    // the oldest curve would give 8 instead of 3 below.
    struct CRing : public virtual ISerialize
    {
        bool Serialize(IWriteDataStream& stream) const override
        {
            const CConstantFunction known(8);
            const CTypeSerializer first(&known);
            bool ok = stream.WriteInt("valueCount", 2);
            ok &= stream.WriteObject("value0", first);
            struct CUnknown : public virtual ISerialize
            {
                bool Serialize(IWriteDataStream& s) const override
                {
                    return s.WriteBool("isNull", false) && s.WriteString("type", "{00000000-0000-0000-0000-000000000000}");
                }
            } unknown;
            ok &= stream.WriteObject("value1", unknown);
            return ok;
        }
    } ring;
    broken.WriteObject("values", ring);
    EXPECT_FALSE(other.DeSerialize(broken));
    EXPECT_EQ(9.0, other.Evaluate(0, 3.0));   // the square is still the newest curve
    EXPECT_EQ(3.0, other.Evaluate(-2, 3.0));  // and the identity the oldest

    // A stored state that does not fit resets everything.
    doc.WriteInt("mask", 5);
    EXPECT_FALSE(curves.DeSerialize(doc));
    EXPECT_EQ(0, curves.GetBufferSize());
    EXPECT_EQ(0.0, curves.Evaluate(0, 1));
    EXPECT_FALSE(curves.AddCurve(CConstantFunction(1), 10));
}
