#pragma once
// Functions built from a list of functions: the chain fn(...f2(f1(x))) and the fold of a library operation
// over the values of the list. Entries may be null (skipped); one ownership flag covers every entry.

#include <cstdint>

#include "core/DynamicVector.h"
#include "core/Vector.h"
#include "math/Function.h"
#include "math/FunctionsLibrary.h"

namespace Tarsk::Math
{

template <class T>
class TNFunctionsAggregate : public virtual T, public virtual Containers::ICount
{
public:
    using CFunctions = Core::TDynamicVector<const T*, Core::CStepGrowthStrategy, Core::TEqualOperatorCopier<const T*>>;

    // Count null entries.
    TNFunctionsAggregate(int32_t count, bool owned);
    TNFunctionsAggregate& operator=(const TNFunctionsAggregate&) = delete;
    ~TNFunctionsAggregate() override;

    // "functions": "itemCount", then every entry as a typed object "item0", "item1", ... (null entries with
    // "isNull" true).
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    int32_t GetCount() const override { return m_functions.GetSize(); }
    // Entries from n on are freed (when owned); added entries are null.
    void SetCount(int32_t count) override;

    // A deep copy in the derived class, owned by the caller.
    virtual TNFunctionsAggregate* CreateCopy() const = 0;

    const T* GetFunction(int32_t index) const;
    // Replaces an entry; the new one is owned when the aggregate owns its entries (so an owning aggregate
    // must be given objects of its own, never shared instances). False for an index out of range.
    bool SetFunction(int32_t index, const T* function);
    bool IsOwned() const { return m_owned == 1; }

protected:
    // Deep copy: clones of every entry (null stays null), owned.
    TNFunctionsAggregate(const TNFunctionsAggregate& other);

    CFunctions m_functions;
    int32_t m_owned;  // 1: every non-null entry is owned; otherwise none is
};

extern template class TNFunctionsAggregate<IFunction>;

// fn(...f2(f1(x))): the first entry is applied first, so f(g(x)) is the composition [g, f]. An empty
// composition is the identity.
class CFunctionsComposition : public TNFunctionsAggregate<IFunction>
{
public:
    static constexpr const char* kTypeId = "{C6B18AB7-10C4-46c3-975E-91255060ECA9}";

    explicit CFunctionsComposition(int32_t count = 0, bool owned = false)
        : TNFunctionsAggregate<IFunction>(count, owned)
    {
    }
    CFunctionsComposition(const CFunctionsComposition& other) : TNFunctionsAggregate<IFunction>(other) {}

    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x) const override
    {
        const IFunction* const* entries = m_functions.GetData();
        const int32_t count = m_functions.GetSize();
        for (int32_t i = 0; i < count; ++i)
            if (entries[i])
                x = entries[i]->Evaluate(x);
        return x;
    }
    IFunction* Clone() const override { return CreateCopy(); }
    CFunctionsComposition* CreateCopy() const override { return new CFunctionsComposition(*this); }
};

template <BinaryLibraryFunction Op>
struct TFunctionsOperationTypeId;

template <>
struct TFunctionsOperationTypeId<&FunctionsLibrary::Sum>
{
    static constexpr const char* kTypeId = "{B8280134-87FF-44ae-809E-1B645160B214}";
};
template <>
struct TFunctionsOperationTypeId<&FunctionsLibrary::Difference>
{
    static constexpr const char* kTypeId = "{F95377FF-6828-4a2d-8CB9-2A63C47EA65D}";
};
template <>
struct TFunctionsOperationTypeId<&FunctionsLibrary::Product>
{
    static constexpr const char* kTypeId = "{3D5E106B-C306-476c-8817-24E755168A5C}";
};
template <>
struct TFunctionsOperationTypeId<&FunctionsLibrary::Division>
{
    static constexpr const char* kTypeId = "{41B8F3B2-540C-4c85-B874-FFA435C71129}";
};

// e1 Op e2 Op e3 ... from the left, over the values of the non-null entries at x (a null first entry
// counts as 0); no entries give 0.
template <BinaryLibraryFunction Op>
class TFunctionsOperation : public TNFunctionsAggregate<IFunction>
{
public:
    static constexpr const char* kTypeId = TFunctionsOperationTypeId<Op>::kTypeId;

    explicit TFunctionsOperation(bool owned = false) : TNFunctionsAggregate<IFunction>(0, owned) {}
    TFunctionsOperation(const TFunctionsOperation& other) : TNFunctionsAggregate<IFunction>(other) {}

    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x) const override
    {
        const IFunction* const* entries = m_functions.GetData();
        const int32_t count = m_functions.GetSize();
        if (count == 0)
            return 0.0;
        double acc = entries[0] ? entries[0]->Evaluate(x) : 0.0;
        for (int32_t i = 1; i < count; ++i)
            if (entries[i])
                acc = Op(acc, entries[i]->Evaluate(x));
        return acc;
    }
    IFunction* Clone() const override { return CreateCopy(); }
    TFunctionsOperation* CreateCopy() const override { return new TFunctionsOperation(*this); }
};

using CFunctionsSum = TFunctionsOperation<&FunctionsLibrary::Sum>;
using CFunctionsDifference = TFunctionsOperation<&FunctionsLibrary::Difference>;
using CFunctionsProduct = TFunctionsOperation<&FunctionsLibrary::Product>;
using CFunctionsDivision = TFunctionsOperation<&FunctionsLibrary::Division>;

}  // namespace Tarsk::Math
