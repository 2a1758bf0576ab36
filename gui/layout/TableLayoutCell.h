/*
 * Declares a container cell that keeps its children in two levels: a list of rows, each with a
 * list of entries. Children are added and removed through the table, not through a row, and the
 * row handed out by AddRow is an interface that offers just Remove. Two cursors, one into the rows
 * and one into a row's entries, hold the current place between calls.
 */
#pragma once
// Table cells: rows of cells, the n-th displayed cell of every row in column n; columns as wide as
// their widest cell, rows as high as their highest unless fixed or relative; flexible rows and cells.

#include <list>
#include <memory>
#include <vector>

#include "gui/layout/GroupLayoutCell.h"

namespace Tarsk::Layout
{

class ITableLayoutRow
{
public:
    virtual void Remove() = 0;
    virtual ~ITableLayoutRow() {}
};

class CTableLayoutCell : public CBaseGroupLayoutCell
{
public:
    struct SRowDescriptor
    {
        // A negative height lies outside the range of real heights, so a default descriptor asks
        // for neither a relative nor a fixed one, and 0 remains a usable value.
        float relativeHeight = -1.0f;
        int32_t height = -1;
        float flex = 0.0f;
    };

    class CRow : public virtual ITableLayoutRow
    {
    public:
        CRow(CTableLayoutCell& table, const SRowDescriptor& descriptor) : m_table(table), m_descriptor(descriptor) {}
        ~CRow() override;
        void Remove() override;

    private:
        friend class CTableLayoutCell;
        // The options are freed with the entry, but pChild is a plain pointer: erasing an entry
        // does not delete the child, so code that erases must act on the owned flag.
        struct SEntry
        {
            ILayoutCell* pChild;
            std::unique_ptr<CLayoutOptions> pOptions;
            bool owned;
        };
        CTableLayoutCell& m_table;
        SRowDescriptor m_descriptor;
        std::list<SEntry> m_cells;
        int32_t m_cellsCount = 0;
    };

    CTableLayoutCell(int32_t width, int32_t height, int32_t hMargin, int32_t vMargin, int32_t columnSpacing,
                     int32_t rowSpacing);
    ~CTableLayoutCell() override;

    ITableLayoutRow* AddRow(const SRowDescriptor& descriptor);
    virtual void RemoveRow(ITableLayoutRow* pRow);
    virtual void SetCurrentRow(ITableLayoutRow* pRow);
    virtual ITableLayoutRow* GetCurrentRow() const;

    ILayoutOptions* AddChild(ILayoutCell* pChild, const CLayoutOptions& options, bool owned) override;
    void RemoveChild(ILayoutCell* pChild, bool deleteIfOwned) override;
    void SetCurrentChild(ILayoutCell* pChild) override;
    ILayoutCell* GetCurrentChild() const override;

    void ClearContent() override;
    void LayoutAt(const Core::C2DPoint& position, const Core::C2DPoint& relativePosition) override;
    void SetActive(bool active) override;
    bool EnableNotifications(bool enable) override;
    void ComputeContentSize(bool updateChildren) override;

    int32_t GetColumnsCount() const { return m_columnsCount; }
    int32_t GetRowsCount() const { return m_rowsCount; }
    const std::vector<int32_t>& GetColumnWidths() const { return m_columnWidths; }
    const std::vector<int32_t>& GetRowHeights() const { return m_rowHeights; }

private:
    using TRows = std::list<std::unique_ptr<CRow>>;

    CRow* CurrentRow() const;
    void MoveCellCursorToEnd();
    int32_t LargestCellsCount() const;
    void Place(const Core::C2DPoint& origin);

    int32_t m_columnSpacing;
    int32_t m_rowSpacing;
    int32_t m_columnsCount = 0;
    int32_t m_rowsCount = 0;
    std::vector<int32_t> m_columnWidths;
    std::vector<int32_t> m_rowHeights;
    TRows m_rows;
    // Must stay declared after m_rows, because members are initialised in declaration order and
    // this initialiser calls m_rows.end().
    TRows::iterator m_rowCursor = m_rows.end();
    // Points into one row's list. List iterators survive insertions and the erasure of other
    // entries, but not the erasure of their own.
    std::list<CRow::SEntry>::iterator m_cellCursor;
};

}  // namespace Tarsk::Layout
