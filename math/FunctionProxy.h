#pragma once
// A curve that forwards to a replaceable target: the named function parameters of formulas.

#include "core/Ownership.h"
#include "math/Function.h"

namespace Tarsk::Math
{

class CFunctionProxy : public virtual IFunction
{
public:
    static constexpr const char* kTypeId = "{709DCE8B-8C2B-44c4-AF00-EF02D7F53121}";

    // A null function forwards to the shared Identity instance, borrowed.
    explicit CFunctionProxy(const IFunction* function = nullptr, bool owned = false);
    CFunctionProxy(const CFunctionProxy&) = delete;
    CFunctionProxy& operator=(const CFunctionProxy&) = delete;

    // "value": the target as a typed object.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x) const override { return m_target.m_object->Evaluate(x); }
    IFunction* Clone() const override;
    // A missing or null target falls back to Identity on a complete stream.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // Replaces the target; the previous one is freed when it was owned and differs. Null means Identity.
    void SetFunction(const IFunction* function, bool owned);
    const IFunction* GetFunction() const { return m_target.Get(); }
    bool IsOwned() const { return m_target.IsOwned(); }

private:
    Core::TOwnershipWithClone<const IFunction> m_target;
};

}  // namespace Tarsk::Math
