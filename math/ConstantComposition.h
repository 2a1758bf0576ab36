#pragma once
// Composite constants: a function applied to a constant, f(c), and two constants combined by a function of
// two variables, h(c1, c2). Formulas without variables are built of them.

#include "core/Ownership.h"
#include "math/FunctionsCombination.h"

namespace Tarsk::Math
{

class CConstantComposition : public virtual IConstant
{
public:
    static constexpr const char* kTypeId = "{83F37E7C-0ABF-4083-9F35-DD6310CC0951}";

    // Owns a new Identity and a new zero constant.
    CConstantComposition();
    // Both holders take the same flag; a null function means Identity and a null constant 0.
    CConstantComposition(const IFunction* function, const IConstant* constant, bool owned);
    CConstantComposition(const CConstantComposition&) = delete;
    CConstantComposition& operator=(const CConstantComposition&) = delete;
    ~CConstantComposition() override;

    // "function", then "constFunction", as typed objects.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate() const override { return m_function.m_object->Evaluate(m_constFunction.m_object->Evaluate()); }
    IConstant* Clone() const override;
    // True only when both members were read, also on an incremental stream; on a complete stream a missing
    // member becomes Identity or a zero constant.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    const IFunction* GetFunction() const { return m_function.Get(); }
    const IConstant* GetConstant() const { return m_constFunction.Get(); }

private:
    Core::TOwnershipWithClone<const IFunction> m_function;
    Core::TOwnershipWithClone<const IConstant> m_constFunction;
};

// h(c1, c2).
class CConstantsCombination : public TNFunctionsCombination<IConstant>
{
public:
    static constexpr const char* kTypeId = "{5145420A-1DCF-449e-8AC4-0006CF96D0F2}";

    // Owns two new zero constants and a new Average.
    CConstantsCombination();
    CConstantsCombination(const IConstant* constant1, const IConstant* constant2,
                          const IBinaryFunction* combineFunction, bool owned);

    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate() const override
    {
        const double a = m_func1->Evaluate();
        const double b = m_func2->Evaluate();
        return m_combineFunction->Evaluate(a, b);
    }
    IConstant* Clone() const override;
    // A new zero constant.
    IConstant* CreateDefaultFunction() const override;
};

}  // namespace Tarsk::Math
