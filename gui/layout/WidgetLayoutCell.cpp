/*
 * Ties a widget to a layout cell in two passes. ComputeSize measures the content and adds the
 * widget's frame; LayoutAt then passes visibility, position and size on to the widget and lays out
 * the children inside it. Both passes make sure the widget's original size is recorded as the
 * preset first, with m_presetKnown marking that this has been done.
 */
#include "gui/layout/WidgetLayoutCell.h"

#include <algorithm>

#include "gui/WidgetInterfaces.h"

namespace Tarsk::GUI
{

using Core::C2DPoint;
using Core::C2DSize;
using Layout::ClampToInt32;

CWidgetLayoutCell::CWidgetLayoutCell(IWidget* pWidget, int32_t hMargin, int32_t vMargin, int32_t spacing,
                                     Layout::ELayoutType type)
    : CGroupLayoutCell(pWidget ? pWidget->GetSize() : C2DSize(0, 0), hMargin, vMargin, spacing, type),
      m_pWidget(pWidget),
      m_widgetVisible(pWidget && pWidget->IsVisible())
{
    m_autoWidth = false;
    m_autoHeight = false;
}

void CWidgetLayoutCell::SetPresetSize(const C2DSize& size)
{
    CGroupLayoutCell::SetPresetSize(size);
    m_presetKnown = true;
}

void CWidgetLayoutCell::ComputeSize()
{
    // Taken at the first measurement, and not again, because LayoutAt resizes the widget and its
    // size then reflects the layout, not the preset.
    if (!m_presetKnown)
        SetPresetSize(m_pWidget ? m_pWidget->GetSize() : C2DSize(0, 0));
    CGroupLayoutCell::ComputeSize();
    if (!m_pWidget || (!m_autoWidth && !m_autoHeight))
        return;
    // Room for the view's non-client frame around its client area.
    const C2DSize frame = m_pWidget->GetSize();
    const Core::C2DRectangle client = m_pWidget->GetClientRect();
    C2DSize size = GetSize();
    // With a widget 120 wide and a client area starting at 4 and 110 wide, 120 - 114 = 6 is added,
    // so content of 50 gives 56. The 64-bit sum cannot overflow before it is clamped.
    if (m_autoWidth)
        size.width = ClampToInt32(int64_t(size.width) + frame.width - (int64_t(client.origin.x) + client.size.width));
    if (m_autoHeight)
        size.height =
            ClampToInt32(int64_t(size.height) + frame.height - (int64_t(client.origin.y) + client.size.height));
    SetSize(size);
}

void CWidgetLayoutCell::LayoutAt(const C2DPoint& position, const C2DPoint& relativePosition)
{
    SetRelativePosition(relativePosition);
    const Core::C2DVector offset = GetOffset();
    // A cell laid out before it was ever measured (hidden at the first layout) is about to resize its widget
    // to nothing: the widget's own size is the preset, taken now, before it is lost.
    if (m_pWidget && !m_presetKnown)
    {
        m_presetSize = m_pWidget->GetSize();
        m_presetKnown = true;
    }
    if (m_pWidget)
    {
        m_pWidget->SetVisible(IsDisplayedInTree() && m_widgetVisible);
        int64_t x = position.x;
        int64_t y = position.y;
        // A widget with a native handle is placed from the host, so the parent widget's own place
        // in the host is added.
        if (m_pWidget->GetNativeHandle() && m_pParentWidget)
        {
            const C2DPoint inHost = m_pParentWidget->GetPositionInHost();
            x += inHost.x;
            y += inHost.y;
        }
        // The position becomes relative to the parent's client area: x = 30 with a client origin
        // of 5 gives 25.
        if (IWidget* pNativeParent = m_pWidget->GetParent())
        {
            const Core::C2DRectangle client = pNativeParent->GetClientRect();
            x -= client.origin.x;
            y -= client.origin.y;
        }
        m_pWidget->SetPosition(C2DPoint(ClampToInt32(x + offset.dx), ClampToInt32(y + offset.dy)));
        const C2DSize size = GetSize();
        m_pWidget->SetSize(C2DSize(std::max(size.width, 0), std::max(size.height, 0)));
    }
    // The children land in the widget's own coordinates.
    CGroupLayoutCell::LayoutAt(C2DPoint(ClampToInt32(-int64_t(offset.dx)), ClampToInt32(-int64_t(offset.dy))),
                               relativePosition);
    // The base layout was given the children's origin, not this cell's place, so the real position
    // has to be stored after that call.
    SetPositionField(position);
}

void CWidgetLayoutCell::SetWidgetVisible(bool visible)
{
    // Remembered even while the cell is hidden, so that the next LayoutAt can apply it.
    m_widgetVisible = visible;
    if (m_pWidget)
        m_pWidget->SetVisible(visible && IsDisplayedInTree());
}

}  // namespace Tarsk::GUI
