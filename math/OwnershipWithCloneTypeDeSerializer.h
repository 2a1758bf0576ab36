#pragma once
// Reader of a function-valued member kept in a TOwnershipWithClone holder. The owner builds one on the
// stack per holder and runs it through ReadObject on the member's name.
//
// An owned object is read in place when the stored type is its own; a borrowed object (a shared instance)
// is never changed: it is replaced by a new object of the stored type, or, on an incremental stream that
// stores no type, by a clone that takes the stored values. A stored null is a failed read, since a member
// always holds an object; on failure the holder is untouched and the result is the stream's incremental
// flag, so that the owner installs its default operand on a complete stream.

#include "core/DataStream.h"
#include "core/Ownership.h"
#include "core/TypeSerializer.h"

namespace Tarsk::Serialization
{

template <class TInterface>
class TOwnershipWithCloneTypeDeSerializer : public virtual IDeSerialize
{
public:
    using Holder = Core::TOwnershipWithClone<const TInterface>;

    explicit TOwnershipWithCloneTypeDeSerializer(Holder* holder) : m_holder(holder) {}

    bool DeSerialize(const IReadDataStream& stream) override
    {
        if (!m_holder)
            return false;
        const TInterface* held = m_holder->Get();

        // Objects created for the holder are never const; only borrowed ones may be.
        TInterface* working = nullptr;
        if (held && m_holder->IsOwned())
            working = const_cast<TInterface*>(held);
        else if (stream.IsIncremental() && held && !HasStoredType(stream))
            working = held->Clone();

        TInterface* result = working;
        TRuntimeDeSerializer<TInterface> reader(&result, nullptr);
        const bool read = reader.DeSerialize(stream);

        if (read && result)
        {
            if (working && working != held && working != result)
                delete working;
            m_holder->Set(result, true);
            return true;
        }

        if (result && result != working && result != held)
            delete result;
        if (working && working != held)
            delete working;
        return stream.IsIncremental();
    }

private:
    static bool HasStoredType(const IReadDataStream& stream)
    {
        bool isNull = false;
        stream.ReadBool("isNull", isNull);
        char* type = nullptr;
        const bool present = stream.ReadString("type", type);
        delete[] type;
        return present;
    }

    Holder* m_holder;
};

}  // namespace Tarsk::Serialization
