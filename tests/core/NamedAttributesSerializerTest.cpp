/*
 * Checks how attribute sets, named values and single-value adapters are written to data streams
 * and read back, in memory or as XML. A set is stored under "namedValues" as an item count and
 * numbered items sorted by name. What a read does to the target depends on the stream: a complete
 * one replaces the pairs, an incremental one changes only what it carries. The adapters tie one
 * value name to a stream, so that a serializer without names can work with it.
 */
#include "core/NamedAttributesSerializer.h"

#include <gtest/gtest.h>

#include <string>

#include "core/DataStreamAttribute.h"
#include "core/EmptyDataObject.h"
#include "core/MemDataObject.h"
#include "core/NamedAttributes.h"
#include "core/XmlDataObject.h"
#include "tests/core/SerializationTestSupport.h"

using namespace Tarsk::Serialization;
using Tarsk::Containers::CNamedAttributes;
using SerializationTest::CFlaggedReadStream;
using SerializationTest::PrintBody;
using SerializationTest::TakeText;

namespace
{

// Keeps a missing pair apart from one with an empty value, and avoids building a std::string from
// a null pointer.
std::string Value(const CNamedAttributes& set, const char* name)
{
    const char* value = set.GetValue(name);
    return value ? value : "<absent>";
}

TEST(NamedAttributesSerializerTest, PairsAreStoredSortedByName)
{
    CNamedAttributes set;
    // Set in reverse order, so that the sorted output cannot come from the order of insertion.
    set.SetValue("b", "2");
    set.SetValue("a", "1");
    CXmlDataObject xml("Root");
    EXPECT_TRUE(CNamedAttributesSerializer(&set).Serialize(xml));
    EXPECT_EQ("<Root><namedValues itemCount=\"2\"><item0 name=\"a\" value=\"1\"/><item1 name=\"b\" value=\"2\"/>"
              "</namedValues></Root>",
              PrintBody(xml));
}

TEST(NamedAttributesSerializerTest, ReadReplacesTheTargetsPairs)
{
    CNamedAttributes source;
    source.SetValue("width", "120");
    source.SetValue("empty", "");
    CXmlDataObject xml("Root");
    ASSERT_TRUE(CSerializableNamedAttributes(&source).Serialize(xml));

    CNamedAttributes target;
    // "old" is not in the stream and has to vanish, while "width" is in both and has to take the
    // stored value.
    target.SetValue("old", "x");
    target.SetValue("width", "1");
    EXPECT_TRUE(CSerializableNamedAttributes(&target).DeSerialize(xml));
    EXPECT_EQ(2, target.GetCount());
    EXPECT_EQ("120", Value(target, "width"));
    EXPECT_EQ("", Value(target, "empty"));
    EXPECT_EQ("<absent>", Value(target, "old"));
}

TEST(NamedAttributesSerializerTest, MissingListEmptiesOnCompleteAndKeepsOnIncremental)
{
    CMemDataObject nothing;
    CNamedAttributes target;
    target.SetValue("a", "1");

    // The same empty object is read twice, here flagged as incremental. This read has to come
    // first, because the complete read below reports failure and empties the target.
    CFlaggedReadStream incremental(nothing, true);
    EXPECT_TRUE(CNamedAttributesDeSerializer(&target).DeSerialize(incremental));
    EXPECT_EQ("1", Value(target, "a"));

    EXPECT_FALSE(CNamedAttributesDeSerializer(&target).DeSerialize(nothing));
    EXPECT_EQ(0, target.GetCount());
}

TEST(NamedAttributesSerializerTest, IncrementalItemsUpdateInPlace)
{
    // An incremental list that changes only the value of the second item (names sorted: a, b).
    struct CList : public virtual ISerialize
    {
        bool Serialize(IWriteDataStream& s) const override
        {
            struct CItem : public virtual ISerialize
            {
                bool Serialize(IWriteDataStream& i) const override { return i.WriteString("value", "changed"); }
            };
            // The count is 2 but item0 is left out, which in an incremental stream means
            // unchanged. Item1 carries no name either, so the second pair keeps its own.
            return s.WriteInt("itemCount", 2) && s.WriteObject("item1", CItem());
        }
    };
    CMemDataObject stored;
    stored.WriteObject("namedValues", CList());
    CFlaggedReadStream incremental(stored, true);

    CNamedAttributes target;
    // "b" is set first but is still item1, since the index refers to the sorted names: the change
    // must reach "b" and leave "a" alone.
    target.SetValue("b", "2");
    target.SetValue("a", "1");
    EXPECT_TRUE(CNamedAttributesDeSerializer(&target).DeSerialize(incremental));
    EXPECT_EQ(2, target.GetCount());
    EXPECT_EQ("1", Value(target, "a"));
    EXPECT_EQ("changed", Value(target, "b"));
}

TEST(NamedAttributesSerializerTest, NamedPointerStoresNameAndNestedObject)
{
    CMemDataObject inner;
    inner.WriteInt("x", 5);
    TSerializableNamedPointer<CMemDataObject> pointer("state", &inner);
    CXmlDataObject xml("Root");
    EXPECT_TRUE(pointer.Serialize(xml));
    EXPECT_EQ("<Root name=\"state\"><value><ids idCount=\"1\" id0=\"x\"/><data><x type=\"Int32\" value=\"5\"/></data>"
              "</value></Root>",
              PrintBody(xml));

    CMemDataObject readBack;
    // Starts without a name, so the "state" found below can only come from the stream.
    TSerializableNamedPointer<CMemDataObject> reader(nullptr, &readBack);
    EXPECT_TRUE(reader.DeSerialize(xml));
    EXPECT_STREQ("state", reader.GetName().GetCString());
    int32_t x = 0;
    EXPECT_TRUE(readBack.ReadInt("x", x));
    EXPECT_EQ(5, x);

    // Without an object there is nothing to write or read.
    TSerializableNamedPointer<CMemDataObject> empty("n", nullptr);
    CMemDataObject sink;
    EXPECT_FALSE(empty.Serialize(sink));
    EXPECT_FALSE(empty.DeSerialize(xml));
}

TEST(NamedAttributesSerializerTest, NamedValuesOfNumbersAndTexts)
{
    CMemDataObject stream;
    EXPECT_TRUE(TSerializableNamedValue<double>("gain", 0.5).Serialize(stream));
    TSerializableNamedValue<double> number;
    EXPECT_TRUE(number.DeSerialize(stream));
    EXPECT_STREQ("gain", number.GetName().GetCString());
    EXPECT_EQ(0.5, number.GetValue());

    // A text value is not readable as a number; the number stays.
    CMemDataObject textStream;
    TSerializableNamedValue<Tarsk::Core::CCharString>("n", Tarsk::Core::CCharString("t")).Serialize(textStream);
    EXPECT_FALSE(number.DeSerialize(textStream));
    EXPECT_EQ(0.5, number.GetValue());
}

// A value serializer that knows nothing of names.
struct CValue : public virtual Tarsk::Serialization::IValueSerializable
{
    int32_t value = 0;
    // The holder stands for exactly one value, so no name is passed; the adapter supplies it.
    bool Serialize(IWriteDataHolder& holder) const override { return holder.WriteInt(value); }
    bool DeSerialize(const IReadDataHolder& holder) override { return holder.ReadInt(value); }
};

TEST(DataStreamAttributeTest, AdaptersBindOneValueName)
{
    CNamedAttributes context;
    // The stream is given a context only so that the reader can be seen to hand on the same
    // pointer.
    CMemDataObject stream(&context);
    CValue value;
    value.value = 42;
    CWriteDataStreamAttribute writer("level", stream);
    EXPECT_TRUE(value.Serialize(writer));
    int32_t stored = 0;
    EXPECT_TRUE(stream.ReadInt("level", stored));
    EXPECT_EQ(42, stored);

    CValue readBack;
    CReadDataStreamAttribute reader("level", stream);
    EXPECT_TRUE(readBack.DeSerialize(reader));
    EXPECT_EQ(42, readBack.value);
    EXPECT_EQ(&context, reader.GetContext());
    EXPECT_FALSE(reader.IsIncremental());

    // The adapter reports the incremental flag of the stream behind it. The read still fails, as
    // there is no value to deliver.
    CEmptyDataObject empty(true);
    CReadDataStreamAttribute emptyReader("level", empty);
    EXPECT_TRUE(emptyReader.IsIncremental());
    EXPECT_FALSE(readBack.DeSerialize(emptyReader));

    // Every kind goes through under the bound name.
    EXPECT_TRUE(writer.WriteString("text"));
    char* text = nullptr;
    // The reader was made before this text was written and still finds it, so it looks the value
    // up at each call and keeps no copy.
    EXPECT_TRUE(reader.ReadString(text));
    EXPECT_EQ("text", TakeText(text));
    const char bytes[] = {1, 2, 3};
    EXPECT_TRUE(writer.WriteData(bytes, 3));
    void* data = nullptr;
    int32_t size = 0;
    EXPECT_TRUE(reader.ReadData(data, size));
    EXPECT_EQ(3, size);
    // The buffer handed out by ReadData belongs to the caller, who frees it as an array of char.
    delete[] static_cast<char*>(data);
    // The number, the text and the bytes were all written as "level", each replacing the one
    // before, so a single entry is left.
    EXPECT_EQ(1, stream.GetCount());
}

}  // namespace
