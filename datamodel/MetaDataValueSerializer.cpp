#include "datamodel/MetaDataValueSerializer.h"

#include <string>

#include "core/DataStreamAttribute.h"
#include "core/EmptyDataObject.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/DataModelPersistencyPolicy.h"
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

constexpr const char* kMetaSuffix = ".meta";

// Gives an object created through the metadata back; a plain store leaves that to its user.
template <class TInterface>
void ReleaseItem(const INamedObjectsFactory& metadata, void* item, const char* interfaceId)
{
    if (item && !metadata.ReleaseObject(item, interfaceId))
        delete static_cast<TInterface*>(item);
}

std::string MetaName(const char* valueName)
{
    std::string name(valueName ? valueName : "");
    name += kMetaSuffix;
    return name;
}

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
                ReleaseItem<IValueSerializable>(metadata, item, kIValueSerializableId);
                continue;
            }
        }
        firstItem = item;
        break;
    }
    if (firstItem)
    {
        // Nothing is written when no item qualifies.
        CMetaDataValueSerializer writer(metadata, *names, firstItem, policy);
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
        firstItem = metadata.CreateObject(name, kIValueDeSerializeId, nullptr);
        if (firstItem)
            break;
    }
    if (firstItem)
    {
        CMetaDataValueDeserializer reader(metadata, *names, firstItem, policy);
        stream.ReadObject(metaName, reader);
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

bool WriteValueMetaData(IWriteDataStream& stream, const char* valueName, const IConstObjectInfo* info,
                        const IDataModelPersistencyPolicy* policy)
{
    const INamedObjectsFactory* metadata = info ? info->GetMetadata() : nullptr;
    if (!metadata)
        return true;
    WriteMetaDataObject(stream, MetaName(valueName).c_str(), *metadata, policy);
    return policy ? policy->ShouldSerializeValue(stream.GetContext(), info) : true;
}

bool ReadValueMetaData(const IReadDataStream& stream, const char* valueName, const IConstObjectInfo* info,
                       const IDataModelPersistencyPolicy* policy)
{
    const INamedObjectsFactory* metadata = info ? info->GetMetadata() : nullptr;
    if (!metadata)
        return true;
    ReadMetaDataObject(stream, MetaName(valueName).c_str(), *metadata, policy);
    return policy ? policy->ShouldDeSerializeValue(stream.GetContext(), info) : true;
}

bool SerializeValueWithMetaData(IWriteDataStream& stream, const char* valueName, const Runtime::IDynamicObject* object,
                                const IDataModelPersistencyPolicy* policy)
{
    if (!object)
        return false;
    const auto* serializer = static_cast<const IValueSerialize*>(object->GetConstInterface(kIValueSerializeId));
    if (!serializer)
        return false;
    const auto* info = static_cast<const IConstObjectInfo*>(object->GetConstInterface(IConstObjectInfo::kTypeId));
    if (!WriteValueMetaData(stream, valueName, info, policy))
        return true;
    CWriteDataStreamAttribute holder(valueName, stream);
    return serializer->Serialize(holder);
}

bool DeSerializeValueWithMetaData(const IReadDataStream& stream, const char* valueName, Runtime::IDynamicObject* object,
                                  const IDataModelPersistencyPolicy* policy)
{
    if (!object)
        return false;
    auto* deserializer = static_cast<IValueDeSerialize*>(object->GetInterface(kIValueDeSerializeId));
    if (!deserializer)
        return false;
    const auto* info = static_cast<const IConstObjectInfo*>(object->GetInterface(IConstObjectInfo::kTypeId));
    if (!ReadValueMetaData(stream, valueName, info, policy))
        return true;
    CReadDataStreamAttribute holder(valueName, stream);
    return deserializer->DeSerialize(holder);
}

bool SerializeObjectsGroupWithMetaData(IWriteDataStream& stream, const Runtime::IConstDynamicObjectsDictionary& objects,
                                       const IDataModelPersistencyPolicy* policy)
{
    Containers::IConstIterator<Runtime::IDynamicObject>* members = objects.CreateConstIterator();
    CNamesIterator* names = objects.CreateNamesIterator();
    bool result = true;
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

const char* GetCaptureValueTypeInfo(const Runtime::IDynamicObject* object)
{
    if (!object)
        return nullptr;
    struct SKind
    {
        const char* id;
        const char* name;
    };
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

CMetaDataValueSerializer::CMetaDataValueSerializer(const INamedObjectsFactory& metadata, CNamesIterator& names,
                                                   void* firstItem, const IDataModelPersistencyPolicy* policy)
    : m_metadata(metadata), m_names(names), m_firstItem(firstItem), m_policy(policy)
{
}

CMetaDataValueSerializer::~CMetaDataValueSerializer()
{
    ReleaseFirstItem();
}

void CMetaDataValueSerializer::ReleaseFirstItem() const
{
    void* item = m_firstItem;
    m_firstItem = nullptr;
    ReleaseItem<IValueSerializable>(m_metadata, item, kIValueSerializableId);
}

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
    m_called = true;
    bool result = true;
    if (m_firstItem && !m_names.IsDone())
    {
        const char* name = m_names.GetCurrent();
        {
            Runtime::TNamedObject<IConstObjectInfo> info(&m_metadata, name);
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
