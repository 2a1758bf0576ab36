#pragma once
// The saved state of a skin model: for each kind of value a list of named entries, plus nested states
// for object groups and for the metadata of objects. Store fills it from a dictionary of live model
// objects, Restore applies it back; both follow the process-wide persistency policy. Skin-hosting
// widgets, sub-skins and the plug-in's editor keep and copy such records between loads of a skin.
//
// Saved form ("version" 5):
//     "params"           "pCount", "p0" { "name", "value" (double) } ...
//     "curves"           "cCount", "c0" { "name", "value" { "isNull", "type", content } } ...
//     "surfaces"         "sCount", "s0" ...   (typed, as curves)
//     "strings"          "sCount", "s0" { "name", "value" (string) } ...
//     "collectionCounts" "cCount", "c0" { "name" (identifier + ".count"), "value" (int) } ...
//     "properties"       "pCount", "p0" ...   (typed, as curves)
//     "groups"           "gCount", "g0" { "name", "value" { a nested state } } ...
//     "meta"             "mCount", "m0" { "name" (identifier + ".meta"), "value" { a nested state } } ...
// Lists are written only when not empty. Older layouts lack the later lists (1: the first four;
// 2 adds collection counts, 3 custom properties, 4 groups, 5 metadata).
//
// A stored state is untrusted: a list count below 0 or above kMaxStoredCount, or nested states deeper
// than kMaxDepth, make the whole read fail before anything is changed. The walks never enter a group
// that is already on their path and stop at the same depth.

#include <cstdint>
#include <vector>

#include "SkinEngine/SerializableNamedTypedPointer.h"
#include "core/Command.h"
#include "core/CharString.h"
#include "core/DataStream.h"
#include "core/Dictionary.h"
#include "core/NamedAttributesSerializer.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "math/Function.h"

namespace Tarsk::DataModel
{
class IDataModelPersistencyPolicy;
}

namespace Tarsk::AppEngine
{

// Makes the initialisers that prepare custom-property values for their property.
using ICustomPropertyInitFactory = DataModel::IDynamicPropertyValueObserverProvider;
using ICustomPropertyInit = DataModel::IDynamicPropertyValueObserver;

class CModelState;

using CNamedParam = Serialization::TSerializableNamedValue<double>;
using CNamedCurve = Serialization::TSerializableNamedTypedPointer<Math::IFunction>;
using CNamedSurface = Serialization::TSerializableNamedTypedPointer<Math::IBinaryFunction>;
using CNamedString = Serialization::TSerializableNamedValue<Core::CCharString>;
using CNamedProperty = Serialization::TSerializableNamedTypedPointer<DataModel::Objects::IDynamicPropertyValue>;
using CNamedCount = Serialization::TSerializableNamedValue<int32_t>;
using CNamedState = Serialization::TSerializableNamedValue<CModelState>;

class CModelState : public virtual Serialization::ISerializable
{
public:
    static constexpr int32_t kVersion = 5;
    static constexpr int32_t kMaxStoredCount = 1048576;
    static constexpr int32_t kMaxDepth = 32;

    // The factory is borrowed and may be null.
    explicit CModelState(ICustomPropertyInitFactory* factory = nullptr);
    // Copies names and plain values; typed entries share their objects and initialisers with the source;
    // nested states are copied the same way.
    CModelState(const CModelState& other);
    CModelState& operator=(const CModelState& other);
    ~CModelState() override;

    // Empties the eight lists and clears the bound flag; the factory stays.
    void Clear();
    // Stores the factory and gives every custom-property entry, here and in nested states, a fresh
    // unconnected initialiser from it (none without a factory). Nothing when it is the current one.
    ICustomPropertyInitFactory* SetPropertyValueFactory(ICustomPropertyInitFactory* factory);
    ICustomPropertyInitFactory* GetPropertyValueFactory() const { return m_factory; }
    // Fresh unconnected initialisers everywhere and the bound flag cleared everywhere, so that the next
    // Restore connects them to the properties of the model it is applied to.
    void RebindPropertyValues();
    // Stable, byte-wise ascending by entry name, in each list.
    void SortByName();

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Complete streams replace the lists (an absent list is emptied; an absent count or entry fails);
    // incremental streams change only what they hold and always succeed unless the data is hostile.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // Refills the record from the objects (context may be null).
    void Store(const Runtime::IConstDynamicObjectsDictionary& objects,
               const Containers::IConstNamedAttributes* context);
    // Applies the record; a complete restore also resets objects that it does not mention.
    void Restore(const Runtime::IConstDynamicObjectsDictionary& objects,
                 const Containers::IConstNamedAttributes* context, bool incremental);

    bool IsBound() const { return m_bound; }
    bool IsEmpty() const;

    std::vector<CNamedParam>& GetParams() { return m_params; }
    std::vector<CNamedCurve>& GetCurves() { return m_curves; }
    std::vector<CNamedSurface>& GetSurfaces() { return m_surfaces; }
    std::vector<CNamedString>& GetStrings() { return m_strings; }
    std::vector<CNamedProperty>& GetProperties() { return m_properties; }
    std::vector<CNamedCount>& GetCollectionCounts() { return m_collectionCounts; }
    std::vector<CNamedState>& GetGroups() { return m_groups; }
    std::vector<CNamedState>& GetMeta() { return m_meta; }
    const std::vector<CNamedParam>& GetParams() const { return m_params; }
    const std::vector<CNamedCurve>& GetCurves() const { return m_curves; }
    const std::vector<CNamedSurface>& GetSurfaces() const { return m_surfaces; }
    const std::vector<CNamedString>& GetStrings() const { return m_strings; }
    const std::vector<CNamedProperty>& GetProperties() const { return m_properties; }
    const std::vector<CNamedCount>& GetCollectionCounts() const { return m_collectionCounts; }
    const std::vector<CNamedState>& GetGroups() const { return m_groups; }
    const std::vector<CNamedState>& GetMeta() const { return m_meta; }

private:
    class CWalkPath;

    bool ReadLists(const Serialization::IReadDataStream& stream);
    void StoreAt(const Runtime::IConstDynamicObjectsDictionary& objects,
                 const Containers::IConstNamedAttributes* context, CWalkPath& path);
    void RestoreAt(const Runtime::IConstDynamicObjectsDictionary& objects,
                   const Containers::IConstNamedAttributes* context, bool incremental, CWalkPath& path);
    void ResetUnmentioned(const Runtime::IConstDynamicObjectsDictionary& objects,
                          const Containers::IConstNamedAttributes* context);

    std::vector<CNamedParam> m_params;
    std::vector<CNamedCurve> m_curves;
    std::vector<CNamedSurface> m_surfaces;
    std::vector<CNamedString> m_strings;
    std::vector<CNamedProperty> m_properties;
    std::vector<CNamedCount> m_collectionCounts;
    std::vector<CNamedState> m_groups;
    std::vector<CNamedState> m_meta;
    ICustomPropertyInitFactory* m_factory;  // not owned, may be null
    bool m_bound = false;
};

// Hooks run on each entry that reading creates: a custom-property entry gets an unconnected initialiser
// from the factory; a nested state gets the factory.
class CPropNameValueInit : public virtual Core::TIArgCommand<CNamedProperty&>
{
public:
    explicit CPropNameValueInit(ICustomPropertyInitFactory* factory) : m_factory(factory) {}
    void Execute(CNamedProperty& entry) override;

private:
    ICustomPropertyInitFactory* m_factory;  // not owned
};

class CModelStateNameValueInit : public virtual Core::TIArgCommand<CNamedState&>
{
public:
    explicit CModelStateNameValueInit(ICustomPropertyInitFactory* factory) : m_factory(factory) {}
    void Execute(CNamedState& entry) override;

private:
    ICustomPropertyInitFactory* m_factory;  // not owned
};

// One metadata item of an object seen as a dynamic object: each interface is asked of the metadata once,
// on first query, and handed back to it when the proxy goes.
class CMetadataItemPersistentProxy : public virtual Runtime::IDynamicObject
{
public:
    // The metadata is borrowed and must outlive the proxy.
    CMetadataItemPersistentProxy(const Runtime::INamedObjectsFactory& metadata, const char* itemName);
    ~CMetadataItemPersistentProxy() override;

    CMetadataItemPersistentProxy(const CMetadataItemPersistentProxy&) = delete;
    CMetadataItemPersistentProxy& operator=(const CMetadataItemPersistentProxy&) = delete;

    void* GetInterface(const char* interfaceId) override;
    const void* GetConstInterface(const char* interfaceId) const override;

private:
    void* Query(const char* interfaceId) const;

    struct SInterface
    {
        Core::CCharString id;
        void* object;
    };
    mutable std::vector<SInterface> m_interfaces;  // a handful per item: a list beats a map here
    const Runtime::INamedObjectsFactory& m_metadata;
    Core::CCharString m_itemName;
};

// Fill a temporary dictionary with a proxy (owned by it) for each metadata item that the policy lets be
// saved, or loaded; true when at least one was added.
bool BuildMetadataDictionaryForSave(const Runtime::INamedObjectsFactory& metadata,
                                    Runtime::IDynamicObjectsDictionary& dictionary,
                                    const Containers::IConstNamedAttributes* context,
                                    const DataModel::IDataModelPersistencyPolicy& policy);
bool BuildMetadataDictionaryForLoad(const Runtime::INamedObjectsFactory& metadata,
                                    Runtime::IDynamicObjectsDictionary& dictionary,
                                    const Containers::IConstNamedAttributes* context,
                                    const DataModel::IDataModelPersistencyPolicy& policy);

}  // namespace Tarsk::AppEngine
