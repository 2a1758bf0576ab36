#pragma once
// The XY zoom selector: a transparent pad over a two-axis display on which the user drags a rectangle;
// on release the zoom and offset of each axis that make the rectangle fill the view are written to four
// parameters. A reset click sets them back to their defaults. Like the XY pad it also writes the pointer
// position while the mouse moves.

#include <cstdint>

#include "core/Command.h"
#include "datamodel/ParamControl.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "widgets/GUIParamMouseCoordinates.h"

namespace Tarsk::DataModel::GUIWidgets
{

class CGUIXYZoomSelectorGraphics : public Tarsk::Graphics::C2DGraphicsBase
{
public:
    CGUIXYZoomSelectorGraphics();
    ~CGUIXYZoomSelectorGraphics() override;

    void Draw(Tarsk::Graphics::IDrawSurface& surface) override;
    bool HitTest(const Tarsk::Core::C2DPoint&) override { return true; }
    bool SetOpacity(double opacity) override { return m_Outline.SetOpacity(opacity); }
    bool IsTransparent() const override { return true; }

    // Asks a redraw of the old and of the new rectangle when either changed.
    void SetSelection(const Tarsk::Core::C2DRectangle& rect);
    Tarsk::Core::C2DRectangle GetSelection() const { return {m_Origin, m_Outline.GetSize()}; }
    Tarsk::Graphics::C2DRectangleGraphics& GetOutline() { return m_Outline; }

private:
    void OnOutlineRedraw(const Tarsk::Core::C2DRectangle& rect) { Redraw(rect); }

    Tarsk::Graphics::C2DRectangleGraphics m_Outline;
    Tarsk::Core::TArgCommand<CGUIXYZoomSelectorGraphics, const Tarsk::Core::C2DRectangle&> m_OutlineForwarder;
    Tarsk::Core::C2DPoint m_Origin;
};

class CGUIXYZoomSelector;

class CGUIXYZoomSelectorMouseControl : public CMouseCoordinatesMouseControl
{
public:
    CGUIXYZoomSelectorMouseControl(CGUIXYZoomSelector& widget, Tarsk::GUI::IMouseTarget* pParent);

    void OnLeftButtonDown(const Tarsk::GUI::IMouseEvent& event) override;
    void OnLeftButtonUp(const Tarsk::GUI::IMouseEvent& event) override;
    void OnRightButtonDown(const Tarsk::GUI::IMouseEvent& event) override;
    void OnRightButtonUp(const Tarsk::GUI::IMouseEvent& event) override;
    void OnMouseDrag(const Tarsk::GUI::IMouseEvent& event) override;

    // Modifier index (0 Option/Alt, 1 Shift, 2 Control) that turns a left press into a reset.
    void SetResetModifierKey(int32_t index) { m_ResetModifier = index; }
    int32_t GetResetModifierKey() const { return m_ResetModifier; }
    bool IsSelecting() const { return m_bSelecting; }

private:
    void BeginCaptures();
    void ResetAll();
    void EndCaptures();
    // Writes the zoom and offset that make the selection between the anchor and the end fill the view.
    void ApplySelection(const Tarsk::Core::C2DPoint& end);

    CGUIXYZoomSelector& m_Widget;
    Tarsk::Core::C2DPoint m_Anchor;
    bool m_bSelecting = false;
    int32_t m_ResetModifier = 0;
};

class CGUIXYZoomSelector : public Tarsk::GUI::CLightWidget
{
public:
    // In the order x, y, x zoom, x offset, y zoom, y offset; usually the skin model's placeholder for all
    // six, connected later through the controls.
    CGUIXYZoomSelector(ICaptureParam* pX, ICaptureParam* pY, ICaptureParam* pXZoom, ICaptureParam* pXOffset,
                       ICaptureParam* pYZoom, ICaptureParam* pYOffset);
    ~CGUIXYZoomSelector() override;

    Tarsk::Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Tarsk::Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }
    Tarsk::GUI::IMouseTarget* GetMouseHandler() override { return &m_MouseControl; }

    Controls::CParamControl& GetXControl() { return m_XControl; }
    Controls::CParamControl& GetYControl() { return m_YControl; }
    Controls::CParamControl& GetXZoomControl() { return m_XZoomControl; }
    Controls::CParamControl& GetYZoomControl() { return m_YZoomControl; }
    Controls::CParamControl& GetXOffsetControl() { return m_XOffsetControl; }
    Controls::CParamControl& GetYOffsetControl() { return m_YOffsetControl; }
    CGUIXYZoomSelectorGraphics& GetSelectorGraphics() { return m_Graphics; }
    CGUIXYZoomSelectorMouseControl& GetMouseControl() { return m_MouseControl; }

private:
    Controls::CParamControl m_XControl;
    Controls::CParamControl m_YControl;
    Controls::CParamControl m_XZoomControl;
    Controls::CParamControl m_YZoomControl;
    Controls::CParamControl m_XOffsetControl;
    Controls::CParamControl m_YOffsetControl;
    CGUIXYZoomSelectorGraphics m_Graphics;
    CGUIXYZoomSelectorMouseControl m_MouseControl;
};

}  // namespace Tarsk::DataModel::GUIWidgets
