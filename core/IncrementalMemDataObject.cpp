/*
 * Keeps named values in a map of reference-counted records, and stores a value equal to the base
 * object's by sharing the base's record instead of copying it. Writes compare with the base, then
 * share or create a record; reads look in the object's own map, which holds the shared records as
 * well. A nested object gets the matching nested object of the base as its own base, so sharing
 * works at deeper levels too. m_unchanged follows the writes and lets IsUnchanged tell whether
 * something differs. GetDifferences relies on the sharing: two objects holding the same record
 * hold the same value.
 */
#include "core/IncrementalMemDataObject.h"

#include <cmath>
#include <cstring>

#include "core/DataBuffer.h"
#include "core/ValueCellBytes.h"

namespace Tarsk::Serialization
{

namespace
{

constexpr int32_t kNone = CDataBuffer::kNone;
constexpr int32_t kObject = CDataBuffer::kObject;
constexpr int32_t kBool = CDataBuffer::kBool;
constexpr int32_t kInt32 = CDataBuffer::kInt32;
constexpr int32_t kFloat32 = CDataBuffer::kFloat32;
constexpr int32_t kFloat64 = CDataBuffer::kFloat64;
constexpr int32_t kString = CDataBuffer::kString;
constexpr int32_t kBytes = CDataBuffer::kBytes;
constexpr int32_t kInt64 = CDataBuffer::kInt64;

// The size recorded for an object value; only its being non-zero matters.
constexpr uint64_t kObjectPointerSize = sizeof(void*);

// NaN counts as equal to NaN, which == denies; otherwise a value that stays NaN would be stored
// anew in each snapshot and mark it as changed.
template <class T>
bool SameNumber(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>)
        return a == b || (std::isnan(a) && std::isnan(b));
    else
        return a == b;
}

}  // namespace

// ----------------------------------------------------------------------------------------------
// CIncrementalDataBuffer

CIncrementalDataBuffer::CIncrementalDataBuffer(uint64_t size, const Containers::IConstNamedAttributes* context)
    : m_size(size), m_kind(kNone), m_context(context)
{
    // The bytes stay uninitialized and the kind kNone until a write replaces both. Size 0
    // allocates nothing, which is how NewRecord builds its holders.
    if (size != 0)
        m_bytes = new uint8_t[size];
}

CIncrementalDataBuffer::~CIncrementalDataBuffer() { FreeStorage(); }

// Deletes whatever is held and returns to the state of an empty buffer. The pointers are nulled,
// so a writer can call this before storing and the destructor can call it again without a double
// delete.
void CIncrementalDataBuffer::FreeStorage()
{
    delete m_object;
    m_object = nullptr;
    delete[] m_bytes;
    m_bytes = nullptr;
    m_size = 0;
    m_kind = kNone;
}

// Takes ownership of object, which FreeStorage deletes later. What the buffer held before is not
// freed here, so it must be empty: WriteObject clears it first, and FillDifferences uses a new
// record.
void CIncrementalDataBuffer::SetObject(CIncrementalMemDataObject* object, uint64_t size, int32_t kind)
{
    m_object = object;
    m_size = size;
    m_kind = kind;
}

// Keeps the value as its raw sizeof(T) bytes, 4 for an int32_t and 8 for a double; the kind tells
// the readers how to take them.
template <class T>
bool CIncrementalDataBuffer::WriteScalar(int32_t kind, const T& value)
{
    FreeStorage();
    m_bytes = new uint8_t[sizeof(T)];
    std::memcpy(m_bytes, &value, sizeof(T));
    m_size = sizeof(T);
    m_kind = kind;
    return true;
}

template <class T>
bool CIncrementalDataBuffer::ReadScalar(int32_t kind, T& value) const
{
    return ValueCell::ReadScalar(m_kind, m_bytes, m_size, kind, value);
}

bool CIncrementalDataBuffer::ReadBool(bool& value) const
{
    return ValueCell::ReadBool(m_kind, m_bytes, m_size, value);
}

bool CIncrementalDataBuffer::ReadInt(int32_t& value) const { return ReadScalar(kInt32, value); }
bool CIncrementalDataBuffer::ReadInt64(int64_t& value) const { return ReadScalar(kInt64, value); }
bool CIncrementalDataBuffer::ReadFloat(float& value) const { return ReadScalar(kFloat32, value); }
bool CIncrementalDataBuffer::ReadDouble(double& value) const { return ReadScalar(kFloat64, value); }

bool CIncrementalDataBuffer::ReadString(char*& text) const
{
    if (m_kind != kString)
        return false;
    text = ValueCell::CopyBytes(m_bytes, m_size);
    return true;
}

bool CIncrementalDataBuffer::ReadAllocatedData(void*& data, uint64_t& size) const
{
    if (m_kind != kBytes)
        return false;
    data = ValueCell::CopyBytes(m_bytes, m_size);
    // The size follows the copy: without a block it is 0, whatever m_size says.
    size = data ? m_size : 0;
    return true;
}

bool CIncrementalDataBuffer::ReadData(void*& data, int32_t& size) const
{
    uint64_t count = 0;
    void* block = nullptr;
    const bool ok = ReadAllocatedData(block, count);
    // A failed read goes through here as well, with a null block and count 0, so that both
    // outcomes set the caller's outputs in one place.
    return ValueCell::NarrowDataRead(ok, block, count, data, size);
}

bool CIncrementalDataBuffer::ReadDataIntoBuffer(void* buffer, uint64_t& length) const
{
    if (m_kind != kBytes)
        return false;
    return ValueCell::ReadBytesInto(m_bytes, m_size, buffer, length);
}

// False means either that no object is stored or that the reader itself reported failure.
bool CIncrementalDataBuffer::ReadObject(IDeSerialize& reader) const
{
    if (m_kind != kObject || m_size == 0 || !m_object)
        return false;
    return reader.DeSerialize(*m_object);
}

bool CIncrementalDataBuffer::WriteBool(const bool& value)
{
    // Fixes the stored form to one byte of 0 or 1, independent of how the compiler lays out bool.
    const uint8_t stored = value ? 1 : 0;
    return WriteScalar(kBool, stored);
}

bool CIncrementalDataBuffer::WriteInt(const int32_t& value) { return WriteScalar(kInt32, value); }
bool CIncrementalDataBuffer::WriteInt64(const int64_t& value) { return WriteScalar(kInt64, value); }
bool CIncrementalDataBuffer::WriteFloat(const float& value) { return WriteScalar(kFloat32, value); }
bool CIncrementalDataBuffer::WriteDouble(const double& value) { return WriteScalar(kFloat64, value); }

bool CIncrementalDataBuffer::WriteString(const char* text)
{
    FreeStorage();
    ValueCell::StoreText(text, m_bytes, m_size);
    m_kind = kString;
    return true;
}

bool CIncrementalDataBuffer::WriteData(const void* data, uint64_t size)
{
    // Refused before FreeStorage, so the old value survives. A null pointer with size 0 is
    // accepted and stored as an empty block: kind kBytes without bytes.
    if (!data && size != 0)
        return false;
    FreeStorage();
    if (size > 0)
    {
        m_bytes = new uint8_t[size];
        std::memcpy(m_bytes, data, size);
    }
    m_size = size;
    m_kind = kBytes;
    return true;
}

// Lets the writer fill a new nested object whose base is the nested object in baseValue, if there
// is one; without it the nested object has no base and cannot report itself as unchanged. The
// nested object is stored even when the writer fails, and it is then up to the caller to release
// the record.
bool CIncrementalDataBuffer::WriteObject(const ISerialize& writer, const CIncrementalDataBuffer* baseValue,
                                         bool& unchanged)
{
    FreeStorage();
    const CIncrementalMemDataObject* nestedBase = nullptr;
    if (baseValue && baseValue->m_kind == kObject && baseValue->m_size != 0)
        nestedBase = baseValue->m_object;
    auto* nested = new CIncrementalMemDataObject(nestedBase, false, m_context);
    const bool result = writer.Serialize(*nested);
    unchanged = nested->IsUnchanged();
    SetObject(nested, kObjectPointerSize, kObject);
    return result;
}

bool CIncrementalDataBuffer::IsEqual(const bool& value) const
{
    bool stored = false;
    return ReadBool(stored) && stored == value;
}

bool CIncrementalDataBuffer::IsEqual(const int32_t& value) const
{
    int32_t stored = 0;
    return ReadInt(stored) && stored == value;
}

bool CIncrementalDataBuffer::IsEqual(const int64_t& value) const
{
    int64_t stored = 0;
    return ReadInt64(stored) && stored == value;
}

bool CIncrementalDataBuffer::IsEqual(const float& value) const
{
    float stored = 0;
    return ReadFloat(stored) && SameNumber(stored, value);
}

bool CIncrementalDataBuffer::IsEqual(const double& value) const
{
    double stored = 0;
    return ReadDouble(stored) && SameNumber(stored, value);
}

bool CIncrementalDataBuffer::IsEqual(const char* text) const
{
    return m_kind == kString && ValueCell::IsEqualText(m_bytes, text);
}

bool CIncrementalDataBuffer::IsEqual(const void* data, uint64_t size) const
{
    return m_kind == kBytes && ValueCell::IsEqualBytes(m_bytes, m_size, data, size);
}

// Compares the stored forms without conversion. Two object values are equal only when both point
// to the same nested object; the contents are not looked at.
bool CIncrementalDataBuffer::IsEqual(const CIncrementalDataBuffer& other) const
{
    if (m_kind != other.m_kind || m_size != other.m_size)
        return false;
    if (m_kind == kObject)
        return m_object == other.m_object;
    // Empty values have no bytes, and this keeps null pointers away from memcmp. The sizes are
    // known to match here.
    if (!m_bytes || !other.m_bytes)
        return !m_bytes && !other.m_bytes;
    return std::memcmp(m_bytes, other.m_bytes, m_size) == 0;
}

// ----------------------------------------------------------------------------------------------
// CIncrementalMemDataObject

CIncrementalMemDataObject::CIncrementalMemDataObject(const CIncrementalMemDataObject* base, bool incremental,
                                                     const Containers::IConstNamedAttributes* context)
    : m_base(base), m_unchanged(base != nullptr), m_incremental(incremental), m_context(context)
{
}

// Without a base, each plain write creates a record of its own and IsUnchanged is false. Restore
// and FillDifferences build their difference objects this way.
CIncrementalMemDataObject::CIncrementalMemDataObject(const Containers::IConstNamedAttributes* context)
    : m_base(nullptr), m_unchanged(false), m_incremental(false), m_context(context)
{
}

// Releases the records but does not touch m_base, so the base may already be gone.
CIncrementalMemDataObject::~CIncrementalMemDataObject() { Clear(); }

// The count of 1 belongs to the caller, who passes it on with Insert or gives it up with Release.
CSharedIncrementalValue* CIncrementalMemDataObject::NewRecord(const Containers::IConstNamedAttributes* context)
{
    auto* record = new CSharedIncrementalValue;
    record->holder = new CIncrementalDataBuffer(0, context);
    record->count = 1;
    return record;
}

// Adds one holder. A value that stays the same over three snapshots is one record with a count of
// 3.
void CIncrementalMemDataObject::Share(CSharedIncrementalValue* record)
{
    ++record->count;
    record->changed.Notify();
}

// Drops one holder, and with the last one the record and its value. The event is part of the
// record, so Notify has to come before the delete; listeners may therefore see a count of 0.
void CIncrementalMemDataObject::Release(CSharedIncrementalValue* record)
{
    --record->count;
    record->changed.Notify();
    if (record->count <= 0)
    {
        delete record->holder;
        delete record;
    }
}

// Looks in this object's own map and never in the base. A shared value has its entry here too, so
// a missing name means that this object does not have the value.
CSharedIncrementalValue* CIncrementalMemDataObject::Find(const char* name) const
{
    if (!name)
        return nullptr;
    auto it = m_values.find(std::string(name));
    return it == m_values.end() ? nullptr : it->second;
}

const CSharedIncrementalValue* CIncrementalMemDataObject::GetRecord(const char* name) const { return Find(name); }

// Takes over one count of record from the caller and adds none itself.
void CIncrementalMemDataObject::Insert(const char* name, CSharedIncrementalValue* record)
{
    // Callers remove the name first; a leftover entry would lose its count.
    auto result = m_values.emplace(std::string(name), record);
    if (!result.second)
    {
        Release(result.first->second);
        result.first->second = record;
    }
}

bool CIncrementalMemDataObject::IsIncremental() const { return m_incremental; }

bool CIncrementalMemDataObject::ReadBool(const char* name, bool& value) const
{
    const CSharedIncrementalValue* record = Find(name);
    return record && record->holder->ReadBool(value);
}

bool CIncrementalMemDataObject::ReadInt(const char* name, int32_t& value) const
{
    const CSharedIncrementalValue* record = Find(name);
    return record && record->holder->ReadInt(value);
}

bool CIncrementalMemDataObject::ReadInt64(const char* name, int64_t& value) const
{
    const CSharedIncrementalValue* record = Find(name);
    return record && record->holder->ReadInt64(value);
}

bool CIncrementalMemDataObject::ReadFloat(const char* name, float& value) const
{
    const CSharedIncrementalValue* record = Find(name);
    return record && record->holder->ReadFloat(value);
}

bool CIncrementalMemDataObject::ReadDouble(const char* name, double& value) const
{
    const CSharedIncrementalValue* record = Find(name);
    return record && record->holder->ReadDouble(value);
}

bool CIncrementalMemDataObject::ReadString(const char* name, char*& text) const
{
    const CSharedIncrementalValue* record = Find(name);
    return record && record->holder->ReadString(text);
}

bool CIncrementalMemDataObject::ReadData(const char* name, void*& data, int32_t& size) const
{
    // An absent name leaves the size alone; a value of another kind sets it to 0.
    const CSharedIncrementalValue* record = Find(name);
    return record && record->holder->ReadData(data, size);
}

// Unlike the 32-bit form, this leaves both outputs as they were when the value is of another kind,
// not just when the name is absent.
bool CIncrementalMemDataObject::ReadData(const char* name, void*& data, uint64_t& size) const
{
    const CSharedIncrementalValue* record = Find(name);
    return record && record->holder->ReadAllocatedData(data, size);
}

bool CIncrementalMemDataObject::ReadObject(const char* name, IDeSerialize& reader) const
{
    const CSharedIncrementalValue* record = Find(name);
    return record && record->holder->ReadObject(reader);
}

bool CIncrementalMemDataObject::ReadData(const char* name, void* buffer, uint64_t& length) const
{
    const CSharedIncrementalValue* record = Find(name);
    return record && record->holder->ReadDataIntoBuffer(buffer, length);
}

const Containers::IConstNamedAttributes* CIncrementalMemDataObject::GetContext() const { return m_context; }

bool CIncrementalMemDataObject::HasValue(const char* name) const { return Find(name) != nullptr; }

// Common path for plain values: isEqual tests the base's value and write fills a new holder. With
// x = 5 in the base, writing 5 raises the count of the base's record from 1 to 2 and enters that
// record here; writing 6 creates a record and clears m_unchanged.
template <class TEqual, class TWrite>
bool CIncrementalMemDataObject::WritePlain(const char* name, TEqual isEqual, TWrite write)
{
    if (!name)
        return false;
    // An earlier value of this name goes first, so a failed write leaves the name absent. A record
    // shared with the base survives this, as the base holds its own count.
    RemoveValue(name);
    if (m_base)
    {
        if (CSharedIncrementalValue* baseRecord = m_base->Find(name); baseRecord && isEqual(*baseRecord->holder))
        {
            Share(baseRecord);
            Insert(name, baseRecord);
            return true;
        }
    }
    m_unchanged = false;
    CSharedIncrementalValue* record = NewRecord(m_context);
    if (!write(*record->holder))
    {
        // The record never reached the map, so its one count is given up here, which deletes it.
        Release(record);
        return false;
    }
    Insert(name, record);
    return true;
}

bool CIncrementalMemDataObject::WriteBool(const char* name, const bool& value)
{
    return WritePlain(
        name, [&](const CIncrementalDataBuffer& h) { return h.IsEqual(value); },
        [&](CIncrementalDataBuffer& h) { return h.WriteBool(value); });
}

bool CIncrementalMemDataObject::WriteInt(const char* name, const int32_t& value)
{
    return WritePlain(
        name, [&](const CIncrementalDataBuffer& h) { return h.IsEqual(value); },
        [&](CIncrementalDataBuffer& h) { return h.WriteInt(value); });
}

bool CIncrementalMemDataObject::WriteInt64(const char* name, const int64_t& value)
{
    return WritePlain(
        name, [&](const CIncrementalDataBuffer& h) { return h.IsEqual(value); },
        [&](CIncrementalDataBuffer& h) { return h.WriteInt64(value); });
}

bool CIncrementalMemDataObject::WriteFloat(const char* name, const float& value)
{
    return WritePlain(
        name, [&](const CIncrementalDataBuffer& h) { return h.IsEqual(value); },
        [&](CIncrementalDataBuffer& h) { return h.WriteFloat(value); });
}

bool CIncrementalMemDataObject::WriteDouble(const char* name, const double& value)
{
    return WritePlain(
        name, [&](const CIncrementalDataBuffer& h) { return h.IsEqual(value); },
        [&](CIncrementalDataBuffer& h) { return h.WriteDouble(value); });
}

bool CIncrementalMemDataObject::WriteString(const char* name, const char* text)
{
    return WritePlain(
        name, [&](const CIncrementalDataBuffer& h) { return h.IsEqual(text); },
        [&](CIncrementalDataBuffer& h) { return h.WriteString(text); });
}

bool CIncrementalMemDataObject::WriteData(const char* name, const void* data, uint64_t size)
{
    return WritePlain(
        name, [&](const CIncrementalDataBuffer& h) { return h.IsEqual(data, size); },
        [&](CIncrementalDataBuffer& h) { return h.WriteData(data, size); });
}

// A nested object cannot be compared before it is written. It is therefore written against the
// base's counterpart first, and replaced by the base's record afterwards if nothing differed.
bool CIncrementalMemDataObject::WriteObject(const char* name, const ISerialize& writer)
{
    if (!name)
        return false;
    RemoveValue(name);
    CSharedIncrementalValue* baseRecord = m_base ? m_base->Find(name) : nullptr;
    CSharedIncrementalValue* record = NewRecord(m_context);
    bool nestedUnchanged = false;
    const bool result = record->holder->WriteObject(writer, baseRecord ? baseRecord->holder : nullptr, nestedUnchanged);
    // Once false it stays false through later writes. Each level passes its result up this way, so
    // a change deep down reaches the outermost object.
    m_unchanged = m_unchanged && nestedUnchanged;
    if (!result)
    {
        Release(record);
        return false;
    }
    // If the base has pos with x = 1 and y = 2 and the same pos is written again, the new nested
    // object holds just two shared records. It is discarded and pos becomes the base's own record,
    // which FillDifferences can later skip with one pointer comparison.
    if (nestedUnchanged && baseRecord)
    {
        // Equal to the base's nested object: share it whole.
        Release(record);
        Share(baseRecord);
        record = baseRecord;
    }
    Insert(name, record);
    return result;
}

void CIncrementalMemDataObject::Clear()
{
    // The map is emptied before the releases, because Release notifies listeners, who could
    // otherwise find entries pointing to deleted records.
    CValueMap values;
    values.swap(m_values);
    for (auto& entry : values)
        Release(entry.second);
    // m_base stays set, so later writes still share with it, but IsUnchanged gives false until
    // ResetUnchanged is called.
    m_unchanged = false;
}

// Succeeds for a null or absent name too. m_unchanged is left alone; IsUnchanged notices a lost
// value by the number of entries.
bool CIncrementalMemDataObject::RemoveValue(const char* name)
{
    if (!name)
        return true;
    auto it = m_values.find(std::string(name));
    if (it == m_values.end())
        return true;
    CSharedIncrementalValue* record = it->second;
    // Erased before the release for the same reason as in Clear: listeners must not find the entry
    // any more.
    m_values.erase(it);
    Release(record);
    return true;
}

// Changes what later writes are compared with. The values already held stay, as their records are
// counted, but they were not compared with the new base, so the object no longer passes as
// unchanged. SaveState passes null once the base snapshot has been erased.
void CIncrementalMemDataObject::SetBase(const CIncrementalMemDataObject* base)
{
    m_base = base;
    m_unchanged = false;
}

// Comparing sizes is enough: while m_unchanged holds, the names written here are also in the base,
// so equal sizes mean the same names. A base with a and b against an object with a alone gives 2
// against 1, a change. The base is read here and must still be alive.
bool CIncrementalMemDataObject::IsUnchanged() const
{
    // Every written value was shared; a name of the base that was not written again is a change
    // too (a state that lost a value differs from its base).
    return m_unchanged && m_base && m_values.size() == m_base->m_values.size();
}

// Belongs between Clear and the next write: it declares the object equal so far without looking at
// the values in it.
void CIncrementalMemDataObject::ResetUnchanged() { m_unchanged = m_base != nullptr; }

bool CIncrementalMemDataObject::GetDifferences(const CIncrementalMemDataObject& target,
                                               CIncrementalMemDataObject& result) const
{
    // The link may run either way: redo goes from base to derived, undo from derived to base. For
    // two unlinked objects result is left untouched.
    if (target.m_base != this && m_base != &target)
        return false;
    FillDifferences(target, result);
    return true;
}

// Walks the target's names and puts into result those whose record is not the one held here. Going
// from a = 1, b = 2 to a target that shares a and has b = 3, result gets b = 3 and is marked
// incremental, since a was left out.
void CIncrementalMemDataObject::FillDifferences(const CIncrementalMemDataObject& target,
                                                CIncrementalMemDataObject& result) const
{
    bool complete = true;
    for (const auto& entry : target.m_values)
    {
        CSharedIncrementalValue* targetRecord = entry.second;
        // Null for a name that only the target has; it then matches no record, and the target's
        // value is added whole.
        const CSharedIncrementalValue* ownRecord = Find(entry.first.c_str());
        if (ownRecord == targetRecord)
        {
            complete = false;  // shared, so equal: left out
            continue;
        }
        const CIncrementalMemDataObject* ownObject =
            ownRecord && ownRecord->holder->GetKind() == kObject ? ownRecord->holder->GetObject() : nullptr;
        const CIncrementalMemDataObject* targetObject =
            targetRecord->holder->GetKind() == kObject ? targetRecord->holder->GetObject() : nullptr;
        if (ownObject && targetObject)
        {
            // Nested levels compare by shared records too. Their base links are not required:
            // after a snapshot is rewritten in place, the nested levels of the next one point
            // to levels that are gone, yet shared records still mean equal values.
            auto* nested = new CIncrementalMemDataObject(result.m_context);
            ownObject->FillDifferences(*targetObject, *nested);
            CSharedIncrementalValue* record = NewRecord(nested->m_context);
            record->holder->SetObject(nested, kObjectPointerSize, kObject);
            result.RemoveValue(entry.first.c_str());
            result.Insert(entry.first.c_str(), record);
            // Something left out further down makes this level partial too.
            if (nested->IsIncremental())
                complete = false;
            continue;
        }
        // Added by sharing, so no value is copied and result holds a count of its own, released
        // when result is destroyed.
        Share(targetRecord);
        result.RemoveValue(entry.first.c_str());
        result.Insert(entry.first.c_str(), targetRecord);
    }
    // When nothing was left out, result carries each of the target's values and does not count as
    // incremental.
    result.m_incremental = !complete;
}

}  // namespace Tarsk::Serialization
