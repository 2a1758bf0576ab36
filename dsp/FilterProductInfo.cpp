/*
 * Keeps the descriptive texts and the category of a DSP block and tells listeners when one of them
 * changes. Every setter compares before it stores, the texts through a shared helper, and notifies
 * only on a difference. Copying reads the source through its interface and reuses those setters,
 * so a listener may hear several notifications for one assignment, the last one after all fields
 * are in place.
 */
#include "dsp/FilterProductInfo.h"

#include <cstring>

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

CFilterProductInfo::CFilterProductInfo(const char* vendor, const char* name, const char* version,
                                       const char* copyright, const char* description, int32_t category,
                                       const char* shortName)
    : CObjectInfo(name, description),
      m_vendor(vendor),
      m_shortName(shortName),
      m_version(version),
      m_copyright(copyright),
      m_category(category)
{
}

// The category starts at 0 because Assign compares it with the incoming value before storing.
CFilterProductInfo::CFilterProductInfo(const IConstFilterProductInfo& other) : m_category(0) { Assign(other); }

// The event provider is default-constructed, so listeners of the source are not carried over.
CFilterProductInfo::CFilterProductInfo(const CFilterProductInfo& other)
    : DataModel::IConstObjectInfo(),
      DataModel::IObjectInfo(),
      DataModel::Objects::IConstProductInfo(),
      IConstFilterProductInfo(),
      CObjectInfo(),
      m_category(0)
{
    Assign(static_cast<const IConstFilterProductInfo&>(other));
}

CFilterProductInfo::~CFilterProductInfo() = default;

const char* CFilterProductInfo::GetShortName() const
{
    return m_shortName.GetLength() > 0 ? m_shortName.GetCString() : GetName();
}

bool CFilterProductInfo::SetText(Core::CCharString& field, const char* text)
{
    // Null counts as empty here, so passing null for an already empty field is no change.
    if (std::strcmp(field.GetCString(), text ? text : "") == 0)
        return false;
    field = text;
    return true;
}

void CFilterProductInfo::SetVendor(const char* vendor)
{
    if (SetText(m_vendor, vendor))
        m_productEvent.Notify();
}

void CFilterProductInfo::SetVersion(const char* version)
{
    if (SetText(m_version, version))
        m_productEvent.Notify();
}

void CFilterProductInfo::SetCopyright(const char* copyright)
{
    if (SetText(m_copyright, copyright))
        m_productEvent.Notify();
}

void CFilterProductInfo::SetShortName(const char* shortName)
{
    if (SetText(m_shortName, shortName))
        m_productEvent.Notify();
}

void CFilterProductInfo::SetCategory(int32_t category)
{
    if (category == m_category)
        return;
    m_category = category;
    m_productEvent.Notify();
}

void CFilterProductInfo::Assign(const IConstFilterProductInfo& source)
{
    if (&source == static_cast<const IConstFilterProductInfo*>(this))
        return;
    AssignWithoutNotify(source);
    SetCopyright(source.GetCopyright());
    SetVendor(source.GetVendor());
    // The source answers its name when it has no short name of its own: keep that distinction.
    const char* shortName = source.GetShortName();
    // A source named Echo without a short name answers Echo; storing an empty text lets
    // GetShortName follow this record's own name.
    SetShortName(shortName == source.GetName() || std::strcmp(shortName ? shortName : "", source.GetName()) == 0
                     ? ""
                     : shortName);
    SetVersion(source.GetVersion());
    SetCategory(source.GetCategory());
    m_productEvent.Notify();
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
