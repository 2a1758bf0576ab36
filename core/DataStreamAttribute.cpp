/*
 * Forwards each nameless read or write to the wrapped stream, adding the name fixed at
 * construction. No value is kept here, so results, failure behaviour and ownership of allocated
 * blocks are those of the stream, which must outlive the adapter.
 */
#include "core/DataStreamAttribute.h"

namespace Tarsk::Serialization
{

// Answers for the whole stream, not for this one value: true does not tell whether the name is
// present.
bool CReadDataStreamAttribute::IsIncremental() const { return m_stream->IsIncremental(); }
bool CReadDataStreamAttribute::ReadBool(bool& value) const { return m_stream->ReadBool(m_name, value); }
bool CReadDataStreamAttribute::ReadInt(int32_t& value) const { return m_stream->ReadInt(m_name, value); }
bool CReadDataStreamAttribute::ReadInt64(int64_t& value) const { return m_stream->ReadInt64(m_name, value); }
bool CReadDataStreamAttribute::ReadFloat(float& value) const { return m_stream->ReadFloat(m_name, value); }
bool CReadDataStreamAttribute::ReadDouble(double& value) const { return m_stream->ReadDouble(m_name, value); }
bool CReadDataStreamAttribute::ReadString(char*& text) const { return m_stream->ReadString(m_name, text); }

bool CReadDataStreamAttribute::ReadData(void*& data, int32_t& size) const
{
    // The 32-bit count already selects a single overload, so ReadData can be called directly.
    return m_stream->ReadData(m_name, data, size);
}

bool CReadDataStreamAttribute::ReadData(void*& data, uint64_t& size) const
{
    // A direct ReadData call would be ambiguous, because a void* variable fits both 64-bit forms.
    // The named helper picks the allocating one, whose block the caller frees with delete[].
    return m_stream->ReadAllocatedData(m_name, data, size);
}

bool CReadDataStreamAttribute::ReadObject(IDeSerialize& reader) const { return m_stream->ReadObject(m_name, reader); }

const Containers::IConstNamedAttributes* CReadDataStreamAttribute::GetContext() const
{
    return m_stream->GetContext();
}

bool CWriteDataStreamAttribute::WriteBool(const bool& value) { return m_stream->WriteBool(m_name, value); }
bool CWriteDataStreamAttribute::WriteInt(const int32_t& value) { return m_stream->WriteInt(m_name, value); }
bool CWriteDataStreamAttribute::WriteInt64(const int64_t& value) { return m_stream->WriteInt64(m_name, value); }
bool CWriteDataStreamAttribute::WriteFloat(const float& value) { return m_stream->WriteFloat(m_name, value); }
bool CWriteDataStreamAttribute::WriteDouble(const double& value) { return m_stream->WriteDouble(m_name, value); }
bool CWriteDataStreamAttribute::WriteString(const char* text) { return m_stream->WriteString(m_name, text); }

bool CWriteDataStreamAttribute::WriteData(const void* data, uint64_t size)
{
    return m_stream->WriteData(m_name, data, size);
}

bool CWriteDataStreamAttribute::WriteObject(const ISerialize& writer) { return m_stream->WriteObject(m_name, writer); }

}  // namespace Tarsk::Serialization
