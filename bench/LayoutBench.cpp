// Layout passes over a skin-sized tree: a column of rows of leaves plus a table, about 300 cells.

#include <benchmark/benchmark.h>

#include <memory>

#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/TableLayoutCell.h"

namespace
{

using Tarsk::Core::C2DSize;
using namespace Tarsk::Layout;

CGroupLayoutCell* Leaf(int32_t width, int32_t height)
{
    auto* pLeaf = new CGroupLayoutCell(width, height, 0, 0, 0, kHorizontal);
    // A leaf has no children to take a size from, so auto size is off and the given width and
    // height stand.
    pLeaf->SetAutoSize(false);
    return pLeaf;
}

// Returning the struct by value moves pRoot but leaves the cells at their heap addresses, so
// pFirstLeaf stays valid. Nothing here deletes through pFirstLeaf.
struct STree
{
    std::unique_ptr<CGroupLayoutCell> pRoot;
    CGroupLayoutCell* pFirstLeaf = nullptr;
    int cells = 0;
};

// Counts every cell except the root: 10 rows, 10 × 20 = 200 leaves, the table and its 9 × 10 = 90
// leaves make 301.
STree MakeTree()
{
    STree tree;
    tree.pRoot = std::make_unique<CGroupLayoutCell>(0, 0, 4, 4, 2, kVertical);
    for (int r = 0; r < 10; ++r)
    {
        auto* pRow = new CGroupLayoutCell(0, 0, 2, 2, 3, kHorizontal);
        tree.pRoot->AddChild(pRow, CLayoutOptions(), true);
        ++tree.cells;
        for (int c = 0; c < 20; ++c)
        {
            CLayoutOptions options;
            // Columns 0, 3, ... 18 flex, so 7 of the 20 leaves in a row share its spare width and
            // 13 do not.
            options.SetFlex(c % 3 == 0 ? 1.0f : 0.0f);
            CGroupLayoutCell* pLeaf = Leaf(10 + c, 8 + r);
            if (!tree.pFirstLeaf)
                tree.pFirstLeaf = pLeaf;
            pRow->AddChild(pLeaf, options, true);
            ++tree.cells;
        }
    }
    auto* pTable = new CTableLayoutCell(0, 0, 2, 2, 4, 4);
    tree.pRoot->AddChild(pTable, CLayoutOptions(), true);
    ++tree.cells;
    for (int r = 0; r < 9; ++r)
    {
        pTable->AddRow(CTableLayoutCell::SRowDescriptor());
        for (int c = 0; c < 10; ++c)
        {
            // Widths run from 12 to 18 and differ within a column: r = 3, c = 4 gives 12 + 12 % 7
            // = 17.
            pTable->AddChild(Leaf(12 + (c * r) % 7, 10), CLayoutOptions(), true);
            ++tree.cells;
        }
    }
    tree.pRoot->SetActive(true);
    return tree;
}

// One leaf changes size: the change climbs to the root and the tree is placed again.
void BM_LayoutAfterLeafChange(benchmark::State& state)
{
    STree tree = MakeTree();
    int32_t width = 10;
    for (auto _ : state)
    {
        // The first leaf is built 10 wide, so the first pass sets 30 and each later one flips it.
        // Setting the same size twice would leave no change to measure.
        width = width == 10 ? 30 : 10;
        tree.pFirstLeaf->SetPresetSize(C2DSize(width, 8));
        benchmark::DoNotOptimize(tree.pRoot->GetSize());
    }
    state.counters["cells"] = tree.cells;
}

// Placing only: nothing is dirty.
void BM_UpdateLayoutClean(benchmark::State& state)
{
    STree tree = MakeTree();
    for (auto _ : state)
    {
        tree.pRoot->UpdateLayout();
        benchmark::DoNotOptimize(tree.pRoot->GetSize());
    }
    state.counters["cells"] = tree.cells;
}

}  // namespace

BENCHMARK(BM_LayoutAfterLeafChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateLayoutClean)->Unit(benchmark::kMicrosecond);
