#pragma once
// The stored state of a hosted VST 2.4 plug-in kept in memory while its plug-in is missing, so that it is
// written back unchanged and applied once the plug-in loads.

#include "core/DataStream.h"
#include "core/MemDataObject.h"

namespace Tarsk::Audio::VSTHost
{

class CVSTStateData : public virtual Serialization::ISerializable
{
public:
    // Most "p" values and largest chunk taken from a stored state.
    static constexpr int32_t kMaxParams = 65536;
    static constexpr uint64_t kMaxChunkSize = uint64_t(1) << 30;

    CVSTStateData() = default;
    CVSTStateData(const CVSTStateData& other) = default;
    CVSTStateData& operator=(const CVSTStateData& other) = default;

    // Writes every kept value.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Keeps the values of a plug-in state; false when "version", "bypassed" or "uniqueID" (and from
    // version 2 on, the program number and name) are missing, unless the reader is incremental.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    const Serialization::CMemDataObject& GetValues() const { return m_values; }

private:
    Serialization::CMemDataObject m_values;
    int32_t m_version = 0;
};

}  // namespace Tarsk::Audio::VSTHost
