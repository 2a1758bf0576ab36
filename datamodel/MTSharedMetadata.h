#pragma once
// The metadata of descriptors: a thread-safe set of named model objects (for example "locked" and
// "lock_context", which the persistency policy reads), guarded by one recursive mutex. Entries are read
// and written through proxies that run under that mutex; a descriptor stores its own clone.

#include <span>
#include <typeinfo>
#include <vector>

#include "core/DataStream.h"
#include "core/Dictionary.h"
#include "datamodel/MTCaptureObjects.h"
#include "datamodel/MutexThreadInvoker.h"
#include "datamodel/NamedObjectsFactory.h"

namespace Tarsk::DataModel::Objects
{

class CNamedObjectsFactoryAggregate;

// Entries are thread-safe model objects locked by the metadata's mutex, each with its own copy of the
// descriptor given to its add operation and the default value of that descriptor. Entries live as long as
// the metadata; a name is added once (a second add of a name answers null and keeps the first entry).
class CMTSharedMetadata : public virtual Runtime::IClonableNamedObjectsFactory
{
public:
    CMTSharedMetadata();
    ~CMTSharedMetadata() override;

    CMTSharedMetadata(const CMTSharedMetadata&) = delete;
    CMTSharedMetadata& operator=(const CMTSharedMetadata&) = delete;

    // The new entry (owned by the metadata), or null when the name is taken. Read-only entries offer the
    // read-only faces of their kind only; writable ones offer the writable faces and value readers too.
    CMTCaptureParam* AddConstParam(const char* name, const IConstParamInfo& info);
    CMTCaptureParam* AddParam(const char* name, const IConstParamInfo& info);
    CMTCaptureString* AddConstString(const char* name, const IConstStringInfo& info);
    CMTCaptureString* AddString(const char* name, const IConstStringInfo& info);
    CMTCaptureCurve* AddConstCurve(const char* name, const IConstCurveInfo& info);
    CMTCaptureCurve* AddCurve(const char* name, const IConstCurveInfo& info);
    CMTCaptureSurface* AddConstSurface(const char* name, const IConstSurfaceInfo& info);
    CMTCaptureSurface* AddSurface(const char* name, const IConstSurfaceInfo& info);
    CMTCaptureCustomProperty* AddConstCustomProperty(const char* name, const IConstCustomPropertyInfo& info);
    CMTCaptureCustomProperty* AddCustomProperty(const char* name, const IConstCustomPropertyInfo& info);

    // Stock entries: the read-only "locked" parameter with value 1, the writable one with the given value,
    // and the writable "lock_context" string with the given text.
    CMTCaptureParam* AddLockedParam();
    CMTCaptureParam* AddLockedParam(bool locked);
    CMTCaptureString* AddLockContext(const char* contexts);

    // A proxy of the entry for the interface, owned by the caller, whose every access runs under the
    // metadata's mutex; null for an unknown name or an interface the entry lacks. An installed aggregate
    // is asked first.
    void* CreateObject(const char* name, const char* interfaceId,
                       System::IThreadInvoker* targetInvoker) const override;
    bool ReleaseObject(void* object, const char* interfaceId) const override;
    // The entries' names, then the aggregate's.
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override;
    // A deep copy: new mutex, new entries of the same kinds and flavours with copied descriptors and values.
    IClonableNamedObjectsFactory* Clone() const override;

    // Installs further stores asked before the entries (owned; null removes the current one).
    void SetAggregate(CNamedObjectsFactoryAggregate* aggregate);
    // The mutex that guards the entries.
    Core::ILock& GetLock() const { return m_invoker.GetLock(); }
    // The entries themselves, for a caller that holds the mutex and would otherwise go through a proxy per
    // entry and access; with an aggregate installed the entries are not all there is.
    const Runtime::CDynamicObjectsDictionary& GetEntries() const { return m_objects; }
    bool HasAggregate() const { return m_aggregate != nullptr; }

    // An entry with the faces that states and the persistency policy ask of it, looked up once: the
    // interfaces of an entry do not change after it is added. Faces it lacks are null.
    struct CEntryFaces
    {
        const char* name;
        const Serialization::IValueSerializable* writer;  // writable entries only
        Serialization::IValueDeSerialize* reader;         // writable entries only
        const IConstObjectInfo* info;
        const IConstCaptureParam* param;
        const IConstCaptureString* text;
    };
    // The entries in the dictionary's order (the order of GetEntries), for a caller that holds the mutex;
    // made at the first call after an entry was added.
    std::span<const CEntryFaces> GetEntryFaces() const
    {
        return m_facesCurrent ? std::span<const CEntryFaces>(m_faces, m_faceCount) : MakeEntryFaces();
    }
    // The entry of that name in GetEntryFaces, or null; for a caller that holds the mutex.
    const CEntryFaces* FindEntryFaces(const char* name) const;

private:
    std::span<const CEntryFaces> MakeEntryFaces() const;

    template <class TObject, class TInfo>
    TObject* Add(const char* name, const TInfo& info, bool writable);

    mutable System::CMutexThreadInvoker m_invoker;
    Runtime::CDynamicObjectsDictionary m_objects;  // owns the entries through their dynamic objects
    CNamedObjectsFactoryAggregate* m_aggregate = nullptr;
    // Guarded by the mutex. Metadata mostly holds one or two entries: their faces live in the object
    // itself, next to the mutex, rather than in a block of their own.
    static constexpr uint32_t kInlineFaces = 2;
    mutable CEntryFaces m_inlineFaces[kInlineFaces] = {};
    mutable std::vector<CEntryFaces> m_moreFaces;  // all of them, when there are more
    mutable const CEntryFaces* m_faces = nullptr;
    mutable uint32_t m_faceCount = 0;
    mutable std::vector<uint32_t> m_byName;  // indices of the faces by name, for many entries only
    mutable bool m_facesCurrent = false;
};

// The metadata as shared thread-safe metadata, or null: what dynamic_cast answers, without its search of
// the class graph (costly through the virtual bases, and asked for every value of a state) when the
// object is of exactly this class.
inline const CMTSharedMetadata* AsMTSharedMetadata(const Runtime::INamedObjectsFactory* metadata)
{
    if (!metadata)
        return nullptr;
    if (typeid(*metadata) == typeid(CMTSharedMetadata))
        return static_cast<const CMTSharedMetadata*>(dynamic_cast<const void*>(metadata));
    return dynamic_cast<const CMTSharedMetadata*>(metadata);
}

}  // namespace Tarsk::DataModel::Objects
