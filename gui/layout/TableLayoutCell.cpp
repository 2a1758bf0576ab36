/*
 * Lays out child cells in rows whose columns line up, with sizes that may be fixed, automatic,
 * relative or shared out by weight. Children are added at a cursor made of a current row and a
 * place in that row, and the adding and removing methods call Update. ComputeContentSize measures
 * column widths and row heights; LayoutAt then has Place adapt them to the size the table really
 * got and position the children. The row and column counts are kept by hand beside the lists, and
 * the two measurement vectors must match them before Place may index by them.
 */
#include "gui/layout/TableLayoutCell.h"

#include <algorithm>
#include <cmath>

namespace Tarsk::Layout
{

using Core::C2DPoint;
using Core::C2DSize;

// ---- row

CTableLayoutCell::CRow::~CRow()
{
    // Children leave in one of two ways: owned ones are deleted, the others are detached and live
    // on. The listener goes first, while the options that hold the event still exist.
    for (SEntry& entry : m_cells)
    {
        Core::ICommand* pCommand = &m_table.m_updateCommand;
        entry.pOptions->GetChangedEvent().RemoveListener(pCommand, false);
        if (!entry.pChild)
            continue;
        if (entry.owned)
            delete entry.pChild;
        else
            entry.pChild->SetParent(nullptr, nullptr);
    }
}

void CTableLayoutCell::CRow::Remove() { m_table.RemoveRow(this); }

// ---- table

CTableLayoutCell::CTableLayoutCell(int32_t width, int32_t height, int32_t hMargin, int32_t vMargin,
                                   int32_t columnSpacing, int32_t rowSpacing)
    : CBaseGroupLayoutCell(hMargin, vMargin), m_columnSpacing(columnSpacing), m_rowSpacing(rowSpacing)
{
    m_presetSize = C2DSize(width, height);
}

CTableLayoutCell::~CTableLayoutCell()
{
    // Rows are cleared here in the body because their destructor uses the table's update command
    // and detaches children from it, so the table's members must still be alive.
    SetActive(false);
    m_rows.clear();
}

CTableLayoutCell::CRow* CTableLayoutCell::CurrentRow() const
{
    // The cursor points just past the current row, where the next row will go in. At the beginning
    // there is nothing before it, hence no current row.
    if (m_rows.empty() || m_rowCursor == m_rows.begin())
        return nullptr;
    return std::prev(TRows::const_iterator(m_rowCursor))->get();
}

void CTableLayoutCell::MoveCellCursorToEnd()
{
    if (CRow* pRow = CurrentRow())
        m_cellCursor = pRow->m_cells.end();
}

int32_t CTableLayoutCell::LargestCellsCount() const
{
    int32_t largest = 0;
    for (const auto& pRow : m_rows)
        largest = std::max(largest, pRow->m_cellsCount);
    return largest;
}

ITableLayoutRow* CTableLayoutCell::AddRow(const SRowDescriptor& descriptor)
{
    // Inserting before the cursor puts the new row right after the current one, and stepping past
    // it makes the new row current. With rows A and B and A current, adding C gives A, C, B.
    auto it = m_rows.insert(m_rowCursor, std::make_unique<CRow>(*this, descriptor));
    m_rowCursor = std::next(it);
    m_cellCursor = (*it)->m_cells.end();
    ++m_rowsCount;
    Update();
    return it->get();
}

void CTableLayoutCell::RemoveRow(ITableLayoutRow* pRow)
{
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [pRow](const auto& p) { return p.get() == pRow; });
    if (it != m_rows.end())
    {
        // The row is moved out of the list before it is destroyed, so that the counts and the list
        // already agree without it when its children are deleted or detached.
        std::unique_ptr<CRow> pRemoved = std::move(*it);
        m_rows.erase(it);
        // Only a row as wide as the table can have set the column count, so the other rows are
        // scanned just in that case.
        if (pRemoved->m_cellsCount >= m_columnsCount)
            m_columnsCount = LargestCellsCount();
        --m_rowsCount;
        pRemoved.reset();
        // Erasing may have invalidated both cursors, so the last remaining row becomes current,
        // with its cell cursor at the end.
        m_rowCursor = m_rows.end();
        MoveCellCursorToEnd();
        Update();
    }
    m_rowCursor = m_rows.end();
    MoveCellCursorToEnd();
}

void CTableLayoutCell::SetCurrentRow(ITableLayoutRow* pRow)
{
    if (GetCurrentRow() == pRow)
        return;
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [pRow](const auto& p) { return p.get() == pRow; });
    // Null or a row of another table leaves no current row: AddChild then refuses children, and
    // the next AddRow inserts at the front.
    m_rowCursor = (pRow && it != m_rows.end()) ? std::next(it) : m_rows.begin();
    MoveCellCursorToEnd();
}

ITableLayoutRow* CTableLayoutCell::GetCurrentRow() const { return CurrentRow(); }

ILayoutOptions* CTableLayoutCell::AddChild(ILayoutCell* pChild, const CLayoutOptions& options, bool owned)
{
    CRow* pRow = CurrentRow();
    // On refusal nothing is taken over, so the caller still has the child even when it passed
    // owned as true.
    if (!pChild || !pRow)
        return nullptr;
    // The options are copied to the heap, which keeps the address handed to the child and to the
    // caller stable for as long as the entry exists.
    auto it = pRow->m_cells.insert(m_cellCursor, CRow::SEntry{pChild, std::make_unique<CLayoutOptions>(options), owned});
    m_cellCursor = std::next(it);
    CLayoutOptions* pStored = it->pOptions.get();
    pChild->SetParent(this, pStored);
    ++pRow->m_cellsCount;
    m_columnsCount = std::max(m_columnsCount, pRow->m_cellsCount);
    Update();
    // The table listens from here on, so a later change through the returned options triggers its
    // update command.
    pStored->GetChangedEvent().AddListener(m_updateCommand);
    return pStored;
}

void CTableLayoutCell::RemoveChild(ILayoutCell* pChild, bool deleteIfOwned)
{
    if (!pChild)
        return;
    for (auto& pRow : m_rows)
    {
        auto it = std::find_if(pRow->m_cells.begin(), pRow->m_cells.end(),
                               [pChild](const CRow::SEntry& entry) { return entry.pChild == pChild; });
        if (it == pRow->m_cells.end())
            continue;
        Core::ICommand* pCommand = &m_updateCommand;
        it->pOptions->GetChangedEvent().RemoveListener(pCommand, false);
        // An owned child removed with deleteIfOwned false is only detached, and deleting it
        // becomes the caller's task.
        if (it->owned && deleteIfOwned)
            delete pChild;
        else
            pChild->SetParent(nullptr, nullptr);
        pRow->m_cells.erase(it);
        // The comparison uses the count before the decrement. With rows of 3 and 2 cells, removing
        // from the first compares 3 >= 3, and the rescan then gives 2 columns.
        if (pRow->m_cellsCount-- >= m_columnsCount)
            m_columnsCount = LargestCellsCount();
        // The cell cursor may have pointed at the erased entry. In another row it is untouched,
        // since erasing from a list leaves other iterators valid.
        if (pRow.get() == CurrentRow())
            m_cellCursor = pRow->m_cells.end();
        Update();
        return;
    }
}

void CTableLayoutCell::SetCurrentChild(ILayoutCell* pChild)
{
    if (GetCurrentChild() == pChild)
        return;
    if (!pChild)
    {
        // With the cursor at the front there is no current child, and the next one added becomes
        // the first in the row.
        if (CRow* pRow = CurrentRow())
            m_cellCursor = pRow->m_cells.begin();
        return;
    }
    for (auto rowIt = m_rows.begin(); rowIt != m_rows.end(); ++rowIt)
    {
        auto& cells = (*rowIt)->m_cells;
        auto it = std::find_if(cells.begin(), cells.end(),
                               [pChild](const CRow::SEntry& entry) { return entry.pChild == pChild; });
        if (it != cells.end())
        {
            m_rowCursor = std::next(rowIt);
            m_cellCursor = std::next(it);
            return;
        }
    }
    // An unknown child moves the cursor to the end of the last row.
    m_rowCursor = m_rows.end();
    MoveCellCursorToEnd();
}

ILayoutCell* CTableLayoutCell::GetCurrentChild() const
{
    CRow* pRow = CurrentRow();
    // Like the row cursor, the cell cursor stands just past the current child.
    if (!pRow || pRow->m_cells.empty() || m_cellCursor == pRow->m_cells.begin())
        return nullptr;
    return std::prev(std::list<CRow::SEntry>::const_iterator(m_cellCursor))->pChild;
}

void CTableLayoutCell::ClearContent()
{
    m_rows.clear();
    m_columnsCount = 0;
    m_rowsCount = 0;
    m_columnWidths.clear();
    m_rowHeights.clear();
    // The old row cursor died with the rows. In an empty list end equals begin, so CurrentRow
    // gives null and the stale cell cursor is not read.
    m_rowCursor = m_rows.end();
    Update();
}

void CTableLayoutCell::SetActive(bool active)
{
    CLayoutCell::SetActive(active);
    for (auto& pRow : m_rows)
        for (CRow::SEntry& entry : pRow->m_cells)
            if (entry.pChild)
                entry.pChild->SetActive(active);
}

bool CTableLayoutCell::EnableNotifications(bool enable)
{
    // The children get the same setting, but the result speaks for this cell alone.
    const bool previous = CLayoutCell::EnableNotifications(enable);
    for (auto& pRow : m_rows)
        for (CRow::SEntry& entry : pRow->m_cells)
            if (entry.pChild)
                entry.pChild->EnableNotifications(enable);
    return previous;
}

void CTableLayoutCell::ComputeContentSize(bool update)
{
    if (m_columnsCount == 0)
        return;  // the content size keeps its previous value
    // Column widths are rebuilt on each call, while row heights keep their values unless the
    // number of rows changed; the pass with update false relies on that for relative rows.
    m_columnWidths.assign(size_t(m_columnsCount), 0);
    if (m_rowHeights.size() != size_t(m_rowsCount))
        m_rowHeights.resize(size_t(m_rowsCount), 0);
    size_t i = 0;
    for (auto& pRow : m_rows)
    {
        const SRowDescriptor& row = pRow->m_descriptor;
        // A fixed height wins over a relative one, and a row with neither is automatic: it takes
        // the height of its tallest displayed child.
        const bool automatic = row.height < 0 && row.relativeHeight < 0.0f;
        if (automatic)
            m_rowHeights[i] = 0;
        size_t k = 0;
        for (CRow::SEntry& entry : pRow->m_cells)
        {
            // Hidden children do not advance k, so the cells after them move one column to the
            // left. Place must count in the same way.
            if (!entry.pChild || !entry.pChild->IsDisplayed())
                continue;
            const C2DSize size = GetChildLayoutSize(*entry.pChild, *entry.pOptions, update);
            if (k < m_columnWidths.size())
                m_columnWidths[k] = std::max(m_columnWidths[k], size.width);
            if (automatic)
                m_rowHeights[i] = std::max(m_rowHeights[i], size.height);
            ++k;
        }
        // A relative height cannot be known before the table has its size, so the update pass
        // measures such a row as 0 and Place fills it in later.
        if (row.height >= 0)
            m_rowHeights[i] = row.height;
        else if (row.relativeHeight >= 0.0f && update)
            m_rowHeights[i] = 0;
        ++i;
    }
    // For example, 3 columns with spacing 5 and margin 10 start at 2 * 5 + 2 * 10 = 30 before the
    // column widths are added.
    int64_t width = int64_t(m_columnsCount - 1) * m_columnSpacing + 2 * int64_t(m_hMargin);
    for (int32_t w : m_columnWidths)
        width += w;
    int64_t height = int64_t(m_rowsCount - 1) * m_rowSpacing + 2 * int64_t(m_vMargin);
    i = 0;
    for (auto& pRow : m_rows)
    {
        const SRowDescriptor& row = pRow->m_descriptor;
        const bool automatic = row.height < 0 && row.relativeHeight < 0.0f;
        if (row.height >= 0)
            height += row.height;
        else if (update ? automatic : row.relativeHeight != 0.0f)
            height += m_rowHeights[i];
        ++i;
    }
    SetContentSize(C2DSize(ClampToInt32(width), ClampToInt32(height)));
}

void CTableLayoutCell::LayoutAt(const C2DPoint& position, const C2DPoint& relativePosition)
{
    SetPositionField(position);
    SetRelativePosition(relativePosition);
    const Core::C2DVector offset = GetOffset();
    const C2DPoint origin(ClampToInt32(int64_t(position.x) + offset.dx), ClampToInt32(int64_t(position.y) + offset.dy));
    // Children are silenced while Place resizes them. The earlier states are kept in visiting
    // order, so that the loop below can turn on just those that were on.
    std::vector<bool> wereEnabled;
    for (auto& pRow : m_rows)
        for (CRow::SEntry& entry : pRow->m_cells)
            wereEnabled.push_back(entry.pChild ? entry.pChild->EnableNotifications(false) : false);
    // Rows or columns were added or removed since the last measurement, so measure again before
    // indexing by the new counts.
    if (m_columnWidths.size() != size_t(m_columnsCount) || m_rowHeights.size() != size_t(m_rowsCount))
        ComputeContentSize(true);
    // A table with rows but no cells has no measured heights, since ComputeContentSize returns
    // early, and is not placed.
    if (m_columnWidths.size() == size_t(m_columnsCount) && m_rowHeights.size() == size_t(m_rowsCount))
        Place(origin);
    size_t n = 0;
    for (auto& pRow : m_rows)
        for (CRow::SEntry& entry : pRow->m_cells)
            if (entry.pChild && wereEnabled[n++])
                entry.pChild->EnableNotifications(true);
}

// Sizes are settled in stages, each building on the one before: relative sizes, row weights,
// column weights, then alignment and the final positions. The content is measured again where a
// stage has changed something.
void CTableLayoutCell::Place(const C2DPoint& origin)
{
    const C2DSize size = GetSize();
    const float innerWidth = float(int64_t(size.width) - 2 * int64_t(m_hMargin));
    const float innerHeight = float(int64_t(size.height) - 2 * int64_t(m_vMargin));
    std::vector<float> columnFlex(size_t(m_columnsCount), 0.0f);
    float rowFlex = 0.0f;
    bool changed = false;
    size_t i = 0;
    for (auto& pRow : m_rows)
    {
        const SRowDescriptor& row = pRow->m_descriptor;
        if (row.relativeHeight >= 0.0f && row.height < 0)
        {
            // The fraction applies to the height inside the margins, without taking off row
            // spacing: a table 220 high with margins of 10 gives a row of 0.25 a height of 50.
            m_rowHeights[i] = TruncateToInt32(innerHeight * row.relativeHeight);
            changed = true;
        }
        rowFlex += row.flex;
        size_t k = 0;
        for (CRow::SEntry& entry : pRow->m_cells)
        {
            if (!entry.pChild || !entry.pChild->IsDisplayed())
                continue;
            const ILayoutOptions& options = *entry.pOptions;
            const C2DSize current = entry.pChild->GetSize();
            C2DSize wanted = current;
            if (options.GetRelativeWidth() >= 0.0f)
                wanted.width = TruncateToInt32(innerWidth * options.GetRelativeWidth());
            // The row height must already be set at this point, which is why the relative row is
            // resolved before its cells.
            if (options.GetRelativeHeight() >= 0.0f)
                wanted.height = TruncateToInt32(float(m_rowHeights[i]) * options.GetRelativeHeight());
            if (wanted != current)
            {
                entry.pChild->SetSize(wanted);
                changed = true;
            }
            // A column weighs as much as its heaviest cell, so one weighted cell is enough to give
            // the column a share.
            if (k < columnFlex.size())
                columnFlex[k] = std::max(columnFlex[k], options.GetFlex());
            ++k;
        }
        ++i;
    }
    if (changed)
        ComputeContentSize(false);

    C2DSize content = GetContentSize();
    if (size.height != content.height)
    {
        // This is the height for one unit of weight. It turns negative when the content is higher
        // than the table.
        const float extra = rowFlex != 0.0f ? float(int64_t(size.height) - content.height) / rowFlex : 0.0f;
        float carry = 0.0f;
        i = 0;
        for (auto& pRow : m_rows)
        {
            if (pRow->m_descriptor.flex != 0.0f)
            {
                // The rounding remainder moves on to the next row, so no pixel is lost. With 10 to
                // share among three rows of weight 1, the steps are 3.33, 3.67 and 3.0, which
                // round to 3, 4 and 3.
                carry = pRow->m_descriptor.flex * extra + carry;
                const int32_t grow = RoundToInt32(carry);
                m_rowHeights[i] = ClampToInt32(int64_t(m_rowHeights[i]) + grow);
                carry -= float(grow);
                changed = true;
            }
            ++i;
        }
    }
    float totalColumnFlex = 0.0f;
    for (float f : columnFlex)
        totalColumnFlex += f;
    const float extraWidth =
        totalColumnFlex != 0.0f ? float(int64_t(size.width) - content.width) / totalColumnFlex : 0.0f;
    i = 0;
    for (auto& pRow : m_rows)
    {
        // Each row shares out the same width by itself, so the remainder starts afresh.
        float carry = 0.0f;
        size_t k = 0;
        for (CRow::SEntry& entry : pRow->m_cells)
        {
            if (!entry.pChild || !entry.pChild->IsDisplayed())
                continue;
            const ILayoutOptions& options = *entry.pOptions;
            const float flex = options.GetFlex();
            // A column whose largest weight is not above 0 gets no share: markup may give negative weights.
            if (flex != 0.0f && k < columnFlex.size() && columnFlex[k] > 0.0f)
            {
                // The new width replaces the child's own: its part of the column by weight plus
                // its share of the spare width. In a column 100 wide with weight 2 and 20 spare
                // per unit, a cell of weight 1 gets 50 + 20 = 70 and one of weight 2 gets 100 + 40
                // = 140.
                const C2DSize current = entry.pChild->GetSize();
                C2DSize wanted = current;
                const float v = flex * extraWidth + carry;
                const int32_t t = RoundToInt32(v);
                wanted.width = ClampToInt32(
                    int64_t(t) + RoundToInt32(float(m_columnWidths[k]) * flex / columnFlex[k]));
                carry = v - float(t);
                if (options.GetRelativeHeight() >= 0.0f)
                    wanted.height = TruncateToInt32(float(m_rowHeights[i]) * options.GetRelativeHeight());
                if (wanted != current)
                {
                    entry.pChild->SetSize(wanted);
                    changed = true;
                }
            }
            ++k;
        }
        ++i;
    }
    if (changed)
        ComputeContentSize(false);

    content = GetContentSize();
    // Whatever difference is left now moves the whole block by the table's internal alignment. It
    // can be negative, and then bottom or centre alignment pushes the content above the margin.
    int64_t y = int64_t(origin.y) + m_vMargin;
    if (size.height != content.height)
    {
        if (m_internalVAlign == Core::Align::kBottom)
            y += int64_t(size.height) - content.height;
        else if (m_internalVAlign == Core::Align::kVCenter)
            y += (int64_t(size.height) - content.height) / 2;
    }
    int64_t x0 = int64_t(origin.x) + m_hMargin;
    if (size.width != content.width)
    {
        if (m_internalHAlign == Core::Align::kRight)
            x0 += int64_t(size.width) - content.width;
        else if (m_internalHAlign == Core::Align::kCenter)
            x0 += (int64_t(size.width) - content.width) / 2;
    }
    i = 0;
    for (auto& pRow : m_rows)
    {
        int64_t x = x0;
        const int64_t rowHeight = m_rowHeights[i];
        size_t k = 0;
        for (CRow::SEntry& entry : pRow->m_cells)
        {
            if (!entry.pChild)
                continue;
            if (!entry.pChild->IsDisplayed())
            {
                // A hidden child is still laid out, because that call is where a light widget cell
                // hides its widget. It takes no column and does not move x.
                entry.pChild->LayoutAt(C2DPoint(0, 0), C2DPoint(0, 0));
                continue;
            }
            const int64_t columnWidth = k < m_columnWidths.size() ? m_columnWidths[k] : 0;
            const C2DSize childSize = entry.pChild->GetSize();
            int64_t cx = 0, cy = 0;
            switch (entry.pOptions->GetHAlign())
            {
            case Core::Align::kLeft: cx = x; break;
            // A child wider than its column sticks out: 80 in a column of 50 starts 30 to the left
            // when right aligned and 15 when centred.
            case Core::Align::kRight: cx = x + columnWidth - childSize.width; break;
            case Core::Align::kCenter: cx = x + (columnWidth - childSize.width) / 2; break;
            default: break;
            }
            switch (entry.pOptions->GetVAlign())
            {
            case Core::Align::kTop: cy = y; break;
            case Core::Align::kBottom: cy = y + rowHeight - childSize.height; break;
            case Core::Align::kVCenter: cy = y + (rowHeight - childSize.height) / 2; break;
            default: break;
            }
            const C2DPoint at(ClampToInt32(cx), ClampToInt32(cy));
            // The relative x is measured from the left margin and so includes the block's
            // alignment shift, while the relative y is measured from the top of the row.
            entry.pChild->LayoutAt(at, C2DPoint(ClampToInt32(cx - origin.x - m_hMargin), ClampToInt32(cy - y)));
            x += columnWidth + m_columnSpacing;
            ++k;
        }
        // The step uses the measured row height, so a child higher than its row does not push the
        // next rows down.
        y += rowHeight + m_rowSpacing;
        ++i;
    }
}

}  // namespace Tarsk::Layout
