#pragma once
// The descriptor of a custom property: its default value.

#include "core/Ownership.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/ObjectInfo.h"

namespace Tarsk::DataModel::Objects
{

class IConstCustomPropertyInfo : public virtual IConstObjectInfo
{
public:
    virtual const IDynamicPropertyValue& GetDefaultValue() const = 0;
};

class CCustomPropertyInfo : public CObjectInfo, public virtual IConstCustomPropertyInfo
{
public:
    using CObjectInfo::CopyFrom;

    // The default value is a new empty value.
    explicit CCustomPropertyInfo(const char* name = "", const char* comment = "",
                                 const Runtime::IClonableNamedObjectsFactory* metadata = nullptr);
    // With a clone of the source's default value.
    explicit CCustomPropertyInfo(const IConstCustomPropertyInfo& other);
    CCustomPropertyInfo(const CCustomPropertyInfo& other);
    ~CCustomPropertyInfo() override;

    CCustomPropertyInfo& operator=(const CCustomPropertyInfo& other);

    const IDynamicPropertyValue& GetDefaultValue() const override { return *m_defaultValue.Get(); }

    // Name, comment, metadata clone and a clone of the default value; one notification.
    void CopyFrom(const IConstCustomPropertyInfo& source);
    void CopyFrom(const CCustomPropertyInfo& source) { CopyFrom(static_cast<const IConstCustomPropertyInfo&>(source)); }

private:
    Core::TOwnership<IDynamicPropertyValue> m_defaultValue;  // never null
};

}  // namespace Tarsk::DataModel::Objects
