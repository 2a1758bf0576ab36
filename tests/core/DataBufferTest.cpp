/*
 * Exercises a buffer that holds one value together with its kind. Typed writes set both, typed
 * reads succeed only for the matching kind, and serialization stores the pair as a "type" name and
 * a "value". XML text pins down the exact stored form, while in-memory objects supply streams with
 * chosen entries left out. Wrapping such an object as incremental changes what happens to the old
 * content when an entry is absent.
 */
#include "core/DataBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/MemDataObject.h"
#include "core/ObjectsFactory.h"
#include "core/XmlDataObject.h"
#include "tests/core/SerializationTestSupport.h"

using namespace Tarsk::Serialization;
using SerializationTest::CFlaggedReadStream;
using SerializationTest::PrintBody;
using SerializationTest::TakeText;

namespace
{

std::string SerializeToXml(const CDataBuffer& buffer)
{
    // The expected texts in the kind table start with this element name. The check inside is an
    // EXPECT because an ASSERT returns without a value, which a function returning a string cannot
    // do.
    CXmlDataObject xml("Root");
    EXPECT_TRUE(buffer.Serialize(xml));
    return PrintBody(xml);
}

// One row of the kind table: write fills an empty buffer, which must then report kind and print as
// xml. The same xml is expected again after a round trip, and name labels a failing row.
struct SKindCase
{
    const char* name;
    std::function<void(CDataBuffer&)> write;
    int32_t kind;
    const char* xml;
};

TEST(DataBufferTest, EachKindStoresItsNameAndValueAndReadsBack)
{
    const unsigned char bytes[] = {'a', 'b', 'c'};
    // The values are picked to show loss of range or precision. -9000000000 does not fit in 32
    // bits, and 0.1f prints as 0.10000000149 because the nearest float is not exactly 0.1. Bytes
    // are stored as Base64, so a, b, c becomes YWJj.
    const SKindCase cases[] = {
        {"none", [](CDataBuffer&) {}, CDataBuffer::kNone, "<Root type=\"None\"/>"},
        {"bool", [](CDataBuffer& b) { b.WriteBool(true); }, CDataBuffer::kBool, "<Root type=\"Bool\" value=\"1\"/>"},
        {"int", [](CDataBuffer& b) { b.WriteInt(5); }, CDataBuffer::kInt32, "<Root type=\"Int32\" value=\"5\"/>"},
        {"int64", [](CDataBuffer& b) { b.WriteInt64(-9000000000LL); }, CDataBuffer::kInt64,
         "<Root type=\"Int64\" value=\"-9000000000\"/>"},
        {"float", [](CDataBuffer& b) { b.WriteFloat(0.1f); }, CDataBuffer::kFloat32,
         "<Root type=\"Float32\" value=\"0.10000000149\"/>"},
        {"double", [](CDataBuffer& b) { b.WriteDouble(0.1); }, CDataBuffer::kFloat64,
         "<Root type=\"Float64\" value=\"0.10000000000000000555\"/>"},
        {"string", [](CDataBuffer& b) { b.WriteString("hi"); }, CDataBuffer::kString,
         "<Root type=\"String\" value=\"hi\"/>"},
        {"null string", [](CDataBuffer& b) { b.WriteString(nullptr); }, CDataBuffer::kString,
         "<Root type=\"String\" value=\"\"/>"},
        {"bytes", [&](CDataBuffer& b) { b.WriteData(bytes, 3); }, CDataBuffer::kBytes,
         "<Root type=\"Bytes\" value=\"YWJj\"/>"},
        {"object",
         [](CDataBuffer& b) {
             // The writer is a temporary that is gone before the buffer is printed, so the buffer
             // has to keep the entries written by Serialize and not a reference to the writer.
             struct CWriter : public virtual ISerialize
             {
                 bool Serialize(IWriteDataStream& s) const override { return s.WriteInt("x", 7); }
             };
             b.WriteObject(CWriter());
         },
         CDataBuffer::kObject,
         "<Root type=\"Object\"><value><ids idCount=\"1\" id0=\"x\"/><data><x type=\"Int32\" value=\"7\"/></data>"
         "</value></Root>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDataBuffer buffer;
        c.write(buffer);
        EXPECT_EQ(c.kind, buffer.GetKind());
        EXPECT_EQ(c.xml, SerializeToXml(buffer));

        // Back through the document into a buffer that held something else.
        CXmlDataObject xml("Root");
        ASSERT_TRUE(buffer.Serialize(xml));
        CDataBuffer copy;
        copy.WriteString("previous");
        // The old string must give way in each row. In the "none" row the document has no value
        // entry at all, and the copy still has to end up as kNone.
        EXPECT_TRUE(copy.DeSerialize(xml));
        EXPECT_EQ(c.kind, copy.GetKind());
        EXPECT_EQ(c.xml, SerializeToXml(copy));
    }
}

TEST(DataBufferTest, ReadsOfAnotherKindFailAndLeaveTheOutput)
{
    CDataBuffer buffer;
    buffer.WriteDouble(2.5);

    float f = 1.f;
    int32_t i = 3;
    int64_t l = 4;
    bool b = true;
    // A marker address that is only compared, never dereferenced or freed; a failed read must
    // leave it in place.
    char* text = reinterpret_cast<char*>(&i);
    EXPECT_FALSE(buffer.ReadFloat(f));
    EXPECT_FALSE(buffer.ReadInt(i));
    EXPECT_FALSE(buffer.ReadInt64(l));
    EXPECT_FALSE(buffer.ReadBool(b));
    EXPECT_FALSE(buffer.ReadString(text));
    EXPECT_EQ(1.f, f);
    EXPECT_EQ(3, i);
    EXPECT_EQ(4, l);
    EXPECT_TRUE(b);
    EXPECT_EQ(reinterpret_cast<char*>(&i), text);

    // The 32-bit data read reports a size of 0 even when it fails; the block is left alone.
    void* data = &f;
    int32_t size = 99;
    EXPECT_FALSE(buffer.ReadData(data, size));
    EXPECT_EQ(0, size);
    EXPECT_EQ(&f, data);

    double d = 0;
    // The failed reads must not have disturbed the stored value. 2.5 is exact in binary, so
    // comparing for equality is sound.
    EXPECT_TRUE(buffer.ReadDouble(d));
    EXPECT_EQ(2.5, d);
}

TEST(DataBufferTest, NullTextReadsBackAsNull)
{
    CDataBuffer buffer;
    buffer.WriteString(nullptr);
    char* text = reinterpret_cast<char*>(&buffer);
    // A null string is a real value of string kind: the read succeeds and replaces the marker with
    // nullptr. Callers must therefore test the pointer as well as the result.
    EXPECT_TRUE(buffer.ReadString(text));
    EXPECT_EQ(nullptr, text);
}

TEST(DataBufferTest, BufferReadAnswersSizeQueriesAndRefusesShortBuffers)
{
    CDataBuffer buffer;
    const char bytes[] = {1, 2, 3, 4};
    buffer.WriteData(bytes, 4);

    uint64_t length = 0;
    // With a null destination the call is a size query: it succeeds and raises length from 0 to
    // the stored 4.
    EXPECT_TRUE(buffer.ReadDataIntoBuffer(nullptr, length));
    EXPECT_EQ(4u, length);

    char out[4] = {};
    length = 3;
    // length goes in as the capacity and comes out as the stored size. A capacity of 3 is too
    // small for 4 bytes, so nothing is copied, but length becomes 4 and the caller can retry with
    // enough room.
    EXPECT_FALSE(buffer.ReadDataIntoBuffer(out, length));
    EXPECT_EQ(4u, length);
    EXPECT_EQ(0, out[0]);

    length = 4;
    EXPECT_TRUE(buffer.ReadDataIntoBuffer(out, length));
    EXPECT_EQ(0, std::memcmp(bytes, out, 4));

    void* block = nullptr;
    uint64_t count = 0;
    EXPECT_TRUE(buffer.ReadAllocatedData(block, count));
    ASSERT_EQ(4u, count);
    EXPECT_EQ(0, std::memcmp(bytes, block, 4));
    // The caller owns the block from ReadAllocatedData and frees it as a char array.
    delete[] static_cast<char*>(block);

    // Null bytes are only acceptable with a count of 0.
    EXPECT_FALSE(buffer.WriteData(nullptr, 2));
    EXPECT_TRUE(buffer.WriteData(nullptr, 0));
    length = 7;
    // Empty data is a value and not a failure: the read succeeds and length drops from 7 to 0.
    EXPECT_TRUE(buffer.ReadDataIntoBuffer(out, length));
    EXPECT_EQ(0u, length);
}

TEST(DataBufferTest, IsEqualComparesKindAndValue)
{
    CDataBuffer i;
    i.WriteInt(4);
    EXPECT_TRUE(i.IsEqual(int32_t(4)));
    EXPECT_FALSE(i.IsEqual(int32_t(5)));
    // Kinds are not converted for the comparison, so a stored Int32 of 4 equals neither a 64-bit 4
    // nor 4.0. The casts choose the overload.
    EXPECT_FALSE(i.IsEqual(int64_t(4)));
    EXPECT_FALSE(i.IsEqual(4.0));

    CDataBuffer s;
    s.WriteString(nullptr);
    EXPECT_TRUE(s.IsEqual(static_cast<const char*>(nullptr)));
    // Null and empty text differ here, although a null string is stored in XML as an empty value.
    EXPECT_FALSE(s.IsEqual(""));
    s.WriteString("x");
    EXPECT_TRUE(s.IsEqual("x"));
    EXPECT_FALSE(s.IsEqual(static_cast<const char*>(nullptr)));

    CDataBuffer d;
    const char bytes[] = {1, 2};
    d.WriteData(bytes, 2);
    EXPECT_TRUE(d.IsEqual(bytes, 2));
    // The size is part of the comparison; a matching first byte is not enough.
    EXPECT_FALSE(d.IsEqual(bytes, 1));
    EXPECT_FALSE(d.IsEqual(nullptr, 0));
}

TEST(DataBufferTest, SecondObjectWriteKeepsValuesItDoesNotRewrite)
{
    CDataBuffer buffer;
    struct COnlyA : public virtual ISerialize
    {
        bool Serialize(IWriteDataStream& s) const override { return s.WriteInt("a", 1) && s.WriteInt("b", 2); }
    };
    struct COnlyB : public virtual ISerialize
    {
        bool Serialize(IWriteDataStream& s) const override { return s.WriteInt("b", 3); }
    };
    EXPECT_TRUE(buffer.WriteObject(COnlyA()));
    CMemDataObject* first = buffer.GetObject();
    EXPECT_TRUE(buffer.WriteObject(COnlyB()));
    // The second write must go into the same object, so b changes from 2 to 3 while a keeps 1.
    // This is an ASSERT because the reads below use first, which could dangle if the object had
    // been replaced.
    ASSERT_EQ(first, buffer.GetObject());
    int32_t a = 0, b = 0;
    EXPECT_TRUE(first->ReadInt("a", a));
    EXPECT_TRUE(first->ReadInt("b", b));
    EXPECT_EQ(1, a);
    EXPECT_EQ(3, b);

    // The writer's own result is not reported.
    struct CFailing : public virtual ISerialize
    {
        bool Serialize(IWriteDataStream&) const override { return false; }
    };
    EXPECT_TRUE(buffer.WriteObject(CFailing()));
}

TEST(DataBufferTest, DeSerializeWithoutTypeFollowsTheIncrementalFlag)
{
    // Holds a value but no type, so the two reads below differ only in the incremental flag: the
    // complete one leaves 1 in the buffer, the incremental one takes 9.
    CMemDataObject stored;
    stored.WriteInt("value", 9);

    // Complete stream: no "type" fails and keeps the old value.
    CDataBuffer buffer;
    buffer.WriteInt(1);
    EXPECT_FALSE(buffer.DeSerialize(stored));
    int32_t value = 0;
    EXPECT_TRUE(buffer.ReadInt(value));
    EXPECT_EQ(1, value);

    // Incremental stream: "value" is read as the current kind, but the missing type still counts.
    CFlaggedReadStream incremental(stored, true);
    EXPECT_TRUE(buffer.DeSerialize(incremental));
    EXPECT_TRUE(buffer.ReadInt(value));
    EXPECT_EQ(9, value);
}

// The type is present and known, but the value is missing. Both reads report failure; the
// incremental one keeps the old 4, while the complete one drops it and leaves the buffer as kNone.
TEST(DataBufferTest, MissingValueKeepsOnlyOnIncrementalStreams)
{
    CMemDataObject stored;
    stored.WriteString("type", "Int32");

    CDataBuffer kept;
    kept.WriteInt(4);
    CFlaggedReadStream incremental(stored, true);
    EXPECT_FALSE(kept.DeSerialize(incremental));
    int32_t value = 0;
    EXPECT_TRUE(kept.ReadInt(value));
    EXPECT_EQ(4, value);

    CDataBuffer dropped;
    dropped.WriteInt(4);
    EXPECT_FALSE(dropped.DeSerialize(stored));
    EXPECT_EQ(CDataBuffer::kNone, dropped.GetKind());

    // An unknown kind name on a complete stream changes nothing.
    CMemDataObject unknown;
    unknown.WriteString("type", "Complex");
    unknown.WriteInt("value", 1);
    // kept still holds 4 from the incremental read above. Unlike a missing value, an unknown kind
    // name must not empty the buffer, even on a complete stream.
    EXPECT_FALSE(kept.DeSerialize(unknown));
    EXPECT_TRUE(kept.ReadInt(value));
    EXPECT_EQ(4, value);
}

TEST(DataBufferTest, WriteToWritesTheValueInItsOwnKind)
{
    CMemDataObject target;
    CDataBuffer i;
    i.WriteInt(3);
    EXPECT_TRUE(i.WriteTo(target, "i"));
    int32_t value = 0;
    EXPECT_TRUE(target.ReadInt("i", value));
    EXPECT_EQ(3, value);

    CDataBuffer none;
    // With no value, or with null text, WriteTo returns false and must not create an entry under
    // the name. Serialize differs: it accepts both of these states.
    EXPECT_FALSE(none.WriteTo(target, "none"));
    CDataBuffer nullText;
    nullText.WriteString(nullptr);
    EXPECT_FALSE(nullText.WriteTo(target, "text"));
    EXPECT_FALSE(target.HasValue("none"));
    EXPECT_FALSE(target.HasValue("text"));
}

TEST(DataBufferTest, IsCreatedByItsClassIdThroughTheFactory)
{
    void* created = Tarsk::Runtime::CreateObjectOfType(CDataBuffer::kTypeId, CDataBuffer::kTypeId);
    ASSERT_NE(nullptr, created);
    // A static_cast from void* adjusts nothing, so it is valid only if the factory returns the
    // address of the CDataBuffer itself and not of one of its bases. The caller owns the object
    // and deletes it.
    auto* buffer = static_cast<CDataBuffer*>(created);
    EXPECT_EQ(CDataBuffer::kNone, buffer->GetKind());
    EXPECT_STREQ("{E39EF26D-BED5-40a7-8E3F-F563B4FC5CCE}", buffer->GetTypeId());
    delete buffer;
}

}  // namespace
