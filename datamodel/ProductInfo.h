#pragma once

#include "core/CharString.h"
#include "datamodel/ObjectInfo.h"

namespace Tarsk::DataModel::Objects
{

class IConstProductInfo : public virtual IConstObjectInfo
{
public:
    // Never null.
    virtual const char* GetVendor() const = 0;
    // The short name, or the name while the short name is empty.
    virtual const char* GetShortName() const = 0;
    // May be null.
    virtual const char* GetVersion() const = 0;
    // May be null.
    virtual const char* GetCopyright() const = 0;
};

// The description of a product: vendor, name, version, copyright, comment and a short name.
class CProductInfo : public CObjectInfo, public virtual IConstProductInfo
{
public:
    using CObjectInfo::CopyFrom;

    // Every text is optional; the short name starts empty.
    explicit CProductInfo(const char* vendor = nullptr, const char* name = nullptr, const char* version = nullptr,
                          const char* copyright = nullptr, const char* comment = nullptr);
    CProductInfo(const CProductInfo& other);
    explicit CProductInfo(const IConstProductInfo& other);
    ~CProductInfo() override;

    CProductInfo& operator=(const CProductInfo& other);

    const char* GetVendor() const override { return m_vendor.GetCString(); }
    const char* GetShortName() const override;
    const char* GetVersion() const override { return m_version; }
    const char* GetCopyright() const override { return m_copyright; }

    // Notifies on each change of a field it copies, then once more at the end.
    void CopyFrom(const IConstProductInfo& source);

    // Notifies when the text changes.
    void SetShortName(const char* shortName);

private:
    Core::CCharString m_vendor;
    char* m_version = nullptr;
    char* m_copyright = nullptr;
    Core::CCharString m_shortName;
};

}  // namespace Tarsk::DataModel::Objects
