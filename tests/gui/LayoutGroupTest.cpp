/*
 * Checks how a group measures its children, places them and passes changes on through a tree of
 * groups. A table covers rows, columns, stacks, flex, alignment and reflow; the tests after it
 * cover events, the insertion point, child ownership and extreme numbers. Children are mostly
 * handed over as owned, so the raw pointers kept by a test are valid only until the group deletes
 * the cell. Groups are filled first and then activated, which runs the first layout; later setter
 * calls are expected to lay out again by themselves.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "tests/gui/LayoutTestSupport.h"

namespace
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
namespace Align = Tarsk::Core::Align;
using namespace Tarsk::Layout;
using TarskTest::CCountingCommand;
using TarskTest::MakeLeaf;

// Marks a row without an explicit h-position. Zero can't serve for that, because setting position
// 0 already counts as explicit and would pin the child there.
constexpr int32_t kUnset = INT_MIN;

// One child of a table row, filled by position in the braces, so the field order matters. Fields
// left out keep defaults that leave the child at its natural size in the normal flow.
struct SChildSetup
{
    C2DSize size;
    // Share of the space left after the natural sizes. In the column of 100, two children of 20
    // leave 60, so flex 1 adds 20 and flex 2 adds 40, giving 40 and 60. The space can be negative:
    // two children of 10 in a width of 10 lose 5 each.
    float flex = 0.0f;
    // Fraction of the group's width; a negative value switches it off. Half of 101 is expected as
    // 50, so the fraction is dropped.
    float relativeWidth = -1.0f;
    // Measured from the content area. At 100 a child 10 wide ends at 110, where the next child
    // starts.
    int32_t hPosition = kUnset;
    // Cast to EVAlign when not negative. In the 20 high row, 0 puts a child at the top and 2 at
    // the bottom: with a margin of 2, the child 8 high lands at 2 + 20 - 8 = 14.
    int32_t vAlign = -1;  // default: center
};

// Position is absolute, but the group lies at the origin, so it includes just the margins.
struct SExpectedChild
{
    C2DPoint position;
    C2DSize size;
};

struct SGroupCase
{
    const char* name;
    ELayoutType type;
    int32_t hMargin, vMargin, spacing;
    C2DSize preset;  // a dimension above 0 turns automatic sizing off for it
    // Starts a new row or column when the next child no longer fits. In 100 with spacing 10, two
    // children of 40 need 90 and a third would need 140, so it wraps. With margins the limit is
    // the inner width, 106 - 2 * 3 = 100, and the second row starts at 2 + 10 + 2 = 14.
    bool reflow;
    // Places the content as a whole within the group. Content of 21 centered in 10 starts at (10 -
    // 21) / 2, which integer division cuts to -5, so it sticks out on both sides.
    Align::EHAlign internalHAlign;
    std::vector<SChildSetup> children;
    C2DSize expectedSize;
    std::vector<SExpectedChild> expected;
};

TEST(LayoutGroup, MeasuresAndPlacesChildren)
{
    const SChildSetup leaf10x20{{10, 20}};
    const SChildSetup leaf30x8{{30, 8}};
    // Whole pixels must add up to the group's size: three equal shares of 10 end at 3.33, 6.67 and
    // 10, which round to 3, 7 and 10 and give widths 3, 4 and 3. In the stack, flex is weighed
    // against the largest one: flex 2 fills all 100, while flex 1 takes half of its missing 80,
    // reaches 60 and is centered at 20.
    const SGroupCase cases[] = {
        {"row with margins and spacing", kHorizontal, 4, 2, 5, {0, 0}, false, Align::kLeft,
         {leaf10x20, leaf30x8}, {53, 24}, {{{4, 2}, {10, 20}}, {{19, 8}, {30, 8}}}},
        {"row, children aligned top and bottom", kHorizontal, 4, 2, 5, {0, 0}, false, Align::kLeft,
         {{{10, 20}, 0, -1, kUnset, 0}, {{30, 8}, 0, -1, kUnset, 2}}, {53, 24},
         {{{4, 2}, {10, 20}}, {{19, 14}, {30, 8}}}},
        {"explicit h-position, the next child follows it", kHorizontal, 0, 0, 0, {0, 0}, false, Align::kLeft,
         {{{10, 10}, 0, -1, 100}, {{10, 10}}}, {120, 10}, {{{100, 0}, {10, 10}}, {{110, 0}, {10, 10}}}},
        {"column 100 high, flex 1 and 2 share the spare 60", kVertical, 0, 0, 0, {0, 100}, false, Align::kLeft,
         {{{10, 20}, 1.0f}, {{10, 20}, 2.0f}}, {10, 100}, {{{0, 0}, {10, 40}}, {{0, 40}, {10, 60}}}},
        {"three flex-1 children share 10 as 3, 4, 3", kHorizontal, 0, 0, 0, {10, 0}, false, Align::kLeft,
         {{{0, 5}, 1.0f}, {{0, 5}, 1.0f}, {{0, 5}, 1.0f}}, {10, 5},
         {{{0, 0}, {3, 5}}, {{3, 0}, {4, 5}}, {{7, 0}, {3, 5}}}},
        {"flex shrinks children in a group too small", kHorizontal, 0, 0, 0, {10, 0}, false, Align::kLeft,
         {{{10, 5}, 1.0f}, {{10, 5}, 1.0f}}, {10, 5}, {{{0, 0}, {5, 5}}, {{5, 0}, {5, 5}}}},
        {"stack: the largest flex fills, half of it grows half way", kStack, 0, 0, 0, {100, 100}, false,
         Align::kLeft, {{{20, 20}, 2.0f}, {{20, 20}, 1.0f}}, {100, 100},
         {{{0, 0}, {100, 100}}, {{20, 20}, {60, 60}}}},
        {"relative width 0.5 of 101", kHorizontal, 0, 0, 0, {101, 0}, false, Align::kLeft,
         {{{10, 10}, 0.0f, 0.5f}}, {101, 10}, {{{0, 0}, {50, 10}}}},
        {"internal right alignment", kHorizontal, 0, 0, 0, {100, 0}, false, Align::kRight, {{{10, 10}}}, {100, 10},
         {{{90, 0}, {10, 10}}}},
        {"internal center alignment with content wider than the group", kHorizontal, 0, 0, 0, {10, 0}, false,
         Align::kCenter, {{{21, 4}}}, {10, 4}, {{{-5, 0}, {21, 4}}}},
        {"reflow: four 40 wide children in 100 make rows of two", kHorizontal, 0, 0, 10, {100, 0}, true,
         Align::kLeft, {{{40, 10}}, {{40, 10}}, {{40, 10}}, {{40, 10}}}, {100, 20},
         {{{0, 0}, {40, 10}}, {{50, 0}, {40, 10}}, {{0, 10}, {40, 10}}, {{50, 10}, {40, 10}}}},
        {"reflow: a child wider than the limit gets its own row", kHorizontal, 0, 0, 10, {100, 0}, true,
         Align::kLeft, {{{40, 10}}, {{120, 10}}, {{40, 10}}}, {100, 30},
         {{{0, 0}, {40, 10}}, {{0, 10}, {120, 10}}, {{0, 20}, {40, 10}}}},
        {"reflow with margins: the vertical margin separates rows", kHorizontal, 3, 2, 10, {106, 0}, true,
         Align::kLeft, {{{40, 10}}, {{40, 10}}, {{40, 10}}}, {106, 26},
         {{{3, 2}, {40, 10}}, {{53, 2}, {40, 10}}, {{3, 14}, {40, 10}}}},
        {"vertical reflow makes columns", kVertical, 0, 0, 0, {0, 30}, true, Align::kLeft,
         {{{10, 20}}, {{10, 20}}}, {20, 30}, {{{0, 0}, {10, 20}}, {{10, 0}, {10, 20}}}},
    };
    for (const SGroupCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CGroupLayoutCell group(c.preset, c.hMargin, c.vMargin, c.spacing, c.type);
        // Automatic sizing would fit the group to its content, leaving no spare space for flex,
        // alignment or wrapping to work on. It is therefore turned off for each dimension that has
        // a preset.
        group.SetAutoWidth(c.preset.width <= 0);
        group.SetAutoHeight(c.preset.height <= 0);
        group.SetReflow(c.reflow);
        group.SetInternalHAlign(c.internalHAlign);
        std::vector<CGroupLayoutCell*> children;
        for (const SChildSetup& setup : c.children)
        {
            CLayoutOptions options;
            options.SetFlex(setup.flex);
            options.SetRelativeWidth(setup.relativeWidth);
            if (setup.hPosition != kUnset)
                options.SetHPosition(setup.hPosition);
            if (setup.vAlign >= 0)
                options.SetVAlign(static_cast<Align::EVAlign>(setup.vAlign));
            children.push_back(MakeLeaf(setup.size.width, setup.size.height));
            group.AddChild(children.back(), options, true);
        }
        // Activated only after all children and options are in place, so the first layout sees the
        // complete row.
        group.SetActive(true);
        group.UpdateLayoutAt(C2DPoint(0, 0));
        group.UpdateLayout();  // a second pass over unchanged cells changes nothing
        EXPECT_EQ(c.expectedSize, group.GetSize());
        // An ASSERT, because the loop below indexes both lists with the same counter and must not
        // run past the shorter one.
        ASSERT_EQ(c.expected.size(), children.size());
        for (size_t i = 0; i < children.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.expected[i].position, children[i]->GetPosition());
            EXPECT_EQ(c.expected[i].size, children[i]->GetSize());
            EXPECT_EQ(C2DPoint(c.expected[i].position.x - c.hMargin, c.expected[i].position.y - c.vMargin),
                      children[i]->GetRelativePosition())
                << "relative to the content area, which starts at the margins";
        }
    }
}

// Position, margin and offset add up: 100 + 4 + 5 = 109 and 200 + 2 + 6 = 208. The new offset must
// reach the child without another layout call.
TEST(LayoutGroup, PositionsFollowTheGroupsPositionAndOffset)
{
    CGroupLayoutCell group(0, 0, 4, 2, 0, kHorizontal);
    CGroupLayoutCell* pChild = MakeLeaf(10, 10);
    group.AddChild(pChild, CLayoutOptions(), true);
    group.SetActive(true);
    group.UpdateLayoutAt(C2DPoint(100, 200));
    EXPECT_EQ(C2DPoint(104, 202), pChild->GetPosition());
    EXPECT_EQ(C2DPoint(0, 0), pChild->GetRelativePosition());

    group.SetOffset(Tarsk::Core::C2DVector(5, 6));
    EXPECT_EQ(C2DPoint(109, 208), pChild->GetPosition());
    EXPECT_EQ(C2DPoint(0, 0), pChild->GetRelativePosition()) << "the offset moves the whole content";
}

// Each change is made inside the row and read from the outer column, so it has to climb two
// levels. The widths are 10 + 2 + 10 = 22, then 20 + 2 + 10 = 32, then 50 + 10 = 60 once the
// second leaf has its explicit position.
TEST(LayoutGroup, OptionChangesAndChildSizesPropagateUpTheTree)
{
    CGroupLayoutCell outer(0, 0, 0, 0, 0, kVertical);
    auto* pRow = new CGroupLayoutCell(0, 0, 0, 0, 2, kHorizontal);
    CGroupLayoutCell* pLeaf = MakeLeaf(10, 10);
    outer.AddChild(pRow, CLayoutOptions(), true);
    pRow->AddChild(pLeaf, CLayoutOptions(), true);
    ILayoutOptions* pOptions = pRow->AddChild(MakeLeaf(10, 10), CLayoutOptions(), true);
    outer.SetActive(true);
    EXPECT_EQ(C2DSize(22, 10), outer.GetSize());

    pLeaf->SetPresetSize(C2DSize(20, 30));
    EXPECT_EQ(C2DSize(32, 30), outer.GetSize());

    ASSERT_NE(nullptr, pOptions);
    pOptions->SetHPosition(50);
    EXPECT_EQ(C2DSize(60, 30), outer.GetSize());
    pRow->SetSpacing(0);
    EXPECT_EQ(C2DSize(60, 30), outer.GetSize()) << "an explicit position ignores the spacing before it";
    pRow->SetLayoutType(kStack);
    EXPECT_EQ(C2DSize(60, 30), outer.GetSize());
    // Stacked in a column, the heights add up to 30 + 10 = 40; the width is the larger of 20 and
    // 50 + 10.
    pRow->SetLayoutType(kVertical);
    EXPECT_EQ(C2DSize(60, 40), outer.GetSize()) << "across the column the h-position still counts";
}

TEST(LayoutGroup, ALayoutPassReportsEachMoveOnce)
{
    CGroupLayoutCell group(0, 0, 0, 0, 0, kHorizontal);
    CGroupLayoutCell* pFirst = MakeLeaf(10, 10);
    CGroupLayoutCell* pSecond = MakeLeaf(10, 10);
    group.AddChild(pFirst, CLayoutOptions(), true);
    group.AddChild(pSecond, CLayoutOptions(), true);
    group.SetActive(true);
    // The listeners are attached after activation, so the first layout is not counted.
    CCountingCommand moves, sizeChanges;
    pSecond->GetMovedEvent().AddListener(moves);
    pFirst->GetSizeChangedEvent().AddListener(sizeChanges);

    pFirst->SetPresetSize(C2DSize(25, 10));
    EXPECT_EQ(C2DPoint(25, 0), pSecond->GetRelativePosition());
    EXPECT_EQ(1, moves.count);
    EXPECT_EQ(1, sizeChanges.count);

    group.UpdateLayout();
    EXPECT_EQ(1, moves.count) << "the same place again is no move";
    // The second child's absolute position moves to (65, 40), but within the group it stays at
    // (25, 0), so no event is due.
    group.UpdateLayoutAt(C2DPoint(40, 40));
    EXPECT_EQ(1, moves.count) << "only the relative position counts";
}

TEST(LayoutGroup, InsertionPointAndRemoval)
{
    CGroupLayoutCell group(0, 0, 0, 0, 0, kHorizontal);
    CGroupLayoutCell* pA = MakeLeaf(1, 1);
    CGroupLayoutCell* pB = MakeLeaf(2, 1);
    EXPECT_EQ(nullptr, group.AddChild(nullptr, CLayoutOptions(), true));
    EXPECT_EQ(nullptr, group.GetCurrentChild());
    group.AddChild(pA, CLayoutOptions(), true);
    EXPECT_EQ(pA, group.GetCurrentChild());

    // A null current child means the front of the list, not the end, so the next child is placed
    // before pA.
    group.SetCurrentChild(nullptr);
    EXPECT_EQ(nullptr, group.GetCurrentChild());
    group.AddChild(pB, CLayoutOptions(), true);
    group.SetActive(true);
    EXPECT_EQ(C2DPoint(0, 0), pB->GetPosition()) << "inserted in front";
    EXPECT_EQ(C2DPoint(2, 0), pA->GetPosition());

    CGroupLayoutCell* pC = MakeLeaf(4, 1);
    group.SetCurrentChild(pB);
    group.AddChild(pC, CLayoutOptions(), true);
    EXPECT_EQ(C2DPoint(2, 0), pC->GetPosition()) << "inserted after the current child";
    EXPECT_EQ(C2DPoint(6, 0), pA->GetPosition());

    // With false the group gives up ownership, so the test has to delete pC itself below.
    group.RemoveChild(pC, false);
    EXPECT_FALSE(pC->HasParent()) << "an owned child removed without deletion survives";
    EXPECT_EQ(C2DSize(3, 1), group.GetSize());
    EXPECT_EQ(pA, group.GetCurrentChild()) << "removal moves the insertion point to the end";
    delete pC;

    // This cell lives on the stack and is not a child of the group. The group must notice that
    // before it acts on the delete flag, as deleting the cell would be undefined behavior. The
    // insertion point still moves from the front to the end.
    CGroupLayoutCell stranger(0, 0, 0, 0, 0, kHorizontal);
    group.SetCurrentChild(nullptr);
    group.RemoveChild(&stranger, true);
    EXPECT_EQ(pA, group.GetCurrentChild());
    EXPECT_EQ(2, group.GetChildrenCount());

    group.RemoveChild(pA, true);  // owned, deleted: ASan reports a leak or double free otherwise
    EXPECT_EQ(1, group.GetChildrenCount());
}

TEST(LayoutGroup, BorrowedChildrenOutliveTheGroup)
{
    // Both cells are declared outside the inner scope so that they are still alive when the group
    // is destroyed. The group must detach borrowed cells instead of deleting them, or the
    // unique_ptrs would free them again.
    std::unique_ptr<CGroupLayoutCell> pBorrowed(MakeLeaf(5, 5));
    std::unique_ptr<CGroupLayoutCell> pCleared(MakeLeaf(5, 5));
    {
        CGroupLayoutCell group(0, 0, 0, 0, 0, kHorizontal);
        group.AddChild(pBorrowed.get(), CLayoutOptions(), false);
        auto* pInner = new CGroupLayoutCell(0, 0, 0, 0, 0, kHorizontal);
        group.AddChild(pInner, CLayoutOptions(), true);
        pInner->AddChild(pCleared.get(), CLayoutOptions(), false);
        pInner->AddChild(MakeLeaf(1, 1), CLayoutOptions(), true);
        group.SetActive(true);
        EXPECT_EQ(C2DSize(11, 5), group.GetSize());

        // pInner is owned and must not be used after this call.
        group.ClearContent();
        EXPECT_EQ(0, group.GetChildrenCount());
        EXPECT_EQ(C2DSize(0, 0), group.GetSize());
        EXPECT_FALSE(pCleared->HasParent()) << "clearing reaches into owned subgroups";
        // Added again so that the group's destructor, and not just ClearContent, has a borrowed
        // child to detach.
        group.AddChild(pBorrowed.get(), CLayoutOptions(), false);
    }
    EXPECT_FALSE(pBorrowed->HasParent());
}

// Sums of these values overflow int32_t, and 1e30 doesn't fit into it either; both are undefined
// behavior in C++ when done unchecked. Just the final width is asserted, so the calls before it
// matter for running through each layout type without a failure.
TEST(LayoutGroup, HugeSizesFromMarkupStayInRange)
{
    for (ELayoutType type : {kHorizontal, kVertical, kStack})
    {
        SCOPED_TRACE(type);
        CGroupLayoutCell group(0, 0, INT_MAX, INT_MIN, INT_MAX, type);
        CLayoutOptions options;
        options.SetHPosition(INT_MAX);
        options.SetFlex(1e30f);
        options.SetRelativeWidth(1e30f);
        group.AddChild(MakeLeaf(INT_MAX, INT_MAX), options, true);
        group.AddChild(MakeLeaf(INT_MAX, INT_MIN), CLayoutOptions(), true);
        group.SetActive(true);
        group.UpdateLayoutAt(C2DPoint(INT_MAX, INT_MIN));
        // The group is already active, so the same extreme children now also meet the wrapping
        // code and a fixed group size.
        group.SetReflow(true);
        group.SetAutoSize(false);
        group.SetPresetSize(C2DSize(INT_MAX, INT_MAX));
        EXPECT_GE(group.GetSize().width, 0);
    }
}

}  // namespace
