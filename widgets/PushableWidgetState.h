#pragma once
// The look of every pressable widget (disabled, normal, focus, hover, pushed) and the mouse and keyboard
// handlers of push buttons: a parameter button steps its parameter on each committed click, an action
// button runs its action. User-interface thread only.

#include <cstdint>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/ParamControl.h"
#include "datamodel/Value.h"
#include "gui/InputTargets.h"
#include "gui/LightWidget.h"

namespace Tarsk::DataModel::Controls
{
class CActionControl;
}

namespace Tarsk::DataModel::GUIWidgets
{

namespace PushableWidget
{
enum EStateValue : int32_t
{
    kDisabled = 0,
    kNormal = 1,
    kFocus = 2,
    kHover = 3,
    kPushed = 4,
};
}  // namespace PushableWidget

// The state value is published as a plain 32-bit value (0 to 4) so that every state-image drawer can
// follow it. It listens to the widget's own state value, so it must be destroyed before the widget is.
class CPushableWidgetState : public Core::TValue<int32_t, Core::CEventProvider>
{
public:
    explicit CPushableWidgetState(GUI::ILightWidget& widget);
    ~CPushableWidgetState() override;

    CPushableWidgetState(const CPushableWidgetState&) = delete;
    CPushableWidgetState& operator=(const CPushableWidgetState&) = delete;

    // Disabled wins over pushed, pushed over hover, hover over focus.
    void Update();
    bool IsPushed() const { return m_bPushed; }
    // Nothing (no notification) when the flag is already the one asked.
    void SetPushed(bool bPushed);
    Core::IEventProvider& GetPushedChangedEvent() { return m_PushedChangedEvent; }
    PushableWidget::EStateValue GetState() const { return PushableWidget::EStateValue(GetValue()); }
    bool IsShownPushed() const { return GetValue() == PushableWidget::kPushed; }

private:
    GUI::ILightWidget& m_Widget;
    bool m_bPushed = false;
    Core::CEventProvider m_PushedChangedEvent;
    Core::TCommand<CPushableWidgetState> m_UpdateCommand;
};

// Mouse and keys of a parameter button. Every event goes on to the parent targets afterwards.
class CButtonUserControl : public GUI::CMouseTarget, public GUI::CKeyboardTarget
{
public:
    // Either parent may be null. The widget, the control and the state must outlive this object.
    CButtonUserControl(GUI::IMouseTarget* pParentMouse, GUI::IKeyboardTarget* pParentKeyboard,
                       GUI::ILightWidget& widget, Controls::IParamControl& control, CPushableWidgetState& state);

    void SetLoop(bool bLoop) { m_bLoop = bLoop; }
    bool GetLoop() const { return m_bLoop; }
    // 0 Option (Alt), 1 Shift, 2 Control.
    void SetResetModifierKey(int32_t index) { m_ResetModifierKey = index; }
    int32_t GetResetModifierKey() const { return m_ResetModifierKey; }

    // Shows the push (opening the gesture) or the release (stepping the parameter when committed, then
    // closing the gesture).
    void SetPushed(bool bPushed, bool bCommit);

    void OnLeftButtonDown(const GUI::IMouseEvent& event) override;
    void OnLeftButtonUp(const GUI::IMouseEvent& event) override;
    void OnLeftDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRightButtonDown(const GUI::IMouseEvent& event) override;
    void OnRightButtonUp(const GUI::IMouseEvent& event) override;
    void OnMouseEnter(const GUI::IMouseEvent& event) override;
    void OnMouseLeave(const GUI::IEvent& event) override;

    bool WantsKey(const GUI::IKeyEvent& event) override;
    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    void OnFocusLost(const GUI::IEvent& event) override;

private:
    void Press(const GUI::IMouseEvent& event);
    void Release(const GUI::IMouseEvent& event);
    static bool IsStepKey(int32_t code);

    GUI::ILightWidget& m_Widget;
    bool m_bPushedWhenLeft = false;
    Controls::IParamControl& m_Control;
    CPushableWidgetState& m_State;
    bool m_bLoop = true;
    int32_t m_ResetModifierKey = 0;
};

// Mouse and Return key of an action button: the action runs on a committed release, or on the press
// when execute-on-mouse-down is on.
class CActionButtonUserControl : public GUI::CMouseTarget, public GUI::CKeyboardTarget
{
public:
    CActionButtonUserControl(GUI::IMouseTarget* pParentMouse, GUI::IKeyboardTarget* pParentKeyboard,
                             GUI::IWidgetBase& widget, Controls::CActionControl& control,
                             CPushableWidgetState& state);

    void SetExecuteOnMouseDown(bool bExecute) { m_bExecuteOnMouseDown = bExecute; }
    bool GetExecuteOnMouseDown() const { return m_bExecuteOnMouseDown; }
    void SetPushed(bool bPushed, bool bCommit);
    // Runs the action inside one gesture of the control.
    void Fire();

    void OnLeftButtonDown(const GUI::IMouseEvent& event) override;
    void OnLeftButtonUp(const GUI::IMouseEvent& event) override;
    void OnLeftDoubleClick(const GUI::IMouseEvent& event) override;
    void OnMouseEnter(const GUI::IMouseEvent& event) override;
    void OnMouseLeave(const GUI::IEvent& event) override;

    bool WantsKey(const GUI::IKeyEvent& event) override;
    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;

private:
    void Press(const GUI::IMouseEvent& event);
    void Release(const GUI::IMouseEvent& event);

    GUI::IWidgetBase& m_Widget;
    bool m_bPushedWhenLeft = false;
    bool m_bExecuteOnMouseDown = false;
    Controls::CActionControl& m_Control;
    CPushableWidgetState& m_State;
};

}  // namespace Tarsk::DataModel::GUIWidgets
