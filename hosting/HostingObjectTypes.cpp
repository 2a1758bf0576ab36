/*
 * Registers the hosting subsystem's routing and mapping tables and its VST, VST3 and AU values
 * with an object factory, and answers whether all of them are there.
 */
#include "hosting/HostingObjectTypes.h"

#include "core/ObjectsFactory.h"
#include "hosting/MIDIRoutingTable.h"
#include "hosting/ParamsMappingTable.h"
#include "hosting/au/AUPluginPropertyValue.h"
#include "hosting/vst/VSTPluginPropertyValue.h"
#include "hosting/vst3/VST3PluginPropertyValue.h"

namespace Tarsk::Audio::PluginHost
{

bool RegisterHostingObjectTypes(Runtime::CObjectsFactory& registry)
{
    // Saved tables come back as custom-property values, the one form they are created as.
    Runtime::RegisterObjectType<CMIDIRoutingTable, DataModel::Objects::IDynamicPropertyValue>(registry);
    Runtime::RegisterObjectType<CParamsMappingTable, DataModel::Objects::IDynamicPropertyValue>(registry);
    // Kept in variables so that all three formats register even when one fails; calls chained with
    // && would stop at the first false.
    const bool vst = VSTHost::RegisterVSTObjectTypes(registry);
    const bool vst3 = VST3Host::RegisterVST3ObjectTypes(registry);
    const bool au = AUHost::RegisterAUObjectTypes(registry);
    // Asks the registry itself, so a table registered by an earlier call counts as success too.
    return registry.IsRegistered(CMIDIRoutingTable::kTypeId, DataModel::Objects::IDynamicPropertyValue::kTypeId) &&
           registry.IsRegistered(CParamsMappingTable::kTypeId, DataModel::Objects::IDynamicPropertyValue::kTypeId) &&
           vst && vst3 && au;
}

bool RegisterHostingObjectTypes()
{
    return RegisterHostingObjectTypes(Runtime::CObjectsFactory::GetInstance());
}

}  // namespace Tarsk::Audio::PluginHost
