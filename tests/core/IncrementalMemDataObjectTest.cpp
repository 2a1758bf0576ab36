/*
 * Checks snapshots that share equal values with the snapshot they are based on, and the
 * differences taken between two such snapshots. A value written to a snapshot with a base is
 * compared with the base's record of that name: an equal one is shared and its count rises, any
 * other gets its own record. GetDifferences collects the records that differ and marks the result
 * incremental if something was left out, so a reader keeps the fields it is not handed. The tests
 * compare record pointers, because equal values alone would not prove sharing.
 */
#include "core/IncrementalMemDataObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "core/DataBuffer.h"
#include "core/NamedAttributes.h"
#include "tests/core/SerializationTestSupport.h"

using namespace Tarsk::Serialization;
using SerializationTest::TakeText;

namespace
{

using CSnapshot = CIncrementalMemDataObject;

// A writer from a lambda.
struct CWriter : public virtual ISerialize
{
    std::function<bool(IWriteDataStream&)> write;
    explicit CWriter(std::function<bool(IWriteDataStream&)> w) : write(std::move(w)) {}
    bool Serialize(IWriteDataStream& s) const override { return write(s); }
};

// Records which names a reader was handed, following the reader conventions.
struct CState : public virtual IDeSerialize
{
    int32_t a = 0;
    std::string b;
    std::vector<std::string> seen;
    bool incremental = false;
    // A name missing from a complete stream resets its field and fails the read, while in an
    // incremental stream it leaves the field alone and is no failure.
    bool DeSerialize(const IReadDataStream& s) override
    {
        incremental = s.IsIncremental();
        seen.clear();
        bool ok = true;
        int32_t av = 0;
        if (s.ReadInt("a", av))
        {
            a = av;
            seen.push_back("a");
        }
        else if (!s.IsIncremental())
        {
            a = 0;
            ok = false;
        }
        char* text = nullptr;
        if (s.ReadString("b", text))
        {
            b = TakeText(text);
            seen.push_back("b");
        }
        else if (!s.IsIncremental())
        {
            b.clear();
            ok = false;
        }
        return ok;
    }
};

// Writes the same two names that CState reads, so a snapshot filled here is complete for that
// reader.
void WriteAB(CSnapshot& s, int32_t a, const char* b)
{
    s.WriteInt("a", a);
    s.WriteString("b", b);
}

TEST(IncrementalMemDataObjectTest, EqualSnapshotSharesEveryRecord)
{
    CSnapshot s1(nullptr, false, nullptr);
    WriteAB(s1, 1, "x");
    EXPECT_FALSE(s1.IsUnchanged());  // no base

    CSnapshot s2(&s1, false, nullptr);
    WriteAB(s2, 1, "x");
    EXPECT_TRUE(s2.IsUnchanged());
    EXPECT_EQ(s1.GetRecord("a"), s2.GetRecord("a"));
    EXPECT_EQ(s1.GetRecord("b"), s2.GetRecord("b"));
    // The count tells how many snapshots hold the record: s1 and s2 here. When s3 shares "b"
    // below, that record reaches 3.
    EXPECT_EQ(2, s1.GetRecord("a")->count);

    CSnapshot s3(&s1, false, nullptr);
    WriteAB(s3, 2, "x");
    EXPECT_FALSE(s3.IsUnchanged());
    EXPECT_NE(s1.GetRecord("a"), s3.GetRecord("a"));
    EXPECT_EQ(s1.GetRecord("b"), s3.GetRecord("b"));
    EXPECT_EQ(3, s1.GetRecord("b")->count);
}

// The kind counts as well as the value: float 0.5 followed by double 0.5 is a change, because a
// reader that asks for one kind is refused the other. Null text and empty text are also kept
// apart.
TEST(IncrementalMemDataObjectTest, SharingNeedsTheSameKindAndValue)
{
    struct SCase
    {
        const char* name;
        std::function<void(CSnapshot&)> base;
        std::function<void(CSnapshot&)> next;
        bool shared;
    };
    // By ordinary comparison NaN differs even from itself. It must still be shared here, or a
    // state that contains one would look changed at each save.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const SCase cases[] = {
        {"float equal", [](CSnapshot& s) { s.WriteFloat("v", 0.5f); }, [](CSnapshot& s) { s.WriteFloat("v", 0.5f); },
         true},
        {"float then double", [](CSnapshot& s) { s.WriteFloat("v", 0.5f); },
         [](CSnapshot& s) { s.WriteDouble("v", 0.5); }, false},
        {"int then int64", [](CSnapshot& s) { s.WriteInt("v", 3); }, [](CSnapshot& s) { s.WriteInt64("v", 3); }, false},
        {"empty then null text", [](CSnapshot& s) { s.WriteString("v", ""); },
         [](CSnapshot& s) { s.WriteString("v", nullptr); }, false},
        {"null text twice", [](CSnapshot& s) { s.WriteString("v", nullptr); },
         [](CSnapshot& s) { s.WriteString("v", nullptr); }, true},
        {"same bytes", [](CSnapshot& s) { s.WriteData("v", "ab", 2); }, [](CSnapshot& s) { s.WriteData("v", "ab", 2); },
         true},
        {"shorter bytes", [](CSnapshot& s) { s.WriteData("v", "ab", 2); },
         [](CSnapshot& s) { s.WriteData("v", "ab", 1); }, false},
        {"bool", [](CSnapshot& s) { s.WriteBool("v", true); }, [](CSnapshot& s) { s.WriteBool("v", true); }, true},
        {"nan", [&](CSnapshot& s) { s.WriteDouble("v", nan); }, [&](CSnapshot& s) { s.WriteDouble("v", nan); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSnapshot base(nullptr, false, nullptr);
        c.base(base);
        CSnapshot next(&base, false, nullptr);
        c.next(next);
        // Each snapshot holds the single value "v", so being unchanged and sharing its record must
        // give the same answer.
        EXPECT_EQ(c.shared, next.IsUnchanged());
        EXPECT_EQ(c.shared, base.GetRecord("v") == next.GetRecord("v"));
    }
}

TEST(IncrementalMemDataObjectTest, LeavingOutABaseValueIsAChange)
{
    CSnapshot s1(nullptr, false, nullptr);
    WriteAB(s1, 1, "x");
    CSnapshot s2(&s1, false, nullptr);
    // The one value written equals its base and is shared. Only the check for names left out can
    // reveal the change.
    s2.WriteInt("a", 1);
    EXPECT_FALSE(s2.IsUnchanged());
}

TEST(IncrementalMemDataObjectTest, DifferencesHoldOnlyWhatChanged)
{
    CSnapshot s1(nullptr, false, nullptr);
    WriteAB(s1, 1, "x");
    CSnapshot s2(&s1, false, nullptr);
    WriteAB(s2, 2, "x");

    CSnapshot diff;
    // The result is what a reader in state s1 needs to reach s2, so the values come from s2: a is
    // 2 and b is left out.
    ASSERT_TRUE(s1.GetDifferences(s2, diff));
    EXPECT_TRUE(diff.IsIncremental());
    EXPECT_EQ(1, diff.GetCount());
    EXPECT_EQ(s2.GetRecord("a"), diff.GetRecord("a"));  // shared, not copied

    CState state;
    // This text occurs in neither snapshot, so finding it again afterwards proves that the reader
    // left b alone.
    state.a = 1;
    state.b = "kept";
    EXPECT_TRUE(state.DeSerialize(diff));
    EXPECT_EQ(2, state.a);
    EXPECT_EQ("kept", state.b);
    EXPECT_EQ((std::vector<std::string>{"a"}), state.seen);

    // The other direction works from the derived snapshot too.
    CSnapshot back;
    ASSERT_TRUE(s2.GetDifferences(s1, back));
    int32_t a = 0;
    EXPECT_TRUE(back.ReadInt("a", a));
    EXPECT_EQ(1, a);
    EXPECT_FALSE(back.HasValue("b"));

    // Everything changed: the difference is complete.
    CSnapshot s3(&s2, false, nullptr);
    WriteAB(s3, 3, "y");
    CSnapshot all;
    // Nothing was left out, so the result is not marked incremental and a reader would treat an
    // absent name as a missing value.
    ASSERT_TRUE(s2.GetDifferences(s3, all));
    EXPECT_FALSE(all.IsIncremental());
    EXPECT_EQ(2, all.GetCount());

    // Snapshots that are not base and derived give no difference.
    CSnapshot untouched;
    // s3 is based on s2, which puts s1 two steps away. The call fails and leaves its target empty.
    EXPECT_FALSE(s1.GetDifferences(s3, untouched));
    EXPECT_EQ(0, untouched.GetCount());
}

// Both lambdas capture by value, because the writer is returned and runs after the parameters x
// and y are gone.
CWriter NestedWriter(int32_t x, int32_t y)
{
    return CWriter([=](IWriteDataStream& s) {
        return s.WriteInt("top", 0) && s.WriteObject("inner", CWriter([=](IWriteDataStream& n) {
                   return n.WriteInt("x", x) && n.WriteInt("y", y);
               }));
    });
}

TEST(IncrementalMemDataObjectTest, NestedObjectsAreSharedWholeOrPartly)
{
    CSnapshot s1(nullptr, false, nullptr);
    ASSERT_TRUE(NestedWriter(1, 1).Serialize(s1));

    // An equal nested object is shared as one record, just like a plain value.
    CSnapshot s2(&s1, false, nullptr);
    ASSERT_TRUE(NestedWriter(1, 1).Serialize(s2));
    EXPECT_TRUE(s2.IsUnchanged());
    EXPECT_EQ(s1.GetRecord("inner"), s2.GetRecord("inner"));

    // Only x changes, from 1 to 2. The outer level needs a new record for "inner", but the new
    // nested object is based on the old one and goes on sharing y.
    CSnapshot s3(&s2, false, nullptr);
    ASSERT_TRUE(NestedWriter(2, 1).Serialize(s3));
    EXPECT_FALSE(s3.IsUnchanged());
    ASSERT_NE(s2.GetRecord("inner"), s3.GetRecord("inner"));
    const CSnapshot* inner2 = s2.GetRecord("inner")->holder->GetObject();
    const CSnapshot* inner3 = s3.GetRecord("inner")->holder->GetObject();
    ASSERT_NE(nullptr, inner3);
    // A stored nested level is complete even though it shares records; only a difference is
    // incremental.
    EXPECT_FALSE(inner3->IsIncremental());
    EXPECT_EQ(inner2, inner3->GetBase());
    EXPECT_EQ(inner2->GetRecord("y"), inner3->GetRecord("y"));
    EXPECT_NE(inner2->GetRecord("x"), inner3->GetRecord("x"));

    // The difference nests: the outer level and the inner level each left something out.
    CSnapshot diff;
    ASSERT_TRUE(s2.GetDifferences(s3, diff));
    EXPECT_TRUE(diff.IsIncremental());
    EXPECT_FALSE(diff.HasValue("top"));
    const CSnapshot* innerDiff = diff.GetRecord("inner")->holder->GetObject();
    ASSERT_NE(nullptr, innerDiff);
    EXPECT_TRUE(innerDiff->IsIncremental());
    EXPECT_EQ(1, innerDiff->GetCount());
    int32_t x = 0;
    EXPECT_TRUE(innerDiff->ReadInt("x", x));
    EXPECT_EQ(2, x);
}

TEST(IncrementalMemDataObjectTest, NestedDifferenceSurvivesARewrittenBase)
{
    // s2's nested level is based on s1's. s1 is then rewritten in place (as the undo history does
    // for its current snapshot), so that base is gone; the difference must still carry s2's
    // nested values rather than an empty level that would read as "reset everything".
    CSnapshot s1(nullptr, false, nullptr);
    ASSERT_TRUE(NestedWriter(1, 1).Serialize(s1));
    CSnapshot s2(&s1, false, nullptr);
    ASSERT_TRUE(NestedWriter(2, 1).Serialize(s2));

    s1.Clear();
    s1.ResetUnchanged();
    ASSERT_TRUE(NestedWriter(1, 1).Serialize(s1));

    CSnapshot diff;
    ASSERT_TRUE(s1.GetDifferences(s2, diff));
    const CSnapshot* inner = diff.GetRecord("inner")->holder->GetObject();
    ASSERT_NE(nullptr, inner);
    int32_t x = 0, y = 0;
    EXPECT_TRUE(inner->ReadInt("x", x));
    // y is 1 in both states and is handed over all the same, because the nested level can no
    // longer be compared with the one it was based on.
    EXPECT_TRUE(inner->ReadInt("y", y));
    EXPECT_EQ(2, x);
    EXPECT_EQ(1, y);
}

TEST(IncrementalMemDataObjectTest, SharedValuesOutliveTheSnapshotThatMadeThem)
{
    auto s1 = std::make_unique<CSnapshot>(nullptr, false, nullptr);
    WriteAB(*s1, 1, "x");
    CSnapshot s2(s1.get(), false, nullptr);
    WriteAB(s2, 1, "x");
    // The base has to be released before s1 is destroyed, or s2 would keep a pointer to a dead
    // object. The shared records live on through their counts, which fall from 2 to 1.
    s2.SetBase(nullptr);
    s1.reset();

    EXPECT_EQ(1, s2.GetRecord("a")->count);
    CState state;
    EXPECT_TRUE(state.DeSerialize(s2));
    EXPECT_EQ(1, state.a);
    EXPECT_EQ("x", state.b);
}

TEST(IncrementalMemDataObjectTest, ReadsFailOnAbsentNamesAndOtherKinds)
{
    Tarsk::Containers::CNamedAttributes context;
    CSnapshot s(nullptr, false, &context);
    s.WriteDouble("d", 1.5);
    EXPECT_EQ(&context, s.GetContext());

    // 1.5 would fit a float exactly, but a read does not convert between kinds. The 7 shows that a
    // refused read leaves the caller's variable untouched.
    float f = 7.f;
    EXPECT_FALSE(s.ReadFloat("d", f));
    EXPECT_EQ(7.f, f);

    // 32-bit data: an absent name leaves the size, a value of another kind sets it to 0.
    void* data = nullptr;
    int32_t size = 5;
    EXPECT_FALSE(s.ReadData("absent", data, size));
    EXPECT_EQ(5, size);
    EXPECT_FALSE(s.ReadData("d", data, size));
    EXPECT_EQ(0, size);

    EXPECT_FALSE(s.WriteInt(nullptr, 1));
    EXPECT_FALSE(s.HasValue(nullptr));
    // Removing an absent name counts as success too, since the name is gone afterwards either way.
    EXPECT_TRUE(s.RemoveValue("absent"));
    EXPECT_TRUE(s.RemoveValue("d"));
    EXPECT_FALSE(s.HasValue("d"));

    // A failing object writer stores nothing.
    EXPECT_FALSE(s.WriteObject("o", CWriter([](IWriteDataStream&) { return false; })));
    EXPECT_FALSE(s.HasValue("o"));
}

}  // namespace
