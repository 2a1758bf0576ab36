/*
 * Checks undo and redo over snapshots of a small document. The history calls the document's
 * Serialize to record a state and its DeSerialize to restore one, either completely or with just
 * the changed values. The tests change fields, save, move between snapshots and then compare the
 * fields, the listener counts and the labels of the values the reader was handed. Saving an
 * unchanged state stores nothing, and saves or clears requested during a restore have no effect.
 */
#include "core/HistoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/IncrementalMemDataObject.h"
#include "core/NamedAttributes.h"
#include "tests/core/SerializationTestSupport.h"

using namespace Tarsk::Serialization;
using SerializationTest::TakeText;

namespace
{

// A small document: two numbers, a title and a nested position. Its reader follows the reader
// conventions and records what it was handed.
class CDocument : public virtual ISerializable
{
public:
    int32_t a = 0;
    int32_t b = 0;
    std::string title;
    int32_t x = 0;
    int32_t y = 0;
    bool withTitle = true;  // an optional value, left out when false

    // Set by the fixture so that the reader can ask, in the middle of a read, whether a restore is
    // running.
    IHistoryManager* history = nullptr;
    // Runs at the end of a read, while the restore is still under way, so a test can call back
    // into the history from there.
    std::function<void()> onRead;
    // Labels of the values found by the latest read, in reading order.
    std::vector<std::string> seen;
    bool lastIncremental = false;
    bool restoringDuringRead = false;
    // Mutable because Serialize is const and still has to record the context value it saw.
    mutable std::string savedContext;
    int32_t reads = 0;

    bool Serialize(IWriteDataStream& s) const override
    {
        // The stream may have no context and the context may lack the value; both end up as empty
        // text.
        const char* context = s.GetContext() ? s.GetContext()->GetValue(kApplicativeContext) : nullptr;
        savedContext = context ? context : "";
        bool ok = s.WriteInt("a", a) && s.WriteInt("b", b);
        // The write stands left of the && so that it happens even if a number failed before it.
        if (withTitle)
            ok = s.WriteString("title", title.c_str()) && ok;
        // Presents the position as an object of its own. It refers to the document instead of
        // copying it, so it is good only during this call.
        struct CPos : public virtual ISerialize
        {
            const CDocument& d;
            explicit CPos(const CDocument& doc) : d(doc) {}
            bool Serialize(IWriteDataStream& p) const override { return p.WriteInt("x", d.x) && p.WriteInt("y", d.y); }
        };
        return s.WriteObject("pos", CPos(*this)) && ok;
    }

    // A value missing from a complete stream is reset and makes the read fail. In an incremental
    // stream a missing value means unchanged, so the field keeps its content and the read still
    // succeeds.
    bool DeSerialize(const IReadDataStream& s) override
    {
        ++reads;
        seen.clear();
        lastIncremental = s.IsIncremental();
        restoringDuringRead = history && history->IsRestoring();
        // Both are read even when the first fails.
        const bool readA = ReadInt(s, "a", a, "a");
        const bool readB = ReadInt(s, "b", b, "b");
        bool ok = readA && readB;
        char* text = nullptr;
        if (s.ReadString("title", text))
        {
            title = TakeText(text);
            seen.push_back("title");
        }
        else if (!s.IsIncremental())
        {
            title.clear();
            ok = false;
        }
        struct CPos : public virtual IDeSerialize
        {
            CDocument& d;
            explicit CPos(CDocument& doc) : d(doc) {}
            bool DeSerialize(const IReadDataStream& p) override
            {
                // Both reads finish before the && so that y is handled even when x is missing.
                const bool readX = d.ReadInt(p, "x", d.x, "pos.x");
                const bool readY = d.ReadInt(p, "y", d.y, "pos.y");
                return readX && readY;
            }
        } pos(*this);
        if (!s.ReadObject("pos", pos) && !s.IsIncremental())
        {
            x = y = 0;
            ok = false;
        }
        if (onRead)
            onRead();
        return ok;
    }

    // The label goes into seen and tells nested values apart, as in "pos.x", while the name is the
    // key within the current level.
    bool ReadInt(const IReadDataStream& s, const char* name, int32_t& value, const char* label)
    {
        if (s.ReadInt(name, value))
        {
            seen.push_back(label);
            return true;
        }
        if (s.IsIncremental())
            return true;
        value = 0;
        return false;
    }
};

struct CCounter : public virtual Tarsk::Core::ICommand
{
    int32_t count = 0;
    void Execute() override { ++count; }
};

class HistoryManagerTest : public ::testing::Test
{
protected:
    // doc is declared before history, so it already exists when its address is passed here and is
    // destroyed after the history.
    HistoryManagerTest() : history(&doc)
    {
        doc.history = &history;
        history.GetUndoStateChangedEvent().AddListener(undoChanged);
        history.GetRedoStateChangedEvent().AddListener(redoChanged);
        history.GetStateSavedEvent().AddListener(saved);
    }

    // The listeners outlive the history, whose tear-down still notifies them.
    CDocument doc;
    CCounter undoChanged;
    CCounter redoChanged;
    CCounter saved;
    CIncrementalHistoryManager history;
};

// The first save stores a snapshot and the second finds an equal state, so both counts stay at 1.
// A single snapshot leaves nothing to go back to, hence no undo event.
TEST_F(HistoryManagerTest, SavingAnUnchangedStateStoresNothing)
{
    history.SaveState();
    history.SaveState();
    EXPECT_EQ(1, history.GetCount());
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(1, saved.count);
    EXPECT_EQ(0, undoChanged.count);
    EXPECT_EQ("Undo", doc.savedContext);
}

// The events follow changes of CanUndo and CanRedo. The second save turns undo on (1), Undo turns
// it off (2) and redo on (1), and Redo flips both again (3 and 2).
TEST_F(HistoryManagerTest, UndoAndRedoMoveBetweenSnapshots)
{
    doc.a = 1;
    history.SaveState();
    doc.a = 2;
    doc.title = "changed";
    history.SaveState();
    EXPECT_TRUE(history.CanUndo());
    EXPECT_EQ(1, undoChanged.count);

    history.Undo();
    EXPECT_EQ(1, doc.a);
    EXPECT_EQ("", doc.title);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(history.CanRedo());
    EXPECT_EQ(2, undoChanged.count);
    EXPECT_EQ(1, redoChanged.count);
    EXPECT_TRUE(doc.restoringDuringRead);
    EXPECT_FALSE(history.IsRestoring());

    history.Redo();
    EXPECT_EQ(2, doc.a);
    EXPECT_EQ("changed", doc.title);
    EXPECT_TRUE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(3, undoChanged.count);
    EXPECT_EQ(2, redoChanged.count);

    // Past the end nothing happens.
    const int32_t reads = doc.reads;
    history.Redo();
    EXPECT_EQ(reads, doc.reads);
}

TEST_F(HistoryManagerTest, SavingAfterUndoDropsRedoOnlyWhenChanged)
{
    history.SaveState();
    doc.a = 5;
    history.SaveState();
    history.Undo();
    ASSERT_TRUE(history.CanRedo());
    const int32_t redoBefore = redoChanged.count;

    history.SaveState();  // state equals the current snapshot
    EXPECT_TRUE(history.CanRedo());
    EXPECT_EQ(redoBefore, redoChanged.count);

    // A real change after an undo replaces the redo branch. The snapshot with a = 5 is dropped and
    // the new one, with a = 0 and b = 7, is based on the first, so the count remains 2.
    doc.b = 7;
    history.SaveState();
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(redoBefore + 1, redoChanged.count);
    EXPECT_EQ(2, history.GetCount());
    EXPECT_EQ(history.GetSnapshot(0), history.GetSnapshot(1)->GetBase());
}

// Of the values 1, 2 and 3 the oldest is dropped. The snapshot holding 2 becomes the first and
// must no longer refer to its dropped base, so a single undo reaches 2 and goes no further.
TEST_F(HistoryManagerTest, DepthLimitKeepsTheNewestSnapshots)
{
    history.SetMaxDepth(2);
    for (int32_t value : {1, 2, 3})
    {
        doc.a = value;
        history.SaveState();
    }
    EXPECT_EQ(2, history.GetCount());
    EXPECT_EQ(nullptr, history.GetSnapshot(0)->GetBase());
    history.Undo();
    EXPECT_EQ(2, doc.a);
    EXPECT_FALSE(history.CanUndo());
}

TEST_F(HistoryManagerTest, DepthZeroRecordsNothingAndDepthOneNeverUndoes)
{
    history.SetMaxDepth(0);
    history.SaveState();
    EXPECT_EQ(0, history.GetCount());

    // With depth 1 each save replaces the only snapshot, so undo never becomes possible and its
    // event stays silent.
    history.SetMaxDepth(1);
    for (int32_t value : {1, 2, 3})
    {
        doc.a = value;
        history.SaveState();
        EXPECT_EQ(1, history.GetCount());
        EXPECT_FALSE(history.CanUndo());
    }
    EXPECT_EQ(0, undoChanged.count);
}

TEST_F(HistoryManagerTest, IncrementalRestoreHandsOnlyTheChangedValue)
{
    doc.a = 1;
    doc.b = 2;
    doc.title = "t";
    doc.x = 3;
    history.SaveState();
    doc.b = 20;
    history.SaveState();

    // Only b differs between the two snapshots, so the reader is handed b alone. The other fields
    // keep what they hold, which gives the right state only as long as the document matched the
    // snapshot it came from.
    history.SetIncremental(true);
    history.Undo();
    EXPECT_TRUE(doc.lastIncremental);
    EXPECT_EQ((std::vector<std::string>{"b"}), doc.seen);
    EXPECT_EQ(2, doc.b);
    EXPECT_EQ(1, doc.a);
    EXPECT_EQ("t", doc.title);

    // A change inside the nested object reaches the reader as that one nested value.
    history.Redo();
    EXPECT_EQ(20, doc.b);
    doc.y = 9;
    history.SaveState();
    history.Undo();
    EXPECT_EQ((std::vector<std::string>{"pos.y"}), doc.seen);
    EXPECT_EQ(0, doc.y);
    EXPECT_EQ(3, doc.x);

    // A complete restore hands over all five values, although again only b differs between the
    // snapshots.
    history.SetIncremental(false);
    history.Undo();
    EXPECT_FALSE(doc.lastIncremental);
    EXPECT_EQ(5u, doc.seen.size());  // a, b, title, pos.x, pos.y
    EXPECT_EQ(2, doc.b);
}

TEST_F(HistoryManagerTest, LosingAnOptionalValueIsAStep)
{
    doc.title = "present";
    history.SaveState();
    // No written value differs from the first snapshot; the title is merely absent, and that has
    // to count as a change.
    doc.withTitle = false;
    history.SaveState();
    EXPECT_EQ(2, history.GetCount());
    EXPECT_TRUE(history.CanUndo());
}

TEST_F(HistoryManagerTest, RewritingTheCurrentSnapshotKeepsRedoCorrect)
{
    history.SetIncremental(true);
    doc.x = 1;
    doc.y = 1;
    history.SaveState();
    doc.x = 2;
    history.SaveState();
    history.Undo();
    EXPECT_EQ(1, doc.x);

    // The current (first) snapshot is rewritten in place; its nested level is a new object.
    doc.a = 4;
    history.UpdateCurrentState();
    EXPECT_EQ(2, history.GetCount());
    EXPECT_TRUE(history.CanRedo());

    // The later snapshot still holds a = 0, so this step must take back the rewritten 4 as well as
    // set x to 2, and y must not be reset on the way.
    history.Redo();
    EXPECT_EQ(2, doc.x);
    EXPECT_EQ(1, doc.y);
    EXPECT_EQ(0, doc.a);
}

TEST_F(HistoryManagerTest, ClearHistoryNotifiesOnlyWhatChanged)
{
    history.ClearHistory();
    EXPECT_EQ(0, undoChanged.count + redoChanged.count);

    history.SaveState();
    doc.a = 1;
    history.SaveState();
    doc.a = 2;
    history.SaveState();
    // Three saves and one undo leave steps in both directions, so clearing ends both and each
    // event fires once. Index -1 stands for no current snapshot.
    history.Undo();
    const int32_t undoBefore = undoChanged.count;
    const int32_t redoBefore = redoChanged.count;
    history.ClearHistory();
    EXPECT_EQ(0, history.GetCount());
    EXPECT_EQ(-1, history.GetCurrentIndex());
    EXPECT_EQ(undoBefore + 1, undoChanged.count);
    EXPECT_EQ(redoBefore + 1, redoChanged.count);
}

TEST_F(HistoryManagerTest, ChangesRequestedDuringARestoreAreIgnored)
{
    history.SaveState();
    doc.a = 1;
    history.SaveState();
    // If these calls took effect, the save would cut off the redo snapshot and the clear would
    // remove the snapshots while one of them is being restored.
    doc.onRead = [this] {
        doc.b = 99;
        history.SaveState();
        history.ClearHistory();
    };
    history.Undo();
    EXPECT_EQ(2, history.GetCount());
    EXPECT_TRUE(history.CanRedo());
}

// With no document to read or write, each call must return without touching the null pointer.
TEST(HistoryManagerWithoutContextTest, DoesNothing)
{
    CIncrementalHistoryManager history(nullptr);
    history.SaveState();
    history.UpdateCurrentState();
    history.Undo();
    history.Redo();
    EXPECT_EQ(0, history.GetCount());
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
}

}  // namespace
