#pragma once
// A group cell that places a native widget: the widget takes the cell's position and size, and the
// cell's own children are laid out in the widget's coordinates.

#include "gui/layout/GroupLayoutCell.h"

namespace Tarsk::GUI
{

class IWidget;
class IWidgetBase;

class CWidgetLayoutCell : public Tarsk::Layout::CGroupLayoutCell
{
public:
    // The preset size is the widget's current size; automatic sizing is off. The widget is not owned.
    CWidgetLayoutCell(IWidget* pWidget, int32_t hMargin, int32_t vMargin, int32_t spacing,
                      Tarsk::Layout::ELayoutType type);

    void ComputeSize() override;
    void LayoutAt(const Core::C2DPoint& position, const Core::C2DPoint& relativePosition) override;
    void SetPresetSize(const Core::C2DSize& size) override;

    virtual void SetWidgetVisible(bool visible);
    virtual bool IsWidgetVisible() const { return m_widgetVisible; }

    // The widget in whose coordinates layout positions are given (a light widget's host, for one).
    void SetParentWidget(IWidgetBase* pParent) { m_pParentWidget = pParent; }
    IWidget* GetWidget() const { return m_pWidget; }

private:
    IWidget* m_pWidget;
    IWidgetBase* m_pParentWidget = nullptr;
    bool m_presetKnown = false;
    bool m_widgetVisible;
};

}  // namespace Tarsk::GUI
