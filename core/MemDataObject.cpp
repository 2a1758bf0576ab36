/*
 * Keeps named values in a hash table that owns both its key copies and its cells. Reads look up
 * the cell and pass the request on; the typed writes go through WriteValue, which replaces the old
 * entry by a freshly filled cell. Storing writes a sorted name list and then the values. Loading
 * needs the names first: it settles which are wanted, drops the others and only then reads the
 * values, in place where a cell exists. Copying lets each cell write itself into the new object.
 */
#include "core/MemDataObject.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <boost/unordered_set.hpp>

#include "core/DataBuffer.h"

namespace Tarsk::Serialization
{

namespace
{

using CNameList = std::vector<const char*>;

// Byte order, so "B" comes before "a"; neither name may be null.
bool NameLess(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

}  // namespace

// Writes each value as a nested object holding its kind and content.
class CMemDataObject::CMemDataSerializer : public virtual ISerialize
{
public:
    explicit CMemDataSerializer(const CMemDataObject& object) : m_object(object) {}

    bool Serialize(IWriteDataStream& stream) const override
    {
        bool result = true;
        // The write stands before "&& result", so one failed value does not keep the rest from
        // being written.
        for (const auto& entry : m_object.m_values)
            result = stream.WriteObject(entry.first, *entry.second) && result;
        return result;
    }

private:
    const CMemDataObject& m_object;
};

// Reads the wanted names from "data": present values in place, new ones into new cells.
class CMemDataObject::CMemDataDeSerializer : public virtual IDeSerialize
{
public:
    CMemDataDeSerializer(CMemDataObject& object, const CNameList& wanted) : m_object(object), m_wanted(wanted) {}

    bool DeSerialize(const IReadDataStream& stream) override
    {
        bool result = true;
        for (const char* name : m_wanted)
        {
            // The list can hold null entries where the stream gave no name; they have no cell to
            // read into.
            if (!name || !*name)
                continue;
            if (CDataBuffer* holder = m_object.Find(name))
            {
                result = stream.ReadObject(name, *holder) && result;
                continue;
            }
            // A new value's cell has no context, like any value read from outside.
            auto* holder = new CDataBuffer(0, nullptr);
            // The cell goes into the table whether or not its read succeeds, which gives it an
            // owner. A name listed twice therefore finds this cell on its second turn and is read
            // in place.
            result = stream.ReadObject(name, *holder) && result;
            m_object.Insert(name, holder);
        }
        return result;
    }

private:
    CMemDataObject& m_object;
    const CNameList& m_wanted;
};

CMemDataObject::CMemDataObject(const Containers::IConstNamedAttributes* context) : m_context(context) {}

// The virtual bases are built afresh; only the context and the values come from the source. The
// context must be set before CopyFrom, because WriteValue hands it to each new cell.
CMemDataObject::CMemDataObject(const CMemDataObject& other)
    : IReadDataStream(), IWriteDataStream(), IReadWriteDataStream(), ISerialize(), IDeSerialize(), ISerializable(),
      m_context(other.m_context)
{
    CopyFrom(other);
}

CMemDataObject& CMemDataObject::operator=(const CMemDataObject& other)
{
    if (this == &other)
        return *this;
    // Copied aside first: the source may be nested inside this object.
    CMemDataObject copy(m_context);
    copy.CopyFrom(other);
    // The old values leave with the local copy and are freed by its destructor, after the source
    // has been read to its end.
    std::swap(m_values, copy.m_values);
    return *this;
}

// In a destructor the virtual call runs this class's Clear, not an override in a derived class.
CMemDataObject::~CMemDataObject() { Clear(); }

void CMemDataObject::CopyFrom(const CMemDataObject& other)
{
    // Values that cannot be written (no kind, a null text) are not copied.
    for (const auto& entry : other.m_values)
        entry.second->WriteTo(*this, entry.first);
}

// The cell stays owned by the table: the pointer is good until the name is written again or
// removed, or the table is cleared.
CDataBuffer* CMemDataObject::Find(const char* name) const
{
    if (!name)
        return nullptr;
    auto it = m_values.find(name);
    return it == m_values.end() ? nullptr : it->second;
}

// The name must not be null or already present: emplace leaves an existing entry as it is, and the
// new key and cell would then have no owner. WriteValue removes the name beforehand, and the
// deserializer comes here only after Find gave null.
void CMemDataObject::Insert(const char* name, CDataBuffer* holder)
{
    const size_t length = std::strlen(name) + 1;
    char* key = new char[length];
    std::memcpy(key, name, length);
    m_values.emplace(key, holder);
}

const CDataBuffer* CMemDataObject::GetValue(const char* name) const { return Find(name); }

bool CMemDataObject::IsIncremental() const { return false; }

// Pattern of the typed readers: without a cell the answer is false and the output stays untouched;
// otherwise the cell's own answer is passed on.
bool CMemDataObject::ReadBool(const char* name, bool& value) const
{
    const CDataBuffer* holder = Find(name);
    return holder && holder->ReadBool(value);
}

bool CMemDataObject::ReadInt(const char* name, int32_t& value) const
{
    const CDataBuffer* holder = Find(name);
    return holder && holder->ReadInt(value);
}

bool CMemDataObject::ReadInt64(const char* name, int64_t& value) const
{
    const CDataBuffer* holder = Find(name);
    return holder && holder->ReadInt64(value);
}

bool CMemDataObject::ReadFloat(const char* name, float& value) const
{
    const CDataBuffer* holder = Find(name);
    return holder && holder->ReadFloat(value);
}

bool CMemDataObject::ReadDouble(const char* name, double& value) const
{
    const CDataBuffer* holder = Find(name);
    return holder && holder->ReadDouble(value);
}

bool CMemDataObject::ReadString(const char* name, char*& text) const
{
    const CDataBuffer* holder = Find(name);
    return holder && holder->ReadString(text);
}

bool CMemDataObject::ReadData(const char* name, void*& data, int32_t& size) const
{
    const CDataBuffer* holder = Find(name);
    if (!holder)
    {
        size = 0;
        return false;
    }
    return holder->ReadData(data, size);
}

// Unlike the 32-bit overload, this one leaves the size as it was when the name is absent.
bool CMemDataObject::ReadData(const char* name, void*& data, uint64_t& size) const
{
    const CDataBuffer* holder = Find(name);
    return holder && holder->ReadAllocatedData(data, size);
}

bool CMemDataObject::ReadObject(const char* name, IDeSerialize& reader) const
{
    const CDataBuffer* holder = Find(name);
    return holder && holder->ReadObject(reader);
}

bool CMemDataObject::ReadData(const char* name, void* buffer, uint64_t& length) const
{
    const CDataBuffer* holder = Find(name);
    return holder && holder->ReadDataIntoBuffer(buffer, length);
}

const Containers::IConstNamedAttributes* CMemDataObject::GetContext() const { return m_context; }

bool CMemDataObject::HasValue(const char* name) const { return Find(name) != nullptr; }

// Common path of the typed writes: the callback fills a new cell, which enters the table only if
// that succeeds.
template <class TWrite>
bool CMemDataObject::WriteValue(const char* name, TWrite write)
{
    if (!name || !*name)
        return false;
    // The old value goes before the new one is tried, so a failed write leaves the name absent.
    // The name is read again by Insert, so it must not be the stored key that is freed here.
    RemoveValue(name);
    auto* holder = new CDataBuffer(0, m_context);
    if (!write(*holder))
    {
        delete holder;
        return false;
    }
    Insert(name, holder);
    return true;
}

bool CMemDataObject::WriteBool(const char* name, const bool& value)
{
    return WriteValue(name, [&](CDataBuffer& holder) { return holder.WriteBool(value); });
}

bool CMemDataObject::WriteInt(const char* name, const int32_t& value)
{
    return WriteValue(name, [&](CDataBuffer& holder) { return holder.WriteInt(value); });
}

bool CMemDataObject::WriteInt64(const char* name, const int64_t& value)
{
    return WriteValue(name, [&](CDataBuffer& holder) { return holder.WriteInt64(value); });
}

bool CMemDataObject::WriteFloat(const char* name, const float& value)
{
    return WriteValue(name, [&](CDataBuffer& holder) { return holder.WriteFloat(value); });
}

bool CMemDataObject::WriteDouble(const char* name, const double& value)
{
    return WriteValue(name, [&](CDataBuffer& holder) { return holder.WriteDouble(value); });
}

bool CMemDataObject::WriteString(const char* name, const char* text)
{
    return WriteValue(name, [&](CDataBuffer& holder) { return holder.WriteString(text); });
}

bool CMemDataObject::WriteData(const char* name, const void* data, uint64_t size)
{
    return WriteValue(name, [&](CDataBuffer& holder) { return holder.WriteData(data, size); });
}

bool CMemDataObject::WriteObject(const char* name, const ISerialize& writer)
{
    return WriteValue(name, [&](CDataBuffer& holder) { return holder.WriteObject(writer); });
}

bool CMemDataObject::RemoveValue(const char* name)
{
    if (!name)
        return true;
    auto it = m_values.find(name);
    if (it == m_values.end())
        return true;
    // Both pointers are taken before erase invalidates the iterator, and the key is freed only
    // after its entry is gone, so the table never holds a freed key.
    const char* key = it->first;
    CDataBuffer* holder = it->second;
    m_values.erase(it);
    delete holder;
    delete[] key;
    return true;
}

void CMemDataObject::Clear()
{
    // Taken out of the table first, so that nothing reachable from it is freed twice.
    CValueMap values;
    values.swap(m_values);
    for (auto& entry : values)
    {
        delete entry.second;
        delete[] entry.first;
    }
}

bool CMemDataObject::WriteAllTo(IWriteDataStream& target) const
{
    bool result = true;
    for (const auto& entry : m_values)
        result = entry.second->WriteTo(target, entry.first) && result;
    return result;
}

bool CMemDataObject::Serialize(IWriteDataStream& stream) const
{
    CNameList names;
    names.reserve(m_values.size());
    for (const auto& entry : m_values)
        names.push_back(entry.first);
    // The hash table has no dependable order. Sorting gives the same list for the same names, and
    // DeSerialize relies on it when it matches names by position.
    std::sort(names.begin(), names.end(), NameLess);

    // Both parts are attempted even if the first fails. The values follow in table order, which
    // does no harm because they are read back by name.
    const bool ids = stream.WriteObject("ids", TStdContainerSerializer<CNameList>(&names, "id"));
    const bool data = stream.WriteObject("data", CMemDataSerializer(*this));
    return ids && data;
}

bool CMemDataObject::DeSerialize(const IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();

    // One null entry per present value, so that an incremental list read in place keeps them.
    std::vector<char*> readNames(m_values.size(), nullptr);
    TStdContainerDeSerializer<char*, std::vector<char*>> idsReader(&readNames, "id");
    bool result = stream.ReadObject("ids", idsReader);

    CNameList current;
    current.reserve(m_values.size());
    for (const auto& entry : m_values)
        current.push_back(entry.first);
    std::sort(current.begin(), current.end(), NameLess);

    CNameList wanted;
    wanted.reserve(readNames.size());
    size_t i = 0;
    if (incremental)
    {
        // A position the stream left null takes the present name at the same sorted place. With
        // "a", "b", "c" present and only position 1 read as "x", the wanted names are "a", "x",
        // "c", and "b" is removed below.
        for (; i < readNames.size() && i < current.size(); ++i)
            wanted.push_back(readNames[i] ? readNames[i] : current[i]);
    }
    // Continues from where the loop above stopped, or from 0 for a full stream, where a null entry
    // stays null and is skipped later.
    for (; i < readNames.size(); ++i)
        wanted.push_back(readNames[i]);

    // Every present value that is not wanted goes. Compared as a set, so that a list stored in
    // any order removes exactly the names it lacks.
    boost::unordered_set<const char*, CoreUtilities::CCharHash, CoreUtilities::CCharEquals> wantedSet;
    bool anyWanted = false;
    for (const char* name : wanted)
    {
        if (name && *name)
        {
            wantedSet.insert(name);
            anyWanted = true;
        }
    }
    // Held as strings because RemoveValue frees the keys that "current" points to. "wanted" may
    // point to such keys too, but only to those of names that stay.
    std::vector<std::string> unwanted;
    for (const char* name : current)
        if (wantedSet.find(name) == wantedSet.end())
            unwanted.emplace_back(name);
    for (const auto& name : unwanted)
        RemoveValue(name.c_str());

    // With no usable name the object is empty by now, "data" is not asked for, and the result
    // rests on the name list alone.
    if (anyWanted)
    {
        CMemDataDeSerializer dataReader(*this, wanted);
        result = stream.ReadObject("data", dataReader) && result;
    }

    // Freed only now, since "wanted" and the set borrow these texts; the table has its own copies.
    for (char* name : readNames)
        delete[] name;
    // As with every reader, what an incremental stream leaves out is kept, not lost.
    return result ? true : incremental;
}

}  // namespace Tarsk::Serialization
