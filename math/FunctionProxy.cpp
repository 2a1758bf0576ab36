/*
 * Forwards a curve to a target that can be replaced or reloaded, and puts the shared Identity in
 * its place when none is given, so that evaluation needs no null check.
 */
#include "math/FunctionProxy.h"

#include "core/TypeSerializer.h"
#include "math/OwnershipWithCloneTypeDeSerializer.h"
#include "math/TFunction.h"

namespace Tarsk::Math
{

CFunctionProxy::CFunctionProxy(const IFunction* function, bool owned)
{
    SetFunction(function, owned);
}

bool CFunctionProxy::Serialize(Serialization::IWriteDataStream& stream) const
{
    Serialization::CTypeSerializer writer(m_target.Get());
    return stream.WriteObject("value", writer);
}

IFunction* CFunctionProxy::Clone() const
{
    return new CFunctionProxy(m_target.Get()->Clone(), true);
}

bool CFunctionProxy::DeSerialize(const Serialization::IReadDataStream& stream)
{
    Serialization::TOwnershipWithCloneTypeDeSerializer<IFunction> reader(&m_target);
    if (stream.ReadObject("value", reader))
        return true;
    // An incremental stream without a target keeps the current one and still reports success.
    if (!stream.IsIncremental())
        m_target.Set(GetIdentity(), false);
    return stream.IsIncremental();
}

void CFunctionProxy::SetFunction(const IFunction* function, bool owned)
{
    // For null the owned flag is ignored, since a proxy must not free the shared Identity.
    if (function)
        m_target.Set(function, owned);
    else
        m_target.Set(GetIdentity(), false);
}

}  // namespace Tarsk::Math
