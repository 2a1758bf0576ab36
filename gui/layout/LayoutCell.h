/*
 * Holds the size, position, limits and display state of a cell, and the per-child options its
 * group reads while placing it. SetParent joins the two: it hands a cell its group and the options
 * the group keeps for it. Work runs in two phases, ComputeSize for sizes and then LayoutAt for
 * positions; CLayoutCell leaves these two and ClearContent to derived classes. An options object
 * reports changes through its own event, which a table cell listens to so that it can update
 * itself.
 */
#pragma once
// Layout cells: every element that takes part in layout is a cell in a tree. A change marks the cell
// dirty, recomputes its size, and climbs to the parent only while sizes really change.

#include <cstdint>

#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "datamodel/2DGraphics.h"

namespace Tarsk::Core::Align
{
// Inside a table this places a child within its column: for a column 100 wide and a child 40 wide,
// the child starts 0, 30 or 60 to the right of the column's left edge.
enum EHAlign : int32_t
{
    kLeft = 0,
    kCenter = 1,
    kRight = 2
};
// The vertical counterpart works against the row height: a child 20 high in a row of 50 starts 0,
// 15 or 30 below the row's top.
enum EVAlign : int32_t
{
    kTop = 0,
    kVCenter = 1,
    kBottom = 2
};
}  // namespace Tarsk::Core::Align

namespace Tarsk::Layout
{

class IGroupLayoutCell;

// Sums and products of sizes from markup may be anything; layout arithmetic runs in 64 bits and
// lands back in the int32 range.
int32_t ClampToInt32(int64_t value);
// Truncates toward zero; NaN gives 0, out-of-range values the nearest int32.
int32_t TruncateToInt32(float value);
// Half away from zero, then as TruncateToInt32.
int32_t RoundToInt32(float value);

class ILayoutOptions
{
public:
    virtual void SetVAlign(Core::Align::EVAlign align) = 0;
    virtual void SetHAlign(Core::Align::EHAlign align) = 0;
    virtual void SetHPosition(int32_t position) = 0;
    virtual void SetVPosition(int32_t position) = 0;
    // In a table the fraction is taken of the width inside the margins, so 0.25 of 200 gives 50; a
    // negative value leaves the child's width alone.
    virtual void SetRelativeWidth(float fraction) = 0;
    // In a table this is a fraction of the row's height, not of the table's.
    virtual void SetRelativeHeight(float fraction) = 0;
    // In a table this is the weight for sharing out the width left between content and cell size;
    // a weight of 0 takes no share.
    virtual void SetFlex(float weight) = 0;
    virtual Core::Align::EVAlign GetVAlign() const = 0;
    virtual Core::Align::EHAlign GetHAlign() const = 0;
    virtual int32_t GetHPosition() const = 0;
    virtual int32_t GetVPosition() const = 0;
    virtual float GetRelativeWidth() const = 0;
    virtual float GetRelativeHeight() const = 0;
    virtual float GetFlex() const = 0;
    virtual Core::IEventProvider& GetChangedEvent() = 0;
    virtual bool IsHPositionSet() const = 0;
    virtual bool IsVPositionSet() const = 0;
    virtual ~ILayoutOptions() {}
};

class CLayoutOptions : public virtual ILayoutOptions
{
public:
    CLayoutOptions() = default;
    // Copies the values; the copy has its own, empty changed event.
    CLayoutOptions(const CLayoutOptions& other);
    CLayoutOptions& operator=(const CLayoutOptions& other) = delete;

    void SetVAlign(Core::Align::EVAlign align) override;
    void SetHAlign(Core::Align::EHAlign align) override;
    void SetHPosition(int32_t position) override;
    void SetVPosition(int32_t position) override;
    void SetRelativeWidth(float fraction) override;
    void SetRelativeHeight(float fraction) override;
    void SetFlex(float weight) override;
    Core::Align::EVAlign GetVAlign() const override { return m_vAlign; }
    Core::Align::EHAlign GetHAlign() const override { return m_hAlign; }
    int32_t GetHPosition() const override { return m_hPosition; }
    int32_t GetVPosition() const override { return m_vPosition; }
    float GetRelativeWidth() const override { return m_relativeWidth; }
    float GetRelativeHeight() const override { return m_relativeHeight; }
    float GetFlex() const override { return m_flex; }
    Core::IEventProvider& GetChangedEvent() override { return m_changedEvent; }
    bool IsHPositionSet() const override { return m_hPositionSet; }
    bool IsVPositionSet() const override { return m_vPositionSet; }

private:
    void SetFloat(float& field, float value);

    Core::Align::EHAlign m_hAlign = Core::Align::kCenter;
    Core::Align::EVAlign m_vAlign = Core::Align::kVCenter;
    int32_t m_hPosition = 0;
    int32_t m_vPosition = 0;
    // Position 0 is also the default value, so these flags are what tells a position that was set
    // from one that was not.
    bool m_hPositionSet = false;
    bool m_vPositionSet = false;
    // Below zero means no fraction, because the table tests for >= 0; 0 itself is a real fraction
    // and shrinks the child to nothing on that axis.
    float m_relativeWidth = -1.0f;
    float m_relativeHeight = -1.0f;
    float m_flex = 0.0f;
    // A table takes its update command off this event before it drops the options.
    Core::CEventProvider m_changedEvent;
};

// The virtual base keeps a single I2DSize in classes that reach it by several paths.
class ILayoutCell : public virtual Graphics::I2DSize
{
public:
    virtual void ClearContent() = 0;
    virtual void UpdateLayoutAt(const Core::C2DPoint& position) = 0;
    virtual void UpdateLayout() = 0;
    virtual void ComputeSize() = 0;
    // A table passes the child's point in the coordinates it was itself laid out in, and as second
    // value the distance from its left margin and from the top of the row.
    virtual void LayoutAt(const Core::C2DPoint& position, const Core::C2DPoint& relativePosition) = 0;
    virtual bool HasParent() const = 0;
    // Null for both detaches the cell. The cell keeps plain pointers, so the options have to stay
    // alive until it is detached or destroyed.
    virtual void SetParent(IGroupLayoutCell* pParent, ILayoutOptions* pOptions) = 0;
    virtual void RemoveFromParent() = 0;
    virtual void SetDisplayed(bool displayed) = 0;
    virtual bool IsDisplayed() const = 0;
    virtual bool IsDisplayedInTree() const = 0;
    virtual void SetActive(bool active) = 0;
    virtual bool IsActive() const = 0;
    virtual void Update() = 0;
    // A table takes the result as the earlier state and uses it to restore the child: one that was
    // already silent must stay silent after it has been placed.
    virtual bool EnableNotifications(bool enable) = 0;
    virtual Core::C2DPoint GetRelativePosition() const = 0;
    virtual Core::IEventProvider& GetMovedEvent() = 0;
    virtual void SetFixedSize(const Core::C2DSize& size) = 0;
    virtual void SetFixedHeight(const Core::C2DSize& size) = 0;
    virtual void SetFixedWidth(const Core::C2DSize& size) = 0;
    virtual void SetMaxSize(const Core::C2DSize& size) = 0;
    virtual Core::C2DSize GetMaxSize() const = 0;
    virtual void SetMinSize(const Core::C2DSize& size) = 0;
    virtual Core::C2DSize GetMinSize() const = 0;
    virtual Core::C2DVector GetOffset() const = 0;
    virtual void SetOffset(const Core::C2DVector& offset) = 0;
};

class CLayoutCell : public virtual ILayoutCell
{
public:
    CLayoutCell() = default;
    // A group knows a cell by its address; a copy would carry the parent pointer without being in
    // the group's list.
    CLayoutCell(const CLayoutCell&) = delete;
    CLayoutCell& operator=(const CLayoutCell&) = delete;
    ~CLayoutCell() override = default;

    // I2DSize: SetSize is the size request (fixed flags, then maximum, then minimum).
    Core::C2DSize GetSize() const override { return m_size; }
    Core::IEventProvider& GetSizeChangedEvent() const override { return m_sizeChangedEvent; }
    void SetSize(const Core::C2DSize& size) override;

    void UpdateLayoutAt(const Core::C2DPoint& position) override;
    void UpdateLayout() override;
    bool HasParent() const override { return m_pParent != nullptr; }
    void SetParent(IGroupLayoutCell* pParent, ILayoutOptions* pOptions) override;
    void RemoveFromParent() override;
    void SetDisplayed(bool displayed) override;
    bool IsDisplayed() const override { return m_displayed; }
    bool IsDisplayedInTree() const override;
    void SetActive(bool active) override;
    bool IsActive() const override { return m_active; }
    void Update() override;
    bool EnableNotifications(bool enable) override;
    Core::C2DPoint GetRelativePosition() const override { return m_relativePosition; }
    Core::IEventProvider& GetMovedEvent() override { return m_movedEvent; }
    void SetFixedSize(const Core::C2DSize& size) override;
    void SetFixedHeight(const Core::C2DSize& size) override;
    void SetFixedWidth(const Core::C2DSize& size) override;
    void SetMaxSize(const Core::C2DSize& size) override;
    Core::C2DSize GetMaxSize() const override { return m_maxSize; }
    void SetMinSize(const Core::C2DSize& size) override;
    Core::C2DSize GetMinSize() const override { return m_minSize; }
    Core::C2DVector GetOffset() const override { return m_offset; }
    void SetOffset(const Core::C2DVector& offset) override;

    // Marks dirty, announces the size and lays out again through the parent after a fixed size change.
    virtual void RequestRelayout();

    bool IsDirty() const { return m_dirty; }
    void ResetDirty() { m_dirty = false; }
    void SetDirty() { m_dirty = true; }
    Core::C2DPoint GetPosition() const { return m_position; }
    bool IsFixedWidth() const { return m_fixedWidth; }
    bool IsFixedHeight() const { return m_fixedHeight; }
    IGroupLayoutCell* GetParent() const { return m_pParent; }
    ILayoutOptions* GetOptions() const { return m_pOptions; }

protected:
    // Stores the relative position, firing the moved event when it changed.
    void SetRelativePosition(const Core::C2DPoint& relativePosition);
    // A plain store: unlike SetRelativePosition it fires no event.
    void SetPositionField(const Core::C2DPoint& position) { m_position = position; }

private:
    // A new cell starts dirty, since its size has not been computed yet.
    bool m_dirty = true;
    Core::C2DVector m_offset;
    // Table and light widget cells store the point handed to LayoutAt here, before the offset is
    // added.
    Core::C2DPoint m_position;
    Core::C2DPoint m_relativePosition;
    Core::C2DSize m_size;
    Core::C2DPoint m_savedRelativePosition;
    Core::C2DSize m_savedSize;
    // Neither pointer is owned; both are null until the cell joins a group.
    IGroupLayoutCell* m_pParent = nullptr;
    ILayoutOptions* m_pOptions = nullptr;
    // Mutable because GetSizeChangedEvent is const yet hands out a reference that listeners can be
    // added to.
    mutable Core::CEventProvider m_sizeChangedEvent;
    Core::CEventProvider m_movedEvent;
    bool m_notificationsEnabled = true;
    bool m_active = false;
    bool m_displayed = true;
    bool m_parentMustUpdate = false;
    bool m_fixedWidth = false;
    bool m_fixedHeight = false;
    Core::C2DSize m_maxSize{-1, -1};
    Core::C2DSize m_minSize{-1, -1};
};

}  // namespace Tarsk::Layout
