#pragma once
// Menus of the user interface: plain items (title and key equivalent), items bound to a data-model action
// (its name is the title, its enabled state is followed, picking the item executes it), separators and
// submenu holders, each identified by its index in its menu. CMenu is a menu or submenu shown from
// somewhere else; CPopupMenu is shown at a point and answers the index that was picked.
// User-interface thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "core/Ownership.h"
#include "gui/Completion.h"
#include "datamodel/Action.h"

namespace Tarsk::GUI
{

class CX11Menu;
class CX11MenuTracking;
class IWidget;

class IMenu
{
public:
    // UTF-8; copy it at once.
    virtual const char* GetTitle() = 0;
    // Each adding operation answers the new item's index (-1 when it cannot be added).
    virtual int32_t AddActionItem(Tarsk::DataModel::Objects::IConstAction* pAction, bool bOwned,
                                  const char* keyEquivalent) = 0;
    virtual int32_t AddItem(const char* title, const char* keyEquivalent) = 0;
    virtual int32_t AddSeparator() = 0;
    // A menu that holds this one already (or is this one) cannot become its submenu.
    virtual int32_t AddSubMenu(IMenu* pSubmenu, bool bOwned) = 0;
    virtual void Clear(bool bClearSubmenus) = 0;
    virtual void DisconnectItems(bool bRecursive) = 0;
    virtual int32_t GetItemsCount() = 0;
    // Nothing for an index without an item.
    virtual void SetItemChecked(int32_t index, bool bChecked) = 0;
    virtual void SetItemEnabled(int32_t index, bool bEnabled) = 0;
    // Fired after a pick in this menu or one of its submenus.
    virtual Tarsk::Core::IEventProvider& GetItemSelectedEvent() = 0;
    // The CX11Menu record.
    virtual void* GetNativeMenu() = 0;
    virtual ~IMenu() {}
};

// Menus that list what folders hold (the presets menu, a skin's folder menus) list this many items at most,
// files and sub-folders together, so that a folder of any size costs a bounded menu; a menu cut there ends
// with a disabled item that says so (AddItemsNotShownItem).
inline constexpr int32_t kMaxListedItems = 4096;
inline constexpr const char* kItemsNotShownText = "(The rest is not shown: 4096 items at most)";
// Adds that item; answers its index.
int32_t AddItemsNotShownItem(IMenu& menu);

class CMenuBase : public virtual IMenu
{
public:
    // What an action item or a submenu holder keeps: the action or submenu (owned or borrowed) and the
    // listeners that tie it to its item.
    class CItemData
    {
    public:
        CItemData(Tarsk::DataModel::Objects::IConstAction* pAction, bool bOwnedAction, IMenu* pSubmenu,
                  bool bOwnedSubmenu, int32_t index, CMenuBase* pMenu);
        // Detaches the listeners, then deletes what it owns.
        ~CItemData();
        CItemData(const CItemData&) = delete;
        CItemData& operator=(const CItemData&) = delete;

        void Disconnect();
        Tarsk::DataModel::Objects::IConstAction* GetAction() { return m_Action.Get(); }
        IMenu* GetSubmenu() { return m_Submenu.Get(); }
        bool IsConnected() const { return m_bConnected; }

    private:
        void OnEnabledChanged();

        Tarsk::Core::TOwnership<Tarsk::DataModel::Objects::IConstAction> m_Action;
        Tarsk::Core::TOwnership<IMenu> m_Submenu;
        Tarsk::Core::TCommand<CItemData> m_EnabledChanged;
        int32_t m_Index;
        CMenuBase* m_pMenu;
        bool m_bConnected = false;
    };

    explicit CMenuBase(const char* title);
    // Clears without the submenus' items (owned actions and submenus go, borrowed ones stay).
    ~CMenuBase() override;
    CMenuBase(const CMenuBase&) = delete;
    CMenuBase& operator=(const CMenuBase&) = delete;

    const char* GetTitle() override;
    int32_t AddActionItem(Tarsk::DataModel::Objects::IConstAction* pAction, bool bOwned,
                          const char* keyEquivalent) override;
    int32_t AddItem(const char* title, const char* keyEquivalent) override;
    int32_t AddSeparator() override;
    int32_t AddSubMenu(IMenu* pSubmenu, bool bOwned) override;
    void Clear(bool bClearSubmenus) override;
    void DisconnectItems(bool bRecursive) override;
    int32_t GetItemsCount() override;
    void SetItemChecked(int32_t index, bool bChecked) override;
    void SetItemEnabled(int32_t index, bool bEnabled) override;
    Tarsk::Core::IEventProvider& GetItemSelectedEvent() override { return m_ItemSelectedEvent; }
    void* GetNativeMenu() override;

    // What picking the item does.
    virtual void SelectItem(int32_t index) = 0;
    // The action of an action item; null outside the item list or for items without one.
    Tarsk::Core::ICommand* GetItemAction(int32_t index);

protected:
    // The pick of an item of this menu: SelectItem, then the item-selected event.
    void OnSelection(int32_t index);
    void RelaySubmenuSelection() { m_ItemSelectedEvent.Notify(); }
    int32_t AppendSlot(CItemData* pData);

    Tarsk::Core::CEventProvider m_ItemSelectedEvent;
    CX11Menu* m_pNativeMenu;  // owned
    Tarsk::Core::TArgCommand<CMenuBase, int32_t> m_SelectionCommand;
    std::vector<CItemData*> m_Items;  // one slot per item; owned
    Tarsk::Core::TCommand<CMenuBase> m_SubmenuRelay;
    // False once the menu goes: a pick delivered later finds out.
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};

class CMenu : public CMenuBase
{
public:
    explicit CMenu(const char* title) : CMenuBase(title) {}
    void SelectItem(int32_t index) override;
};

class CPopupMenu : public CMenuBase, public IModalPiece
{
public:
    CPopupMenu();
    // Closes the menu unanswered when it is shown.
    ~CPopupMenu() override;
    // Executes the item's action and remembers the index.
    void SelectItem(int32_t index) override;
    // TrackPopupOnNative with the widget's view.
    bool TrackPopup(IWidget* pWidget, const Tarsk::Core::C2DPoint& point, TCompletion<int32_t> done = {});
    // Shows the menu with item 0 over the point (top-left screen coordinates) and returns at once (see
    // Completion.h); the menu belongs to the view's window. A pick runs the item's action and the
    // item-selected events, then done hears the picked item's index: -1 when nothing was picked or the pick
    // was in a submenu. The menu, its submenus and their actions must stay while it is shown. False when
    // nothing could be shown (done never runs then).
    bool TrackPopupOnNative(void* pNativeView, const Tarsk::Core::C2DPoint& point, TCompletion<int32_t> done = {});
    bool IsShown() const;
    // How far a shown menu's frame reaches above item 0: a menu that opens under a box is shown that much
    // lower, so that its frame starts where the box ends.
    static int32_t GetFrameAboveFirstItem();
    // Closes the menu unanswered.
    void Close();
    void Dismiss() override { Close(); }
    int32_t GetChosenIndex() const { return m_ChosenIndex; }

private:
    int32_t m_ChosenIndex = -1;
    std::unique_ptr<CX11MenuTracking> m_pTracking;
    // The completion of the menu shown now.
    std::shared_ptr<TCompletion<int32_t>> m_pPending;
    CPieceTie m_Tie;
};

}  // namespace Tarsk::GUI
