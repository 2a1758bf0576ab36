/*
 * Stores a value together with the metadata of its descriptor, and restores both. For a value
 * "gain" the metadata items go first into an object "gain.meta"; the policy then decides whether
 * the value itself follows under its own name. Items are values too, so handling one runs the same
 * function again for the item's own metadata. Shared thread-safe metadata without an aggregate is
 * walked under one hold of its mutex, other metadata through created objects that must be given
 * back. Reading mirrors writing, and the group functions repeat the steps for each member.
 */
#include "datamodel/MetaDataValueSerializer.h"

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

#include "core/DataStreamAttribute.h"
#include "core/EmptyDataObject.h"
#include "datamodel/CaptureInterfaces.h"
#include "core/Lock.h"
#include "datamodel/DataModelPersistencyPolicy.h"
#include "datamodel/MTSharedMetadata.h"
#include "datamodel/NamedObject.h"
#include "datamodel/ObjectInfo.h"
#include "datamodel/ObjectsGroup.h"

namespace Tarsk::Serialization
{

namespace
{

using DataModel::IConstObjectInfo;
using DataModel::IDataModelPersistencyPolicy;
using Runtime::INamedObjectsFactory;
using CNamesIterator = Containers::IConstValueIterator<const char*>;

// An array rather than a pointer, so that sizeof counts the terminator and gives 6; one copy then
// appends the suffix and the end together.
constexpr char kMetaSuffix[] = ".meta";

// Gives an object created through the metadata back; a plain store leaves that to its user.
template <class TInterface>
void ReleaseItem(const INamedObjectsFactory& metadata, void* item, const char* interfaceId)
{
    // The cast is right only for the interface under which the item was created, so the template
    // argument and the id must name the same one. A null item is ignored.
    if (item && !metadata.ReleaseObject(item, interfaceId))
        delete static_cast<TInterface*>(item);
}

// The name of a value's ".meta" object, on the stack for the usual short names.
class CMetaName
{
public:
    explicit CMetaName(const char* valueName)
    {
        // A null name is treated as empty, which gives the object name ".meta".
        if (!valueName)
            valueName = "";
        const size_t length = std::strlen(valueName);
        char* name = m_local;
        // A name of 58 characters needs 58 + 6 = 64 bytes and still fits the local buffer; from 59
        // characters on a heap block is used.
        if (length + sizeof kMetaSuffix > sizeof m_local)
        {
            m_long.reset(new char[length + sizeof kMetaSuffix]);
            name = m_long.get();
        }
        std::memcpy(name, valueName, length);
        std::memcpy(name + length, kMetaSuffix, sizeof kMetaSuffix);
    }
    CMetaName(const CMetaName&) = delete;
    CMetaName& operator=(const CMetaName&) = delete;

    // The text lives inside this object, which must therefore outlast the stream calls that are
    // given the pointer.
    const char* Get() const { return m_long ? m_long.get() : m_local; }

private:
    char m_local[64];
    std::unique_ptr<char[]> m_long;
};

// Shared thread-safe metadata without further stores is used directly: its mutex is taken once and its
// entries' own serializers and descriptors are called under it, which is what the proxies that the
// metadata hands out do for every single access. The calls, their order and the policy's questions are
// those of the general path below.
using DataModel::Objects::CMTSharedMetadata;
using CEntryFaces = CMTSharedMetadata::CEntryFaces;

// The policy's questions about shared metadata whose mutex the caller holds: the process-wide policy
// answers them without taking the mutex again, any other policy is asked as it is.
class CSharedPolicy
{
public:
    // The comparison matches the exact class only: a derived policy may override the questions and
    // is asked through its virtual methods. The null test comes first because typeid of a
    // dereferenced null pointer throws.
    CSharedPolicy(const IDataModelPersistencyPolicy* policy, const CMTSharedMetadata& metadata)
        : m_policy(policy),
          m_metadata(metadata),
          m_standard(policy && typeid(*policy) == typeid(DataModel::CDataModelPersistencyPolicy))
    {
    }

    const IDataModelPersistencyPolicy* Get() const { return m_policy; }

    // About an item of the metadata.
    bool ShouldSerializeMetaDataValue(const Containers::IConstNamedAttributes* context, const char* name) const
    {
        // Without a policy every item is accepted, the same as on the general path.
        if (!m_policy)
            return true;
        if (m_standard)
            return DataModel::CDataModelPersistencyPolicy::ShouldSerializeSharedMetaDataValue(context, m_metadata, name);
        return m_policy->ShouldSerializeMetaDataValue(context, &m_metadata, name);
    }
    bool ShouldDeSerializeMetaDataValue(const Containers::IConstNamedAttributes* context, const char* name) const
    {
        if (!m_policy)
            return true;
        // The standard policy reads and writes the same items.
        if (m_standard)
            return DataModel::CDataModelPersistencyPolicy::ShouldSerializeSharedMetaDataValue(context, m_metadata, name);
        return m_policy->ShouldDeSerializeMetaDataValue(context, &m_metadata, name);
    }
    bool IsStandard() const { return m_standard; }

private:
    const IDataModelPersistencyPolicy* m_policy;
    const CMTSharedMetadata& m_metadata;
    bool m_standard;
};

// The entries walked by position, with the interfaces the metadata looked up once for each.
class CSharedEntries
{
public:
    // One cursor serves two stages: the search leaves it at the first qualifying entry, and the
    // writer or reader, which holds a reference to it, goes on from there.
    explicit CSharedEntries(const CMTSharedMetadata& metadata) : m_metadata(metadata) {}
    CSharedEntries(const CSharedEntries&) = delete;
    CSharedEntries& operator=(const CSharedEntries&) = delete;

    bool IsDone() const { return m_index >= m_metadata.GetEntryFaces().size(); }
    void Next() { ++m_index; }
    // The reference points into the metadata's face table, which is rebuilt after an entry is
    // added. The mutex must be held for as long as it is used.
    const CEntryFaces& Get() const { return m_metadata.GetEntryFaces()[m_index]; }

private:
    const CMTSharedMetadata& m_metadata;
    size_t m_index = 0;
};

// Handed to WriteObject to fill the ".meta" object, with the entry at the cursor and the
// qualifying ones after it. The cursor ends past the last entry, so a writer is good for one call.
class CSharedMetaDataWriter : public virtual ISerialize
{
public:
    CSharedMetaDataWriter(CSharedEntries& entries, const CSharedPolicy& policy) : m_entries(entries), m_policy(policy) {}

    bool Serialize(IWriteDataStream& stream) const override
    {
        // Reports the outcome of the first entry only: a later entry that fails leaves it
        // unchanged, and it stays true when the policy withholds the first value.
        bool result = true;
        bool first = true;
        const Containers::IConstNamedAttributes* context = stream.GetContext();
        for (; !m_entries.IsDone(); m_entries.Next())
        {
            const CEntryFaces& entry = m_entries.Get();
            // The first entry passed the caller's questions already.
            if (!first && !m_policy.ShouldSerializeMetaDataValue(context, entry.name))
                continue;
            // Read-only entries have no writer and so leave nothing in the state.
            if (!entry.writer)
                continue;
            // Writes the item's own ".meta" object first, if its descriptor has metadata, and
            // answers whether the item's value should follow.
            if (WriteValueMetaData(stream, entry.name, entry.info, m_policy.Get()))
            {
                CWriteDataStreamAttribute holder(entry.name, stream);
                const bool written = entry.writer->Serialize(holder);
                if (first)
                    result = written;
            }
            first = false;
        }
        return result;
    }

private:
    CSharedEntries& m_entries;
    const CSharedPolicy& m_policy;
};

// Counterpart of the writer that also remembers whether it ran at all, since a missing ".meta"
// object is otherwise not noticed by the caller.
class CSharedMetaDataReader : public virtual IDeSerialize
{
public:
    CSharedMetaDataReader(CSharedEntries& entries, const CSharedPolicy& policy) : m_entries(entries), m_policy(policy) {}

    bool DeSerialize(const IReadDataStream& stream) override
    {
        // Set before the walk, so that an object without any matching item still counts as found
        // and no second pass follows.
        m_called = true;
        bool result = true;
        bool first = true;
        const Containers::IConstNamedAttributes* context = stream.GetContext();
        for (; !m_entries.IsDone(); m_entries.Next())
        {
            const CEntryFaces& entry = m_entries.Get();
            if (!first && !m_policy.ShouldDeSerializeMetaDataValue(context, entry.name))
                continue;
            if (!entry.reader)
                continue;
            // Nested metadata is loaded before the question about the value is answered, so the
            // answer can take the loaded items into account.
            if (ReadValueMetaData(stream, entry.name, entry.info, m_policy.Get()))
            {
                CReadDataStreamAttribute holder(entry.name, stream);
                const bool read = entry.reader->DeSerialize(holder);
                if (first)
                    result = read;
            }
            first = false;
        }
        return result;
    }
    bool WasCalled() const { return m_called; }

private:
    CSharedEntries& m_entries;
    const CSharedPolicy& m_policy;
    bool m_called = false;
};

// For a caller that holds the metadata's mutex, without an aggregate installed.
void WriteSharedMetaDataObject(IWriteDataStream& stream, const char* metaName, const CMTSharedMetadata& metadata,
                               const CSharedPolicy& policy)
{
    CSharedEntries entries(metadata);
    const Containers::IConstNamedAttributes* context = stream.GetContext();
    // The loop only looks for the first entry that qualifies. With entries a, b and c where a is
    // refused, it stops at b and the writer puts b and c into one object; the break keeps a second
    // object from being started.
    for (; !entries.IsDone(); entries.Next())
    {
        const CEntryFaces& entry = entries.Get();
        if (!policy.ShouldSerializeMetaDataValue(context, entry.name))
            continue;
        if (!entry.writer)
            continue;
        // Asked here for the candidate before the object is opened. The entries after it get this
        // question from WriteValueMetaData.
        if (policy.Get() && !policy.Get()->ShouldSerializeValue(context, entry.info))
            continue;
        // Nothing is written when no item qualifies.
        CSharedMetaDataWriter writer(entries, policy);
        stream.WriteObject(metaName, writer);
        break;
    }
}

// For a caller that holds the metadata's mutex, without an aggregate installed.
void ReadSharedMetaDataObject(const IReadDataStream& stream, const char* metaName, const CMTSharedMetadata& metadata,
                              const CSharedPolicy& policy)
{
    CSharedEntries entries(metadata);
    const Containers::IConstNamedAttributes* context = stream.GetContext();
    for (; !entries.IsDone(); entries.Next())
    {
        const CEntryFaces& entry = entries.Get();
        if (!policy.ShouldDeSerializeMetaDataValue(context, entry.name))
            continue;
        if (!entry.reader)
            continue;
        CSharedMetaDataReader reader(entries, policy);
        stream.ReadObject(metaName, reader);
        // An incremental stream without the object leaves the entries as they are. In the other
        // case the reader has not moved the cursor, so the pass over the empty object starts at
        // the first qualifying entry and covers the later ones too.
        if (!reader.WasCalled() && !stream.IsIncremental())
        {
            // No ".meta" object in a complete state: every item goes back to its default.
            CEmptyDataObject empty(stream.IsIncremental(), context);
            reader.DeSerialize(empty);
        }
        break;
    }
}

// The general path, for metadata of any class: items are created through the factory interface and
// given back after use. Search and writing share one names iterator, as the shared path does with
// its cursor.
void WriteMetaDataObject(IWriteDataStream& stream, const char* metaName, const INamedObjectsFactory& metadata,
                         const IDataModelPersistencyPolicy* policy)
{
    CNamesIterator* names = metadata.CreateNamesIterator();
    if (!names)
        return;
    const Containers::IConstNamedAttributes* context = stream.GetContext();
    void* firstItem = nullptr;
    for (names->First(); !names->IsDone(); names->Next())
    {
        const char* name = names->GetCurrent();
        if (policy && !policy->ShouldSerializeMetaDataValue(context, &metadata, name))
            continue;
        void* item = metadata.CreateObject(name, kIValueSerializableId, nullptr);
        if (!item)
            continue;
        if (policy)
        {
            Runtime::TNamedObject<IConstObjectInfo> info(&metadata, name);
            if (!policy->ShouldSerializeValue(context, info.Get()))
            {
                // The refused item has already been created and nothing else will release it, so
                // it is given back before the walk goes on.
                ReleaseItem<IValueSerializable>(metadata, item, kIValueSerializableId);
                continue;
            }
        }
        firstItem = item;
        // The iterator stays on this item's name, which the writer takes from there.
        break;
    }
    if (firstItem)
    {
        // Nothing is written when no item qualifies.
        CMetaDataValueSerializer writer(metadata, *names, firstItem, policy);
        // The writer releases the first item itself but only refers to the iterator, which is why
        // the iterator is deleted after the writer's scope has ended.
        stream.WriteObject(metaName, writer);
    }
    delete names;
}

void ReadMetaDataObject(const IReadDataStream& stream, const char* metaName, const INamedObjectsFactory& metadata,
                        const IDataModelPersistencyPolicy* policy)
{
    CNamesIterator* names = metadata.CreateNamesIterator();
    if (!names)
        return;
    const Containers::IConstNamedAttributes* context = stream.GetContext();
    void* firstItem = nullptr;
    for (names->First(); !names->IsDone(); names->Next())
    {
        const char* name = names->GetCurrent();
        if (policy && !policy->ShouldDeSerializeMetaDataValue(context, &metadata, name))
            continue;
        // The search asks only whether the metadata item may be read. Whether its value is wanted
        // is settled later, by ReadValueMetaData inside the reader.
        firstItem = metadata.CreateObject(name, kIValueDeSerializeId, nullptr);
        if (firstItem)
            break;
    }
    if (firstItem)
    {
        CMetaDataValueDeserializer reader(metadata, *names, firstItem, policy);
        stream.ReadObject(metaName, reader);
        // A reader that was not called still holds the first item, and the iterator has not moved,
        // so the empty pass begins at the same item as a real one.
        if (!reader.WasCalled() && !stream.IsIncremental())
        {
            // No ".meta" object in a complete state: every item goes back to its default.
            CEmptyDataObject empty(stream.IsIncremental(), context);
            reader.DeSerialize(empty);
        }
    }
    delete names;
}

}  // namespace

// Writes the metadata object and returns whether the caller should store the value itself. A value
// without a descriptor or metadata is always to be stored, and the policy is not asked about it.
bool WriteValueMetaData(IWriteDataStream& stream, const char* valueName, const IConstObjectInfo* info,
                        const IDataModelPersistencyPolicy* policy)
{
    const INamedObjectsFactory* metadata = info ? info->GetMetadata() : nullptr;
    if (!metadata)
        return true;
    const CMetaName metaName(valueName);
    // Records that the shared path has dealt with the metadata, even if no entry qualified;
    // without it the items would be gone through a second time.
    bool written = false;
    if (const CMTSharedMetadata* shared = DataModel::Objects::AsMTSharedMetadata(metadata))
    {
        // Held across the whole walk, so the stored items belong to one moment. It is let go at
        // the end of this block, before the general path or the closing question to a policy of
        // another class.
        Core::CAutoLock lock(shared->GetLock());
        // Read under the mutex because SetAggregate changes it under the same one. With an
        // aggregate the entries are not the whole set, so the general path takes over.
        if (!shared->HasAggregate())
        {
            const CSharedPolicy sharedPolicy(policy, *shared);
            WriteSharedMetaDataObject(stream, metaName.Get(), *shared, sharedPolicy);
            // The standard policy answers under the mutex held; any other is asked once it is let go.
            if (sharedPolicy.IsStandard())
                return DataModel::CDataModelPersistencyPolicy::ShouldSerializeSharedValue(*shared);
            written = true;
        }
    }
    if (!written)
        WriteMetaDataObject(stream, metaName.Get(), *metadata, policy);
    return policy ? policy->ShouldSerializeValue(stream.GetContext(), info) : true;
}

// Loads the metadata items and returns whether the value should be read. The order matters: the
// policy is asked when the items already hold the loaded values, for example a "locked" that this
// very state has switched on.
bool ReadValueMetaData(const IReadDataStream& stream, const char* valueName, const IConstObjectInfo* info,
                       const IDataModelPersistencyPolicy* policy)
{
    const INamedObjectsFactory* metadata = info ? info->GetMetadata() : nullptr;
    if (!metadata)
        return true;
    const CMetaName metaName(valueName);
    bool read = false;
    if (const CMTSharedMetadata* shared = DataModel::Objects::AsMTSharedMetadata(metadata))
    {
        Core::CAutoLock lock(shared->GetLock());
        if (!shared->HasAggregate())
        {
            const CSharedPolicy sharedPolicy(policy, *shared);
            ReadSharedMetaDataObject(stream, metaName.Get(), *shared, sharedPolicy);
            // The standard policy answers under the mutex held; any other is asked once it is let go.
            if (sharedPolicy.IsStandard())
                return DataModel::CDataModelPersistencyPolicy::ShouldDeSerializeSharedValue(stream.GetContext(), *shared);
            read = true;
        }
    }
    if (!read)
        ReadMetaDataObject(stream, metaName.Get(), *metadata, policy);
    return policy ? policy->ShouldDeSerializeValue(stream.GetContext(), info) : true;
}

// False means that the object is null, offers no serializer or failed to write. A value held back
// by the policy counts as success, although only its metadata went out.
bool SerializeValueWithMetaData(IWriteDataStream& stream, const char* valueName, const Runtime::IDynamicObject* object,
                                const IDataModelPersistencyPolicy* policy)
{
    if (!object)
        return false;
    // Looked up before any output, so an object that cannot be serialized leaves no ".meta" object
    // behind.
    const auto* serializer = static_cast<const IValueSerialize*>(object->GetConstInterface(kIValueSerializeId));
    if (!serializer)
        return false;
    const auto* info = static_cast<const IConstObjectInfo*>(object->GetConstInterface(IConstObjectInfo::kTypeId));
    if (!WriteValueMetaData(stream, valueName, info, policy))
        return true;
    // The value goes under its own name beside its metadata: "gain" next to "gain.meta".
    CWriteDataStreamAttribute holder(valueName, stream);
    return serializer->Serialize(holder);
}

// True does not prove that the value changed: when the policy declines it, the metadata has been
// loaded but the object keeps its present value.
bool DeSerializeValueWithMetaData(const IReadDataStream& stream, const char* valueName, Runtime::IDynamicObject* object,
                                  const IDataModelPersistencyPolicy* policy)
{
    if (!object)
        return false;
    // An object without this interface fails here, before the read could change its metadata.
    auto* deserializer = static_cast<IValueDeSerialize*>(object->GetInterface(kIValueDeSerializeId));
    if (!deserializer)
        return false;
    const auto* info = static_cast<const IConstObjectInfo*>(object->GetInterface(IConstObjectInfo::kTypeId));
    if (!ReadValueMetaData(stream, valueName, info, policy))
        return true;
    CReadDataStreamAttribute holder(valueName, stream);
    return deserializer->DeSerialize(holder);
}

// Goes through the members in the dictionary's order. One failure makes the result false but does
// not end the walk, so the members after it are still stored.
bool SerializeObjectsGroupWithMetaData(IWriteDataStream& stream, const Runtime::IConstDynamicObjectsDictionary& objects,
                                       const IDataModelPersistencyPolicy* policy)
{
    Containers::IConstIterator<Runtime::IDynamicObject>* members = objects.CreateConstIterator();
    CNamesIterator* names = objects.CreateNamesIterator();
    bool result = true;
    // Members and names are paired by position, so both iterators advance together. If either is
    // null, nothing is written and the result is true.
    if (members && names)
    {
        members->First();
        names->First();
        for (; !members->IsDone() && !names->IsDone(); members->Next(), names->Next())
        {
            if (!SerializeValueWithMetaData(stream, names->GetCurrent(), members->GetCurrent(), policy))
                result = false;
        }
    }
    delete members;
    delete names;
    return result;
}

// The dictionary leads, not the stream: each member is read under its own name, wherever the
// stream keeps it. As in writing, a failed member does not stop the ones after it.
bool DeSerializeObjectsGroupWithMetaData(const IReadDataStream& stream,
                                         const Runtime::IConstDynamicObjectsDictionary& objects,
                                         const IDataModelPersistencyPolicy* policy)
{
    Containers::IIterator<Runtime::IDynamicObject>* members = objects.CreateIterator();
    CNamesIterator* names = objects.CreateNamesIterator();
    bool result = true;
    if (members && names)
    {
        members->First();
        names->First();
        for (; !members->IsDone() && !names->IsDone(); members->Next(), names->Next())
        {
            if (!DeSerializeValueWithMetaData(stream, names->GetCurrent(), members->GetCurrent(), policy))
                result = false;
        }
    }
    delete members;
    delete names;
    return result;
}

// Finds the kind by probing the object for known interfaces. The first one it answers gives the
// name, so the table's order decides for an object that offers several; null means that it offers
// none.
const char* GetCaptureValueTypeInfo(const Runtime::IDynamicObject* object)
{
    if (!object)
        return nullptr;
    struct SKind
    {
        const char* id;
        const char* name;
    };
    // The read-only ids are enough here, because writable objects answer them too.
    static const SKind kinds[] = {
        {DataModel::IConstCaptureParam::kTypeId, DataModel::IConstCaptureParam::kTypeName},
        {DataModel::IConstCaptureString::kTypeId, DataModel::IConstCaptureString::kTypeName},
        {DataModel::IConstCaptureCurve::kTypeId, DataModel::IConstCaptureCurve::kTypeName},
        {DataModel::IConstCaptureSurface::kTypeId, DataModel::IConstCaptureSurface::kTypeName},
        {DataModel::IConstCaptureCustomProperty::kTypeId, DataModel::IConstCaptureCustomProperty::kTypeName},
        {DataModel::IConstObjectsGroup::kTypeId, DataModel::IConstObjectsGroup::kTypeName},
    };
    for (const SKind& kind : kinds)
    {
        if (object->GetConstInterface(kind.id))
            return kind.name;
    }
    return nullptr;
}

// Expects the iterator to stand at the name of the first item, which the caller has already
// created and found acceptable. This object releases the item but not the iterator.
CMetaDataValueSerializer::CMetaDataValueSerializer(const INamedObjectsFactory& metadata, CNamesIterator& names,
                                                   void* firstItem, const IDataModelPersistencyPolicy* policy)
    : m_metadata(metadata), m_names(names), m_firstItem(firstItem), m_policy(policy)
{
}

CMetaDataValueSerializer::~CMetaDataValueSerializer()
{
    // Matters when the stream never called Serialize; after a call the pointer is already null.
    ReleaseFirstItem();
}

void CMetaDataValueSerializer::ReleaseFirstItem() const
{
    // The member is cleared before the release, so a second call finds null and does nothing. That
    // lets both Serialize and the destructor call this method.
    void* item = m_firstItem;
    m_firstItem = nullptr;
    ReleaseItem<IValueSerializable>(m_metadata, item, kIValueSerializableId);
}

// The first item is handled apart, since the caller created it and put the policy's questions.
// Each later one is questioned, created and written within its own round of the loop.
bool CMetaDataValueSerializer::Serialize(IWriteDataStream& stream) const
{
    bool result = true;
    if (m_firstItem && !m_names.IsDone())
    {
        const char* name = m_names.GetCurrent();
        {
            Runtime::TNamedObject<IConstObjectInfo> info(&m_metadata, name);
            if (WriteValueMetaData(stream, name, info.Get(), m_policy))
            {
                CWriteDataStreamAttribute holder(name, stream);
                result = static_cast<const IValueSerializable*>(m_firstItem)->Serialize(holder);
            }
        }
        ReleaseFirstItem();
        // Without this step the loop below would write the first item again.
        m_names.Next();
    }
    const Containers::IConstNamedAttributes* context = stream.GetContext();
    for (; !m_names.IsDone(); m_names.Next())
    {
        const char* name = m_names.GetCurrent();
        if (m_policy && !m_policy->ShouldSerializeMetaDataValue(context, &m_metadata, name))
            continue;
        Runtime::TNamedObject<IValueSerializable> item(&m_metadata, name, kIValueSerializableId);
        if (!item)
            continue;
        Runtime::TNamedObject<IConstObjectInfo> info(&m_metadata, name);
        if (WriteValueMetaData(stream, name, info.Get(), m_policy))
        {
            CWriteDataStreamAttribute holder(name, stream);
            // The outcome of later items is dropped and the first item's is returned, as on the
            // shared path.
            item->Serialize(holder);
        }
    }
    return result;
}

CMetaDataValueDeserializer::CMetaDataValueDeserializer(const INamedObjectsFactory& metadata, CNamesIterator& names,
                                                       void* firstItem, const IDataModelPersistencyPolicy* policy)
    : m_metadata(metadata), m_names(names), m_firstItem(firstItem), m_policy(policy)
{
}

CMetaDataValueDeserializer::~CMetaDataValueDeserializer()
{
    // Releases the item when no read took place, as with an incremental stream that lacks the
    // object.
    ReleaseFirstItem();
}

void CMetaDataValueDeserializer::ReleaseFirstItem()
{
    void* item = m_firstItem;
    m_firstItem = nullptr;
    ReleaseItem<IValueDeSerialize>(m_metadata, item, kIValueDeSerializeId);
}

bool CMetaDataValueDeserializer::DeSerialize(const IReadDataStream& stream)
{
    // Tells ReadMetaDataObject that the object was found. The pass over an empty object also
    // enters here, but only if the stream did not.
    m_called = true;
    bool result = true;
    if (m_firstItem && !m_names.IsDone())
    {
        const char* name = m_names.GetCurrent();
        {
            Runtime::TNamedObject<IConstObjectInfo> info(&m_metadata, name);
            // If the policy declines after the nested metadata is loaded, the item keeps its value
            // and the result stays true.
            if (ReadValueMetaData(stream, name, info.Get(), m_policy))
            {
                CReadDataStreamAttribute holder(name, stream);
                result = static_cast<IValueDeSerialize*>(m_firstItem)->DeSerialize(holder);
            }
        }
        ReleaseFirstItem();
        m_names.Next();
    }
    const Containers::IConstNamedAttributes* context = stream.GetContext();
    for (; !m_names.IsDone(); m_names.Next())
    {
        const char* name = m_names.GetCurrent();
        // Asked again for each later item, because the caller's search ended at the first one that
        // passed.
        if (m_policy && !m_policy->ShouldDeSerializeMetaDataValue(context, &m_metadata, name))
            continue;
        Runtime::TNamedObject<IValueDeSerialize> item(&m_metadata, name, kIValueDeSerializeId);
        if (!item)
            continue;
        Runtime::TNamedObject<IConstObjectInfo> info(&m_metadata, name);
        if (ReadValueMetaData(stream, name, info.Get(), m_policy))
        {
            CReadDataStreamAttribute holder(name, stream);
            item->DeSerialize(holder);
        }
    }
    return result;
}

}  // namespace Tarsk::Serialization
