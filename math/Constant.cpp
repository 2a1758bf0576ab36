/*
 * Saves and restores constants of no, one and two variables under the same "value" key, with one
 * helper deciding for all three what a missing number means.
 */
#include "math/Constant.h"

#include "core/NeverDestroyed.h"

namespace Tarsk::Math
{

namespace
{

const char* const kValueKey = "value";

bool ReadValue(const Serialization::IReadDataStream& stream, double& value)
{
    if (stream.ReadDouble(kValueKey, value))
        return true;
    if (!stream.IsIncremental())
        value = 0.0;
    // On an incremental stream a missing key means "unchanged" and counts as success; false comes
    // back only from a complete stream without the number.
    return stream.IsIncremental();
}

}  // namespace

bool CConstant::Serialize(Serialization::IWriteDataStream& stream) const
{
    return stream.WriteDouble(kValueKey, m_value);
}

bool CConstant::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return ReadValue(stream, m_value);
}

const IConstant* CConstant::GetSharedZero()
{
    // Initialized once, at the first call, even when several threads arrive together.
    static const Core::TNeverDestroyed<CConstant> zero(0.0);
    return &zero.Get();
}

bool CConstantFunction::Serialize(Serialization::IWriteDataStream& stream) const
{
    return stream.WriteDouble(kValueKey, m_value);
}

bool CConstantFunction::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return ReadValue(stream, m_value);
}

bool CConstantBinaryFunction::Serialize(Serialization::IWriteDataStream& stream) const
{
    return stream.WriteDouble(kValueKey, m_value);
}

bool CConstantBinaryFunction::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return ReadValue(stream, m_value);
}

}  // namespace Tarsk::Math
