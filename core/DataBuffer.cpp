/*
 * Holds one value as a kind code, a byte count and either a raw byte block or an owned nested
 * object, and moves it to and from streams. A write that cannot reuse the held storage goes
 * through FreeStorage first or last, so the block and the object are not both set. Serialize saves
 * the kind's name and then the value; DeSerialize reads the name first, because it decides which
 * typed read follows. WriteTo instead puts the bare value under a name the caller gives. Loading
 * the program also registers the type with the process-wide factory.
 */
#include "core/DataBuffer.h"

#include <cstring>

#include "core/MemDataObject.h"
#include "core/ObjectsFactory.h"
#include "core/ValueCellBytes.h"

namespace Tarsk::Serialization
{

namespace
{

// The position in this table is the EKind code, so "Float32" must stay at 4 and "Int64" at 8.
// Serialize saves these names, so a changed spelling would make GetKindFromName reject values
// saved earlier.
const char* const kKindNames[] = {"None", "Object", "Bool", "Int32", "Float32", "Float64", "String", "Bytes", "Int64"};
// Bytes of the table divided by the bytes of one pointer, 72 / 8 = 9 with 64-bit pointers, so a
// name added at the end is counted by itself.
constexpr int32_t kKindCount = static_cast<int32_t>(sizeof(kKindNames) / sizeof(kKindNames[0]));

// The size recorded for an object value; only its being non-zero matters.
constexpr uint64_t kObjectSize = sizeof(void*);

}  // namespace

const char* CDataBuffer::GetKindName(int32_t kind)
{
    // Codes below 0 and from 9 up give null, which Serialize takes as its signal to write nothing.
    return kind >= 0 && kind < kKindCount ? kKindNames[kind] : nullptr;
}

bool CDataBuffer::GetKindFromName(const char* name, int32_t& kind)
{
    if (!name)
        return false;
    // The match is exact and case-sensitive: "Int32" gives 3, "int32" gives false. On failure kind
    // is left as it was.
    for (int32_t i = 0; i < kKindCount; ++i)
    {
        if (std::strcmp(name, kKindNames[i]) == 0)
        {
            kind = i;
            return true;
        }
    }
    return false;
}

CDataBuffer::CDataBuffer(uint64_t size, const Containers::IConstNamedAttributes* context)
    : m_size(size), m_context(context)
{
    // The bytes are uninitialised and the kind stays None, so the first successful write of a
    // value replaces this block, even one of the same size.
    if (size != 0)
        m_bytes = new uint8_t[size];
}

CDataBuffer::~CDataBuffer() { FreeStorage(); }

// Puts the cell back to kind None. The pointers are nulled because the destructor calls this
// again. The context is not owned and stays, since MakeObject needs it for the next object.
void CDataBuffer::FreeStorage()
{
    delete m_object;
    m_object = nullptr;
    delete[] m_bytes;
    m_bytes = nullptr;
    m_size = 0;
    m_kind = kNone;
}

CMemDataObject* CDataBuffer::MakeObject()
{
    // Must come before the new object is stored, as it deletes and clears m_object. The kind is
    // set only after the allocation, so a throwing new leaves a valid empty cell.
    FreeStorage();
    m_object = new CMemDataObject(m_context);
    m_kind = kObject;
    m_size = kObjectSize;
    return m_object;
}

template <class T>
bool CDataBuffer::WriteScalar(int32_t kind, const T& value)
{
    // A block of the same kind and size is overwritten in place: a second WriteInt reuses its 4
    // bytes, while WriteFloat after WriteInt reallocates, because the kind differs although the
    // size does not.
    if (!(m_kind == kind && m_size == sizeof(T) && m_bytes))
    {
        FreeStorage();
        m_bytes = new uint8_t[sizeof(T)];
        m_size = sizeof(T);
        m_kind = kind;
    }
    // Copied as bytes, since the block is a plain uint8_t array and not an object of type T.
    std::memcpy(m_bytes, &value, sizeof(T));
    return true;
}

template <class T>
bool CDataBuffer::ReadScalar(int32_t kind, T& value) const
{
    return ValueCell::ReadScalar(m_kind, m_bytes, m_size, kind, value);
}

template <class T>
bool CDataBuffer::IsEqualScalar(int32_t kind, const T& value) const
{
    T stored;
    // The order matters: stored is uninitialised and may be compared only after a successful read.
    // For floating-point kinds this is the plain ==, so a NaN is not equal to itself.
    return ReadScalar(kind, stored) && stored == value;
}

bool CDataBuffer::IsIncremental() const { return m_incremental; }

bool CDataBuffer::ReadBool(bool& value) const { return ValueCell::ReadBool(m_kind, m_bytes, m_size, value); }

bool CDataBuffer::ReadInt(int32_t& value) const { return ReadScalar(kInt32, value); }
bool CDataBuffer::ReadInt64(int64_t& value) const { return ReadScalar(kInt64, value); }
bool CDataBuffer::ReadFloat(float& value) const { return ReadScalar(kFloat32, value); }
bool CDataBuffer::ReadDouble(double& value) const { return ReadScalar(kFloat64, value); }

bool CDataBuffer::ReadString(char*& text) const
{
    if (m_kind != kString)
        return false;
    // The caller frees the copy with delete[]. True only says that the kind is String; text can
    // still be null.
    text = ValueCell::CopyBytes(m_bytes, m_size);
    return true;
}

bool CDataBuffer::ReadData(void*& data, int32_t& size) const
{
    // Both start empty because the 64-bit read leaves them alone when the kind is not Bytes, and
    // the narrowing helper receives them even then.
    uint64_t count = 0;
    void* block = nullptr;
    const bool ok = ReadAllocatedData(block, count);
    return ValueCell::NarrowDataRead(ok, block, count, data, size);
}

bool CDataBuffer::ReadData(void*& data, uint64_t& size) const
{
    if (m_kind != kBytes)
        return false;
    data = ValueCell::CopyBytes(m_bytes, m_size);
    // A null block is reported with a count of 0, so the caller can rely on the count alone.
    size = data ? m_size : 0;
    return true;
}

bool CDataBuffer::ReadAllocatedData(void*& data, uint64_t& size) const
{
    using Allocating = bool (CDataBuffer::*)(void*&, uint64_t&) const;
    // The cast selects the overload by its signature. The call through a member pointer is still
    // virtual, so an override of ReadData in a derived class is the one that runs.
    return (this->*static_cast<Allocating>(&CDataBuffer::ReadData))(data, size);
}

bool CDataBuffer::ReadDataIntoBuffer(void* buffer, uint64_t& length) const
{
    using Buffered = bool (CDataBuffer::*)(void*, uint64_t&) const;
    return (this->*static_cast<Buffered>(&CDataBuffer::ReadData))(buffer, length);
}

bool CDataBuffer::ReadData(void* buffer, uint64_t& length) const
{
    if (m_kind != kBytes)
        return false;
    return ValueCell::ReadBytesInto(m_bytes, m_size, buffer, length);
}

bool CDataBuffer::ReadObject(IDeSerialize& reader) const
{
    if (m_kind != kObject || !m_object)
        return false;
    // The held object acts as the stream that the reader pulls its values from, and the result is
    // the reader's own.
    return reader.DeSerialize(*m_object);
}

const Containers::IConstNamedAttributes* CDataBuffer::GetContext() const { return m_context; }

bool CDataBuffer::WriteBool(const bool& value)
{
    // Stored as one byte of 0 or 1, so the size of a Bool cell is 1 and does not depend on
    // sizeof(bool).
    const uint8_t stored = value ? 1 : 0;
    return WriteScalar(kBool, stored);
}

bool CDataBuffer::WriteInt(const int32_t& value) { return WriteScalar(kInt32, value); }
bool CDataBuffer::WriteInt64(const int64_t& value) { return WriteScalar(kInt64, value); }
bool CDataBuffer::WriteFloat(const float& value) { return WriteScalar(kFloat32, value); }
bool CDataBuffer::WriteDouble(const double& value) { return WriteScalar(kFloat64, value); }

bool CDataBuffer::WriteString(const char* text)
{
    FreeStorage();
    ValueCell::StoreText(text, m_bytes, m_size);
    m_kind = kString;
    return true;
}

bool CDataBuffer::WriteData(const void* data, uint64_t size)
{
    if (!data && size != 0)
        return false;
    // Bytes of an unchanged count are replaced in place: 16 over 16 keeps the block, 20 over 16
    // allocates a new one. memmove allows the source to overlap the held block.
    if (m_kind == kBytes && size == m_size && (m_bytes || size == 0))
    {
        if (size > 0)
            std::memmove(m_bytes, data, size);
        return true;
    }
    // The new block is filled before the old storage goes.
    uint8_t* block = size > 0 ? new uint8_t[size] : nullptr;
    if (size > 0)
        std::memcpy(block, data, size);
    // Freed only now because data may point into the old block, and because a throwing new above
    // then leaves the old value intact.
    FreeStorage();
    m_bytes = block;
    m_size = size;
    m_kind = kBytes;
    return true;
}

bool CDataBuffer::WriteObject(const ISerialize& writer)
{
    CMemDataObject* object = (m_kind == kObject && m_object) ? m_object : MakeObject();
    writer.Serialize(*object);
    return true;
}

bool CDataBuffer::IsEqual(const bool& value) const
{
    bool stored = false;
    return ReadBool(stored) && stored == value;
}

bool CDataBuffer::IsEqual(const int32_t& value) const { return IsEqualScalar(kInt32, value); }
bool CDataBuffer::IsEqual(const int64_t& value) const { return IsEqualScalar(kInt64, value); }
bool CDataBuffer::IsEqual(const float& value) const { return IsEqualScalar(kFloat32, value); }
bool CDataBuffer::IsEqual(const double& value) const { return IsEqualScalar(kFloat64, value); }

bool CDataBuffer::IsEqual(const char* text) const
{
    return m_kind == kString && ValueCell::IsEqualText(m_bytes, text);
}

bool CDataBuffer::IsEqual(const void* data, uint64_t size) const
{
    return m_kind == kBytes && ValueCell::IsEqualBytes(m_bytes, m_size, data, size);
}

bool CDataBuffer::Serialize(IWriteDataStream& stream) const
{
    const char* kindName = GetKindName(m_kind);
    if (!kindName)
        return false;
    // The value is written below even if this write fails; the failure is carried in result.
    const bool result = stream.WriteString("type", kindName);
    switch (m_kind)
    {
    case kNone:
        return result;
    case kObject:
        if (m_object)
            stream.WriteObject("value", *m_object);
        return result;
    case kBool:
    {
        bool value = false;
        if (!ReadBool(value))
            return false;
        return stream.WriteBool("value", value) && result;
    }
    case kInt32:
    {
        int32_t value = 0;
        if (!ReadInt(value))
            return false;
        return stream.WriteInt("value", value) && result;
    }
    case kInt64:
    {
        int64_t value = 0;
        if (!ReadInt64(value))
            return false;
        return stream.WriteInt64("value", value) && result;
    }
    case kFloat32:
    {
        float value = 0;
        if (!ReadFloat(value))
            return false;
        return stream.WriteFloat("value", value) && result;
    }
    case kFloat64:
    {
        double value = 0;
        if (!ReadDouble(value))
            return false;
        return stream.WriteDouble("value", value) && result;
    }
    case kString:
        // A string cell without a block is saved as empty text, so the difference between null and
        // empty is lost here. The cast needs the block to end with a zero byte.
        return stream.WriteString("value", m_bytes ? reinterpret_cast<const char*>(m_bytes) : "") && result;
    case kBytes:
        return stream.WriteData("value", m_bytes, m_bytes ? m_size : 0) && result;
    default:
        return false;
    }
}

bool CDataBuffer::DeSerialize(const IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    int32_t kind = m_kind;
    bool result = false;
    char* typeName = nullptr;
    if (stream.ReadString("type", typeName) && GetKindFromName(typeName, kind))
        result = true;
    delete[] typeName;
    if (!result)
    {
        // An incremental stream may omit the type and then updates the value in its current kind:
        // for an Int32 cell and a stream with only "value" = 7, kind stays 3 and ReadInt stores 7.
        // A full stream without a known type fails and leaves the cell untouched.
        if (!incremental)
            return false;
        kind = m_kind;
    }

    // A failed read keeps the current value only on an incremental stream that holds the same kind.
    const bool keepOnFailure = incremental && m_kind == kind;

    // An incremental stream naming "Int32" for a cell that holds Float64 compares 3 with 5, so if
    // its value is missing the cell ends as None instead of keeping a number of the wrong kind.
    switch (kind)
    {
    case kNone:
        FreeStorage();
        return true;
    case kObject:
    {
        // Noted before MakeObject changes the kind. An object created here is dropped again if the
        // read fails; one held before survives a failed read only on an incremental stream.
        const bool created = !(m_kind == kObject && m_object);
        CMemDataObject* object = created ? MakeObject() : m_object;
        if (stream.ReadObject("value", *object))
            return result;
        if (incremental && !created)
            return result;
        FreeStorage();
        return false;
    }
    case kBool:
    {
        bool value = false;
        if (stream.ReadBool("value", value))
            return WriteBool(value);
        break;
    }
    case kInt32:
    {
        int32_t value = 0;
        if (stream.ReadInt("value", value))
            return WriteInt(value);
        break;
    }
    case kInt64:
    {
        int64_t value = 0;
        if (stream.ReadInt64("value", value))
            return WriteInt64(value);
        break;
    }
    case kFloat32:
    {
        float value = 0;
        if (stream.ReadFloat("value", value))
            return WriteFloat(value);
        break;
    }
    case kFloat64:
    {
        double value = 0;
        if (stream.ReadDouble("value", value))
            return WriteDouble(value);
        break;
    }
    case kString:
    {
        char* text = nullptr;
        if (stream.ReadString("value", text))
        {
            WriteString(text);
            delete[] text;
            return result;
        }
        if (keepOnFailure)
            return result;
        FreeStorage();
        return false;
    }
    case kBytes:
    {
        void* block = nullptr;
        uint64_t count = 0;
        if (stream.ReadAllocatedData("value", block, count))
        {
            FreeStorage();
            // The stream's new[] block is taken over without a copy, and FreeStorage later
            // releases it with delete[].
            m_bytes = static_cast<uint8_t*>(block);
            m_size = block ? count : 0;
            m_kind = kBytes;
            return result;
        }
        if (keepOnFailure)
            return result;
        FreeStorage();
        return false;
    }
    default:
        return false;
    }

    // A scalar whose "value" is absent.
    if (!keepOnFailure)
        FreeStorage();
    return false;
}

const char* CDataBuffer::GetTypeId() const { return kTypeId; }

bool CDataBuffer::WriteTo(IWriteDataStream& stream, const char* name) const
{
    switch (m_kind)
    {
    case kObject:
        // The temporary writer lives until WriteObject returns, so the stream must run it during
        // the call and not keep it.
        return m_object ? stream.WriteObject(name, CMemDataObjectWriter(m_object)) : false;
    case kBool:
    {
        bool value = false;
        return ReadBool(value) && stream.WriteBool(name, value);
    }
    case kInt32:
    {
        int32_t value = 0;
        return ReadInt(value) && stream.WriteInt(name, value);
    }
    case kInt64:
    {
        int64_t value = 0;
        return ReadInt64(value) && stream.WriteInt64(name, value);
    }
    case kFloat32:
    {
        float value = 0;
        return ReadFloat(value) && stream.WriteFloat(name, value);
    }
    case kFloat64:
    {
        double value = 0;
        return ReadDouble(value) && stream.WriteDouble(name, value);
    }
    case kString:
        // Unlike Serialize, which saves empty text, a string without a block writes nothing here
        // and reports false.
        return m_bytes ? stream.WriteString(name, reinterpret_cast<const char*>(m_bytes)) : false;
    case kBytes:
        return stream.WriteData(name, m_bytes, m_bytes ? m_size : 0);
    default:
        return false;
    }
}

bool CMemDataObjectWriter::Serialize(IWriteDataStream& stream) const
{
    return m_object ? m_object->WriteAllTo(stream) : false;
}

bool RegisterDataBufferType(Runtime::CObjectsFactory& registry)
{
    return Runtime::RegisterObjectType<CDataBuffer, CDataBuffer>(registry);
}

namespace
{
// Registered at load; a second registration of the pair is refused harmlessly by the registry.
const bool g_dataBufferRegistered = RegisterDataBufferType(Runtime::CObjectsFactory::GetInstance());
}  // namespace

}  // namespace Tarsk::Serialization
