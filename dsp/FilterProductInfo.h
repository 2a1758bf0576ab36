#pragma once
// The product description of a DSP block: name and description as for every descriptor, plus vendor,
// short name, version, copyright and a category number.

#include <cstdint>

#include "core/CharString.h"
#include "core/EventProvider.h"
#include "datamodel/ObjectInfo.h"
#include "datamodel/ProductInfo.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

class IConstFilterProductInfo : public virtual DataModel::Objects::IConstProductInfo
{
public:
    virtual int32_t GetCategory() const = 0;
};

// Listeners of a product record hear its product setters through the record's own event provider.
class CFilterProductInfo : public DataModel::CObjectInfo, public virtual IConstFilterProductInfo
{
public:
    using CObjectInfo::Assign;

    // Null texts give empty strings.
    CFilterProductInfo(const char* vendor = nullptr, const char* name = nullptr, const char* version = nullptr,
                       const char* copyright = nullptr, const char* description = nullptr, int32_t category = 0,
                       const char* shortName = nullptr);
    explicit CFilterProductInfo(const IConstFilterProductInfo& other);
    CFilterProductInfo(const CFilterProductInfo& other);
    ~CFilterProductInfo() override;

    Core::IEventProvider* GetEventProvider() const override { return &m_productEvent; }
    const char* GetVendor() const override { return m_vendor; }
    // The short name, or the product name while the short name is empty.
    const char* GetShortName() const override;
    const char* GetVersion() const override { return m_version; }
    const char* GetCopyright() const override { return m_copyright; }
    int32_t GetCategory() const override { return m_category; }

    // Each notifies only when the value changes.
    void SetVendor(const char* vendor);
    void SetVersion(const char* version);
    void SetCopyright(const char* copyright);
    void SetCategory(int32_t category);
    void SetShortName(const char* shortName);

    // Name, comment and metadata without notification, then every product field (each notifying on a
    // change), then one final notification.
    void Assign(const IConstFilterProductInfo& source);
    void Assign(const CFilterProductInfo& source) { Assign(static_cast<const IConstFilterProductInfo&>(source)); }

private:
    bool SetText(Core::CCharString& field, const char* text);

    Core::CCharString m_vendor;
    Core::CCharString m_shortName;
    Core::CCharString m_version;
    Core::CCharString m_copyright;
    int32_t m_category;
    mutable Core::CEventProvider m_productEvent;
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
