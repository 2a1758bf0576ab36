#pragma once
// Registration of the effect library's function classes in the object factory, each under (its class id, its
// class id) and then (its class id, the IFunction id). Saved curves name these classes by id, so the module's
// entry unit and test programs call RegisterEffectObjectTypes once before any is read; calling it again is
// harmless.

namespace Tarsk::Runtime
{
class CObjectsFactory;
}

namespace PluginsFilters
{

// Registers every pair in the given registry; a pair already present keeps its first factory. True when every
// pair is registered afterwards.
bool RegisterEffectObjectTypes(Tarsk::Runtime::CObjectsFactory& registry);
// The same on the process-wide registry.
bool RegisterEffectObjectTypes();

}  // namespace PluginsFilters
