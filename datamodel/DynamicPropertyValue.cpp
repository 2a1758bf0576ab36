/*
 * Implements the custom property value that has no content, which reduces comparing, cloning and
 * saving to questions of class identity.
 */
#include "datamodel/DynamicPropertyValue.h"

#include "core/CStringFunctions.h"
#include "core/ObjectsFactory.h"

// Registered at load too, whenever this unit is linked (the registration function of the library does the
// same explicitly).
template struct Tarsk::Runtime::TStaticFactory<Tarsk::DataModel::Objects::CEmptyDynamicPropertyValue,
                                               Tarsk::DataModel::Objects::IDynamicPropertyValue>;

namespace Tarsk::DataModel::Objects
{

CEmptyDynamicPropertyValue::~CEmptyDynamicPropertyValue() = default;

void* CEmptyDynamicPropertyValue::GetInterface(const char* interfaceId)
{
    // The id compared is the class's own, which hides that of IDynamicPropertyValue, so asking for
    // the interface's id gives null. The void pointer must be cast back to
    // CEmptyDynamicPropertyValue and to no base, because virtual bases may lie at another address.
    return Core::StringsEqual(interfaceId, kTypeId) ? this : nullptr;
}

const void* CEmptyDynamicPropertyValue::GetConstInterface(const char* interfaceId) const
{
    return Core::StringsEqual(interfaceId, kTypeId) ? this : nullptr;
}

IDynamicPropertyValue* CEmptyDynamicPropertyValue::Clone() const
{
    return new CEmptyDynamicPropertyValue;
}

bool CEmptyDynamicPropertyValue::IsEqual(const IDynamicPropertyValue& other) const
{
    // Having no content to compare, the other value is equal as soon as it answers this class id.
    return other.GetConstInterface(kTypeId) != nullptr;
}

bool CEmptyDynamicPropertyValue::Serialize(Serialization::IWriteDataStream& /*stream*/) const
{
    // Success without touching the stream, so reading consumes exactly what writing produced:
    // nothing.
    return true;
}

bool CEmptyDynamicPropertyValue::DeSerialize(const Serialization::IReadDataStream& /*stream*/)
{
    return true;
}

}  // namespace Tarsk::DataModel::Objects
