/*
 * Builds menus over a native X11 menu and runs what the user picks. Each native item has a slot in
 * m_Items with the same index, holding a CItemData for an action or submenu and null for the rest.
 * A pick reaches OnSelection, which lets the derived class act through SelectItem and then
 * notifies the listeners. CPopupMenu adds showing the menu at a point and answering later with the
 * chosen index, taking care that the pick itself may delete the menu.
 */
#include "gui/Menu.h"

#include "gui/WidgetInterfaces.h"
#include "gui/x11/X11Menu.h"
#include "gui/x11/X11Modality.h"

namespace Tarsk::GUI
{

using Tarsk::DataModel::Objects::IConstAction;

int32_t AddItemsNotShownItem(IMenu& menu)
{
    // The null stands for no key equivalent. The item is disabled at once, so it serves as a
    // notice and not as a choice.
    const int32_t index = menu.AddItem(kItemsNotShownText, nullptr);
    menu.SetItemEnabled(index, false);
    return index;
}

// CItemData ------------------------------------------------------------------------------------------------

CMenuBase::CItemData::CItemData(IConstAction* pAction, bool bOwnedAction, IMenu* pSubmenu, bool bOwnedSubmenu,
                                int32_t index, CMenuBase* pMenu)
    : m_Action(pAction, bOwnedAction),
      m_Submenu(pSubmenu, bOwnedSubmenu),
      m_EnabledChanged(this, &CItemData::OnEnabledChanged),
      m_Index(index),
      m_pMenu(pMenu)
{
    // An action may have no enable event; its item then keeps the state it was given when added.
    if (pAction)
        if (Tarsk::Core::IEventProvider* pEvent = pAction->GetEnableEventProvider())
            pEvent->AddListener(m_EnabledChanged);
    // The relay belongs to the parent menu and not to this item, so selections in its submenus all
    // arrive at one command.
    if (pSubmenu)
        pSubmenu->GetItemSelectedEvent().AddListener(pMenu->m_SubmenuRelay);
    m_bConnected = true;
}

CMenuBase::CItemData::~CItemData()
{
    Disconnect();
}

void CMenuBase::CItemData::Disconnect()
{
    // Makes a second call harmless: DisconnectItems may have run before the destructor does.
    if (!m_bConnected)
        return;
    m_bConnected = false;
    if (IConstAction* pAction = m_Action.Get())
        if (Tarsk::Core::IEventProvider* pEvent = pAction->GetEnableEventProvider())
            pEvent->RemoveAllListeners(&m_EnabledChanged);
    if (IMenu* pSubmenu = m_Submenu.Get())
        pSubmenu->GetItemSelectedEvent().RemoveAllListeners(&m_pMenu->m_SubmenuRelay);
}

void CMenuBase::CItemData::OnEnabledChanged()
{
    // m_Index is fixed when the item is added, which holds because items are only appended or
    // removed all together.
    if (IConstAction* pAction = m_Action.Get())
        m_pMenu->SetItemEnabled(m_Index, pAction->IsEnabled());
}

// CMenuBase ------------------------------------------------------------------------------------------------

CMenuBase::CMenuBase(const char* title)
    : m_pNativeMenu(new CX11Menu(title)),
      m_SelectionCommand(this, &CMenuBase::OnSelection),
      m_SubmenuRelay(this, &CMenuBase::RelaySubmenuSelection)
{
    m_pNativeMenu->SetSelectionHandler(&m_SelectionCommand);
}

CMenuBase::~CMenuBase()
{
    *m_pAlive = false;
    // Ends a showing of this menu before its items and the native menu are deleted.
    CX11MenuTracking::CloseShowing(m_pNativeMenu);
    // False leaves the contents of submenus alone: one that is not owned may be in use elsewhere.
    Clear(false);
    delete m_pNativeMenu;
}

const char* CMenuBase::GetTitle()
{
    return m_pNativeMenu->GetTitle().c_str();
}

int32_t CMenuBase::AppendSlot(CItemData* pData)
{
    // Must follow each native add, with null where there is nothing to keep. An action, a
    // separator and an action get indices 0, 1 and 2, with slot 1 null.
    m_Items.push_back(pData);
    return int32_t(m_Items.size()) - 1;
}

int32_t CMenuBase::AddActionItem(IConstAction* pAction, bool bOwned, const char* keyEquivalent)
{
    // Nothing is added for a null action, so -1 leaves the native items and the slots in step.
    if (!pAction)
        return -1;
    const int32_t index = m_pNativeMenu->AddItem(pAction->GetInfo().GetName(), keyEquivalent);
    AppendSlot(new CItemData(pAction, bOwned, nullptr, false, index, this));
    // The enable event reports only later changes, so the present state is set here.
    SetItemEnabled(index, pAction->IsEnabled());
    return index;
}

int32_t CMenuBase::AddItem(const char* title, const char* keyEquivalent)
{
    m_pNativeMenu->AddItem(title, keyEquivalent);
    return AppendSlot(nullptr);
}

int32_t CMenuBase::AddSeparator()
{
    m_pNativeMenu->AddSeparator();
    return AppendSlot(nullptr);
}

int32_t CMenuBase::AddSubMenu(IMenu* pSubmenu, bool bOwned)
{
    auto* pNative = pSubmenu ? static_cast<CX11Menu*>(pSubmenu->GetNativeMenu()) : nullptr;
    // A menu inside itself would be shown, cleared and recorded without end.
    if (!pNative || pNative->Contains(m_pNativeMenu))
        return -1;
    const int32_t index = m_pNativeMenu->AddSubmenuItem(pSubmenu->GetTitle(), pNative);
    AppendSlot(new CItemData(nullptr, false, pSubmenu, bOwned, index, this));
    return index;
}

void CMenuBase::Clear(bool bClearSubmenus)
{
    std::vector<CItemData*> items;
    // The list is emptied before anything is deleted, so a call back into this menu meanwhile
    // finds no half-deleted items.
    items.swap(m_Items);
    for (CItemData* pData : items)
    {
        if (!pData)
            continue;
        // Has to precede the delete, which takes an owned submenu with it.
        if (bClearSubmenus && pData->GetSubmenu())
            pData->GetSubmenu()->Clear(true);
        delete pData;
    }
    m_pNativeMenu->RemoveAllItems();
}

void CMenuBase::DisconnectItems(bool bRecursive)
{
    for (CItemData* pData : m_Items)
    {
        if (!pData)
            continue;
        // Submenus first, then the item's own links. The items stay in the menu; they only stop
        // listening.
        if (bRecursive && pData->GetSubmenu())
            pData->GetSubmenu()->DisconnectItems(true);
        pData->Disconnect();
    }
}

int32_t CMenuBase::GetItemsCount()
{
    return m_pNativeMenu->GetCount();
}

void CMenuBase::SetItemChecked(int32_t index, bool bChecked)
{
    if (CX11Menu::SItem* pItem = m_pNativeMenu->GetItem(index))
        pItem->checked = bChecked;
}

void CMenuBase::SetItemEnabled(int32_t index, bool bEnabled)
{
    if (CX11Menu::SItem* pItem = m_pNativeMenu->GetItem(index))
        pItem->enabled = bEnabled;
}

void* CMenuBase::GetNativeMenu()
{
    return m_pNativeMenu;
}

Tarsk::Core::ICommand* CMenuBase::GetItemAction(int32_t index)
{
    // Gives null for an index out of range as well as for separators and plain items, so callers
    // need only test the result.
    if (index < 0 || index >= int32_t(m_Items.size()) || !m_Items[size_t(index)])
        return nullptr;
    return m_Items[size_t(index)]->GetAction();
}

void CMenuBase::OnSelection(int32_t index)
{
    // The action runs before the listeners are told, so they find its effect in place.
    SelectItem(index);
    m_ItemSelectedEvent.Notify();
}

// CMenu and CPopupMenu -------------------------------------------------------------------------------------

void CMenu::SelectItem(int32_t index)
{
    if (Tarsk::Core::ICommand* pAction = GetItemAction(index))
        pAction->Execute();
}

CPopupMenu::CPopupMenu() : CMenuBase(""), m_pTracking(std::make_unique<CX11MenuTracking>()) {}

CPopupMenu::~CPopupMenu()
{
    // Closed here, while m_pTracking still exists; the base destructor runs after it is gone.
    Close();
}

void CPopupMenu::SelectItem(int32_t index)
{
    if (Tarsk::Core::ICommand* pAction = GetItemAction(index))
        pAction->Execute();
    m_ChosenIndex = index;
}

bool CPopupMenu::TrackPopup(IWidget* pWidget, const Tarsk::Core::C2DPoint& point, TCompletion<int32_t> done)
{
    return TrackPopupOnNative(pWidget ? pWidget->GetNativeHandle() : nullptr, point, std::move(done));
}

bool CPopupMenu::TrackPopupOnNative(void* pNativeView, const Tarsk::Core::C2DPoint& point, TCompletion<int32_t> done)
{
    Close();
    // The answer when the menu closes without a pick.
    m_ChosenIndex = -1;
    // The pick runs as the answer of the chain that showed the menu.
    const CCarriedGesture gesture;
    std::weak_ptr<bool> alive = m_pAlive;
    // Shared, so that the handler can be copied. The pointer also identifies this showing:
    // m_pPending equals it only while this one is still current.
    auto pending = std::make_shared<TCompletion<int32_t>>(std::move(done));
    auto onPick = [this, alive, gesture, pending](CX11Menu* pPicked, int32_t index) {
        if (alive.expired())
            return;
        if (m_pPending == pending)
        {
            m_Tie.Untie();
            m_pPending.reset();
        }
        // pPicked is null when nothing was chosen. Pick comes first, because SelectItem sets the
        // index that the completion then receives.
        gesture.Run(pPicked != nullptr, [&] {
            if (pPicked)
                pPicked->Pick(index);
            // The pick may have deleted the menu.
            if (!alive.expired())
                (*pending)(m_ChosenIndex);
        });
    };
    // The point is on the screen already; the view only tells whose window the menu belongs to.
    if (!m_pTracking->Start(m_pNativeMenu, point, Private::FindHolder(pNativeView), onPick))
        return false;
    // A test responder's pick is done already, and may have deleted the menu.
    if (alive.expired())
        return true;
    // A menu that is already closed has given its answer, so only an open one leaves something
    // pending.
    if (m_pTracking->IsOpen())
    {
        m_pPending = pending;
        m_Tie.Tie(this, *pending);
    }
    return true;
}

int32_t CPopupMenu::GetFrameAboveFirstItem()
{
    return CX11Menu::GetPadding();
}

bool CPopupMenu::IsShown() const
{
    return m_pTracking->IsOpen();
}

void CPopupMenu::Close()
{
    // The pending answer is let go before tracking closes, so a handler called during the close
    // does not take this showing for the current one.
    m_Tie.Untie();
    m_pPending.reset();
    m_pTracking->Close();
}

}  // namespace Tarsk::GUI
