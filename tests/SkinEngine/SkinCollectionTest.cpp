/*
 * Tests how a collection creates and removes its items, and how a FOREACH view follows other
 * collections. The first tests give collections a factory that writes its calls into a journal,
 * into which the collections' events can go too, so that comparing one list of strings checks the
 * order of everything. The fixture tests parse markup into a model and look for objects by
 * identifiers such as "c[0].mode". The last two cover the pass that gathers identifiers before a
 * build and the handover of item factories to user interface collections.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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

// An item factory that writes down what the collection asks of it.
class CItemsJournal : public virtual ISkinCollectionItemFactory
{
public:
    // Reports when it is disconnected, which lets a test see that this comes before the
    // destruction. The name carries the factory's prefix, so "v1" and "d1" can be told apart in a
    // shared journal.
    class CItem : public virtual ISkinCollectionItem
    {
    public:
        CItem(Strings& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
        void Disconnect() override { m_journal.push_back("disconnect " + m_name); }

    private:
        Strings& m_journal;
        std::string m_name;
    };

    explicit CItemsJournal(Strings& journal, std::string prefix = "") : m_journal(journal), m_prefix(std::move(prefix)) {}
    int32_t GetCount() const override { return static_cast<int32_t>(m_items.size()); }
    void BeginUpdate(int32_t delta) override
    {
        // The signed delta is written before the slots change: 3 to 1 items gives "begin -2".
        // Slots are added here and taken away in EndUpdate, so item calls in between have valid
        // indexes.
        m_journal.push_back("begin " + std::to_string(delta));
        if (delta > 0)
            m_items.resize(m_items.size() + delta);
    }
    bool CreateItem(int32_t index, const Containers::CNamedAttributes& attributes) override
    {
        std::string text = "create " + std::to_string(index);
        // Writes just those of the listed attributes that are present, in this fixed order, so the
        // text does not depend on how the attributes are stored.
        for (const char* name : {"item_id", "row", "c_item_id", "d_item_id"})
            if (const char* value = attributes.GetValue(name))
                text += std::string(" ") + name + "=" + value;
        m_journal.push_back(text);
        m_items[index] = std::make_unique<CItem>(m_journal, m_prefix + std::to_string(index));
        return true;
    }
    bool CreateTemplateItem(int32_t index, const Containers::CNamedAttributes& attributes) override
    {
        // The index is left out of the text, unlike in CreateItem, so a journal shows clearly
        // which of the two calls was made.
        std::string text = "template";
        for (const char* name : {"item_id", "row"})
            if (const char* value = attributes.GetValue(name))
                text += std::string(" ") + name + "=" + value;
        m_journal.push_back(text);
        m_items[index] = std::make_unique<CItem>(m_journal, "template");
        return true;
    }
    void DestroyItem(int32_t index) override
    {
        // No prefix here: in a journal shared by several factories, a "destroy 1" is told apart by
        // its position.
        m_journal.push_back("destroy " + std::to_string(index));
        m_items[index].reset();
    }
    ISkinCollectionItem* GetItem(int32_t index) override { return m_items[index].get(); }
    void EndUpdate(int32_t delta) override
    {
        m_journal.push_back("end " + std::to_string(delta));
        // The negative delta is converted to the unsigned size type and the sum wraps round to the
        // right value: 3 slots and -2 give 1. This holds as long as no more slots are removed than
        // exist.
        if (delta < 0)
            m_items.resize(m_items.size() + delta);
    }

private:
    Strings& m_journal;
    std::string m_prefix;
    std::vector<std::unique_ptr<CItem>> m_items;
};

// Writes the collection's notifications into the same journal.
struct CEventsJournal
{
    CEventsJournal(DataModel::IConstCollection& collection, Strings& journal, const char* name)
        : collection(collection), journal(journal), name(name)
    {
        collection.GetCountChangingEvent()->AddListener(changing);
        collection.GetCountChangedEvent()->AddListener(changed);
    }
    // The collection must still exist at this point, so a journal has to be declared after the
    // collection it listens to.
    ~CEventsJournal()
    {
        collection.GetCountChangingEvent()->RemoveAllListeners(&changing);
        collection.GetCountChangedEvent()->RemoveAllListeners(&changed);
    }
    // The argument is the count to come, not the present one: shrinking from 3 to 1 writes
    // "changing 1".
    void OnChanging(int32_t count) { journal.push_back(name + " changing " + std::to_string(count)); }
    void OnChanged() { journal.push_back(name + " changed"); }

    DataModel::IConstCollection& collection;
    Strings& journal;
    std::string name;
    // These initialisers run before the constructor body, so both commands are complete when they
    // are added as listeners.
    Core::TArgCommand<CEventsJournal, int32_t> changing{this, &CEventsJournal::OnChanging};
    Core::TCommand<CEventsJournal> changed{this, &CEventsJournal::OnChanged};
};

TEST(SkinCollection, ItemsFollowTheCountInAscendingOrder)
{
    Strings journal;
    CSkinCollection c("c");
    c.SetCount(3);  // before the factory: taken over when it comes
    CEventsJournal events(c, journal, "c");
    // The count of 3 was set while there was nothing to build items with. The arrival of the
    // factory therefore runs a full update, with both notifications around it.
    c.SetItemFactory(new CItemsJournal(journal));
    EXPECT_EQ(journal, (Strings{"c changing 3", "begin 3", "create 0 item_id=c[0]", "create 1 item_id=c[1]",
                                "create 2 item_id=c[2]", "end 3", "c changed"}));
    journal.clear();
    c.SetCount(3);
    EXPECT_TRUE(journal.empty()) << "the same count notifies nothing";
    c.SetCount(1);
    // All items that go are disconnected before the first is destroyed, so no item disappears
    // while another leaving one is still connected.
    EXPECT_EQ(journal, (Strings{"c changing 1", "begin -2", "disconnect 1", "disconnect 2", "destroy 1", "destroy 2",
                                "end -2", "c changed"}));
    journal.clear();
    c.SetCount(-4);
    EXPECT_EQ(c.GetCount(), 0) << "a negative count is none";
    EXPECT_EQ(c.GetItemFactory()->GetCount(), 0);
}

TEST(SkinCollection, TheTemplateItemIsBuiltOnceAndRemoved)
{
    Strings journal;
    CSkinCollection c("c");
    // The item name replaces the attribute name: the template below gets row=c[] instead of
    // item_id=c[].
    c.SetItemName("row");
    c.SetItemFactory(new CItemsJournal(journal));
    EXPECT_TRUE(c.PreCompile());
    // The second call succeeds without building again, as the single "begin 1" in the journal
    // shows.
    EXPECT_TRUE(c.PreCompile());
    c.DisconnectTemplateItem();
    c.RemoveTemplateItem();
    // The template has empty brackets in its identifier but takes up slot 0 in the factory, hence
    // "destroy 0" at the end.
    EXPECT_EQ(journal, (Strings{"begin 1", "template row=c[]", "end 1", "disconnect template", "begin -1",
                                "destroy 0", "end -1"}));
    EXPECT_EQ(c.GetItemFactory()->GetCount(), 0);
    c.RemoveTemplateItem();
    EXPECT_EQ(journal.size(), 7u) << "removed once";
    CSkinCollection empty("e");
    EXPECT_TRUE(empty.PreCompile()) << "nothing recorded, nothing to know";
}

TEST(SkinCollection, AForEachFollowsItsSmallestSourceAndLetsGoFirst)
{
    Strings journal;
    CSkinCollection c("c");
    CSkinCollection d("d");
    c.SetCount(4);
    d.SetCount(2);
    c.SetItemFactory(new CItemsJournal(journal));
    d.SetItemFactory(new CItemsJournal(journal, "d"));
    CForEachSkinCollection view("view");
    view.SetItemFactory(new CItemsJournal(journal, "v"));
    view.AddSourceCollection("c", &c);
    view.AddSourceCollection("d", &d);
    // The smaller of 4 and 2: a view item needs a partner in each source, and d has none beyond
    // index 1.
    EXPECT_EQ(view.GetCount(), 2);
    journal.clear();
    // Starts listening after the view has joined d, so in the expected order the view's reaction
    // stands ahead of each of d's own notifications.
    CEventsJournal dEvents(d, journal, "d");
    // The first group from begin to end belongs to d and the second to the view. "disconnect v1"
    // appears twice, once when d announces the change and once in the view's own update, so
    // Disconnect has to bear being called again.
    d.SetCount(1);
    // The view's item 1 lets go before d's own item 1, and is destroyed when d reports its change.
    EXPECT_EQ(journal, (Strings{"disconnect v1", "d changing 1", "begin -1", "disconnect d1", "destroy 1", "end -1",
                                "begin -1", "disconnect v1", "destroy 1", "end -1", "d changed"}));
    EXPECT_EQ(view.GetCount(), 1);
    journal.clear();
    d.SetCount(2);
    // Searches for one entry, since d's own update is in the journal too. A view item gets its own
    // identifier and one for each source, named after that source.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "create 1 item_id=view[1] c_item_id=c[1] d_item_id=d[1]"),
              journal.end());
    // Drops both sources but keeps the items, so the count stays at 2 when d is emptied
    // afterwards.
    view.Disconnect();
    EXPECT_EQ(view.GetSourcesCount(), 0u);
    d.SetCount(0);
    EXPECT_EQ(view.GetCount(), 2) << "a disconnected view no longer follows";
}

class SkinModelCollections : public ::testing::Test
{
protected:
    // Exposes the two parameters that the links in the markup use as their ends, each with a
    // maximum of 1.
    SkinModelCollections()
    {
        for (const char* id : {"a", "b"})
        {
            auto* param = new DataModel::Objects::CCaptureParam;
            param->GetInfo().SetMax(1);
            EXPECT_TRUE(model.ExposeParam(id, param, nullptr, 1));
        }
    }

    template <class T>
    T* Find(const char* id)
    {
        return Runtime::QueryInterface<T>(model.GetObjects().Find(id));
    }

    bool Logged(const char* text) const
    {
        for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
            if (log.GetRecords()[i].text == text)
                return true;
        return false;
    }

    Strings journal;  // outlives the model's collections
    // Comes before the model, parser and factory, which are given its address, and is therefore
    // destroyed after them.
    CoreUtilities::CMemMessageLog log;
    CSkinModel model{nullptr, nullptr, nullptr, &log};
    CSkinParser parser{&log};
    CSkinModelFactory factory{&log, &parser, &model, nullptr};
};

// Every item replays the content with its own identifiers; the items' objects are reachable from the
// skin's model and go with their item.
TEST_F(SkinModelCollections, ACollectionBuildsItsItemsIntoTheModel)
{
    model.GetReferencedIds().Add("*");
    ASSERT_TRUE(parser.ParseString(R"(<MODEL><COLLECTION id="c" count="10" max_count="2">
        <PARAM_LINK id="$item_id$" from="a" to="b" mode="diff"/></COLLECTION></MODEL>)"));
    EXPECT_NE(model.GetObjects().Find("c[0].mode"), nullptr);
    EXPECT_NE(model.GetObjects().Find("c[1].mode"), nullptr);
    EXPECT_EQ(model.GetObjects().Find("c[].mode"), nullptr) << "the template item is gone after the build";
    auto* count = Find<DataModel::ICaptureParam>("c.count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetValue(), 2.0);
    // max_count does two things: it cuts the initial count from 10 to 2 and becomes the maximum of
    // the count parameter.
    EXPECT_EQ(count->GetInfo().GetMax(), 2.0);
    count->SetValue(1);
    EXPECT_EQ(model.GetObjects().Find("c[1].mode"), nullptr);
    auto* collection = Find<DataModel::ICollection>("c");
    ASSERT_NE(collection, nullptr);
    // A direct SetCount is not held to max_count: the third item is made and the count parameter
    // reads 3, above its maximum of 2.
    collection->SetCount(3);
    EXPECT_NE(model.GetObjects().Find("c[2].mode"), nullptr);
    EXPECT_EQ(count->GetValue(), 3.0);
}

// A collection inside another collection's item content: each outer item builds its own inner collection,
// with its own count, and takes it along when it goes.
TEST_F(SkinModelCollections, ACollectionInsideAnItemBuildsPerItem)
{
    model.GetReferencedIds().Add("*");
    // item_name gives the inner items a placeholder of their own, so $cell$ becomes
    // rows[0].cells[2] while $item_id$ stands for the outer item. If the parse fails, the last log
    // message is added to the report.
    ASSERT_TRUE(parser.ParseString(R"(<MODEL><COLLECTION id="rows" count="2">
        <COLLECTION id="$item_id$.cells" count="3" item_name="cell">
            <PARAM_LINK id="$cell$" from="a" to="b" mode="diff"/></COLLECTION>
        </COLLECTION></MODEL>)"))
        << (log.GetRecords().GetSize() > 0 ? log.GetRecords()[log.GetRecords().GetSize() - 1].text.GetCString() : "");
    for (const char* id : {"rows[0].cells[0].mode", "rows[0].cells[2].mode", "rows[1].cells[2].mode"})
        EXPECT_NE(model.GetObjects().Find(id), nullptr) << id;
    // Covers the template items of both levels, which must be gone after the build, and the first
    // index past the end of each level.
    for (const char* id : {"rows[].cells[0].mode", "rows[0].cells[].mode", "rows[2].cells[0].mode", "rows[0].cells[3].mode"})
        EXPECT_EQ(model.GetObjects().Find(id), nullptr) << id;

    auto* innerCount = Find<DataModel::ICaptureParam>("rows[1].cells.count");
    ASSERT_NE(innerCount, nullptr);
    EXPECT_EQ(innerCount->GetValue(), 3.0);
    innerCount->SetValue(1);
    EXPECT_EQ(model.GetObjects().Find("rows[1].cells[1].mode"), nullptr);
    EXPECT_NE(model.GetObjects().Find("rows[0].cells[1].mode"), nullptr) << "the other item's cells stay";

    auto* outer = Find<DataModel::ICollection>("rows");
    ASSERT_NE(outer, nullptr);
    outer->SetCount(1);
    EXPECT_EQ(model.GetObjects().Find("rows[1].cells[0].mode"), nullptr);
    EXPECT_EQ(model.GetObjects().Find("rows[1].cells.count"), nullptr);
    // The new rows[1] is built from the markup again with 3 cells. The count of 1 set on its
    // predecessor went away with that item.
    outer->SetCount(3);
    for (const char* id : {"rows[1].cells[2].mode", "rows[2].cells[0].mode"})
        EXPECT_NE(model.GetObjects().Find(id), nullptr) << id;
}

TEST_F(SkinModelCollections, CountsAreSetOnlyWhenTheBuildWentWell)
{
    model.GetReferencedIds().Add("*");
    // A FOREACH source that cannot be bound fails the build before the counts are set.
    EXPECT_FALSE(parser.ParseString(R"(<MODEL><COLLECTION id="c" min_count="2">
        <PARAM_LINK id="$item_id$" from="a" to="b"/></COLLECTION><FOREACH collection_id="x"/></MODEL>)"));
    EXPECT_TRUE(Logged("x: Unknown identifier (object does not exist)."));
    auto* collection = Find<DataModel::ICollection>("c");
    ASSERT_NE(collection, nullptr);
    // The collection itself was exposed, but its min_count of 2 was not applied because the build
    // failed.
    EXPECT_EQ(collection->GetCount(), 0);
    EXPECT_FALSE(parser.ParseString("<MODEL><COLLECTION><PARAM_LINK from=\"a\" to=\"b\"/></COLLECTION></MODEL>"));
    EXPECT_TRUE(Logged("Cannot create collection, id field is empty."));
}

TEST_F(SkinModelCollections, AForEachFollowsTheCollectionsItNames)
{
    model.GetReferencedIds().Add("*");
    // $c_item_id$ stands for the source's item, so the view's objects are named after it: item 2
    // of f exposes c[2].f.mode.
    ASSERT_TRUE(parser.ParseString(R"(<MODEL>
        <COLLECTION id="c" count="3"><PARAM_LINK id="$item_id$" from="a" to="b"/></COLLECTION>
        <FOREACH id="f" collection_id="c"><PARAM_LINK id="$c_item_id$.f" from="a" to="b"/></FOREACH></MODEL>)"));
    auto* count = Find<DataModel::IConstCaptureParam>("f.count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetValue(), 3.0);
    EXPECT_NE(model.GetObjects().Find("c[2].f.mode"), nullptr);
    // The view shrinks along with its source, so its count parameter drops to 1 and the object of
    // its second item goes.
    Find<DataModel::ICollection>("c")->SetCount(1);
    EXPECT_EQ(count->GetValue(), 1.0);
    EXPECT_EQ(model.GetObjects().Find("c[1].f.mode"), nullptr);

    // A source that does not exist and a missing collection_id both fail the parse, the second
    // with a message of its own.
    EXPECT_FALSE(parser.ParseString(R"(<MODEL><FOREACH collection_id="nothing"><PARAM_LINK from="a" to="b"/>
        </FOREACH></MODEL>)"));
    EXPECT_FALSE(parser.ParseString(R"(<MODEL><FOREACH id="g"/></MODEL>)"));
    EXPECT_TRUE(Logged("Cannot create \"foreach\" collection, collection_id field is empty."));
}

TEST_F(SkinModelCollections, APreParseMarksTheIdentifiersOfEveryItem)
{
    // Replaces the handlers that build objects, so this parse records identifiers instead. That is
    // why it succeeds although no parameter named t exists.
    parser.ResetElementHandlers();
    factory.RegisterPreParseHandlers();
    ASSERT_TRUE(parser.ParseString(R"(<MODEL>
        <COLLECTION id="c" persistent="true"><PARAM_LINK from="$item_id$.src" to="t"/></COLLECTION>
        <FOREACH id="f" collection_id="c;d" item_name="row"><PARAM_LINK from="$c_row$.x" to="$row$.y"/></FOREACH>
        </MODEL>)"));
    const ISkinModelExposure& referenced = model.GetReferencedIds();
    // Any index matches, though no item was made: c[3].src and f[7].y are both contained. With
    // item_name="row" the placeholders become $row$ for the view's item and $c_row$ for the
    // source's.
    for (const char* id : {"c.count", "c[3].src", "c[0].x", "f[7].y", "t"})
        EXPECT_TRUE(referenced.Contains(id)) << id;
    // f is not persistent and its count is not marked, unlike that of c. d is a source, but the
    // content never uses its item, so d[0].x is not marked either.
    for (const char* id : {"f.count", "d[0].x", "c.src"})
        EXPECT_FALSE(referenced.Contains(id)) << id;
}

TEST_F(SkinModelCollections, UserInterfaceCollectionsReceiveTheirItemFactory)
{
    EXPECT_TRUE(factory.CloseUICollection(new CItemsJournal(journal))) << "none pending: destroyed (ASan)";
    EXPECT_TRUE(factory.CloseUIForEach(nullptr));
    auto* collection = new CSkinCollection("u");
    ASSERT_TRUE(model.ExposeCollection("u", collection, nullptr, 1));
    // Set before the factory comes, so the handover below has one item to build.
    collection->SetCount(1);
    // Makes the collection the pending one. The next CloseUICollection gives it the factory and
    // clears the pending state, so the call after that finds none.
    factory.SetCurrentCollection(collection);
    EXPECT_TRUE(factory.CloseUICollection(new CItemsJournal(journal)));
    EXPECT_EQ(collection->GetItemFactory()->GetCount(), 1);
    EXPECT_TRUE(factory.CloseUICollection(new CItemsJournal(journal))) << "the pending one was taken";
    // One update in all: the factories passed while nothing was pending were never asked for an
    // item.
    EXPECT_EQ(journal, (Strings{"begin 1", "create 0 item_id=u[0]", "end 1"}));
}

}  // namespace
