/*
 * Registers the empty custom property value with an object factory, so that it can be created by
 * class id.
 */
#include "datamodel/DataModelObjectTypes.h"

#include "core/ObjectsFactory.h"
#include "datamodel/DynamicPropertyValue.h"

namespace Tarsk::DataModel
{

bool RegisterDataModelObjectTypes(Runtime::CObjectsFactory& registry)
{
    using namespace Objects;
    Runtime::RegisterObjectType<CEmptyDynamicPropertyValue, IDynamicPropertyValue>(registry);
    // Asks the registry itself, so a pair registered earlier also gives true.
    return registry.IsRegistered(CEmptyDynamicPropertyValue::kTypeId, IDynamicPropertyValue::kTypeId);
}

bool RegisterDataModelObjectTypes()
{
    return RegisterDataModelObjectTypes(Runtime::CObjectsFactory::GetInstance());
}

}  // namespace Tarsk::DataModel
