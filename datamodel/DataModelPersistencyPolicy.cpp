#include "datamodel/DataModelPersistencyPolicy.h"

#include <cstring>

#include "core/CStringFunctions.h"
#include "core/CharString.h"
#include "core/DataStream.h"
#include "core/NeverDestroyed.h"
#include "core/NamedAttributes.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/NamedObject.h"

namespace Tarsk::DataModel
{

namespace
{

constexpr const char* kPersistent = "persistent";
constexpr const char* kLocked = "locked";
constexpr const char* kLockContext = "lock_context";
constexpr const char* kDefaultLockContext = "Preset";

// The value of a read-only parameter of the metadata; false when there is none.
bool ReadMetadataParam(const Runtime::INamedObjectsFactory* metadata, const char* name, double& value)
{
    Runtime::TNamedObject<IConstCaptureParam> param(metadata, name);
    if (!param)
        return false;
    value = param->GetValue();
    return true;
}

bool ReadMetadataString(const Runtime::INamedObjectsFactory* metadata, const char* name, Core::CCharString& value)
{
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
    double value = 1;
    if (ReadMetadataParam(metadata, kPersistent, value) && value == 0)
        return false;
    if (ReadMetadataParam(metadata, kLocked, value) && value == 1)
        return !IsLockedInContext(context, metadata);
    return true;
}

}  // namespace Tarsk::DataModel
