/*
 * Gives the curve form of h(f, g) its constructors, deep copy and default operand; storage,
 * reading and freeing come from the base template.
 */
#include "math/FunctionsCombination.h"

namespace Tarsk::Math
{

CFunctionsCombination::CFunctionsCombination()
    : TNFunctionsCombination<IFunction>(GetIdentity(), GetIdentity(), GetAverage(), false)
{
}

CFunctionsCombination::CFunctionsCombination(const IFunction* func1, const IFunction* func2,
                                             const IBinaryFunction* combineFunction, bool owned)
    : TNFunctionsCombination<IFunction>(func1, func2, combineFunction, owned)
{
}

IFunction* CFunctionsCombination::Clone() const
{
    return new CFunctionsCombination(m_func1->Clone(), m_func2->Clone(), m_combineFunction->Clone(), true);
}

IFunction* CFunctionsCombination::CreateDefaultFunction() const
{
    // A clone rather than the shared instance, because the combination owns the result and later
    // deletes it.
    return GetIdentity()->Clone();
}

}  // namespace Tarsk::Math
