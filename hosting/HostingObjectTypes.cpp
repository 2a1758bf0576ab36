#include "hosting/HostingObjectTypes.h"

#include "core/ObjectsFactory.h"
#include "hosting/MIDIRoutingTable.h"

namespace Tarsk::Audio::PluginHost
{

bool RegisterHostingObjectTypes(Runtime::CObjectsFactory& registry)
{
    // Saved tables come back as custom-property values, the one form they are created as.
    Runtime::RegisterObjectType<CMIDIRoutingTable, DataModel::Objects::IDynamicPropertyValue>(registry);
    return registry.IsRegistered(CMIDIRoutingTable::kTypeId, DataModel::Objects::IDynamicPropertyValue::kTypeId);
}

bool RegisterHostingObjectTypes()
{
    return RegisterHostingObjectTypes(Runtime::CObjectsFactory::GetInstance());
}

}  // namespace Tarsk::Audio::PluginHost
