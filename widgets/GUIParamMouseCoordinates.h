#pragma once
// The XY parameter pad: the position of the mouse hovering over a rectangle becomes two parameters,
// x from left to right and y from bottom to top. It draws nothing.

#include "datamodel/2DGraphics.h"
#include "datamodel/ParamControl.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"

namespace Tarsk::DataModel::GUIWidgets
{

// Moves without a button write the pointer's position as plain value changes, without a gesture;
// everything else passes on to the parent target.
class CMouseCoordinatesMouseControl : public Tarsk::GUI::CMouseTarget
{
public:
    // The size source gives the pad's size; it and the controls must outlive the handler.
    CMouseCoordinatesMouseControl(Tarsk::GUI::IMouseTarget* pParent,
                                  const Tarsk::Graphics::IConst2DSize& sizeSource,
                                  Controls::IParamControl& xControl, Controls::IParamControl& yControl);

    // Moves with a button held are drags: the platform may report them as moves too, and they write
    // nothing here.
    void OnMouseMove(const Tarsk::GUI::IMouseEvent& event) override;

protected:
    // Writes the pointer's position when it lies inside the pad, whatever the buttons.
    void WritePosition(const Tarsk::GUI::IMouseEvent& event);

    const Tarsk::Graphics::IConst2DSize& m_SizeSource;
    Controls::IParamControl& m_XControl;
    Controls::IParamControl& m_YControl;
};

class CGUIParamMouseCoordinates : public Tarsk::GUI::CLightWidget
{
public:
    // The parameters are usually the skin model's placeholder, connected later through the controls.
    CGUIParamMouseCoordinates(ICaptureParam* pXParam, ICaptureParam* pYParam);
    ~CGUIParamMouseCoordinates() override;

    Tarsk::Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Tarsk::Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }
    Tarsk::GUI::IMouseTarget* GetMouseHandler() override { return &m_MouseControl; }

    Controls::CParamControl& GetXControl() { return m_XControl; }
    Controls::CParamControl& GetYControl() { return m_YControl; }

private:
    Controls::CParamControl m_XControl;
    Controls::CParamControl m_YControl;
    Tarsk::Graphics::C2DEmptyGraphics m_Graphics;
    CMouseCoordinatesMouseControl m_MouseControl;
};

}  // namespace Tarsk::DataModel::GUIWidgets
