/*
 * Checks CMemDataObject, which keeps typed values and nested objects in memory under their names,
 * and the serializers that store a standard container as numbered values. Content travels through
 * Serialize into another stream, often XML, and back through DeSerialize, which updates an object
 * that may already hold values. A recurring question is whether the stream is complete or
 * incremental: in a complete one a missing name means removal or failure, in an incremental one it
 * means no change. CFlaggedReadStream puts the incremental flag on an existing stream for this.
 */
#include "core/MemDataObject.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/EmptyDataObject.h"
#include "core/NamedAttributes.h"
#include "core/StdContainerSerializer.h"
#include "core/XmlDataObject.h"
#include "tests/core/SerializationTestSupport.h"

using namespace Tarsk::Serialization;
using SerializationTest::CFlaggedReadStream;
using SerializationTest::PrintBody;
using SerializationTest::TakeText;

namespace
{

struct CNested : public virtual ISerialize
{
    bool Serialize(IWriteDataStream& s) const override { return s.WriteInt("x", 1) && s.WriteString("t", "in"); }
};

// Works because a failed ReadInt leaves its output alone, so the fallback survives. The tests use
// a fallback that differs from the expected value.
int32_t ReadIntOr(const IReadDataStream& s, const char* name, int32_t fallback)
{
    int32_t value = fallback;
    s.ReadInt(name, value);
    return value;
}

// Reads a nested object's "x".
struct CReadX : public virtual IDeSerialize
{
    int32_t x = -1;
    bool DeSerialize(const IReadDataStream& s) override { return s.ReadInt("x", x); }
};

TEST(MemDataObjectTest, StoredFormListsSortedIdsAndTypedData)
{
    CMemDataObject object;
    object.WriteInt("a", 1);
    CXmlDataObject xml("Root");
    EXPECT_TRUE(object.Serialize(xml));
    // The stored form has two parts: "ids" lists the count and the names, and "data" holds each
    // value with its type, so a reader knows which names to expect and of which kind.
    EXPECT_EQ("<Root><ids idCount=\"1\" id0=\"a\"/><data><a type=\"Int32\" value=\"1\"/></data></Root>", PrintBody(xml));

    CMemDataObject two;
    two.WriteInt("b", 2);
    two.WriteInt("a", 1);
    CXmlDataObject xml2("Root");
    EXPECT_TRUE(two.Serialize(xml2));
    // Position 0 means the text begins with this. "b" was written first, yet "a" is id0.
    EXPECT_EQ(0u, PrintBody(xml2).find("<Root><ids idCount=\"2\" id0=\"a\" id1=\"b\"/>"));
}

TEST(MemDataObjectTest, RoundTripThroughXmlKeepsEveryKindAndNestedObjects)
{
    CMemDataObject source;
    source.WriteBool("b", true);
    source.WriteInt("i", -7);
    source.WriteInt64("l", 1LL << 40);
    source.WriteFloat("f", 0.25f);
    source.WriteDouble("d", 0.1);
    source.WriteString("s", "a <text> & \"more\"");
    const char bytes[] = {0, 1, 2, (char)0xff};
    source.WriteData("data", bytes, 4);
    source.WriteObject("o", CNested());

    CXmlDataObject xml("Root");
    ASSERT_TRUE(source.Serialize(xml));
    char* text = nullptr;
    // Goes through real text and a second parse, so escaping is tested along with the object tree.
    // The printed text belongs to the caller.
    ASSERT_TRUE(xml.PrintToString(text));
    CXmlDataObject parsed("Root");
    ASSERT_TRUE(parsed.Parse(text, std::strlen(text)));
    delete[] text;

    CMemDataObject copy;
    EXPECT_TRUE(copy.DeSerialize(parsed));
    // One for each write above, with the nested object counting as a single value.
    EXPECT_EQ(8, copy.GetCount());

    bool b = false;
    int64_t l = 0;
    float f = 0;
    double d = 0;
    EXPECT_TRUE(copy.ReadBool("b", b) && b);
    EXPECT_EQ(-7, ReadIntOr(copy, "i", 0));
    EXPECT_TRUE(copy.ReadInt64("l", l));
    EXPECT_EQ(1LL << 40, l);
    EXPECT_TRUE(copy.ReadFloat("f", f));
    EXPECT_EQ(0.25f, f);
    EXPECT_TRUE(copy.ReadDouble("d", d));
    // Exact equality, so the XML text must carry enough digits for a double.
    EXPECT_EQ(0.1, d);
    char* s = nullptr;
    EXPECT_TRUE(copy.ReadString("s", s));
    EXPECT_EQ("a <text> & \"more\"", TakeText(s));
    void* block = nullptr;
    uint64_t size = 0;
    EXPECT_TRUE(copy.ReadAllocatedData("data", block, size));
    ASSERT_EQ(4u, size);
    EXPECT_EQ(0, std::memcmp(bytes, block, 4));
    delete[] static_cast<char*>(block);
    CReadX nested;
    EXPECT_TRUE(copy.ReadObject("o", nested));
    EXPECT_EQ(1, nested.x);
}

TEST(MemDataObjectTest, DeSerializeRemovesUnwantedReadsInPlaceAndAddsNew)
{
    CMemDataObject stored;
    stored.WriteInt("a", 10);
    stored.WriteInt("c", 30);
    CXmlDataObject xml("Root");
    ASSERT_TRUE(stored.Serialize(xml));

    CMemDataObject target;
    target.WriteInt("a", 1);
    target.WriteInt("b", 2);
    // Remembers the address of the cell for "a". DeSerialize must reuse it, so pointers to values
    // present on both sides stay valid.
    const CDataBuffer* cellA = target.GetValue("a");

    EXPECT_TRUE(target.DeSerialize(xml));
    // From a and b to a and c: "b" is not in the stream and is removed, "a" goes from 1 to 10 in
    // its old cell, and "c" is added with 30.
    EXPECT_EQ(2, target.GetCount());
    EXPECT_FALSE(target.HasValue("b"));
    EXPECT_EQ(cellA, target.GetValue("a"));  // read in place
    EXPECT_EQ(10, ReadIntOr(target, "a", 0));
    EXPECT_EQ(30, ReadIntOr(target, "c", 0));
}

TEST(MemDataObjectTest, StreamWithoutIdsClearsCompleteAndKeepsIncremental)
{
    CMemDataObject nothing;  // holds no "ids" at all

    CMemDataObject target;
    target.WriteInt("a", 1);
    CFlaggedReadStream incremental(nothing, true);
    // Without ids an incremental stream says that nothing changed, so this is a success and "a"
    // stays.
    EXPECT_TRUE(target.DeSerialize(incremental));
    EXPECT_EQ(1, ReadIntOr(target, "a", 0));

    // The same content as a complete stream is a failure, and the target ends up empty.
    EXPECT_FALSE(target.DeSerialize(nothing));
    EXPECT_EQ(0, target.GetCount());
}

TEST(MemDataObjectTest, IdsInAnyOrderRemoveExactlyTheMissingNames)
{
    // Hand-written data whose id list is not sorted.
    const char text[] =
        "<Root><ids idCount=\"2\" id0=\"z\" id1=\"a\"/>"
        "<data><z type=\"Int32\" value=\"26\"/><a type=\"Int32\" value=\"1\"/></data></Root>";
    CXmlDataObject xml("Root");
    // The length leaves out the terminating zero that sizeof counts.
    ASSERT_TRUE(xml.Parse(text, sizeof(text) - 1));

    CMemDataObject target;
    target.WriteInt("a", 0);
    // Only "m" is missing from the ids. Since these arrive as z, a, a comparison that relied on
    // sorted ids could drop "a" or "z" instead.
    target.WriteInt("m", 0);
    target.WriteInt("z", 0);
    EXPECT_TRUE(target.DeSerialize(xml));
    EXPECT_EQ(2, target.GetCount());
    EXPECT_EQ(1, ReadIntOr(target, "a", 0));
    EXPECT_EQ(26, ReadIntOr(target, "z", 0));
    EXPECT_FALSE(target.HasValue("m"));
}

TEST(MemDataObjectTest, HugeStoredCountFailsWithoutGrowing)
{
    // Claims two billion ids but holds one. Memory must grow with the ids found, not with the
    // count, which comes from the data.
    const char text[] = "<Root><ids idCount=\"2000000000\" id0=\"a\"/><data><a type=\"Int32\" value=\"1\"/></data></Root>";
    CXmlDataObject xml("Root");
    ASSERT_TRUE(xml.Parse(text, sizeof(text) - 1));

    CMemDataObject target;
    EXPECT_FALSE(target.DeSerialize(xml));
    // What the stream really holds is still read.
    EXPECT_EQ(1, target.GetCount());
    EXPECT_EQ(1, ReadIntOr(target, "a", 0));

    // The same count on an incremental stream.
    CMemDataObject incrementalTarget;
    CFlaggedReadStream incremental(xml, true);
    // Succeeds because missing ids are no error on an incremental stream, and the one real value
    // is still taken.
    EXPECT_TRUE(incrementalTarget.DeSerialize(incremental));
    EXPECT_EQ(1, incrementalTarget.GetCount());

    // A negative count is refused.
    const char negative[] = "<Root><ids idCount=\"-3\"/></Root>";
    CXmlDataObject xml2("Root");
    ASSERT_TRUE(xml2.Parse(negative, sizeof(negative) - 1));
    CMemDataObject kept;
    kept.WriteInt("a", 1);
    EXPECT_FALSE(kept.DeSerialize(xml2));
}

TEST(MemDataObjectTest, CopyIsDeepAndIndependent)
{
    Tarsk::Containers::CNamedAttributes context;
    CMemDataObject source(&context);
    source.WriteInt("n", 1);
    source.WriteObject("o", CNested());
    source.WriteString("nulltext", nullptr);

    CMemDataObject copy(source);
    // The context is shared by address, not copied, so it has to outlive both objects.
    EXPECT_EQ(&context, copy.GetContext());
    EXPECT_FALSE(copy.HasValue("nulltext"));  // a null text cannot be written again
    ASSERT_NE(nullptr, copy.GetValue("o"));
    // Two separate nested objects. Sharing one would let the write to the copy's "x" below reach
    // the source.
    ASSERT_NE(source.GetValue("o")->GetObject(), copy.GetValue("o")->GetObject());

    copy.GetValue("o")->GetObject()->WriteInt("x", 99);
    copy.WriteInt("n", 2);
    CReadX nested;
    EXPECT_TRUE(source.ReadObject("o", nested));
    EXPECT_EQ(1, nested.x);
    EXPECT_EQ(1, ReadIntOr(source, "n", 0));

    CMemDataObject assigned;
    assigned.WriteInt("gone", 1);
    assigned = copy;
    // Assignment replaces the content instead of merging into it.
    EXPECT_FALSE(assigned.HasValue("gone"));
    EXPECT_EQ(2, ReadIntOr(assigned, "n", 0));
}

TEST(MemDataObjectTest, WritesReplaceAndReadsKeepKinds)
{
    CMemDataObject object;
    object.WriteInt("a", 1);
    object.WriteDouble("a", 2.0);
    EXPECT_EQ(1, object.GetCount());
    int32_t i = 5;
    // The second write changed the kind of "a" to double, and reads do not convert: neither int
    // nor float can fetch it, and both outputs keep their values.
    EXPECT_FALSE(object.ReadInt("a", i));
    EXPECT_EQ(5, i);
    float f = 3.f;
    EXPECT_FALSE(object.ReadFloat("a", f));
    EXPECT_EQ(3.f, f);

    // The 32-bit data read of a missing name reports 0.
    void* data = nullptr;
    int32_t size = 12;
    EXPECT_FALSE(object.ReadData("missing", data, size));
    EXPECT_EQ(0, size);

    // Null and empty names store nothing.
    EXPECT_FALSE(object.WriteInt(nullptr, 1));
    EXPECT_FALSE(object.WriteInt("", 1));
    EXPECT_FALSE(object.HasValue(nullptr));
    EXPECT_TRUE(object.RemoveValue("missing"));
    EXPECT_TRUE(object.RemoveValue(nullptr));

    CEmptyDataObject sink;
    CMemDataObject empty;
    EXPECT_TRUE(empty.WriteAllTo(sink));
    // The sink does not accept the value, so the failure is passed on. The empty object succeeds
    // because it has nothing to write.
    EXPECT_FALSE(object.WriteAllTo(sink));
}

TEST(StdContainerSerializerTest, ListIsReadInPlaceGrownAndShrunk)
{
    std::vector<int32_t> stored = {10, 20, 30};
    CMemDataObject three;
    ASSERT_TRUE(TStdContainerSerializer<std::vector<int32_t>>(&stored, "item").Serialize(three));
    // The name given to the serializer is a prefix: the size goes to "itemCount" and the elements
    // to "item0" to "item2".
    EXPECT_EQ(3, ReadIntOr(three, "itemCount", 0));
    EXPECT_EQ(30, ReadIntOr(three, "item2", 0));

    std::list<int32_t> list = {1, 2};
    // Holds a pointer to list, which therefore must outlive it. The same reader is used for all
    // streams below.
    TStdContainerDeSerializer<int32_t, std::list<int32_t>> reader(&list, "item");
    EXPECT_FALSE(reader.IsDone());
    // The two existing elements are overwritten and the third is appended. With the count of 1 in
    // the next stream, the surplus ones are removed from the end.
    EXPECT_TRUE(reader.DeSerialize(three));
    EXPECT_TRUE(reader.IsDone());
    EXPECT_EQ((std::list<int32_t>{10, 20, 30}), list);

    stored = {7};
    CMemDataObject one;
    TStdContainerSerializer<std::vector<int32_t>>(&stored, "item").Serialize(one);
    EXPECT_TRUE(reader.DeSerialize(one));
    EXPECT_EQ((std::list<int32_t>{7}), list);

    // Missing count: a complete stream fails and keeps the list; an incremental one reads in place.
    CMemDataObject noCount;
    noCount.WriteInt("item0", 8);
    EXPECT_FALSE(reader.DeSerialize(noCount));
    EXPECT_EQ((std::list<int32_t>{7}), list);
    CFlaggedReadStream incremental(noCount, true);
    // With no count the present size of 1 is kept, and "item0" changes 7 to 8.
    EXPECT_TRUE(reader.DeSerialize(incremental));
    EXPECT_EQ((std::list<int32_t>{8}), list);

    // Once a read has failed on a complete stream, no new element is appended.
    CMemDataObject gap;
    gap.WriteInt("itemCount", 3);
    gap.WriteInt("item1", 20);
    gap.WriteInt("item2", 30);
    list = {1, 2};
    // "item0" is missing, so the 1 stays and the read counts as failed. "item1" still updates the
    // second element, but "item2" would be new and is not added, giving 1, 20.
    EXPECT_FALSE(reader.DeSerialize(gap));
    EXPECT_EQ((std::list<int32_t>{1, 20}), list);
}

TEST(StdContainerSerializerTest, InitializerPreparesNewElements)
{
    // Passed to the reader to set up an element it has just created. The -1 does not show in the
    // result because the stored value is read over it.
    struct CInit : public virtual Tarsk::Core::TIArgCommand<int32_t&>
    {
        int32_t calls = 0;
        void Execute(int32_t& item) override
        {
            ++calls;
            item = -1;
        }
    } init;
    CMemDataObject stored;
    stored.WriteInt("eCount", 2);
    stored.WriteInt("e0", 5);
    stored.WriteInt("e1", 6);
    std::vector<int32_t> list = {0};
    TStdContainerDeSerializer<int32_t, std::vector<int32_t>> reader(&list, "e", &init);
    EXPECT_TRUE(reader.DeSerialize(stored));
    // The list starts with one element, so "e0" is read into it without the initializer, and only
    // the element for "e1" is new.
    EXPECT_EQ(1, init.calls);
    EXPECT_EQ((std::vector<int32_t>{5, 6}), list);
}

}  // namespace
