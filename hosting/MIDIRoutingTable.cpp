/*
 * Keeps a list of MIDI routes in one fixed order and turns it into its stored form and back.
 * AddConnection refuses bad or repeated routes, drops those the new route supersedes, appends it
 * and sorts; RemoveConnections filters by a pattern and leaves the order of the rest alone.
 * Because AddConnection and DeSerialize both end in Sort, IsEqual can compare two tables element
 * by element. Two small adapters hand the list to the stream as a nested object, in which a route
 * stores its own five fields.
 */
#include "hosting/MIDIRoutingTable.h"

#include <algorithm>
#include <tuple>

#include "core/CStringFunctions.h"
#include "core/StdContainerSerializer.h"

namespace Tarsk::Audio::PluginHost
{

namespace
{

// Both names are keys of the saved form, shared by the writer and the reader below; a changed name
// would no longer find what was saved under the old one.
constexpr const char* kConnectionsName = "connections";
constexpr const char* kItemName = "c";

// The list inside "connections".
class CConnectionsWriter : public virtual Serialization::ISerialize
{
public:
    // Holds a reference, not a copy, so the adapter must not outlive the table's list; Serialize
    // uses it as a temporary within one call.
    explicit CConnectionsWriter(const CMIDIRoutingTable::CConnections& connections) : m_connections(connections) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        Serialization::TStdContainerSerializer<CMIDIRoutingTable::CConnections> list(&m_connections, kItemName);
        return list.Serialize(stream);
    }

private:
    const CMIDIRoutingTable::CConnections& m_connections;
};

class CConnectionsReader : public virtual Serialization::IDeSerialize
{
public:
    // Fills the table's own list in place, so whatever was read before a failure stays in it.
    explicit CConnectionsReader(CMIDIRoutingTable::CConnections& connections) : m_connections(connections) {}
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        Serialization::TStdContainerDeSerializer<CMIDIRoutingTable::MIDIConnection, CMIDIRoutingTable::CConnections>
            list(&m_connections, kItemName);
        return list.DeSerialize(stream);
    }

private:
    CMIDIRoutingTable::CConnections& m_connections;
};

// The wildcard counts on the pattern side alone: with wildcard 0, pattern 0 matches channel 3, but
// pattern 3 does not match a stored channel 0.
bool Matches(int32_t pattern, int32_t value, int32_t wildcard)
{
    return pattern == wildcard || pattern == value;
}

}  // namespace

CMIDIRoutingTable::MIDIConnection::MIDIConnection(int32_t sourceType_, int32_t sourceIndex_, int32_t destinationType_,
                                                  int32_t destinationIndex_, int32_t channel_)
    : sourceType(sourceType_),
      sourceIndex(sourceIndex_),
      destinationType(destinationType_),
      destinationIndex(destinationIndex_),
      channel(channel_)
{
}

// A copy constructor written by hand has to name its bases or they are default-built; here they
// are default-built on purpose and the five fields carry the whole value.
CMIDIRoutingTable::MIDIConnection::MIDIConnection(const MIDIConnection& other)
    : Serialization::ISerialize(),
      Serialization::IDeSerialize(),
      Serialization::ISerializable(),
      sourceType(other.sourceType),
      sourceIndex(other.sourceIndex),
      destinationType(other.destinationType),
      destinationIndex(other.destinationIndex),
      channel(other.channel)
{
}

CMIDIRoutingTable::MIDIConnection& CMIDIRoutingTable::MIDIConnection::operator=(const MIDIConnection& other)
{
    sourceType = other.sourceType;
    sourceIndex = other.sourceIndex;
    destinationType = other.destinationType;
    destinationIndex = other.destinationIndex;
    channel = other.channel;
    return *this;
}

bool CMIDIRoutingTable::MIDIConnection::operator==(const MIDIConnection& other) const
{
    return HasSameEnds(other) && channel == other.channel;
}

// Compares the same five fields as operator==, so two routes of which neither is less are equal. A
// field added to one must be added to the other.
bool CMIDIRoutingTable::MIDIConnection::operator<(const MIDIConnection& other) const
{
    return std::tie(sourceType, sourceIndex, destinationType, destinationIndex, channel) <
           std::tie(other.sourceType, other.sourceIndex, other.destinationType, other.destinationIndex, other.channel);
}

bool CMIDIRoutingTable::MIDIConnection::HasSameEnds(const MIDIConnection& other) const
{
    return sourceType == other.sourceType && sourceIndex == other.sourceIndex &&
           destinationType == other.destinationType && destinationIndex == other.destinationIndex;
}

bool CMIDIRoutingTable::MIDIConnection::Serialize(Serialization::IWriteDataStream& stream) const
{
    bool result = stream.WriteInt("sourceType", sourceType);
    // The call stands left of && so that it runs even after an earlier failure; swapped, one
    // failed write would skip the remaining fields.
    result = stream.WriteInt("sourceIndex", sourceIndex) && result;
    result = stream.WriteInt("destinationType", destinationType) && result;
    result = stream.WriteInt("destinationIndex", destinationIndex) && result;
    result = stream.WriteInt("channel", channel) && result;
    return result;
}

bool CMIDIRoutingTable::MIDIConnection::DeSerialize(const Serialization::IReadDataStream& stream)
{
    bool result = stream.ReadInt("sourceType", sourceType);
    // As in Serialize, a field that fails does not keep the later ones from being read.
    result = stream.ReadInt("sourceIndex", sourceIndex) && result;
    result = stream.ReadInt("destinationType", destinationType) && result;
    result = stream.ReadInt("destinationIndex", destinationIndex) && result;
    result = stream.ReadInt("channel", channel) && result;
    return result || stream.IsIncremental();
}

CMIDIRoutingTable::~CMIDIRoutingTable() = default;

void* CMIDIRoutingTable::GetInterface(const char* interfaceId)
{
    return Core::StringsEqual(interfaceId, kTypeId) ? this : nullptr;
}

const void* CMIDIRoutingTable::GetConstInterface(const char* interfaceId) const
{
    // The address given out is that of the CMIDIRoutingTable itself, not of a base. IsEqual relies
    // on this when it casts the untyped pointer back.
    return Core::StringsEqual(interfaceId, kTypeId) ? this : nullptr;
}

DataModel::Objects::IDynamicPropertyValue* CMIDIRoutingTable::Clone() const { return new CMIDIRoutingTable(*this); }

bool CMIDIRoutingTable::IsEqual(const IDynamicPropertyValue& other) const
{
    // A value of another class answers null for this id and so compares unequal, without any need
    // for run-time type information.
    const auto* table = static_cast<const CMIDIRoutingTable*>(other.GetConstInterface(kTypeId));
    return table && table->m_connections == m_connections;
}

bool CMIDIRoutingTable::Serialize(Serialization::IWriteDataStream& stream) const
{
    stream.WriteObject(kConnectionsName, CConnectionsWriter(m_connections));
    return true;
}

bool CMIDIRoutingTable::DeSerialize(const Serialization::IReadDataStream& stream)
{
    CConnectionsReader reader(m_connections);
    const bool read = stream.ReadObject(kConnectionsName, reader);
    // Runs even after a failed read, since the reader may already have changed the list, and the
    // stored order need not be the sorted one.
    Sort();
    return read || stream.IsIncremental();
}

bool CMIDIRoutingTable::AddConnection(const MIDIConnection& connection)
{
    if (connection.sourceType < 0 || connection.sourceIndex < 0 || connection.destinationType < 0 ||
        connection.destinationIndex < 0 || connection.channel < 0)
        return false;
    // Checked before anything is erased, so a refused route leaves the table untouched. It also
    // turns away an argument that refers to a stored element, which the erasing below would
    // otherwise invalidate before push_back copies it.
    if (std::find(m_connections.begin(), m_connections.end(), connection) != m_connections.end())
        return false;

    if (connection.channel != kAllChannels)
    {
        // One match is enough: a second all-channels route between the same ends would have been
        // refused as a duplicate when it was added.
        auto allChannels = std::find_if(m_connections.begin(), m_connections.end(), [&](const MIDIConnection& c) {
            return c.HasSameEnds(connection) && c.channel == kAllChannels;
        });
        if (allChannels != m_connections.end())
            m_connections.erase(allChannels);
    }
    else
    {
        // With channels 3 and 5 routed between two ends, adding channel 0 leaves the single
        // all-channels route. Adding channel 3 afterwards narrows that route to channel 3 and does
        // not bring 5 back.
        std::erase_if(m_connections, [&](const MIDIConnection& c) { return c.HasSameEnds(connection); });
    }

    m_connections.push_back(connection);
    Sort();
    return true;
}

bool CMIDIRoutingTable::RemoveConnections(const MIDIConnection& pattern)
{
    // The pattern {-1, -1, kHostedPlugin, 2, 0} removes all that feeds hosted plug-in 2. A pattern
    // for channel 3 leaves an all-channels route in place.
    const auto removed = std::erase_if(m_connections, [&](const MIDIConnection& c) {
        return Matches(pattern.sourceType, c.sourceType, -1) && Matches(pattern.sourceIndex, c.sourceIndex, -1) &&
               Matches(pattern.destinationType, c.destinationType, -1) &&
               Matches(pattern.destinationIndex, c.destinationIndex, -1) &&
               Matches(pattern.channel, c.channel, kAllChannels);
    });
    return removed > 0;
}

void CMIDIRoutingTable::Sort() { std::stable_sort(m_connections.begin(), m_connections.end()); }

}  // namespace Tarsk::Audio::PluginHost
