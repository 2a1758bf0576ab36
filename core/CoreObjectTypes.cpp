#include "core/CoreObjectTypes.h"

#include "core/DataBuffer.h"
#include "core/ObjectsFactory.h"

namespace Tarsk::Runtime
{

void RegisterCoreObjectTypes(CObjectsFactory& registry)
{
    // Plain values, created by their id alone.
    RegisterObjectType<float, float>(registry);
    RegisterObjectType<double, double>(registry);
    RegisterObjectType<char, char>(registry);
    // The memory data object's cells, created by their id alone when a stored object is read.
    Serialization::RegisterDataBufferType(registry);
}

}  // namespace Tarsk::Runtime
