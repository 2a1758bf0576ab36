#pragma once
// Saving and loading model values together with their metadata. The metadata of a value named N is a
// nested object "N.meta" written before the value itself; inside it each metadata item M is written by its
// own value serializer as the value M, preceded by "M.meta" when the item has metadata of its own. A
// persistency policy (may be null) decides which metadata items and which values are written and read.
// These functions add no locking: thread-safe metadata guards itself.

#include "core/DataStream.h"
#include "core/Dictionary.h"
#include "core/DynamicObject.h"
#include "core/Iterator.h"
#include "datamodel/NamedObjectsFactory.h"

namespace Tarsk::DataModel
{
class IConstObjectInfo;
class IDataModelPersistencyPolicy;
}  // namespace Tarsk::DataModel

namespace Tarsk::Serialization
{

// Writes the ".meta" object of a value; true when the value itself is to be written (always without a
// descriptor or without metadata).
bool WriteValueMetaData(IWriteDataStream& stream, const char* valueName, const DataModel::IConstObjectInfo* info,
                        const DataModel::IDataModelPersistencyPolicy* policy);
// Reads the ".meta" object of a value (a complete stream without one resets the metadata items); true when
// the value itself is to be read.
bool ReadValueMetaData(const IReadDataStream& stream, const char* valueName, const DataModel::IConstObjectInfo* info,
                       const DataModel::IDataModelPersistencyPolicy* policy);

// One model object, found by its value serializer in its dynamic object. False when it has none; a value
// that the policy refuses is skipped, which is no failure.
bool SerializeValueWithMetaData(IWriteDataStream& stream, const char* valueName, const Runtime::IDynamicObject* object,
                                const DataModel::IDataModelPersistencyPolicy* policy);
bool DeSerializeValueWithMetaData(const IReadDataStream& stream, const char* valueName, Runtime::IDynamicObject* object,
                                  const DataModel::IDataModelPersistencyPolicy* policy);

// Every member by its name, in the dictionary's order; true only when every member was handled, but every
// member is handled in any case.
bool SerializeObjectsGroupWithMetaData(IWriteDataStream& stream, const Runtime::IConstDynamicObjectsDictionary& objects,
                                       const DataModel::IDataModelPersistencyPolicy* policy);
bool DeSerializeObjectsGroupWithMetaData(const IReadDataStream& stream, const Runtime::IConstDynamicObjectsDictionary& objects,
                                         const DataModel::IDataModelPersistencyPolicy* policy);

// The short name of the kind of a model object's dynamic object ("IConstCaptureParam",
// "IConstCaptureString", "IConstCaptureCurve", "IConstCaptureSurface", "IConstCaptureCustomProperty" or
// "IConstObjectsGroup", the first that it offers in that order); null for none. Exports and the clipboard
// store it as the data type of what they hold.
const char* GetCaptureValueTypeInfo(const Runtime::IDynamicObject* object);

// The writer of a ".meta" object: the first item's serializer has already been created by the caller,
// which positioned the names iterator on it.
class CMetaDataValueSerializer : public virtual ISerialize
{
public:
    // Takes the first item (created as IValueSerializable through the metadata) as owned.
    CMetaDataValueSerializer(const Runtime::INamedObjectsFactory& metadata,
                             Containers::IConstValueIterator<const char*>& names, void* firstItem,
                             const DataModel::IDataModelPersistencyPolicy* policy);
    ~CMetaDataValueSerializer() override;

    CMetaDataValueSerializer(const CMetaDataValueSerializer&) = delete;
    CMetaDataValueSerializer& operator=(const CMetaDataValueSerializer&) = delete;

    // Returns the first item's write result.
    bool Serialize(IWriteDataStream& stream) const override;

private:
    void ReleaseFirstItem() const;

    const Runtime::INamedObjectsFactory& m_metadata;
    Containers::IConstValueIterator<const char*>& m_names;  // not owned
    mutable void* m_firstItem;                               // owned until used
    const DataModel::IDataModelPersistencyPolicy* m_policy;  // not owned
};

class CMetaDataValueDeserializer : public virtual IDeSerialize
{
public:
    // Takes the first item (created as IValueDeSerialize through the metadata) as owned.
    CMetaDataValueDeserializer(const Runtime::INamedObjectsFactory& metadata,
                               Containers::IConstValueIterator<const char*>& names, void* firstItem,
                               const DataModel::IDataModelPersistencyPolicy* policy);
    ~CMetaDataValueDeserializer() override;

    CMetaDataValueDeserializer(const CMetaDataValueDeserializer&) = delete;
    CMetaDataValueDeserializer& operator=(const CMetaDataValueDeserializer&) = delete;

    // Returns the first item's read result.
    bool DeSerialize(const IReadDataStream& stream) override;

    bool WasCalled() const { return m_called; }

private:
    void ReleaseFirstItem();

    bool m_called = false;
    const Runtime::INamedObjectsFactory& m_metadata;
    Containers::IConstValueIterator<const char*>& m_names;  // not owned
    void* m_firstItem;                                       // owned until used
    const DataModel::IDataModelPersistencyPolicy* m_policy;  // not owned
};

}  // namespace Tarsk::Serialization
