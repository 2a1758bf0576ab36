/*
 * Holds a parameter at 1 for as long as a mouse button or a switch key is down, and wires up the
 * widgets built on this and on similar controls. Presses and releases from mouse and keyboard go
 * through Push and Release, whose shared flag m_bPushed keeps gesture begins and ends in pairs.
 * Each widget joins a control, a pushable state, graphics and a user control, connects the
 * graphics once its members exist and disconnects them before they are destroyed.
 */
#include "widgets/ToggleSwitch.h"

namespace Tarsk::DataModel::GUIWidgets
{

using GUI::IEvent;
using GUI::IKeyEvent;
using GUI::IMouseEvent;

CToggleSwitchUserControl::CToggleSwitchUserControl(GUI::IMouseTarget* pParentMouse,
                                                   GUI::IKeyboardTarget* pParentKeyboard,
                                                   Controls::IParamControl& control, CPushableWidgetState& state)
    : CMouseTarget(pParentMouse), CKeyboardTarget(pParentKeyboard), m_Control(control), m_State(state)
{
}

// The parameter never stays in a gesture the switch opened.
CToggleSwitchUserControl::~CToggleSwitchUserControl()
{
    if (m_bPushed)
        m_Control.EndCapture();
}

void CToggleSwitchUserControl::Push()
{
    // Repeated key-down events of a held key end here, so they open no second gesture.
    if (m_bPushed)
        return;
    // The flag is set before the parameter is touched, so a Push called back from that write does
    // nothing.
    m_bPushed = true;
    m_Control.BeginCapture();
    m_Control.SetPosition(1.0);
    m_State.SetPushed(true);
}

void CToggleSwitchUserControl::Release()
{
    if (!m_bPushed)
        return;
    // The mirror of Push: 0 is written while the gesture is still open, and the gesture is closed
    // after it.
    m_bPushed = false;
    m_Control.SetPosition(0.0);
    m_Control.EndCapture();
    m_State.SetPushed(false);
}

void CToggleSwitchUserControl::OnLeftButtonDown(const IMouseEvent& event)
{
    Push();
    CMouseTarget::OnLeftButtonDown(event);
}

void CToggleSwitchUserControl::OnLeftButtonUp(const IMouseEvent& event)
{
    Release();
    // With the button up, a later OnMouseEnter must not press the switch again.
    m_bPushedWhenLeft = false;
    CMouseTarget::OnLeftButtonUp(event);
}

// The second click of a double click arrives instead of a press: a full press and release of its own.
void CToggleSwitchUserControl::OnLeftDoubleClick(const IMouseEvent& event)
{
    // The parameter goes to 1 and back to 0 in one complete gesture, while the parent receives a
    // press, a release and then the double click.
    Push();
    CMouseTarget::OnLeftButtonDown(event);
    Release();
    m_bPushedWhenLeft = false;
    CMouseTarget::OnLeftButtonUp(event);
    CMouseTarget::OnLeftDoubleClick(event);
}

// Leaving a held switch releases it; coming back with the button still down presses it again.
void CToggleSwitchUserControl::OnMouseEnter(const IMouseEvent& event)
{
    // Equal flags mean there is nothing to restore. After a held switch was left,
    // m_bPushedWhenLeft is true and m_bPushed false, so Push opens a new gesture.
    if (m_bPushedWhenLeft != m_bPushed)
    {
        if (m_bPushedWhenLeft)
            Push();
        else
            Release();
    }
    CMouseTarget::OnMouseEnter(event);
}

void CToggleSwitchUserControl::OnMouseLeave(const IEvent& event)
{
    // Must be recorded before Release, which clears m_bPushed.
    m_bPushedWhenLeft = m_bPushed;
    Release();
    CMouseTarget::OnMouseLeave(event);
}

bool CToggleSwitchUserControl::IsSwitchKey(int32_t code)
{
    switch (code)
    {
    case GUI::KeyReturn:
    case GUI::KeyUp:
    case GUI::KeyDown:
    case GUI::KeyLeft:
    case GUI::KeyRight:
    case GUI::KeyPageUp:
    case GUI::KeyPageDown:
        return true;
    default:
        return false;
    }
}

bool CToggleSwitchUserControl::WantsKey(const IKeyEvent& event)
{
    return IsSwitchKey(event.GetKeyCode()) || CKeyboardTarget::WantsKey(event);
}

void CToggleSwitchUserControl::OnKeyDown(const IKeyEvent& event)
{
    if (IsSwitchKey(event.GetKeyCode()))
        Push();
    CKeyboardTarget::OnKeyDown(event);
}

void CToggleSwitchUserControl::OnKeyUp(const IKeyEvent& event)
{
    // Any switch key releases, not just the one that pushed: with Return and Up both down, letting
    // go of Up ends the press.
    if (IsSwitchKey(event.GetKeyCode()))
        Release();
    CKeyboardTarget::OnKeyUp(event);
}

void CToggleSwitchUserControl::OnFocusLost(const IEvent& event) { CKeyboardTarget::OnFocusLost(event); }

// ---------------------------------------------------------------------------------------------------

CGUIImageParamToggleSwitch::CGUIImageParamToggleSwitch(ICaptureParam* param)
    : m_Control(param),
      m_State(*this),
      m_Graphics(m_State),
      m_UserControl(CLightWidget::GetMouseHandler(), CLightWidget::GetKeyboardHandler(), m_Control, m_State)
{
    // The initializers above name CLightWidget's handlers explicitly. This class's own overrides
    // return m_UserControl, which would then become its own parent.
    SetFocusOnMouseOver(true);
    // Two positions, 0 and 1, match the two values that Push and Release write.
    m_Control.SetPositionsCount(2);
    ConnectGraphics();
}

// Done in the body because m_Graphics is destroyed before the base class's destructor runs.
CGUIImageParamToggleSwitch::~CGUIImageParamToggleSwitch() { DisconnectGraphics(); }

CGUIInvisibleParamToggleSwitch::CGUIInvisibleParamToggleSwitch(ICaptureParam* param)
    : m_Control(param),
      m_State(*this),
      m_Graphics(true, true),
      m_UserControl(CLightWidget::GetMouseHandler(), CLightWidget::GetKeyboardHandler(), m_Control, m_State)
{
    SetFocusOnMouseOver(true);
    m_Control.SetPositionsCount(2);
    ConnectGraphics();
}

CGUIInvisibleParamToggleSwitch::~CGUIInvisibleParamToggleSwitch() { DisconnectGraphics(); }

// No positions count is set here, unlike in the two switches, and the user control also receives
// the widget itself.
CGUIInvisibleParamButton::CGUIInvisibleParamButton(ICaptureParam* param)
    : m_Control(param),
      m_State(*this),
      m_Graphics(true, true),
      m_UserControl(CLightWidget::GetMouseHandler(), CLightWidget::GetKeyboardHandler(), *this, m_Control, m_State)
{
    SetFocusOnMouseOver(true);
    ConnectGraphics();
}

CGUIInvisibleParamButton::~CGUIInvisibleParamButton() { DisconnectGraphics(); }

CGUIInvisibleActionButton::CGUIInvisibleActionButton(Objects::IConstAction& action)
    : m_Control(action),
      m_State(*this),
      m_Graphics(true, true),
      m_UserControl(CLightWidget::GetMouseHandler(), CLightWidget::GetKeyboardHandler(), *this, m_Control, m_State),
      m_EnableFollower(this, &CGUIInvisibleActionButton::FollowAction)
{
    SetFocusOnMouseOver(true);
    ConnectGraphics();
    // Sets the starting state; the listener added next handles the changes that follow.
    FollowAction();
    m_Control.GetEnableChangedEvent().AddListener(m_EnableFollower);
}

CGUIInvisibleActionButton::~CGUIInvisibleActionButton()
{
    // Removed while m_EnableFollower still exists, so a change of the action cannot call into a
    // button being destroyed.
    m_Control.GetEnableChangedEvent().RemoveAllListeners(&m_EnableFollower);
    DisconnectGraphics();
}

}  // namespace Tarsk::DataModel::GUIWidgets
