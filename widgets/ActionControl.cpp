/*
 * Binds a control to one action and forwards the action's enable and info events as the control's
 * own. Connect moves the listeners from the old action to the new one, and the destructor removes
 * them. The button listens to the control, copies the enabled state and name from it, and sends
 * clicks back through RunAction to the action's Execute.
 */
#include "widgets/ActionControl.h"

namespace Tarsk::DataModel::Controls
{

CActionControl::CActionControl(Objects::IConstAction& action)
    : m_enableListener(this, &CActionControl::OnActionEnableChanged),
      m_infoListener(this, &CActionControl::OnActionInfoChanged)
{
    Connect(action);
}

CActionControl::~CActionControl()
{
    Detach();
}

void CActionControl::Detach()
{
    if (!m_action)
        return;
    // m_action stays set after this, so a caller that goes on using the control must replace it,
    // as Connect does.
    Objects::IConstAction& action = *m_action;
    action.GetEnableEventProvider()->RemoveAllListeners(&m_enableListener);
    action.GetInfo().GetEventProvider()->RemoveAllListeners(&m_infoListener);
}

void CActionControl::Connect(Objects::IConstAction& action)
{
    bool wasEnabled = true;
    if (m_action)
    {
        // Read before m_action is replaced; afterwards the old state could not be compared.
        wasEnabled = m_action->IsEnabled();
        Detach();
    }
    m_action = &action;
    action.GetEnableEventProvider()->AddListener(m_enableListener);
    action.GetInfo().GetEventProvider()->AddListener(m_infoListener);

    // By now m_action is the new action, so handlers that query the control see its state.
    m_actionChangedEvent.Notify();
    if (wasEnabled != action.IsEnabled())
        m_enableChangedEvent.Notify();
    m_infoChangedEvent.Notify();
}

void CActionControl::RunAction()
{
    const GUI::CUserGesture::CControl chain(m_gestureOwner);
    m_action->Execute();
}

}  // namespace Tarsk::DataModel::Controls

namespace Tarsk::DataModel::GUIWidgets
{

CGUISysActionButton::CGUISysActionButton(Objects::IConstAction& action)
    : m_control(action),
      m_enableListener(this, &CGUISysActionButton::OnEnableChanged),
      m_infoListener(this, &CGUISysActionButton::OnInfoChanged)
{
    m_control.GetEnableChangedEvent().AddListener(m_enableListener);
    m_control.GetInfoChangedEvent().AddListener(m_infoListener);
    // The events report later changes only, so the initial state and title are fetched here.
    OnEnableChanged();
    OnInfoChanged();
}

CGUISysActionButton::~CGUISysActionButton()
{
    m_control.GetEnableChangedEvent().RemoveAllListeners(&m_enableListener);
    m_control.GetInfoChangedEvent().RemoveAllListeners(&m_infoListener);
}

void CGUISysActionButton::OnEnableChanged()
{
    SetEnabled(m_control.IsEnabled());
}

void CGUISysActionButton::OnInfoChanged()
{
    const char* name = m_control.GetAction().GetInfo().GetName();
    SetText(name ? name : "");
}

void CGUISysActionButton::OnClick()
{
    if (m_control.IsEnabled())
        m_control.RunAction();
}

}  // namespace Tarsk::DataModel::GUIWidgets
