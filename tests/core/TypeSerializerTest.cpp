/*
 * Checks how an object is stored together with its type id, and how reading it back reuses,
 * creates or drops the object. CTypeSerializer writes a null flag, the type id and a content
 * object whose name is derived from that id. TRuntimeDeSerializer reads these through the address
 * of the caller's pointer, which it may replace or set to null. Two shapes are registered once for
 * the suite so that reads can create them, and a third stays unknown so that creation fails.
 * Objects created by a read belong to the test, which deletes them.
 */
#include "core/TypeSerializer.h"

#include <gtest/gtest.h>

#include <string>

#include "core/EmptyDataObject.h"
#include "core/MemDataObject.h"
#include "core/ObjectsFactory.h"
#include "core/XmlDataObject.h"
#include "tests/core/SerializationTestSupport.h"

using namespace Tarsk::Serialization;
using SerializationTest::CFlaggedReadStream;
using SerializationTest::PrintBody;

namespace
{

class ITestShape : public virtual ITypeSerializable
{
public:
    static constexpr const char* kTypeId = "{5B0E31D2-1C55-4A5E-9E0B-6F2C7C1E0A11}";
    [[maybe_unused]] static constexpr const char* kTypeName = "ITestShape";
    // The one stored value of every shape here. The circle stores it under "radius", so content
    // written by a square cannot be read by a circle.
    int32_t side = 0;
};

class CTestSquare : public virtual ITestShape
{
public:
    static constexpr const char* kTypeId = "{72E2E475-5248-41cb-BBE2-9E1F1E4BAF30}";
    const char* GetTypeId() const override { return kTypeId; }
    bool Serialize(IWriteDataStream& s) const override { return s.WriteInt("side", side); }
    // A missing side is an error only on a complete stream, where side also falls back to 0. An
    // incremental stream may leave values out, so side keeps its old value and the read succeeds.
    bool DeSerialize(const IReadDataStream& s) override
    {
        if (s.ReadInt("side", side))
            return true;
        if (!s.IsIncremental())
            side = 0;
        return s.IsIncremental();
    }
};

class CTestCircle : public virtual ITestShape
{
public:
    static constexpr const char* kTypeId = "{0D7C2B44-7B4E-4D0F-8A65-3C0C9D5E8B22}";
    const char* GetTypeId() const override { return kTypeId; }
    bool Serialize(IWriteDataStream& s) const override { return s.WriteInt("radius", side); }
    bool DeSerialize(const IReadDataStream& s) override { return s.ReadInt("radius", side); }
};

// Never registered.
class CTestUnknown : public virtual ITestShape
{
public:
    const char* GetTypeId() const override { return "{00000000-0000-0000-0000-000000000000}"; }
    bool Serialize(IWriteDataStream& s) const override { return s.WriteInt("side", side); }
    bool DeSerialize(const IReadDataStream&) override { return true; }
};

class TypeSerializerTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so both ids are known to the factory before a
    // read has to create a shape from its id.
    static void SetUpTestSuite()
    {
        Tarsk::Runtime::RegisterObjectType<CTestSquare, ITestShape>();
        Tarsk::Runtime::RegisterObjectType<CTestCircle, ITestShape>();
    }
};

// Held as a literal, so a change in how the name is derived fails here even while writer and
// reader still agree with each other.
const char kSquareContent[] = "Y29udGVudHs3MkUyRTQ3NS01MjQ4LTQxY2ItQkJFMi05RTFGMUU0QkFGMzB9";

TEST_F(TypeSerializerTest, ContentNameIsBase64OfContentAndClassId)
{
    EXPECT_EQ(kSquareContent, GetTypeContentName(CTestSquare::kTypeId));
}

TEST_F(TypeSerializerTest, WritesNullFlagTypeAndContent)
{
    CTestSquare square;
    square.side = 4;
    CXmlDataObject xml("Root");
    EXPECT_TRUE(CTypeSerializer(&square).Serialize(xml));
    EXPECT_EQ(std::string("<Root isNull=\"0\" type=\"{72E2E475-5248-41cb-BBE2-9E1F1E4BAF30}\"><") + kSquareContent +
                  " side=\"4\"/></Root>",
              PrintBody(xml));

    CXmlDataObject nullXml("Root");
    // A null object is stored as the flag alone, with neither type nor content after it.
    EXPECT_TRUE(CTypeSerializer(nullptr).Serialize(nullXml));
    EXPECT_EQ("<Root isNull=\"1\"/>", PrintBody(nullXml));

    // A stream that stores nothing fails the write.
    CEmptyDataObject empty;
    EXPECT_FALSE(CTypeSerializer(&square).Serialize(empty));
}

TEST_F(TypeSerializerTest, ReadCreatesThroughTheFactoryAndTellsTheObserver)
{
    CTestSquare square;
    square.side = 9;
    CMemDataObject stored;
    ASSERT_TRUE(CTypeSerializer(&square).Serialize(stored));

    struct CObserver : public virtual Tarsk::Core::TIArgCommand<ITestShape*>
    {
        ITestShape* seen = nullptr;
        // Neither the stored 9 nor the 0 of a fresh shape is -1, so finding 0 later proves that
        // Execute ran, and ran before the content was read.
        int32_t sideWhenSeen = -1;
        void Execute(ITestShape* shape) override
        {
            seen = shape;
            sideWhenSeen = shape->side;
        }
    } observer;

    ITestShape* target = nullptr;
    // The reader gets the address of target, so the same reader serves all four reads below and
    // each starts from what the one before left in target.
    TRuntimeDeSerializer<ITestShape> reader(&target, &observer);
    ASSERT_TRUE(reader.DeSerialize(stored));
    ASSERT_NE(nullptr, target);
    EXPECT_STREQ(CTestSquare::kTypeId, target->GetTypeId());
    EXPECT_EQ(9, target->side);
    EXPECT_EQ(target, observer.seen);
    EXPECT_EQ(0, observer.sideWhenSeen);  // seen before its content was read

    // The same type again is read in place.
    ITestShape* before = target;
    square.side = 11;
    CMemDataObject again;
    CTypeSerializer(&square).Serialize(again);
    // Cleared so that a second call would show: a shape reused in place is not announced.
    observer.seen = nullptr;
    EXPECT_TRUE(reader.DeSerialize(again));
    EXPECT_EQ(before, target);
    EXPECT_EQ(11, target->side);
    EXPECT_EQ(nullptr, observer.seen);

    // Another type gives a new object; the old one is the caller's to free.
    CTestCircle circle;
    circle.side = 2;
    CMemDataObject other;
    CTypeSerializer(&circle).Serialize(other);
    EXPECT_TRUE(reader.DeSerialize(other));
    // The old square is still alive at this point, so a new object cannot have been given the same
    // address.
    EXPECT_NE(before, target);
    EXPECT_STREQ(CTestCircle::kTypeId, target->GetTypeId());
    delete before;

    // A stored null empties the pointer without freeing.
    ITestShape* previous = target;
    CMemDataObject nullStored;
    CTypeSerializer(nullptr).Serialize(nullStored);
    EXPECT_TRUE(reader.DeSerialize(nullStored));
    EXPECT_EQ(nullptr, target);
    // The read only emptied target, so previous is the last pointer to the circle.
    delete previous;
}

TEST_F(TypeSerializerTest, UnregisteredTypeFailsAndLeavesTheTargetNull)
{
    CTestUnknown unknown;
    CMemDataObject stored;
    ASSERT_TRUE(CTypeSerializer(&unknown).Serialize(stored));

    CTestSquare existing;
    ITestShape* target = &existing;
    EXPECT_FALSE(TRuntimeDeSerializer<ITestShape>(&target).DeSerialize(stored));
    // target pointed at an object on the stack, so the reader must drop the pointer without
    // deleting what it pointed to.
    EXPECT_EQ(nullptr, target);
}

TEST_F(TypeSerializerTest, PlainContentNameIsAccepted)
{
    CMemDataObject stored;
    // Builds the stored form by hand with the plain name "content" in place of the name derived
    // from the type id.
    stored.WriteBool("isNull", false);
    stored.WriteString("type", CTestSquare::kTypeId);
    struct CContent : public virtual ISerialize
    {
        bool Serialize(IWriteDataStream& s) const override { return s.WriteInt("side", 6); }
    };
    stored.WriteObject("content", CContent());

    ITestShape* target = nullptr;
    EXPECT_TRUE(TRuntimeDeSerializer<ITestShape>(&target).DeSerialize(stored));
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(6, target->side);
    delete target;
}

TEST_F(TypeSerializerTest, MissingPartsFollowTheIncrementalFlag)
{
    // Nothing stored: a complete stream fails and keeps the object; an incremental one keeps it too.
    CTestSquare square;
    square.side = 3;
    ITestShape* target = &square;
    CMemDataObject nothing;
    EXPECT_FALSE(TRuntimeDeSerializer<ITestShape>(&target).DeSerialize(nothing));
    // This differs from an unregistered type, where the failed read sets target to null.
    EXPECT_EQ(&square, target);

    // Content without "type" on an incremental stream is read into the object in place.
    CMemDataObject contentOnly;
    struct CContent : public virtual ISerialize
    {
        bool Serialize(IWriteDataStream& s) const override { return s.WriteInt("side", 8); }
    };
    contentOnly.WriteObject(GetTypeContentName(CTestSquare::kTypeId).c_str(), CContent());
    // contentOnly lacks the null flag as well as the type, yet the read goes on and side changes
    // from 3 to 8 in the same object.
    CFlaggedReadStream incremental(contentOnly, true);
    EXPECT_TRUE(TRuntimeDeSerializer<ITestShape>(&target).DeSerialize(incremental));
    EXPECT_EQ(&square, target);
    EXPECT_EQ(8, square.side);

    // No target, no read.
    EXPECT_FALSE(TRuntimeDeSerializer<ITestShape>(nullptr).DeSerialize(contentOnly));
}

TEST_F(TypeSerializerTest, FailedContentOfANewObjectLeavesNull)
{
    CMemDataObject stored;
    stored.WriteBool("isNull", false);
    stored.WriteString("type", CTestCircle::kTypeId);  // no content at all
    ITestShape* target = nullptr;
    // The type is registered, so only the missing content makes this fail; the caller must not be
    // left with a half-read object.
    EXPECT_FALSE(TRuntimeDeSerializer<ITestShape>(&target).DeSerialize(stored));
    EXPECT_EQ(nullptr, target);
}

}  // namespace
