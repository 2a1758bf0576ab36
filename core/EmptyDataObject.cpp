/*
 * Answers for a stream with no content, where the false returned by each read and write is the
 * whole message to the caller. Output parameters and buffer lengths keep what the caller put in
 * them, so a default set before a read survives it. The two questions with a real answer, whether
 * the stream is incremental and which context it carries, are settled by the constructor and stay
 * fixed.
 */
#include "core/EmptyDataObject.h"

namespace Tarsk::Serialization {

// The context is kept as a plain pointer and is not freed here, so it must outlive the users of
// GetContext.
CEmptyDataObject::CEmptyDataObject(bool incremental, const Containers::IConstNamedAttributes* context)
    : m_incremental(incremental), m_context(context) {}

CEmptyDataObject::~CEmptyDataObject() = default;

bool CEmptyDataObject::IsIncremental() const { return m_incremental; }
bool CEmptyDataObject::ReadBool(const char*, bool&) const { return false; }
bool CEmptyDataObject::ReadInt(const char*, int32_t&) const { return false; }
bool CEmptyDataObject::ReadInt64(const char*, int64_t&) const { return false; }
bool CEmptyDataObject::ReadFloat(const char*, float&) const { return false; }
bool CEmptyDataObject::ReadDouble(const char*, double&) const { return false; }
bool CEmptyDataObject::ReadString(const char*, char*&) const { return false; }
bool CEmptyDataObject::ReadData(const char*, void*&, int32_t&) const { return false; }
bool CEmptyDataObject::ReadData(const char*, void*&, uint64_t&) const { return false; }
// The reader is not called, so resetting a nested object is left to whoever sees the false.
bool CEmptyDataObject::ReadObject(const char*, IDeSerialize&) const { return false; }
bool CEmptyDataObject::ReadData(const char*, void*, uint64_t&) const { return false; }
const Containers::IConstNamedAttributes* CEmptyDataObject::GetContext() const { return m_context; }

bool CEmptyDataObject::WriteBool(const char*, const bool&) { return false; }
bool CEmptyDataObject::WriteInt(const char*, const int32_t&) { return false; }
bool CEmptyDataObject::WriteInt64(const char*, const int64_t&) { return false; }
bool CEmptyDataObject::WriteFloat(const char*, const float&) { return false; }
bool CEmptyDataObject::WriteDouble(const char*, const double&) { return false; }
bool CEmptyDataObject::WriteString(const char*, const char*) { return false; }
bool CEmptyDataObject::WriteData(const char*, const void*, uint64_t) { return false; }
bool CEmptyDataObject::WriteObject(const char*, const ISerialize&) { return false; }

} // namespace Tarsk::Serialization
