#pragma once
// The bridge through which a widget follows one action (its enabled state and its descriptor), and the
// native push button that runs an action and shows its name.

#include "core/Capture.h"
#include "core/Command.h"
#include "core/Connect.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "datamodel/Action.h"
#include "gui/Buttons.h"
#include "gui/UserGesture.h"

namespace Tarsk::DataModel::Controls
{

class CActionControl : public Core::CCapture,
                       public virtual Core::TIConnect<Objects::IConstAction>,
                       public virtual Core::IConstEnable
{
public:
    // The action must outlive the control.
    explicit CActionControl(Objects::IConstAction& action);
    ~CActionControl() override;

    CActionControl(const CActionControl&) = delete;
    CActionControl& operator=(const CActionControl&) = delete;

    bool IsEnabled() const override { return m_action->IsEnabled(); }
    // Notified when the connected action's enabled state changes, and by Connect when the new action's
    // state differs from the old one's.
    Core::IEventProvider* GetEnableEventProvider() override { return &m_enableChangedEvent; }
    Core::IEventProvider& GetEnableChangedEvent() { return m_enableChangedEvent; }
    // Notified by every Connect, before the enable and info changes it causes.
    Core::IEventProvider& GetActionChangedEvent() { return m_actionChangedEvent; }
    // Notified when the action's descriptor changes (a rename) and by every Connect.
    Core::IEventProvider& GetInfoChangedEvent() { return m_infoChangedEvent; }

    // Moves the control to another action: action-changed, then enable-changed when the enabled state
    // differs, then info-changed.
    void Connect(Objects::IConstAction& action) override;
    Objects::IConstAction& GetAction() const { return *m_action; }
    // The loaded skin the control belongs to (see gui/UserGesture.h): the action runs as its chain.
    void SetGestureOwner(GUI::CUserGesture::TOwner owner) { m_gestureOwner = owner; }
    // Runs the action as the control's own doing: for the user's click or key being handled, the chain may
    // use that gesture of the control's skin.
    void RunAction();

private:
    void Detach();
    void OnActionEnableChanged() { m_enableChangedEvent.Notify(); }
    void OnActionInfoChanged() { m_infoChangedEvent.Notify(); }

    Core::TCommand<CActionControl> m_enableListener;
    Core::TCommand<CActionControl> m_infoListener;
    Objects::IConstAction* m_action = nullptr;  // not owned; set from the constructor on
    GUI::CUserGesture::TOwner m_gestureOwner = nullptr;
    Core::CEventProvider m_actionChangedEvent;
    Core::CEventProvider m_enableChangedEvent;
    Core::CEventProvider m_infoChangedEvent;
};

}  // namespace Tarsk::DataModel::Controls

namespace Tarsk::DataModel::GUIWidgets
{

// A native push button (80 × 25) bound to an action: enabled with it, titled with its name, and running
// it when clicked while the action is enabled.
class CGUISysActionButton : public GUI::Widgets::CButton
{
public:
    explicit CGUISysActionButton(Objects::IConstAction& action);
    ~CGUISysActionButton() override;

    CGUISysActionButton(const CGUISysActionButton&) = delete;
    CGUISysActionButton& operator=(const CGUISysActionButton&) = delete;

    void OnClick() override;
    Controls::CActionControl& GetActionControl() { return m_control; }

private:
    void OnEnableChanged();
    void OnInfoChanged();

    Controls::CActionControl m_control;
    Core::TCommand<CGUISysActionButton> m_enableListener;
    Core::TCommand<CGUISysActionButton> m_infoListener;
};

}  // namespace Tarsk::DataModel::GUIWidgets
