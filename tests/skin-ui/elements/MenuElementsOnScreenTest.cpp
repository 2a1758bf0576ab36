/*
 * Loads small skins that hold pop-up menus, shows the menus and checks both what appeared and what
 * a choice changed. The on-screen cases go through a loaded skin: Load wraps the markup and passes
 * on the identifiers to reference, Popup executes the exposed action and hands back what the
 * responder recorded, and Titles reduces that record to strings. PopupOf goes behind the action to
 * the widget itself. One case builds a menu item by hand against the model, so that the parameter
 * behind it can be a class of the test's own. A choice has to be queued in the responder before
 * the menu is shown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ElementsTestSupport.h"
#include "LoadedSkinSupport.h"
#include "SkinEngine/AppObjectsDictionary.h"
#include "skin-ui/elements/MenuElements.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/GUITestResponder.h"
#include "gui/x11/X11Menu.h"
#include "datamodel/CaptureObjects.h"
#include "SkinEngine/SkinModel.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/XvfbServer.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::Texts;

namespace
{

class MenuElements : public ElementsTest::LoadedSkinOnScreen
{
protected:
    using SLoaded = ElementsTest::TLoadedSkin<>;

    // Besides the markup, the tests name here the exposed objects they look up later, such as
    // "m.Popup" or "n".
    void Load(SLoaded& out, const std::string& body, std::initializer_list<const char*> referenced = {})
    {
        LoadSkin(out, ElementsTest::SkinText(body), referenced);
    }

    static std::vector<std::string> Titles(const std::vector<GUI::CGUITestItem>& items)
    {
        std::vector<std::string> titles;
        // A separator turns into "-", and an item whose title pointer is null into an empty
        // string, because a std::string must not be built from a null pointer.
        for (const GUI::CGUITestItem& item : items)
            titles.emplace_back(item.separator ? "-" : item.title.GetCString() ? item.title.GetCString() : "");
        return titles;
    }

    // Shows the menu behind the ".Popup" action, answered by the responder; the record of what was shown.
    static GUI::CGUITestRecord Popup(SLoaded& loaded, const char* id, GUI::CGUITestResponder& responder)
    {
        auto* action = loaded.Find<DataModel::Objects::IConstAction>(id);
        EXPECT_NE(action, nullptr) << id;
        // One responder may serve several pop-ups in a test, so the count before the call tells a
        // new record from an older one.
        const size_t before = responder.GetRecords().size();
        // A missing action has already failed the check above, but EXPECT does not stop the
        // helper, so the call needs its own guard.
        if (action)
            const_cast<DataModel::Objects::IConstAction*>(action)->Execute();
        // One execution must add exactly one record, for instance from 0 to 1 on the first pop-up.
        // If nothing was shown, an empty record is returned, since back() on an empty list is
        // undefined.
        EXPECT_EQ(responder.GetRecords().size(), before + 1);
        return responder.GetRecords().size() > before ? responder.GetRecords().back() : GUI::CGUITestRecord();
    }

    // Walks from the action to the command it holds and on to that command's target. Each step may
    // fail, and the result is then null, so callers assert on it before they use the widget.
    static CPopupMenuWidget* PopupOf(SLoaded& loaded, const char* id)
    {
        auto* action =
            dynamic_cast<DataModel::Objects::CAction*>(loaded.Find<DataModel::Objects::IConstAction>(id));
        auto* command = action ? dynamic_cast<Core::TCommand<CPopupMenuWidget>*>(action->GetCommand()) : nullptr;
        return command ? command->GetTarget() : nullptr;
    }
};

class MenuItemOffScreen : public ElementsTest::SkinOffScreen
{
};

// The model shared by the menus below. Every run of "bump" adds one to "n", so the value of "n"
// tells how often the action ran; "flag" serves the checked item.
constexpr const char* kMenuModel =
    R"(<PARAM id="n" max="100"/><PARAM id="flag" max="1"/>)"
    R"(<ACTION type="Script" id="bump" name="Bump" requires="n" script="n = n + 1;"/>)";

// The items of a menu in document order: plain items, action items, nested submenus titled by their
// items' names, an item with both an action and children as a submenu, a separator inside an item.
TEST_F(MenuElements, ItemsSubmenusAndSeparatorsInDocumentOrder)
{
    TARSK_REQUIRE_XVFB();
    GUI::CGUITestResponder responder;
    SLoaded loaded;
    // The item named "ignored" shows which title wins on an item without children: it is expected
    // as "Bump", the name of its action. "Holder" has an action too, but keeps its own name
    // because it opens a submenu.
    Load(loaded,
         std::string(kMenuModel) +
             R"(<POPUP_MENU id="m" name="Options">)"
             R"(<MENU_ITEM name="First"/>)"
             R"(<MENU_ITEM name="ignored" action_id="bump"/>)"
             R"(<MENU_ITEM name="Sub"><MENU_ITEM name="Deeper"><MENU_ITEM name="Leaf"/></MENU_ITEM></MENU_ITEM>)"
             R"(<MENU_ITEM name="Holder" action_id="bump"><MENU_SEPARATOR/><MENU_ITEM/></MENU_ITEM>)"
             R"(</POPUP_MENU>)",
         {"m.Popup", "m.item_selected", "bump", "n"});
    // This must stop the test, because the next line dereferences a lookup without checking it.
    // The log texts are printed to tell why a load failed.
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    // The name of the menu becomes the name of its pop-up action. The std::string makes this a
    // comparison of contents and not of pointers.
    EXPECT_EQ(loaded.Find<DataModel::Objects::IConstAction>("m.Popup")->GetInfo().GetName(), std::string("Options"));
    const GUI::CGUITestRecord shown = Popup(loaded, "m.Popup", responder);
    EXPECT_EQ(shown.kind, GUI::CGUITestRecord::kMenu);
    // ASSERT, because items 2 and 3 are indexed below.
    ASSERT_EQ(Titles(shown.items), (std::vector<std::string>{"First", "Bump", "Sub", "Holder"}));
    const GUI::CGUITestItem& sub = shown.items[2];
    ASSERT_EQ(Titles(sub.children), std::vector<std::string>{"Deeper"});
    EXPECT_EQ(Titles(sub.children[0].children), std::vector<std::string>{"Leaf"});
    // The inner item has neither a name nor an action, so the submenu reads as a separator
    // followed by a blank title.
    EXPECT_EQ(Titles(shown.items[3].children), (std::vector<std::string>{"-", ""}));
}

// Choosing an item runs its action and fires the menu's item-selected event; the pop-up remembers the pick.
TEST_F(MenuElements, ChoosingAnItemRunsItsActionAndFiresItemSelected)
{
    TARSK_REQUIRE_XVFB();
    GUI::CGUITestResponder responder;
    SLoaded loaded;
    Load(loaded,
         std::string(kMenuModel) +
             R"(<POPUP_MENU id="m"><MENU_ITEM name="First"/><MENU_ITEM action_id="bump"/></POPUP_MENU>)",
         {"m.Popup", "m.item_selected", "n"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    auto* selected = loaded.Find<Core::IEventProvider>("m.item_selected");
    ASSERT_NE(selected, nullptr);
    struct CCount : Core::ICommand
    {
        int count = 0;
        void Execute() override { ++count; }
    } fired;
    selected->AddListener(&fired);
    // The choice has to be waiting before the menu is shown, because the effects are checked as
    // soon as Popup returns. Indices count from 0, so 1 is the item bound to "bump".
    responder.QueueIndex(1);
    Popup(loaded, "m.Popup", responder);
    // One run of the script takes "n" from 0 to 1; an action run twice would leave 2.
    EXPECT_EQ(loaded.Find("n")->GetValue(), 1.0);
    EXPECT_EQ(fired.count, 1);
    CPopupMenuWidget* popup = PopupOf(loaded, "m.Popup");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetMenu().GetChosenIndex(), 1);
    // The listener is declared after the skin and is therefore destroyed before it. Without this
    // removal the event would be left with a pointer to a dead object.
    Core::ICommand* listener = &fired;
    selected->RemoveListener(listener, false);
}

// A checked item follows its parameter: non-zero checks it, zero and NaN do not.
TEST_F(MenuElements, CheckedItemFollowsItsParameter)
{
    TARSK_REQUIRE_XVFB();
    GUI::CGUITestResponder responder;
    SLoaded loaded;
    Load(loaded,
         std::string(kMenuModel) +
             R"(<POPUP_MENU id="m"><MENU_ITEM name="Flag" checked_param_id="flag"/></POPUP_MENU>)",
         {"m.Popup", "flag"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    DataModel::ICaptureParam* flag = loaded.Find("flag");
    ASSERT_NE(flag, nullptr);
    CPopupMenuWidget* popup = PopupOf(loaded, "m.Popup");
    ASSERT_NE(popup, nullptr);
    // The values make the mark go on, off and on again, so a mark that never changes fails at
    // least one case. The 0.5 tells a test for non-zero from a comparison with 1 or a cut to a
    // whole number.
    const struct
    {
        double value;
        bool checked;
    } cases[] = {{1.0, true}, {0.0, false}, {0.5, true}};
    for (const auto& c : cases)
    {
        flag->SetValue(c.value);
        // A record describes one showing, so the menu is shown anew after each change of the
        // value.
        const GUI::CGUITestRecord shown = Popup(loaded, "m.Popup", responder);
        ASSERT_EQ(shown.items.size(), 1u);
        EXPECT_EQ(shown.items[0].checked, c.checked) << c.value;
    }
}

// A NaN value unchecks (skin parameters refuse NaN, so the parameter here is a bare one of the model).
TEST_F(MenuItemOffScreen, NaNUnchecksTheItem)
{
    // Model parameters never store NaN; this one reads NaN on demand, as a computed source may.
    struct CNaNParam : DataModel::Objects::CCaptureParam
    {
        // Starts off, so that the parameter can be given an ordinary value and be exposed before
        // it begins to read NaN.
        bool nan = false;
        // Only reading is changed. The stored value stays as it is, and switching the flag off
        // brings it back.
        double GetValue() const override { return nan ? std::nan("") : CCaptureParam::GetValue(); }
    };
    auto* param = new CNaNParam();
    param->GetInfo().SetMax(1);
    param->SetValue(1.0);
    ISkinModel* model = Handler().GetModelBuilder().GetTargetModel();
    ASSERT_NE(model, nullptr);
    // The item is given nothing but the name "bare", so the model has to know the parameter under
    // that name before the item executes.
    ASSERT_TRUE(model->ExposeParam("bare", param, nullptr, 1));
    GUI::CPopupMenu menu;
    // The item takes the address of the menu, which is declared first and so outlives it.
    CMenuItemConnect item(&menu, nullptr, &Handler().GetModelBuilder());
    item.SetName("Bare");
    item.SetCheckedParamId("bare");
    ASSERT_TRUE(item.Execute());
    auto* native = static_cast<GUI::CX11Menu*>(menu.GetNativeMenu());
    ASSERT_EQ(native->GetCount(), 1);
    // Checked from the start: the parameter has held 1.0 since before the item was added, and no
    // change has been announced since.
    EXPECT_TRUE(native->GetItem(0)->checked);
    param->nan = true;
    // Setting the flag alone tells nobody, so a stored change has to send the notification. The
    // stored 0.75 is non-zero and would check the item, so a cleared mark can come only from the
    // NaN that is read.
    param->ApplyValueLocked(0.75);  // notifies
    ASSERT_TRUE(std::isnan(param->GetValue()));
    EXPECT_FALSE(native->GetItem(0)->checked);
    param->nan = false;
    param->ApplyValueLocked(1.0);
    EXPECT_TRUE(native->GetItem(0)->checked);
    // The model lets the listener go before the menu does.
    if (auto* skinModel = dynamic_cast<CSkinModel*>(model))
        skinModel->Clear();
}

// Errors: a pop-up inside another, an item outside a menu, an unknown action; each fails the load.
TEST_F(MenuElements, MisplacedElementsAndUnknownActionsFailTheLoad)
{
    TARSK_REQUIRE_XVFB();
    GUI::CGUITestResponder responder;
    // A separator outside a menu is expected to give the same message as an item there.
    const struct
    {
        const char* body;
        const char* message;
    } cases[] = {
        {R"(<POPUP_MENU id="a"><POPUP_MENU id="b"/></POPUP_MENU>)", "Cannot instantiate a popup menu within another"},
        {R"(<MENU_ITEM name="x"/>)", "Cannot instantiate a menu item outside of a menu"},
        {R"(<MENU_SEPARATOR/>)", "Cannot instantiate a menu item outside of a menu"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        // The log belongs to the fixture and outlives a pass of the loop. The last two cases
        // expect the same text, so without clearing the third would count 2.
        m_log.Clear();
        SLoaded loaded;
        Load(loaded, c.body);
        EXPECT_FALSE(loaded.loaded);
        EXPECT_EQ(Count(c.message), 1) << testing::PrintToString(Texts(m_log));
    }
    m_log.Clear();
    SLoaded loaded;
    Load(loaded, R"(<POPUP_MENU id="m"><MENU_ITEM action_id="nowhere"/></POPUP_MENU>)", {"m.Popup"});
    EXPECT_FALSE(loaded.loaded);
    // Though the load fails, the menu is there and can be shown; the unknown action appears in it
    // as an entry with a title of its own.
    const GUI::CGUITestRecord shown = Popup(loaded, "m.Popup", responder);
    EXPECT_EQ(Titles(shown.items), std::vector<std::string>{"Action Not Found"});
}

// FILE_SELECT_MENU inside a pop-up adds, after the items before it, a submenu titled by its name that
// lists the files of the types asked for.
TEST_F(MenuElements, FileSelectMenuAddsASubmenuOfTheFolderFiles)
{
    TARSK_REQUIRE_XVFB();
    ElementsTest::CScratchFolder folder("tarsk-file-menu");
    // The text file is there to be left out by the "*.preset" filter, so two of the three names
    // are expected. Each stream is a temporary, closed at the end of its statement, so the files
    // are complete before the skin lists them.
    for (const char* name : {"Warm.preset", "Bright.preset", "notes.txt"})
        std::ofstream(folder.Path() + "/" + name) << "x";
    GUI::CGUITestResponder responder;
    SLoaded loaded;
    Load(loaded,
         std::string(kMenuModel) + R"(<STRING id="path"/><POPUP_MENU id="m"><MENU_ITEM name="Before"/>)" +
             R"(<FILE_SELECT_MENU id="files" name="Presets" file_types="*.preset" file_path_string_id="path" )" +
             R"(directories=")" + folder.Path() + R"("/></POPUP_MENU>)",
         {"m.Popup", "files.selected_file_index", "files.Refresh", "path"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    const GUI::CGUITestRecord shown = Popup(loaded, "m.Popup", responder);
    ASSERT_EQ(Titles(shown.items), (std::vector<std::string>{"Before", "Presets"}));
    // In the folder's own order.
    std::vector<std::string> files = Titles(shown.items[1].children);
    ASSERT_EQ(files.size(), 2u);
    // A copy is sorted for the comparison, because the order of a folder is not fixed, while
    // "files" must keep the order shown for the last check. The titles come without their
    // extension: "Warm.preset" is listed as "Warm".
    std::vector<std::string> sorted = files;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"Bright", "Warm"}));
    ASSERT_NE(loaded.Find("files.selected_file_index"), nullptr);
    EXPECT_NE(loaded.Find<DataModel::Objects::IConstAction>("files.Refresh"), nullptr);
    // Picking the second file selects it in the bound string and the index.
    responder.QueuePath({1, 1});
    // The queued path leads to entry 1 of the menu, the "Presets" submenu, and then to entry 1
    // inside it.
    Popup(loaded, "m.Popup", responder);
    EXPECT_EQ(loaded.Find("files.selected_file_index")->GetValue(), 1.0);
    auto* path = loaded.Find<DataModel::ICaptureString>("path");
    ASSERT_NE(path, nullptr);
    // Either file may be the second one, so the expected name is taken from the listing, with the
    // extension put back on.
    EXPECT_NE(std::string(path->GetValue()).find(files[1] + ".preset"), std::string::npos) << path->GetValue();
}

}  // namespace
