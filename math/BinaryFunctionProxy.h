#pragma once
// A surface that forwards to a replaceable target: the named two-argument parameters of formulas.

#include "core/Ownership.h"
#include "math/Function.h"

namespace Tarsk::Math
{

class CBinaryFunctionProxy : public virtual IBinaryFunction
{
public:
    static constexpr const char* kTypeId = "{3F409A8F-20F5-4531-80DA-99441215C125}";

    // A null function forwards to the shared Average instance, borrowed.
    explicit CBinaryFunctionProxy(const IBinaryFunction* function = nullptr, bool owned = false);
    CBinaryFunctionProxy(const CBinaryFunctionProxy&) = delete;
    CBinaryFunctionProxy& operator=(const CBinaryFunctionProxy&) = delete;

    // "value": the target as a typed object.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x, double y) const override { return m_value.m_object->Evaluate(x, y); }
    IBinaryFunction* Clone() const override;
    // A missing or null target falls back to Average on a complete stream.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // Replaces the target; the previous one is freed when it was owned and differs. Null means Average.
    void SetFunction(const IBinaryFunction* function, bool owned);
    const IBinaryFunction* GetFunction() const { return m_value.Get(); }
    bool IsOwned() const { return m_value.IsOwned(); }

private:
    Core::TOwnershipWithClone<const IBinaryFunction> m_value;
};

}  // namespace Tarsk::Math
