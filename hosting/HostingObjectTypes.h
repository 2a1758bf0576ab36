#pragma once
// Registration of the hosting subsystem's creatable values in the object factory. The module's entry unit
// and test programs call this once at start; registering twice is harmless.

namespace Tarsk::Runtime
{
class CObjectsFactory;
}

namespace Tarsk::Audio::PluginHost
{

// True when every pair is registered afterwards (a pair already present keeps its first factory).
bool RegisterHostingObjectTypes(Runtime::CObjectsFactory& registry);
// The same on the process-wide registry.
bool RegisterHostingObjectTypes();

}  // namespace Tarsk::Audio::PluginHost
