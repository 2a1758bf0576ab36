#pragma once
// Image buttons: the parameter button steps its parameter on each click and shows the frame of the
// parameter's position from the strip of its look; the action button runs its action and shows one image
// per look, enabled exactly while its action is. User-interface thread only.

#include <cstdint>

#include "core/Command.h"
#include "datamodel/Action.h"
#include "datamodel/ParamControl.h"
#include "gui/LightWidget.h"
#include "gui/graphics/ImageDrawers.h"
#include "widgets/ActionControl.h"
#include "widgets/GUIImageParamKnob.h"
#include "widgets/PushableWidgetState.h"

namespace Tarsk::DataModel::GUIWidgets
{

// IMAGE_PARAM_BUTTON: loop on, reset modifier Option, two frames per strip.
class CGUIImageParamButton : public GUI::CLightWidget
{
public:
    explicit CGUIImageParamButton(ICaptureParam* param);
    ~CGUIImageParamButton() override;

    void SetLoop(bool bLoop) { m_UserControl.SetLoop(bLoop); }
    bool GetLoop() const { return m_UserControl.GetLoop(); }

    Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }
    GUI::IMouseTarget* GetMouseHandler() override { return &m_UserControl; }
    GUI::IKeyboardTarget* GetKeyboardHandler() override { return &m_UserControl; }

    Controls::CParamControl& GetControl() { return m_Control; }
    CPushableWidgetState& GetPushableState() { return m_State; }
    CParamKnobGraphics& GetKnobGraphics() { return m_Graphics; }
    CButtonUserControl& GetUserControl() { return m_UserControl; }

private:
    Controls::CParamControl m_Control;
    CPushableWidgetState m_State;
    CParamKnobGraphics m_Graphics;
    CButtonUserControl m_UserControl;
};

// IMAGE_ACTION_BUTTON: images of looks 0 disabled, 1 normal, 2 focus, 3 hover, 4 pushed.
class CGUIImageActionButton : public GUI::CLightWidget
{
public:
    // The action must outlive the button (or its control's next connection).
    explicit CGUIImageActionButton(Objects::IConstAction& action);
    ~CGUIImageActionButton() override;

    // Brings the widget's enabled flag to the action's.
    void UpdateEnabled();

    Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }
    GUI::IMouseTarget* GetMouseHandler() override { return &m_UserControl; }
    GUI::IKeyboardTarget* GetKeyboardHandler() override { return &m_UserControl; }

    Controls::CActionControl& GetControl() { return m_Control; }
    CPushableWidgetState& GetPushableState() { return m_State; }
    CPushableImageWidgetGraphics& GetImages() { return m_Graphics; }
    CActionButtonUserControl& GetUserControl() { return m_UserControl; }

protected:
    // For derived buttons that own the action they run: the control is connected to it by the derived
    // class's own construction order, which only needs the action to exist.
    CGUIImageActionButton(Objects::IConstAction& action, int32_t reserved);

private:
    void Construct();

    Controls::CActionControl m_Control;
    CPushableWidgetState m_State;
    CPushableImageWidgetGraphics m_Graphics;
    CActionButtonUserControl m_UserControl;
    Core::TCommand<CGUIImageActionButton> m_EnableCommand;
};

}  // namespace Tarsk::DataModel::GUIWidgets
