#pragma once
// Collections of a skin: a number of items, each made from one recorded block of markup. A COLLECTION
// has a count of its own; a FOREACH follows the smallest count of the collections it names. The items
// themselves come from an item factory that the element attaches when it closes: small skin models
// whose objects are also reachable from the enclosing model, or sub-skins of the user interface.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "core/CharString.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/MessageLog.h"
#include "core/MemDataObject.h"
#include "core/NamedAttributes.h"
#include "datamodel/Collection.h"
#include "datamodel/Disconnect.h"

namespace Tarsk::AppEngine
{

class ISkinModel;
class CSkinModel;
class CSkinParser;
class IParsedTemplate;

// One item. Disconnect detaches it from the enclosing model or skin without freeing it; deleting it
// releases everything.
class ISkinCollectionItem : public virtual Core::IDisconnect
{
};

// Makes and keeps the items of one collection, one slot per item.
class ISkinCollectionItemFactory : public virtual Containers::IConstCount
{
public:
    // A positive delta announces that so many slots are about to be filled, a negative one that so many
    // slots at the end were emptied.
    virtual void BeginUpdate(int32_t delta) = 0;
    virtual bool CreateItem(int32_t index, const Containers::CNamedAttributes& attributes) = 0;
    virtual bool CreateTemplateItem(int32_t index, const Containers::CNamedAttributes& attributes) = 0;
    virtual void DestroyItem(int32_t index) = 0;
    virtual ISkinCollectionItem* GetItem(int32_t index) = 0;
    virtual void EndUpdate(int32_t delta) = 0;
    // Why the last item was refused by the skin's budget, emptied on reading; empty otherwise.
    virtual std::string TakeBudgetRefusal() { return std::string(); }
};

class CSkinCollectionBase : public virtual DataModel::IConstCollection
{
public:
    explicit CSkinCollectionBase(const char* id);
    // Destroys every item, with both events, and then the item factory.
    ~CSkinCollectionBase() override;
    CSkinCollectionBase(const CSkinCollectionBase&) = delete;
    CSkinCollectionBase& operator=(const CSkinCollectionBase&) = delete;

    int32_t GetCount() const override { return m_count; }
    Core::TIArgEventProvider<int32_t>* GetCountChangingEvent() override { return &m_countChangingEvent; }
    Core::IEventProvider* GetCountChangedEvent() override { return &m_countChangedEvent; }
    // Builds the template item (index -1) so that an item's objects are known before any item exists.
    // A collection without a factory recorded nothing: there is nothing to know and it succeeds.
    bool PreCompile() override;
    // Disconnects every item; they stay allocated.
    void Disconnect() override;
    // Adds the attributes of item index (-1: the template item) beyond the item name.
    virtual void AddItemAttributes(Containers::CNamedAttributes& attributes, int32_t index);
    virtual bool PreCompileSources() { return true; }

    const char* GetId() const { return m_id.GetCString(); }
    const char* GetItemName() const { return m_itemName.GetCString(); }
    void SetItemName(const char* name) { m_itemName = name; }
    // The collection owns the factory from now on; a count set before takes effect now.
    void SetItemFactory(ISkinCollectionItemFactory* factory);
    ISkinCollectionItemFactory* GetItemFactory() const { return m_itemFactory.get(); }
    // Creates or destroys items until the factory holds as many as the count.
    void UpdateItems();
    void DisconnectTemplateItem();
    void RemoveTemplateItem();
    // The model's log, not owned; may be null.
    void SetMessageLog(Core::IMessageLog* log) { m_log = log; }

protected:
    // id + "[" + index + "]", id + "[]" for the template item.
    static std::string ItemId(const char* id, int32_t index);
    Containers::CNamedAttributes MakeItemAttributes(int32_t index);
    void DisconnectItems(int32_t from);

    int32_t m_count = 0;
    Core::CCharString m_id;
    Core::CCharString m_itemName;
    std::unique_ptr<ISkinCollectionItemFactory> m_itemFactory;
    bool m_preCompiled = false;
    Core::TArgEventProvider<int32_t> m_countChangingEvent;
    Core::CEventProvider m_countChangedEvent;
    Core::IMessageLog* m_log = nullptr;
};

class CSkinCollection : public CSkinCollectionBase, public virtual DataModel::ICollection
{
public:
    // Counts reach a collection from scripts, saved states and writes to its ".count" parameter: a larger
    // one would exhaust memory and time building items.
    static constexpr int32_t kMaxCount = 4096;

    using CSkinCollectionBase::CSkinCollectionBase;
    // A negative count is taken as 0, one above kMaxCount as kMaxCount, with an error in the log.
    void SetCount(int32_t count) override;
    int32_t GetCount() const override { return m_count; }
};

class CForEachSkinCollection : public CSkinCollectionBase
{
public:
    explicit CForEachSkinCollection(const char* id);
    ~CForEachSkinCollection() override;

    // Follows one more collection; the count becomes the smallest count of the sources.
    void AddSourceCollection(const char* id, DataModel::IConstCollection* source);
    size_t GetSourcesCount() const { return m_sources.size(); }

    // Also leaves every source.
    void Disconnect() override;
    // source + "_" + item name = source + "[" + index + "]" for every source.
    void AddItemAttributes(Containers::CNamedAttributes& attributes, int32_t index) override;
    bool PreCompileSources() override;

private:
    void OnSourceCountChanging(int32_t count);
    void OnSourceCountChanged();

    std::vector<std::pair<std::string, DataModel::IConstCollection*>> m_sources;  // not owned
    Core::TArgCommand<CForEachSkinCollection, int32_t> m_countChangingListener;
    Core::TCommand<CForEachSkinCollection> m_countChangedListener;
};

// The items of a MODEL collection: each item is a small skin model built by replaying the recorded
// content; its objects are also registered in the skin's model.
class CSkinModelCollectionItemFactory : public virtual ISkinCollectionItemFactory
{
public:
    // The recording is owned; the parser's paths (base folder and current file) are copied so that every
    // item resolves relative paths as the element did.
    CSkinModelCollectionItemFactory(ISkinModel* parentModel, IParsedTemplate* content, CSkinParser& parser);
    ~CSkinModelCollectionItemFactory() override;

    int32_t GetCount() const override { return static_cast<int32_t>(m_items.size()); }
    void BeginUpdate(int32_t delta) override;
    bool CreateItem(int32_t index, const Containers::CNamedAttributes& attributes) override;
    bool CreateTemplateItem(int32_t index, const Containers::CNamedAttributes& attributes) override;
    std::string TakeBudgetRefusal() override { return std::move(m_budgetError); }
    void DestroyItem(int32_t index) override;
    ISkinCollectionItem* GetItem(int32_t index) override;
    void EndUpdate(int32_t delta) override;

private:
    bool Create(int32_t index, const Containers::CNamedAttributes& attributes, bool templateItem);

    std::vector<std::unique_ptr<ISkinCollectionItem>> m_items;
    ISkinModel* m_parentModel;  // not owned
    std::unique_ptr<IParsedTemplate> m_content;
    Serialization::CMemDataObject m_parserState;
    std::string m_budgetError;
};

// One item of a MODEL collection: its own model over the services of the enclosing one.
class CSkinModelCollectionItem : public virtual ISkinCollectionItem
{
public:
    explicit CSkinModelCollectionItem(ISkinModel* parentModel);
    ~CSkinModelCollectionItem() override;

    // Removes the item's objects from the enclosing model and clears the item's model.
    void Disconnect() override;
    CSkinModel& GetModel() { return *m_model; }

private:
    ISkinModel* m_parentModel;  // not owned
    std::unique_ptr<CSkinModel> m_model;
};

}  // namespace Tarsk::AppEngine
