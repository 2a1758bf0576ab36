#pragma once
// Event providers that relay another thread's provider: the proxy registers itself on the source provider
// through the source thread's invoker and notifies its own listeners on the target thread. Relays still
// queued when the proxy is destroyed do nothing.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/MTEventProvider.h"
#include "core/ThreadInvoker.h"
#include "datamodel/PostedCallGuard.h"
#include "datamodel/Value.h"

namespace Tarsk::DataModel
{

class CEventProviderMTProxy : public System::CMTEventProvider
{
public:
    // All borrowed. The source invoker runs commands on the source provider's thread and must still run
    // them when the proxy is destroyed; a null target invoker delivers on the source thread directly.
    // Returns after the proxy is registered on the source.
    CEventProviderMTProxy(Core::IEventProvider* source, System::IThreadInvoker* targetInvoker,
                          System::IThreadInvoker* sourceInvoker);
    ~CEventProviderMTProxy() override;

    CEventProviderMTProxy(const CEventProviderMTProxy&) = delete;
    CEventProviderMTProxy& operator=(const CEventProviderMTProxy&) = delete;

private:
    void Register();
    void Unregister();
    // Source thread, inside the source's notification.
    void OnSourceNotified();
    void NotifyTarget() { Notify(); }

    System::IThreadInvoker* m_sourceInvoker;  // not owned
    System::IThreadInvoker* m_targetInvoker;  // not owned, may be null
    Core::IEventProvider* m_source;           // not owned
    Core::TCommand<CEventProviderMTProxy> m_listener;
    CPostedCallGuard m_posted;
};

// The value-changed face of a source object, relayed to the target thread.
class CValueChangedEventProviderMTProxy : public virtual Core::IValueChangedEventProvider
{
public:
    CValueChangedEventProviderMTProxy(const Core::IValueChangedEventProvider* source,
                                      System::IThreadInvoker* targetInvoker, System::IThreadInvoker* sourceInvoker);
    ~CValueChangedEventProviderMTProxy() override;

    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_provider; }

private:
    mutable CEventProviderMTProxy m_provider;
};

}  // namespace Tarsk::DataModel
