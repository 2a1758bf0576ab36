#pragma once
// One value of any data-stream kind together with its kind: the value cell of the memory data
// object. It is a data holder for its one value and saves itself as "type" (the kind's name) and
// "value".

#include <cstdint>

#include "core/DataStream.h"

namespace Tarsk::Runtime
{
class CObjectsFactory;
}

namespace Tarsk::Serialization
{

class CMemDataObject;

class CDataBuffer : public virtual IReadWriteDataHolder, public virtual ISerializable
{
public:
    static constexpr const char* kTypeId = "{E39EF26D-BED5-40a7-8E3F-F563B4FC5CCE}";

    // Kind codes as stored; note that 8, not 4, is the 64-bit integer.
    enum EKind : int32_t
    {
        kNone = 0,
        kObject = 1,
        kBool = 2,
        kInt32 = 3,
        kFloat32 = 4,
        kFloat64 = 5,
        kString = 6,
        kBytes = 7,
        kInt64 = 8
    };

    // The stored name of a kind ("None", "Object", "Bool", ...); null for an unknown code.
    static const char* GetKindName(int32_t kind);
    // The code of a stored kind name; false for an unknown name.
    static bool GetKindFromName(const char* name, int32_t& kind);

    // Kind None. A non-zero size allocates that many bytes of storage. The context is handed to
    // the memory data object of an object value.
    explicit CDataBuffer(uint64_t size = 0, const Containers::IConstNamedAttributes* context = nullptr);
    ~CDataBuffer() override;

    CDataBuffer(const CDataBuffer&) = delete;
    CDataBuffer& operator=(const CDataBuffer&) = delete;

    bool IsIncremental() const override;
    bool ReadBool(bool& value) const override;
    bool ReadInt(int32_t& value) const override;
    bool ReadInt64(int64_t& value) const override;
    bool ReadFloat(float& value) const override;
    bool ReadDouble(double& value) const override;
    // A new[] copy, or null when a null text was stored.
    bool ReadString(char*& text) const override;
    // Writes the count even when the read fails (0 then).
    bool ReadData(void*& data, int32_t& size) const override;
    bool ReadData(void*& data, uint64_t& size) const override;
    bool ReadObject(IDeSerialize& reader) const override;
    const Containers::IConstNamedAttributes* GetContext() const override;

    // Copies into a caller buffer: a null buffer asks for the size; a short buffer gets the
    // needed size and false.
    virtual bool ReadData(void* buffer, uint64_t& length) const;

    bool WriteBool(const bool& value) override;
    bool WriteInt(const int32_t& value) override;
    bool WriteInt64(const int64_t& value) override;
    bool WriteFloat(const float& value) override;
    bool WriteDouble(const double& value) override;
    bool WriteString(const char* text) override;
    // The bytes may be null only with a count of 0.
    bool WriteData(const void* data, uint64_t size) override;
    // Reuses a held object, so values the writer does not rewrite stay; the writer's own result
    // is not reported.
    bool WriteObject(const ISerialize& writer) override;

    virtual bool IsEqual(const bool& value) const;
    virtual bool IsEqual(const int32_t& value) const;
    virtual bool IsEqual(const int64_t& value) const;
    virtual bool IsEqual(const float& value) const;
    virtual bool IsEqual(const double& value) const;
    virtual bool IsEqual(const char* text) const;
    virtual bool IsEqual(const void* data, uint64_t size) const;

    bool Serialize(IWriteDataStream& stream) const override;
    bool DeSerialize(const IReadDataStream& stream) override;

    virtual const char* GetTypeId() const;

    // Writes the held value under the name in its own kind (no "type"); false for a buffer that
    // holds nothing writable.
    virtual bool WriteTo(IWriteDataStream& stream, const char* name) const;

    int32_t GetKind() const { return m_kind; }
    uint64_t GetSize() const { return m_size; }
    // The memory data object of an object value; null for any other kind.
    CMemDataObject* GetObject() const { return m_object; }

    // The allocating and the buffer form of ReadData both match a void* lvalue; these pick one.
    bool ReadAllocatedData(void*& data, uint64_t& size) const;
    bool ReadDataIntoBuffer(void* buffer, uint64_t& length) const;

private:
    void FreeStorage();
    template <class T>
    bool WriteScalar(int32_t kind, const T& value);
    template <class T>
    bool ReadScalar(int32_t kind, T& value) const;
    template <class T>
    bool IsEqualScalar(int32_t kind, const T& value) const;
    CMemDataObject* MakeObject();

    bool m_incremental = false;
    uint64_t m_size = 0;
    int32_t m_kind = kNone;
    uint8_t* m_bytes = nullptr;        // storage of every kind but Object
    CMemDataObject* m_object = nullptr;  // storage of an object value
    const Containers::IConstNamedAttributes* m_context;
};

// Writes every value of a memory data object into a stream by name, so that a nested object
// holds the memory object's values directly.
class CMemDataObjectWriter : public virtual ISerialize
{
public:
    explicit CMemDataObjectWriter(const CMemDataObject* object) : m_object(object) {}
    bool Serialize(IWriteDataStream& stream) const override;

private:
    const CMemDataObject* m_object;
};

// Registers the typed data buffer, paired with itself, in a registry. DataBuffer.cpp also does so
// for the process-wide registry when it is loaded.
bool RegisterDataBufferType(Runtime::CObjectsFactory& registry);

}  // namespace Tarsk::Serialization
