/*
 * Binds check boxes and drop-down lists to a parameter and tests both directions: a parameter
 * change moves the control's state, and a click writes back as a single gesture of begin, set and
 * end. A menu opened by a click takes its answer from the test responder, so the index is queued
 * before the click. Logs are attached once a control is set up, which keeps its creation out of
 * the entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/CaptureObjects.h"
#include "datamodel/ParamValueHelpers.h"
#include "gui/GUITestResponder.h"
#include "tests/gui/NativeControlsSupport.h"
#include "tests/widgets/ControlsOnScreen.h"
#include "widgets/SysParamControls.h"

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using Tarsk::DataModel::GUIWidgets::CGUISysParamCheckBox;
using Tarsk::DataModel::GUIWidgets::CGUISysParamDropDownList;
using Tarsk::DataModel::Objects::CCaptureParam;
using Tarsk::GUI::CGUITestResponder;
using SysParamControlsEntries = std::vector<std::string>;
using WidgetsTest::CParamLog;

namespace
{

using SysParamControls = ControlsTest::ControlsOnScreen;

// Turns the last recorded menu into plain strings, with " *" after a checked item, so that one
// comparison covers titles, order and check marks. The result is empty if no menu has been
// recorded.
std::vector<std::string> ItemTitles(const CGUITestResponder& responder)
{
    std::vector<std::string> titles;
    if (responder.GetLastRecord())
        for (const auto& item : responder.GetLastRecord()->items)
            titles.push_back(std::string(item.title.GetCString()) + (item.checked ? " *" : ""));
    return titles;
}

TEST_F(SysParamControls, CheckBoxIsCheckedOnlyAboveTheMiddle)
{
    MakeWindow(200, 60);
    CCaptureParam param;
    WidgetsTest::SetRange(param, 0, 1, 0, 0);
    CGUISysParamCheckBox box(&param);
    box.SetPosition(C2DPoint(10, 10));
    ASSERT_TRUE(box.Create(Content()));

    struct
    {
        // The comparison with the middle is strict: 0.5 itself is unchecked, 0.5000001 is checked.
        // One box goes through all the values, so every case tests an update of a live control.
        double value;
        bool bChecked;
    } const cases[] = {{0.5, false}, {0.5000001, true}, {1, true}, {0.4999, false}, {0, false}};
    for (const auto& c : cases)
    {
        param.SetValue(c.value);
        EXPECT_EQ(c.bChecked, box.IsChecked()) << c.value;
    }

    // A boolean parameter: the same threshold over its two positions.
    CCaptureParam flag;
    flag.GetInfo().SetType(Tarsk::DataModel::Objects::kParamTypeBoolean);
    // A boolean running from 0 to 1 has one position on each side of the middle.
    flag.GetInfo().SetMax(1);
    CGUISysParamCheckBox flagBox(&flag);
    flagBox.SetPosition(C2DPoint(40, 10));
    flag.SetValue(1);
    ASSERT_TRUE(flagBox.Create(Content()));  // the state of the parameter at creation
    EXPECT_TRUE(flagBox.IsChecked());
    flag.SetValue(0);
    EXPECT_FALSE(flagBox.IsChecked());
}

TEST_F(SysParamControls, CheckBoxClickIsOneGesture)
{
    MakeWindow(200, 60);
    CCaptureParam param;
    WidgetsTest::SetRange(param, 0, 1, 0, 0);
    CGUISysParamCheckBox box(&param);
    box.SetText("Oversampling");
    box.SetSize(C2DSize(150, 20));
    box.SetPosition(C2DPoint(10, 10));
    ASSERT_TRUE(box.Create(Content()));
    CParamLog log(param);

    ClickAt(&box, 7, 10);
    EXPECT_EQ((SysParamControlsEntries{"begin", "set 1.0000*", "end"}), log.entries);
    EXPECT_TRUE(box.IsChecked());
    Settle();
    Save("SysParamCheckBox");
    // Cleared so that the second click is compared alone; it has to bring the parameter from 1
    // back to 0.
    log.entries.clear();
    ClickAt(&box, 7, 10);
    EXPECT_EQ((SysParamControlsEntries{"begin", "set 0.0000*", "end"}), log.entries);
    EXPECT_FALSE(param.IsCaptured());
}

class SysParamDropDown : public ControlsTest::ControlsOnScreen
{
protected:
    void SetUp() override
    {
        // The base class sets up first, because MakeWindow belongs to it.
        ControlsTest::ControlsOnScreen::SetUp();
        MakeWindow(200, 80);
        // The value starts at 50, position 0.5, which is neither end of the range; a choice that
        // writes 0 or 100 is therefore a real change.
        WidgetsTest::SetRange(param, 0, 100, 0, 50);
    }

    // A list over the parameter at (10, 10), created.
    void Build(CGUISysParamDropDownList& list)
    {
        list.GetTextViewer().GetConverter().SetTemplate("{value}");
        list.GetTextViewer().GetConverter().SetFormat("%.0f");
        list.SetSize(C2DSize(120, 25));
        list.SetPosition(C2DPoint(10, 10));
        // A failed ASSERT returns from Build only and needs a function returning void, which is
        // why the list is passed in rather than returned.
        ASSERT_TRUE(list.Create(Content()));
    }

    void Choose(CGUISysParamDropDownList& list, int32_t index)
    {
        // The click opens the menu and the responder answers it at once, so the index must already
        // be waiting.
        responder.QueueIndex(index);
        ClickAt(&list, 30, 12);
    }

    CCaptureParam param;
    CGUITestResponder responder;
};

TEST_F(SysParamDropDown, FollowModeListsThePositionsAndWritesTheChosenOne)
{
    CGUISysParamDropDownList list(&param, true);
    // Five positions over 0 to 100 give the items 0, 25, 50, 75 and 100, so the value 50 selects
    // item 2.
    list.GetControl().SetPositionsCount(5);
    Build(list);
    ASSERT_EQ(5, list.GetItemsCount());
    EXPECT_EQ(2, list.GetSelectedIndex());
    Settle();
    Save("SysParamDropDownList");

    CParamLog log(param);
    Choose(list, 3);
    EXPECT_EQ((SysParamControlsEntries{"0", "25", "50 *", "75", "100"}), ItemTitles(responder));  // as the menu opened
    EXPECT_EQ((SysParamControlsEntries{"begin", "set 75.0000*", "end"}), log.entries);
    EXPECT_DOUBLE_EQ(0.75, list.GetControl().GetPosition());
    EXPECT_EQ(3, list.GetSelectedIndex());

    // The parameter moving elsewhere moves the selection to the nearest item.
    param.SetValue(10);
    // 10 is position 0.1, and 0.1 · 4 = 0.4 rounds to item 0; 90 gives 0.9 · 4 = 3.6 and so item
    // 4.
    EXPECT_EQ(0, list.GetSelectedIndex());
    param.SetValue(90);
    EXPECT_EQ(4, list.GetSelectedIndex());
}

TEST_F(SysParamDropDown, FollowModeRebuildsOnConfigurationAndFormatWithoutWriting)
{
    CGUISysParamDropDownList list(&param, true);
    list.GetControl().SetPositionsCount(5);
    Build(list);
    CParamLog log(param);

    list.GetControl().SetPositionsCount(3);
    // The items are now 0, 50 and 100. The value has not moved, but its index has gone from 2 to
    // 1.
    EXPECT_EQ(3, list.GetItemsCount());
    EXPECT_EQ(1, list.GetSelectedIndex());

    list.GetControl().SetPositionsCount(5);
    list.GetControl().SetPositionsZoomEnabled(true);
    list.GetControl().SetZoom(2);
    // The count under zoom is taken from the control, not written here as a number; the test asks
    // that the list agrees with it and that it exceeds the 5 unzoomed positions.
    const int32_t zoomed = list.GetControl().GetEffectivePositionsCount();
    EXPECT_EQ(zoomed, list.GetItemsCount());
    EXPECT_GT(zoomed, 5);
    EXPECT_EQ(CGUISysParamDropDownList::NearestItem(list.GetControl().GetPosition(), zoomed), list.GetSelectedIndex());

    list.GetTextViewer().GetConverter().SetFormat("%.1f");
    // Index -1 dismisses the menu. It still gets recorded, so the new titles can be read without
    // choosing anything.
    responder.QueueIndex(-1);
    ClickAt(&list, 30, 12);
    ASSERT_FALSE(ItemTitles(responder).empty());
    EXPECT_EQ("0.0", ItemTitles(responder).front());
    EXPECT_TRUE(log.entries.empty());  // rebuilding and dismissing write nothing
    EXPECT_FALSE(param.IsCaptured());
}

TEST_F(SysParamDropDown, OwnerFilledListMapsItemsEvenlyAndOneItemToTheStart)
{
    CGUISysParamDropDownList list(&param, false);
    // In this mode the five positions neither create items nor decide what an item writes; only
    // the number of items added by the owner counts.
    list.GetControl().SetPositionsCount(5);
    Build(list);
    EXPECT_EQ(0, list.GetItemsCount());  // nothing generated
    list.AddItem("Low");
    list.AddItem("Mid");
    list.AddItem("High");
    list.Redraw();
    // Position 0.5 among three items is the middle one.
    EXPECT_EQ(1, list.GetSelectedIndex());

    CParamLog log(param);
    // Item 2 of 3 is 2 / 2 = 1, the end of the range; item 1 is 1 / 2, hence 50.
    Choose(list, 2);
    EXPECT_EQ((SysParamControlsEntries{"begin", "set 100.0000*", "end"}), log.entries);
    log.entries.clear();
    Choose(list, 1);
    EXPECT_EQ((SysParamControlsEntries{"begin", "set 50.0000*", "end"}), log.entries);

    // One item alone stands for position 0.
    list.RemoveAllItems();
    list.AddItem("Only");
    log.entries.clear();
    // The parameter stands at 50 from the choice before, so the 0 written here comes from the
    // single item.
    Choose(list, 0);
    EXPECT_EQ((SysParamControlsEntries{"begin", "set 0.0000*", "end"}), log.entries);
}

TEST_F(SysParamDropDown, OnePositionParameterShowsOneItemThatWritesTheStart)
{
    CGUISysParamDropDownList list(&param, true);
    list.GetControl().SetPositionsCount(1);
    Build(list);
    ASSERT_EQ(1, list.GetItemsCount());
    // The value 50 lies at position 0.5, yet with a single item the only possible selection is 0.
    EXPECT_EQ(0, list.GetSelectedIndex());
    CParamLog log(param);
    Choose(list, 0);
    EXPECT_EQ((SysParamControlsEntries{"0 *"}), ItemTitles(responder));
    EXPECT_EQ((SysParamControlsEntries{"begin", "set 0.0000*", "end"}), log.entries);
}

TEST(SysParamDropDownMapping, ItemsAndPositions)
{
    // The cases match position · (count - 1), rounded and held within the list: 0.124 · 4 = 0.496
    // gives 0, while 0.125 · 4 = 0.5 rounds up to 1. Positions outside 0 to 1 go to the nearest
    // end, and a count of 1 or 0 gives item 0.
    struct
    {
        double position;
        int32_t count;
        int32_t item;
    } const cases[] = {{0, 5, 0},    {0.124, 5, 0}, {0.125, 5, 1},  {0.75, 5, 3}, {1, 5, 4},
                       {1.5, 5, 4},  {-0.2, 5, 0},  {0.9, 1, 0},    {0.5, 0, 0},  {0.5, 2, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.item, CGUISysParamDropDownList::NearestItem(c.position, c.count)) << c.position << " of " << c.count;
    // The way back is index / (count - 1), here 3 / 4. A single item would divide by zero and is
    // position 0 instead.
    EXPECT_DOUBLE_EQ(0.75, CGUISysParamDropDownList::ItemPosition(3, 5));
    EXPECT_DOUBLE_EQ(0.0, CGUISysParamDropDownList::ItemPosition(0, 1));
}

}  // namespace
