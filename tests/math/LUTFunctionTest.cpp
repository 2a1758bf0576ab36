/*
 * Tests the functions that evaluate a lookup table: the plain one, the circular one used as a ring
 * buffer and the deprecated circular one. FillRamp gives a function known table entries, and
 * RoundTrip sends it through XML text and back by its class id, so that a copy can be compared
 * with the original point by point. The ring tests then cover the offset, the current index and
 * the limit, which together decide the entry a position reads. Types must be registered before
 * objects can be created by id, so the tests that do this call RegisterLUTFunctionTypes first.
 */
#include "math/LUTFunction.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/ObjectsFactory.h"
#include "core/TypeSerializer.h"
#include "core/XmlDataObject.h"
#include "tests/core/SerializationTestSupport.h"
#include "tests/support/AllocationCounter.h"

using namespace Tarsk::Math;
using namespace Tarsk::Serialization;
using SerializationTest::CFlaggedReadStream;

namespace
{

// Works for plain and circular functions alike, because it goes through GetTable and touches only
// the table. A circular function has a ring count of its own, which callers set separately.
template <class TFunction>
void FillRamp(TFunction& f, int32_t count, double min, double max, double step)
{
    using T = typename TFunction::ValueType;
    auto& table = f.GetTable();
    table.SetRange(T(min), T(max));
    table.SetCount(count);
    for (int32_t i = 0; i < count; ++i)
        table.GetValues()[i] = T(i * step);
    // Writing through GetValues does not refresh the guard entries that repeat the end values
    // beyond the table. Interpolation near the ends would read stale guards without this call.
    table.UpdateGuards();
}

// Writes the object as a typed member and reads it back as a new object created by its stored class id.
std::unique_ptr<IFunction> RoundTrip(const IFunction& f)
{
    CXmlDataObject out("Root");
    CTypeSerializer writer(&f);
    EXPECT_TRUE(out.WriteObject("curve", writer));
    // PrintToString hands over an array that the caller must release with delete[]. Going through
    // text rather than reading from the writer's document also tests the printed form of the
    // numbers and the values block.
    char* text = nullptr;
    EXPECT_TRUE(out.PrintToString(text));
    CXmlDataObject in("Root");
    EXPECT_TRUE(in.Parse(text, std::strlen(text)));
    delete[] text;
    // Starts as null, so that a read that fails and leaves it alone yields an empty pointer, which
    // the caller asserts against. On success the new object belongs to the returned unique_ptr.
    IFunction* read = nullptr;
    TRuntimeDeSerializer<IFunction> reader(&read);
    EXPECT_TRUE(in.ReadObject("curve", reader));
    return std::unique_ptr<IFunction>(read);
}

}  // namespace

TEST(LUTFunction, ElevenClassesAreRegisteredForTheFunctionInterfaceOnly)
{
    // Another test registers the types as well, and both may run in one process, so registering
    // twice has to succeed.
    ASSERT_TRUE(RegisterLUTFunctionTypes());
    const char* ids[] = {
        "{231C870E-FE12-41c6-8C0D-922CA68AD4F4}", "{1AB22102-22F5-45b9-BDAF-54B85C61968F}",
        "{CBE364D9-829B-4dd4-91B0-69DE39D28923}", "{C33C6CF6-09E7-47A3-BDEA-D6859969022E}",
        "{1591F27D-516A-4D26-806D-BCAF5444EE31}", "{AAC13163-0B6E-4a60-A1BE-257878A0B336}",
        "{C2D27847-1FD3-461e-9E92-922EAE3D07E2}", "{D568469B-FBD0-41d4-AAF7-B66CA0F5B62A}",
        "{0DC93898-2AE9-4dea-B435-A1E7D2862B8E}", "{629B2D7F-DC01-4b8f-807A-404F3C396155}",
        "{F659F5AF-E3E2-455d-82B7-F07A47473B31}",
    };
    for (const char* id : ids)
    {
        std::unique_ptr<IFunction> f(Tarsk::Runtime::CreateObjectAs<IFunction>(id));
        ASSERT_TRUE(f) << id;
        EXPECT_STREQ(id, f->GetTypeId());
        EXPECT_EQ(0.0, f->Evaluate(0.5)) << id;  // a default object is an empty table
        // Creation needs the id of an interface the class is registered for. Asking for the binary
        // function interface, or for the class's own id as if it were an interface, gives null.
        EXPECT_EQ(nullptr, Tarsk::Runtime::CreateObjectOfType(id, IBinaryFunction::kTypeId)) << id;
        EXPECT_EQ(nullptr, Tarsk::Runtime::CreateObjectOfType(id, id)) << id;
    }
    // The id's case is part of it.
    EXPECT_EQ(nullptr, Tarsk::Runtime::CreateObjectAs<IFunction>("{231C870E-FE12-41C6-8C0D-922CA68AD4F4}"));
}

TEST(LUTFunction, TableFunctionStoresOneNestedTable)
{
    TLUTFunction<DoubleSplineTable> f;
    FillRamp(f, 5, -1.0, 1.0, 0.5);
    // Replaces the ramp value 1.0 at position 0 (index 2 at 0.5 per step), so that the data is no
    // straight line and the last check below can recognise this table by its 3.0.
    f.GetTable().GetValues()[2] = 3.0;
    f.GetTable().UpdateGuards();

    CXmlDataObject out("Root");
    ASSERT_TRUE(f.Serialize(out));
    const std::string body = SerializationTest::PrintBody(out);
    // Finding the text at position 0 fixes the order of the attributes as well as their values.
    EXPECT_EQ(0u, body.find("<Root><table min=\"-1\" max=\"1\" valuesCount=\"5\" values=\"")) << body;
    EXPECT_NE(std::string::npos, body.find("\"/></Root>")) << body;

    TLUTFunction<DoubleSplineTable> read;
    ASSERT_TRUE(read.DeSerialize(out));
    // Positions run from -1.2 to 1.2, so the clamping beyond both ends is compared too.
    for (int i = -60; i <= 60; ++i)
        ASSERT_EQ(f.Evaluate(i / 50.0), read.Evaluate(i / 50.0)) << i;

    // Without "table" the read fails on every stream and leaves the table alone.
    CXmlDataObject empty("Root");
    EXPECT_FALSE(read.DeSerialize(empty));
    EXPECT_FALSE(read.DeSerialize(CFlaggedReadStream(empty, true)));
    EXPECT_EQ(5, read.GetTable().GetCount());
    EXPECT_EQ(3.0, read.Evaluate(0.0));
}

TEST(LUTFunction, EveryClassRoundTripsAsATypedObjectAndClonesDeeply)
{
    ASSERT_TRUE(RegisterLUTFunctionTypes());
    TLUTFunction<FloatNearestTable> fn;
    TLUTFunction<FloatLinearTable> fl;
    TLUTFunction<FloatSplineTable> fs;
    TLUTFunction<DoubleNearestTable> dn;
    TLUTFunction<DoubleLinearTable> dl;
    TLUTFunction<DoubleSplineTable> ds;
    TCircularLUTFunction<FloatNearestTable> cfn;
    TCircularLUTFunction<FloatLinearTable> cfl;
    TCircularLUTFunction<FloatSplineTable> cfs;
    TCircularLUTFunction<DoubleSplineTable> cds;
    TDeprecatedCircularLUTFunction<FloatSplineTable> dep;
    FillRamp(fn, 7, 0, 3, 1.5);
    FillRamp(fl, 7, 0, 3, 1.5);
    FillRamp(fs, 7, 0, 3, 1.5);
    FillRamp(dn, 7, 0, 3, 1.5);
    FillRamp(dl, 7, 0, 3, 1.5);
    FillRamp(ds, 7, 0, 3, 1.5);
    // FillRamp sets the count of the table only, so the ring count is set here through the common
    // ICount interface. The deprecated class is left out, as it is shifted by a value rather than
    // by indexes.
    for (auto* ring : std::initializer_list<Tarsk::Containers::ICount*>{&cfn, &cfl, &cfs, &cds})
        ring->SetCount(7);
    FillRamp(cfn, 7, 0, 3, 1.5);
    FillRamp(cfl, 7, 0, 3, 1.5);
    FillRamp(cfs, 7, 0, 3, 1.5);
    FillRamp(cds, 7, 0, 3, 1.5);
    // Values other than the defaults: if one of the three were lost in writing or cloning, the
    // evaluation of this function would differ from its copy.
    cfs.SetOffset(2);
    cfs.SetCurrentIndex(1);
    cfs.SetLimit(5);
    FillRamp(dep, 7, 0, 3, 1.5);
    dep.SetOffsetValue(0.75f);

    const IFunction* all[] = {&fn, &fl, &fs, &dn, &dl, &ds, &cfn, &cfl, &cfs, &cds, &dep};
    for (const IFunction* f : all)
    {
        std::unique_ptr<IFunction> read = RoundTrip(*f);
        ASSERT_TRUE(read) << f->GetTypeId();
        EXPECT_STREQ(f->GetTypeId(), read->GetTypeId());
        std::unique_ptr<IFunction> clone(f->Clone());
        EXPECT_STREQ(f->GetTypeId(), clone->GetTypeId());
        // Positions from -0.5 to 3.5 reach past both ends of the range 0 to 3. Equality is exact,
        // since values stored as raw bytes lose nothing.
        for (int i = -10; i <= 70; ++i)
        {
            const double x = i / 20.0;
            ASSERT_EQ(f->Evaluate(x), read->Evaluate(x)) << f->GetTypeId() << " " << x;
            ASSERT_EQ(f->Evaluate(x), clone->Evaluate(x)) << f->GetTypeId() << " " << x;
        }
    }

    // Clones own their tables.
    std::unique_ptr<IFunction> clone(cds.Clone());
    // Position 1.0 falls exactly on entry 2, as 7 entries over 0 to 3 lie 0.5 apart. That is the
    // entry overwritten next, so a shared table would show at once.
    const double before = clone->Evaluate(1.0);
    cds.GetTable().GetValues()[2] = 100;
    EXPECT_EQ(before, clone->Evaluate(1.0));
    auto* circular = dynamic_cast<TCircularLUTFunction<DoubleSplineTable>*>(clone.get());
    ASSERT_TRUE(circular);
    EXPECT_EQ(7, circular->GetCount());
}

// With offset 0 a position times ten is the value read, so the expected numbers in the tests show
// directly which entries were used.
class CircularLUTFunction : public ::testing::Test
{
protected:
    // Ten entries 0, 10, ..., 90 over positions 0 ... 9 (one index step per unit).
    void SetUp() override
    {
        ring.SetCount(10);
        FillRamp(ring, 10, 0.0, 9.0, 10.0);
    }
    TCircularLUTFunction<FloatLinearTable> ring;
};

TEST_F(CircularLUTFunction, OffsetShiftsAndTheRingWrapsAfterCountMinusOneSteps)
{
    // The wrap subtracts 9, one less than the count. Position 1.5 moves to 10.5, wraps to 1.5 and
    // reads 15; position 9 moves to 18, and a single subtraction leaves 9, so it reads 90 and not
    // 0.
    ring.SetOffset(9);
    EXPECT_EQ(0.0, ring.Evaluate(0.0));  // 9 wraps to 0
    EXPECT_EQ(10.0, ring.Evaluate(1.0));
    EXPECT_EQ(15.0, ring.Evaluate(1.5));
    EXPECT_EQ(80.0, ring.Evaluate(8.0));
    EXPECT_EQ(90.0, ring.Evaluate(9.0));  // wrapped once only

    ring.SetOffset(0);
    EXPECT_EQ(0.0, ring.Evaluate(9.0));  // max reads the same entry as min
    EXPECT_EQ(85.0, ring.Evaluate(8.5));

    // Position 5 moves to 8 and reads 80, position 6 reaches 9 and wraps to entry 0, position 8
    // moves to 11 and reads entry 2. Positions below min are clamped before the shift, so -5 reads
    // entry 3.
    ring.SetOffset(3);
    EXPECT_EQ(30.0, ring.Evaluate(0.0));
    EXPECT_EQ(80.0, ring.Evaluate(5.0));
    EXPECT_EQ(0.0, ring.Evaluate(6.0));
    EXPECT_EQ(20.0, ring.Evaluate(8.0));
    EXPECT_EQ(30.0, ring.Evaluate(std::nan("")));  // NaN reads position min
    EXPECT_EQ(30.0, ring.Evaluate(-5.0));
}

// With current 2 and limit 5, positions from 2 up to but not including 5 are read normally and the
// rest give entry 2. With current 7 and limit 3 the window wraps: 3 up to 7 gives entry 7, while
// 2.5 and 8.5 are read normally. Equal indexes, as in 4 and 4, mean no restriction at all.
TEST_F(CircularLUTFunction, PositionsOutsideTheWindowReadTheCurrentEntry)
{
    struct Case
    {
        int32_t current, limit;
        double x, y;
    } cases[] = {
        {2, 5, 1.0, 20},   {2, 5, 1.9, 20},  {2, 5, 2.0, 20},   {2, 5, 3.5, 35},  {2, 5, 4.9, 49},
        {2, 5, 5.0, 20},   {2, 5, 8.0, 20},  {7, 3, 2.5, 25},   {7, 3, 3.0, 70},  {7, 3, 6.99, 70},
        {7, 3, 7.0, 70},   {7, 3, 8.5, 85},  {7, 3, 0.0, 0},    {4, 4, 6.5, 65},  {4, 4, 0.5, 5},
    };
    for (const Case& c : cases)
    {
        ring.SetCurrentIndex(c.current);
        ring.SetLimit(c.limit);
        EXPECT_NEAR(c.y, ring.Evaluate(c.x), 1e-4) << c.current << " " << c.limit << " " << c.x;
    }
}

TEST_F(CircularLUTFunction, StoredIndexesStayAsReadAndNeverLeadOutsideTheTable)
{
    // The stored ring count differs from the table's: both are kept as stored.
    CXmlDataObject doc("Root");
    ring.SetCount(10);
    // Writing a valid ring first supplies the table, so that only the indexes replaced below are
    // out of range.
    ASSERT_TRUE(ring.Serialize(doc));
    doc.WriteInt("count", 25);
    doc.WriteInt("currentIndex", 40);
    doc.WriteInt("limit", -3);
    doc.WriteInt("offset", INT_MAX);
    TCircularLUTFunction<FloatLinearTable> read;
    ASSERT_TRUE(read.DeSerialize(doc));
    EXPECT_EQ(25, read.GetCount());
    EXPECT_EQ(10, read.GetTable().GetCount());
    EXPECT_EQ(40, read.GetCurrentIndex());
    EXPECT_EQ(-3, read.GetLimit());

    // Whatever the stored indexes, evaluation reads inside the table (the sanitizers watch).
    const int32_t extremes[] = {INT_MIN, -1, 0, 3, 9, 10, 11, INT_MAX};
    // These are 2048 combinations, read at five positions. INT_MIN and INT_MAX matter most, since
    // adding an index to them or negating them in 32 bits would overflow.
    for (int32_t offset : extremes)
        for (int32_t current : extremes)
            for (int32_t count : extremes)
                for (int32_t limit : {INT_MIN, 0, 5, INT_MAX})
                {
                    doc.WriteInt("offset", offset);
                    doc.WriteInt("currentIndex", current);
                    doc.WriteInt("count", count);
                    doc.WriteInt("limit", limit);
                    ASSERT_TRUE(read.DeSerialize(doc));
                    ASSERT_EQ(offset, read.GetOffset());
                    for (double x : {-1.0, 0.0, 4.5, 9.0, 20.0})
                    {
                        const double y = read.Evaluate(x);
                        // Linear interpolation between entries of 0 to 90 cannot leave that span.
                        // The condition is also false for NaN.
                        ASSERT_TRUE(y >= 0.0 && y <= 90.0) << offset << " " << current << " " << count << " " << x;
                    }
                }
}

TEST_F(CircularLUTFunction, MissingValuesStayOnEveryStream)
{
    ring.SetOffset(4);
    ring.SetCurrentIndex(6);
    ring.SetLimit(2);
    CXmlDataObject doc("Root");
    doc.WriteInt("offset", 1);
    // The failed read is not rolled back: the offset that was present is taken over, while the
    // missing members keep their values. The flagged stream below accepts the same document.
    EXPECT_FALSE(ring.DeSerialize(doc));
    EXPECT_EQ(1, ring.GetOffset());
    EXPECT_EQ(6, ring.GetCurrentIndex());
    EXPECT_EQ(2, ring.GetLimit());
    EXPECT_EQ(10, ring.GetCount());
    EXPECT_EQ(10, ring.GetTable().GetCount());  // no "function": the table stays too
    EXPECT_TRUE(ring.DeSerialize(CFlaggedReadStream(doc, true)));
}

TEST_F(CircularLUTFunction, OwnerWritesAndEvaluationDoNotAllocate)
{
    TarskTest::CAllocationCounter counter;
    float sum = 0;
    for (int step = 0; step < 50; ++step)
    {
        int32_t current = ring.GetCurrentIndex();
        // The owner writes the entry at the current index, advances it with a wrap at the count,
        // and then moves offset and limit along with it. Position min thus reads the oldest entry,
        // and equal current index and limit keep the whole ring readable.
        ring.GetTable().GetValues()[current] = float(step);
        current = current + 1 == ring.GetCount() ? 0 : current + 1;
        ring.SetCurrentIndex(current);
        ring.SetOffset(current);
        ring.SetLimit(current);
        for (int i = 0; i <= 18; ++i)
            sum += float(ring.Evaluate(i * 0.5));
    }
    EXPECT_EQ(0, counter.GetCount());
    // After a full turn position min reads the oldest entry.
    EXPECT_EQ(40.0, ring.Evaluate(0.0));
    // The 50 steps end at index 0 with the entries holding 40 to 49, so position 8 reads 48.
    EXPECT_EQ(48.0, ring.Evaluate(8.0));
    EXPECT_GT(sum, 0.0f);
}

TEST(DeprecatedCircularLUTFunction, ShiftsByTheOffsetAndWrapsOncePastMax)
{
    TDeprecatedCircularLUTFunction<FloatSplineTable> f;
    FillRamp(f, 11, 0.0, 1.0, 1.0);
    for (int i = 0; i < 11; ++i)
        f.GetTable().GetValues()[i] = float(std::sin(i * 0.7));
    f.GetTable().UpdateGuards();
    f.SetOffsetValue(0.25f);
    const FloatSplineTable& table = f.GetTable();
    // 0.9 + 0.25 passes max and wraps by the range length to 0.15. The expected position repeats
    // the float arithmetic step by step to allow an exact match; the literal 0.15f rounds
    // differently, hence the tolerance in the next check.
    EXPECT_EQ(double(table.Evaluate(0.9f + 0.25f - 1.0f + 0.0f)), f.Evaluate(0.9));
    EXPECT_NEAR(double(table.Evaluate(0.15f)), f.Evaluate(0.9), 1e-6);
    EXPECT_EQ(double(table.Evaluate(0.5f)), f.Evaluate(0.25));
    // -0.5 + 0.25 = -0.25 is still below min and is clamped by the table. For NaN the offset has
    // no effect and position min is read.
    EXPECT_EQ(double(table.GetValues()[0]), f.Evaluate(-0.5));  // no wrap below min
    EXPECT_EQ(double(table.Evaluate(0.0f)), f.Evaluate(std::nan("")));
}

TEST(DeprecatedCircularLUTFunction, NeedsBothStoredValues)
{
    TDeprecatedCircularLUTFunction<FloatSplineTable> f;
    FillRamp(f, 3, 0.0, 1.0, 1.0);
    f.SetOffsetValue(0.5f);
    CXmlDataObject doc("Root");
    ASSERT_TRUE(f.Serialize(doc));
    EXPECT_NE(std::string::npos, SerializationTest::PrintBody(doc).find("offsetValue=\"0.5\""));

    TDeprecatedCircularLUTFunction<FloatSplineTable> read;
    EXPECT_TRUE(read.DeSerialize(doc));
    EXPECT_EQ(0.5f, read.GetOffsetValue());

    // A plain table function stores the same table but no offset, so this document lacks just the
    // one value. The read fails on both kinds of stream and the offset set before stays.
    CXmlDataObject tableOnly("Root");
    TLUTFunction<FloatSplineTable> plain;
    FillRamp(plain, 3, 0.0, 1.0, 1.0);
    ASSERT_TRUE(plain.Serialize(tableOnly));
    read.SetOffsetValue(0.125f);
    EXPECT_FALSE(read.DeSerialize(tableOnly));
    EXPECT_FALSE(read.DeSerialize(CFlaggedReadStream(tableOnly, true)));
    EXPECT_EQ(0.125f, read.GetOffsetValue());
    EXPECT_EQ(3, read.GetTable().GetCount());
}
