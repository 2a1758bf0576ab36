/*
 * Checks how a layout cell arrives at its size and when it tells listeners and its parent about a
 * change. The tests drive cells through their setters and compare sizes, positions and event
 * counts with fixed numbers. A preset size takes effect only once the cell is active, so tests
 * with a parent build the group, add the children and activate it before reading the layout. From
 * then on the setters alone must bring the group up to date, without an explicit layout call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/gui/LayoutTestSupport.h"

namespace
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DSize;
using namespace Tarsk::Layout;
using TarskTest::CCountingCommand;
using TarskTest::MakeLeaf;

// One row of the size request table. A limit of -1 leaves that dimension free, so {50, -1} caps
// the width but not the height. With a fixed width of 70 and a maximum of 60, a requested width of
// 100 becomes 70 and then 60, while the height of 20 passes through.
struct SSizeRequestCase
{
    const char* name;
    C2DSize fixedWidth;  // width applied with SetFixedWidth when not negative
    C2DSize maximum;
    C2DSize minimum;
    C2DSize request;
    C2DSize expected;
};

TEST(LayoutCell, SizeRequestAppliesFixedFlagsThenMaximumThenMinimum)
{
    const SSizeRequestCase cases[] = {
        {"no limits", {-1, 0}, {-1, -1}, {-1, -1}, {100, 20}, {100, 20}},
        {"minimum wins over a smaller maximum", {-1, 0}, {50, -1}, {80, -1}, {100, 20}, {80, 20}},
        {"maximum height only", {-1, 0}, {-1, 10}, {-1, -1}, {100, 20}, {100, 10}},
        {"fixed width kept and lowered to the maximum", {70, 0}, {60, -1}, {-1, -1}, {100, 20}, {60, 20}},
        {"fixed width kept and raised to the minimum", {30, 0}, {-1, -1}, {40, -1}, {100, 20}, {40, 20}},
        {"fixed width kept", {30, 0}, {-1, -1}, {-1, -1}, {100, 20}, {30, 20}},
    };
    for (const SSizeRequestCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CGroupLayoutCell> pCell(MakeLeaf(0, 0));
        // A negative width marks rows without a fixed width, since 0 would be a usable value. The
        // stored width is checked before the limits are set, so no clamping can blur the result.
        if (c.fixedWidth.width >= 0)
        {
            pCell->SetFixedWidth(c.fixedWidth);
            EXPECT_EQ(c.fixedWidth.width, pCell->GetSize().width) << "a fixed width is stored as given";
        }
        pCell->SetMaxSize(c.maximum);
        pCell->SetMinSize(c.minimum);
        pCell->SetSize(c.request);
        EXPECT_EQ(c.expected, pCell->GetSize());
    }
}

// While the cell is inactive the preset is only remembered: the size stays 0 x 0 and no event
// fires. Activation makes up for the measurement, clears the dirty mark and reports the step to 30
// x 10 once.
TEST(LayoutCell, InactiveCellOnlyMarksDirtyUntilActivated)
{
    std::unique_ptr<CGroupLayoutCell> pCell(MakeLeaf(0, 0));
    CCountingCommand sizeChanges;
    pCell->GetSizeChangedEvent().AddListener(sizeChanges);
    pCell->SetPresetSize(C2DSize(30, 10));
    EXPECT_TRUE(pCell->IsDirty());
    EXPECT_EQ(C2DSize(0, 0), pCell->GetSize());
    EXPECT_EQ(0, sizeChanges.count);

    pCell->SetActive(true);
    EXPECT_FALSE(pCell->IsDirty());
    EXPECT_EQ(C2DSize(30, 10), pCell->GetSize());
    EXPECT_EQ(1, sizeChanges.count);
}

TEST(LayoutCell, SuspendedNotificationsReportOnlyTheNetChange)
{
    std::unique_ptr<CGroupLayoutCell> pCell(MakeLeaf(0, 0));
    CCountingCommand sizeChanges;
    pCell->GetSizeChangedEvent().AddListener(sizeChanges);

    EXPECT_TRUE(pCell->EnableNotifications(false));
    EXPECT_FALSE(pCell->EnableNotifications(false)) << "a repeated request answers the current state";
    pCell->SetSize(C2DSize(5, 5));
    pCell->SetSize(C2DSize(0, 0));
    // The return value is the state before the call, so it is still false here although reporting
    // is being switched on.
    EXPECT_FALSE(pCell->EnableNotifications(true));
    EXPECT_EQ(0, sizeChanges.count) << "changed and back: nothing to report";

    pCell->EnableNotifications(false);
    pCell->SetSize(C2DSize(5, 5));
    pCell->SetSize(C2DSize(7, 5));
    pCell->EnableNotifications(true);
    EXPECT_EQ(1, sizeChanges.count) << "several changes while suspended: one report";
}

TEST(LayoutCell, OptionSettersNotifyOnlyOnChange)
{
    CLayoutOptions options;
    CCountingCommand changes;
    options.GetChangedEvent().AddListener(changes);

    options.SetHPosition(0);
    EXPECT_EQ(1, changes.count) << "the first explicit position counts even at the default value";
    EXPECT_TRUE(options.IsHPositionSet());
    options.SetHPosition(0);
    EXPECT_EQ(1, changes.count);
    options.SetVPosition(0);
    EXPECT_EQ(2, changes.count);

    options.SetFlex(0.0f);
    options.SetHAlign(Tarsk::Core::Align::kCenter);
    options.SetVAlign(Tarsk::Core::Align::kVCenter);
    options.SetRelativeWidth(-1.0f);
    EXPECT_EQ(2, changes.count) << "defaults again are no change";

    // NaN compares unequal to every number, so a plain inequality test would take it for a new
    // value. The setter has to drop it and keep the flex of 0.
    options.SetFlex(NAN);
    EXPECT_EQ(2, changes.count) << "a NaN never counts as a change";
    EXPECT_EQ(0.0f, options.GetFlex());
    options.SetRelativeHeight(0.5f);
    EXPECT_EQ(3, changes.count);

    CLayoutOptions copy(options);
    EXPECT_TRUE(copy.IsHPositionSet());
    EXPECT_EQ(0.5f, copy.GetRelativeHeight());
    copy.SetFlex(1.0f);
    EXPECT_EQ(3, changes.count) << "a copy has its own changed event";
}

// A hidden cell keeps its 30 x 8, so no size change of its own can alert the parent; the display
// switch must do that. Shown, the width is 4 + 10 + 5 + 30 + 4 = 53; hidden, the child and the
// spacing before it both drop out, leaving 4 + 10 + 4 = 18.
TEST(LayoutCell, HidingACellOfUnchangedSizeStillUpdatesTheParent)
{
    CGroupLayoutCell group(0, 0, 4, 2, 5, kHorizontal);
    CGroupLayoutCell* pFirst = MakeLeaf(10, 20);
    CGroupLayoutCell* pSecond = MakeLeaf(30, 8);
    group.AddChild(pFirst, CLayoutOptions(), true);
    group.AddChild(pSecond, CLayoutOptions(), true);
    group.SetActive(true);
    EXPECT_EQ(C2DSize(53, 24), group.GetSize());
    EXPECT_EQ(C2DPoint(19, 8), pSecond->GetPosition());

    pSecond->SetDisplayed(false);
    EXPECT_EQ(C2DSize(30, 8), pSecond->GetSize());
    EXPECT_EQ(C2DSize(18, 24), group.GetSize());
    EXPECT_EQ(C2DPoint(0, 0), pSecond->GetPosition()) << "a hidden child is laid out at the origin";
    EXPECT_FALSE(pSecond->IsDisplayedInTree());

    pSecond->SetDisplayed(true);
    EXPECT_EQ(C2DSize(53, 24), group.GetSize());
    group.SetDisplayed(false);
    EXPECT_FALSE(pFirst->IsDisplayedInTree()) << "a hidden parent hides the subtree";
}

// The child is added as owned while a unique_ptr holds it too. It must be detached before the
// scope ends, and the removal must leave deletion to the unique_ptr, or the cell would be freed
// twice.
TEST(LayoutCell, RemoveFromParentNeverDeletes)
{
    CGroupLayoutCell group(0, 0, 0, 0, 0, kHorizontal);
    std::unique_ptr<CGroupLayoutCell> pChild(MakeLeaf(10, 10));
    group.AddChild(pChild.get(), CLayoutOptions(), true);
    group.SetActive(true);
    EXPECT_TRUE(pChild->HasParent());
    EXPECT_NE(nullptr, pChild->GetOptions());

    pChild->RemoveFromParent();
    EXPECT_FALSE(pChild->HasParent());
    EXPECT_EQ(nullptr, pChild->GetOptions());
    EXPECT_EQ(0, group.GetChildrenCount());
    EXPECT_EQ(C2DSize(0, 0), group.GetSize());
    pChild->RemoveFromParent();  // without a parent: nothing
}

TEST(LayoutCell, FixedSizeRelaysOutThroughTheParent)
{
    CGroupLayoutCell group(0, 0, 0, 0, 0, kVertical);
    CGroupLayoutCell* pChild = MakeLeaf(10, 10);
    group.AddChild(pChild, CLayoutOptions(), true);
    group.SetActive(true);
    pChild->SetMinSize(C2DSize(20, -1));
    EXPECT_EQ(C2DSize(20, 10), group.GetSize());

    // Stored as given, below the minimum; the next measurement clamps it again.
    pChild->SetFixedHeight(C2DSize(0, 30));
    EXPECT_EQ(C2DSize(20, 30), group.GetSize());
    // Only the width has a minimum, so 5 x 5 is measured as 20 x 5.
    pChild->SetFixedSize(C2DSize(5, 5));
    EXPECT_EQ(C2DSize(20, 5), group.GetSize());
}

}  // namespace
