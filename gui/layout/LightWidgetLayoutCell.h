#pragma once
// A group cell that places a light widget: the widget follows the cell's position and size, and the
// cell's own children are laid out in the widget's coordinates.

#include "core/Geometry.h"
#include "gui/layout/GroupLayoutCell.h"

namespace Tarsk::GUI
{

class ILightWidget;

class CLightWidgetLayoutCell : public Tarsk::Layout::CGroupLayoutCell
{
public:
    // The preset size is the widget's current graphics size; automatic sizing is off. The widget is
    // not owned.
    CLightWidgetLayoutCell(ILightWidget* pWidget, int32_t hMargin, int32_t vMargin, int32_t spacing,
                           Tarsk::Layout::ELayoutType type);

    void ComputeSize() override;
    void LayoutAt(const Core::C2DPoint& position, const Core::C2DPoint& relativePosition) override;
    void SetPresetSize(const Core::C2DSize& size) override;

    // Shown only when this flag and the cell's display state in the tree both allow it.
    virtual void SetWidgetVisible(bool visible);
    virtual bool IsWidgetVisible() const { return m_widgetVisible; }

    ILightWidget* GetWidget() const { return m_pWidget; }

private:
    ILightWidget* m_pWidget;
    bool m_presetKnown = false;
    bool m_widgetVisible;
};

// Moves a point of the widget to screen coordinates through its host; without a host it stays.
void ClientToScreen(ILightWidget* pWidget, Core::C2DPoint& point);
// The part of the widget that its ancestors let through, in the coordinates of the top-most
// widget's host; empty when the widget or an ancestor is hidden.
Core::C2DRectangle GetVisibleRectInHost(ILightWidget* pWidget);

}  // namespace Tarsk::GUI
