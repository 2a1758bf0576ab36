/*
 * Checks that a cell passes its place, size and visibility on to a native widget. The first test
 * works on a widget that is never created, so it needs no display. The second runs on the
 * on-screen fixture with a created widget and checks the change of coordinates when the cell lies
 * inside a light widget.
 */
#include <gtest/gtest.h>

#include "gui/IsolationWidget.h"
#include "gui/layout/WidgetLayoutCell.h"
#include "tests/gui/LayoutTestSupport.h"

namespace
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using Tarsk::GUI::CIsolationWidget;
using Tarsk::GUI::CWidgetLayoutCell;
using namespace Tarsk::Layout;

// Before creation a widget keeps what it is given, which is all a cell needs to be checked.
TEST(LayoutWidgetCell, WidgetTakesTheCellsPlaceSizeAndVisibility)
{
    CIsolationWidget widget;
    widget.SetSize(C2DSize(120, 40));
    CGroupLayoutCell column(0, 0, 2, 3, 0, kVertical);
    auto* pCell = new CWidgetLayoutCell(&widget, 0, 0, 0, kHorizontal);
    column.AddChild(pCell, CLayoutOptions(), true);
    column.SetActive(true);
    column.UpdateLayoutAt(C2DPoint(10, 20));

    EXPECT_EQ(C2DSize(120, 40), pCell->GetSize()) << "the preset comes from the widget";
    // The column's margins are 2 and 3: 120 + 2 * 2 = 124, 40 + 2 * 3 = 46, and the widget lands
    // at (10 + 2, 20 + 3).
    EXPECT_EQ(C2DSize(124, 46), column.GetSize());
    EXPECT_EQ(C2DPoint(12, 23), widget.GetPosition());
    EXPECT_TRUE(widget.IsVisible());

    // Only the height of the given size counts, so the 0 leaves the width at 120.
    pCell->SetFixedHeight(C2DSize(0, -7));
    EXPECT_EQ(C2DSize(120, 0), widget.GetSize()) << "a negative cell height gives the widget 0";

    pCell->SetDisplayed(false);
    EXPECT_FALSE(widget.IsVisible());
    pCell->SetWidgetVisible(true);
    EXPECT_FALSE(widget.IsVisible()) << "a cell that is not displayed keeps its widget hidden";
    pCell->SetDisplayed(true);
    EXPECT_TRUE(widget.IsVisible());
    pCell->SetWidgetVisible(false);
    EXPECT_FALSE(widget.IsVisible());
}

}  // namespace

#include "gui/LightWidget.h"
#include "tests/gui/LightWidgetTestSupport.h"
#include "tests/gui/WidgetTestSupport.h"

namespace
{

using LayoutWidgetCellOnScreen = WidgetTest::WidgetOnScreen;

TEST_F(LayoutWidgetCellOnScreen, NativeWidgetInsideALightWidgetIsPlacedInTheHostView)
{
    Tarsk::GUI::CIsolationWidget* pRoot = MakeRoot();
    WidgetTest::CShowWidget* pNative = MakeShow(pRoot, Tarsk::Core::C2DRectangle(0, 0, 20, 20), nullptr);
    ASSERT_TRUE(pNative->IsCreated());
    LightWidgetTest::CLoggingWidget light(Tarsk::Core::C2DRectangle(30, 50, 100, 100),
                                          Tarsk::Graphics::CRGBColor(0, 0, 0));

    CGroupLayoutCell stack(0, 0, 0, 0, 0, kStack);
    auto* pCell = new CWidgetLayoutCell(pNative, 0, 0, 0, kHorizontal);
    // The native widget is a child of pRoot, not of the light widget, so its position must include
    // the light widget's origin: (30 + 10, 50 + 10) = (40, 60). Without this link the cell would
    // have only its own (10, 10) to go by.
    pCell->SetParentWidget(&light);
    CLayoutOptions options;
    options.SetHPosition(10);
    options.SetVPosition(10);
    stack.AddChild(pCell, options, true);
    stack.SetActive(true);
    stack.UpdateLayoutAt(C2DPoint(0, 0));
    EXPECT_EQ(C2DPoint(40, 60), pNative->GetPosition());
    EXPECT_EQ(C2DSize(20, 20), pNative->GetSize());
}

}  // namespace
