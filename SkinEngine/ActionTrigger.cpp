/*
 * Each notification enters at Execute, which parks it while paused, defers it behind a pending
 * answer, or joins a running capture and goes on to RunQueued, directly or through the invoker.
 * RunAction is the common end: it tests the condition and runs the action. Deferred work holds the
 * shared link instead of the trigger, so clearing the pointer in the link turns everything queued
 * earlier into a no-op.
 */
#include "SkinEngine/ActionTrigger.h"

#include <cmath>

#include "core/Sequel.h"

// The command handed to the invoker: runs the trigger only while the trigger still wants it.
class CActionTrigger::CQueuedRun : public virtual Tarsk::Core::ICommand
{
public:
    explicit CQueuedRun(std::shared_ptr<SQueueLink> link) : m_link(std::move(link)) {}
    void Execute() override
    {
        if (m_link->trigger)
            m_link->trigger->RunQueued();
    }

private:
    std::shared_ptr<SQueueLink> m_link;
};

CActionTrigger::CActionTrigger(Tarsk::System::IThreadInvoker* invoker, Tarsk::Core::ICapture* capture, bool async)
    : m_async(async), m_invoker(invoker), m_capture(capture), m_queueLink(std::make_shared<SQueueLink>(SQueueLink{this}))
{
}

CActionTrigger::~CActionTrigger()
{
    CancelQueued();
    EndHeldCaptures();
    if (m_eventProvider)
        m_eventProvider->RemoveAllListeners(this);
    m_condition = nullptr;
    m_action = nullptr;
    m_invoker = nullptr;
}

void CActionTrigger::SetEventProvider(Tarsk::Core::IEventProvider* provider)
{
    // Leaving first also covers the same provider being set again: the trigger does not end up
    // listening twice.
    if (m_eventProvider)
        m_eventProvider->RemoveAllListeners(this);
    m_eventProvider = provider;
    if (m_eventProvider)
        m_eventProvider->AddListener(this);
}

void CActionTrigger::Execute()
{
    if (m_paused)
    {
        m_pending = true;
        return;
    }
    // A step of the same event before this one asks the user: the action follows the answer (and goes with
    // the question when it is never answered).
    if (Tarsk::Core::CSequel::IsHeld())
    {
        Tarsk::Core::CSequel::Defer([link = m_queueLink] {
            if (link->trigger)
                link->trigger->RunAfterAnswer();
        });
        return;
    }
    if (m_capture && m_capture->IsCaptured())
    {
        // Counts the captures begun here, so that RunQueued or EndHeldCaptures can end the same
        // number.
        ++m_heldCaptures;
        m_capture->BeginCapture();
    }
    if (m_async && m_invoker)
    {
        m_invoker->InvokeAsync(new CQueuedRun(m_queueLink), 1);
        return;
    }
    RunQueued();
}

void CActionTrigger::RunQueued()
{
    // Tested again because a pause may have begun between queueing and this run.
    if (m_paused)
    {
        m_pending = true;
        return;
    }
    RunAction();
    if (m_capture && m_heldCaptures > 0)
    {
        --m_heldCaptures;
        m_capture->EndCapture();
    }
}

void CActionTrigger::RunAfterAnswer()
{
    if (m_paused)
        m_pending = true;
    else
        RunAction();
}

void CActionTrigger::RunAction()
{
    if (!m_action)
        return;
    if (m_condition)
    {
        const double value = m_condition->GetValue();
        // NaN needs its own test, since it compares unequal to zero and would otherwise let the
        // action run.
        if (value == 0.0 || std::isnan(value))
            return;
    }
    m_action->Execute();
}

void CActionTrigger::Pause(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (!paused && m_pending)
    {
        // Cleared before Execute, so a notification parked during that run is not wiped
        // afterwards.
        m_pending = false;
        Execute();
    }
}

void CActionTrigger::Disconnect()
{
    // The event goes first, so it cannot start new runs while the rest is taken apart.
    SetEventProvider(nullptr);
    m_action = nullptr;
    if (m_condition)
        m_condition->Disconnect();
    CancelQueued();
    EndHeldCaptures();
    m_pending = false;
}

void CActionTrigger::EndHeldCaptures()
{
    while (m_capture && m_heldCaptures > 0)
    {
        --m_heldCaptures;
        m_capture->EndCapture();
    }
    m_heldCaptures = 0;
}

// Runs queued so far find no trigger; later ones get a fresh link.
void CActionTrigger::CancelQueued()
{
    m_queueLink->trigger = nullptr;
    m_queueLink = std::make_shared<SQueueLink>(SQueueLink{this});
}
