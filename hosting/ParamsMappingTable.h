#pragma once
// Which hosted parameter sits on which of a skin's mapping controls: entry j maps to control j and names
// the hosted plug-in (its input index) and the parameter. One table per skin, shared by every hosted
// plug-in of the skin, the value of a custom property saved with the skin's state and edited by copy and
// assignment on the user-interface thread.

#include <cstdint>
#include <list>
#include <vector>

#include "core/DataStream.h"
#include "datamodel/DynamicPropertyValue.h"

namespace Tarsk::Audio::PluginHost
{

class CParamsMappingTable : public virtual DataModel::Objects::IDynamicPropertyValue
{
public:
    static constexpr const char* kTypeId = "{D0A22DA4-83B1-4dd4-A037-7509D066EE26}";
    static constexpr const char* kTypeName = "CParamsMappingTable";
    // The clipboard format of one plug-in's mapped parameter indexes.
    static constexpr const char* kClipboardListType = "PluginParamsMap";

    struct PluginParamIndex : public virtual Serialization::ISerializable
    {
        PluginParamIndex() = default;
        PluginParamIndex(int32_t pluginPropIndex, int32_t paramIndex);
        PluginParamIndex(const PluginParamIndex& other);
        PluginParamIndex& operator=(const PluginParamIndex& other);
        bool operator==(const PluginParamIndex& other) const;

        // Free when either field is -1 (or below).
        bool IsFree() const { return pluginPropIndex < 0 || paramIndex < 0; }
        void Release() { pluginPropIndex = paramIndex = -1; }

        // "pluginPropIndex" and "paramIndex"; true when both were written.
        bool Serialize(Serialization::IWriteDataStream& stream) const override;
        // True when both were read, else the stream's incremental flag.
        bool DeSerialize(const Serialization::IReadDataStream& stream) override;

        int32_t pluginPropIndex = -1;
        int32_t paramIndex = -1;
    };
    using CEntries = std::vector<PluginParamIndex>;

    CParamsMappingTable() = default;
    CParamsMappingTable(const CParamsMappingTable& other) = default;
    ~CParamsMappingTable() override;

    // The table for its class id only.
    void* GetInterface(const char* interfaceId) override;
    const void* GetConstInterface(const char* interfaceId) const override;
    IDynamicPropertyValue* Clone() const override;
    // True for another table with the same entries in the same order.
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    const char* GetTypeId() const override { return kTypeId; }
    // "map": "mCount", then "m0", "m1" ... Always answers true.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Reads what is really stored: never more entries than the stream holds, whatever "mCount" says.
    // True when "map" was read, else the stream's incremental flag.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    int32_t GetCount() const { return int32_t(m_entries.size()); }
    PluginParamIndex& Get(int32_t index) { return m_entries[size_t(index)]; }
    const PluginParamIndex& Get(int32_t index) const { return m_entries[size_t(index)]; }
    // New entries are free (-1, -1).
    void Resize(int32_t count);
    const CEntries& GetEntries() const { return m_entries; }

    // The clipboard list of one plug-in's parameters: "itemCount", then "item0" ... as ints.
    static bool WriteParamsList(Serialization::IWriteDataStream& stream, const std::list<int32_t>& params);
    static bool ReadParamsList(const Serialization::IReadDataStream& stream, std::list<int32_t>& params);

private:
    CEntries m_entries;
};

}  // namespace Tarsk::Audio::PluginHost
