/*
 * Loads small skins holding action buttons, a drop-down list and check boxes, and checks the
 * native widgets they produce. Each test writes a markup body, Load wraps it into a skin, and the
 * widgets are then found by class, directly or by CollectNative's walk through the layout cells.
 * Input goes in as pointer events, as Click or as a parameter change, and the result is read back
 * from the widgets and the skin's parameters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ElementsTestSupport.h"
#include "LoadedSkinSupport.h"
#include "SkinEngine/AppObjectsDictionary.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/Window.h"
#include "gui/x11/X11Window.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/WidgetLayoutCell.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/XvfbServer.h"
#include "widgets/ActionControl.h"
#include "widgets/SysParamControls.h"
#include "widgets/ToggleSwitch.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::Texts;
using DataModel::GUIWidgets::CGUISysActionButton;

namespace
{

// Each run of the action adds one to n, so n counts the runs, which is how the tests tell one run
// from none or two. The action's name, "Bump", also serves as the text of a system button bound to
// it.
constexpr const char* kCounterModel =
    R"(<PARAM id="n" max="100"/><ACTION type="Script" id="bump" name="Bump" requires="n" script="n = n + 1;"/>)";

class ActionButtonElements : public ElementsTest::LoadedSkinOnScreen
{
protected:
    using SLoaded = ElementsTest::TLoadedSkin<>;

    // The ids in referenced are passed on with the markup. Tests list objects there that they look
    // up themselves, such as "w.visible", which the markup never mentions by that name.
    void Load(SLoaded& out, const std::string& body, std::initializer_list<const char*> referenced = {})
    {
        LoadSkin(out, ElementsTest::SkinText(body), referenced);
    }

    // Every native widget of that class placed below the cell, in markup order.
    template <class TWidget>
    static void CollectNative(Layout::ILayoutCell* cell, std::vector<TWidget*>& found)
    {
        // A null cell, or a cell of some other kind, fails both casts and is skipped. Matches are
        // appended without clearing the vector, so calls on several cells add up in one list, as
        // the window test needs.
        if (auto* native = dynamic_cast<GUI::CWidgetLayoutCell*>(cell))
            if (auto* widget = dynamic_cast<TWidget*>(native->GetWidget()))
                found.push_back(widget);
        // Children are visited by index and each subtree is finished before the next begins, which
        // is what keeps the found widgets in order.
        if (auto* group = dynamic_cast<Layout::CGroupLayoutCell*>(cell))
            for (int32_t i = 0; i < group->GetChildrenCount(); ++i)
                CollectNative(group->GetChild(i), found);
    }
};

// Only the exact text "true" runs the action on the press; anything else waits for the release.
TEST_F(ActionButtonElements, ExecuteOnMouseDownOnlyForTheExactText)
{
    TARSK_REQUIRE_XVFB();
    const struct
    {
        // Pasted as it stands into the button's tag; the empty text leaves the attribute out
        // altogether.
        const char* attribute;
        // Whether n must reach 1 while the mouse button is still held.
        bool onPress;
    } cases[] = {{"", false}, {R"(execute_on_mouse_down="TRUE")", false}, {R"(execute_on_mouse_down="true")", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        // A new skin for each case, so n starts from 0 every time.
        SLoaded loaded;
        Load(loaded,
             std::string(kCounterModel) + R"(<INVISIBLE_ACTION_BUTTON action_id="bump" width="60" height="40" )" +
                 c.attribute + "/>",
             {"n"});
        ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
        auto* button = loaded.Widget<DataModel::GUIWidgets::CGUIInvisibleActionButton>();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetSize(), Core::C2DSize(60, 40));
        ASSERT_TRUE(WaitForPaint(loaded.host));
        DataModel::ICaptureParam* n = loaded.Find("n");
        // The button is the skin's only widget and measures 60 x 40, so the point (20, 20) lies
        // inside it.
        const Core::C2DPoint point = OnScreen(loaded.host, 20, 20);
        m_pInput->MovePointer(point.x, point.y);
        m_pInput->PressButton(1);
        m_pInput->Sync();
        if (c.onPress)
            ASSERT_TRUE(WidgetTest::PumpUntil([&] { return n->GetValue() == 1.0; }));
        else
        {
            // Waiting for the pushed state proves that the press has arrived. Without it, n could
            // read 0 merely because the event had not been delivered yet.
            WidgetTest::PumpUntil([&] { return button->GetPushableState().IsPushed(); });
            EXPECT_EQ(n->GetValue(), 0.0);
        }
        m_pInput->ReleaseButton(1);
        m_pInput->Sync();
        ASSERT_TRUE(WidgetTest::PumpUntil([&] { return n->GetValue() == 1.0 && !button->GetPushableState().IsPushed(); }));
        // One more pump lets a surplus run show itself: if the action ran on both the press and
        // the release, n would go on to 2.
        WidgetTest::Pump();
        EXPECT_EQ(n->GetValue(), 1.0);
    }
}

// A default button inside a window goes to the window's manager; outside any window it marks itself.
TEST_F(ActionButtonElements, DefaultButtonOfItsWindowOrMarkedOnItsOwn)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // Three buttons share one action: a plain and a default one inside the window, and a default
    // one outside it that is 90 wide to be recognizable.
    Load(loaded,
         std::string(kCounterModel) +
             R"(<WINDOW id="w" visible="false"><ROW><SYSTEM_ACTION_BUTTON action_id="bump"/>)"
             R"(<SYSTEM_ACTION_BUTTON action_id="bump" default_button="true"/></ROW></WINDOW>)"
             R"(<SYSTEM_ACTION_BUTTON action_id="bump" default_button="true" width="90"/>)",
         {"w.visible"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    std::vector<CGUISysActionButton*> outside;
    // The walk from the root finds one button only, because the window's content does not hang
    // below the root's layout cell.
    CollectNative(loaded.RootLayoutParent(), outside);
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_TRUE(outside[0]->IsDefault());
    EXPECT_EQ(outside[0]->GetSize().width, 90);
    EXPECT_STREQ(outside[0]->GetText(), "Bump");

    auto* window = dynamic_cast<GUI::CGenericWindow*>(loaded.skin->skinData.GetWindow(0));
    ASSERT_NE(window, nullptr);
    GUI::CDefaultButtonManager& manager = window->GetDefaultButtonManager();
    auto* chosen = dynamic_cast<CGUISysActionButton*>(manager.GetDefaultButton());
    ASSERT_NE(chosen, nullptr);
    EXPECT_NE(chosen, outside[0]);
    EXPECT_FALSE(manager.IsRegistered(outside[0]));
    // Both buttons of the window are registered with it.
    std::vector<CGUISysActionButton*> inWindow;
    // The window's buttons are reached through the skin data's full list of cells. That list may
    // yield the outside button too, so the test counts the registered buttons and does not rely on
    // the vector's size.
    for (int32_t i = 0; i < loaded.skin->skinData.GetLayoutCellCount(); ++i)
        CollectNative(loaded.skin->skinData.GetLayoutCell(i), inWindow);
    int registered = 0;
    for (CGUISysActionButton* button : inWindow)
        registered += manager.IsRegistered(button) ? 1 : 0;
    EXPECT_EQ(registered, 2);
    // The window and its buttons come to life together, clicking runs the action.
    loaded.Find("w.visible")->SetValue(1.0);
    // Changing the visibility parameter creates the native widgets within the call; no pump comes
    // in between.
    EXPECT_NE(chosen->GetNativeHandle(), nullptr);
    ASSERT_NE(window->GetContentWidget(), nullptr);
    EXPECT_TRUE(WaitForPaint(window->GetContentWidget()));
    GUI::CX11Window* record = GUI::CX11Window::FromObject(static_cast<GUI::CX11Object*>(window->GetNativeHandle()));
    ASSERT_NE(record, nullptr);
    EXPECT_GT(window->GetSize().width, 100) << window->GetSize().width << "x" << window->GetSize().height;
    WidgetTest::SavePicture(m_pDisplay, record->GetX11Window(), "window-element-default-button");
    // Click runs the action at once, and n reads 1 and not more although three buttons are bound
    // to the same action.
    chosen->Click();
    EXPECT_EQ(loaded.Find("n")->GetValue(), 1.0);
}

// The drop-down list binds its selection writably and its texts read-only to the same parameter: a
// read-only parameter fails the load. The check box follows its parameter and takes the button look.
TEST_F(ActionButtonElements, SystemParamWidgetsBindTheirParameter)
{
    TARSK_REQUIRE_XVFB();
    {
        // The block ends the life of the failed skin before the log is cleared and the next skin
        // is loaded.
        SLoaded loaded;
        Load(loaded, R"(<CURVE_VALUE_PARAM id="ro"/><SYSTEM_PARAM_DROPDOWN_LIST param_id="ro"/>)");
        EXPECT_FALSE(loaded.loaded);
        EXPECT_GT(m_log.GetCountOfKind(Core::IMessageLog::kError), 0) << testing::PrintToString(Texts(m_log));
    }
    // Drops the errors expected from the failed load, so that a failure message below lists only
    // those of the second one.
    m_log.Clear();
    SLoaded loaded;
    Load(loaded,
         R"(<PARAM id="choice" type="integer" max="2"/><PARAM id="on" max="1"/>)"
         R"(<COLUMN><SYSTEM_PARAM_DROPDOWN_LIST param_id="choice" width="120"/>)"
         R"(<SYSTEM_PARAM_CHECKBOX param_id="on" button_style="true" height="-4"/></COLUMN>)");
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    std::vector<DataModel::GUIWidgets::CGUISysParamDropDownList*> lists;
    std::vector<DataModel::GUIWidgets::CGUISysParamCheckBox*> boxes;
    CollectNative(loaded.RootLayoutParent(), lists);
    CollectNative(loaded.RootLayoutParent(), boxes);
    // Checked fatally, because the lines below index the first element of both vectors.
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(lists[0]->GetSize().width, 120);
    EXPECT_TRUE(boxes[0]->IsPushLike());
    // The negative height of -4 from the markup ends up as 0.
    EXPECT_EQ(boxes[0]->GetSize().height, 0);
    // Both directions are tried: setting the parameter to 1 checks the box, then a click unchecks
    // it and writes 0 back.
    loaded.Find("on")->SetValue(1.0);
    EXPECT_TRUE(boxes[0]->IsChecked());
    boxes[0]->Click();
    EXPECT_EQ(loaded.Find("on")->GetValue(), 0.0);
}

}  // namespace
