#pragma once
// Makes the classes of this library that the element library creates by interface (and never names)
// known to the run-time object factory. The plug-in user interface calls it before loading skins.

namespace Tarsk::Runtime
{
class CObjectsFactory;
}

namespace Tarsk::AppEngine
{

// True when every class is registered afterwards (also when it already was).
bool RegisterSkinWidgetClasses(Runtime::CObjectsFactory& registry);
// The same on the process-wide factory.
bool RegisterSkinWidgetClasses();

}  // namespace Tarsk::AppEngine
