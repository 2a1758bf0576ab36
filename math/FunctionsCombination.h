#pragma once
// h(f, g): two functions of the same kind whose values are combined by a function of two variables. The
// template is shared by curves (CFunctionsCombination), surfaces (CBinaryFunctionsCombination) and
// constants (CConstantsCombination); one ownership flag covers all three operands.

#include <cstdint>
#include <type_traits>

#include "core/TypeSerializer.h"
#include "math/Constant.h"
#include "math/Function.h"
#include "math/TBinaryFunction.h"
#include "math/TFunction.h"

namespace Tarsk::Math
{

template <class T>
class TNFunctionsCombination : public virtual T
{
public:
    // Stores the three pointers with one ownership flag. A null operand is replaced by the kind's default
    // (Identity, Average or a zero constant), so that evaluation never meets a null.
    TNFunctionsCombination(const T* func1, const T* func2, const IBinaryFunction* combineFunction, bool owned)
        : m_func1(func1 ? func1 : DefaultOperand(owned)),
          m_func2(func2 ? func2 : DefaultOperand(owned)),
          m_combineFunction(combineFunction ? combineFunction : DefaultCombineFunction(owned)),
          m_owned(owned ? 1 : 0)
    {
    }

    TNFunctionsCombination(const TNFunctionsCombination&) = delete;
    TNFunctionsCombination& operator=(const TNFunctionsCombination&) = delete;

    ~TNFunctionsCombination() override
    {
        if (m_owned == 1)
        {
            delete m_func1;
            delete m_func2;
            delete m_combineFunction;
        }
    }

    // "func1", "func2", "combineFunction" as typed objects; every key is written even after a failure.
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        bool ok = WriteTyped(stream, "func1", m_func1);
        ok = WriteTyped(stream, "func2", m_func2) && ok;
        ok = WriteTyped(stream, "combineFunction", m_combineFunction) && ok;
        return ok;
    }

    // Missing or null operands get their defaults on a complete stream and are kept on an incremental one.
    // Borrowed operands are cloned before an incremental read, so shared instances are never changed; after
    // the read the combination owns all three.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        const bool incremental = stream.IsIncremental();
        if (m_owned != 1 && incremental)
        {
            m_func1 = m_func1->Clone();
            m_func2 = m_func2->Clone();
            m_combineFunction = m_combineFunction->Clone();
            m_owned = 1;
        }

        // Owned operands are read in place when the stored type matches; they were created non-const.
        T* w1 = m_owned == 1 ? const_cast<T*>(m_func1) : nullptr;
        T* w2 = m_owned == 1 ? const_cast<T*>(m_func2) : nullptr;
        IBinaryFunction* wc = m_owned == 1 ? const_cast<IBinaryFunction*>(m_combineFunction) : nullptr;

        // After a failed read a working pointer is null or the current operand, never a new object.
        const bool read1 = ReadTyped(stream, "func1", w1);
        if (!read1 && !incremental)
            w1 = CreateDefaultFunction();
        const bool read2 = ReadTyped(stream, "func2", w2);
        if (!read2 && !incremental)
            w2 = CreateDefaultFunction();
        const bool readCombine = ReadTyped(stream, "combineFunction", wc);
        if (!readCombine && !incremental)
            wc = GetAverage()->Clone();

        Replace(m_func1, w1);
        Replace(m_func2, w2);
        Replace(m_combineFunction, wc);
        m_owned = 1;
        return (read1 && read2 && readCombine) || incremental;
    }

    // The default for func1 and func2 after a failed read; owned by the caller.
    virtual T* CreateDefaultFunction() const = 0;

    const T* GetFunc1() const { return m_func1; }
    const T* GetFunc2() const { return m_func2; }
    const IBinaryFunction* GetCombineFunction() const { return m_combineFunction; }
    bool IsOwned() const { return m_owned == 1; }

protected:
    template <class U>
    static bool WriteTyped(Serialization::IWriteDataStream& stream, const char* name, const U* object)
    {
        Serialization::CTypeSerializer writer(object);
        return stream.WriteObject(name, writer);
    }

    // A stored null yields no object and counts as a failed read.
    template <class U>
    static bool ReadTyped(const Serialization::IReadDataStream& stream, const char* name, U*& target)
    {
        Serialization::TRuntimeDeSerializer<U> reader(&target, nullptr);
        return stream.ReadObject(name, reader) && target != nullptr;
    }

    template <class U>
    void Replace(const U*& field, U* working)
    {
        if (!working || working == field)
            return;
        if (m_owned == 1)
            delete field;
        field = working;
    }

    static const T* DefaultOperand(bool owned)
    {
        const T* shared;
        if constexpr (std::is_same_v<T, IFunction>)
            shared = GetIdentity();
        else if constexpr (std::is_same_v<T, IBinaryFunction>)
            shared = GetAverage();
        else
            shared = CConstant::GetSharedZero();
        return owned ? shared->Clone() : shared;
    }

    static const IBinaryFunction* DefaultCombineFunction(bool owned)
    {
        return owned ? GetAverage()->Clone() : GetAverage();
    }

    const T* m_func1;
    const T* m_func2;
    const IBinaryFunction* m_combineFunction;
    int32_t m_owned;  // 1: all three are owned; otherwise none is
};

// h(f(x), g(x)).
class CFunctionsCombination : public TNFunctionsCombination<IFunction>
{
public:
    static constexpr const char* kTypeId = "{FA439331-DF20-4e00-8922-1FEEE83F9B39}";

    // Borrows the shared Identity, Identity and Average instances.
    CFunctionsCombination();
    CFunctionsCombination(const IFunction* func1, const IFunction* func2, const IBinaryFunction* combineFunction,
                          bool owned);

    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x) const override
    {
        const double a = m_func1->Evaluate(x);
        const double b = m_func2->Evaluate(x);
        return m_combineFunction->Evaluate(a, b);
    }
    IFunction* Clone() const override;
    IFunction* CreateDefaultFunction() const override;
};

}  // namespace Tarsk::Math
