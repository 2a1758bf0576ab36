/*
 * Builds, copies, saves and reads constants computed from other constants, either f(c) or h(c1,
 * c2). The composition keeps an ownership flag per operand, so a fallback can be borrowed while
 * the other operand is owned. The combination leaves storage, reading and freeing to its base and
 * supplies construction, cloning and the default operand.
 */
#include "math/ConstantComposition.h"

#include "core/TypeSerializer.h"
#include "math/OwnershipWithCloneTypeDeSerializer.h"
#include "math/TFunction.h"

namespace Tarsk::Math
{

CConstantComposition::CConstantComposition()
    : m_function(GetIdentity()->Clone(), true), m_constFunction(new CConstant(0.0), true)
{
}

CConstantComposition::CConstantComposition(const IFunction* function, const IConstant* constant, bool owned)
{
    // The fallback is borrowed whatever the flag says: with a null function and owned true, the
    // constant is owned but the shared Identity is not.
    if (function)
        m_function.Set(function, owned);
    else
        m_function.Set(GetIdentity(), false);
    if (constant)
        m_constFunction.Set(constant, owned);
    else
        m_constFunction.Set(CConstant::GetSharedZero(), false);
}

CConstantComposition::~CConstantComposition()
{
    m_constFunction.Set(nullptr, true);
    m_function.Set(nullptr, true);
}

bool CConstantComposition::Serialize(Serialization::IWriteDataStream& stream) const
{
    Serialization::CTypeSerializer function(m_function.Get());
    Serialization::CTypeSerializer constant(m_constFunction.Get());
    bool ok = stream.WriteObject("function", function);
    // The write stands before "&& ok", so a failed first member does not keep the second from
    // being written.
    ok = stream.WriteObject("constFunction", constant) && ok;
    return ok;
}

IConstant* CConstantComposition::Clone() const
{
    return new CConstantComposition(m_function.Get()->Clone(), m_constFunction.Get()->Clone(), true);
}

bool CConstantComposition::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    Serialization::TOwnershipWithCloneTypeDeSerializer<IFunction> functionReader(&m_function);
    const bool functionRead = stream.ReadObject("function", functionReader);
    if (!functionRead && !incremental)
        m_function.Set(GetIdentity(), false);

    Serialization::TOwnershipWithCloneTypeDeSerializer<IConstant> constantReader(&m_constFunction);
    // Read even when the function failed, so that one bad member does not cost the other its
    // stored value.
    const bool constantRead = stream.ReadObject("constFunction", constantReader);
    if (!constantRead && !incremental)
        m_constFunction.Set(new CConstant(0.0), true);

    return functionRead && constantRead;
}

CConstantsCombination::CConstantsCombination()
    : TNFunctionsCombination<IConstant>(new CConstant(0.0), new CConstant(0.0), GetAverage()->Clone(), true)
{
}

CConstantsCombination::CConstantsCombination(const IConstant* constant1, const IConstant* constant2,
                                             const IBinaryFunction* combineFunction, bool owned)
    : TNFunctionsCombination<IConstant>(constant1, constant2, combineFunction, owned)
{
}

IConstant* CConstantsCombination::Clone() const
{
    // One flag covers all three operands, so each must be a clone; a borrowed pointer among them
    // would be deleted by the base destructor.
    return new CConstantsCombination(m_func1->Clone(), m_func2->Clone(), m_combineFunction->Clone(), true);
}

IConstant* CConstantsCombination::CreateDefaultFunction() const
{
    return new CConstant(0.0);
}

}  // namespace Tarsk::Math
