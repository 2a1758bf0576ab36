#include "datamodel/ProductInfo.h"

#include <cstring>

#include "core/CStringFunctions.h"
#include "core/TextCopy.h"

namespace Tarsk::DataModel::Objects
{

namespace
{

// Replaces an owned text; the new text may be the old one.
void ReplaceText(char*& field, const char* text)
{
    // Copied before the delete, because text may point into the very buffer being freed.
    char* copy = CoreUtilities::CopyText(text);
    delete[] field;
    field = copy;
}

}  // namespace

CProductInfo::CProductInfo(const char* vendor, const char* name, const char* version, const char* copyright,
                           const char* comment)
    : CObjectInfo(name, comment), m_vendor(vendor), m_version(CoreUtilities::CopyText(version)), m_copyright(CoreUtilities::CopyText(copyright))
{
}

CProductInfo::CProductInfo(const CProductInfo& other)
    : IConstObjectInfo(), IObjectInfo(), IConstProductInfo(), CObjectInfo(other), m_vendor(other.m_vendor),
      m_version(CoreUtilities::CopyText(other.m_version)), m_copyright(CoreUtilities::CopyText(other.m_copyright)), m_shortName(other.m_shortName)
{
}

CProductInfo::CProductInfo(const IConstProductInfo& other)
    : CObjectInfo(other), m_vendor(other.GetVendor()), m_version(CoreUtilities::CopyText(other.GetVersion())),
      m_copyright(CoreUtilities::CopyText(other.GetCopyright()))
{
    // GetShortName falls back to the name, so an equal text is left out. The short name then stays
    // empty and keeps following later changes of the name.
    if (!Core::StringsEqual(other.GetShortName(), other.GetName()))
        m_shortName = other.GetShortName();
}

CProductInfo::~CProductInfo()
{
    delete[] m_version;
    delete[] m_copyright;
}

CProductInfo& CProductInfo::operator=(const CProductInfo& other)
{
    // Assignment goes through CopyFrom, so unlike the copy constructor it notifies listeners.
    CopyFrom(static_cast<const IConstProductInfo&>(other));
    return *this;
}

const char* CProductInfo::GetShortName() const
{
    // The pointer belongs to this object and is valid only until the text behind it changes.
    return m_shortName.IsEmpty() ? GetName() : m_shortName.GetCString();
}

void CProductInfo::SetShortName(const char* shortName)
{
    if (m_shortName == shortName)
        return;
    m_shortName = shortName;
    NotifyChanged();
}

void CProductInfo::CopyFrom(const IConstProductInfo& source)
{
    // Copying from itself changes no text but still sends one notification.
    if (&source == static_cast<const IConstProductInfo*>(this))
    {
        NotifyChanged();
        return;
    }
    AssignWithoutNotify(source);
    SetComment(source.GetComment());
    ReplaceText(m_copyright, source.GetCopyright());
    NotifyChanged();
    SetName(source.GetName());
    SetShortName(source.GetShortName());
    ReplaceText(m_version, source.GetVersion());
    NotifyChanged();
    if (m_vendor != source.GetVendor())
    {
        m_vendor = source.GetVendor();
        NotifyChanged();
    }
    NotifyChanged();
}

}  // namespace Tarsk::DataModel::Objects
