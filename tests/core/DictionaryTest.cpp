/*
 * Checks the dictionary of named objects: which additions it refuses, what its added and removed
 * events see, who destroys an object and how its iterators walk. The fixture registers one
 * listener for each event, and the listeners and the tracked objects write to one shared log, so
 * the order of notification and destruction can be compared as a list of strings. Tests that care
 * about a later step clear the log after their setup additions. Where the order of entries is the
 * map's own, the checks compare sets or neighbouring log lines.
 */
#include "core/Dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Command.h"

using namespace Tarsk::Runtime;
using Tarsk::Core::TArgCommand;
using Entry = IConstDynamicObjectsDictionary::Entry;

namespace
{

// A dynamic object that reports its destruction.
class CTracked : public CDynamicObject
{
public:
    explicit CTracked(std::vector<std::string>* log, const char* tag) : m_pLog(log), m_tag(tag) {}
    // Writes through a raw pointer, so the log has to outlive the object, including an object that
    // dies when its dictionary is emptied.
    ~CTracked() override { m_pLog->push_back("destroyed " + m_tag); }
    const std::string& GetTag() const { return m_tag; }

private:
    std::vector<std::string>* m_pLog;
    std::string m_tag;
};

// Records each notification and what Find answers for the entry's name at that moment.
class CListener
{
public:
    CListener(CDynamicObjectsDictionary& dict, std::vector<std::string>& log, const char* event)
        : m_dict(dict), m_log(log), m_event(event), m_command(this, &CListener::OnEntry)
    {
    }

    void OnEntry(Entry& entry)
    {
        // Compares with the entry's own object, not just with null: "found" means that a lookup
        // made inside the event gives this very object.
        const bool found = m_dict.Find(entry.name) == entry.object;
        const auto* tracked = dynamic_cast<CTracked*>(entry.object);
        m_log.push_back(m_event + " '" + entry.name + "' " + (tracked ? tracked->GetTag() : "?") +
                        (found ? " found" : " missing"));
        // Re-enters the dictionary from inside its own event. The log line has to be written
        // before this, because Remove may destroy the object whose tag it reads.
        if (m_bRemoveDuringNotification)
            m_dict.Remove(entry.name);
    }

    CDynamicObjectsDictionary& m_dict;
    std::vector<std::string>& m_log;
    std::string m_event;
    TArgCommand<CListener, Entry&> m_command;
    bool m_bRemoveDuringNotification = false;
};

class DictionaryTest : public ::testing::Test
{
protected:
    DictionaryTest()
    {
        m_dict.GetAddedEventProvider()->AddListener(m_added.m_command);
        m_dict.GetRemovedEventProvider()->AddListener(m_removed.m_command);
    }

    ~DictionaryTest() override
    {
        // The listeners die before the dictionary, which still notifies while it empties itself.
        m_dict.GetAddedEventProvider()->RemoveAllListeners(&m_added.m_command);
        m_dict.GetRemovedEventProvider()->RemoveAllListeners(&m_removed.m_command);
    }

    CTracked* Make(const char* tag) { return new CTracked(&m_log, tag); }

    // Declaration order matters: members die in reverse, and objects still owned by the dictionary
    // log their destruction when it empties itself, so the log must come before the dictionary.
    // The listeners refer to both and come last.
    std::vector<std::string> m_log;
    CDynamicObjectsDictionary m_dict;
    CListener m_added{m_dict, m_log, "added"};
    CListener m_removed{m_dict, m_log, "removed"};
};

}  // namespace

TEST_F(DictionaryTest, DuplicateNameIsRefusedAndAnOwnedObjectDestroyed)
{
    CTracked* first = Make("first");
    ASSERT_TRUE(m_dict.Add("gain", first, true));
    // Passing true gives the object away even when the name is taken: Add destroys it before
    // returning false, so the caller must not touch it again.
    EXPECT_FALSE(m_dict.Add("gain", Make("owned duplicate"), true));

    // Borrowed, so the refusal leaves it alone. It dies at the end of the test, after the log has
    // been compared, which is why no line for it is expected.
    CTracked borrowed(&m_log, "borrowed duplicate");
    EXPECT_FALSE(m_dict.Add("gain", &borrowed, false));
    EXPECT_FALSE(m_dict.Add("other", nullptr, true));

    EXPECT_EQ(m_dict.Find("gain"), first);
    EXPECT_EQ(m_dict.GetCount(), 1);
    // The exact list also shows that refused additions raise no event.
    EXPECT_EQ(m_log, (std::vector<std::string>{"added 'gain' first found", "destroyed owned duplicate"}));
}

TEST_F(DictionaryTest, FindWorksInsideAddedAndRemovedNotifications)
{
    ASSERT_TRUE(m_dict.Add("a", Make("A"), true));
    m_dict.Remove("a");
    // Removing an unknown name or a null one does nothing: the log below holds no further lines
    // for these two calls.
    m_dict.Remove("a");
    m_dict.Remove(nullptr);
    EXPECT_EQ(m_dict.Find("a"), nullptr);
    EXPECT_EQ(m_log, (std::vector<std::string>{"added 'a' A found", "removed 'a' A found", "destroyed A"}));
}

TEST_F(DictionaryTest, NullNameIsStoredAsTheEmptyName)
{
    CTracked* object = Make("X");
    ASSERT_TRUE(m_dict.Add(nullptr, object, true));
    // Null is turned into the empty name by Add, but not by Find or Remove. The object stored
    // above is therefore reached through "" and survives Remove(nullptr).
    EXPECT_EQ(m_dict.Find(nullptr), nullptr);
    EXPECT_EQ(m_dict.Find(""), object);
    EXPECT_FALSE(m_dict.Add("", Make("Y"), true));
    m_dict.Remove(nullptr);
    EXPECT_EQ(m_dict.Find(""), object);
    m_dict.Remove("");
    EXPECT_EQ(m_dict.Find(""), nullptr);
}

TEST_F(DictionaryTest, DetachKeepsTheObjectAndReportsOwnership)
{
    CTracked* owned = Make("owned");
    // The fixture's dictionary outlives this local, so the borrowed entry has to be detached
    // before the test body ends.
    CTracked borrowed(&m_log, "borrowed");
    ASSERT_TRUE(m_dict.Add("owned", owned, true));
    ASSERT_TRUE(m_dict.Add("borrowed", &borrowed, false));
    m_log.clear();

    bool isOwned = false;
    // The removed event is still raised, but the object is handed over instead of destroyed. The
    // flag comes back true, so the caller now has to delete it, which the unique_ptr does.
    std::unique_ptr<IDynamicObject> detached(m_dict.Detach("owned", isOwned));
    EXPECT_EQ(detached.get(), owned);
    EXPECT_TRUE(isOwned);
    EXPECT_EQ(m_dict.Detach("borrowed", isOwned), &borrowed);
    EXPECT_FALSE(isOwned);

    // Set to true beforehand so that a failed Detach can be seen to leave the flag as it was.
    isOwned = true;
    EXPECT_EQ(m_dict.Detach("unknown", isOwned), nullptr);
    EXPECT_EQ(m_dict.Detach(nullptr, isOwned), nullptr);
    EXPECT_TRUE(isOwned);

    EXPECT_EQ(m_dict.GetCount(), 0);
    EXPECT_EQ(m_log,
              (std::vector<std::string>{"removed 'owned' owned found", "removed 'borrowed' borrowed found"}));
    EXPECT_EQ(owned->GetTag(), "owned");
}

TEST_F(DictionaryTest, RemoveAllNotifiesEachEntryBeforeDestroyingIt)
{
    m_dict.RemoveAll();
    EXPECT_TRUE(m_log.empty());

    CTracked borrowed(&m_log, "B");
    ASSERT_TRUE(m_dict.Add("a", Make("A"), true));
    ASSERT_TRUE(m_dict.Add("b", &borrowed, false));
    ASSERT_TRUE(m_dict.Add("c", Make("C"), true));
    // Drops the three "added" lines, leaving just what RemoveAll writes.
    m_log.clear();

    m_dict.RemoveAll();
    EXPECT_EQ(m_dict.GetCount(), 0);
    // Map order is the map's own: check each entry's own sequence.
    const std::multiset<std::string> events(m_log.begin(), m_log.end());
    // Three removals but two destructions, since "b" is borrowed.
    EXPECT_EQ(events, (std::multiset<std::string>{"removed 'a' A found", "destroyed A", "removed 'b' B found",
                                                  "removed 'c' C found", "destroyed C"}));
    for (size_t i = 0; i < m_log.size(); ++i)
    {
        if (m_log[i].rfind("destroyed ", 0) == 0)
        {
            // Guards the subtraction below: i is unsigned, so i - 1 would wrap round at 0.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(m_log[i - 1].substr(0, 8), "removed ");
        }
    }
}

TEST_F(DictionaryTest, ListenerRemovingTheEntryBeingRemovedIsSafe)
{
    ASSERT_TRUE(m_dict.Add("a", Make("A"), true));
    ASSERT_TRUE(m_dict.Add("b", Make("B"), true));
    m_log.clear();
    m_removed.m_bRemoveDuringNotification = true;

    m_dict.Remove("a");
    // One "removed" line although Remove ran twice: the listener is still running when it calls
    // Remove again, and it is not notified a second time. The outer call then has to cope with an
    // entry that is already gone and must not destroy the object again.
    EXPECT_EQ(m_log, (std::vector<std::string>{"removed 'a' A found", "destroyed A"}));

    m_log.clear();
    bool owned = false;
    EXPECT_EQ(m_dict.Detach("b", owned), nullptr);  // the listener removed it first
    EXPECT_EQ(m_log, (std::vector<std::string>{"removed 'b' B found", "destroyed B"}));
    EXPECT_EQ(m_dict.GetCount(), 0);
}

// A listener that adds entries while one is being removed makes the table grow under the removal: the
// right entry still goes, and every added one stays findable.
TEST_F(DictionaryTest, ListenerAddingEntriesDuringARemovalIsSafe)
{
    ASSERT_TRUE(m_dict.Add("gone", Make("G"), true));
    ASSERT_TRUE(m_dict.Add("kept", Make("K"), true));
    struct CFiller
    {
        CDynamicObjectsDictionary& dict;
        std::vector<std::string>& log;
        void OnRemoved(Entry&)
        {
            for (int i = 0; i < 200; ++i)
                dict.Add(("filler" + std::to_string(i)).c_str(), new CTracked(&log, "F"), true);
        }
    } filler{m_dict, m_log};
    TArgCommand<CFiller, Entry&> fill(&filler, &CFiller::OnRemoved);
    m_dict.GetRemovedEventProvider()->AddListener(fill);
    m_dict.Remove("gone");
    // The command lives on this stack, while the fixture's dictionary empties itself later and
    // notifies as it does so. Left registered, the command would be called after its death.
    m_dict.GetRemovedEventProvider()->RemoveAllListeners(&fill);
    EXPECT_EQ(m_dict.Find("gone"), nullptr);
    EXPECT_NE(m_dict.Find("kept"), nullptr);
    EXPECT_NE(m_dict.Find("filler0"), nullptr);
    EXPECT_NE(m_dict.Find("filler199"), nullptr);
    // "kept" and the 200 fillers remain, and "gone" is not counted.
    EXPECT_EQ(m_dict.GetCount(), 201);
    // Searched for rather than compared as a whole, since the additions write their own lines to
    // the same log.
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "destroyed G"), m_log.end());
}

TEST_F(DictionaryTest, DestructionRemovesEverything)
{
    std::vector<std::string> log;
    // A dictionary of its own, because the fixture's is destroyed after the test body, too late to
    // be checked. The listener stays registered and alive through reset(), so it hears the
    // removal.
    auto dict = std::make_unique<CDynamicObjectsDictionary>();
    CListener removed(*dict, log, "removed");
    dict->GetRemovedEventProvider()->AddListener(removed.m_command);
    ASSERT_TRUE(dict->Add("x", new CTracked(&log, "X"), true));
    dict.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"removed 'x' X found", "destroyed X"}));
}

TEST_F(DictionaryTest, IteratorsWalkEveryEntry)
{
    // The caller owns the iterators the dictionary creates. On an empty dictionary both First and
    // Next return false and the iterator stays done.
    std::unique_ptr<Tarsk::Containers::IIterator<IDynamicObject>> empty(m_dict.CreateIterator());
    EXPECT_FALSE(empty->First());
    EXPECT_TRUE(empty->IsDone());
    EXPECT_FALSE(empty->Next());
    EXPECT_TRUE(empty->IsDone());

    CTracked* a = Make("A");
    CTracked* b = Make("B");
    ASSERT_TRUE(m_dict.Add("a", a, true));
    ASSERT_TRUE(m_dict.Add("b", b, true));

    std::set<IDynamicObject*> objects;
    std::unique_ptr<Tarsk::Containers::IIterator<IDynamicObject>> it(m_dict.CreateIterator());
    // First and Next return whether there is a current entry, so GetCurrent is reached only after
    // a true result.
    for (bool ok = it->First(); ok; ok = it->Next())
        objects.insert(it->GetCurrent());
    EXPECT_EQ(objects, (std::set<IDynamicObject*>{a, b}));
    EXPECT_FALSE(it->Next());
    EXPECT_TRUE(it->IsDone());

    std::set<const IDynamicObject*> constObjects;
    std::unique_ptr<Tarsk::Containers::IConstIterator<IDynamicObject>> cit(m_dict.CreateConstIterator());
    EXPECT_TRUE(cit->IsDone());  // nothing current before First
    for (bool ok = cit->First(); ok; ok = cit->Next())
        constObjects.insert(cit->GetCurrent());
    EXPECT_EQ(constObjects.size(), 2u);

    std::set<std::string> names;
    std::unique_ptr<Tarsk::Containers::IConstValueIterator<const char*>> nit(m_dict.CreateNamesIterator());
    ASSERT_TRUE(nit->First());
    // Closing in the middle of a walk ends it, and First can start a new one on the same iterator.
    nit->Close();
    EXPECT_TRUE(nit->IsDone());
    for (bool ok = nit->First(); ok; ok = nit->Next())
        names.insert(nit->GetCurrent());
    // Collected as strings, because a set of const char* would compare addresses instead of names.
    EXPECT_EQ(names, (std::set<std::string>{"a", "b"}));
}
