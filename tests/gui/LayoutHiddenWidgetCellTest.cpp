#include <gtest/gtest.h>

#include "gui/IsolationWidget.h"
#include "gui/layout/WidgetLayoutCell.h"

namespace
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using Tarsk::GUI::CIsolationWidget;
using Tarsk::GUI::CWidgetLayoutCell;
using namespace Tarsk::Layout;

// A row hidden before the first layout (the rows of a list beyond the count in use) is laid out only to
// hide its widgets; shown later, they come back at their own size instead of collapsed to nothing.
TEST(LayoutWidgetCell, WidgetHiddenAtTheFirstLayoutKeepsItsSizeForWhenItIsShown)
{
    CIsolationWidget widget;
    widget.SetSize(C2DSize(120, 25));
    CGroupLayoutCell column(0, 0, 4, 4, 0, kVertical);
    auto* pRow = new CGroupLayoutCell(0, 0, 0, 0, 0, kHorizontal);
    pRow->AddChild(new CWidgetLayoutCell(&widget, 0, 0, 0, kHorizontal), CLayoutOptions(), true);
    column.AddChild(pRow, CLayoutOptions(), true);
    pRow->SetDisplayed(false);
    column.UpdateLayoutAt(C2DPoint(0, 0));
    column.SetActive(true);
    EXPECT_FALSE(widget.IsVisible());

    pRow->SetDisplayed(true);
    EXPECT_TRUE(widget.IsVisible());
    EXPECT_EQ(C2DSize(120, 25), widget.GetSize());
    EXPECT_EQ(C2DSize(128, 33), column.GetSize());
    EXPECT_EQ(C2DPoint(4, 4), widget.GetPosition());
}

}  // namespace
