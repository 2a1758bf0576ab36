/*
 * Creates, looks up, hands out and copies named model objects under one recursive mutex. The add
 * operations funnel into a single template, which fills the entry from its descriptor and stores
 * it inside a dynamic object whose faces decide whether it is writable. Storing an entry marks the
 * face table as stale and the next lookup rebuilds it, so both need the mutex. Outside callers get
 * proxies, and an installed aggregate is asked before the entries. Cloning walks the dictionary
 * and adds each recognised entry again to a fresh set.
 */
#include "datamodel/MTSharedMetadata.h"

#include <algorithm>
#include <cstring>

#include "core/Lock.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "datamodel/NamedObjectsFactoryAggregate.h"
#include "datamodel/NamedObjectsMTProxyFactory.h"
#include "datamodel/ValueIteratorMux.h"

namespace Tarsk::DataModel::Objects
{

namespace
{

constexpr const char* kLockedKey = "locked";
constexpr const char* kLockContextKey = "lock_context";

// Entry names are short: compared in place.
bool SameText(const char* a, const char* b)
{
    // The end is tested only while both characters are equal, so neither text is read past its
    // terminator: "lock" against "locked" stops at index 4, where the terminator differs from 'e'.
    for (; *a == *b; ++a, ++b)
        if (*a == '\0')
            return true;
    return false;
}

// Up to this many entries a name is found by a walk over them; more are indexed by name.
constexpr size_t kWalkedEntries = 8;

// The entry's dynamic object, which owns the entry.
Runtime::IDynamicObject* Wrap(CMTCaptureParam* object, bool writable)
{
    const CModelDynamicObjectBuilder builder;
    // Both flavours wrap the same class; only the interfaces that the dynamic object answers
    // differ. The pointer returned by Add can therefore still set the value of a read-only entry.
    return writable ? builder.CreateParamDynamicObject(object, true) : builder.CreateConstParamDynamicObject(object, true);
}

Runtime::IDynamicObject* Wrap(CMTCaptureString* object, bool writable)
{
    const CModelDynamicObjectBuilder builder;
    return writable ? builder.CreateStringDynamicObject(object, true) : builder.CreateConstStringDynamicObject(object, true);
}

Runtime::IDynamicObject* Wrap(CMTCaptureCurve* object, bool writable)
{
    const CModelDynamicObjectBuilder builder;
    return writable ? builder.CreateCurveDynamicObject(object, true) : builder.CreateConstCurveDynamicObject(object, true);
}

Runtime::IDynamicObject* Wrap(CMTCaptureSurface* object, bool writable)
{
    const CModelDynamicObjectBuilder builder;
    return writable ? builder.CreateSurfaceDynamicObject(object, true)
                    : builder.CreateConstSurfaceDynamicObject(object, true);
}

Runtime::IDynamicObject* Wrap(CMTCaptureCustomProperty* object, bool writable)
{
    const CModelDynamicObjectBuilder builder;
    return writable ? builder.CreateCustomPropertyDynamicObject(object, true)
                    : builder.CreateConstCustomPropertyDynamicObject(object, true);
}

// Both stock "locked" entries share this two-state descriptor and differ in comment and default.
// The default is more than a reset value, because Add takes the starting value from it.
CParamInfo LockedInfo(const char* comment, double defaultValue)
{
    return CParamInfo(kParamTypeBoolean, "Locked", "", comment, new CEnumToText("Off;On"), 0, 1, defaultValue);
}

// Copies one entry of a kind into the clone; false when the object is not of that kind and flavour.
template <class TSourceInterface, class TAdd>
bool CopyEntry(Runtime::IDynamicObject& object, const char* name, TAdd add)
{
    // The id asked for decides kind and flavour at once. GetInterface gives an untyped pointer, so
    // the cast must name the very type whose id was used.
    auto* source = static_cast<TSourceInterface*>(object.GetInterface(TSourceInterface::kTypeId));
    if (!source)
        return false;
    // The add has already set the default, so this write carries over the current value: a
    // "locked" entry with default 1 that was since set to 0 is copied with default 1 and value 0.
    // A null entry means that the name was refused.
    if (auto* entry = add(name, source->GetInfo()))
        entry->SetValue(source->GetValue());
    // True even for a refused name: the kind has been recognised, and the chain in Clone must stop
    // here.
    return true;
}

}  // namespace

CMTSharedMetadata::CMTSharedMetadata() = default;

CMTSharedMetadata::~CMTSharedMetadata()
{
    // The entries go with m_objects after this body. They were given a pointer to the mutex in
    // m_invoker, which is declared before m_objects and so is destroyed after it; that order of
    // members must stay.
    delete m_aggregate;
    m_aggregate = nullptr;
}

template <class TObject, class TInfo>
TObject* CMTSharedMetadata::Add(const char* name, const TInfo& info, bool writable)
{
    // Covers creation and insertion together, since callers that hold this mutex rebuild the face
    // table from m_objects. Setting the value below takes it again through the object, which a
    // recursive mutex permits.
    Core::CAutoLock lock(m_invoker.GetLock());
    auto* object = new TObject(&m_invoker.GetLock());
    // The copy comes first, and the default is then read from the entry's own descriptor. The
    // argument may therefore be a temporary, as it is for the stock entries.
    object->GetInfo().CopyFrom(info);
    object->SetValue(TCaptureKind<TInfo>::GetDefault(object->GetInfo()));
    // A refused name destroys the new dynamic object and its entry.
    if (!m_objects.Add(name, Wrap(object, writable), true))
        return nullptr;
    // A new entry may also change the dictionary's order.
    m_facesCurrent = false;
    return object;
}

CMTCaptureParam* CMTSharedMetadata::AddConstParam(const char* name, const IConstParamInfo& info)
{
    return Add<CMTCaptureParam>(name, info, false);
}

CMTCaptureParam* CMTSharedMetadata::AddParam(const char* name, const IConstParamInfo& info)
{
    return Add<CMTCaptureParam>(name, info, true);
}

CMTCaptureString* CMTSharedMetadata::AddConstString(const char* name, const IConstStringInfo& info)
{
    return Add<CMTCaptureString>(name, info, false);
}

CMTCaptureString* CMTSharedMetadata::AddString(const char* name, const IConstStringInfo& info)
{
    return Add<CMTCaptureString>(name, info, true);
}

CMTCaptureCurve* CMTSharedMetadata::AddConstCurve(const char* name, const IConstCurveInfo& info)
{
    return Add<CMTCaptureCurve>(name, info, false);
}

CMTCaptureCurve* CMTSharedMetadata::AddCurve(const char* name, const IConstCurveInfo& info)
{
    return Add<CMTCaptureCurve>(name, info, true);
}

CMTCaptureSurface* CMTSharedMetadata::AddConstSurface(const char* name, const IConstSurfaceInfo& info)
{
    return Add<CMTCaptureSurface>(name, info, false);
}

CMTCaptureSurface* CMTSharedMetadata::AddSurface(const char* name, const IConstSurfaceInfo& info)
{
    return Add<CMTCaptureSurface>(name, info, true);
}

CMTCaptureCustomProperty* CMTSharedMetadata::AddConstCustomProperty(const char* name,
                                                                    const IConstCustomPropertyInfo& info)
{
    return Add<CMTCaptureCustomProperty>(name, info, false);
}

CMTCaptureCustomProperty* CMTSharedMetadata::AddCustomProperty(const char* name, const IConstCustomPropertyInfo& info)
{
    return Add<CMTCaptureCustomProperty>(name, info, true);
}

CMTCaptureParam* CMTSharedMetadata::AddLockedParam()
{
    // Read-only entries offer no value reader, so the metadata serializer passes this one over and
    // loading a state does not change it.
    return AddConstParam(kLockedKey, LockedInfo("Item is Locked when loading presets", 1));
}

CMTCaptureParam* CMTSharedMetadata::AddLockedParam(bool locked)
{
    // The flag travels as the descriptor's default: false gives default 0 and, through Add, value
    // 0.
    return AddParam(kLockedKey, LockedInfo("If true, item is Locked when loading presets", locked ? 1 : 0));
}

CMTCaptureString* CMTSharedMetadata::AddLockContext(const char* contexts)
{
    return AddString(kLockContextKey, CStringInfo("Lock Context", "", contexts));
}

std::span<const CMTSharedMetadata::CEntryFaces> CMTSharedMetadata::MakeEntryFaces() const
{
    // An empty vector later means that the inline array holds the table. It must be emptied before
    // the walk, or faces of the previous table would stay in front.
    m_moreFaces.clear();
    uint32_t count = 0;
    for (Runtime::CDynamicObjectsDictionary::CCursor entries(m_objects); !entries.IsDone(); entries.Next())
    {
        Runtime::IDynamicObject* object = entries.GetObject();
        // An entry without a dynamic object still gets a row, with null faces, so the positions
        // keep matching the dictionary's order.
        const auto face = [object](const char* interfaceId) { return object ? object->GetInterface(interfaceId) : nullptr; };
        const CEntryFaces faces{entries.GetName(),
                                static_cast<const Serialization::IValueSerializable*>(face(Serialization::kIValueSerializableId)),
                                static_cast<Serialization::IValueDeSerialize*>(face(Serialization::kIValueDeSerializeId)),
                                static_cast<const IConstObjectInfo*>(face(IConstObjectInfo::kTypeId)),
                                static_cast<const IConstCaptureParam*>(face(IConstCaptureParam::kTypeId)),
                                static_cast<const IConstCaptureString*>(face(IConstCaptureString::kTypeId))};
        if (count < kInlineFaces)
            m_inlineFaces[count] = faces;
        else
        {
            // The table has to lie in one block. With three entries the first two go inline; at
            // count 2 they are copied here and the third follows, giving a size of 3.
            if (m_moreFaces.empty())
                m_moreFaces.assign(m_inlineFaces, m_inlineFaces + kInlineFaces);
            m_moreFaces.push_back(faces);
        }
        ++count;
    }
    // Chosen only after the walk, since a growing vector may move its block.
    m_faces = m_moreFaces.empty() ? m_inlineFaces : m_moreFaces.data();
    m_faceCount = count;
    // An empty index tells FindEntryFaces to walk. With 8 entries it stays empty; with 9 it
    // receives the positions 0 to 8 sorted by name, while the faces keep the dictionary's order.
    m_byName.clear();
    if (count > kWalkedEntries)
    {
        for (uint32_t i = 0; i < count; ++i)
            m_byName.push_back(i);
        std::sort(m_byName.begin(), m_byName.end(), [this](uint32_t a, uint32_t b) {
            return std::strcmp(m_faces[a].name, m_faces[b].name) < 0;
        });
    }
    m_facesCurrent = true;
    return {m_faces, m_faceCount};
}

const CMTSharedMetadata::CEntryFaces* CMTSharedMetadata::FindEntryFaces(const char* name) const
{
    if (!name)
        return nullptr;
    // Must come before the look at m_byName, because this call may rebuild the index along with
    // the faces.
    const std::span<const CEntryFaces> faces = GetEntryFaces();
    if (m_byName.empty())
    {
        // Metadata mostly holds a few entries: a walk is quicker than any index.
        for (const CEntryFaces& entry : faces)
            if (SameText(entry.name, name))
                return &entry;
        return nullptr;
    }
    const auto found = std::lower_bound(m_byName.begin(), m_byName.end(), name, [&faces](uint32_t index, const char* key) {
        return std::strcmp(faces[index].name, key) < 0;
    });
    // The search gives the first name not less than the key, which may be another name or the end.
    // If "b" is missing between "a" and "c", it lands on "c" and the comparison turns that into
    // null.
    return found != m_byName.end() && std::strcmp(faces[*found].name, name) == 0 ? &faces[*found] : nullptr;
}

void* CMTSharedMetadata::CreateObject(const char* name, const char* interfaceId,
                                      System::IThreadInvoker* targetInvoker) const
{
    // A name known to both is served by the aggregate and hides the entry. A null from it falls
    // through to the entries.
    if (m_aggregate)
    {
        if (void* object = m_aggregate->CreateObject(name, interfaceId, targetInvoker))
            return object;
    }
    CNamedObjectsMTProxyFactory proxies(&m_objects, &m_invoker);
    return proxies.CreateObject(name, interfaceId, targetInvoker);
}

bool CMTSharedMetadata::ReleaseObject(void* object, const char* interfaceId) const
{
    // Either source may have made the object, so a refusal by the aggregate passes it on to the
    // proxies.
    if (m_aggregate && m_aggregate->ReleaseObject(object, interfaceId))
        return true;
    CNamedObjectsMTProxyFactory proxies(&m_objects, &m_invoker);
    return proxies.ReleaseObject(object, interfaceId);
}

Containers::IConstValueIterator<const char*>* CMTSharedMetadata::CreateNamesIterator() const
{
    Containers::IConstValueIterator<const char*>* names = m_objects.CreateNamesIterator();
    Containers::IConstValueIterator<const char*>* aggregateNames =
        m_aggregate ? m_aggregate->CreateNamesIterator() : nullptr;
    if (!aggregateNames)
        return names;
    return new Containers::TConstValueIteratorMux<const char*>(names, aggregateNames);
}

Runtime::IClonableNamedObjectsFactory* CMTSharedMetadata::Clone() const
{
    // Held throughout, so that all descriptors and values come from one moment. The adds below
    // take the clone's own mutex inside this one.
    Core::CAutoLock lock(m_invoker.GetLock());
    auto* clone = new CMTSharedMetadata;
    if (m_aggregate)
        clone->m_aggregate = dynamic_cast<CNamedObjectsFactoryAggregate*>(m_aggregate->Clone());

    Containers::IIterator<Runtime::IDynamicObject>* objects = m_objects.CreateIterator();
    Containers::IConstValueIterator<const char*>* names = m_objects.CreateNamesIterator();
    objects->First();
    names->First();
    // The two iterators are matched by position only, so they must advance together.
    for (; !objects->IsDone() && !names->IsDone(); objects->Next(), names->Next())
    {
        Runtime::IDynamicObject& object = *objects->GetCurrent();
        const char* name = names->GetCurrent();
        // Writable kinds first: they also answer the read-only ids.
        auto addParam = [clone](const char* n, const IConstParamInfo& i) { return clone->AddParam(n, i); };
        auto addConstParam = [clone](const char* n, const IConstParamInfo& i) { return clone->AddConstParam(n, i); };
        auto addString = [clone](const char* n, const IConstStringInfo& i) { return clone->AddString(n, i); };
        auto addConstString = [clone](const char* n, const IConstStringInfo& i) { return clone->AddConstString(n, i); };
        auto addCurve = [clone](const char* n, const IConstCurveInfo& i) { return clone->AddCurve(n, i); };
        auto addConstCurve = [clone](const char* n, const IConstCurveInfo& i) { return clone->AddConstCurve(n, i); };
        auto addSurface = [clone](const char* n, const IConstSurfaceInfo& i) { return clone->AddSurface(n, i); };
        auto addConstSurface = [clone](const char* n, const IConstSurfaceInfo& i) {
            return clone->AddConstSurface(n, i);
        };
        auto addProperty = [clone](const char* n, const IConstCustomPropertyInfo& i) {
            return clone->AddCustomProperty(n, i);
        };
        auto addConstProperty = [clone](const char* n, const IConstCustomPropertyInfo& i) {
            return clone->AddConstCustomProperty(n, i);
        };
        // The first match ends the chain; its overall result is not used. In the opposite order a
        // writable entry would match the read-only id and lose its writable faces in the clone.
        CopyEntry<ICaptureParam>(object, name, addParam) || CopyEntry<IConstCaptureParam>(object, name, addConstParam) ||
            CopyEntry<ICaptureString>(object, name, addString) ||
            CopyEntry<IConstCaptureString>(object, name, addConstString) ||
            CopyEntry<ICaptureCurve>(object, name, addCurve) || CopyEntry<IConstCaptureCurve>(object, name, addConstCurve) ||
            CopyEntry<ICaptureSurface>(object, name, addSurface) ||
            CopyEntry<IConstCaptureSurface>(object, name, addConstSurface) ||
            CopyEntry<ICaptureCustomProperty>(object, name, addProperty) ||
            CopyEntry<IConstCaptureCustomProperty>(object, name, addConstProperty);
    }
    delete objects;
    delete names;
    return clone;
}

void CMTSharedMetadata::SetAggregate(CNamedObjectsFactoryAggregate* aggregate)
{
    Core::CAutoLock lock(m_invoker.GetLock());
    // Installing the current aggregate again keeps it alive. The face table needs no rebuild, as
    // it covers only the metadata's own entries.
    if (m_aggregate != aggregate)
        delete m_aggregate;
    m_aggregate = aggregate;
}

}  // namespace Tarsk::DataModel::Objects
