/*
 * Sizes and places child cells in a row, a column, a stack, or rows or columns that wrap. Work
 * runs in two passes: ComputeSize measures the children and derives the content size and the
 * cell's own size, then LayoutAt hands out relative sizes and flex space and gives the children
 * their positions, so a cell has to be measured before it is placed. Both passes walk the same
 * child list, whose entries hold the child, a private copy of its options and an ownership flag.
 * Changes to those options come back through the update command, and setters call Update only when
 * a value really differs. Coordinates are added up in 64 bits and clamped to 32.
 */
#include "gui/layout/GroupLayoutCell.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tarsk::Layout
{

using Core::C2DPoint;
using Core::C2DSize;
namespace Align = Core::Align;

namespace
{

// The value is widened before it is doubled, so a margin above half the 32-bit range reaches the
// clamp intact instead of overflowing first.
int32_t Twice(int32_t value) { return ClampToInt32(2 * int64_t(value)); }
int32_t Sum(int64_t a, int64_t b) { return ClampToInt32(a + b); }
int32_t Sum(int64_t a, int64_t b, int64_t c) { return ClampToInt32(a + b + c); }

}  // namespace

// ---- shared base

CBaseGroupLayoutCell::CBaseGroupLayoutCell(int32_t hMargin, int32_t vMargin) : m_hMargin(hMargin), m_vMargin(vMargin) {}

// Works only on a dirty cell. The content is measured even when both axes are preset, because flex
// and alignment later need the difference between the cell's size and its content size.
void CBaseGroupLayoutCell::ComputeSize()
{
    if (!IsDirty())
        return;
    ComputeContentSize(true);
    C2DSize size = m_contentSize;
    // The preset replaces the measured size one axis at a time, so a cell can have a fixed width
    // and still follow its content in height.
    if (!m_autoWidth)
        size.width = m_presetSize.width;
    if (!m_autoHeight)
        size.height = m_presetSize.height;
    SetSize(size);
    ResetDirty();
}

// Takes both axes together so that changing the two costs a single Update.
void CBaseGroupLayoutCell::SetInternalAlignment(const std::pair<Align::EHAlign, Align::EVAlign>& align)
{
    if (align.first != m_internalHAlign || align.second != m_internalVAlign)
    {
        m_internalHAlign = align.first;
        m_internalVAlign = align.second;
        Update();
    }
}

void CBaseGroupLayoutCell::SetInternalHAlign(Align::EHAlign align)
{
    if (align != m_internalHAlign)
    {
        m_internalHAlign = align;
        Update();
    }
}

void CBaseGroupLayoutCell::SetInternalVAlign(Align::EVAlign align)
{
    if (align != m_internalVAlign)
    {
        m_internalVAlign = align;
        Update();
    }
}

void CBaseGroupLayoutCell::SetAutoWidth(bool automatic)
{
    if (automatic != m_autoWidth)
    {
        m_autoWidth = automatic;
        Update();
    }
}

void CBaseGroupLayoutCell::SetAutoHeight(bool automatic)
{
    if (automatic != m_autoHeight)
    {
        m_autoHeight = automatic;
        Update();
    }
}

// Returns only if both axes already have the value; when just one differs, both are written and
// Update runs once.
void CBaseGroupLayoutCell::SetAutoSize(bool automatic)
{
    if (automatic == m_autoWidth && automatic == m_autoHeight)
        return;
    m_autoWidth = automatic;
    m_autoHeight = automatic;
    Update();
}

void CBaseGroupLayoutCell::SetPresetSize(const C2DSize& size)
{
    if (size != m_presetSize)
    {
        m_presetSize = size;
        Update();
    }
}

void CBaseGroupLayoutCell::SetHMargin(int32_t margin)
{
    if (margin != m_hMargin)
    {
        m_hMargin = margin;
        Update();
    }
}

void CBaseGroupLayoutCell::SetVMargin(int32_t margin)
{
    if (margin != m_vMargin)
    {
        m_vMargin = margin;
        Update();
    }
}

// Gives the size a child counts with. In the measuring pass (update true) the child is recomputed
// first, and an axis with a relative size counts only with its minimum, because the fraction
// refers to a parent size that is not known yet. With update false the child's present size is
// taken as it stands, which keeps sizes handed out by ApplyRelativeSizes and ApplyFlex.
C2DSize CBaseGroupLayoutCell::GetChildLayoutSize(ILayoutCell& child, const ILayoutOptions& options, bool update)
{
    if (update)
        child.ComputeSize();
    C2DSize size = child.GetSize();
    if (update)
    {
        const C2DSize minimum = child.GetMinSize();
        // A negative fraction means that no relative size is set; zero is a real setting. A
        // negative minimum counts as zero.
        if (!(options.GetRelativeWidth() < 0.0f))
            size.width = std::max(minimum.width, 0);
        if (!(options.GetRelativeHeight() < 0.0f))
            size.height = std::max(minimum.height, 0);
    }
    return size;
}

// ---- group

CGroupLayoutCell::CGroupLayoutCell(int32_t width, int32_t height, int32_t hMargin, int32_t vMargin, int32_t spacing,
                                   ELayoutType type)
    : CGroupLayoutCell(C2DSize(width, height), hMargin, vMargin, spacing, type)
{
}

CGroupLayoutCell::CGroupLayoutCell(const C2DSize& presetSize, int32_t hMargin, int32_t vMargin, int32_t spacing,
                                   ELayoutType type)
    : CBaseGroupLayoutCell(hMargin, vMargin), m_spacing(spacing), m_layoutType(type)
{
    // The preset is a member of the base class, so it cannot stand in the initialiser list.
    m_presetSize = presetSize;
}

CGroupLayoutCell::~CGroupLayoutCell()
{
    // Listeners go first, so that no option event reaches the command of a dying group. Children
    // that are not owned outlive the group and must drop their pointers to it and to the options,
    // which die with the list.
    for (SEntry& entry : m_children)
    {
        Core::ICommand* pCommand = &m_updateCommand;
        entry.pOptions->GetChangedEvent().RemoveListener(pCommand, false);
        if (!entry.pChild)
            continue;
        if (entry.owned)
            delete entry.pChild;
        else
            entry.pChild->SetParent(nullptr, nullptr);
    }
}

// Inserts the child at the insertion point, not necessarily at the end, and returns the group's
// own copy of the options, or null for a null child. The returned pointer belongs to the entry and
// is valid until that entry is removed; changing the options through it triggers the update
// command.
ILayoutOptions* CGroupLayoutCell::AddChild(ILayoutCell* pChild, const CLayoutOptions& options, bool owned)
{
    if (!pChild)
        return nullptr;
    // The options live on the heap, so the address given to the child and to the caller stays the
    // same whatever happens to the rest of the list.
    auto it = m_children.insert(m_insertion, SEntry{pChild, std::make_unique<CLayoutOptions>(options), owned});
    // The insertion point moves behind the new child, so children added one after another keep
    // their order.
    m_insertion = std::next(it);
    CLayoutOptions* pStored = it->pOptions.get();
    pChild->SetParent(this, pStored);
    Update();
    pStored->GetChangedEvent().AddListener(m_updateCommand);
    return pStored;
}

// Cuts the ties between an entry and its child but leaves the entry in the list for the caller to
// erase. With deleteIfOwned false an owned child survives, and deleting it becomes the caller's
// task.
void CGroupLayoutCell::DetachEntry(SEntry& entry, bool deleteIfOwned)
{
    Core::ICommand* pCommand = &m_updateCommand;
    entry.pOptions->GetChangedEvent().RemoveListener(pCommand, false);
    if (!entry.pChild)
        return;
    if (entry.owned && deleteIfOwned)
        delete entry.pChild;
    else
        entry.pChild->SetParent(nullptr, nullptr);
    entry.pChild = nullptr;
}

void CGroupLayoutCell::RemoveChild(ILayoutCell* pChild, bool deleteIfOwned)
{
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [pChild](const SEntry& entry) { return entry.pChild == pChild; });
    // The null test matters because a search for null could match an entry that has lost its
    // child.
    if (it != m_children.end() && pChild)
    {
        DetachEntry(*it, deleteIfOwned);
        m_children.erase(it);
        // The insertion point may have been the very entry just erased, namely when the child
        // before it was current, so it is replaced before Update can lead back into this group.
        m_insertion = m_children.end();
        Update();
    }
    // The insertion point returns to the end even when the child was not found.
    m_insertion = m_children.end();
}

// Sets where the next AddChild inserts: behind the given child, at the front for null, at the end
// for a child that is not in the group. With children A, B, C and A current, adding X gives A, X,
// B, C, and X is then the current child.
void CGroupLayoutCell::SetCurrentChild(ILayoutCell* pChild)
{
    if (GetCurrentChild() == pChild)
        return;
    if (!pChild)
    {
        m_insertion = m_children.begin();
        return;
    }
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [pChild](const SEntry& entry) { return entry.pChild == pChild; });
    m_insertion = it == m_children.end() ? m_children.end() : std::next(it);
}

// Counts down through the entries; an index at or past their number gives null.
ILayoutCell* CGroupLayoutCell::GetChild(int32_t index) const
{
    for (const SEntry& entry : m_children)
        if (index-- == 0)
            return entry.pChild;
    return nullptr;
}

// The current child is the one just before the insertion point. Null means either an empty group
// or an insertion point at the front, which is how SetCurrentChild(nullptr) reads back.
ILayoutCell* CGroupLayoutCell::GetCurrentChild() const
{
    if (m_children.empty())
        return nullptr;
    if (m_insertion == m_children.begin())
        return nullptr;
    return std::prev(std::list<SEntry>::const_iterator(m_insertion))->pChild;
}

void CGroupLayoutCell::ClearContent()
{
    for (SEntry& entry : m_children)
    {
        Core::ICommand* pCommand = &m_updateCommand;
        entry.pOptions->GetChangedEvent().RemoveListener(pCommand, false);
        if (!entry.pChild)
            continue;
        // Clearing goes down the tree before the child is released, so a child that is not owned
        // and lives on is emptied as well.
        entry.pChild->ClearContent();
        if (entry.owned)
            delete entry.pChild;
        else
            entry.pChild->SetParent(nullptr, nullptr);
        entry.pChild = nullptr;
    }
    m_children.clear();
    // Clearing the list invalidated the old insertion point, so it must be set again before
    // anything is added.
    m_insertion = m_children.end();
    Update();
}

void CGroupLayoutCell::SetActive(bool active)
{
    for (SEntry& entry : m_children)
        if (entry.pChild)
            entry.pChild->SetActive(active);
    CLayoutCell::SetActive(active);
}

// Switches the children along with the group, but the result is the one for this cell alone.
// PlaceChildren keeps that result to restore the state afterwards.
bool CGroupLayoutCell::EnableNotifications(bool enable)
{
    for (SEntry& entry : m_children)
        if (entry.pChild)
            entry.pChild->EnableNotifications(enable);
    return CLayoutCell::EnableNotifications(enable);
}

void CGroupLayoutCell::SetSpacing(int32_t spacing)
{
    if (spacing != m_spacing)
    {
        m_spacing = spacing;
        Update();
    }
}

void CGroupLayoutCell::SetLayoutType(ELayoutType type)
{
    if (type != m_layoutType)
    {
        m_layoutType = type;
        Update();
    }
}

void CGroupLayoutCell::SetReflow(bool reflow)
{
    if (reflow != m_reflow)
    {
        m_reflow = reflow;
        Update();
    }
}

// ---- measuring

void CGroupLayoutCell::ComputeContentSize(bool updateChildren)
{
    // The stack type wins over reflow: a stack is measured as a stack even with reflow on.
    // PlaceChildren chooses in the same order, and the two must agree or children are placed by
    // other rules than they were measured by.
    if (m_layoutType == kStack)
        SetContentSize(ComputeStackContent(updateChildren));
    else if (m_reflow)
        SetContentSize(ComputeReflowContent(updateChildren));
    else
        SetContentSize(ComputeLinearContent(updateChildren));
}

// Walks the children along the main axis with a running position that includes the spacing behind
// the last child. With margin 5, spacing 3 and widths 10 and 20 it goes 5, 18, 41; taking off the
// last spacing and adding the far margin gives 43, which is 5 + 10 + 3 + 20 + 5.
C2DSize CGroupLayoutCell::ComputeLinearContent(bool updateChildren)
{
    const bool horizontal = m_layoutType == kHorizontal;
    // Along the main axis (a) and across it (c).
    const int64_t marginA = horizontal ? m_hMargin : m_vMargin;
    const int64_t marginC = horizontal ? m_vMargin : m_hMargin;
    int64_t running = marginA;
    int64_t across = 0;
    bool counted = false;
    for (SEntry& entry : m_children)
    {
        if (!IsCounted(entry))
            continue;
        const ILayoutOptions& options = *entry.pOptions;
        const C2DSize size = GetChildLayoutSize(*entry.pChild, options, updateChildren);
        const int64_t sizeA = horizontal ? size.width : size.height;
        const int64_t sizeC = horizontal ? size.height : size.width;
        const bool positionASet = horizontal ? options.IsHPositionSet() : options.IsVPositionSet();
        const bool positionCSet = horizontal ? options.IsVPositionSet() : options.IsHPositionSet();
        const int64_t positionA = horizontal ? options.GetHPosition() : options.GetVPosition();
        const int64_t positionC = horizontal ? options.GetVPosition() : options.GetHPosition();
        // A position set in the options replaces the running one, and the children that follow
        // continue from there.
        running = ClampToInt32((positionASet ? positionA : running) + sizeA + m_spacing);
        // A set position is measured from the cell's edge and so already covers the near side;
        // only the far margin is added. Without one, both margins count.
        const int64_t need = positionCSet ? sizeC + positionC + marginC : sizeC + 2 * marginC;
        across = std::max(across, need);
        counted = true;
    }
    // Without any counted child only the margins along the main axis remain, and the size across
    // is zero.
    if (!counted)
        return horizontal ? C2DSize(Twice(m_hMargin), 0) : C2DSize(0, Twice(m_vMargin));
    const int32_t extent = Sum(running, -int64_t(m_spacing), marginA);
    const int32_t acrossSize = ClampToInt32(across);
    return horizontal ? C2DSize(extent, acrossSize) : C2DSize(acrossSize, extent);
}

// Stacked children overlap, so on each axis the neediest child decides and spacing plays no part.
// Unlike a row or column, a stack without counted children measures zero on both axes, margins
// included.
C2DSize CGroupLayoutCell::ComputeStackContent(bool updateChildren)
{
    int64_t width = 0;
    int64_t height = 0;
    for (SEntry& entry : m_children)
    {
        if (!IsCounted(entry))
            continue;
        const ILayoutOptions& options = *entry.pOptions;
        const C2DSize size = GetChildLayoutSize(*entry.pChild, options, updateChildren);
        width = std::max(width, options.IsHPositionSet() ? int64_t(options.GetHPosition()) + size.width + m_hMargin
                                                         : int64_t(size.width) + 2 * int64_t(m_hMargin));
        height = std::max(height, options.IsVPositionSet() ? int64_t(options.GetVPosition()) + size.height + m_vMargin
                                                           : int64_t(size.height) + 2 * int64_t(m_vMargin));
    }
    return C2DSize(ClampToInt32(width), ClampToInt32(height));
}

C2DSize CGroupLayoutCell::ComputeReflowContent(bool updateChildren)
{
    const bool horizontal = m_layoutType == kHorizontal;
    const C2DSize size = GetSize();
    const C2DSize maximum = GetMaxSize();
    // The extent at which rows break. An axis that is automatic or fixed takes its maximum if one
    // is set (not negative), else the size the cell has at the moment, so the result can depend on
    // the previous pass. Otherwise the preset decides.
    int64_t available;
    if (horizontal)
    {
        if (m_autoWidth || IsFixedWidth())
            available = maximum.width >= 0 ? maximum.width : size.width;
        else
            available = m_presetSize.width;
    }
    else
    {
        if (m_autoHeight || IsFixedHeight())
            available = maximum.height >= 0 ? maximum.height : size.height;
        else
            available = m_presetSize.height;
    }
    // Rows (or columns) run along a; c is across them; the margin across is also the gap between rows.
    const int64_t marginA = horizontal ? m_hMargin : m_vMargin;
    const int64_t marginC = horizontal ? m_vMargin : m_hMargin;
    const int64_t limit = available - 2 * marginA;
    int64_t running = 0, rowExtent = 0, widest = 0, total = 0;
    int32_t inRow = 0;
    for (SEntry& entry : m_children)
    {
        if (!IsCounted(entry))
            continue;
        const ILayoutOptions& options = *entry.pOptions;
        const C2DSize childSize = GetChildLayoutSize(*entry.pChild, options, updateChildren);
        const int64_t sizeA = horizontal ? childSize.width : childSize.height;
        const int64_t sizeC = horizontal ? childSize.height : childSize.width;
        const bool positionASet = horizontal ? options.IsHPositionSet() : options.IsVPositionSet();
        const bool positionCSet = horizontal ? options.IsVPositionSet() : options.IsHPositionSet();
        const int64_t positionA = horizontal ? options.GetHPosition() : options.GetVPosition();
        const int64_t positionC = horizontal ? options.GetVPosition() : options.GetHPosition();
        // The first child of a row is accepted however large it is, so no row stays empty. With
        // limit 100, spacing 5 and widths 40, 50, 30, the running value is 45, then 50 + 45 = 95
        // still fits and makes it 100, and 30 + 100 = 130 starts a new row. PlaceReflow breaks by
        // the same test; change both together.
        if (inRow == 0 || sizeA + running > limit)
        {
            if (inRow > 0)
            {
                // The running value ends with a spacing that no child follows, so it is taken off:
                // 100 becomes a row width of 95 in that example.
                widest = std::max(widest, running - m_spacing);
                total = ClampToInt32(total + rowExtent + marginC);
            }
            running = ClampToInt32((positionASet ? positionA : 0) + sizeA + m_spacing);
            rowExtent = 0;
            inRow = 0;
        }
        else
            running = ClampToInt32((positionASet ? positionA : running) + sizeA + m_spacing);
        rowExtent = std::max(rowExtent, positionCSet ? sizeC + positionC + marginC : sizeC);
        ++inRow;
    }
    if (inRow > 0)
        widest = std::max(widest, running - m_spacing);
    const int32_t extentA = ClampToInt32(widest + 2 * marginA);
    // The total holds only the finished rows with their gaps; the last row is added here. Rows of
    // 20 and 30 with a margin of 4 across give 24 + 30 + 8 = 62.
    const int32_t extentC = ClampToInt32(total + rowExtent + 2 * marginC);
    return horizontal ? C2DSize(extentA, extentC) : C2DSize(extentC, extentA);
}

// ---- placing

void CGroupLayoutCell::LayoutAt(const C2DPoint& position, const C2DPoint& relativePosition)
{
    SetPositionField(position);
    SetRelativePosition(relativePosition);
    // The offset shifts only the children; the cell's own position is stored without it.
    const Core::C2DVector offset = GetOffset();
    PlaceChildren(C2DPoint(Sum(position.x, offset.dx), Sum(position.y, offset.dy)));
}

// Fixes the children's final sizes and then places them. Their notifications are off meanwhile,
// since the sizes set here are part of the layout itself, and come back only for children that had
// them on.
void CGroupLayoutCell::PlaceChildren(const C2DPoint& origin)
{
    std::vector<bool> wereEnabled;
    wereEnabled.reserve(m_children.size());
    // An entry without a child gets a slot too, which keeps the index in step with the list in the
    // restoring loop.
    for (SEntry& entry : m_children)
        wereEnabled.push_back(entry.pChild ? entry.pChild->EnableNotifications(false) : false);

    // Relative sizes come before flex because flex shares out what the content leaves free, and
    // the content is measured again once relative sizes are applied.
    ApplyRelativeSizes();
    // With reflow, flex cannot be shared over the whole cell; the temporary rows built in
    // PlaceReflow share it out row by row.
    if (!m_reflow)
        ApplyFlex();
    if (m_layoutType == kStack)
        PlaceStack(origin);
    else if (m_reflow)
        PlaceReflow(origin);
    else
        PlaceLinear(origin);

    size_t i = 0;
    for (SEntry& entry : m_children)
    {
        if (entry.pChild && wereEnabled[i])
            entry.pChild->EnableNotifications(true);
        ++i;
    }
}

// Turns fractions into sizes now that the cell's own size is known. They refer to the space inside
// the margins, with spacing not taken off: width 200, margin 10 and fraction 0.5 give 90.
void CGroupLayoutCell::ApplyRelativeSizes()
{
    const C2DSize size = GetSize();
    const float innerWidth = float(int64_t(size.width) - 2 * int64_t(m_hMargin));
    const float innerHeight = float(int64_t(size.height) - 2 * int64_t(m_vMargin));
    bool changed = false;
    for (SEntry& entry : m_children)
    {
        if (!IsCounted(entry))
            continue;
        const ILayoutOptions& options = *entry.pOptions;
        const C2DSize current = entry.pChild->GetSize();
        C2DSize wanted = current;
        if (!(options.GetRelativeWidth() < 0.0f))
            wanted.width = TruncateToInt32(innerWidth * options.GetRelativeWidth());
        if (!(options.GetRelativeHeight() < 0.0f))
            wanted.height = TruncateToInt32(innerHeight * options.GetRelativeHeight());
        if (wanted != current)
        {
            entry.pChild->SetSize(wanted);
            changed = true;
        }
    }
    // Measured with false so that the children are not recomputed, which would throw away the
    // sizes just set.
    if (changed)
        ComputeContentSize(false);
}

void CGroupLayoutCell::ApplyFlex()
{
    float total = 0.0f;
    for (const SEntry& entry : m_children)
    {
        if (!IsCounted(entry))
            continue;
        const float flex = entry.pOptions->GetFlex();
        // In a row or column the children divide the space, so their factors add up. In a stack
        // each grows by itself, so the largest factor is the yardstick and its child fills the
        // whole inner area.
        total = m_layoutType == kStack ? std::max(total, flex) : total + flex;
    }
    // Also keeps the divisions below from a zero divisor.
    if (total == 0.0f || std::isnan(total))
        return;
    const C2DSize size = GetSize();
    const C2DSize content = GetContentSize();
    bool changed = false;
    if (m_layoutType == kStack)
    {
        const int64_t innerWidth = int64_t(size.width) - 2 * int64_t(m_hMargin);
        const int64_t innerHeight = int64_t(size.height) - 2 * int64_t(m_vMargin);
        for (SEntry& entry : m_children)
        {
            const float flex = IsCounted(entry) ? entry.pOptions->GetFlex() : 0.0f;
            if (flex == 0.0f)
                continue;
            // With factors 1 and 2 the shares are 0.5 and 1: in an inner width of 100, a child 40
            // wide with factor 1 grows by half of the missing 60, to 70. The same share is applied
            // to the height.
            const float share = flex / total;
            // Grow from the measured size: a share taken from the size of the last pass would
            // grow the child again on every pass.
            entry.pChild->ComputeSize();
            const C2DSize current = entry.pChild->GetSize();
            const C2DSize wanted(Sum(current.width, RoundToInt32(float(innerWidth - current.width) * share)),
                                 Sum(current.height, RoundToInt32(float(innerHeight - current.height) * share)));
            if (wanted != current)
            {
                entry.pChild->SetSize(wanted);
                changed = true;
            }
        }
    }
    else
    {
        const bool horizontal = m_layoutType == kHorizontal;
        // Negative when the content is larger than the cell; the children with flex then shrink by
        // their shares.
        const int64_t spare = horizontal ? int64_t(size.width) - content.width : int64_t(size.height) - content.height;
        if (spare == 0)
            return;
        const float extra = float(spare) / total;
        // The rounding remainder passes on, so the shares add up to the spare space exactly.
        float carry = 0.0f;
        for (SEntry& entry : m_children)
        {
            const float flex = IsCounted(entry) ? entry.pOptions->GetFlex() : 0.0f;
            if (flex == 0.0f)
                continue;
            // With 10 to spare and three factors of 1, the carry is 3.33, 3.67 and 3.0, so the
            // children grow by 3, 4 and 3, which is 10 again.
            carry = flex * extra + carry;
            const int32_t grow = RoundToInt32(carry);
            carry = carry - float(grow);
            const C2DSize current = entry.pChild->GetSize();
            C2DSize wanted = current;
            if (horizontal)
                wanted.width = Sum(current.width, grow);
            else
                wanted.height = Sum(current.height, grow);
            if (wanted != current)
            {
                entry.pChild->SetSize(wanted);
                changed = true;
            }
        }
    }
    // The content size has to follow the new child sizes: PlaceLinear aligns by it, and a further
    // pass would take its spare space from it.
    if (changed)
        ComputeContentSize(false);
}

namespace
{

// Start of a child of the given extent across a span at origin, by alignment (0 start, 1 center, 2 end).
int32_t AlignedStart(int32_t align, int64_t origin, int64_t span, int64_t extent, int64_t margin)
{
    switch (align)
    {
    case 0: return ClampToInt32(origin + margin);
    // Centring ignores the margin. A child larger than the span sticks out on both sides: span 40
    // and extent 100 start 30 before the origin.
    case 1: return ClampToInt32(origin + (span - extent) / 2);
    case 2: return ClampToInt32(origin + span - extent - margin);
    default: return 0;
    }
}

}  // namespace

// Places the children one after another along the main axis. The internal alignment moves the run
// as a whole, while across the axis a child follows its own alignment or set position.
void CGroupLayoutCell::PlaceLinear(const C2DPoint& origin)
{
    const bool horizontal = m_layoutType == kHorizontal;
    const C2DSize size = GetSize();
    const C2DSize content = GetContentSize();
    const int64_t originA = horizontal ? origin.x : origin.y;
    const int64_t originC = horizontal ? origin.y : origin.x;
    const int64_t spanA = horizontal ? size.width : size.height;
    const int64_t spanC = horizontal ? size.height : size.width;
    const int64_t contentA = horizontal ? content.width : content.height;
    const int64_t marginA = horizontal ? m_hMargin : m_vMargin;
    const int64_t marginC = horizontal ? m_vMargin : m_hMargin;
    const int32_t internal = horizontal ? int32_t(m_internalHAlign) : int32_t(m_internalVAlign);
    int64_t running = originA + marginA;
    // The content size already contains the margins, so the difference is purely free space: cell
    // 100 and content 60 move the run by 40 for the end and by 20 for the centre.
    if (spanA != contentA)
    {
        if (internal == 2)
            running += spanA - contentA;
        else if (internal == 1)
            running += (spanA - contentA) / 2;
    }
    // Relative positions count from inside the margins, so a child right at the margin has
    // relative position zero.
    const C2DPoint relativeOrigin(Sum(origin.x, m_hMargin), Sum(origin.y, m_vMargin));
    for (SEntry& entry : m_children)
    {
        if (!entry.pChild)
            continue;
        if (!entry.pChild->IsDisplayed())
        {
            // A child that is not displayed is still laid out, at zero, but takes neither room nor
            // spacing in the run.
            entry.pChild->LayoutAt(C2DPoint(0, 0), C2DPoint(0, 0));
            continue;
        }
        const ILayoutOptions& options = *entry.pOptions;
        const C2DSize childSize = entry.pChild->GetSize();
        const int64_t sizeA = horizontal ? childSize.width : childSize.height;
        const int64_t sizeC = horizontal ? childSize.height : childSize.width;
        // A set position counts from the cell's origin and overrides the shift from internal
        // alignment; later children continue behind this one.
        if (horizontal ? options.IsHPositionSet() : options.IsVPositionSet())
            running = originA + (horizontal ? options.GetHPosition() : options.GetVPosition());
        int32_t across;
        if (horizontal ? options.IsVPositionSet() : options.IsHPositionSet())
            across = ClampToInt32(originC + (horizontal ? options.GetVPosition() : options.GetHPosition()));
        else
            across = AlignedStart(horizontal ? int32_t(options.GetVAlign()) : int32_t(options.GetHAlign()), originC,
                                  spanC, sizeC, marginC);
        const int32_t along = ClampToInt32(running);
        const C2DPoint position = horizontal ? C2DPoint(along, across) : C2DPoint(across, along);
        entry.pChild->LayoutAt(position, C2DPoint(Sum(position.x, -int64_t(relativeOrigin.x)),
                                                  Sum(position.y, -int64_t(relativeOrigin.y))));
        running = int64_t(along) + sizeA + m_spacing;
    }
}

// Places the children independently of one another, so their order does not affect positions. The
// group's internal alignment is not used here, only the options of the child.
void CGroupLayoutCell::PlaceStack(const C2DPoint& origin)
{
    const C2DSize size = GetSize();
    const C2DPoint relativeOrigin(Sum(origin.x, m_hMargin), Sum(origin.y, m_vMargin));
    for (SEntry& entry : m_children)
    {
        if (!entry.pChild)
            continue;
        const ILayoutOptions& options = *entry.pOptions;
        const C2DSize childSize = entry.pChild->GetSize();
        const int32_t x = options.IsHPositionSet()
                              ? Sum(origin.x, options.GetHPosition())
                              : AlignedStart(options.GetHAlign(), origin.x, size.width, childSize.width, m_hMargin);
        const int32_t y = options.IsVPositionSet()
                              ? Sum(origin.y, options.GetVPosition())
                              : AlignedStart(options.GetVAlign(), origin.y, size.height, childSize.height, m_vMargin);
        entry.pChild->LayoutAt(C2DPoint(x, y),
                               C2DPoint(Sum(x, -int64_t(relativeOrigin.x)), Sum(y, -int64_t(relativeOrigin.y))));
    }
}

// Rebuilds the rows from placeholders the size of the children and copies the results back. The
// real children are not added to the temporary groups, since AddChild would give them a new
// parent.
void CGroupLayoutCell::PlaceReflow(const C2DPoint& origin)
{
    const bool horizontal = m_layoutType == kHorizontal;
    const C2DSize size = GetSize();
    // The rows (or columns) are ordinary groups of placeholders inside one temporary group, so the
    // ordinary algorithms do the aligning and the sharing out.
    CGroupLayoutCell block(size, m_hMargin, m_vMargin, horizontal ? m_vMargin : m_hMargin,
                           horizontal ? kVertical : kHorizontal);
    // With automatic size off, the block keeps this cell's full size, which leaves free space
    // across the rows for the internal alignment to use.
    block.m_autoWidth = false;
    block.m_autoHeight = false;
    block.SetSize(size);
    block.m_internalHAlign = m_internalHAlign;
    block.m_internalVAlign = m_internalVAlign;

    struct SPlaced
    {
        ILayoutCell* pChild;
        CGroupLayoutCell* pRow;
        CGroupLayoutCell* pPlaceholder;
    };
    // These pointers are valid only while the block lives: it owns the rows, the rows own the
    // placeholders, and all go when it leaves scope.
    std::vector<SPlaced> placed;
    const int64_t limit = horizontal ? int64_t(size.width) - 2 * int64_t(m_hMargin)
                                     : int64_t(size.height) - 2 * int64_t(m_vMargin);
    CGroupLayoutCell* pRow = nullptr;
    int64_t running = 0;
    for (SEntry& entry : m_children)
    {
        if (!entry.pChild)
            continue;
        if (!entry.pChild->IsDisplayed())
        {
            entry.pChild->LayoutAt(C2DPoint(0, 0), C2DPoint(0, 0));
            continue;
        }
        const C2DSize childSize = entry.pChild->GetSize();
        auto* pPlaceholder = new CGroupLayoutCell(childSize, 0, 0, 0, kHorizontal);
        // Without this the empty placeholder would measure itself as having no content and lose
        // the child's size.
        pPlaceholder->m_autoWidth = false;
        pPlaceholder->m_autoHeight = false;
        const int64_t sizeA = horizontal ? childSize.width : childSize.height;
        if (!pRow || limit < sizeA + running)
        {
            const int32_t limit32 = ClampToInt32(limit);
            pRow = new CGroupLayoutCell(horizontal ? C2DSize(limit32, 0) : C2DSize(0, limit32), 0, 0, m_spacing,
                                        m_layoutType);
            // A row is fixed at the limit along its axis, so alignment and flex have space to work
            // with, and automatic across it, so it becomes as thick as its children need.
            pRow->m_autoWidth = !horizontal;
            pRow->m_autoHeight = horizontal;
            pRow->m_internalHAlign = m_internalHAlign;
            pRow->m_internalVAlign = m_internalVAlign;
            block.AddChild(pRow, CLayoutOptions(), true);
            running = 0;
        }
        // The placeholder gets a copy of the child's options, so flex, alignment and set positions
        // take effect within its row.
        pRow->AddChild(pPlaceholder, *entry.pOptions, true);
        placed.push_back(SPlaced{entry.pChild, pRow, pPlaceholder});
        const ILayoutOptions& options = *entry.pOptions;
        const bool positionSet = horizontal ? options.IsHPositionSet() : options.IsVPositionSet();
        const int64_t positionA = horizontal ? options.GetHPosition() : options.GetVPosition();
        running = (positionSet ? positionA : running) + sizeA + m_spacing;
    }
    // Comes after the loop because SetActive reaches only children already added.
    block.SetActive(true);
    block.UpdateLayoutAt(C2DPoint(0, 0));
    for (const SPlaced& item : placed)
    {
        const C2DPoint inRow = item.pPlaceholder->GetRelativePosition();
        const C2DPoint rowAt = item.pRow->GetRelativePosition();
        // Both relative positions count from inside the margins, so this cell's origin and margin
        // are added back. With origin 100, margin 10, a placeholder at 45 and its row at 0, x is
        // 155, and the relative position passed on is 45 again.
        const C2DPoint position(Sum(inRow.x, rowAt.x, int64_t(origin.x) + m_hMargin),
                                Sum(inRow.y, rowAt.y, int64_t(origin.y) + m_vMargin));
        // The row may have resized the placeholder through flex, so the child takes over its size
        // before it lays out its own content.
        item.pChild->SetSize(item.pPlaceholder->GetSize());
        item.pChild->LayoutAt(position, C2DPoint(Sum(position.x, -int64_t(origin.x), -int64_t(m_hMargin)),
                                                 Sum(position.y, -int64_t(origin.y), -int64_t(m_vMargin))));
    }
}

}  // namespace Tarsk::Layout
