#pragma once
// One named value of a data stream seen as a nameless data holder, so that a value serializer can
// read or write it without knowing its name. The name is borrowed (a null name reads as an empty one): it
// outlives the holder, which lives on the stack of the call that reads or writes the value.

#include "core/CharString.h"
#include "core/DataStream.h"

namespace Tarsk::Serialization
{

class CReadDataStreamAttribute : public virtual IReadDataHolder
{
public:
    CReadDataStreamAttribute(const char* name, const IReadDataStream& stream)
        : m_name(name ? name : ""), m_stream(&stream)
    {
    }

    bool IsIncremental() const override;
    bool ReadBool(bool& value) const override;
    bool ReadInt(int32_t& value) const override;
    bool ReadInt64(int64_t& value) const override;
    bool ReadFloat(float& value) const override;
    bool ReadDouble(double& value) const override;
    bool ReadString(char*& text) const override;
    bool ReadData(void*& data, int32_t& size) const override;
    bool ReadData(void*& data, uint64_t& size) const override;
    bool ReadObject(IDeSerialize& reader) const override;
    const Containers::IConstNamedAttributes* GetContext() const override;

    const char* GetName() const { return m_name; }

private:
    const char* m_name;  // not owned
    const IReadDataStream* m_stream;  // not owned
};

class CWriteDataStreamAttribute : public virtual IWriteDataHolder
{
public:
    CWriteDataStreamAttribute(const char* name, IWriteDataStream& stream)
        : m_name(name ? name : ""), m_stream(&stream)
    {
    }

    bool WriteBool(const bool& value) override;
    bool WriteInt(const int32_t& value) override;
    bool WriteInt64(const int64_t& value) override;
    bool WriteFloat(const float& value) override;
    bool WriteDouble(const double& value) override;
    bool WriteString(const char* text) override;
    bool WriteData(const void* data, uint64_t size) override;
    bool WriteObject(const ISerialize& writer) override;

    const char* GetName() const { return m_name; }

private:
    const char* m_name;  // not owned
    IWriteDataStream* m_stream;  // not owned
};

}  // namespace Tarsk::Serialization
