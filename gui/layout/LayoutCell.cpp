/*
 * Gives layout cells their sizing, event and update behaviour, along with change-reporting layout
 * options and saturating number conversions. A changed limit or visibility leads to Update, which
 * measures the cell and then either places it again in its old spot or passes the work to the
 * parent group. The fixed-size setters write the size directly and go through RequestRelayout
 * instead. While a cell is inactive both paths stop after marking it dirty, and SetActive later
 * runs the postponed update.
 */
#include "gui/layout/LayoutCell.h"

#include <cmath>
#include <limits>

#include "gui/layout/GroupLayoutCell.h"

namespace Tarsk::Layout
{

int32_t ClampToInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Saturates because casting an out-of-range float to an integer is undefined behaviour. The bound
// is 2147483648.0f since a float cannot hold 2147483647 exactly; NaN becomes 0.
int32_t TruncateToInt32(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Halves round away from zero: 2.5 becomes 3.0 and gives 3, while -2.5 becomes -3.0 and gives -3.
// NaN fails the comparison, stays NaN and ends as 0.
int32_t RoundToInt32(float value)
{
    return TruncateToInt32(value >= 0.0f ? value + 0.5f : value - 0.5f);
}

// ---- options

CLayoutOptions::CLayoutOptions(const CLayoutOptions& other)
    : ILayoutOptions(),
      m_hAlign(other.m_hAlign),
      m_vAlign(other.m_vAlign),
      m_hPosition(other.m_hPosition),
      m_vPosition(other.m_vPosition),
      m_hPositionSet(other.m_hPositionSet),
      m_vPositionSet(other.m_vPositionSet),
      m_relativeWidth(other.m_relativeWidth),
      m_relativeHeight(other.m_relativeHeight),
      m_flex(other.m_flex)
{
}

void CLayoutOptions::SetVAlign(Core::Align::EVAlign align)
{
    if (align != m_vAlign)
    {
        m_vAlign = align;
        m_changedEvent.Notify();
    }
}

void CLayoutOptions::SetHAlign(Core::Align::EHAlign align)
{
    if (align != m_hAlign)
    {
        m_hAlign = align;
        m_changedEvent.Notify();
    }
}

void CLayoutOptions::SetHPosition(int32_t position)
{
    // The first explicit position counts as a change even when it equals the default.
    if (position != m_hPosition || !m_hPositionSet)
    {
        m_hPosition = position;
        m_hPositionSet = true;
        m_changedEvent.Notify();
    }
}

void CLayoutOptions::SetVPosition(int32_t position)
{
    if (position != m_vPosition || !m_vPositionSet)
    {
        m_vPosition = position;
        m_vPositionSet = true;
        m_changedEvent.Notify();
    }
}

void CLayoutOptions::SetFloat(float& field, float value)
{
    // Ordered comparison: a NaN never counts as a change.
    if (value < field || value > field)
    {
        field = value;
        m_changedEvent.Notify();
    }
}

void CLayoutOptions::SetRelativeWidth(float fraction) { SetFloat(m_relativeWidth, fraction); }
void CLayoutOptions::SetRelativeHeight(float fraction) { SetFloat(m_relativeHeight, fraction); }
void CLayoutOptions::SetFlex(float weight) { SetFloat(m_flex, weight); }

// ---- cell

void CLayoutCell::SetSize(const Core::C2DSize& requested)
{
    // A fixed dimension ignores the request but still passes through the limits below, where a
    // negative limit means none. With maximum 100 and minimum 120, a request of 150 is cut to 100
    // and then raised to 120.
    Core::C2DSize size(m_fixedWidth ? m_size.width : requested.width,
                       m_fixedHeight ? m_size.height : requested.height);
    if (m_maxSize.width >= 0 && size.width > m_maxSize.width)
        size.width = m_maxSize.width;
    if (m_maxSize.height >= 0 && size.height > m_maxSize.height)
        size.height = m_maxSize.height;
    // The minimum wins over a smaller maximum.
    if (m_minSize.width >= 0 && size.width < m_minSize.width)
        size.width = m_minSize.width;
    if (m_minSize.height >= 0 && size.height < m_minSize.height)
        size.height = m_minSize.height;
    if (size != m_size)
    {
        m_size = size;
        m_dirty = true;
        m_sizeChangedEvent.Notify();
    }
}

void CLayoutCell::UpdateLayoutAt(const Core::C2DPoint& position)
{
    ComputeSize();
    LayoutAt(position, Core::C2DPoint(0, 0));
}

void CLayoutCell::UpdateLayout() { UpdateLayoutAt(m_position); }

void CLayoutCell::SetParent(IGroupLayoutCell* pParent, ILayoutOptions* pOptions)
{
    m_pParent = pParent;
    m_pOptions = pOptions;
}

void CLayoutCell::RemoveFromParent()
{
    if (!m_pParent)
        return;
    // The pointer is kept locally so the call does not depend on the member staying set. The
    // options pointer is dropped first because a group owns the options in its child entry.
    // Passing false keeps an owned cell from being deleted, which matters as this object is still
    // written to afterwards.
    IGroupLayoutCell* pParent = m_pParent;
    m_pOptions = nullptr;
    pParent->RemoveChild(this, false);
    m_pParent = nullptr;
}

void CLayoutCell::SetDisplayed(bool displayed)
{
    if (displayed == m_displayed)
        return;
    // If the cell is inactive, Update returns early and the parent flag stays set until an update
    // really runs.
    m_displayed = displayed;
    // The parent measures without this cell now, whatever this cell's own size does.
    m_parentMustUpdate = true;
    Update();
}

bool CLayoutCell::IsDisplayedInTree() const
{
    return m_displayed && (!m_pParent || m_pParent->IsDisplayedInTree());
}

void CLayoutCell::SetActive(bool active)
{
    m_active = active;
    if (active && m_dirty)
        Update();
}

void CLayoutCell::Update()
{
    m_dirty = true;
    if (!m_active)
        return;
    // Intermediate sizes stay silent during the update. If an outer caller has already muted the
    // cell, this returns false and the unmuting is left to that caller.
    const bool wereEnabled = EnableNotifications(false);
    const Core::C2DSize oldSize = m_size;
    ComputeSize();
    // ComputeSize may have overwritten a share handed out by the parent. With relative width 0.5,
    // an assigned width of 200 and a computed 80, the width returns to 200 while a non-relative
    // height keeps its computed value. A negative fraction means not relative.
    if (m_pOptions && m_pOptions->GetFlex() == 0.0f)
    {
        // Relatively sized dimensions keep what the parent assigned.
        Core::C2DSize size = m_size;
        if (!(m_pOptions->GetRelativeWidth() < 0.0f))
            size.width = oldSize.width;
        if (!(m_pOptions->GetRelativeHeight() < 0.0f))
            size.height = oldSize.height;
        SetSize(size);
    }
    // A size change climbs to the parent, since siblings may have to move; an unchanged size ends
    // the climb here and only this cell is placed again.
    if (m_parentMustUpdate)
    {
        if (m_pParent)
            m_pParent->Update();
        else
            LayoutAt(m_position, m_relativePosition);
    }
    else if (m_size == oldSize || !m_pParent || !m_displayed)
        LayoutAt(m_position, m_relativePosition);
    else
        m_pParent->Update();
    m_parentMustUpdate = false;
    if (wereEnabled)
        EnableNotifications(true);
}

// Returns the previous state so that callers can nest. A repeated call changes nothing, which
// protects the values saved by the first disabling.
bool CLayoutCell::EnableNotifications(bool enable)
{
    if (enable == m_notificationsEnabled)
        return m_notificationsEnabled;
    const bool previous = m_notificationsEnabled;
    m_notificationsEnabled = enable;
    m_sizeChangedEvent.EnableNotifications(enable);
    m_movedEvent.EnableNotifications(enable);
    if (!enable)
    {
        m_savedRelativePosition = m_relativePosition;
        m_savedSize = m_size;
    }
    else
    {
        // Only the net change is reported: a width going from 100 to 80 and back to 100 while
        // muted raises no event. The events were switched on above, before these calls.
        if (m_size != m_savedSize)
            m_sizeChangedEvent.Notify();
        if (m_relativePosition != m_savedRelativePosition)
            m_movedEvent.Notify();
    }
    return previous;
}

void CLayoutCell::SetFixedSize(const Core::C2DSize& size)
{
    // The flags are set even if the size is unchanged, so later SetSize calls can no longer
    // replace it by request.
    m_fixedWidth = true;
    m_fixedHeight = true;
    if (size != m_size)
    {
        m_size = size;
        RequestRelayout();
    }
}

void CLayoutCell::SetFixedHeight(const Core::C2DSize& size)
{
    m_fixedHeight = true;
    if (size.height != m_size.height)
    {
        m_size.height = size.height;
        RequestRelayout();
    }
}

void CLayoutCell::SetFixedWidth(const Core::C2DSize& size)
{
    m_fixedWidth = true;
    if (size.width != m_size.width)
    {
        m_size.width = size.width;
        RequestRelayout();
    }
}

void CLayoutCell::SetMaxSize(const Core::C2DSize& size)
{
    if (size != m_maxSize)
    {
        m_maxSize = size;
        Update();
    }
}

void CLayoutCell::SetMinSize(const Core::C2DSize& size)
{
    if (size != m_minSize)
    {
        m_minSize = size;
        Update();
    }
}

void CLayoutCell::SetOffset(const Core::C2DVector& offset)
{
    if (offset != m_offset)
    {
        m_offset = offset;
        // An offset does not alter the size, so neither measuring nor the parent is needed.
        LayoutAt(m_position, m_relativePosition);
    }
}

// Unlike Update, this does not measure, because the caller has already stored the new size. The
// size event is raised even for an inactive cell.
void CLayoutCell::RequestRelayout()
{
    m_dirty = true;
    m_sizeChangedEvent.Notify();
    if (!m_active)
        return;
    if (m_pParent)
        m_pParent->Update();
    else
        LayoutAt(m_position, m_relativePosition);
}

void CLayoutCell::SetRelativePosition(const Core::C2DPoint& relativePosition)
{
    if (relativePosition != m_relativePosition)
    {
        m_relativePosition = relativePosition;
        m_movedEvent.Notify();
    }
}

}  // namespace Tarsk::Layout
