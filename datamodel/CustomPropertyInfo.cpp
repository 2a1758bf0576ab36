/*
 * Holds a custom property's texts and metadata together with a default value of its own. Values
 * taken from another descriptor are cloned through CloneOrEmpty, so a copy does not depend on its
 * source's value object.
 */
#include "datamodel/CustomPropertyInfo.h"

namespace Tarsk::DataModel::Objects
{

namespace
{

// The property is never left without a default value, even when a value cannot clone itself.
IDynamicPropertyValue* CloneOrEmpty(const IDynamicPropertyValue& value)
{
    IDynamicPropertyValue* clone = value.Clone();
    return clone ? clone : new CEmptyDynamicPropertyValue;
}

}  // namespace

CCustomPropertyInfo::CCustomPropertyInfo(const char* name, const char* comment,
                                         const Runtime::IClonableNamedObjectsFactory* metadata)
    : CObjectInfo(name, comment, metadata), m_defaultValue(new CEmptyDynamicPropertyValue, true)
{
}

CCustomPropertyInfo::CCustomPropertyInfo(const IConstCustomPropertyInfo& other)
    : CObjectInfo(other), m_defaultValue(CloneOrEmpty(other.GetDefaultValue()), true)
{
}

CCustomPropertyInfo::CCustomPropertyInfo(const CCustomPropertyInfo& other)
    : IConstObjectInfo(), IObjectInfo(), IConstCustomPropertyInfo(), CObjectInfo(other),
      m_defaultValue(CloneOrEmpty(other.GetDefaultValue()), true)
{
}

CCustomPropertyInfo::~CCustomPropertyInfo() = default;

CCustomPropertyInfo& CCustomPropertyInfo::operator=(const CCustomPropertyInfo& other)
{
    // Assignment takes the same path as CopyFrom and therefore notifies as well.
    CopyFrom(other);
    return *this;
}

void CCustomPropertyInfo::CopyFrom(const IConstCustomPropertyInfo& source)
{
    // Copying onto itself has nothing to transfer but still notifies, like any other copy.
    if (&source == static_cast<const IConstCustomPropertyInfo*>(this))
    {
        NotifyChanged();
        return;
    }
    // The base part is written quietly, so listeners hear once, when the default value has been
    // replaced too.
    AssignWithoutNotify(source);
    m_defaultValue.Set(CloneOrEmpty(source.GetDefaultValue()), true);
    NotifyChanged();
}

}  // namespace Tarsk::DataModel::Objects
