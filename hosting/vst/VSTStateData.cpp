// The kept state of a missing hosted VST 2.4 plug-in (see VSTStateData.h).

#include "hosting/vst/VSTStateData.h"

#include <string>
#include <vector>

namespace Tarsk::Audio::VSTHost
{

bool CVSTStateData::Serialize(Serialization::IWriteDataStream& stream) const
{
    return m_values.WriteAllTo(stream);
}

// Each value read is copied into m_values; one not found is dropped through missing, and the
// results are combined into the return value at the end.
bool CVSTStateData::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    // An incremental reader may carry only part of the state, so what it lacks stays as kept
    // before. With a full reader the old value is removed, so that Serialize does not write back a
    // stale one.
    auto missing = [&](const char* key) {
        if (!incremental)
            m_values.RemoveValue(key);
        return false;
    };

    int32_t version = 0;
    bool hasVersion = stream.ReadInt("version", version);
    if (hasVersion)
    {
        m_version = version;
        m_values.WriteInt("version", version);
    }
    else
        missing("version");
    // The version read now comes first, then the one kept from an earlier call. With neither, 2
    // makes the program number and name required.
    const int32_t usedVersion = hasVersion ? version : (m_version != 0 ? m_version : 2);

    bool bypassed = false;
    const bool hasBypassed = stream.ReadBool("bypassed", bypassed) ? m_values.WriteBool("bypassed", bypassed)
                                                                   : missing("bypassed");
    int32_t uniqueID = 0;
    const bool hasID = stream.ReadInt("uniqueID", uniqueID) ? m_values.WriteInt("uniqueID", uniqueID)
                                                            : missing("uniqueID");

    bool hasChunk = false;
    uint64_t length = 0;
    // The first call has no buffer and only asks for the length, which is held to the limit before
    // anything is allocated.
    stream.ReadDataIntoBuffer("chunk", nullptr, length);
    if (length <= kMaxChunkSize)
    {
        // One byte more than the length keeps the buffer from being empty when the length is 0.
        std::vector<char> chunk(size_t(length) + 1, '\0');
        uint64_t read = length;
        hasChunk = stream.ReadDataIntoBuffer("chunk", chunk.data(), read) && read == length;
        if (hasChunk)
            m_values.WriteData("chunk", chunk.data(), length);
    }
    if (!hasChunk)
        missing("chunk");

    bool complete = hasVersion && hasBypassed && hasID;
    if (usedVersion > 1)
    {
        int32_t program = 0;
        const bool hasProgram = stream.ReadInt("programNumber", program)
                                    ? m_values.WriteInt("programNumber", program)
                                    : missing("programNumber");
        char* name = nullptr;
        const bool hasName = stream.ReadString("programName", name) && name
                                 ? m_values.WriteString("programName", name)
                                 : missing("programName");
        delete[] name;
        complete = complete && hasProgram && hasName;
    }
    if (!hasChunk)
    {
        for (int32_t i = 0; i < kMaxParams; ++i)
        {
            const std::string key = "p" + std::to_string(i);
            double value = 0.0;
            // The first absent key ends the run: with p0 to p2 stored, p3 is not found and the
            // loop stops.
            if (!stream.ReadDouble(key.c_str(), value))
            {
                missing(key.c_str());
                break;
            }
            m_values.WriteDouble(key.c_str(), value);
        }
    }
    return complete || incremental;
}

}  // namespace Tarsk::Audio::VSTHost
