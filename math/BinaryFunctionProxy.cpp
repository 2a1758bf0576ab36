/*
 * Keeps a replaceable surface behind one holder, which construction, reading and SetFunction fill
 * with the borrowed shared Average when no target is given, since evaluation dereferences it
 * unchecked.
 */
#include "math/BinaryFunctionProxy.h"

#include "core/TypeSerializer.h"
#include "math/OwnershipWithCloneTypeDeSerializer.h"
#include "math/TBinaryFunction.h"

namespace Tarsk::Math
{

CBinaryFunctionProxy::CBinaryFunctionProxy(const IBinaryFunction* function, bool owned)
{
    SetFunction(function, owned);
}

bool CBinaryFunctionProxy::Serialize(Serialization::IWriteDataStream& stream) const
{
    Serialization::CTypeSerializer writer(m_value.Get());
    return stream.WriteObject("value", writer);
}

IBinaryFunction* CBinaryFunctionProxy::Clone() const
{
    // The copy owns its cloned target even if this proxy only borrows its own.
    return new CBinaryFunctionProxy(m_value.Get()->Clone(), true);
}

bool CBinaryFunctionProxy::DeSerialize(const Serialization::IReadDataStream& stream)
{
    Serialization::TOwnershipWithCloneTypeDeSerializer<IBinaryFunction> reader(&m_value);
    if (stream.ReadObject("value", reader))
        return true;
    // An incremental stream may omit the value: no default is set and the read still succeeds.
    if (!stream.IsIncremental())
        m_value.Set(GetAverage(), false);
    return stream.IsIncremental();
}

void CBinaryFunctionProxy::SetFunction(const IBinaryFunction* function, bool owned)
{
    if (function)
        m_value.Set(function, owned);
    else
        m_value.Set(GetAverage(), false);
}

}  // namespace Tarsk::Math
