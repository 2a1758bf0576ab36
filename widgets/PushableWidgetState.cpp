/*
 * Turns mouse and key events into a pushed look and into parameter steps or actions. Both handlers
 * share their state object with the drawing side and decide from the look it shows, not from the
 * raw flag, whether a press or release is still due. The parameter button keeps a capture open on
 * its control for as long as it is pushed, so the changes of look and the begin and end of capture
 * must stay paired. The action button opens a capture only around the action itself. Leaving with
 * the button held drops the push, coming back restores it, and letting go outside cancels the
 * click.
 */
#include "widgets/PushableWidgetState.h"

#include "widgets/ActionControl.h"

namespace Tarsk::DataModel::GUIWidgets
{

using namespace GUI;

CPushableWidgetState::CPushableWidgetState(ILightWidget& widget)
    : m_Widget(widget), m_UpdateCommand(this, &CPushableWidgetState::Update)
{
    SetValue(PushableWidget::kNormal);
    m_Widget.GetStateValue().GetValueChangedEventProvider()->AddListener(m_UpdateCommand);
    // Takes in the widget's present state, since the listener hears only later changes.
    Update();
}

CPushableWidgetState::~CPushableWidgetState()
{
    m_Widget.GetStateValue().GetValueChangedEventProvider()->RemoveAllListeners(&m_UpdateCommand);
}

// The pushed flag is left alone while the widget is disabled. So IsPushed can be true when
// IsShownPushed is false, and enabling the widget again brings the pushed look back.
void CPushableWidgetState::Update()
{
    PushableWidget::EStateValue state = PushableWidget::kNormal;
    if (!m_Widget.IsEnabled())
        state = PushableWidget::kDisabled;
    else if (m_bPushed)
        state = PushableWidget::kPushed;
    else if (m_Widget.IsMouseOver())
        state = PushableWidget::kHover;
    else if (m_Widget.HasFocus())
        state = PushableWidget::kFocus;
    SetValue(state);
}

void CPushableWidgetState::SetPushed(bool bPushed)
{
    if (bPushed == m_bPushed)
        return;
    m_bPushed = bPushed;
    // The flag must be set before Update, which reads it, and the notification comes last so that
    // its listeners find the new state value in place.
    Update();
    m_PushedChangedEvent.Notify();
}

// ---------------------------------------------------------------------------------------------------

CButtonUserControl::CButtonUserControl(IMouseTarget* pParentMouse, IKeyboardTarget* pParentKeyboard,
                                       ILightWidget& widget, Controls::IParamControl& control,
                                       CPushableWidgetState& state)
    : CMouseTarget(pParentMouse), CKeyboardTarget(pParentKeyboard), m_Widget(widget), m_Control(control),
      m_State(state)
{
}

// Does nothing when the look already matches, which makes a second release harmless: it neither
// steps again nor ends a capture twice.
void CButtonUserControl::SetPushed(bool bPushed, bool bCommit)
{
    if (bPushed == m_State.IsShownPushed())
        return;
    if (bPushed)
    {
        m_Control.BeginCapture();
    }
    else
    {
        if (bCommit)
        {
            const float n = float(int(m_Control.GetVisiblePositionsCount()));
            // With a single position there is nothing to step to, and the division by n - 1 below
            // would be by zero.
            if (n > 1)
            {
                const double p = m_Control.GetPosition();
                const float m = n - 1;
                // Finds the nearest position index, then goes one further. With 3 positions, 0.5
                // gives 1.5, index 1, and the next position is 2 / 2 = 1. A value between
                // positions is rounded first: 0.3 gives 1.1, also index 1. At 1 the index is 2,
                // the last, so a looping button returns to 0 and others stay.
                const int k = int(double(m) * p + 0.5);
                if (float(k) < m)
                    m_Control.SetPosition(double(float(k + 1) / m));
                else if (m_bLoop)
                    m_Control.SetPosition(0);
            }
        }
        // Runs for a cancelled release as well, so the capture begun by the push is closed either
        // way.
        m_Control.EndCapture();
    }
    // The look changes last, so on a release its listeners find the parameter already stepped.
    m_State.SetPushed(bPushed);
}

void CButtonUserControl::Press(const IMouseEvent& event)
{
    m_Control.SetFineMode(event.IsModifierKeyDown(ModifierShift));
    // A reset click leaves the button unpushed, so the release that follows finds nothing to do
    // and does not step the freshly reset parameter.
    if (event.IsModifierKeyDown(m_ResetModifierKey))
        Controls::ResetAsGesture({&m_Control});
    else if (!m_State.IsShownPushed())
    {
        m_Control.BeginCapture();
        m_State.SetPushed(true);
    }
    CMouseTarget::OnLeftButtonDown(event);
}

void CButtonUserControl::Release(const IMouseEvent& event)
{
    m_Control.SetFineMode(event.IsModifierKeyDown(ModifierShift));
    // Commits only with the pointer still over the widget. After a drag outside, OnMouseLeave has
    // already closed the capture and dropped the push, so this call returns at once.
    SetPushed(false, m_Widget.IsMouseOver());
    // Forgets the held button, otherwise coming back after letting go outside would push the
    // button again.
    m_bPushedWhenLeft = false;
}

void CButtonUserControl::OnLeftButtonDown(const IMouseEvent& event) { Press(event); }

void CButtonUserControl::OnLeftButtonUp(const IMouseEvent& event)
{
    Release(event);
    CMouseTarget::OnLeftButtonUp(event);
}

// The second click of a double click arrives as a double click instead of a press: it counts as a full
// click of its own.
void CButtonUserControl::OnLeftDoubleClick(const IMouseEvent& event)
{
    Press(event);
    Release(event);
    // Press passes the button-down on to the parent but Release passes nothing, so the button-up
    // is sent here and the parent sees a full click before the double click.
    CMouseTarget::OnLeftButtonUp(event);
    CMouseTarget::OnLeftDoubleClick(event);
}

// The capture opened here stays open until the right button comes up, so the reset belongs to that
// gesture. The pushed look takes no part.
void CButtonUserControl::OnRightButtonDown(const IMouseEvent& event)
{
    m_Control.BeginCapture();
    m_Control.ResetToDefault();
    CMouseTarget::OnRightButtonDown(event);
}

void CButtonUserControl::OnRightButtonUp(const IMouseEvent& event)
{
    m_Control.EndCapture();
    CMouseTarget::OnRightButtonUp(event);
}

void CButtonUserControl::OnMouseEnter(const IMouseEvent& event)
{
    if (m_bPushedWhenLeft != m_State.IsShownPushed())
    {
        // Coming back with the button still held opens a new capture, because the one from the
        // press was closed on leaving.
        if (m_bPushedWhenLeft)
            m_Control.BeginCapture();
        else
            m_Control.EndCapture();
        m_State.SetPushed(m_bPushedWhenLeft);
    }
    CMouseTarget::OnMouseEnter(event);
}

void CButtonUserControl::OnMouseLeave(const IEvent& event)
{
    // Must be read before the push is dropped below, as OnMouseEnter relies on it to restore the
    // look.
    m_bPushedWhenLeft = m_State.IsShownPushed();
    if (m_bPushedWhenLeft)
    {
        // Leaving ends the gesture without a step; only a release over the widget steps the
        // parameter.
        m_Control.EndCapture();
        m_State.SetPushed(false);
    }
    CMouseTarget::OnMouseLeave(event);
}

// These keys all act alike: the arrows and page keys carry no direction here, and each one steps
// forward.
bool CButtonUserControl::IsStepKey(int32_t code)
{
    switch (code)
    {
    case KeyReturn:
    case KeyUp:
    case KeyDown:
    case KeyLeft:
    case KeyRight:
    case KeyPageUp:
    case KeyPageDown:
        return true;
    default:
        return false;
    }
}

bool CButtonUserControl::WantsKey(const IKeyEvent& event)
{
    const int32_t code = event.GetKeyCode();
    // These are the keys OnKeyDown acts on, so the two must be kept in step. The character test
    // matches only the lower-case letter.
    if (IsStepKey(code) || (code == KeyCharacter && event.GetCharacter() == 'd'))
        return true;
    return CKeyboardTarget::WantsKey(event);
}

void CButtonUserControl::OnKeyDown(const IKeyEvent& event)
{
    const int32_t code = event.GetKeyCode();
    if (IsStepKey(code))
    {
        // A held key can send repeated key-downs; only the first one opens the capture and shows
        // the push.
        if (!m_State.IsShownPushed())
        {
            m_Control.BeginCapture();
            m_State.SetPushed(true);
        }
    }
    else if (code == KeyCharacter && event.GetCharacter() == 'd')
    {
        // A reset by key is the user's gesture like a reset click: the host and the undo history hear it.
        Controls::ResetAsGesture({&m_Control});
    }
    CKeyboardTarget::OnKeyDown(event);
}

void CButtonUserControl::OnKeyUp(const IKeyEvent& event)
{
    if (IsStepKey(event.GetKeyCode()))
        SetPushed(false, true);
    CKeyboardTarget::OnKeyUp(event);
}

void CButtonUserControl::OnFocusLost(const IEvent& event) { CKeyboardTarget::OnFocusLost(event); }

// ---------------------------------------------------------------------------------------------------

CActionButtonUserControl::CActionButtonUserControl(IMouseTarget* pParentMouse, IKeyboardTarget* pParentKeyboard,
                                                   IWidgetBase& widget, Controls::CActionControl& control,
                                                   CPushableWidgetState& state)
    : CMouseTarget(pParentMouse), CKeyboardTarget(pParentKeyboard), m_Widget(widget), m_Control(control),
      m_State(state)
{
}

void CActionButtonUserControl::SetPushed(bool bPushed, bool bCommit)
{
    if (bPushed == m_State.IsShownPushed())
        return;
    // The look is released before the action runs. With execute-on-mouse-down the press has
    // already run it, so the release only changes the look.
    m_State.SetPushed(bPushed);
    if (!bPushed && bCommit && !m_bExecuteOnMouseDown)
        Fire();
}

void CActionButtonUserControl::Fire()
{
    m_Control.BeginCapture();
    m_Control.RunAction();
    m_Control.EndCapture();
}

void CActionButtonUserControl::Press(const IMouseEvent& event)
{
    if (!m_State.IsShownPushed())
        m_State.SetPushed(true);
    CMouseTarget::OnLeftButtonDown(event);
    // The parent hears of the press before the action runs.
    if (m_bExecuteOnMouseDown)
        Fire();
}

void CActionButtonUserControl::Release(const IMouseEvent&)
{
    // Letting go outside does not run the action: OnMouseLeave has already dropped the push, so
    // SetPushed returns early.
    SetPushed(false, m_Widget.IsMouseOver());
    m_bPushedWhenLeft = false;
}

void CActionButtonUserControl::OnLeftButtonDown(const IMouseEvent& event) { Press(event); }

void CActionButtonUserControl::OnLeftButtonUp(const IMouseEvent& event)
{
    Release(event);
    CMouseTarget::OnLeftButtonUp(event);
}

void CActionButtonUserControl::OnLeftDoubleClick(const IMouseEvent& event)
{
    // The second click runs the action again, on the press or on the release as the mode asks, so
    // a double click runs it twice.
    Press(event);
    Release(event);
    CMouseTarget::OnLeftButtonUp(event);
    CMouseTarget::OnLeftDoubleClick(event);
}

void CActionButtonUserControl::OnMouseEnter(const IMouseEvent& event)
{
    if (m_bPushedWhenLeft != m_State.IsShownPushed())
        m_State.SetPushed(m_bPushedWhenLeft);
    CMouseTarget::OnMouseEnter(event);
}

void CActionButtonUserControl::OnMouseLeave(const IEvent& event)
{
    m_bPushedWhenLeft = m_State.IsShownPushed();
    if (m_bPushedWhenLeft)
        m_State.SetPushed(false);
    CMouseTarget::OnMouseLeave(event);
}

bool CActionButtonUserControl::WantsKey(const IKeyEvent& event)
{
    // Return is the only key this button claims for itself; the step keys of the parameter button
    // go to the parent's decision.
    if (event.GetKeyCode() == KeyReturn)
        return true;
    return CKeyboardTarget::WantsKey(event);
}

// With execute-on-mouse-down the action runs when Return goes down (once per press, not per repeat);
// otherwise when it comes up.
void CActionButtonUserControl::OnKeyDown(const IKeyEvent& event)
{
    if (event.GetKeyCode() == KeyReturn && !m_State.IsShownPushed())
    {
        m_State.SetPushed(true);
        if (m_bExecuteOnMouseDown)
            Fire();
    }
    CKeyboardTarget::OnKeyDown(event);
}

void CActionButtonUserControl::OnKeyUp(const IKeyEvent& event)
{
    // The push must be showing, so a Return that went down elsewhere and comes up here does not
    // run the action.
    if (event.GetKeyCode() == KeyReturn && m_State.IsShownPushed())
    {
        m_State.SetPushed(false);
        if (!m_bExecuteOnMouseDown)
            Fire();
    }
    CKeyboardTarget::OnKeyUp(event);
}

}  // namespace Tarsk::DataModel::GUIWidgets
