/*
 * Stores a list of plug-in and parameter index pairs as a property value that can be copied,
 * compared and saved. The table wraps its entries in a nested object through two adapters, while
 * the pairs write their own two fields. Unlike a sorted table, it keeps entries in the order they
 * have, so position counts in IsEqual. Two static helpers use the same container serializers for
 * plain lists of parameter indexes.
 */
#include "hosting/ParamsMappingTable.h"

#include "core/CStringFunctions.h"
#include "core/StdContainerSerializer.h"

namespace Tarsk::Audio::PluginHost
{

namespace
{

// These names are part of the saved form, and reading must use the same ones as writing.
constexpr const char* kParamsMapName = "map";
constexpr const char* kParamsMapItemName = "m";
constexpr const char* kParamsListItemName = "item";

// WriteObject takes something serializable, which a bare container is not; this adapter lends it
// that interface for the length of one call.
class CParamsMapWriter : public virtual Serialization::ISerialize
{
public:
    explicit CParamsMapWriter(const CParamsMappingTable::CEntries& entries) : m_entries(entries) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        Serialization::TStdContainerSerializer<CParamsMappingTable::CEntries> list(&m_entries, kParamsMapItemName);
        return list.Serialize(stream);
    }

private:
    const CParamsMappingTable::CEntries& m_entries;
};

class CParamsMapReader : public virtual Serialization::IDeSerialize
{
public:
    // Refers to the table's own entries, so reading changes them directly, with no copy to fall
    // back on if it fails.
    explicit CParamsMapReader(CParamsMappingTable::CEntries& entries) : m_entries(entries) {}
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        Serialization::TStdContainerDeSerializer<CParamsMappingTable::PluginParamIndex, CParamsMappingTable::CEntries>
            list(&m_entries, kParamsMapItemName);
        return list.DeSerialize(stream);
    }

private:
    CParamsMappingTable::CEntries& m_entries;
};

}  // namespace

CParamsMappingTable::PluginParamIndex::PluginParamIndex(int32_t pluginPropIndex_, int32_t paramIndex_)
    : pluginPropIndex(pluginPropIndex_), paramIndex(paramIndex_)
{
}

// The bases hold no part of the value and are default-built; the two indexes are all that is
// copied.
CParamsMappingTable::PluginParamIndex::PluginParamIndex(const PluginParamIndex& other)
    : Serialization::ISerialize(),
      Serialization::IDeSerialize(),
      Serialization::ISerializable(),
      pluginPropIndex(other.pluginPropIndex),
      paramIndex(other.paramIndex)
{
}

CParamsMappingTable::PluginParamIndex& CParamsMappingTable::PluginParamIndex::operator=(const PluginParamIndex& other)
{
    pluginPropIndex = other.pluginPropIndex;
    paramIndex = other.paramIndex;
    return *this;
}

bool CParamsMappingTable::PluginParamIndex::operator==(const PluginParamIndex& other) const
{
    return pluginPropIndex == other.pluginPropIndex && paramIndex == other.paramIndex;
}

bool CParamsMappingTable::PluginParamIndex::Serialize(Serialization::IWriteDataStream& stream) const
{
    const bool plugin = stream.WriteInt("pluginPropIndex", pluginPropIndex);
    // Both results are taken before they are combined, so a failed first write does not skip the
    // second.
    const bool param = stream.WriteInt("paramIndex", paramIndex);
    return plugin && param;
}

bool CParamsMappingTable::PluginParamIndex::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool plugin = stream.ReadInt("pluginPropIndex", pluginPropIndex);
    const bool param = stream.ReadInt("paramIndex", paramIndex);
    // An incremental stream may leave fields out, so a missing one is no failure there; otherwise
    // both must be present.
    return (plugin && param) || stream.IsIncremental();
}

CParamsMappingTable::~CParamsMappingTable() = default;

void* CParamsMappingTable::GetInterface(const char* interfaceId)
{
    return Core::StringsEqual(interfaceId, kTypeId) ? this : nullptr;
}

const void* CParamsMappingTable::GetConstInterface(const char* interfaceId) const
{
    return Core::StringsEqual(interfaceId, kTypeId) ? this : nullptr;
}

// The copy has its own entries, so editing it leaves this table as it was. Nothing here keeps the
// pointer.
DataModel::Objects::IDynamicPropertyValue* CParamsMappingTable::Clone() const { return new CParamsMappingTable(*this); }

bool CParamsMappingTable::IsEqual(const IDynamicPropertyValue& other) const
{
    // The cast back from an untyped pointer is valid because GetConstInterface gives out the
    // address of the CParamsMappingTable itself; another class gives null and compares unequal.
    const auto* table = static_cast<const CParamsMappingTable*>(other.GetConstInterface(kTypeId));
    return table && table->m_entries == m_entries;
}

bool CParamsMappingTable::Serialize(Serialization::IWriteDataStream& stream) const
{
    stream.WriteObject(kParamsMapName, CParamsMapWriter(m_entries));
    return true;
}

bool CParamsMappingTable::DeSerialize(const Serialization::IReadDataStream& stream)
{
    CParamsMapReader reader(m_entries);
    return stream.ReadObject(kParamsMapName, reader) || stream.IsIncremental();
}

void CParamsMappingTable::Resize(int32_t count)
{
    // A negative count empties the table, as the cast would otherwise make it enormous. Growing
    // adds default entries at the end, and shrinking drops the last ones.
    m_entries.resize(size_t(count < 0 ? 0 : count));
}

bool CParamsMappingTable::WriteParamsList(Serialization::IWriteDataStream& stream, const std::list<int32_t>& params)
{
    // Written straight into the given stream, without an object of its own as the map has. A
    // caller with several lists needs a separate object for each, or their item names would
    // collide.
    Serialization::TStdContainerSerializer<std::list<int32_t>> list(&params, kParamsListItemName);
    return list.Serialize(stream);
}

bool CParamsMappingTable::ReadParamsList(const Serialization::IReadDataStream& stream, std::list<int32_t>& params)
{
    // The item name must match the one in WriteParamsList. Unlike the table's DeSerialize, this
    // passes on the list's own result without regard to the incremental flag.
    Serialization::TStdContainerDeSerializer<int32_t, std::list<int32_t>> list(&params, kParamsListItemName);
    return list.DeSerialize(stream);
}

}  // namespace Tarsk::Audio::PluginHost
