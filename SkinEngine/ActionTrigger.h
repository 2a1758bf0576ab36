#pragma once
// ACTION_TRIGGER: runs an action each time an event of the model fires, optionally only while a
// condition reads non-zero, optionally later through the model's thread invoker. A trigger fired during
// a user gesture keeps the skin's capture until its action has run. A trigger that an event reaches after
// another step of that event asked the user (a box, a dialog) runs its action once the answer came
// (core/Sequel.h), with the condition read then, and never when the question goes unanswered.
#include <cstdint>
#include <memory>
#include "core/Capture.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/ThreadInvoker.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObjectWrapper.h"
#include "datamodel/DisconnectAndPause.h"
#include "datamodel/ParamInfo.h"

class CActionTrigger : public virtual Tarsk::DataModel::IDisconnectAndPause, public virtual Tarsk::Core::ICommand
{
public:
    using ICondition = Tarsk::DataModel::TIConstCaptureObjectWrapper<double, Tarsk::DataModel::Objects::IConstParamInfo>;

    // The invoker and the capture are borrowed and may be null.
    CActionTrigger(Tarsk::System::IThreadInvoker* invoker, Tarsk::Core::ICapture* capture, bool async);
    // Ends the captures it holds; what it queued does nothing afterwards.
    ~CActionTrigger() override;
    CActionTrigger(const CActionTrigger&) = delete;
    CActionTrigger& operator=(const CActionTrigger&) = delete;

    // Leaves the current event and listens to the new one (null: none).
    void SetEventProvider(Tarsk::Core::IEventProvider* provider);
    void SetAction(Tarsk::DataModel::Objects::IConstAction* action) { m_action = action; }
    // The triggers of one element share their condition, which their owner keeps beyond them (null: none).
    void SetCondition(ICondition* condition) { m_condition = condition; }

    // One notification of the event.
    void Execute() override;
    // Notifications while paused collapse into one execution when resumed.
    void Pause(bool paused) override;
    // Leaves the event, forgets the action, disconnects the condition, ends the captures it holds and
    // cancels what it queued.
    void Disconnect() override;

    bool IsPaused() const { return m_paused; }
    bool IsPending() const { return m_pending; }
    int32_t GetHeldCaptures() const { return m_heldCaptures; }

private:
    // What a queued run reaches: the trigger while it lives and is connected, else nothing.
    struct SQueueLink
    {
        CActionTrigger* trigger;
    };
    class CQueuedRun;

    void RunQueued();
    // The run handed over to an answer: the user's answer is the gesture, no capture is held meanwhile.
    void RunAfterAnswer();
    void RunAction();
    void EndHeldCaptures();
    void CancelQueued();

    Tarsk::Core::IEventProvider* m_eventProvider = nullptr;       // not owned
    Tarsk::DataModel::Objects::IConstAction* m_action = nullptr;  // not owned
    bool m_paused = false;
    bool m_pending = false;
    bool m_async;
    Tarsk::System::IThreadInvoker* m_invoker;  // not owned
    ICondition* m_condition = nullptr;  // not owned
    Tarsk::Core::ICapture* m_capture;  // not owned
    int32_t m_heldCaptures = 0;
    std::shared_ptr<SQueueLink> m_queueLink;
};

// Keeps a listener on an event while the model lives; Disconnect takes it off.
class CEventConnector : public virtual Tarsk::Core::IDisconnect
{
public:
    // Both borrowed.
    CEventConnector(Tarsk::Core::IEventProvider* provider, Tarsk::Core::ICommand* listener)
        : m_provider(provider), m_listener(listener)
    {
    }
    void Disconnect() override
    {
        if (m_provider && m_listener)
            m_provider->RemoveAllListeners(m_listener);
        m_provider = nullptr;
    }

private:
    Tarsk::Core::IEventProvider* m_provider;  // not owned
    Tarsk::Core::ICommand* m_listener;        // not owned
};
