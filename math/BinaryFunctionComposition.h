#pragma once
// f(g(x, y)): a curve applied to the value of a surface.

#include "core/Ownership.h"
#include "math/Function.h"

namespace Tarsk::Math
{

class CBinaryFunctionComposition : public virtual IBinaryFunction
{
public:
    static constexpr const char* kTypeId = "{D9BEEC6F-C530-46c7-A19C-FF009E5E2C26}";

    // Borrows the shared Identity over the shared Average.
    CBinaryFunctionComposition();
    // Both holders take the same flag; a null function means Identity and a null surface Average.
    CBinaryFunctionComposition(const IFunction* function, const IBinaryFunction* binaryFunction, bool owned);
    CBinaryFunctionComposition(const CBinaryFunctionComposition&) = delete;
    CBinaryFunctionComposition& operator=(const CBinaryFunctionComposition&) = delete;
    ~CBinaryFunctionComposition() override;

    // "function", then "binaryFunction", as typed objects.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x, double y) const override
    {
        return m_function.m_object->Evaluate(m_binaryFunction.m_object->Evaluate(x, y));
    }
    IBinaryFunction* Clone() const override;
    // A missing or null member becomes Identity or Average on a complete stream.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    const IFunction* GetFunction() const { return m_function.Get(); }
    const IBinaryFunction* GetBinaryFunction() const { return m_binaryFunction.Get(); }

private:
    Core::TOwnershipWithClone<const IFunction> m_function;
    Core::TOwnershipWithClone<const IBinaryFunction> m_binaryFunction;
};

}  // namespace Tarsk::Math
