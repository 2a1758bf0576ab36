/*
 * Keeps a collection's items in step with its count. Whoever changes m_count then calls
 * UpdateItems, which compares it with the slots the item factory holds, announces the change,
 * creates or destroys the difference and announces the result. A for-each collection listens to
 * those two events on its sources and takes the smallest of their counts as its own. The model
 * factory builds each item by replaying a parsed template into a new model that shares the
 * parent's budget. Listeners may change the count during an update, so the factory's slot count,
 * not a remembered one, is the reference.
 */
#include "SkinEngine/SkinCollection.h"

#include <algorithm>
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/TemplateParser.h"
#include "core/Iterator.h"
#include "core/MemMessageLog.h"

namespace Tarsk::AppEngine
{

// --- CSkinCollectionBase ---

CSkinCollectionBase::CSkinCollectionBase(const char* id) : m_id(id), m_itemName("item_id") {}

// Shrinking to zero through UpdateItems lets listeners and items disconnect while the collection's
// members still exist; only then does the factory go.
CSkinCollectionBase::~CSkinCollectionBase()
{
    m_count = 0;
    UpdateItems();
    m_itemFactory.reset();
}

// Gives "list[3]" for index 3 and "list[]" for a negative index, the form used for the template
// item.
std::string CSkinCollectionBase::ItemId(const char* id, int32_t index)
{
    return std::string(id ? id : "") + "[" + (index < 0 ? std::string() : std::to_string(index)) + "]";
}

Containers::CNamedAttributes CSkinCollectionBase::MakeItemAttributes(int32_t index)
{
    Containers::CNamedAttributes attributes;
    attributes.SetValue(m_itemName.GetCString(), ItemId(m_id.GetCString(), index).c_str());
    AddItemAttributes(attributes, index);
    return attributes;
}

void CSkinCollectionBase::AddItemAttributes(Containers::CNamedAttributes&, int32_t) {}

void CSkinCollectionBase::SetItemFactory(ISkinCollectionItemFactory* factory)
{
    // The collection owns the factory from here on. The update that follows fills a new, empty
    // factory up to the current count at once.
    m_itemFactory.reset(factory);
    UpdateItems();
}

void CSkinCollectionBase::UpdateItems()
{
    if (!m_itemFactory)
        return;
    // Equal counts end the work here, which also stops the recursion of nested updates.
    int32_t old = m_itemFactory->GetCount();
    if (old == m_count)
        return;
    m_countChangingEvent.Notify(m_count);
    // A listener may have changed the count meanwhile, and a nested update may already have carried the
    // change out: start again from the slots the factory holds now, so that none is filled twice.
    const int32_t now = m_itemFactory->GetCount();
    if (now != old)
    {
        // The nested update has already sent its own changed event, so this level sends none.
        if (now == m_count)
            return;
        old = now;
    }
    // The target of this pass is fixed here, because m_count can change under the calls below.
    // Going from 2 to 5 gives a delta of 3 and fills slots 2, 3 and 4.
    int32_t count = m_count;
    m_itemFactory->BeginUpdate(count - old);
    if (count > old)
    {
        // The test against m_count stops the loop when creating an item lowers the count: if it
        // drops from 5 to 3, slots 3 and 4 are no longer filled.
        for (int32_t i = old; i < m_count && i < count; ++i)
        {
            Containers::CNamedAttributes attributes = MakeItemAttributes(i);
            if (m_itemFactory->CreateItem(i, attributes))
                continue;
            // Past the skin's budget the remaining items are not even tried.
            const std::string refusal = m_itemFactory->TakeBudgetRefusal();
            // An ordinary failure costs only this item; the next ones are still tried.
            if (refusal.empty())
                continue;
            if (m_log)
                m_log->AddMessage(Core::IMessageLog::kError,
                                  (std::string(GetId()) + ": item " + std::to_string(i) + " and after not made: " +
                                   refusal)
                                      .c_str(),
                                  0);
            break;
        }
    }
    else
    {
        // Two passes: every leaving item disconnects while its neighbours still exist, and only
        // then is the first one destroyed.
        for (int32_t i = count; i < old; ++i)
            if (ISkinCollectionItem* item = m_itemFactory->GetItem(i))
                item->Disconnect();
        for (int32_t i = count; i < old; ++i)
            m_itemFactory->DestroyItem(i);
    }
    // Gets the same delta as BeginUpdate. When shrinking, the slots are dropped only here, so
    // indexes stay valid during the destroy loop.
    m_itemFactory->EndUpdate(count - old);
    m_countChangedEvent.Notify();
    // A nested change made while the items were updated is carried out now, from what the factory holds.
    if (m_count != count)
        UpdateItems();
}

bool CSkinCollectionBase::PreCompile()
{
    if (m_preCompiled)
        return true;
    // Set before the sources are compiled, so a source reached again, directly or through another
    // collection, is not compiled twice.
    m_preCompiled = true;
    const bool ok = PreCompileSources();
    if (!m_itemFactory)
        return ok;
    // The template item takes slot 0 but is not counted in m_count. RemoveTemplateItem therefore
    // has to run before UpdateItems next compares the two, or it would be taken for an ordinary
    // item.
    Containers::CNamedAttributes attributes = MakeItemAttributes(-1);
    m_itemFactory->BeginUpdate(1);
    const bool created = m_itemFactory->CreateTemplateItem(0, attributes);
    m_itemFactory->EndUpdate(1);
    return ok && created;
}

void CSkinCollectionBase::DisconnectTemplateItem()
{
    if (m_preCompiled && m_itemFactory && m_itemFactory->GetCount() > 0)
        if (ISkinCollectionItem* item = m_itemFactory->GetItem(0))
            item->Disconnect();
}

void CSkinCollectionBase::RemoveTemplateItem()
{
    if (m_preCompiled && m_itemFactory && m_itemFactory->GetCount() > 0)
    {
        m_itemFactory->BeginUpdate(-1);
        m_itemFactory->DestroyItem(0);
        m_itemFactory->EndUpdate(-1);
    }
    // Cleared even when there was no item to remove, so PreCompile can run again.
    m_preCompiled = false;
}

void CSkinCollectionBase::DisconnectItems(int32_t from)
{
    if (!m_itemFactory)
        return;
    // The count is read again on each round, in case disconnecting an item changes it. The items
    // keep their slots.
    for (int32_t i = std::max(from, 0); i < m_itemFactory->GetCount(); ++i)
        if (ISkinCollectionItem* item = m_itemFactory->GetItem(i))
            item->Disconnect();
}

void CSkinCollectionBase::Disconnect()
{
    DisconnectItems(0);
}

// --- CSkinCollection ---

void CSkinCollection::SetCount(int32_t count)
{
    if (count > kMaxCount)
    {
        if (m_log)
            m_log->AddMessage(Core::IMessageLog::kError,
                              (std::string(GetId()) + ": cannot hold " + std::to_string(count) + " items, limited to " +
                               std::to_string(kMaxCount) + ".")
                                  .c_str(),
                              0);
        count = kMaxCount;
    }
    // A negative count is treated as empty.
    m_count = std::max(count, 0);
    UpdateItems();
}

// --- CForEachSkinCollection ---

CForEachSkinCollection::CForEachSkinCollection(const char* id)
    : CSkinCollectionBase(id),
      m_countChangingListener(this, &CForEachSkinCollection::OnSourceCountChanging),
      m_countChangedListener(this, &CForEachSkinCollection::OnSourceCountChanged)
{
}

CForEachSkinCollection::~CForEachSkinCollection()
{
    // Has to happen here: the listeners are members of this class and are gone by the time the
    // base destructor runs, so the sources must have let go of them before.
    Disconnect();
}

void CForEachSkinCollection::AddSourceCollection(const char* id, DataModel::IConstCollection* source)
{
    if (!source)
        return;
    m_sources.emplace_back(id ? id : "", source);
    source->GetCountChangedEvent()->AddListener(m_countChangedListener);
    source->GetCountChangingEvent()->AddListener(m_countChangingListener);
    // Recounts at once: after a source of 5 items, adding one of 3 shrinks this collection to 3.
    OnSourceCountChanged();
}

void CForEachSkinCollection::Disconnect()
{
    // The items let go of their objects before the links to the sources are cut. Each source is
    // dereferenced below, so it must still exist at this point.
    CSkinCollectionBase::Disconnect();
    for (auto& source : m_sources)
    {
        source.second->GetCountChangedEvent()->RemoveAllListeners(&m_countChangedListener);
        source.second->GetCountChangingEvent()->RemoveAllListeners(&m_countChangingListener);
    }
    m_sources.clear();
}

void CForEachSkinCollection::AddItemAttributes(Containers::CNamedAttributes& attributes, int32_t index)
{
    // With the item name "item_id", a source "a" adds "a_item_id" = "a[3]" for index 3, so the
    // content can address the matching item of every source.
    for (const auto& source : m_sources)
        attributes.SetValue((source.first + "_" + GetItemName()).c_str(), ItemId(source.first.c_str(), index).c_str());
}

bool CForEachSkinCollection::PreCompileSources()
{
    bool ok = true;
    // PreCompile stands before ok, so the remaining sources are compiled even after one has
    // failed.
    for (const auto& source : m_sources)
        ok = source.second->PreCompile() && ok;
    return ok;
}

// The items beyond the source's new count lose their objects before the source destroys its own; the
// recount after the source's change destroys them.
void CForEachSkinCollection::OnSourceCountChanging(int32_t count)
{
    // With 3 items here, a source going to 2 disconnects item 2, while one going to 4 disconnects
    // nothing.
    if (m_count > count)
        DisconnectItems(count);
}

void CForEachSkinCollection::OnSourceCountChanged()
{
    // -1 means no source seen yet; without sources the count becomes 0.
    int32_t smallest = -1;
    for (const auto& source : m_sources)
    {
        const int32_t count = source.second->GetCount();
        if (smallest < 0 || count < smallest)
            smallest = count;
    }
    m_count = std::max(smallest, 0);
    UpdateItems();
}

// --- model items ---

CSkinModelCollectionItem::CSkinModelCollectionItem(ISkinModel* parentModel)
    : m_parentModel(parentModel),
      m_model(std::make_unique<CSkinModel>(parentModel->GetTimerProvider(), parentModel->GetThreadInvoker(),
                                           parentModel->GetPropertyValueFactory(), nullptr))
{
    // Done before the item has any content, so everything it builds is charged to the budget
    // shared with the parent.
    m_model->GetBudgetAccount().SetBudget(parentModel->GetSharedBudget());
}

CSkinModelCollectionItem::~CSkinModelCollectionItem()
{
    Disconnect();
    m_model.reset();
}

void CSkinModelCollectionItem::Disconnect()
{
    // Only the entries that are the item's own objects: a taken name stays with its first owner.
    IAppObjectsDictionary& own = m_model->GetObjects();
    // The two iterators are walked in step, so they must give objects and names in the same order.
    // Names are collected first and removed after the walk.
    std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> objects(own.CreateIterator());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(own.CreateNamesIterator());
    std::vector<std::string> ids;
    if (objects && names)
        for (bool more = objects->First() && names->First(); more; more = objects->Next() && names->Next())
            if (m_parentModel->GetObjects().Find(names->GetCurrent()) == objects->GetCurrent())
                ids.emplace_back(names->GetCurrent());
    for (const std::string& id : ids)
        m_parentModel->RemoveObject(id.c_str());
    // Comes last: the comparison above needs the item's own objects, and the parent must drop its
    // entries before they are cleared.
    m_model->Clear();
}

CSkinModelCollectionItemFactory::CSkinModelCollectionItemFactory(ISkinModel* parentModel, IParsedTemplate* content,
                                                                 CSkinParser& parser)
    : m_parentModel(parentModel), m_content(content)
{
    // The parser's paths are saved now, because items are made later, each with a parser of its
    // own that starts from this state.
    std::unique_ptr<CSkinParser::CPublicState> state(parser.CreatePublicState(CSkinParser::CPublicState::kPaths));
    state->Serialize(m_parserState);
}

CSkinModelCollectionItemFactory::~CSkinModelCollectionItemFactory()
{
    // Newest first, as the items were made.
    while (!m_items.empty())
        m_items.pop_back();
}

void CSkinModelCollectionItemFactory::BeginUpdate(int32_t delta)
{
    if (delta > 0)
        m_items.resize(m_items.size() + static_cast<size_t>(delta));
}

void CSkinModelCollectionItemFactory::EndUpdate(int32_t delta)
{
    // The minimum keeps the size from wrapping below zero, and the 64-bit cast lets even the
    // smallest int32_t be negated.
    if (delta < 0)
        m_items.resize(m_items.size() - std::min(m_items.size(), static_cast<size_t>(-static_cast<int64_t>(delta))));
}

void CSkinModelCollectionItemFactory::DestroyItem(int32_t index)
{
    // Empties the slot without removing it, so the other items keep their indexes until EndUpdate.
    if (index >= 0 && index < GetCount())
        m_items[static_cast<size_t>(index)].reset();
}

ISkinCollectionItem* CSkinModelCollectionItemFactory::GetItem(int32_t index)
{
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

bool CSkinModelCollectionItemFactory::CreateItem(int32_t index, const Containers::CNamedAttributes& attributes)
{
    return Create(index, attributes, false);
}

bool CSkinModelCollectionItemFactory::CreateTemplateItem(int32_t index, const Containers::CNamedAttributes& attributes)
{
    return Create(index, attributes, true);
}

bool CSkinModelCollectionItemFactory::Create(int32_t index, const Containers::CNamedAttributes& attributes,
                                             bool templateItem)
{
    // BeginUpdate must already have made the slot.
    if (index < 0 || index >= GetCount())
        return false;
    auto item = std::make_unique<CSkinModelCollectionItem>(m_parentModel);
    // Collections nest: every item model of the skin counts, whatever collection holds it.
    std::string budgetError;
    if (!item->GetModel().GetBudgetAccount().Charge(CSkinBudget::kItemModels, 1, budgetError))
    {
        // Kept so that UpdateItems can tell a budget refusal from an ordinary failure. The slot
        // stays empty.
        m_budgetError = budgetError;
        return false;
    }
    // A log of its own makes the error count at the end cover this item alone.
    CoreUtilities::CMemMessageLog log;
    CSkinParser parser(&log);
    std::unique_ptr<CSkinParser::CPublicState> state(parser.CreatePublicState(CSkinParser::CPublicState::kPaths));
    state->DeSerialize(m_parserState);
    bool ok = true;
    {
        CSkinModelFactory factory(&log, &parser, &item->GetModel(), m_parentModel);
        Containers::CNamedAttributes none;
        // The templateItem flag passed here is the only difference between a template item and an
        // ordinary one.
        factory.ReadModelRootAttributes(none, templateItem);
        if (m_content)
        {
            std::unique_ptr<IParsedTemplateInstance> instance(m_content->CreateRootInstance(attributes, &parser));
            // No instance counts as failure, whereas a factory without content makes an empty
            // model and succeeds.
            ok = instance && instance->Continue();
        }
        factory.CloseModelElement();
    }
    // Stored even when the content failed, so GetItem finds it and it can still be disconnected.
    // Until this line the slot reads as null.
    m_items[static_cast<size_t>(index)] = std::move(item);
    return ok && log.GetCountOfKind(Core::IMessageLog::kError) == 0;
}

}  // namespace Tarsk::AppEngine
