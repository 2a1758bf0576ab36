/*
 * Holds the name, comment and metadata of a descriptor and announces changes through one event.
 * Public setters and copy operations change the fields through silent steps and notify last, so a
 * listener sees the finished state. Metadata is cloned on its way in, except in the SetMetadata
 * overload with an ownership flag, so two descriptors do not share an owned store.
 */
#include "datamodel/ObjectInfo.h"

#include "core/CStringFunctions.h"

namespace Tarsk::DataModel
{

namespace
{

// The result is a new object that the caller must own; null stays null.
const Runtime::IClonableNamedObjectsFactory* CloneMetadata(const Runtime::IClonableNamedObjectsFactory* metadata)
{
    return metadata ? metadata->Clone() : nullptr;
}

}  // namespace

CObjectInfo::CObjectInfo(const char* name, const char* comment,
                         const Runtime::IClonableNamedObjectsFactory* metadata)
    : m_name(name), m_comment(comment), m_metadata(CloneMetadata(metadata), true)
{
}

// The change event is left out of the initializers and starts fresh, so listeners of the source do
// not hear changes of the copy.
CObjectInfo::CObjectInfo(const CObjectInfo& other)
    : IConstObjectInfo(), IObjectInfo(), m_name(other.m_name), m_comment(other.m_comment)
{
    m_metadata.Set(CloneMetadata(other.GetMetadata()), true);
}

// Reads through the interface only, so any implementation can be the source.
CObjectInfo::CObjectInfo(const IConstObjectInfo& other) : m_name(other.GetName()), m_comment(other.GetComment())
{
    m_metadata.Set(CloneMetadata(other.GetMetadata()), true);
}

CObjectInfo::~CObjectInfo() = default;

CObjectInfo& CObjectInfo::operator=(const CObjectInfo& other)
{
    // Assigning an object to itself does nothing and sends no notification, whereas CopyFrom with
    // itself still sends one.
    if (this != &other)
        CopyFrom(other);
    return *this;
}

const char* CObjectInfo::GetName() const
{
    return m_name.GetCString();
}

const char* CObjectInfo::GetComment() const
{
    return m_comment.GetCString();
}

const Runtime::IClonableNamedObjectsFactory* CObjectInfo::GetMetadata() const
{
    return m_metadata.Get();
}

Core::IEventProvider* CObjectInfo::GetEventProvider() const
{
    // The event is mutable, which lets a const descriptor hand out a provider that can be
    // subscribed to.
    return &m_changedEvent;
}

void CObjectInfo::SetName(const char* name)
{
    // The old and new texts are not compared, so setting the same name again also notifies.
    m_name = name;
    NotifyChanged();
}

void CObjectInfo::SetComment(const char* comment)
{
    m_comment = comment;
    NotifyChanged();
}

void CObjectInfo::SetMetadata(const Runtime::IClonableNamedObjectsFactory* metadata)
{
    SetMetadataWithoutNotify(metadata);
    NotifyChanged();
}

void CObjectInfo::SetMetadata(const Runtime::IClonableNamedObjectsFactory* metadata, int32_t owned)
{
    // Only the value 1 transfers ownership. With any other value the caller must keep the metadata
    // alive while it is held here.
    m_metadata.Set(metadata, owned == 1);
    NotifyChanged();
}

void CObjectInfo::CopyFrom(const IConstObjectInfo& source)
{
    AssignWithoutNotify(source);
    NotifyChanged();
}

// Metadata stays as it was.
void CObjectInfo::CopyTextsFrom(const IConstObjectInfo& source)
{
    CopyTextsWithoutNotify(source);
    NotifyChanged();
}

void CObjectInfo::Assign(const IObjectInfo& source)
{
    CopyFrom(static_cast<const IConstObjectInfo&>(source));
}

bool CObjectInfo::IsEqual(const IConstObjectInfo& other) const
{
    return Core::StringsEqual(GetName(), other.GetName()) && Core::StringsEqual(GetComment(), other.GetComment());
}

// Leaves the notification to the caller, so a derived descriptor can copy its own fields too and
// then notify once.
void CObjectInfo::AssignWithoutNotify(const IConstObjectInfo& source)
{
    // With itself as source, the name and comment would be assigned from their own buffers.
    if (&source == static_cast<const IConstObjectInfo*>(this))
        return;
    CopyTextsWithoutNotify(source);
    SetMetadataWithoutNotify(source.GetMetadata());
}

void CObjectInfo::CopyTextsWithoutNotify(const IConstObjectInfo& source)
{
    m_name = source.GetName();
    m_comment = source.GetComment();
}

void CObjectInfo::SetMetadataWithoutNotify(const Runtime::IClonableNamedObjectsFactory* metadata)
{
    // Clone first: the argument may be the metadata held now.
    const Runtime::IClonableNamedObjectsFactory* clone = CloneMetadata(metadata);
    // Set can delete the metadata held before, so pointers from an earlier GetMetadata must not be
    // used after this.
    m_metadata.Set(clone, true);
}

}  // namespace Tarsk::DataModel
