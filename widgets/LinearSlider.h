#pragma once
// The linear slider: a thumb moving along a track, edited with the knob's mouse and keyboard handling.
// A press on the track (not on the thumb) moves the value to the pressed point and goes on as a drag,
// and the drag's pixel range is the track's length, so that the thumb stays under the mouse.
// User-interface thread only.

#include <cstdint>

#include "core/Command.h"
#include "datamodel/ParamControl.h"
#include "gui/LightWidget.h"
#include "widgets/GUIImageParamKnob.h"
#include "widgets/ParamMeters.h"
#include "widgets/PushableWidgetState.h"

namespace Tarsk::DataModel::GUIWidgets
{

// Four images per catalog, one per widget state (0 disabled, 1 normal, 2 focus, 3 mouse over).
class CSkinParamLinearSliderGraphics : public TGUISkinParamLinearMeterGraphics<GUI::IWidgetBase::EWidgetState, 4>
{
public:
    using TGUISkinParamLinearMeterGraphics::TGUISkinParamLinearMeterGraphics;
    int32_t StateToImageIndex() const override { return int32_t(GetState()); }
};

class CParamSliderMouseTarget : public CParamKnobMouseControl
{
public:
    // The graphics must outlive the handler.
    CParamSliderMouseTarget(GUI::IMouseTarget* pParent, GUI::CLightWidget& widget, CPushableWidgetState& state,
                            Controls::IParamControl& control, CSkinParamLinearSliderGraphics& graphics);

    void OnLeftButtonDown(const GUI::IMouseEvent& event) override;

private:
    CSkinParamLinearSliderGraphics& m_Graphics;
};

// IMAGE_PARAM_SLIDER.
class CSkinLinearParamSlider : public GUI::CLightWidget
{
public:
    // Usually the skin model's placeholder parameter, connected later through the control.
    explicit CSkinLinearParamSlider(ICaptureParam* param);
    ~CSkinLinearParamSlider() override;

    // True: horizontal. The track and the drag direction together.
    void SetOrientation(bool bHorizontal);
    // Holds until the track next changes or is resized, which sets the range to the track's length.
    void SetPixelRange(int32_t pixels);
    // The track's length along its orientation minus both margins.
    virtual void UpdatePixelRange();
    void SetResetModifierKey(int32_t index) { m_MouseControl.SetResetModifierKey(index); }

    Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }
    GUI::IMouseTarget* GetMouseHandler() override { return &m_MouseControl; }
    GUI::IKeyboardTarget* GetKeyboardHandler() override { return &m_KeyboardControl; }

    Controls::CParamControl& GetControl() { return m_Control; }
    CPushableWidgetState& GetPushableState() { return m_State; }
    CSkinParamLinearSliderGraphics& GetSliderGraphics() { return m_Graphics; }
    CParamSliderMouseTarget& GetMouseControl() { return m_MouseControl; }
    CParamKnobKeyboardControl& GetKeyboardControl() { return m_KeyboardControl; }

private:
    void OnTrackRedraw(const Core::C2DRectangle&) { UpdatePixelRange(); }

    Controls::CParamControl m_Control;
    CPushableWidgetState m_State;
    CSkinParamLinearSliderGraphics m_Graphics;
    CParamSliderMouseTarget m_MouseControl;
    CParamKnobKeyboardControl m_KeyboardControl;
    Core::TArgCommand<CSkinLinearParamSlider, const Core::C2DRectangle&> m_PixelRangeCommand;
    // A resized track (the layout, a size from the skin) changes the length too.
    Core::TCommand<CSkinLinearParamSlider> m_TrackResizedCommand;
};

}  // namespace Tarsk::DataModel::GUIWidgets
