#pragma once
// h(f(x, y), g(x, y)): two surfaces combined by a third.

#include "math/FunctionsCombination.h"

namespace Tarsk::Math
{

class CBinaryFunctionsCombination : public TNFunctionsCombination<IBinaryFunction>
{
public:
    static constexpr const char* kTypeId = "{A8FBFEF4-0FFE-41a6-83AC-D8B94B84AABF}";

    // Borrows the shared Average instance three times.
    CBinaryFunctionsCombination();
    CBinaryFunctionsCombination(const IBinaryFunction* func1, const IBinaryFunction* func2,
                                const IBinaryFunction* combineFunction, bool owned);

    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x, double y) const override
    {
        const double a = m_func1->Evaluate(x, y);
        const double b = m_func2->Evaluate(x, y);
        return m_combineFunction->Evaluate(a, b);
    }
    IBinaryFunction* Clone() const override;
    // A new Average.
    IBinaryFunction* CreateDefaultFunction() const override;
};

}  // namespace Tarsk::Math
