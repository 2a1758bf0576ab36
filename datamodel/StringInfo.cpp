/*
 * Extends the base descriptor with a default text. Both assignment operators go through CopyFrom,
 * which replaces the base part and the text before it notifies, so a listener reads the complete
 * new descriptor.
 */
#include "datamodel/StringInfo.h"

namespace Tarsk::DataModel::Objects
{

CStringInfo::CStringInfo(const char* name, const char* comment, const char* defaultValue)
    : CObjectInfo(name, comment), m_defaultValue(defaultValue)
{
}

CStringInfo::CStringInfo(const CStringInfo& other)
    : IConstObjectInfo(), IObjectInfo(), IConstStringInfo(), IStringInfo(), CObjectInfo(other),
      m_defaultValue(other.m_defaultValue)
{
}

CStringInfo::CStringInfo(const IConstStringInfo& other) : CObjectInfo(other), m_defaultValue(other.GetDefaultValue())
{
}

CStringInfo::~CStringInfo() = default;

CStringInfo& CStringInfo::operator=(const CStringInfo& other)
{
    CopyFrom(static_cast<const IConstStringInfo&>(other));
    return *this;
}

CStringInfo& CStringInfo::operator=(const IConstStringInfo& other)
{
    CopyFrom(other);
    return *this;
}

void CStringInfo::SetDefaultValue(const char* text)
{
    m_defaultValue = text;
    NotifyChanged();
}

void CStringInfo::CopyFrom(const IConstStringInfo& source)
{
    // If the base part notified here, a listener would read the new name together with the old
    // default text.
    AssignWithoutNotify(source);
    m_defaultValue = source.GetDefaultValue();
    NotifyChanged();
}

}  // namespace Tarsk::DataModel::Objects
