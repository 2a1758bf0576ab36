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
using TarskTest::CountReads;
using TarskTest::Declaring;
using TarskTest::kHugeCount;
using TarskTest::PrintedDocument;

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
    struct SCase
    {
        const char* name;
        std::function<void(CXmlDataObject&)> write;
        const char* countAttribute;
        int64_t declared;
        std::function<bool(const IReadDataStream&)> read;
        const char* said;
        std::function<void()> check;
    };
    const int64_t ringBound = SweptRing::kMaxSize;
    const SCase cases[] = {
        // The largest ring there may be, of which the document holds four slots.
        {"recorded values at the bound", [&](CXmlDataObject& d) { values.Serialize(d); }, "valueCount",
         ringBound, [&](const IReadDataStream& s) { return readValues.DeSerialize(s); },
         "A recorded ring declares 1048576 entries and holds 4",
         [&] { EXPECT_LE(readValues.GetBufferSize(), 128); }},
        {"recorded values beyond it", [&](CXmlDataObject& d) { values.Serialize(d); }, "timeCount",
         kHugeCount, [&](const IReadDataStream& s) { return readValues.DeSerialize(s); },
         "A recorded ring declares 2147483647 entries, more than the 1048576 it may hold",
         [&] { EXPECT_LE(readValues.GetBufferSize(), 128); }},
        {"recorded curves at the bound", [&](CXmlDataObject& d) { curves.Serialize(d); }, "valueCount",
         ringBound, [&](const IReadDataStream& s) { return readCurves.DeSerialize(s); },
         "A recorded ring of curves declares 1048576 entries and holds 4",
         [&] { EXPECT_LE(readCurves.GetBufferSize(), 128); }},
        {"recorded curve times at the bound", [&](CXmlDataObject& d) { curves.Serialize(d); }, "timeCount",
         ringBound, [&](const IReadDataStream& s) { return readCurves.DeSerialize(s); },
         "A recorded ring declares 1048576 entries and holds 4",
         [&] { EXPECT_LE(readCurves.GetBufferSize(), 128); }},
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
         "A lookup table declares 1048576 entries and holds 0", [&] { EXPECT_EQ(readTable.GetCount(), 2); }},
        {"list of functions", [&](CXmlDataObject& d) { composition.Serialize(d); }, "itemCount", kHugeCount,
         [&](const IReadDataStream& s) { return readComposition.DeSerialize(s); },
         "A list of functions declares 2147483647 entries and holds 2",
         [&] { EXPECT_EQ(readComposition.GetCount(), 0); }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CXmlDataObject written("Root");
        c.write(written);
        const std::string text = Declaring(PrintedDocument(written), c.countAttribute, c.declared);
        ASSERT_NE(text.find(std::to_string(c.declared)), std::string::npos) << text;
        CXmlDataObject document("Root");
        ASSERT_TRUE(document.Parse(text.c_str(), text.size()));
        CMalformedDataReport report;
        bool result = true;
        const int64_t reads =
            CountReads(document, 200, [&](const IReadDataStream& stream) { result = c.read(stream); });
        EXPECT_LE(reads, 200);
        EXPECT_FALSE(result);
        c.check();
        EXPECT_NE(report.GetText().find(c.said), std::string::npos) << report.GetText();
    }
}
