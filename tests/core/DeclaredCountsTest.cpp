// The core's readers of stored lists over documents that declare far more entries than they hold: each reads
// what the document holds (its work counted in reads), says what it found malformed, and never walks the
// declared count.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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
using TarskTest::CountReads;
using TarskTest::Declaring;
using TarskTest::kHugeCount;
using TarskTest::PrintedDocument;

namespace
{

// A document written by a writer, then made to declare a huge count under the attribute.
std::string HugeCountDocument(const std::function<void(CXmlDataObject&)>& write, const char* attribute)
{
    CXmlDataObject document("Root");
    write(document);
    const std::string text = Declaring(PrintedDocument(document), attribute, kHugeCount);
    EXPECT_NE(text.find(std::to_string(kHugeCount)), std::string::npos) << attribute;
    return text;
}

}  // namespace

TEST(DeclaredCounts, CoreListsReadWhatTheDocumentHolds)
{
    struct SCase
    {
        const char* name;
        // Writes two or three entries; reads them back and checks what it read.
        std::function<void(CXmlDataObject&)> write;
        const char* countAttribute;
        std::function<bool(const IReadDataStream&)> read;
        std::function<void()> check;
    };
    std::vector<int32_t> numbers;
    CMemDataObject memory;
    Containers::CNamedAttributes attributes;
    const SCase cases[] = {
        {"list of numbers",
         [](CXmlDataObject& document)
         {
             const std::vector<int32_t> written{5, 6};
             TStdContainerSerializer<std::vector<int32_t>>(&written, "item").Serialize(document);
         },
         "itemCount",
         [&](const IReadDataStream& stream)
         {
             numbers.clear();
             return TStdContainerDeSerializer<int32_t, std::vector<int32_t>>(&numbers, "item")
                 .DeSerialize(stream);
         },
         [&] {
             EXPECT_EQ(numbers, (std::vector<int32_t>{5, 6}));
         }},
        {"memory data object",
         [](CXmlDataObject& document)
         {
             CMemDataObject written;
             written.WriteInt("a", 1);
             written.WriteString("b", "two");
             written.Serialize(document);
         },
         "idCount", [&](const IReadDataStream& stream) { return memory.DeSerialize(stream); },
         [&]
         {
             int32_t a = 0;
             EXPECT_TRUE(memory.ReadInt("a", a));
             EXPECT_EQ(a, 1);
         }},
        {"named attributes",
         [](CXmlDataObject& document)
         {
             Containers::CNamedAttributes written;
             written.SetValue("a", "1");
             written.SetValue("b", "2");
             CNamedAttributesSerializer(&written).Serialize(document);
         },
         "itemCount",
         [&](const IReadDataStream& stream)
         { return CNamedAttributesDeSerializer(&attributes).DeSerialize(stream); },
         // A set whose list fails to read is left empty.
         [&] { EXPECT_EQ(attributes.GetCount(), 0); }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CXmlDataObject document("Root");
        const std::string text = HugeCountDocument(c.write, c.countAttribute);
        ASSERT_TRUE(document.Parse(text.c_str(), text.size()));
        CMalformedDataReport report;
        bool result = true;
        const int64_t reads =
            CountReads(document, 100, [&](const IReadDataStream& stream) { result = c.read(stream); });
        EXPECT_LE(reads, 100);
        // The count is more than there is: the list is malformed, what it holds is read, and the report says
        // so.
        EXPECT_FALSE(result);
        c.check();
        ASSERT_FALSE(report.IsEmpty());
        EXPECT_NE(report.GetText().find("declares 2147483647 entries and holds 2"), std::string::npos)
            << report.GetText();
    }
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
}
