#pragma once

#include "core/DataStream.h"

namespace Tarsk::Serialization {

// A stream that holds nothing: every read and write fails without touching its
// arguments. Running a reader over it makes all of the reader's values absent,
// so the reader resets them (complete) or keeps them (incremental).
class CEmptyDataObject : public virtual IReadWriteDataStream {
public:
    explicit CEmptyDataObject(bool incremental = false,
                              const Containers::IConstNamedAttributes* context = nullptr);
    ~CEmptyDataObject() override;

    bool IsIncremental() const override;
    bool ReadBool(const char* name, bool& value) const override;
    bool ReadInt(const char* name, int32_t& value) const override;
    bool ReadInt64(const char* name, int64_t& value) const override;
    bool ReadFloat(const char* name, float& value) const override;
    bool ReadDouble(const char* name, double& value) const override;
    bool ReadString(const char* name, char*& text) const override;
    bool ReadData(const char* name, void*& data, int32_t& size) const override;
    bool ReadData(const char* name, void*& data, uint64_t& size) const override;
    bool ReadObject(const char* name, IDeSerialize& reader) const override;
    bool ReadData(const char* name, void* buffer, uint64_t& length) const override;
    const Containers::IConstNamedAttributes* GetContext() const override;

    bool WriteBool(const char* name, const bool& value) override;
    bool WriteInt(const char* name, const int32_t& value) override;
    bool WriteInt64(const char* name, const int64_t& value) override;
    bool WriteFloat(const char* name, const float& value) override;
    bool WriteDouble(const char* name, const double& value) override;
    bool WriteString(const char* name, const char* text) override;
    bool WriteData(const char* name, const void* data, uint64_t size) override;
    bool WriteObject(const char* name, const ISerialize& writer) override;

private:
    bool m_incremental;
    const Containers::IConstNamedAttributes* m_context;
};

} // namespace Tarsk::Serialization
