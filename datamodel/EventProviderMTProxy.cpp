/*
 * Carries notifications from a provider on one thread to listeners on another. The constructor
 * registers m_listener on the source's thread, OnSourceNotified passes calls on directly or
 * through m_posted, and the destructor closes m_posted before it unregisters.
 */
#include "datamodel/EventProviderMTProxy.h"

namespace Tarsk::DataModel
{

CEventProviderMTProxy::CEventProviderMTProxy(Core::IEventProvider* source, System::IThreadInvoker* targetInvoker,
                                             System::IThreadInvoker* sourceInvoker)
    : m_sourceInvoker(sourceInvoker),
      m_targetInvoker(targetInvoker),
      m_source(source),
      m_listener(this, &CEventProviderMTProxy::OnSourceNotified)
{
    // Waits for the registration, so the source can notify as soon as the constructor returns.
    if (!m_sourceInvoker->InvokeSync(new Core::TCommand<CEventProviderMTProxy>(this, &CEventProviderMTProxy::Register), 1))
        Register();  // nobody serves the source thread: nothing else can touch the source
}

CEventProviderMTProxy::~CEventProviderMTProxy()
{
    // Closed first, so that relays already queued for the target thread do nothing. The source
    // must then drop m_listener before this object's members are destroyed, hence the synchronous
    // call.
    m_posted.Close();
    if (!m_sourceInvoker->InvokeSync(new Core::TCommand<CEventProviderMTProxy>(this, &CEventProviderMTProxy::Unregister), 1))
        Unregister();
}

void CEventProviderMTProxy::Register() { m_source->AddListener(m_listener); }

void CEventProviderMTProxy::Unregister() { m_source->RemoveAllListeners(&m_listener); }

void CEventProviderMTProxy::OnSourceNotified()
{
    // On the target thread, or without a target invoker, listeners are called inside the source's
    // own notification; otherwise the call is queued.
    if (!m_targetInvoker || m_targetInvoker->IsInvokerThread())
        Notify();
    else
        m_posted.Post(m_targetInvoker, this, &CEventProviderMTProxy::NotifyTarget);
}

CValueChangedEventProviderMTProxy::CValueChangedEventProviderMTProxy(const Core::IValueChangedEventProvider* source,
                                                                     System::IThreadInvoker* targetInvoker,
                                                                     System::IThreadInvoker* sourceInvoker)
    : m_provider(source->GetValueChangedEventProvider(), targetInvoker, sourceInvoker)
{
}

CValueChangedEventProviderMTProxy::~CValueChangedEventProviderMTProxy() = default;

}  // namespace Tarsk::DataModel
