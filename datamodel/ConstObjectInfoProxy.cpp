/*
 * Keeps a private copy of a descriptor that belongs to another thread and brings it up to date
 * lazily. A source change only sets the stale mark and sends a notification; the texts are copied
 * when a getter next finds the mark set. The source is read through its own invoker, and the
 * atomic mark links the two threads.
 */
#include "datamodel/ConstObjectInfoProxy.h"

namespace Tarsk::DataModel
{

CConstObjectInfoProxy::CConstObjectInfoProxy(const IConstObjectInfo* source, System::IThreadInvoker* sourceInvoker,
                                             System::IThreadInvoker* targetInvoker)
    : m_source(source),
      m_sourceInvoker(sourceInvoker),
      m_targetInvoker(targetInvoker),
      m_refreshCommand(this, &CConstObjectInfoProxy::Refresh)
{
    if (!m_sourceInvoker->InvokeSync(new Core::TCommand<CConstObjectInfoProxy>(this, &CConstObjectInfoProxy::Connect), 1))
        Connect();  // nobody serves the source thread: nothing else can touch the source
}

CConstObjectInfoProxy::~CConstObjectInfoProxy()
{
    m_posted.Close();
    if (!m_sourceInvoker->InvokeSync(new Core::TCommand<CConstObjectInfoProxy>(this, &CConstObjectInfoProxy::Disconnect), 1))
        Disconnect();
}

const char* CConstObjectInfoProxy::GetName() const
{
    RefreshIfStale();
    return m_copy.GetName();
}

const char* CConstObjectInfoProxy::GetComment() const
{
    RefreshIfStale();
    return m_copy.GetComment();
}

const Runtime::IClonableNamedObjectsFactory* CConstObjectInfoProxy::GetMetadata() const { return m_copy.GetMetadata(); }

void CConstObjectInfoProxy::RefreshIfStale() const
{
    if (m_stale.load())
        m_sourceInvoker->InvokeSync(const_cast<Core::TCommand<CConstObjectInfoProxy>*>(&m_refreshCommand), 0);
}

void CConstObjectInfoProxy::Connect()
{
    m_listener = new Core::TCommand<CConstObjectInfoProxy>(this, &CConstObjectInfoProxy::OnSourceChanged);
    m_source->GetEventProvider()->AddListener(m_listener);
    // The copy is made with the listener already in place, so a change during it still sets the
    // mark.
    Refresh();
}

void CConstObjectInfoProxy::Disconnect()
{
    if (m_listener)
        m_source->GetEventProvider()->RemoveListener(m_listener, true);
}

void CConstObjectInfoProxy::Refresh()
{
    // Cleared first, so that a change racing with the copy leaves it marked stale.
    m_stale.store(false);
    m_copy.CopyTextsFrom(*m_source);
    m_copy.SetMetadata(m_source->GetMetadata(), 0);
}

void CConstObjectInfoProxy::OnSourceChanged()
{
    // Marked before notifying: a listener that reads a text in its handler must find the mark to
    // get the new one.
    m_stale.store(true);
    if (m_targetInvoker)
        m_posted.Post(m_targetInvoker, this, &CConstObjectInfoProxy::NotifyIfStale);
    else
        m_changedEvent.Notify();
}

void CConstObjectInfoProxy::NotifyIfStale()
{
    // If two changes post two calls and a listener reads the name during the first, that read
    // clears the mark and the second call stays silent.
    if (m_stale.load())
        m_changedEvent.Notify();
}

}  // namespace Tarsk::DataModel
