/*
 * Builds and drops the items of a skin collection, each a small skin of its own made by replaying
 * one recorded template. CreateFor captures the handler state where the element stood; BeginUpdate
 * then adds empty slots, Create fills them, and EndUpdate cuts slots off the tail and lets the
 * container lay out again. Create starts an item from m_states[index] and writes its end state to
 * m_states[index + 1], so slots have to be filled in ascending order for the layout to follow on.
 * The state vector therefore stays one entry longer than the item vector.
 */
#include "skin-ui/elements/SkinUICollection.h"

#include <algorithm>
#include <string>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/TemplateParser.h"
#include "core/Iterator.h"
#include "core/MemMessageLog.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/TableLayoutCell.h"

namespace Tarsk::AppEngine
{

// --- CSkinUICollectionItem ---

namespace
{

CGUISkinData* MakeItemSkinData(ISkinUI* ownerSkin)
{
    // An owner without a model still gives the item skin data, just without services. The item's
    // other methods use m_skinData unchecked, so this must not return null.
    ISkinModel* model = ownerSkin ? ownerSkin->GetModel() : nullptr;
    if (!model)
        return new CGUISkinData(nullptr, nullptr, nullptr, nullptr);
    return new CGUISkinData(model->GetTimerProvider(), model->GetThreadInvoker(), model->GetPropertyValueFactory(),
                            nullptr);
}

}  // namespace

CSkinUICollectionItem::CSkinUICollectionItem(ISkinUI* ownerSkin)
    : m_ownerSkin(ownerSkin), m_skinData(MakeItemSkinData(ownerSkin))
{
    // Gestures inside the item count for the whole skin, and what it builds counts against its budget.
    if (m_ownerSkin)
    {
        m_ownerSkin->AddSubSkin(m_skinData.get());
        // The shared budget has to be in place before Create charges the new item to this account.
        if (ISkinModel* owner = m_ownerSkin->GetModel())
            m_skinData->GetSkinModel().GetBudgetAccount().SetBudget(owner->GetSharedBudget());
    }
}

CSkinUICollectionItem::~CSkinUICollectionItem()
{
    // Runs while the skin data still exists, because the owner is handed its pointer and its model
    // is read for names.
    Disconnect();
    m_skinData.reset();
}

void CSkinUICollectionItem::Disconnect()
{
    if (m_ownerSkin)
        m_ownerSkin->RemoveSubSkin(m_skinData.get());
    ISkinModel* owner = m_ownerSkin ? m_ownerSkin->GetModel() : nullptr;
    if (owner)
    {
        // Only the entries that are the item's own objects: a taken name stays with its first owner.
        IAppObjectsDictionary& own = m_skinData->GetModel()->GetObjects();
        // Both iterators walk the same dictionary in step, so the name and the object at one
        // position belong together; the loop ends as soon as either runs out.
        std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> objects(own.CreateIterator());
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(own.CreateNamesIterator());
        // Names are copied and removed after the walk, so RemoveObject does not run in the middle
        // of it. The walk itself comes before Unload, since the item's dictionary is what tells
        // which names are its own.
        std::vector<std::string> ids;
        if (objects && names)
            for (bool more = objects->First() && names->First(); more; more = objects->Next() && names->Next())
                if (owner->GetObjects().Find(names->GetCurrent()) == objects->GetCurrent())
                    ids.emplace_back(names->GetCurrent());
        for (const std::string& id : ids)
            owner->RemoveObject(id.c_str());
    }
    m_skinData->Unload();
}

// --- CSkinUICollectionItemFactory ---

CSkinUICollectionItemFactory::CSkinUICollectionItemFactory(ISkinUI* ownerSkin, IParsedTemplate* content,
                                                           ISkinResources* resources, CSkinParser& parser,
                                                           const CSkinUIElementsHandler::CHandlerState& startState)
    : m_ownerSkin(ownerSkin), m_content(content), m_resources(resources)
{
    // The parser is not kept: its paths are serialized once here and read into a new parser for
    // each item.
    std::unique_ptr<CSkinParser::CPublicState> state(parser.CreatePublicState(CSkinParser::CPublicState::kPaths));
    state->Serialize(m_parserState);
    m_states.push_back(startState);
    // An item opens its widgets through the list it is given or through its own handler, never through a
    // list of the handler that closed the element, which is gone after the build.
    m_states.back().baseOpenList = nullptr;
}

// Takes over content on both paths: without a parser it is deleted and null comes back, otherwise
// the factory owns it. The handler merely lists the returned factory and does not delete it.
CSkinUICollectionItemFactory* CSkinUICollectionItemFactory::CreateFor(CSkinUIElementsHandler& handler,
                                                                      IParsedTemplate* content)
{
    if (!handler.GetParser())
    {
        delete content;
        return nullptr;
    }
    // The copy holds the handler's base state. The element may stand deeper, so the lines below
    // replace it with what is current on the stacks.
    CSkinUIElementsHandler::CHandlerState state(handler);
    state.rootLayoutParent = handler.GetCurrentLayoutParent();
    state.layoutValue = state.rootLayoutParent ? state.rootLayoutParent->GetCurrentChild() : nullptr;
    state.currentTable = handler.GetCurrentTable();
    state.currentRow = state.currentTable ? state.currentTable->GetCurrentRow() : nullptr;
    state.baseWidgetItem = handler.GetCurrentWidgetItem();
    state.baseLastClosedItem = handler.GetLastClosedItem();
    state.base3D = handler.GetCurrent3D();
    state.font = handler.GetCurrentFont().font;
    state.fontSizeMode = handler.GetCurrentFont().sizeMode;
    state.fontEscapement = handler.GetCurrentFontEscapement();
    state.textColor = handler.GetCurrentTextColor();
    // With the enclosing skin first, a collection inside another collection's item hangs its items
    // on the outer owner, not on that item.
    ISkinUI* owner = handler.GetEnclosingSkinData() ? handler.GetEnclosingSkinData() : handler.GetSkinData();
    auto* factory = new CSkinUICollectionItemFactory(owner, content, handler.GetResources(), *handler.GetParser(),
                                                     state);
    factory->SetWidgetOpenList(dynamic_cast<ISkinWidgetOpenList*>(handler.GetCurrentOpenList()));
    handler.AddCollectionFactory(factory);
    return factory;
}

CSkinUICollectionItemFactory::~CSkinUICollectionItemFactory()
{
    // The handler keeps a raw pointer to the factory, which has to be gone before the factory is.
    if (m_listingHandler)
        m_listingHandler->RemoveCollectionFactory(this);
    // Newest first, as the items were made.
    while (!m_items.empty())
    {
        if (m_items.back() && m_openList)
            m_items.back()->GetSkinData().RemoveFromOpenList(*m_openList);
        m_items.pop_back();
    }
}

const CSkinUIElementsHandler::CHandlerState& CSkinUICollectionItemFactory::GetHandlerState(int32_t index) const
{
    // Out-of-range indexes are clamped: with three entries, -1 gives entry 0 and 9 gives entry 2.
    // Entry 0 always exists, so the upper bound cannot fall below zero.
    return m_states[static_cast<size_t>(std::clamp(index, 0, GetHandlerStateCount() - 1))];
}

Layout::ILayoutCell* CSkinUICollectionItemFactory::GetParentCell() const
{
    return m_states.front().rootLayoutParent;
}

void CSkinUICollectionItemFactory::BeginUpdate(int32_t delta)
{
    // The container is laid out once after the update instead of once per widget.
    if (m_updateDepth++ == 0)
        if (Layout::ILayoutCell* cell = GetParentCell())
            m_savedLayoutFlag = cell->EnableNotifications(false);
    if (delta > 0)
    {
        // With 3 items and a delta of 2 there are 5 empty-ended slots and 6 states. The new states
        // copy the last one, so item 3 starts where item 2 ended; the later copies are overwritten
        // as items are built.
        m_items.resize(m_items.size() + static_cast<size_t>(delta));
        m_states.resize(m_states.size() + static_cast<size_t>(delta), m_states.back());
    }
}

void CSkinUICollectionItemFactory::EndUpdate(int32_t delta)
{
    if (delta < 0)
    {
        // Widened before the sign changes, because the negated INT32_MIN does not fit 32 bits.
        // With 5 items, -2 removes indexes 3 and 4 and leaves 4 states; a larger cut stops at all
        // items.
        const size_t remove = std::min(m_items.size(), static_cast<size_t>(-static_cast<int64_t>(delta)));
        for (size_t i = m_items.size() - remove; i < m_items.size(); ++i)
            if (m_items[i] && m_openList)
                m_items[i]->GetSkinData().RemoveFromOpenList(*m_openList);
        m_items.resize(m_items.size() - remove);
        m_states.resize(m_items.size() + 1, m_states.front());
    }
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        if (Layout::ILayoutCell* cell = GetParentCell())
        {
            // Notifications that were already off before the outermost BeginUpdate stay off, and
            // no layout is run here.
            cell->EnableNotifications(m_savedLayoutFlag);
            if (m_savedLayoutFlag)
                cell->Update();
        }
}

void CSkinUICollectionItemFactory::DestroyItem(int32_t index)
{
    if (index < 0 || index >= GetCount() || !m_items[static_cast<size_t>(index)])
        return;
    // Moved out first, so GetItem already answers null while the item is being destroyed. The slot
    // and its state stay, and GetCount does not change.
    std::unique_ptr<CSkinUICollectionItem> item = std::move(m_items[static_cast<size_t>(index)]);
    if (m_openList)
        item->GetSkinData().RemoveFromOpenList(*m_openList);
    item.reset();
}

ISkinCollectionItem* CSkinUICollectionItemFactory::GetItem(int32_t index)
{
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

bool CSkinUICollectionItemFactory::CreateItem(int32_t index, const Containers::CNamedAttributes& attributes)
{
    return Create(index, attributes, false);
}

bool CSkinUICollectionItemFactory::CreateTemplateItem(int32_t index, const Containers::CNamedAttributes& attributes)
{
    return Create(index, attributes, true);
}

bool CSkinUICollectionItemFactory::Create(int32_t index, const Containers::CNamedAttributes& attributes,
                                          bool templateItem)
{
    if (index < 0 || index >= GetCount())
        return false;
    // A slot refilled without being destroyed first gives its widgets back before the new item comes.
    DestroyItem(index);
    auto item = std::make_unique<CSkinUICollectionItem>(m_ownerSkin);
    // Collections nest: every item of the skin counts, whatever collection holds it.
    std::string budgetError;
    if (!item->GetSkinData().GetSkinModel().GetBudgetAccount().Charge(CSkinBudget::kItemModels, 1, budgetError))
    {
        // The slot stays empty and the local item is destroyed, which takes it off the owner
        // again. The text waits for TakeBudgetRefusal.
        m_budgetError = budgetError;
        return false;
    }
    CoreUtilities::CMemMessageLog log;
    CSkinParser parser(&log);
    std::unique_ptr<CSkinParser::CPublicState> state(parser.CreatePublicState(CSkinParser::CPublicState::kPaths));
    state->DeSerialize(m_parserState);
    bool ok = true;
    {
        CSkinUIElementsHandler handler(&log, &parser, &item->GetSkinData(), m_resources, m_ownerSkin);
        // The template item only tells which objects an item holds: its widgets open nowhere.
        auto* pushed = templateItem ? nullptr : dynamic_cast<IWidgetOpenCommandList*>(m_openList);
        if (pushed)
            handler.PushWidgetOpenList(pushed);
        // Also moves the shared container back to the child and row where this item has to start.
        handler.SetHandlerState(m_states[static_cast<size_t>(index)]);
        handler.SetTopLevel(false);
        Containers::CNamedAttributes none;
        handler.ReadRootAttributes(none, templateItem);
        if (m_content)
        {
            std::unique_ptr<IParsedTemplateInstance> instance(m_content->CreateRootInstance(attributes, &parser));
            ok = instance && instance->Continue();
        }
        // CloseSkin stands first so that it runs even when the replay failed; the other order
        // would skip it.
        ok = handler.CloseSkin() && ok;
        CSkinUIElementsHandler::CHandlerState end(handler);
        end.baseOpenList = nullptr;
        m_states[static_cast<size_t>(index) + 1] = end;
        if (log.GetCountOfKind(Core::IMessageLog::kError) > 0 ||
            (templateItem && log.GetCountOfKind(Core::IMessageLog::kWarning) > 0))
            CSkinParser::ShowLoadingReport(log, nullptr, templateItem, false, nullptr);
        if (pushed)
            handler.PopWidgetOpenList();
    }
    m_items[static_cast<size_t>(index)] = std::move(item);
    // False does not mean an empty slot: an item that was built with errors has been stored above
    // and still has to be destroyed.
    return ok && log.GetCountOfKind(Core::IMessageLog::kError) == 0;
}

}  // namespace Tarsk::AppEngine
