// The function objects' readers of stored rings, tables and lists over documents that declare far more
// entries than they hold: each reads what the document holds (its work counted in reads), allocates for no
// more than that, says what it found malformed, and never walks the declared count.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MalformedDataReport.h"
#include "core/XmlDataObject.h"
#include "math/Constant.h"
#include "math/FunctionsAggregate.h"
#include "math/LookupTable.h"
#include "math/LookupTableSerializer.h"
#include "math/MathObjectTypes.h"
#include "math/SweptCurvesFunction.h"
#include "math/SweptRing.h"
#include "math/SweptValues.h"
#include "tests/support/CountingReadStream.h"

using namespace Tarsk;
using namespace Tarsk::Math;
using namespace Tarsk::Serialization;
using TarskTest::kHugeCount;

namespace
{

using CDeclaredCountsTable = Core::TLookupTable<double, Core::TLinearInterpolator<double, double>>;

class DeclaredCounts : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(RegisterMathObjectTypes());
        ASSERT_TRUE(RegisterSweptFunctionTypes());
    }
};

}  // namespace

TEST_F(DeclaredCounts, FunctionObjectsReadWhatTheDocumentHolds)
{
    // Two points recorded in rings of four slots; two curves; a table of three values; two functions.
    CSweptValues values;
    values.SetBufferSize(4);
    values.AddPoint(1, 10);
    values.AddPoint(2, 20);
    CSweptCurvesFunction curves;
    curves.SetBufferSize(4);
    CConstantFunction one(1), three(3);
    curves.AddCurve(one, 1);
    curves.AddCurve(three, 2);
    CDeclaredCountsTable table;
    const double tableValues[] = {1, 2, 3};
    table.SetRange(0, 1);
    table.LoadValues(tableValues, 3);
    CFunctionsComposition composition;
    composition.SetCount(2);
    composition.SetFunction(0, &one);
    composition.SetFunction(1, &three);

    CSweptValues readValues;
    CSweptCurvesFunction readCurves;
    CDeclaredCountsTable readTable;
    readTable.SetRange(0, 1);
    readTable.LoadValues(tableValues, 2);
    CFunctionsComposition readComposition;
    const int64_t ringBound = SweptRing::kMaxSize;
    const TarskTest::SDeclaredCountCase cases[] = {
        // The largest ring there may be, of which the document holds four slots.
        {"recorded values at the bound", [&](CXmlDataObject& d) { values.Serialize(d); }, "valueCount",
         ringBound, [&](const IReadDataStream& s) { return readValues.DeSerialize(s); },
         "A recorded ring declares 1048576 entries and holds 4"},
        {"recorded values beyond it", [&](CXmlDataObject& d) { values.Serialize(d); }, "timeCount",
         kHugeCount, [&](const IReadDataStream& s) { return readValues.DeSerialize(s); },
         "A recorded ring declares 2147483647 entries, more than the 1048576 it may hold"},
        {"recorded curves at the bound", [&](CXmlDataObject& d) { curves.Serialize(d); }, "valueCount",
         ringBound, [&](const IReadDataStream& s) { return readCurves.DeSerialize(s); },
         "A recorded ring of curves declares 1048576 entries and holds 4"},
        {"recorded curve times at the bound", [&](CXmlDataObject& d) { curves.Serialize(d); }, "timeCount",
         ringBound, [&](const IReadDataStream& s) { return readCurves.DeSerialize(s); },
         "A recorded ring declares 1048576 entries and holds 4"},
        // A table's count is taken only with the values it counts: a table never grows out of nothing.
        {"lookup table",
         [&](CXmlDataObject& d)
         {
             TLookupTableSerializer<CDeclaredCountsTable>(table).Serialize(d);
             d.RemoveValue("values");
         },
         "valuesCount", ringBound,
         [&](const IReadDataStream& s)
         { return TLookupTableDeSerializer<CDeclaredCountsTable>(readTable).DeSerialize(s); },
         "A lookup table declares 1048576 entries and holds 0"},
        {"list of functions", [&](CXmlDataObject& d) { composition.Serialize(d); }, "itemCount", kHugeCount,
         [&](const IReadDataStream& s) { return readComposition.DeSerialize(s); },
         "A list of functions declares 2147483647 entries and holds 2"},
    };
    for (const TarskTest::SDeclaredCountCase& c : cases)
    {
        TarskTest::ExpectReadOfWhatIsHeld(c, 200);
        // Nothing was allocated for the entries declared beyond those held.
        EXPECT_LE(readValues.GetBufferSize(), 128) << c.name;
        EXPECT_LE(readCurves.GetBufferSize(), 128) << c.name;
    }
    // A table's count is taken only with the values it counts: the table keeps its two; the list of functions
    // that failed to read is empty.
    EXPECT_EQ(readTable.GetCount(), 2);
    EXPECT_EQ(readComposition.GetCount(), 0);
}
