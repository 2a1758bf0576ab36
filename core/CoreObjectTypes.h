#pragma once

namespace Tarsk::Runtime
{

class CObjectsFactory;

// Registers the creatable types of the core library. Called once by the process-wide registry when it is
// created, so that they are always available and registered before any other library's.
void RegisterCoreObjectTypes(CObjectsFactory& registry);

}  // namespace Tarsk::Runtime
