#include "core/CoreObjectTypes.h"

#include "core/ObjectsFactory.h"

namespace Tarsk::Runtime
{

void RegisterCoreObjectTypes(CObjectsFactory& registry)
{
    // Plain values, created by their id alone.
    RegisterObjectType<float, float>(registry);
    RegisterObjectType<double, double>(registry);
    RegisterObjectType<char, char>(registry);
}

}  // namespace Tarsk::Runtime
