#include "datamodel/DataModelPersistencyPolicy.h"

#include <cstring>

#include "core/CStringFunctions.h"
#include "core/CharString.h"
#include "core/DataStream.h"
#include "core/Lock.h"
#include "core/NeverDestroyed.h"
#include "core/NamedAttributes.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/MTSharedMetadata.h"
#include "datamodel/NamedObject.h"

namespace Tarsk::DataModel
{

namespace
{

constexpr const char* kPersistent = "persistent";
constexpr const char* kLocked = "locked";
constexpr const char* kLockContext = "lock_context";
constexpr const char* kDefaultLockContext = "Preset";

// Shared thread-safe metadata without further stores is read directly under its mutex: the value its
// proxy would read there, without building (and tearing down) a proxy for one question. Null when the
// metadata is of another kind; otherwise the entry's face or null, for a function of the caller run
// while the lock is held.
template <class TInterface>
const TInterface* EntryFace(const Objects::CMTSharedMetadata::CEntryFaces& entry);
template <>
const IConstCaptureParam* EntryFace(const Objects::CMTSharedMetadata::CEntryFaces& entry)
{
    return entry.param;
}
template <>
const IConstCaptureString* EntryFace(const Objects::CMTSharedMetadata::CEntryFaces& entry)
{
    return entry.text;
}

template <class TInterface, class TRead>
bool ReadSharedMetadata(const Runtime::INamedObjectsFactory* metadata, const char* name, bool& found, TRead read)
{
    const auto* shared = Objects::AsMTSharedMetadata(metadata);
    if (!shared)
        return false;
    Core::CAutoLock lock(shared->GetLock());
    if (shared->HasAggregate())
        return false;
    const auto* faces = shared->FindEntryFaces(name);
    const TInterface* entry = faces ? EntryFace<TInterface>(*faces) : nullptr;
    found = entry != nullptr;
    if (entry)
        read(*entry);
    return true;
}

// The value of a read-only parameter of the metadata; false when there is none.
bool ReadMetadataParam(const Runtime::INamedObjectsFactory* metadata, const char* name, double& value)
{
    bool found = false;
    if (ReadSharedMetadata<IConstCaptureParam>(metadata, name, found,
                                               [&value](const IConstCaptureParam& param) { value = param.GetValue(); }))
        return found;
    Runtime::TNamedObject<IConstCaptureParam> param(metadata, name);
    if (!param)
        return false;
    value = param->GetValue();
    return true;
}

// "persistent" and "locked" of shared thread-safe metadata read under one lock (a value that is missing
// keeps its default); false when the metadata is of another kind.
bool ReadSharedPersistency(const Runtime::INamedObjectsFactory* metadata, double& persistent, bool& hasLocked,
                           double& locked)
{
    const auto* shared = Objects::AsMTSharedMetadata(metadata);
    if (!shared)
        return false;
    Core::CAutoLock lock(shared->GetLock());
    if (shared->HasAggregate())
        return false;
    const auto read = [shared](const char* name, double& value) {
        const auto* faces = shared->FindEntryFaces(name);
        const IConstCaptureParam* entry = faces ? faces->param : nullptr;
        if (entry)
            value = entry->GetValue();
        return entry != nullptr;
    };
    read(kPersistent, persistent);
    hasLocked = read(kLocked, locked);
    return true;
}

bool ReadMetadataString(const Runtime::INamedObjectsFactory* metadata, const char* name, Core::CCharString& value)
{
    bool found = false;
    if (ReadSharedMetadata<IConstCaptureString>(metadata, name, found,
                                                [&value](const IConstCaptureString& text) { value = text.GetValue(); }))
        return found;
    Runtime::TNamedObject<IConstCaptureString> text(metadata, name);
    if (!text)
        return false;
    value = text->GetValue();  // copied before the object goes back
    return true;
}

}  // namespace

CDataModelPersistencyPolicy& CDataModelPersistencyPolicy::GetInstance()
{
    static Core::TNeverDestroyed<CDataModelPersistencyPolicy> instance;
    return instance.Get();
}

bool CDataModelPersistencyPolicy::IsLockedInContext(const Containers::IConstNamedAttributes* context,
                                                    const Runtime::INamedObjectsFactory* metadata)
{
    // Without metadata there is nothing to lock.
    if (!context || !metadata)
        return false;
    const char* applicativeContext = context->GetValue(Serialization::kApplicativeContext);
    if (!applicativeContext || !*applicativeContext)
        return false;
    Core::CCharString lockContexts(kDefaultLockContext);
    ReadMetadataString(metadata, kLockContext, lockContexts);
    return Core::ContainsToken(applicativeContext, lockContexts.GetCString(), ';');
}

bool CDataModelPersistencyPolicy::ShouldSerializeMetaDataValue(const Containers::IConstNamedAttributes* context,
                                                               const Runtime::INamedObjectsFactory* metadata,
                                                               const char* valueName) const
{
    if (!valueName || std::strcmp(valueName, kLocked) != 0)
        return true;
    return !IsLockedInContext(context, metadata);
}

bool CDataModelPersistencyPolicy::ShouldDeSerializeMetaDataValue(const Containers::IConstNamedAttributes* context,
                                                                 const Runtime::INamedObjectsFactory* metadata,
                                                                 const char* valueName) const
{
    return ShouldSerializeMetaDataValue(context, metadata, valueName);
}

bool CDataModelPersistencyPolicy::ShouldSerializeValue(const Containers::IConstNamedAttributes* /*context*/,
                                                       const IConstObjectInfo* info) const
{
    const Runtime::INamedObjectsFactory* metadata = info ? info->GetMetadata() : nullptr;
    if (!metadata)
        return true;
    double persistent = 1;
    if (!ReadMetadataParam(metadata, kPersistent, persistent))
        return true;
    return persistent != 0;
}

bool CDataModelPersistencyPolicy::ShouldDeSerializeValue(const Containers::IConstNamedAttributes* context,
                                                         const IConstObjectInfo* info) const
{
    const Runtime::INamedObjectsFactory* metadata = info ? info->GetMetadata() : nullptr;
    if (!metadata)
        return true;
    double persistent = 1;
    double locked = 0;
    bool hasLocked = false;
    if (ReadSharedPersistency(metadata, persistent, hasLocked, locked))
    {
        if (persistent == 0)
            return false;
        if (hasLocked && locked == 1)
            return !IsLockedInContext(context, metadata);
        return true;
    }
    double value = 1;
    if (ReadMetadataParam(metadata, kPersistent, value) && value == 0)
        return false;
    if (ReadMetadataParam(metadata, kLocked, value) && value == 1)
        return !IsLockedInContext(context, metadata);
    return true;
}

}  // namespace Tarsk::DataModel
