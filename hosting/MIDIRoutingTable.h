#pragma once
// Which MIDI ports of the hosting plug-in feed which hosted plug-ins, and which hosted plug-ins feed which
// output ports, per channel. The value of a custom property, saved with the skin's state and edited by copy
// and assignment on the user-interface thread.

#include <cstdint>
#include <vector>

#include "core/DataStream.h"
#include "datamodel/DynamicPropertyValue.h"

namespace Tarsk::Audio::PluginHost
{

class CMIDIRoutingTable : public virtual DataModel::Objects::IDynamicPropertyValue
{
public:
    static constexpr const char* kTypeId = "{8AEA2701-2745-4DF5-A676-A38410DC2723}";
    static constexpr const char* kTypeName = "CMIDIRoutingTable";

    // Kinds of the two ends.
    static constexpr int32_t kHostPort = 0;
    static constexpr int32_t kHostedPlugin = 1;
    // Channel 0 routes every channel.
    static constexpr int32_t kAllChannels = 0;

    // One route. Ports are indexes into the hosting plug-in's MIDI input (or output) ports; plug-ins are
    // the hosted plug-ins' input indexes. In a pattern for RemoveConnections, -1 (and channel 0) match
    // anything.
    struct MIDIConnection : public virtual Serialization::ISerializable
    {
        MIDIConnection() = default;
        MIDIConnection(int32_t sourceType, int32_t sourceIndex, int32_t destinationType, int32_t destinationIndex,
                       int32_t channel);
        MIDIConnection(const MIDIConnection& other);
        MIDIConnection& operator=(const MIDIConnection& other);

        bool operator==(const MIDIConnection& other) const;
        bool operator!=(const MIDIConnection& other) const { return !(*this == other); }
        // By source kind, source index, destination kind, destination index, then channel.
        bool operator<(const MIDIConnection& other) const;
        bool HasSameEnds(const MIDIConnection& other) const;

        bool Serialize(Serialization::IWriteDataStream& stream) const override;
        // True when all five were read, else the stream's incremental flag.
        bool DeSerialize(const Serialization::IReadDataStream& stream) override;

        int32_t sourceType = -1;
        int32_t sourceIndex = -1;
        int32_t destinationType = -1;
        int32_t destinationIndex = -1;
        int32_t channel = kAllChannels;
    };
    using CConnections = std::vector<MIDIConnection>;

    CMIDIRoutingTable() = default;
    CMIDIRoutingTable(const CMIDIRoutingTable& other) = default;
    ~CMIDIRoutingTable() override;

    // The table for its class id only.
    void* GetInterface(const char* interfaceId) override;
    const void* GetConstInterface(const char* interfaceId) const override;
    IDynamicPropertyValue* Clone() const override;
    // True for another table with the same connections in the same order.
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    const char* GetTypeId() const override { return kTypeId; }
    // "connections": "cCount", then "c0", "c1" ... Always answers true.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Reads what is really stored (never more connections than the stream holds, whatever its count
    // says), then sorts. True when "connections" was read, else the stream's incremental flag.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // False, with nothing changed, for a negative field or a connection already present. A route on all
    // channels and routes on single channels between the same two ends replace each other.
    bool AddConnection(const MIDIConnection& connection);
    // Removes every connection that matches the pattern; true when any was removed.
    bool RemoveConnections(const MIDIConnection& pattern);

    const CConnections& GetConnections() const { return m_connections; }

private:
    void Sort();

    CConnections m_connections;
};

}  // namespace Tarsk::Audio::PluginHost
