#pragma once
// The items of a user-interface collection: each item is a sub-skin of the outermost skin, built by
// replaying the recorded content with a private element handler. Consecutive items continue the layout
// of the container that held the element: item i + 1 starts in the handler state in which item i ended.

#include <cstdint>
#include <memory>
#include <vector>

#include "SkinEngine/SkinCollection.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "core/MemDataObject.h"
#include "widgets/GUISkinData.h"

namespace Tarsk::AppEngine
{

// One item: its own skin data (and model) over the services of the owner skin's model.
class CSkinUICollectionItem : public virtual ISkinCollectionItem
{
public:
    explicit CSkinUICollectionItem(ISkinUI* ownerSkin);
    ~CSkinUICollectionItem() override;
    CSkinUICollectionItem(const CSkinUICollectionItem&) = delete;
    CSkinUICollectionItem& operator=(const CSkinUICollectionItem&) = delete;

    // Takes the item's objects out of the owner's model (only the entries that are the item's own) and
    // unloads the item's skin; the skin data stays.
    void Disconnect() override;
    CGUISkinData& GetSkinData() { return *m_skinData; }
    ISkinUI* GetOwnerSkin() const { return m_ownerSkin; }

private:
    ISkinUI* m_ownerSkin;  // not owned
    std::unique_ptr<CGUISkinData> m_skinData;
};

class CSkinUICollectionItemFactory : public virtual ISkinCollectionItemFactory
{
public:
    // The recording is owned; the parser's paths are copied so that every item resolves relative paths as
    // the element did. startState is the element handler's state where the element stood; its root layout
    // parent is the cell whose layout is held back during an update.
    CSkinUICollectionItemFactory(ISkinUI* ownerSkin, IParsedTemplate* content, ISkinResources* resources,
                                 CSkinParser& parser, const CSkinUIElementsHandler::CHandlerState& startState);
    // The factory of an element that closes in handler: the items belong to the outermost skin, start
    // where the element stood (the handler's current containers and text style) and queue their widgets
    // in the handler's current open list. The factory is listed with the handler until its skin closes.
    static CSkinUICollectionItemFactory* CreateFor(CSkinUIElementsHandler& handler, IParsedTemplate* content);
    ~CSkinUICollectionItemFactory() override;
    CSkinUICollectionItemFactory(const CSkinUICollectionItemFactory&) = delete;
    CSkinUICollectionItemFactory& operator=(const CSkinUICollectionItemFactory&) = delete;

    int32_t GetCount() const override { return static_cast<int32_t>(m_items.size()); }
    void BeginUpdate(int32_t delta) override;
    bool CreateItem(int32_t index, const Containers::CNamedAttributes& attributes) override;
    bool CreateTemplateItem(int32_t index, const Containers::CNamedAttributes& attributes) override;
    // The item's widgets leave the open-widget list before the item goes.
    void DestroyItem(int32_t index) override;
    std::string TakeBudgetRefusal() override { return std::move(m_budgetError); }
    ISkinCollectionItem* GetItem(int32_t index) override;
    void EndUpdate(int32_t delta) override;

    // Where the items' widgets queue their opening while the skin is being built: the element handler's
    // list, or none once the build is over (each item then opens its own widgets).
    void SetWidgetOpenList(ISkinWidgetOpenList* list) { m_openList = list; }
    ISkinWidgetOpenList* GetWidgetOpenList() const { return m_openList; }
    ISkinUI* GetOwnerSkin() const { return m_ownerSkin; }
    // The element handler that lists the factory until its skin closes; kept by that handler.
    CSkinUIElementsHandler* GetListingHandler() const { return m_listingHandler; }
    void SetListingHandler(CSkinUIElementsHandler* handler) { m_listingHandler = handler; }
    // Entry 0: where the element stood; entry i: where item i starts. One more than there are slots.
    int32_t GetHandlerStateCount() const { return static_cast<int32_t>(m_states.size()); }
    const CSkinUIElementsHandler::CHandlerState& GetHandlerState(int32_t index) const;

private:
    bool Create(int32_t index, const Containers::CNamedAttributes& attributes, bool templateItem);
    Layout::ILayoutCell* GetParentCell() const;

    ISkinUI* m_ownerSkin;  // not owned
    std::unique_ptr<IParsedTemplate> m_content;
    ISkinResources* m_resources;  // not owned
    Serialization::CMemDataObject m_parserState;
    bool m_savedLayoutFlag = true;
    int32_t m_updateDepth = 0;
    ISkinWidgetOpenList* m_openList = nullptr;  // not owned
    CSkinUIElementsHandler* m_listingHandler = nullptr;  // not owned
    std::vector<CSkinUIElementsHandler::CHandlerState> m_states;
    std::vector<std::unique_ptr<CSkinUICollectionItem>> m_items;
    std::string m_budgetError;
};

}  // namespace Tarsk::AppEngine
