/*
 * Checks that a layout cell and its light widget stay in step: the cell takes its preset size from
 * the widget, and the layout writes position, size and visibility back to it. The first two tests
 * build a small tree of cells, activate it and read the widget. The last one uses no cells and
 * tests the free functions that turn a place in the widget tree into host or screen coordinates.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gui/LightWidget.h"
#include "gui/layout/LightWidgetLayoutCell.h"
#include "tests/gui/LayoutTestSupport.h"
#include "tests/gui/LightWidgetTestSupport.h"

namespace
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using Tarsk::GUI::CLightWidgetLayoutCell;
using namespace Tarsk::Layout;
using LightWidgetTest::CLoggingWidget;
using TarskTest::MakeLeaf;

const Tarsk::Graphics::CRGBColor kGrey(128, 128, 128);

TEST(LayoutLightWidget, WidgetFollowsItsCell)
{
    CLoggingWidget widget(C2DRectangle(0, 0, 120, 40), kGrey);
    CGroupLayoutCell row(0, 0, 3, 4, 0, kHorizontal);
    auto* pCell = new CLightWidgetLayoutCell(&widget, 5, 6, 0, kHorizontal);
    CGroupLayoutCell* pInner = MakeLeaf(10, 10);
    pCell->AddChild(pInner, CLayoutOptions(), true);
    row.AddChild(pCell, CLayoutOptions(), true);
    row.SetActive(true);
    row.UpdateLayoutAt(C2DPoint(100, 100));

    // The row adds its margins on both sides: 120 + 2 * 3 = 126 and 40 + 2 * 4 = 48. Its origin
    // (100, 100) plus one margin gives (103, 104). The leaf counts from the widget's corner: x is
    // the cell's margin 5, y is centered, 6 + (40 - 2 * 6 - 10) / 2 = 15.
    EXPECT_EQ(C2DSize(120, 40), pCell->GetSize()) << "the preset comes from the widget";
    EXPECT_EQ(C2DSize(126, 48), row.GetSize());
    EXPECT_EQ(C2DPoint(103, 104), widget.GetPosition());
    EXPECT_EQ(C2DPoint(103, 104), pCell->GetPosition());
    EXPECT_EQ(C2DPoint(5, 15), pInner->GetPosition()) << "children are placed in the widget's coordinates";

    pCell->SetOffset(Tarsk::Core::C2DVector(2, 3));
    EXPECT_EQ(C2DPoint(105, 107), widget.GetPosition());
    EXPECT_EQ(C2DPoint(5, 15), pInner->GetPosition()) << "the offset moves the widget, not its content";

    pCell->SetFixedSize(C2DSize(-5, 30));
    EXPECT_EQ(C2DSize(0, 30), widget.GetSize()) << "a negative cell size gives the widget 0";
}

TEST(LayoutLightWidget, HiddenCellHidesItsWidget)
{
    CLoggingWidget widget(C2DRectangle(0, 0, 20, 20), kGrey);
    CGroupLayoutCell column(0, 0, 0, 0, 0, kVertical);
    auto* pCell = new CLightWidgetLayoutCell(&widget, 0, 0, 0, kStack);
    column.AddChild(pCell, CLayoutOptions(), true);
    column.SetActive(true);
    EXPECT_TRUE(widget.IsVisible());

    column.SetDisplayed(false);
    column.UpdateLayout();
    EXPECT_FALSE(widget.IsVisible()) << "a hidden ancestor hides the widget";
    // The cell's own visible flag, which IsWidgetVisible reports, is kept apart from being
    // displayed; the widget shows only when both hold.
    pCell->SetWidgetVisible(true);
    EXPECT_FALSE(widget.IsVisible());
    EXPECT_TRUE(pCell->IsWidgetVisible());

    column.SetDisplayed(true);
    column.UpdateLayout();
    EXPECT_TRUE(widget.IsVisible());
    pCell->SetWidgetVisible(false);
    column.UpdateLayout();
    EXPECT_FALSE(widget.IsVisible());
}

TEST(LayoutLightWidget, VisibleRectInHostIsClippedByAncestors)
{
    auto* pOuter = new CLoggingWidget(C2DRectangle(30, 50, 50, 50), kGrey);
    auto* pInner = new CLoggingWidget(C2DRectangle(10, 10, 60, 20), kGrey);
    std::unique_ptr<CLoggingWidget> pRoot(new CLoggingWidget(C2DRectangle(0, 0, 200, 200), kGrey));
    pRoot->AddChild(pOuter, true);
    pOuter->AddChild(pInner, true);

    struct SCase
    {
        const char* name;
        bool outerVisible, innerVisible;
        C2DRectangle expected;
    };
    // pInner starts at (30 + 10, 50 + 10) = (40, 60) and would reach x = 100, but pOuter ends at
    // 80, so 40 of its 60 pixels remain. Its bottom at 80 lies within pOuter's 100, so the height
    // stays 20.
    const SCase cases[] = {
        {"clipped to the parent", true, true, C2DRectangle(40, 60, 40, 20)},
        {"hidden ancestor", false, true, C2DRectangle(0, 0, 0, 0)},
        {"hidden widget", true, false, C2DRectangle(0, 0, 0, 0)},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both flags are set on each pass, so no case inherits the state of the one before.
        pOuter->SetVisible(c.outerVisible);
        pInner->SetVisible(c.innerVisible);
        const C2DRectangle rect = Tarsk::GUI::GetVisibleRectInHost(pInner);
        EXPECT_EQ(c.expected.origin, rect.origin);
        EXPECT_EQ(c.expected.size, rect.size);
    }

    C2DPoint point(1, 2);
    Tarsk::GUI::ClientToScreen(pInner, point);
    EXPECT_EQ(C2DPoint(1, 2), point) << "without a host the point stays";
}

}  // namespace
