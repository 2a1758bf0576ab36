/*
 * Builds, copies and streams a surface whose value is passed through a curve. Both parts sit in
 * holders that pair a pointer with an ownership flag, and evaluation uses them without a null
 * check, so construction and complete reads put in shared defaults.
 */
#include "math/BinaryFunctionComposition.h"

#include "core/TypeSerializer.h"
#include "math/OwnershipWithCloneTypeDeSerializer.h"
#include "math/TBinaryFunction.h"
#include "math/TFunction.h"

namespace Tarsk::Math
{

CBinaryFunctionComposition::CBinaryFunctionComposition()
    : m_function(GetIdentity(), false), m_binaryFunction(GetAverage(), false)
{
}

// The flag applies only to arguments that are given: with a null function and owned true, the
// shared Identity is still held as borrowed, so this object never frees it.
CBinaryFunctionComposition::CBinaryFunctionComposition(const IFunction* function,
                                                       const IBinaryFunction* binaryFunction, bool owned)
    : m_function(function ? function : GetIdentity(), function ? owned : false),
      m_binaryFunction(binaryFunction ? binaryFunction : GetAverage(), binaryFunction ? owned : false)
{
}

CBinaryFunctionComposition::~CBinaryFunctionComposition()
{
    m_binaryFunction.Set(nullptr, true);
    m_function.Set(nullptr, true);
}

bool CBinaryFunctionComposition::Serialize(Serialization::IWriteDataStream& stream) const
{
    Serialization::CTypeSerializer function(m_function.Get());
    Serialization::CTypeSerializer binaryFunction(m_binaryFunction.Get());
    bool ok = stream.WriteObject("function", function);
    // The write stands before "&& ok" so that the surface is still written after the function
    // failed.
    ok = stream.WriteObject("binaryFunction", binaryFunction) && ok;
    return ok;
}

IBinaryFunction* CBinaryFunctionComposition::Clone() const
{
    return new CBinaryFunctionComposition(m_function.Get()->Clone(), m_binaryFunction.Get()->Clone(), true);
}

bool CBinaryFunctionComposition::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    Serialization::TOwnershipWithCloneTypeDeSerializer<IFunction> functionReader(&m_function);
    const bool functionRead = stream.ReadObject("function", functionReader);
    if (!functionRead && !incremental)
        m_function.Set(GetIdentity(), false);

    Serialization::TOwnershipWithCloneTypeDeSerializer<IBinaryFunction> binaryReader(&m_binaryFunction);
    const bool binaryRead = stream.ReadObject("binaryFunction", binaryReader);
    if (!binaryRead && !incremental)
        m_binaryFunction.Set(GetAverage(), false);

    // With only "function" present, a complete stream resets the surface to Average and returns
    // false; an incremental one skips that reset and returns true.
    return (functionRead && binaryRead) || incremental;
}

}  // namespace Tarsk::Math
