/*
 * Checks how a table turns the natural sizes of its leaves into column widths, row heights and
 * cell positions. A row has to be added before its cells, because AddChild puts a cell into the
 * current row, and the order of the displayed cells there decides their columns. Each test then
 * activates the table and reads the result back, two of them again after hiding cells or removing
 * rows.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/layout/TableLayoutCell.h"
#include "tests/gui/LayoutTestSupport.h"

namespace
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using namespace Tarsk::Layout;
using TarskTest::MakeLeaf;

using TRow = CTableLayoutCell::SRowDescriptor;

// One cell of a table case. The defaults ask for neither a relative width nor a share of spare
// space, so the cell stays at its natural size.
struct SCellSetup
{
    C2DSize size;
    float relativeWidth = -1.0f;
    float flex = 0.0f;
};

TEST(LayoutTable, ColumnsAndRowsTakeTheLargestCells)
{
    CTableLayoutCell table(0, 0, 0, 0, 2, 3);
    table.AddRow(TRow());
    CGroupLayoutCell* pA = MakeLeaf(10, 5);
    CGroupLayoutCell* pB = MakeLeaf(30, 5);
    table.AddChild(pA, CLayoutOptions(), true);
    table.AddChild(pB, CLayoutOptions(), true);
    ITableLayoutRow* pSecond = table.AddRow(TRow());
    CGroupLayoutCell* pC = MakeLeaf(20, 8);
    table.AddChild(pC, CLayoutOptions(), true);
    table.SetActive(true);
    table.UpdateLayoutAt(C2DPoint(0, 0));

    // Column 0 takes max(10, 20) = 20 and column 1 takes 30, so the width is 20 + 2 + 30 = 52; the
    // rows give 5 + 3 + 8 = 16. pA sits at (20 - 10) / 2 = 5, pB starts at 20 + 2 = 22 and pC at 5
    // + 3 = 8.
    EXPECT_EQ(std::vector<int32_t>({20, 30}), table.GetColumnWidths());
    EXPECT_EQ(C2DSize(52, 16), table.GetSize());
    EXPECT_EQ(C2DPoint(5, 0), pA->GetPosition()) << "centered in its column";
    EXPECT_EQ(C2DPoint(22, 0), pB->GetPosition());
    EXPECT_EQ(C2DPoint(0, 8), pC->GetPosition());
    EXPECT_EQ(C2DPoint(0, 0), pC->GetRelativePosition()) << "y from the top of its row";

    // With pA hidden, pB moves into column 0, which becomes max(30, 20) = 30. The second column
    // still counts but is 0 wide.
    pA->SetDisplayed(false);
    EXPECT_EQ(C2DPoint(0, 0), pA->GetPosition());
    EXPECT_EQ(C2DPoint(0, 0), pB->GetPosition()) << "a hidden cell takes no column";
    EXPECT_EQ(std::vector<int32_t>({30, 0}), table.GetColumnWidths());

    pSecond->Remove();
    // Still 2, because the hidden pA belongs to the remaining row.
    EXPECT_EQ(2, table.GetColumnsCount());
    EXPECT_EQ(1, table.GetRowsCount());
    table.SetCurrentRow(nullptr);
    CGroupLayoutCell orphan(0, 0, 0, 0, 0, kHorizontal);
    EXPECT_EQ(nullptr, table.AddChild(&orphan, CLayoutOptions(), false)) << "no current row";
    EXPECT_FALSE(orphan.HasParent());
}

// One table with its rows. The outer vector of cells runs parallel to rows, while
// expectedCellSizes and expectedCellY are flat lists that need one entry for each cell.
struct STableCase
{
    const char* name;
    C2DSize preset;  // a dimension above 0 turns automatic sizing off for it
    int32_t vMargin;
    std::vector<TRow> rows;
    std::vector<std::vector<SCellSetup>> cells;
    std::vector<int32_t> expectedRowHeights;
    std::vector<C2DSize> expectedCellSizes;  // in row order
    std::vector<int32_t> expectedCellY;
};

TEST(LayoutTable, RowHeightsAndCellSizes)
{
    // With margin 2, half of 204 is (204 - 2 * 2) * 0.5 = 100, and the cell's y is 2 + (100 - 10)
    // / 2 = 47. The flexible rows first get 0.45 * 100 = 45 each, then 5 of the 10 left over. The
    // relative width is 0.5 * 200 = 100. In the last case 80 pixels are spare, but no weight is
    // above 0, so both cells stay 10 wide.
    const STableCase cases[] = {
        {"a fixed row keeps its height and centers its cells", {0, 0}, 0, {{-1.0f, 40, 0.0f}}, {{{{10, 10}}}},
         {40}, {{10, 10}}, {15}},
        {"a row at half of 204 with margin 2 is 100 high", {0, 204}, 2, {{0.5f, -1, 0.0f}}, {{{{10, 10}}}}, {100},
         {{10, 10}}, {47}},
        {"two flexible relative rows share 10 spare pixels", {0, 100}, 0,
         {{0.45f, -1, 1.0f}, {0.45f, -1, 1.0f}}, {{{{10, 10}}}, {{{10, 10}}}}, {50, 50}, {{10, 10}, {10, 10}},
         {20, 70}},
        {"relative width follows the table, not the column", {200, 0}, 0, {TRow(), TRow()},
         {{{{10, 10}, 0.5f}}, {{{30, 10}}}}, {10, 10}, {{100, 10}, {30, 10}}, {0, 10}},
        {"negative flex weights get no share", {100, 0}, 0, {TRow()}, {{{{10, 10}, -1.0f, -2.0f}, {{10, 10}}}},
         {10}, {{10, 10}, {10, 10}}, {0, 0}},
    };
    for (const STableCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTableLayoutCell table(c.preset.width, c.preset.height, 0, c.vMargin, 0, 0);
        table.SetAutoWidth(c.preset.width <= 0);
        table.SetAutoHeight(c.preset.height <= 0);
        std::vector<CGroupLayoutCell*> cells;
        for (size_t r = 0; r < c.rows.size(); ++r)
        {
            table.AddRow(c.rows[r]);
            for (const SCellSetup& setup : c.cells[r])
            {
                CLayoutOptions options;
                options.SetRelativeWidth(setup.relativeWidth);
                options.SetFlex(setup.flex);
                cells.push_back(MakeLeaf(setup.size.width, setup.size.height));
                table.AddChild(cells.back(), options, true);
            }
        }
        table.SetActive(true);
        table.UpdateLayoutAt(C2DPoint(0, 0));
        EXPECT_EQ(c.expectedRowHeights, table.GetRowHeights());
        // Stops the test on a mismatch, since the loop below indexes the expected values by cell.
        ASSERT_EQ(c.expectedCellSizes.size(), cells.size());
        for (size_t i = 0; i < cells.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.expectedCellSizes[i], cells[i]->GetSize());
            EXPECT_EQ(c.expectedCellY[i], cells[i]->GetPosition().y);
        }
    }
}

TEST(LayoutTable, ClearingAndRemovingRows)
{
    CTableLayoutCell table(0, 0, 0, 0, 1, 1);
    ITableLayoutRow* pWide = table.AddRow(TRow());
    for (int i = 0; i < 3; ++i)
        table.AddChild(MakeLeaf(10, 10), CLayoutOptions(), true);
    table.AddRow(TRow());
    // Added with false, so the table does not own this leaf and the smart pointer frees it. It is
    // destroyed before the table, which was declared earlier; ClearContent has detached it by
    // then.
    std::unique_ptr<CGroupLayoutCell> pBorrowed(MakeLeaf(5, 5));
    table.AddChild(pBorrowed.get(), CLayoutOptions(), false);
    EXPECT_EQ(pBorrowed.get(), table.GetCurrentChild());
    table.SetActive(true);
    EXPECT_EQ(3, table.GetColumnsCount());
    // Three cells and two gaps give 3 * 10 + 2 * 1 = 32; the rows give 10 + 1 + 5 = 16.
    EXPECT_EQ(C2DSize(32, 16), table.GetSize());

    table.RemoveRow(pWide);
    EXPECT_EQ(1, table.GetColumnsCount()) << "the widest row gone, the next one counts";
    EXPECT_EQ(C2DSize(5, 5), table.GetSize());

    table.ClearContent();
    EXPECT_FALSE(pBorrowed->HasParent());
    EXPECT_EQ(0, table.GetRowsCount());
    EXPECT_EQ(C2DSize(5, 5), table.GetContentSize()) << "kept until cells come back";
    table.AddRow(TRow());
    table.AddChild(MakeLeaf(7, 8), CLayoutOptions(), true);
    EXPECT_EQ(C2DSize(7, 8), table.GetSize());
}

}  // namespace
