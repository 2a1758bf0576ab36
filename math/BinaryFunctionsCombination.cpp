/*
 * Supplies the two-argument version of the combination template with its defaults, borrowing
 * Average for both operands and the combining surface.
 */
#include "math/BinaryFunctionsCombination.h"

namespace Tarsk::Math
{

CBinaryFunctionsCombination::CBinaryFunctionsCombination()
    : TNFunctionsCombination<IBinaryFunction>(GetAverage(), GetAverage(), GetAverage(), false)
{
}

CBinaryFunctionsCombination::CBinaryFunctionsCombination(const IBinaryFunction* func1, const IBinaryFunction* func2,
                                                         const IBinaryFunction* combineFunction, bool owned)
    : TNFunctionsCombination<IBinaryFunction>(func1, func2, combineFunction, owned)
{
}

IBinaryFunction* CBinaryFunctionsCombination::Clone() const
{
    // The new object owns all three clones, hence true, whatever the ownership here.
    return new CBinaryFunctionsCombination(m_func1->Clone(), m_func2->Clone(), m_combineFunction->Clone(), true);
}

IBinaryFunction* CBinaryFunctionsCombination::CreateDefaultFunction() const
{
    // A clone, unlike the borrowed instance in the default constructor.
    return GetAverage()->Clone();
}

}  // namespace Tarsk::Math
