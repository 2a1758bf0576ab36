#pragma once
// The momentary toggle switch (its parameter sits at position 1 while held, 0 once released, inside one
// gesture) and the invisible controls: widgets that draw nothing and make their whole rectangle a switch,
// a parameter button or an action button over a background picture. User-interface thread only.

#include <cstdint>

#include "core/Command.h"
#include "datamodel/ParamControl.h"
#include "gui/InputTargets.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/ImageDrawers.h"
#include "widgets/ActionControl.h"
#include "widgets/PushableWidgetState.h"

namespace Tarsk::DataModel::GUIWidgets
{

// Mouse and keys of a momentary switch. Every event goes on to the parent targets afterwards.
class CToggleSwitchUserControl : public GUI::CMouseTarget, public GUI::CKeyboardTarget
{
public:
    // Either parent may be null. The control and the state must outlive this object.
    CToggleSwitchUserControl(GUI::IMouseTarget* pParentMouse, GUI::IKeyboardTarget* pParentKeyboard,
                             Controls::IParamControl& control, CPushableWidgetState& state);
    // A switch still held closes its gesture.
    ~CToggleSwitchUserControl() override;

    bool IsPushed() const { return m_bPushed; }
    // Opens the gesture and writes position 1; nothing when already held.
    void Push();
    // Writes position 0 and closes the gesture; nothing when not held.
    void Release();

    void OnLeftButtonDown(const GUI::IMouseEvent& event) override;
    void OnLeftButtonUp(const GUI::IMouseEvent& event) override;
    void OnLeftDoubleClick(const GUI::IMouseEvent& event) override;
    void OnMouseEnter(const GUI::IMouseEvent& event) override;
    void OnMouseLeave(const GUI::IEvent& event) override;

    bool WantsKey(const GUI::IKeyEvent& event) override;
    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    void OnFocusLost(const GUI::IEvent& event) override;

private:
    static bool IsSwitchKey(int32_t code);

    bool m_bPushed = false;
    bool m_bPushedWhenLeft = false;
    Controls::IParamControl& m_Control;
    CPushableWidgetState& m_State;
};

// IMAGE_PARAM_TOGGLE_SWITCH: one image per look (0 disabled, 1 normal, 2 focus, 3 hover, 4 pushed).
class CGUIImageParamToggleSwitch : public GUI::CLightWidget
{
public:
    explicit CGUIImageParamToggleSwitch(ICaptureParam* param);
    ~CGUIImageParamToggleSwitch() override;

    Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }
    GUI::IMouseTarget* GetMouseHandler() override { return &m_UserControl; }
    GUI::IKeyboardTarget* GetKeyboardHandler() override { return &m_UserControl; }

    Controls::CParamControl& GetControl() { return m_Control; }
    CPushableWidgetState& GetPushableState() { return m_State; }
    CPushableImageWidgetGraphics& GetImages() { return m_Graphics; }
    CToggleSwitchUserControl& GetUserControl() { return m_UserControl; }

private:
    Controls::CParamControl m_Control;
    CPushableWidgetState m_State;
    CPushableImageWidgetGraphics m_Graphics;
    CToggleSwitchUserControl m_UserControl;
};

// INVISIBLE_PARAM_TOGGLE_SWITCH.
class CGUIInvisibleParamToggleSwitch : public GUI::CLightWidget
{
public:
    explicit CGUIInvisibleParamToggleSwitch(ICaptureParam* param);
    ~CGUIInvisibleParamToggleSwitch() override;

    Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }
    GUI::IMouseTarget* GetMouseHandler() override { return &m_UserControl; }
    GUI::IKeyboardTarget* GetKeyboardHandler() override { return &m_UserControl; }

    Controls::CParamControl& GetControl() { return m_Control; }
    CPushableWidgetState& GetPushableState() { return m_State; }
    CToggleSwitchUserControl& GetUserControl() { return m_UserControl; }

private:
    Controls::CParamControl m_Control;
    CPushableWidgetState m_State;
    Graphics::C2DEmptyGraphics m_Graphics;
    CToggleSwitchUserControl m_UserControl;
};

// INVISIBLE_PARAM_BUTTON.
class CGUIInvisibleParamButton : public GUI::CLightWidget
{
public:
    explicit CGUIInvisibleParamButton(ICaptureParam* param);
    ~CGUIInvisibleParamButton() override;

    Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }
    GUI::IMouseTarget* GetMouseHandler() override { return &m_UserControl; }
    GUI::IKeyboardTarget* GetKeyboardHandler() override { return &m_UserControl; }

    Controls::CParamControl& GetControl() { return m_Control; }
    CPushableWidgetState& GetPushableState() { return m_State; }
    CButtonUserControl& GetUserControl() { return m_UserControl; }

private:
    Controls::CParamControl m_Control;
    CPushableWidgetState m_State;
    Graphics::C2DEmptyGraphics m_Graphics;
    CButtonUserControl m_UserControl;
};

// INVISIBLE_ACTION_BUTTON: enabled exactly while its action is.
class CGUIInvisibleActionButton : public GUI::CLightWidget
{
public:
    // The action must outlive the button.
    explicit CGUIInvisibleActionButton(Objects::IConstAction& action);
    ~CGUIInvisibleActionButton() override;

    Graphics::I2DGraphics* GetGraphics() override { return &m_Graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_Graphics; }
    GUI::IMouseTarget* GetMouseHandler() override { return &m_UserControl; }
    GUI::IKeyboardTarget* GetKeyboardHandler() override { return &m_UserControl; }

    Controls::CActionControl& GetControl() { return m_Control; }
    CPushableWidgetState& GetPushableState() { return m_State; }
    CActionButtonUserControl& GetUserControl() { return m_UserControl; }

private:
    void FollowAction() { SetEnabled(m_Control.IsEnabled()); }

    Controls::CActionControl m_Control;
    CPushableWidgetState m_State;
    Graphics::C2DEmptyGraphics m_Graphics;
    CActionButtonUserControl m_UserControl;
    Core::TCommand<CGUIInvisibleActionButton> m_EnableFollower;
};

}  // namespace Tarsk::DataModel::GUIWidgets
