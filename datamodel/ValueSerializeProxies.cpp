/*
 * Carries a value read or write to another thread: the public call parks the holder and a false
 * result in members, has the invoker run a stored command that calls Run, and returns what Run
 * left behind. A proxy has a single slot for each of the two, so calls on it must not overlap.
 */
#include "datamodel/ValueSerializeProxies.h"

namespace Tarsk::DataModel
{

CValueDeSerializeProxy::CValueDeSerializeProxy(Serialization::IValueDeSerialize* source,
                                               System::IThreadInvoker* sourceInvoker)
    : m_source(source), m_sourceInvoker(sourceInvoker), m_command(this, &CValueDeSerializeProxy::Run)
{
}

CValueDeSerializeProxy::~CValueDeSerializeProxy() = default;

bool CValueDeSerializeProxy::DeSerialize(const Serialization::IReadDataHolder& holder)
{
    m_holder = &holder;
    m_result = false;
    // Waiting for the command to end keeps the caller's holder alive for Run, which reaches it
    // through the parked pointer.
    m_sourceInvoker->InvokeSync(&m_command, 0);
    m_holder = nullptr;
    return m_result;
}

void CValueDeSerializeProxy::Run() { m_result = m_source->DeSerialize(*m_holder); }

CValueSerializeProxy::CValueSerializeProxy(const Serialization::IValueSerialize* source,
                                           System::IThreadInvoker* sourceInvoker)
    : m_source(source), m_sourceInvoker(sourceInvoker), m_command(this, &CValueSerializeProxy::Run)
{
}

CValueSerializeProxy::~CValueSerializeProxy() = default;

bool CValueSerializeProxy::Serialize(Serialization::IWriteDataHolder& holder) const
{
    // The slots are mutable so that this const call can fill them for Run.
    m_holder = &holder;
    m_result = false;
    m_sourceInvoker->InvokeSync(&m_command, 0);
    m_holder = nullptr;
    return m_result;
}

void CValueSerializeProxy::Run() { m_result = m_source->Serialize(*m_holder); }

CValueSerializableProxy::CValueSerializableProxy(Serialization::IValueSerializable* source,
                                                 System::IThreadInvoker* sourceInvoker)
    : m_reader(source, sourceInvoker), m_writer(source, sourceInvoker)
{
}

CValueSerializableProxy::~CValueSerializableProxy() = default;

}  // namespace Tarsk::DataModel
