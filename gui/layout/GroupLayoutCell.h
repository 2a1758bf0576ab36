#pragma once
// Group cells: children side by side, one below the other, or stacked, with margins, spacing,
// alignment, explicit positions, relative sizes, flexible shares of spare space and wrapping.

#include <list>
#include <memory>
#include <utility>

#include "gui/layout/LayoutCell.h"

namespace Tarsk::Layout
{

enum ELayoutType : int32_t
{
    kHorizontal = 0,
    kVertical = 1,
    kStack = 2
};

class IGroupLayoutCell : public virtual ILayoutCell
{
public:
    // Null child: refused, null result. The options are copied; the stored copy is answered.
    virtual ILayoutOptions* AddChild(ILayoutCell* pChild, const CLayoutOptions& options, bool owned) = 0;
    virtual void RemoveChild(ILayoutCell* pChild, bool deleteIfOwned) = 0;
    virtual void SetCurrentChild(ILayoutCell* pChild) = 0;
    virtual ILayoutCell* GetCurrentChild() const = 0;
    virtual void SetAutoWidth(bool automatic) = 0;
    virtual void SetAutoHeight(bool automatic) = 0;
    virtual void SetPresetSize(const Core::C2DSize& size) = 0;
    virtual void SetInternalAlignment(const std::pair<Core::Align::EHAlign, Core::Align::EVAlign>& align) = 0;
    virtual void SetInternalHAlign(Core::Align::EHAlign align) = 0;
    virtual Core::Align::EHAlign GetInternalHAlign() const = 0;
    virtual void SetInternalVAlign(Core::Align::EVAlign align) = 0;
    virtual Core::Align::EVAlign GetInternalVAlign() const = 0;
    virtual void SetHMargin(int32_t margin) = 0;
    virtual int32_t GetHMargin() const = 0;
    virtual void SetVMargin(int32_t margin) = 0;
    virtual int32_t GetVMargin() const = 0;
};

// What group and table cells share: margins, preset size, automatic sizing, internal alignment and
// the content size, and the size computation built on it.
class CBaseGroupLayoutCell : public CLayoutCell, public virtual IGroupLayoutCell
{
public:
    CBaseGroupLayoutCell(int32_t hMargin, int32_t vMargin);
    ~CBaseGroupLayoutCell() override = default;

    void ComputeSize() override;

    void SetInternalAlignment(const std::pair<Core::Align::EHAlign, Core::Align::EVAlign>& align) override;
    void SetInternalHAlign(Core::Align::EHAlign align) override;
    Core::Align::EHAlign GetInternalHAlign() const override { return m_internalHAlign; }
    void SetInternalVAlign(Core::Align::EVAlign align) override;
    Core::Align::EVAlign GetInternalVAlign() const override { return m_internalVAlign; }
    void SetAutoWidth(bool automatic) override;
    virtual void SetAutoSize(bool automatic);
    void SetAutoHeight(bool automatic) override;
    void SetPresetSize(const Core::C2DSize& size) override;
    void SetHMargin(int32_t margin) override;
    int32_t GetHMargin() const override { return m_hMargin; }
    void SetVMargin(int32_t margin) override;
    int32_t GetVMargin() const override { return m_vMargin; }
    virtual void ComputeContentSize(bool updateChildren) = 0;
    // The child's size as it counts for the content; with update, relatively sized dimensions count
    // only their minimum, since the group hands out their share afterwards.
    virtual Core::C2DSize GetChildLayoutSize(ILayoutCell& child, const ILayoutOptions& options, bool update);

    Core::C2DSize GetPresetSize() const { return m_presetSize; }
    bool IsAutoWidth() const { return m_autoWidth; }
    bool IsAutoHeight() const { return m_autoHeight; }
    Core::C2DSize GetContentSize() const { return m_contentSize; }

protected:
    class CUpdateCommand : public Core::ICommand
    {
    public:
        explicit CUpdateCommand(CBaseGroupLayoutCell& cell) : m_cell(cell) {}
        void Execute() override { m_cell.Update(); }

    private:
        CBaseGroupLayoutCell& m_cell;
    };

    void SetContentSize(const Core::C2DSize& size) { m_contentSize = size; }

    CUpdateCommand m_updateCommand{*this};
    int32_t m_hMargin;
    int32_t m_vMargin;
    Core::C2DSize m_presetSize;
    Core::Align::EHAlign m_internalHAlign = Core::Align::kLeft;
    Core::Align::EVAlign m_internalVAlign = Core::Align::kTop;
    bool m_autoWidth = true;
    bool m_autoHeight = true;
    Core::C2DSize m_contentSize;
};

class CGroupLayoutCell : public CBaseGroupLayoutCell
{
public:
    CGroupLayoutCell(int32_t width, int32_t height, int32_t hMargin, int32_t vMargin, int32_t spacing,
                     ELayoutType type);
    CGroupLayoutCell(const Core::C2DSize& presetSize, int32_t hMargin, int32_t vMargin, int32_t spacing,
                     ELayoutType type);
    ~CGroupLayoutCell() override;

    ILayoutOptions* AddChild(ILayoutCell* pChild, const CLayoutOptions& options, bool owned) override;
    void RemoveChild(ILayoutCell* pChild, bool deleteIfOwned) override;
    void SetCurrentChild(ILayoutCell* pChild) override;
    ILayoutCell* GetCurrentChild() const override;
    void ComputeContentSize(bool updateChildren) override;
    void LayoutAt(const Core::C2DPoint& position, const Core::C2DPoint& relativePosition) override;
    void ClearContent() override;
    void SetActive(bool active) override;
    bool EnableNotifications(bool enable) override;

    void SetSpacing(int32_t spacing);
    int32_t GetSpacing() const { return m_spacing; }
    void SetLayoutType(ELayoutType type);
    ELayoutType GetLayoutType() const { return m_layoutType; }
    void SetReflow(bool reflow);
    bool IsReflow() const { return m_reflow; }
    int32_t GetChildrenCount() const { return static_cast<int32_t>(m_children.size()); }
    // The child at that place in insertion order; null out of range.
    ILayoutCell* GetChild(int32_t index) const;

protected:
    struct SEntry
    {
        ILayoutCell* pChild;
        std::unique_ptr<CLayoutOptions> pOptions;
        bool owned;
    };

    // Places the children inside the area whose top-left corner is origin.
    void PlaceChildren(const Core::C2DPoint& origin);

private:
    static bool IsCounted(const SEntry& entry) { return entry.pChild && entry.pChild->IsDisplayed(); }
    void DetachEntry(SEntry& entry, bool deleteIfOwned);
    Core::C2DSize ComputeLinearContent(bool updateChildren);
    Core::C2DSize ComputeStackContent(bool updateChildren);
    Core::C2DSize ComputeReflowContent(bool updateChildren);
    void ApplyRelativeSizes();
    void ApplyFlex();
    void PlaceLinear(const Core::C2DPoint& origin);
    void PlaceStack(const Core::C2DPoint& origin);
    void PlaceReflow(const Core::C2DPoint& origin);

    std::list<SEntry> m_children;
    std::list<SEntry>::iterator m_insertion = m_children.end();
    int32_t m_spacing;
    ELayoutType m_layoutType;
    bool m_reflow = false;
};

}  // namespace Tarsk::Layout
