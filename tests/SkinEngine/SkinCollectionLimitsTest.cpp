/*
 * Tests what bounds and changes the number of items in a collection: a listener that sets the
 * count again, the fixed limit, the range given in the markup and a budget shared by a whole
 * model. The first tests drive a collection directly and compare its count with the slots of a
 * small item factory. The later ones parse markup through a fixture whose model factory builds the
 * objects, then look these up by identifier. They also cover clashing identifiers and a count
 * restored from a saved state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SkinEngine/ModelState.h"
#include "SkinEngine/SkinCollection.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "core/MemMessageLog.h"
#include "datamodel/CaptureObjects.h"

namespace
{

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using Strings = std::vector<std::string>;

// Slots that note when one is filled or emptied, and refuse to fill a slot twice.
class CSlots : public virtual ISkinCollectionItemFactory
{
public:
    // Carries no data: a slot counts as filled when its pointer is not null.
    struct CItem : public virtual ISkinCollectionItem
    {
        void Disconnect() override {}
    };

    explicit CSlots(Strings& journal) : m_journal(journal) {}
    int32_t GetCount() const override { return static_cast<int32_t>(m_items.size()); }
    // Growing happens here and shrinking in EndUpdate, so a slot exists before CreateItem fills it
    // and is still there when DestroyItem empties it. Going from 3 to 1 keeps three slots until
    // the end of the update.
    void BeginUpdate(int32_t delta) override
    {
        if (delta > 0)
            m_items.resize(m_items.size() + static_cast<size_t>(delta));
    }
    bool CreateItem(int32_t index, const Containers::CNamedAttributes&) override
    {
        m_journal.push_back("create " + std::to_string(index));
        // Checked before the assignment, which would otherwise replace the earlier item without a
        // trace. The use of at makes an index outside the slots throw.
        EXPECT_EQ(m_items.at(static_cast<size_t>(index)), nullptr) << "slot " << index << " filled twice";
        m_items.at(static_cast<size_t>(index)) = std::make_unique<CItem>();
        return true;
    }
    bool CreateTemplateItem(int32_t index, const Containers::CNamedAttributes& attributes) override
    {
        return CreateItem(index, attributes);
    }
    void DestroyItem(int32_t index) override
    {
        m_journal.push_back("destroy " + std::to_string(index));
        m_items.at(static_cast<size_t>(index)).reset();
    }
    ISkinCollectionItem* GetItem(int32_t index) override { return m_items.at(static_cast<size_t>(index)).get(); }
    // The delta is negative when shrinking, so it is negated before the cast: 4 slots with a delta
    // of -3 leave 1.
    void EndUpdate(int32_t delta) override
    {
        if (delta < 0)
            m_items.resize(m_items.size() - static_cast<size_t>(-delta));
    }
    // Compared with GetCount by the test: a lower number means that some slot was left empty.
    int32_t Filled() const
    {
        int32_t filled = 0;
        for (const auto& item : m_items)
            filled += item ? 1 : 0;
        return filled;
    }

private:
    Strings& m_journal;
    std::vector<std::unique_ptr<CItem>> m_items;
};

// A count-changing listener that sets the count once more, to the value it was made with.
struct CResetter
{
    CResetter(CSkinCollection& collection, int32_t to) : collection(collection), to(to)
    {
        // The listener member has an initialiser of its own, so it is complete before this
        // constructor body runs.
        collection.GetCountChangingEvent()->AddListener(listener);
    }
    // The resetter is declared after the collection and destroyed first, so it has to take its
    // listener out while the collection still exists.
    ~CResetter() { collection.GetCountChangingEvent()->RemoveAllListeners(&listener); }
    void OnChanging(int32_t)
    {
        if (used)
            return;
        // Set before SetCount, because that call can raise the same event and come back here. With
        // the flag set later, the listener would keep calling itself.
        used = true;
        collection.SetCount(to);
    }

    CSkinCollection& collection;
    int32_t to;
    bool used = false;
    Core::TArgCommand<CResetter, int32_t> listener{this, &CResetter::OnChanging};
};

// A listener that sets the count again while the collection changes leaves exactly one item per slot.
TEST(SkinCollectionLimits, ACountSetAgainDuringTheChangeFillsEachSlotOnce)
{
    struct Case
    {
        int32_t from;
        int32_t to;
        int32_t reset;
    };
    // The second setting lands between the two counts (0 to 3, set to 1), beyond the target (0 to
    // 2, set to 5), on the target (3 to 0, set to 0) or back at the start (2 to 5, set to 2). In
    // each case the listener's value is the final one.
    for (const Case& c : {Case{0, 3, 1}, Case{0, 2, 5}, Case{4, 1, 3}, Case{3, 0, 0}, Case{2, 5, 2}})
    {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + ", set to " + std::to_string(c.reset));
        Strings journal;
        CSkinCollection collection("c");
        auto* slots = new CSlots(journal);
        collection.SetItemFactory(slots);
        // Done before the resetter exists, so the starting count does not use up its single reset.
        collection.SetCount(c.from);
        CResetter resetter(collection, c.reset);
        collection.SetCount(c.to);
        EXPECT_EQ(collection.GetCount(), c.reset);
        EXPECT_EQ(slots->GetCount(), c.reset);
        EXPECT_EQ(slots->Filled(), c.reset) << "no slot left empty";
    }
}

TEST(SkinCollectionLimits, ACountAboveTheLimitStopsThereWithAnError)
{
    Strings journal;
    CoreUtilities::CMemMessageLog log;
    CSkinCollection collection("c");
    collection.SetMessageLog(&log);
    auto* slots = new CSlots(journal);
    collection.SetItemFactory(slots);
    // Exactly the limit is accepted without an error, so the one error counted further down
    // belongs to the second call.
    collection.SetCount(CSkinCollection::kMaxCount);
    EXPECT_EQ(log.GetCountOfKind(Core::IMessageLog::kError), 0);
    collection.SetCount(2000000000);
    EXPECT_EQ(collection.GetCount(), CSkinCollection::kMaxCount);
    EXPECT_EQ(slots->GetCount(), CSkinCollection::kMaxCount);
    ASSERT_EQ(log.GetCountOfKind(Core::IMessageLog::kError), 1);
    // The text spells out 4096, so changing kMaxCount means changing this expectation as well.
    EXPECT_STREQ(log.GetRecords()[0].text.GetCString(), "c: cannot hold 2000000000 items, limited to 4096.");
}

class SkinModelCollectionLimits : public ::testing::Test
{
protected:
    SkinModelCollectionLimits()
    {
        for (const char* id : {"a", "b"})
            AddParam(model, id);
    }

    // Static and given its target, because the restore test needs the same parameters in a second
    // model. It returns the parameter so that a test can later check for that very object.
    static DataModel::Objects::CCaptureParam* AddParam(CSkinModel& target, const char* id)
    {
        auto* param = new DataModel::Objects::CCaptureParam;
        param->GetInfo().SetMax(1);
        EXPECT_TRUE(target.ExposeParam(id, param, nullptr, 1));
        return param;
    }

    template <class T>
    T* Find(const char* id)
    {
        return Runtime::QueryInterface<T>(model.GetObjects().Find(id));
    }

    bool Logged(const std::string& text) const
    {
        for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
            if (log.GetRecords()[i].text == text.c_str())
                return true;
        return false;
    }

    // Declared first because the model, parser and factory are given its address. Members are
    // destroyed in reverse order, so the log goes last.
    CoreUtilities::CMemMessageLog log;
    CSkinModel model{nullptr, nullptr, nullptr, &log};
    CSkinParser parser{&log};
    CSkinModelFactory factory{&log, &parser, &model, nullptr};
};

TEST_F(SkinModelCollectionLimits, InitialCountsKeepToTheirRange)
{
    model.GetReferencedIds().Add("*");
    ASSERT_TRUE(parser.ParseString(R"(<MODEL>
        <COLLECTION id="big" count="10" max_count="4"><PARAM_LINK id="$item_id$" from="a" to="b"/></COLLECTION>
        <COLLECTION id="small" count="0" min_count="2"><PARAM_LINK id="$item_id$" from="a" to="b"/></COLLECTION>
        </MODEL>)"));
    // The count of 10 is cut to max_count 4, and the count of 0 is raised to min_count 2.
    EXPECT_EQ(Find<DataModel::ICollection>("big")->GetCount(), 4);
    EXPECT_EQ(Find<DataModel::ICollection>("small")->GetCount(), 2);
}

// "$item_id$" in the content names each item's objects; they live in the enclosing model with their item.
TEST_F(SkinModelCollectionLimits, ItemObjectsAreNamedAfterTheirItem)
{
    model.GetReferencedIds().Add("*");
    ASSERT_TRUE(parser.ParseString(R"(<MODEL><COLLECTION id="c" count="3">
        <PARAM id="$item_id$.gain" max="2" default="1.5"/></COLLECTION></MODEL>)"));
    auto* gain = Find<DataModel::IConstCaptureParam>("c[2].gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->GetValue(), 1.5);
    EXPECT_EQ(model.GetObjects().Find("c[].gain"), nullptr) << "no template item after the build";
    // Going from 3 to 2 items removes the highest index: c[2] goes with its objects, c[0] and c[1]
    // stay.
    Find<DataModel::ICollection>("c")->SetCount(2);
    EXPECT_EQ(model.GetObjects().Find("c[2].gain"), nullptr);
    EXPECT_NE(model.GetObjects().Find("c[1].gain"), nullptr);
}

// A FOREACH whose sources all fail to resolve has nothing to follow.
TEST_F(SkinModelCollectionLimits, UnresolvedSourcesLeaveAForEachEmpty)
{
    model.GetReferencedIds().Add("*");
    // The list is split at the semicolon and its two names fail differently: x does not exist,
    // while a is a parameter and no collection. The parse reports failure, yet f and its count
    // parameter are still there to be examined.
    EXPECT_FALSE(parser.ParseString(R"(<MODEL><FOREACH id="f" collection_id="x;a">
        <PARAM_LINK id="$item_id$" from="a" to="b" mode="diff"/></FOREACH></MODEL>)"));
    EXPECT_TRUE(Logged("x: Unknown identifier (object does not exist)."));
    EXPECT_TRUE(Logged("a: Unknown read only collection identifier (wrong object type)."));
    auto* count = Find<DataModel::IConstCaptureParam>("f.count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetValue(), 0.0);
    EXPECT_EQ(model.GetObjects().Find("f[0].mode"), nullptr);
}

// Written through "c.count", a huge count stops at the limit with an error in the model's log.
TEST_F(SkinModelCollectionLimits, AHugeCountWrittenToTheCountParameterStopsAtTheLimit)
{
    model.GetReferencedIds().Add("*");
    ASSERT_TRUE(parser.ParseString(R"(<MODEL><COLLECTION id="c"><PARAM_LINK from="a" to="b"/></COLLECTION></MODEL>)"));
    auto* count = Find<DataModel::ICaptureParam>("c.count");
    ASSERT_NE(count, nullptr);
    // The write reaches the collection itself, so it meets the same limit and the same message as
    // a direct SetCount.
    count->SetValue(2000000000);
    EXPECT_EQ(Find<DataModel::ICollection>("c")->GetCount(), CSkinCollection::kMaxCount);
    EXPECT_TRUE(Logged("c: cannot hold 2000000000 items, limited to 4096."));
    count->SetValue(0);
}

// A model built by the factory alone, with no user interface around it, gets a budget where it is built:
// collections of 4096 items of collections of 4096 stop at 4096 item models for the whole model, with the
// bound named, instead of building sixteen million models.
TEST_F(SkinModelCollectionLimits, NestedCollectionsStopAtTheBudgetOfTheModelsSkin)
{
    ASSERT_NE(model.GetBudget(), nullptr) << "the factory gave the model its budget";
    model.GetReferencedIds().Add("*");
    // Outer item 0 needs one model for itself and 4096 for its inner items. That is 4097 against a
    // bound of 4096, so nothing is left for outer item 1. The result of the parse is deliberately
    // not part of the expectation.
    parser.ParseString(R"(<MODEL><COLLECTION id="outer" count="4096">
        <COLLECTION id="$item_id$.inner" count="4096"><PARAM id="$item_id$.value" max="1"/></COLLECTION>
        </COLLECTION></MODEL>)");
    EXPECT_TRUE(Logged("outer: item 1 and after not made: the skin asks for more than 4096 collection item "
                       "models (sub-skins and collection items included)"));
    EXPECT_LE(model.GetBudget()->GetUsed(CSkinBudget::kItemModels), CSkinBudget::kMaxItemModels);
    EXPECT_EQ(model.GetObjects().Find("outer[1].inner[0].value"), nullptr);
}

// An item that repeats an identifier of the enclosing model does not take that object away when it goes.
TEST_F(SkinModelCollectionLimits, AnItemLeavesTheEnclosingObjectsItsIdentifiersClashWith)
{
    // A link with the id "same" and a mode would expose "same.mode", so this parameter makes the
    // item's first link clash with the enclosing model.
    DataModel::Objects::CCaptureParam* mine = AddParam(model, "same.mode");
    model.GetReferencedIds().Add("*");
    parser.ParseString(R"(<MODEL><COLLECTION id="c" count="0">
        <PARAM_LINK id="same" from="a" to="b" mode="diff"/><PARAM_LINK id="$item_id$" from="a" to="b" mode="diff"/>
        </COLLECTION></MODEL>)");
    auto* collection = Find<DataModel::ICollection>("c");
    ASSERT_NE(collection, nullptr);
    collection->SetCount(1);
    // The second link has an identifier of its own, which proves that the item was really built
    // despite the clash.
    EXPECT_NE(model.GetObjects().Find("c[0].mode"), nullptr);
    collection->SetCount(0);
    EXPECT_EQ(model.GetObjects().Find("c[0].mode"), nullptr);
    // Compares addresses, so another object exposed under the same identifier would not pass. The
    // cast brings both sides to the same interface type.
    EXPECT_EQ(Find<DataModel::ICaptureParam>("same.mode"), static_cast<DataModel::ICaptureParam*>(mine));
}

// A restored state sets the counts first, so that the items' saved values find their objects.
TEST_F(SkinModelCollectionLimits, ARestoredCountCreatesTheItemsBeforeTheirValues)
{
    const char* markup = R"(<MODEL><COLLECTION id="c" persistent="true">
        <PARAM_LINK id="$item_id$" from="a" to="b"/><PERSISTENT_OBJECTS object_ids="$item_id$.mode"/>
        </COLLECTION></MODEL>)";
    model.GetReferencedIds().Add("*");
    ASSERT_TRUE(parser.ParseString(markup));
    Find<DataModel::ICollection>("c")->SetCount(3);
    auto* mode = Find<DataModel::ICaptureParam>("c[2].mode");
    ASSERT_NE(mode, nullptr);
    // The last item is the telling one: c[2] can take a saved value only if the count of 3 has
    // been restored first.
    mode->SetValue(1);
    CModelState state;
    model.SaveState(state, nullptr);

    CoreUtilities::CMemMessageLog otherLog;
    CSkinModel other(nullptr, nullptr, nullptr, &otherLog);
    CSkinParser otherParser(&otherLog);
    CSkinModelFactory otherFactory(&otherLog, &otherParser, &other, nullptr);
    for (const char* id : {"a", "b"})
        AddParam(other, id);
    other.GetReferencedIds().Add("*");
    // The state has to be handed over before the parse, since the build applies it and no later
    // call loads it.
    otherFactory.SetStateToRestore(&state);
    ASSERT_TRUE(otherParser.ParseString(markup));
    auto* restored = Runtime::QueryInterface<DataModel::ICollection>(other.GetObjects().Find("c"));
    ASSERT_NE(restored, nullptr);
    // The markup gives no count, so the 3 can come only from the saved state.
    EXPECT_EQ(restored->GetCount(), 3);
    auto* restoredMode = Runtime::QueryInterface<DataModel::IConstCaptureParam>(other.GetObjects().Find("c[2].mode"));
    ASSERT_NE(restoredMode, nullptr);
    EXPECT_EQ(restoredMode->GetValue(), 1.0);
}

}  // namespace
