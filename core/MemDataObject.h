#pragma once
// A data stream kept in memory: a table from value name to a typed value cell. Used to capture and
// copy states without a file; copies are deep. It stores itself into any other stream as "ids" (the
// sorted name list) and "data" (one nested object per value holding its kind and content).

#include <cstdint>

#include <boost/unordered_map.hpp>

#include "core/DataStream.h"
#include "core/StdContainerSerializer.h"
#include "core/StringHash.h"

namespace Tarsk::Serialization
{

class CDataBuffer;

class CMemDataObject : public virtual IReadWriteDataStream, public virtual ISerializable
{
public:
    explicit CMemDataObject(const Containers::IConstNamedAttributes* context = nullptr);
    // Deep copy with the source's context.
    CMemDataObject(const CMemDataObject& other);
    // Replaces every value by a deep copy of the other's; the context stays.
    CMemDataObject& operator=(const CMemDataObject& other);
    ~CMemDataObject() override;

    bool IsIncremental() const override;
    bool ReadBool(const char* name, bool& value) const override;
    bool ReadInt(const char* name, int32_t& value) const override;
    bool ReadInt64(const char* name, int64_t& value) const override;
    bool ReadFloat(const char* name, float& value) const override;
    bool ReadDouble(const char* name, double& value) const override;
    bool ReadString(const char* name, char*& text) const override;
    // Writes the size even when the read fails (0 then).
    bool ReadData(const char* name, void*& data, int32_t& size) const override;
    bool ReadData(const char* name, void*& data, uint64_t& size) const override;
    bool ReadObject(const char* name, IDeSerialize& reader) const override;
    bool ReadData(const char* name, void* buffer, uint64_t& length) const override;
    const Containers::IConstNamedAttributes* GetContext() const override;

    virtual bool HasValue(const char* name) const;

    // A write replaces any value of that name; null and empty names store nothing and give false.
    bool WriteBool(const char* name, const bool& value) override;
    bool WriteInt(const char* name, const int32_t& value) override;
    bool WriteInt64(const char* name, const int64_t& value) override;
    bool WriteFloat(const char* name, const float& value) override;
    bool WriteDouble(const char* name, const double& value) override;
    bool WriteString(const char* name, const char* text) override;
    bool WriteData(const char* name, const void* data, uint64_t size) override;
    bool WriteObject(const char* name, const ISerialize& writer) override;

    // True in every case.
    virtual bool RemoveValue(const char* name);
    virtual void Clear();

    bool Serialize(IWriteDataStream& stream) const override;
    bool DeSerialize(const IReadDataStream& stream) override;

    // Writes every value into the target under its own name; true when every write succeeded.
    bool WriteAllTo(IWriteDataStream& target) const;

    int32_t GetCount() const { return static_cast<int32_t>(m_values.size()); }
    // The cell of a name; null when absent.
    const CDataBuffer* GetValue(const char* name) const;

    class CMemDataSerializer;
    class CMemDataDeSerializer;

private:
    using CValueMap = boost::unordered_map<const char*, CDataBuffer*, CoreUtilities::CCharHash,
                                           CoreUtilities::CCharEquals>;

    CDataBuffer* Find(const char* name) const;
    // Stores the holder under a copy of the name; the holder is owned from then on.
    void Insert(const char* name, CDataBuffer* holder);
    template <class TWrite>
    bool WriteValue(const char* name, TWrite write);
    void CopyFrom(const CMemDataObject& other);

    CValueMap m_values;  // owns its key copies (new[]) and its cells
    const Containers::IConstNamedAttributes* m_context;
};

}  // namespace Tarsk::Serialization
