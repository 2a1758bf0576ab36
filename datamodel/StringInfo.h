#pragma once

#include "core/CharString.h"
#include "datamodel/ObjectInfo.h"

namespace Tarsk::DataModel::Objects
{

class IConstStringInfo : public virtual IConstObjectInfo
{
public:
    // Never null.
    virtual const char* GetDefaultValue() const = 0;
};

class IStringInfo : public virtual IConstStringInfo, public virtual IObjectInfo
{
public:
    using IObjectInfo::CopyFrom;

    // Copies the text (null gives ""); notifies always.
    virtual void SetDefaultValue(const char* text) = 0;
    // Name, comment, metadata clone and default text; one notification.
    virtual void CopyFrom(const IConstStringInfo& source) = 0;
};

// The descriptor of a text value.
class CStringInfo : public CObjectInfo, public virtual IStringInfo
{
public:
    using CObjectInfo::CopyFrom;

    explicit CStringInfo(const char* name = "", const char* comment = "", const char* defaultValue = "");
    CStringInfo(const CStringInfo& other);
    explicit CStringInfo(const IConstStringInfo& other);
    ~CStringInfo() override;

    CStringInfo& operator=(const CStringInfo& other);
    CStringInfo& operator=(const IConstStringInfo& other);

    const char* GetDefaultValue() const override { return m_defaultValue.GetCString(); }
    void SetDefaultValue(const char* text) override;
    void CopyFrom(const IConstStringInfo& source) override;

private:
    Core::CCharString m_defaultValue;
};

}  // namespace Tarsk::DataModel::Objects
