#pragma once
// Pop-up menus of a skin: POPUP_MENU, MENU_ITEM, MENU_SEPARATOR and FILE_SELECT_MENU. The items are added
// in the link phase, in document order, once the actions and parameters they name exist.

#include <cstdint>
#include <memory>
#include <string>

#include "core/Command.h"
#include "datamodel/Disconnect.h"
#include "gui/Menu.h"
#include "gui/WidgetInterfaces.h"

namespace Tarsk::GUI
{
class ILightWidget;
class IWidget;
class IWindow;
}  // namespace Tarsk::GUI

// The pop-up menu of a POPUP_MENU (or of a FILE_SELECT_MENU standing alone), shown over its parent.
class CPopupMenuWidget : public virtual Tarsk::GUI::IChildCreate, public virtual Tarsk::Core::IDisconnect
{
public:
    CPopupMenuWidget() = default;
    ~CPopupMenuWidget() override = default;
    CPopupMenuWidget(const CPopupMenuWidget&) = delete;
    CPopupMenuWidget& operator=(const CPopupMenuWidget&) = delete;

    // Each remembers the parent and forgets the other two.
    bool CreateInLightWidget(Tarsk::GUI::ILightWidget* parent) override;
    bool Create(Tarsk::GUI::IWidget* parent) override;
    bool CreateInWindow(Tarsk::GUI::IWindow* parent) override;
    // The items stop following their actions.
    void Disconnect() override;

    // Shows the menu at the mouse over its anchor (nothing without one) until it closes.
    void Popup();
    // The native widget the menu is shown over; null before the widgets are opened.
    Tarsk::GUI::IWidget* GetAnchor() const;

    Tarsk::GUI::CPopupMenu& GetMenu() { return m_menu; }

private:
    Tarsk::GUI::CPopupMenu m_menu;
    Tarsk::GUI::ILightWidget* m_parentLightWidget = nullptr;
    Tarsk::GUI::IWidget* m_parentWidget = nullptr;
    Tarsk::GUI::IWindow* m_parentWindow = nullptr;
};

namespace Tarsk::AppEngine
{

class CSkinModelFactory;
class CSkinUIElementsHandler;

// The link-phase command of one menu item, separator or submenu.
class CMenuItemConnect : public virtual Core::TIReturnCommand<bool>
{
public:
    CMenuItemConnect(GUI::IMenu* parentMenu, CMenuItemConnect* parentItem, CSkinModelFactory* builder);
    // A submenu never added to its menu goes with the command.
    ~CMenuItemConnect() override = default;
    CMenuItemConnect(const CMenuItemConnect&) = delete;
    CMenuItemConnect& operator=(const CMenuItemConnect&) = delete;

    bool Execute() override;

    void SetName(const char* name) { m_name = name ? name : ""; }
    void SetActionId(const char* id) { m_actionId = id ? id : ""; }
    void SetCheckedParamId(const char* id) { m_checkedParamId = id ? id : ""; }
    void SetSeparator(bool separator) { m_separator = separator; }
    // Marks the item as a submenu holder; a submenu it held before is released.
    void MarkHasSubItems();
    // The submenu to add (owned until added); FILE_SELECT_MENU gives its directory menu here.
    void SetSubmenu(GUI::CMenu* submenu);
    GUI::CMenu* GetSubmenu() const { return m_submenu; }
    bool HasSubItems() const { return m_hasSubItems; }

private:
    std::string m_name;
    std::string m_actionId;
    std::string m_checkedParamId;
    bool m_separator = false;
    GUI::IMenu* m_parentMenu;           // not owned
    CMenuItemConnect* m_parentItem;     // not owned
    CSkinModelFactory* m_builder;       // not owned
    GUI::CMenu* m_submenu = nullptr;    // owned by m_ownedSubmenu until added, then by the target menu
    std::unique_ptr<GUI::CMenu> m_ownedSubmenu;
    bool m_hasSubItems = false;
};

void RegisterMenuElements(CSkinUIElementsHandler& handler);

}  // namespace Tarsk::AppEngine
