// The core's readers of stored lists over documents that declare far more entries than they hold: each reads
// what the document holds (its work counted in reads), says what it found malformed, and never walks the
// declared count.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/MalformedDataReport.h"
#include "core/MemDataObject.h"
#include "core/NamedAttributes.h"
#include "core/NamedAttributesSerializer.h"
#include "core/StdContainerSerializer.h"
#include "core/XmlDataObject.h"
#include "tests/support/CountingReadStream.h"

using namespace Tarsk;
using namespace Tarsk::Serialization;
using TarskTest::kHugeCount;

TEST(DeclaredCounts, CoreListsReadWhatTheDocumentHolds)
{
    std::vector<int32_t> numbers;
    CMemDataObject memory;
    Containers::CNamedAttributes attributes;
    const char* said = "declares 2147483647 entries and holds 2";
    const TarskTest::SDeclaredCountCase cases[] = {
        {"list of numbers",
         [](CXmlDataObject& document)
         {
             const std::vector<int32_t> written{5, 6};
             TStdContainerSerializer<std::vector<int32_t>>(&written, "item").Serialize(document);
         },
         "itemCount", kHugeCount,
         [&](const IReadDataStream& stream)
         {
             numbers.clear();
             return TStdContainerDeSerializer<int32_t, std::vector<int32_t>>(&numbers, "item")
                 .DeSerialize(stream);
         },
         said},
        {"memory data object",
         [](CXmlDataObject& document)
         {
             CMemDataObject written;
             written.WriteInt("a", 1);
             written.WriteString("b", "two");
             written.Serialize(document);
         },
         "idCount", kHugeCount, [&](const IReadDataStream& stream) { return memory.DeSerialize(stream); },
         said},
        {"named attributes",
         [](CXmlDataObject& document)
         {
             Containers::CNamedAttributes written;
             written.SetValue("a", "1");
             written.SetValue("b", "2");
             CNamedAttributesSerializer(&written).Serialize(document);
         },
         "itemCount", kHugeCount,
         [&](const IReadDataStream& stream)
         { return CNamedAttributesDeSerializer(&attributes).DeSerialize(stream); },
         said},
    };
    for (const TarskTest::SDeclaredCountCase& c : cases)
        TarskTest::ExpectReadOfWhatIsHeld(c, 100);
    // What the lists held was read; a set whose list fails to read is left empty.
    EXPECT_EQ(numbers, (std::vector<int32_t>{5, 6}));
    int32_t a = 0;
    EXPECT_TRUE(memory.ReadInt("a", a));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(attributes.GetCount(), 0);
}

// Reports nest, keep a bounded number of texts of a bounded length, and go nowhere without a report open.
TEST(DeclaredCounts, MalformedDataReportsNestAndStayBounded)
{
    ReportMalformedData("nobody hears this");
    CMalformedDataReport outer;
    ReportMalformedData("first");
    {
        CMalformedDataReport inner;
        ReportMalformedData("inner");
        EXPECT_EQ(inner.GetText(), "inner");
    }
    for (int i = 0; i < 100; ++i)
        ReportMalformedData(std::string(1000, 'x'));
    ASSERT_EQ(outer.GetTexts().size(), CMalformedDataReport::kMaxTexts);
    EXPECT_EQ(outer.GetTexts()[0], "first");
    EXPECT_EQ(outer.GetTexts()[1].size(), CMalformedDataReport::kMaxTextBytes);
    EXPECT_EQ(DeclaredCountText("A list", 7, 2), "A list declares 7 entries and holds 2");
    EXPECT_EQ(TooManyEntriesText("A ring", 9, 8), "A ring declares 9 entries, more than the 8 it may hold");
    EXPECT_EQ(TooManyEntriesText("A ring", -3, 8), "A ring declares -3 entries");
}
