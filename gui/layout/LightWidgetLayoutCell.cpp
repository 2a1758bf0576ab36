/*
 * Ties a light widget to a place in the cell tree and answers where such a widget appears in its
 * host and on screen. ComputeSize supplies a preset size from the widget's graphics if none was
 * given, and LayoutAt then pushes the resulting position, size and visibility into the widget
 * before laying out the children. The free functions read only the widget tree, not the cells.
 */
#include "gui/layout/LightWidgetLayoutCell.h"

#include <algorithm>

#include "gui/LightWidget.h"
#include "gui/Widget.h"

namespace Tarsk::GUI
{

using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;

namespace
{

C2DSize GraphicsSize(ILightWidget* pWidget)
{
    // This runs in the constructor's initializer list too, so a null widget has to be accepted; it
    // counts as 0 by 0.
    const Graphics::I2DGraphics* pGraphics = pWidget ? pWidget->GetGraphics() : nullptr;
    return pGraphics ? pGraphics->GetSize() : C2DSize(0, 0);
}

C2DRectangle Intersect(const C2DRectangle& a, const C2DRectangle& b)
{
    // Edges are summed in 64 bits because origin plus size can pass the int32 range. Spans 0 to
    // 100 and 80 to 180 give left 80 and width 20.
    const int64_t left = std::max<int64_t>(a.origin.x, b.origin.x);
    const int64_t top = std::max<int64_t>(a.origin.y, b.origin.y);
    const int64_t right = std::min<int64_t>(int64_t(a.origin.x) + a.size.width, int64_t(b.origin.x) + b.size.width);
    const int64_t bottom =
        std::min<int64_t>(int64_t(a.origin.y) + a.size.height, int64_t(b.origin.y) + b.size.height);
    // Rectangles that merely touch count as empty, and the result loses their position.
    if (right <= left || bottom <= top)
        return C2DRectangle(0, 0, 0, 0);
    return C2DRectangle(int32_t(left), int32_t(top), Layout::ClampToInt32(right - left),
                        Layout::ClampToInt32(bottom - top));
}

}  // namespace

CLightWidgetLayoutCell::CLightWidgetLayoutCell(ILightWidget* pWidget, int32_t hMargin, int32_t vMargin,
                                               int32_t spacing, Layout::ELayoutType type)
    : CGroupLayoutCell(GraphicsSize(pWidget), hMargin, vMargin, spacing, type),
      m_pWidget(pWidget),
      m_widgetVisible(pWidget && pWidget->IsVisible())
{
    // These fields belong to the base class, so they cannot be set in the initializer list.
    m_autoWidth = false;
    m_autoHeight = false;
}

void CLightWidgetLayoutCell::SetPresetSize(const C2DSize& size)
{
    CGroupLayoutCell::SetPresetSize(size);
    m_presetKnown = true;
}

void CLightWidgetLayoutCell::ComputeSize()
{
    // The graphics size is read once only: LayoutAt writes the cell's size into the graphics, and
    // reading it again would turn a layout result into the preset.
    if (!m_presetKnown)
        SetPresetSize(GraphicsSize(m_pWidget));
    CGroupLayoutCell::ComputeSize();
}

void CLightWidgetLayoutCell::LayoutAt(const C2DPoint& position, const C2DPoint& relativePosition)
{
    SetRelativePosition(relativePosition);
    const Core::C2DVector offset = GetOffset();
    const C2DPoint origin(Layout::ClampToInt32(int64_t(position.x) + offset.dx),
                          Layout::ClampToInt32(int64_t(position.y) + offset.dy));
    if (m_pWidget)
    {
        // The wish is kept apart in m_widgetVisible, so a cell that is hidden and shown again
        // restores a widget that was hidden on its own account to hidden.
        m_pWidget->SetVisible(IsDisplayedInTree() && m_widgetVisible);
        m_pWidget->SetPosition(origin);
        const C2DSize size = GetSize();
        if (Graphics::I2DGraphics* pGraphics = m_pWidget->GetGraphics())
            pGraphics->SetSize(C2DSize(std::max(size.width, 0), std::max(size.height, 0)));
    }
    // The children land in the widget's own coordinates.
    CGroupLayoutCell::LayoutAt(C2DPoint(Layout::ClampToInt32(-int64_t(offset.dx)),
                                        Layout::ClampToInt32(-int64_t(offset.dy))),
                               relativePosition);
    // The base call was given the negated offset instead of the cell's position, so the real
    // position is stored after it.
    SetPositionField(position);
}

void CLightWidgetLayoutCell::SetWidgetVisible(bool visible)
{
    m_widgetVisible = visible;
    if (m_pWidget)
        m_pWidget->SetVisible(visible && IsDisplayedInTree());
}

void ClientToScreen(ILightWidget* pWidget, C2DPoint& point)
{
    IWidgetBase* pHost = pWidget ? pWidget->GetHostWidget() : nullptr;
    if (!pHost)
        return;
    const C2DPoint inHost = pWidget->GetPositionInHost();
    point = C2DPoint(Layout::ClampToInt32(int64_t(point.x) + inHost.x),
                     Layout::ClampToInt32(int64_t(point.y) + inHost.y));
    // With a host of another kind the point stays in host coordinates.
    if (auto* pNative = dynamic_cast<IWidget*>(pHost))
        CWidget::ClientToScreen(pNative, point);
}

C2DRectangle GetVisibleRectInHost(ILightWidget* pWidget)
{
    if (!pWidget || !pWidget->IsVisible())
        return C2DRectangle(0, 0, 0, 0);
    // The rectangle starts in the parent's coordinates; each step up adds the ancestor's position
    // and then clips. A widget at x 10, 100 wide, in a parent at x 50, 80 wide, spans 60 to 160
    // and is cut to 60 to 130.
    C2DRectangle rect(pWidget->GetPosition(), pWidget->GetSize());
    for (ILightWidget* pAncestor = pWidget->GetParent(); pAncestor; pAncestor = pAncestor->GetParent())
    {
        if (!pAncestor->IsVisible())
            return C2DRectangle(0, 0, 0, 0);
        const C2DPoint at = pAncestor->GetPosition();
        rect.origin = C2DPoint(Layout::ClampToInt32(int64_t(rect.origin.x) + at.x),
                               Layout::ClampToInt32(int64_t(rect.origin.y) + at.y));
        rect = Intersect(rect, C2DRectangle(at, pAncestor->GetSize()));
    }
    return rect;
}

}  // namespace Tarsk::GUI
