#pragma once
// A descriptor seen from another thread: a private copy of the source descriptor's name and comment that
// is refreshed on the source thread when it may be behind, and a change event delivered on the target
// thread. The metadata is the source's own, which is safe to use from any thread.

#include <atomic>

#include "core/Command.h"
#include "core/MTEventProvider.h"
#include "core/ThreadInvoker.h"
#include "datamodel/ObjectInfo.h"
#include "datamodel/PostedCallGuard.h"

namespace Tarsk::DataModel
{

class CConstObjectInfoProxy : public virtual IConstObjectInfo
{
public:
    // All borrowed; the source invoker must still run commands when the proxy is destroyed. A null target
    // invoker delivers the change event on the source thread. Returns with a fresh copy.
    CConstObjectInfoProxy(const IConstObjectInfo* source, System::IThreadInvoker* sourceInvoker,
                          System::IThreadInvoker* targetInvoker);
    ~CConstObjectInfoProxy() override;

    CConstObjectInfoProxy(const CConstObjectInfoProxy&) = delete;
    CConstObjectInfoProxy& operator=(const CConstObjectInfoProxy&) = delete;

    // Valid until the next refresh of the copy.
    const char* GetName() const override;
    const char* GetComment() const override;
    // Not refreshed: the metadata object stays the source's own.
    const Runtime::IClonableNamedObjectsFactory* GetMetadata() const override;
    Core::IEventProvider* GetEventProvider() const override { return &m_changedEvent; }

private:
    void RefreshIfStale() const;

    // Source thread.
    void Connect();
    void Disconnect();
    void Refresh();
    void OnSourceChanged();
    // Target thread: a notification overtaken by a refresh is dropped.
    void NotifyIfStale();

    const IConstObjectInfo* m_source;         // not owned
    System::IThreadInvoker* m_sourceInvoker;  // not owned
    System::IThreadInvoker* m_targetInvoker;  // not owned, may be null
    CObjectInfo m_copy;
    mutable System::CMTEventProvider m_changedEvent;
    Core::ICommand* m_listener = nullptr;
    std::atomic<bool> m_stale{true};
    Core::TCommand<CConstObjectInfoProxy> m_refreshCommand;
    CPostedCallGuard m_posted;
};

}  // namespace Tarsk::DataModel
