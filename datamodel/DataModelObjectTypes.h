#pragma once
// Registration of the data model's creatable classes in the object factory, each under its class id and
// the id of the interface it is created as. Saved data names them by class id. The module's entry unit and
// test programs call this once at start; registering twice is harmless.

namespace Tarsk::Runtime
{
class CObjectsFactory;
}

namespace Tarsk::DataModel
{

// True when every pair is registered afterwards (a pair already present keeps its first factory).
bool RegisterDataModelObjectTypes(Runtime::CObjectsFactory& registry);
// The same on the process-wide registry.
bool RegisterDataModelObjectTypes();

}  // namespace Tarsk::DataModel
