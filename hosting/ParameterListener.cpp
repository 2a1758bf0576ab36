/*
 * Ties three posted commands to a parameter's begin, change and end events, and takes them off
 * again before the listener dies. Dispose is the way out: it disconnects first, so that no new
 * handler call gets queued, and then queues the deletion behind those already waiting.
 */
#include "hosting/ParameterListener.h"

#include <memory>

#include "core/ThreadInvoker.h"

namespace Tarsk::Audio::PluginHost
{

namespace
{

// Deletes a listener when run; a queue dropped unrun still frees it.
class CDisposeListenerCommand : public virtual Core::ICommand
{
public:
    explicit CDisposeListenerCommand(CParameterListener* listener) : m_listener(listener) {}
    void Execute() override { m_listener.reset(); }

private:
    std::unique_ptr<CParameterListener> m_listener;
};

}  // namespace

CParameterListener::CParameterListener(DataModel::ICaptureParam* param, System::IThreadInvoker* invoker)
    : m_param(param),
      m_beginGesture(invoker, this, &CParameterListener::OnBeginGesture),
      m_valueChanged(invoker, this, &CParameterListener::OnValueChanged),
      m_endGesture(invoker, this, &CParameterListener::OnEndGesture)
{
    // A null parameter gives an idle listener, for which Disconnect returns at once. Below, a
    // parameter may also lack any of the three providers.
    if (!m_param)
        return;
    if (Core::IEventProvider* begin = m_param->GetBeginCaptureEventProvider())
        begin->AddListener(m_beginGesture);
    if (Core::IEventProvider* changed = m_param->GetValueChangedEventProvider())
        changed->AddListener(m_valueChanged);
    if (Core::IEventProvider* end = m_param->GetEndCaptureEventProvider())
        end->AddListener(m_endGesture);
}

CParameterListener::~CParameterListener()
{
    // Virtual calls no longer reach a derived class here, so a derived Disconnect must be run by
    // that class's own destructor.
    CParameterListener::Disconnect();
}

void CParameterListener::Disconnect()
{
    if (!m_param)
        return;
    // A provider that is notifying holds its lock: once these return, no event thread is inside a command.
    if (Core::IEventProvider* begin = m_param->GetBeginCaptureEventProvider())
        begin->RemoveAllListeners(&m_beginGesture);
    if (Core::IEventProvider* changed = m_param->GetValueChangedEventProvider())
        changed->RemoveAllListeners(&m_valueChanged);
    if (Core::IEventProvider* end = m_param->GetEndCaptureEventProvider())
        end->RemoveAllListeners(&m_endGesture);
    // Dispose disconnects and the destructor does so again; the null makes the second pass
    // harmless.
    m_param = nullptr;
}

void CParameterListener::Dispose(CParameterListener* listener, System::IThreadInvoker* invoker)
{
    if (!listener)
        return;
    listener->Disconnect();
    if (invoker)
        invoker->InvokeAsync(new CDisposeListenerCommand(listener), 1);
    else
        delete listener;
}

}  // namespace Tarsk::Audio::PluginHost
