/*
 * Answers whether values and metadata values are written and read, from metadata entries and the
 * context's text. The public questions first try a short path: CSharedMetadataLock holds the mutex
 * of shared metadata while the functions with "Shared" in their names read its entries directly.
 * For other metadata they look up named objects one at a time through the ReadMetadata helpers.
 * Both paths have to give the same answers, so a rule changed in one must be changed in the other.
 */
#include "datamodel/DataModelPersistencyPolicy.h"

#include <cstring>

#include "core/CStringFunctions.h"
#include "core/CharString.h"
#include "core/DataStream.h"
#include "core/Lock.h"
#include "core/NeverDestroyed.h"
#include "core/NamedAttributes.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/MTSharedMetadata.h"
#include "datamodel/NamedObject.h"

namespace Tarsk::DataModel
{

namespace
{

constexpr const char* kPersistent = "persistent";
constexpr const char* kLocked = "locked";
constexpr const char* kLockContext = "lock_context";
constexpr const char* kDefaultLockContext = "Preset";

// The value of a read-only parameter of the metadata; false when there is none.
bool ReadMetadataParam(const Runtime::INamedObjectsFactory* metadata, const char* name, double& value)
{
    // The named object is held only for this call. Without an entry, value stays as the caller set
    // it.
    Runtime::TNamedObject<IConstCaptureParam> param(metadata, name);
    if (!param)
        return false;
    value = param->GetValue();
    return true;
}

// Shared thread-safe metadata without further stores is read directly under its mutex: the values its
// proxies would read there, without building (and tearing down) a proxy for each question. Null when the
// metadata is of another kind or has an aggregate; the caller then takes the general path.
class CSharedMetadataLock
{
public:
    explicit CSharedMetadataLock(const Runtime::INamedObjectsFactory* metadata)
        : m_shared(Objects::AsMTSharedMetadata(metadata))
    {
        if (m_shared)
            m_shared->GetLock().Lock();
    }
    ~CSharedMetadataLock()
    {
        if (m_shared)
            m_shared->GetLock().Unlock();
    }
    // A copy would unlock the same mutex a second time.
    CSharedMetadataLock(const CSharedMetadataLock&) = delete;
    CSharedMetadataLock& operator=(const CSharedMetadataLock&) = delete;

    // Asked with the mutex already held. With an aggregate the answer is null, yet the mutex stays
    // locked until the destructor runs, so callers end the scope before they take the general
    // path.
    const Objects::CMTSharedMetadata* Get() const { return m_shared && !m_shared->HasAggregate() ? m_shared : nullptr; }

private:
    const Objects::CMTSharedMetadata* m_shared;
};

// A read-only parameter entry of shared metadata (its mutex held), or null.
const IConstCaptureParam* SharedParam(const Objects::CMTSharedMetadata& metadata, const char* name)
{
    // The pointer belongs to the metadata and may be used only while the mutex is held. Callers
    // treat null as a missing entry.
    const auto* entry = metadata.FindEntryFaces(name);
    return entry ? entry->param : nullptr;
}

// The context's "ApplicativeContext" text; null when there is none (nothing is locked then).
const char* ApplicativeContext(const Containers::IConstNamedAttributes* context)
{
    // A missing context, a missing text and an empty text all become null, so callers need a
    // single test.
    const char* text = context ? context->GetValue(Serialization::kApplicativeContext) : nullptr;
    return text && *text ? text : nullptr;
}

// The caller holds the metadata's mutex. With the list "Preset;Undo" the context "Undo" matches
// and the answer is true. Without an entry or its text face the list is "Preset", but a face whose
// value is null counts as an empty list, not as the default.
bool IsLockContextOf(const char* applicativeContext, const Objects::CMTSharedMetadata& metadata)
{
    const auto* entry = metadata.FindEntryFaces(kLockContext);
    // The text is the entry's own, read while its mutex is held.
    const char* lockContexts = entry && entry->text ? entry->text->GetValue() : kDefaultLockContext;
    return Core::ContainsToken(applicativeContext, lockContexts ? lockContexts : "", ';');
}

bool IsLockedInSharedContext(const Containers::IConstNamedAttributes* context, const Objects::CMTSharedMetadata& metadata)
{
    // The context is examined first, so without its text the metadata is not searched at all.
    const char* applicativeContext = ApplicativeContext(context);
    return applicativeContext && IsLockContextOf(applicativeContext, metadata);
}

bool ReadMetadataString(const Runtime::INamedObjectsFactory* metadata, const char* name, Core::CCharString& value)
{
    // When the entry is absent, value is left alone, which lets the caller put a default there
    // beforehand.
    Runtime::TNamedObject<IConstCaptureString> text(metadata, name);
    if (!text)
        return false;
    value = text->GetValue();  // copied before the object goes back
    return true;
}

}  // namespace

CDataModelPersistencyPolicy& CDataModelPersistencyPolicy::GetInstance()
{
    // The language initialises a local static once, even when several threads arrive together. As
    // it is never destroyed, destructors that run at process exit can still use it.
    static Core::TNeverDestroyed<CDataModelPersistencyPolicy> instance;
    return instance.Get();
}

// Compares contexts only. Whether "locked" is actually 1 is not examined here;
// ShouldDeSerializeValue tests that before it calls.
bool CDataModelPersistencyPolicy::IsLockedInContext(const Containers::IConstNamedAttributes* context,
                                                    const Runtime::INamedObjectsFactory* metadata)
{
    // Without metadata there is nothing to lock.
    if (!context || !metadata)
        return false;
    const char* applicativeContext = ApplicativeContext(context);
    if (!applicativeContext)
        return false;
    {
        // The braces matter: they release the mutex before the general path below starts its own
        // lookups.
        const CSharedMetadataLock shared(metadata);
        if (shared.Get())
            return IsLockContextOf(applicativeContext, *shared.Get());
    }
    // Set before the read, so that an absent entry leaves "Preset" in force.
    Core::CCharString lockContexts(kDefaultLockContext);
    ReadMetadataString(metadata, kLockContext, lockContexts);
    return Core::ContainsToken(applicativeContext, lockContexts.GetCString(), ';');
}

// Only the name "locked" can be refused; a null name or any other one gives true. The refusal
// depends on the context and not on the entry's value: with the default list, "locked" is left out
// of a preset whether it is 0 or 1.
bool CDataModelPersistencyPolicy::ShouldSerializeMetaDataValue(const Containers::IConstNamedAttributes* context,
                                                               const Runtime::INamedObjectsFactory* metadata,
                                                               const char* valueName) const
{
    if (!valueName || std::strcmp(valueName, kLocked) != 0)
        return true;
    return !IsLockedInContext(context, metadata);
}

bool CDataModelPersistencyPolicy::ShouldDeSerializeMetaDataValue(const Containers::IConstNamedAttributes* context,
                                                                 const Runtime::INamedObjectsFactory* metadata,
                                                                 const char* valueName) const
{
    // One rule for both directions: what is left out on writing is not accepted on reading, given
    // the same context and metadata.
    return ShouldSerializeMetaDataValue(context, metadata, valueName);
}

// Locking plays no part in writing: a locked object's value still goes into a preset and is only
// held back when the preset is read.
bool CDataModelPersistencyPolicy::ShouldSerializeValue(const Containers::IConstNamedAttributes* /*context*/,
                                                       const IConstObjectInfo* info) const
{
    const Runtime::INamedObjectsFactory* metadata = info ? info->GetMetadata() : nullptr;
    if (!metadata)
        return true;
    {
        const CSharedMetadataLock shared(metadata);
        if (shared.Get())
            return ShouldSerializeSharedValue(*shared.Get());
    }
    double persistent = 1;
    if (!ReadMetadataParam(metadata, kPersistent, persistent))
        return true;
    // Any non-zero number counts as persistent, 0.5 included.
    return persistent != 0;
}

// With "persistent" 1, "locked" 1 and no "lock_context", the context "Preset" gives false and
// "Undo" gives true. With "persistent" 0 the answer is false in both, because that test comes
// first.
bool CDataModelPersistencyPolicy::ShouldDeSerializeValue(const Containers::IConstNamedAttributes* context,
                                                         const IConstObjectInfo* info) const
{
    const Runtime::INamedObjectsFactory* metadata = info ? info->GetMetadata() : nullptr;
    if (!metadata)
        return true;
    {
        const CSharedMetadataLock shared(metadata);
        if (shared.Get())
            return ShouldDeSerializeSharedValue(context, *shared.Get());
    }
    double value = 1;
    // The variable serves both lookups. Its content is tested only after a successful read, so a
    // value left from the first lookup cannot pass for "locked".
    if (ReadMetadataParam(metadata, kPersistent, value) && value == 0)
        return false;
    if (ReadMetadataParam(metadata, kLocked, value) && value == 1)
        return !IsLockedInContext(context, metadata);
    return true;
}

// The caller holds the mutex. The answer serves reading too, since the general path has the same
// rule for both directions.
bool CDataModelPersistencyPolicy::ShouldSerializeSharedMetaDataValue(const Containers::IConstNamedAttributes* context,
                                                                     const Objects::CMTSharedMetadata& metadata,
                                                                     const char* valueName)
{
    // Without a context nothing is locked: the name need not be compared.
    if (!context || !valueName || std::strcmp(valueName, kLocked) != 0)
        return true;
    return !IsLockedInSharedContext(context, metadata);
}

bool CDataModelPersistencyPolicy::ShouldSerializeSharedValue(const Objects::CMTSharedMetadata& metadata)
{
    // The entry is used at once, under the mutex the caller holds; a missing entry means the value
    // is saved.
    const IConstCaptureParam* persistent = SharedParam(metadata, kPersistent);
    return !persistent || persistent->GetValue() != 0;
}

bool CDataModelPersistencyPolicy::ShouldDeSerializeSharedValue(const Containers::IConstNamedAttributes* context,
                                                               const Objects::CMTSharedMetadata& metadata)
{
    const IConstCaptureParam* persistent = SharedParam(metadata, kPersistent);
    if (persistent && persistent->GetValue() == 0)
        return false;
    // Without a context nothing is locked: "locked" need not be read.
    if (!ApplicativeContext(context))
        return true;
    // Reached only when the context has a text. A "locked" of 0.5 or 2 does not lock, just as in
    // the general path.
    const IConstCaptureParam* locked = SharedParam(metadata, kLocked);
    if (locked && locked->GetValue() == 1)
        return !IsLockedInSharedContext(context, metadata);
    return true;
}

}  // namespace Tarsk::DataModel
