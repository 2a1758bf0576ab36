/*
 * Turns menu markup into menus in two phases. While the skin is parsed, the open handlers create
 * pop-up widgets and queue one link command per item, using the handler's current pop-up and its
 * menu stack to find the parent. When those commands execute, each item resolves its action and
 * checked parameter by identifier and inserts itself into its parent menu. A nested item needs its
 * parent's command to have run first, because that is where the parent's submenu is normally
 * created. Directory menus are the exception: they get their menu during parsing, so it can be
 * filled at once.
 */
#include "skin-ui/elements/MenuElements.h"

#include <cmath>
#include <string>
#include <utility>

#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/ConnectCommand.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/ElementCommands.h"
#include "skin-ui/elements/ElementHelpers.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/ParamInfo.h"
#include "gui/DirectoryMenuBuilder.h"
#include "gui/GUIUtils.h"
#include "gui/LightWidget.h"
#include "gui/Window.h"

// ---------------------------------------------------------------------------------------------------
// Pop-up menu

bool CPopupMenuWidget::CreateInLightWidget(Tarsk::GUI::ILightWidget* parent)
{
    // Each of the three create methods stores its own kind of parent and clears the other two, so
    // at most one pointer is set. GetAnchor relies on this, since it takes the first non-null one.
    m_parentLightWidget = parent;
    m_parentWidget = nullptr;
    m_parentWindow = nullptr;
    return true;
}

bool CPopupMenuWidget::Create(Tarsk::GUI::IWidget* parent)
{
    m_parentLightWidget = nullptr;
    m_parentWidget = parent;
    m_parentWindow = nullptr;
    return true;
}

bool CPopupMenuWidget::CreateInWindow(Tarsk::GUI::IWindow* parent)
{
    m_parentLightWidget = nullptr;
    m_parentWidget = nullptr;
    m_parentWindow = parent;
    return true;
}

void CPopupMenuWidget::Disconnect()
{
    m_menu.DisconnectItems(true);
}

Tarsk::GUI::IWidget* CPopupMenuWidget::GetAnchor() const
{
    if (m_parentWidget)
        return m_parentWidget;
    // The cast gives null when the host widget is not an IWidget, and Popup then shows nothing.
    if (m_parentLightWidget)
        return dynamic_cast<Tarsk::GUI::IWidget*>(m_parentLightWidget->GetHostWidget());
    if (m_parentWindow)
        return m_parentWindow->GetContentWidget();
    return nullptr;
}

void CPopupMenuWidget::Popup()
{
    Tarsk::GUI::IWidget* anchor = GetAnchor();
    // There is no anchor until one of the create methods has stored a parent, so an action fired
    // before the widgets are opened does nothing.
    if (!anchor)
        return;
    m_menu.TrackPopup(anchor, Tarsk::GUI::GUIUtils::GetMouseScreenPosition());
}

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;

namespace
{

using namespace ElementHelpers;

// Keeps a menu item's check mark equal to a parameter (non-zero checks; NaN does not).
class CMenuItemCheckListener : public virtual Core::ICommand, public virtual Core::IDisconnect
{
public:
    // Registers for changes but does not touch the check mark, so the creator has to call Execute
    // once to show the starting value.
    CMenuItemCheckListener(const DataModel::IConstCaptureParam* param, GUI::IMenu* menu, int32_t index)
        : m_param(param), m_menu(menu), m_index(index)
    {
        if (m_param)
            m_param->GetValueChangedEventProvider()->AddListener(this);
    }
    // Unregisters so that the parameter does not keep calling a deleted listener. After Disconnect
    // the parameter pointer is null and this does nothing.
    ~CMenuItemCheckListener() override { StopListening(); }
    CMenuItemCheckListener(const CMenuItemCheckListener&) = delete;
    CMenuItemCheckListener& operator=(const CMenuItemCheckListener&) = delete;

    void Execute() override
    {
        if (!m_param || !m_menu)
            return;
        const double value = m_param->GetValue();
        // The NaN test is needed because NaN != 0.0 is true and would check the item. For example,
        // 0.5 and -1 check it, while 0 and NaN clear it.
        m_menu->SetItemChecked(m_index, !std::isnan(value) && value != 0.0);
    }
    void Disconnect() override
    {
        // Must come before the pointers are cleared, since unregistering needs m_param. Afterwards
        // a late Execute returns early and a second Disconnect has nothing to remove.
        StopListening();
        m_param = nullptr;
        m_menu = nullptr;
    }

private:
    void StopListening()
    {
        if (m_param)
        {
            Core::ICommand* self = this;
            m_param->GetValueChangedEventProvider()->RemoveListener(self, false);
        }
    }

    const DataModel::IConstCaptureParam* m_param;  // not owned
    GUI::IMenu* m_menu;                             // not owned
    int32_t m_index;
};

void LogMenuError(CSkinUIElementsHandler& handler, const char* text)
{
    LogError(handler, text);
}

CPopupMenuWidget* CurrentPopupOf(CSkinUIElementsHandler& handler)
{
    // The cast is unchecked, so nothing but a CPopupMenuWidget may be stored in this slot. The
    // same holds for CMenuItemConnect on the menu stack.
    return static_cast<CPopupMenuWidget*>(handler.GetCurrentPopupMenu());
}

CMenuItemConnect* CurrentMenuItemOf(CSkinUIElementsHandler& handler)
{
    return static_cast<CMenuItemConnect*>(handler.GetCurrentMenu());
}

// A pop-up owned by the skin's model, learning its parent when the widgets are opened.
CPopupMenuWidget* MakePopupMenu(CSkinUIElementsHandler& handler)
{
    ISkinModel* model = ModelOf(handler);
    // Without a model there would be no owner for the widget, so none is created and callers must
    // handle null.
    if (!model)
        return nullptr;
    auto* popup = new CPopupMenuWidget();
    model->AddDisconnectable(popup, 1);
    handler.QueueChildOpening(popup);
    return popup;
}

// id + suffix as an action named name that runs the command (owned); only when referenced.
bool ExposeMenuAction(CSkinUIElementsHandler& handler, const std::string& id, const char* suffix, const char* name,
                      Core::ICommand* command)
{
    // Takes ownership first, so the early return below deletes the command when nothing refers to
    // the action.
    std::unique_ptr<Core::ICommand> owned(command);
    ISkinModel* model = ModelOf(handler);
    const std::string full = id + suffix;
    // Having nothing to expose counts as success. An element without an id can't be referred to,
    // so it gets no action.
    if (id.empty() || !model || !IsReferenced(handler, full))
        return true;
    auto* action = new DataModel::Objects::CAction(owned.release(), true);
    action->GetInfo().SetName(name ? name : "");
    return model->ExposeAction(full.c_str(), action, handler.GetModelBuilder().GetReferencedIds(), 1);
}

bool ExposeItemSelected(CSkinUIElementsHandler& handler, const std::string& id, GUI::IMenu& menu)
{
    ISkinModel* model = ModelOf(handler);
    const std::string full = id + ".item_selected";
    if (id.empty() || !model || !IsReferenced(handler, full))
        return true;
    // The event is reached through the menu and not allocated here. The last argument is 0, where
    // the exposures of newly allocated objects in this file pass 1.
    return model->ExposeEventProvider(full.c_str(), &menu.GetItemSelectedEvent(),
                                      handler.GetModelBuilder().GetReferencedIds(), 0);
}

bool OpenPopupMenuElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    // The handler has a single slot for the current pop-up, so a nested one would replace the
    // outer one and closing it would leave the outer menu's remaining items without a parent.
    if (handler.GetCurrentPopupMenu())
    {
        LogMenuError(handler, "Cannot instantiate a popup menu within another");
        return false;
    }
    CPopupMenuWidget* popup = MakePopupMenu(handler);
    if (!popup)
        return false;
    // From here until the closing tag, items that are not inside another item attach to this
    // pop-up.
    handler.SetCurrentPopupMenu(popup);
    const std::string id = IdOf(attributes);
    ExposeMenuAction(handler, id, ".Popup", attributes.GetValue("name"),
                     new Core::TCommand<CPopupMenuWidget>(popup, &CPopupMenuWidget::Popup));
    ExposeItemSelected(handler, id, popup->GetMenu());
    return true;
}

bool ClosePopupMenuElement(CSkinUIElementsHandler& handler)
{
    // Clears only the slot, which lets the next pop-up open. The widget itself stays with the
    // model.
    handler.SetCurrentPopupMenu(nullptr);
    return true;
}

// The parent of a new item: the enclosing item (marked as a submenu holder) or the current pop-up menu.
// False, with the error logged, outside any menu.
bool FindItemParent(CSkinUIElementsHandler& handler, GUI::IMenu*& parentMenu, CMenuItemConnect*& parentItem)
{
    // The enclosing item takes precedence over the pop-up. On success exactly one output is
    // non-null: for an item inside another item parentMenu stays null, because the submenu may not
    // exist until the parent's command executes.
    parentItem = CurrentMenuItemOf(handler);
    CPopupMenuWidget* popup = CurrentPopupOf(handler);
    parentMenu = nullptr;
    if (!parentItem && !popup)
    {
        LogMenuError(handler, "Cannot instantiate a menu item outside of a menu");
        return false;
    }
    if (parentItem)
        parentItem->MarkHasSubItems();
    else
        parentMenu = &popup->GetMenu();
    return true;
}

bool OpenMenuItemElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    GUI::IMenu* parentMenu = nullptr;
    CMenuItemConnect* parentItem = nullptr;
    if (!FindItemParent(handler, parentMenu, parentItem))
        return false;
    auto* item = new CMenuItemConnect(parentMenu, parentItem, &handler.GetModelBuilder());
    item->SetName(attributes.GetValue("name"));
    item->SetActionId(attributes.GetValue("action_id"));
    item->SetCheckedParamId(attributes.GetValue("checked_param_id"));
    // Insertion is left to the link phase, when identifiers may name objects declared later in the
    // skin than this item.
    handler.GetModelBuilder().AddLinkCommand(item);
    // Makes this item the parent of the elements nested in it. The close handler pops it again, so
    // pushes and pops have to stay paired.
    handler.PushMenu(item);
    return true;
}

bool CloseMenuItemElement(CSkinUIElementsHandler& handler)
{
    handler.PopMenu();
    return true;
}

bool OpenMenuSeparatorElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes&)
{
    GUI::IMenu* parentMenu = nullptr;
    CMenuItemConnect* parentItem = nullptr;
    if (!FindItemParent(handler, parentMenu, parentItem))
        return false;
    // A separator is not pushed on the menu stack, so it can't become a parent and needs no close
    // handler.
    auto* item = new CMenuItemConnect(parentMenu, parentItem, &handler.GetModelBuilder());
    item->SetSeparator(true);
    handler.GetModelBuilder().AddLinkCommand(item);
    return true;
}

// A link command that hands the builder an object found by identifier, with no release command.
template <class TObject>
void BindDirectoryObject(CSkinUIElementsHandler& handler, CDirectoryMenuBuilder& builder,
                         void (CDirectoryMenuBuilder::*connect)(TObject*), const char* identifier)
{
    // The attribute is optional. When it is absent no command is queued and the builder goes
    // without that object.
    if (!identifier)
        return;
    if (IAppObjectsDictionary* objects = handler.GetModelBuilder().GetObjects())
        handler.GetModelBuilder().AddLinkCommand(
            new TConnectCommand<CDirectoryMenuBuilder, TObject>(*objects, &builder, connect, identifier));
}

bool ExposeSelectedFileIndex(CSkinUIElementsHandler& handler, const std::string& id, CDirectoryMenuBuilder& builder)
{
    ISkinModel* model = ModelOf(handler);
    const std::string full = id + ".selected_file_index";
    if (id.empty() || !model || !IsReferenced(handler, full))
        return true;
    auto* param = new DataModel::Objects::CCaptureParam();
    DataModel::Objects::CParamInfo& info = param->GetInfo();
    info.SetName("Selection");
    info.SetType(DataModel::Objects::kParamTypeInteger);
    // The range starts as -1 to -1, so -1, meaning no selection, is the only value it allows at
    // first.
    info.SetMin(-1);
    info.SetMax(-1);
    info.SetDefault(-1);
    param->SetValue(-1);
    builder.SetIndexParam(param);
    if (model->ExposeParam(full.c_str(), param, handler.GetModelBuilder().GetReferencedIds(), 1))
        return true;
    // The builder received the parameter before the exposure was tried, so it has to drop the
    // pointer when the model refuses it.
    builder.SetIndexParam(nullptr);
    return false;
}

bool OpenFileSelectMenuElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    ISkinModel* model = ModelOf(handler);
    if (!model)
        return false;
    const std::string id = IdOf(attributes);
    GUI::IMenu* directoryMenu = nullptr;
    CPopupMenuWidget* ownPopup = nullptr;
    // Inside a menu the directory listing becomes a submenu of the enclosing item or pop-up.
    // Elsewhere it gets a pop-up of its own, with a .Popup action to show it.
    if (handler.GetCurrentMenu() || handler.GetCurrentPopupMenu())
    {
        CMenuItemConnect* parentItem = CurrentMenuItemOf(handler);
        if (parentItem)
            parentItem->MarkHasSubItems();
        CPopupMenuWidget* popup = CurrentPopupOf(handler);
        auto* item = new CMenuItemConnect(parentItem || !popup ? nullptr : &popup->GetMenu(), parentItem,
                                          &handler.GetModelBuilder());
        // Has to precede SetSubmenu, because marking an item deletes a submenu it already owns,
        // which would leave the builder with a dangling menu. The item is not pushed on the menu
        // stack either, so no later element marks it again.
        item->MarkHasSubItems();
        // Created now and not in the item's Execute, because the builder below needs a menu to
        // fill before the link phase.
        auto* submenu = new GUI::CMenu(attributes.GetValue("name") ? attributes.GetValue("name") : "");
        item->SetSubmenu(submenu);
        item->SetName(attributes.GetValue("name"));
        item->SetCheckedParamId(attributes.GetValue("checked_param_id"));
        handler.GetModelBuilder().AddLinkCommand(item);
        directoryMenu = submenu;
    }
    else
    {
        // This pop-up is not made the current one, so no close handler has to clear it.
        ownPopup = MakePopupMenu(handler);
        if (!ownPopup)
            return false;
        ExposeMenuAction(handler, id, ".Popup", attributes.GetValue("name"),
                         new Core::TCommand<CPopupMenuWidget>(ownPopup, &CPopupMenuWidget::Popup));
        directoryMenu = &ownPopup->GetMenu();
    }
    auto* builder = new CDirectoryMenuBuilder(directoryMenu);
    builder->SetAttributes(attributes);
    // A skin lists only folders it may read: its own, the product's data folders, what the user picked. The
    // walk starts from the path as written, so only a full path is checked for what it lists.
    const CSkinParser* parser = handler.GetParser();
    const System::CFileAccessRules rules = parser ? parser->GetSkinFolders().GetRules() : System::CFileAccessRules();
    // Set before the first Build so that the initial scan is already checked. The lambda holds its
    // own copy of the rules, so scans started later by Refresh do not depend on the parser.
    builder->SetFolderCheck(
        [rules](const char* folder)
        {
            std::string resolved, error;
            bool isFolder = false;
            // The order matters: null is refused before the first character is read, and isFolder
            // is tested after ResolveShown has had the chance to set it. A relative path such as
            // "Presets" stops at the slash test, and a path that resolves to a plain file fails at
            // the last one.
            return folder && folder[0] == '/' && rules.ResolveShown(folder, resolved, isFolder, error) && isFolder;
        });
    model->AddDisconnectable(builder, 1);
    BindDirectoryObject<DataModel::ICaptureString>(handler, *builder, &CDirectoryMenuBuilder::SetPathString,
                                                   attributes.GetValue("file_path_string_id"));
    BindDirectoryObject<DataModel::ICaptureString>(handler, *builder, &CDirectoryMenuBuilder::SetNameString,
                                                   attributes.GetValue("file_name_string_id"));
    BindDirectoryObject<DataModel::ICaptureParam>(handler, *builder, &CDirectoryMenuBuilder::SetRootIndexParam,
                                                  attributes.GetValue("root_path_index_param_id"));
    // Refresh runs the same Build as the initial scan, but the warnings below are logged only for
    // the scan made here.
    ExposeMenuAction(handler, id, ".Refresh", "Refresh",
                     new Core::TCommand<CDirectoryMenuBuilder>(builder, &CDirectoryMenuBuilder::Build));
    ExposeSelectedFileIndex(handler, id, *builder);
    ExposeItemSelected(handler, id, *directoryMenu);
    // Scanning on load is the default. With "false" the menu is left unfilled until something
    // calls Build, such as the Refresh action.
    if (!Equals(attributes, "scan_on_load", "false"))
    {
        builder->Build();
        if (Core::IMessageLog* log = handler.GetMessageLog())
        {
            // Refused folders and a cut list are known only after Build. They are logged as
            // warnings and do not make the element fail.
            for (const Core::CCharString& folder : builder->GetRefusedDirectories())
                log->AddMessage(Core::IMessageLog::kWarning,
                                (std::string("Folder not listed: ") + folder.GetCString() +
                                 " is not a full path inside the folders a skin may read")
                                    .c_str(),
                                0);
            if (builder->WasCut())
                log->AddMessage(Core::IMessageLog::kWarning,
                                ("Folder menu cut at " + std::to_string(CDirectoryMenuBuilder::kMaxEntries) + " items")
                                    .c_str(),
                                0);
        }
    }
    return true;
}

using TMenuCloseFunction = bool (*)(CSkinUIElementsHandler&);

// Adapts a plain close function to the parser's close handler interface. It keeps a reference to
// the handler, which must therefore outlive the command.
class CMenuCloseCommand : public virtual CSkinUIElementsHandler::CCloseHandler
{
public:
    CMenuCloseCommand(CSkinUIElementsHandler& handler, TMenuCloseFunction close) : m_handler(handler), m_close(close)
    {
    }
    bool Execute() override { return m_close(m_handler); }

private:
    CSkinUIElementsHandler& m_handler;
    TMenuCloseFunction m_close;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Menu item command

CMenuItemConnect::CMenuItemConnect(GUI::IMenu* parentMenu, CMenuItemConnect* parentItem,
                                   CSkinModelFactory* builder)
    : m_parentMenu(parentMenu), m_parentItem(parentItem), m_builder(builder)
{
}

void CMenuItemConnect::MarkHasSubItems()
{
    m_hasSubItems = true;
    // Drops a submenu the item still owns, so Execute creates a fresh one. Once a target menu has
    // taken the submenu, m_ownedSubmenu is empty and m_submenu is left alone.
    if (m_ownedSubmenu)
    {
        m_ownedSubmenu.reset();
        m_submenu = nullptr;
    }
}

void CMenuItemConnect::SetSubmenu(GUI::CMenu* submenu)
{
    // Two pointers are kept because ownership moves to the target menu in Execute, while m_submenu
    // must go on referring to the submenu so that nested items can be added to it.
    m_ownedSubmenu.reset(submenu);
    m_submenu = submenu;
}

// Inserts the item as the first kind that applies: submenu, action, separator, plain text. An item
// with both nested items and an action_id therefore becomes a submenu and its action is not used.
// With no target menu, nothing is added and the result is still true.
bool CMenuItemConnect::Execute()
{
    GUI::IMenu* target = m_parentItem ? m_parentItem->GetSubmenu() : m_parentMenu;
    if (!target)
        return true;
    bool ok = true;
    int32_t index = -1;
    IAppObjectsDictionary* objects = m_builder ? m_builder->GetObjects() : nullptr;
    if (m_hasSubItems)
    {
        // A directory menu item arrives here with its submenu already set and must keep it, since
        // the builder fills that very object.
        if (!m_submenu)
            SetSubmenu(new GUI::CMenu(m_name.c_str()));
        index = target->AddSubMenu(m_submenu, true);
        // The target owns it from here on when it took it.
        if (index >= 0)
            m_ownedSubmenu.release();
    }
    else if (!m_actionId.empty())
    {
        auto* action = objects ? FindObjectById<DataModel::Objects::IConstAction>(*objects, m_actionId.c_str(), true)
                               : nullptr;
        if (action)
            index = target->AddActionItem(action, false, nullptr);
        else
        {
            // The placeholder keeps the item's place visible in the menu, while the false result
            // reports the missing action.
            index = target->AddItem("Action Not Found", nullptr);
            ok = false;
        }
    }
    else if (m_separator)
        index = target->AddSeparator();
    else
        index = target->AddItem(m_name.c_str(), nullptr);
    if (m_checkedParamId.empty())
        return ok;
    auto* param = objects
                      ? FindObjectById<DataModel::IConstCaptureParam>(*objects, m_checkedParamId.c_str(), true)
                      : nullptr;
    ISkinModel* model = m_builder ? m_builder->GetTargetModel() : nullptr;
    // The listener needs the item's index, the parameter to follow and a model to hold it, so a
    // lack of any one fails the command even though the item may already be in the menu.
    if (index == -1 || !param || !model)
        return false;
    auto* listener = new CMenuItemCheckListener(param, target, index);
    // Sets the check mark from the current value, because the listener otherwise acts only when
    // the value changes.
    listener->Execute();
    model->AddDisconnectable(listener, 1);
    return ok;
}

void RegisterMenuElements(CSkinUIElementsHandler& handler)
{
    static const SElementEntry kElements[] = {
        {"POPUP_MENU", &OpenPopupMenuElement, SElementEntry::kNoClose},
        {"MENU_ITEM", &OpenMenuItemElement, SElementEntry::kNoClose},
        {"MENU_SEPARATOR", &OpenMenuSeparatorElement, SElementEntry::kNoClose},
        {"FILE_SELECT_MENU", &OpenFileSelectMenuElement, SElementEntry::kNoClose},
    };
    RegisterElementTable(handler, kElements);
    if (CSkinParser* parser = handler.GetParser())
    {
        // Close handlers are registered apart from the table, for the two elements that leave
        // state in the handler: the current pop-up and the top of the menu stack. Separators and
        // file menus leave none.
        parser->RegisterCloseElementHandler("POPUP_MENU", new CMenuCloseCommand(handler, &ClosePopupMenuElement));
        parser->RegisterCloseElementHandler("MENU_ITEM", new CMenuCloseCommand(handler, &CloseMenuItemElement));
    }
}

}  // namespace Tarsk::AppEngine
