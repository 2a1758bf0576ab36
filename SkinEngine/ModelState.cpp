/*
 * Captures the values of a dictionary of objects as sorted name/value lists, writes and reads
 * those lists through data streams, and applies them to a dictionary again. Store and Restore walk
 * live objects, while Serialize and DeSerialize handle only the stored lists. Groups and metadata
 * become nested states, which makes the work recursive; a walk path stops cycles among live
 * objects, and a validator holds stored data to the same depth limit before a read changes
 * anything. The property value factory is passed down to nested states and supplies observers for
 * custom properties, with m_bound recording whether they are tied to live ones.
 */
#include "SkinEngine/ModelState.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <boost/unordered_map.hpp>

#include "core/CStringFunctions.h"
#include "core/StdContainerSerializer.h"
#include "core/StringHash.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/Collection.h"
#include "datamodel/DataModelPersistencyPolicy.h"
#include "datamodel/ObjectsGroup.h"

namespace Tarsk::AppEngine
{

using Serialization::IReadDataStream;
using Serialization::IWriteDataStream;

namespace
{

// Suffixes that turn an object's name into the name of its entry in the count or metadata list:
// "bands" becomes "bands.count". StoreAt appends them and RestoreAt cuts them off to find the
// object, so both must use the same text.
constexpr const char* kCountSuffix = ".count";
constexpr const char* kMetaSuffix = ".meta";

// The lists of the saved form: key, item prefix, and the first layout version that has them.
struct SListKey
{
    const char* key;
    const char* prefix;
    int32_t sinceVersion;  // read when the version is at least this, or the stream is incremental
    bool nested;           // entries hold nested states
};

// A prefix may serve two lists, as "s" does for surfaces and strings, because the items sit inside
// the object stored under the list's own key. Keys and prefixes are part of the saved form, so
// changing one leaves existing saved data unfound.
constexpr SListKey kParams{"params", "p", 0, false};
constexpr SListKey kCurves{"curves", "c", 0, false};
constexpr SListKey kSurfaces{"surfaces", "s", 0, false};
constexpr SListKey kStrings{"strings", "s", 0, false};
constexpr SListKey kCollectionCounts{"collectionCounts", "c", 2, false};
constexpr SListKey kProperties{"properties", "p", 3, false};
constexpr SListKey kGroups{"groups", "g", 4, true};
constexpr SListKey kMeta{"meta", "m", 5, true};
// The validator walks this array, while Serialize and ReadLists name the lists one by one; a new
// list has to be added in all three places.
constexpr SListKey kAllLists[] = {kParams, kCurves, kSurfaces, kStrings, kCollectionCounts, kProperties, kGroups, kMeta};

bool IsListAsked(const SListKey& list, int32_t version, bool incremental)
{
    // At version 2 a complete stream is asked for collectionCounts (2 >= 2) but not for properties
    // (2 < 3).
    return incremental || version >= list.sinceVersion;
}

// Walks a stored state without changing anything and refuses hostile shapes: list counts outside
// [0, kMaxStoredCount] and nesting deeper than kMaxDepth. Nested entries are followed only as far as
// the stream really holds them.
class CStateValidator : public virtual Serialization::IDeSerialize
{
public:
    // depth is 0 for the outermost state and grows by one with each state nested in a group or
    // metadata entry.
    explicit CStateValidator(int32_t depth) : m_depth(depth) {}

    bool DeSerialize(const IReadDataStream& stream) override
    {
        // CWalkPath::CanEnter sets the same limit for captures, so no nesting that Store produces
        // is refused here.
        if (m_depth > CModelState::kMaxDepth)
            return false;
        int32_t version = 0;
        // A stream without a version leaves 0 here, which limits the check to the lists that exist
        // since version 0 unless the stream is incremental. The choice must agree with ReadLists,
        // or a list could be read unchecked.
        stream.ReadInt("version", version);
        const bool incremental = stream.IsIncremental();
        for (const SListKey& list : kAllLists)
        {
            if (!IsListAsked(list, version, incremental))
                continue;
            CListValidator validator(list, m_depth);
            // The result of ReadObject is passed over because a missing list is no error; ok turns
            // false only when the list was found and refused.
            stream.ReadObject(list.key, validator);
            if (!validator.ok)
                return false;
        }
        return true;
    }

private:
    class CListValidator : public virtual Serialization::IDeSerialize
    {
    public:
        CListValidator(const SListKey& list, int32_t depth) : m_list(list), m_depth(depth) {}

        bool DeSerialize(const IReadDataStream& stream) override
        {
            int32_t count = 0;
            const bool hasCount = stream.ReadInt(Serialization::MakeCountKey(m_list.prefix).c_str(), count);
            if (hasCount && (count < 0 || count > CModelState::kMaxStoredCount))
            {
                ok = false;
                return false;
            }
            if (!m_list.nested)
                return true;
            // Without a count an incremental stream may still hold entries: look until the first gap.
            const int64_t limit = hasCount ? count : CModelState::kMaxStoredCount;
            for (int64_t index = 0; index < limit; ++index)
            {
                CEntryValidator entry(m_depth + 1);
                // A count larger than the number of entries is not refused: with a count of 5 and
                // three entries held, the read at index 3 fails, entry.ok is still true and the
                // list passes. A refused nested state is what turns ok false in this loop.
                if (!stream.ReadObject(Serialization::MakeItemKey(m_list.prefix, static_cast<uint64_t>(index)).c_str(),
                                       entry))
                {
                    if (!entry.ok)
                        ok = false;
                    break;
                }
            }
            return ok;
        }

        bool ok = true;

    private:
        const SListKey& m_list;
        int32_t m_depth;
    };

    // Steps through a list entry to the nested state under "value". An entry without that object
    // passes, as ran stays false.
    class CEntryValidator : public virtual Serialization::IDeSerialize
    {
    public:
        explicit CEntryValidator(int32_t depth) : m_depth(depth) {}

        bool DeSerialize(const IReadDataStream& stream) override
        {
            CStateValidator nested(m_depth);
            bool ran = false;
            CRunProbe probe(nested, ran);
            const bool read = stream.ReadObject("value", probe);
            if (ran && !read)
                ok = false;
            return ok;
        }

        bool ok = true;

    private:
        // Tells a nested state that was refused from one that is absent.
        class CRunProbe : public virtual Serialization::IDeSerialize
        {
        public:
            CRunProbe(Serialization::IDeSerialize& inner, bool& ran) : m_inner(inner), m_ran(ran) {}
            bool DeSerialize(const IReadDataStream& stream) override
            {
                m_ran = true;
                return m_inner.DeSerialize(stream);
            }

        private:
            Serialization::IDeSerialize& m_inner;
            bool& m_ran;
        };

        int32_t m_depth;
    };

    int32_t m_depth;
};

// Nested reads of one DeSerialize call: only the outermost validates the whole stored state.
thread_local int32_t t_readDepth = 0;

// Counts a level for the life of a scope, so every way out of DeSerialize restores the counter.
// Copies are ruled out because a second destructor would lower it twice.
class CReadDepthGuard
{
public:
    CReadDepthGuard() { ++t_readDepth; }
    ~CReadDepthGuard() { --t_readDepth; }
    CReadDepthGuard(const CReadDepthGuard&) = delete;
    CReadDepthGuard& operator=(const CReadDepthGuard&) = delete;
};

// Reads one list in place. An absent list is emptied on a complete stream and kept on an incremental
// one; both count as read.
template <class TElement>
bool ReadList(const IReadDataStream& stream, const SListKey& list, std::vector<TElement>& entries,
              Core::TIArgCommand<TElement&>* hook = nullptr)
{
    Serialization::TStdContainerDeSerializer<TElement, std::vector<TElement>> reader(&entries, list.prefix, hook);
    const bool read = stream.ReadObject(list.key, reader);
    if (reader.IsDone())
        return read;
    if (!stream.IsIncremental())
        entries.clear();
    return true;
}

template <class TElement>
bool WriteList(IWriteDataStream& stream, const SListKey& list, const std::vector<TElement>& entries)
{
    // An empty list leaves no key at all. A complete read turns that absence back into an empty
    // list, while an incremental read leaves the existing entries as they are.
    if (entries.empty())
        return true;
    Serialization::TStdContainerSerializer<std::vector<TElement>> writer(&entries, list.prefix);
    return stream.WriteObject(list.key, writer);
}

template <class TElement>
void SortList(std::vector<TElement>& entries)
{
    // strcmp orders by byte value, so "Z" (90) comes before "a" (97). Entries of equal name keep
    // their order, which matters because RestoreAt applies entries in turn and the last one wins.
    std::stable_sort(entries.begin(), entries.end(), [](const TElement& a, const TElement& b) {
        return std::strcmp(a.GetName().GetCString(), b.GetName().GetCString()) < 0;
    });
}

// An identifier without its sub-object suffix; false when the name is too short to hold it.
bool StripSuffix(const Core::CCharString& name, const char* suffix, Core::CCharString& identifier)
{
    // Works by length: "bands.count" has 11 characters and the suffix 6, which leaves "bands" with
    // 5. A name as long as the suffix gives an empty identifier and still true.
    const int32_t length = name.GetLength();
    const int32_t suffixLength = static_cast<int32_t>(std::strlen(suffix));
    if (length < suffixLength)
        return false;
    identifier = name;
    identifier.Truncate(length - suffixLength);
    return true;
}

template <class TInterface>
const TInterface* QueryConst(const Runtime::IDynamicObject* object)
{
    return object ? static_cast<const TInterface*>(object->GetConstInterface(TInterface::kTypeId)) : nullptr;
}

template <class TInterface>
TInterface* Query(Runtime::IDynamicObject* object)
{
    return object ? static_cast<TInterface*>(object->GetInterface(TInterface::kTypeId)) : nullptr;
}

template <class TInterface>
TInterface* FindObject(const Runtime::IConstDynamicObjectsDictionary& objects, const char* name)
{
    return Query<TInterface>(objects.Find(name));
}

ICustomPropertyInit* MakeConnectedInit(ICustomPropertyInitFactory* factory,
                                       const DataModel::Objects::IConstCustomPropertyInfo& info)
{
    if (!factory)
        return nullptr;
    ICustomPropertyInit* init = factory->CreateValueObserver();
    if (init)
        init->SetObjectInfo(info);
    return init;
}

// Used while no live property is at hand; RestoreAt replaces the observer with a connected one
// when the state is not bound yet.
CNamedProperty::TInit* MakeUnconnectedInit(ICustomPropertyInitFactory* factory)
{
    return factory ? factory->CreateValueObserver() : nullptr;
}

}  // namespace

// The groups being walked, outermost first: a group already on it is not entered again.
class CModelState::CWalkPath
{
public:
    bool Contains(const void* objects) const
    {
        return std::find(m_objects.begin(), m_objects.end(), objects) != m_objects.end();
    }
    // False when the walk may not go deeper.
    bool CanEnter(const void* objects) const
    {
        // The root takes the first place, so a path of size 1 means depth 0. Entry is still
        // allowed at size kMaxDepth, which puts the deepest state at depth kMaxDepth.
        return static_cast<int32_t>(m_objects.size()) <= kMaxDepth && !Contains(objects);
    }
    void Push(const void* objects) { m_objects.push_back(objects); }
    void Pop() { m_objects.pop_back(); }

private:
    std::vector<const void*> m_objects;
};

CModelState::CModelState(ICustomPropertyInitFactory* factory) : m_factory(factory) {}

// The factory is copied as a pointer and so shared: it has to outlive the states that may still
// use it.
CModelState::CModelState(const CModelState& other)
    : ISerialize(), IDeSerialize(), ISerializable(), m_params(other.m_params), m_curves(other.m_curves),
      m_surfaces(other.m_surfaces), m_strings(other.m_strings), m_properties(other.m_properties),
      m_collectionCounts(other.m_collectionCounts), m_groups(other.m_groups), m_meta(other.m_meta),
      m_factory(other.m_factory), m_bound(other.m_bound)
{
}

CModelState& CModelState::operator=(const CModelState& other)
{
    if (this != &other)
    {
        m_params = other.m_params;
        m_curves = other.m_curves;
        m_surfaces = other.m_surfaces;
        m_strings = other.m_strings;
        m_properties = other.m_properties;
        m_collectionCounts = other.m_collectionCounts;
        m_groups = other.m_groups;
        m_meta = other.m_meta;
        m_factory = other.m_factory;
        m_bound = other.m_bound;
    }
    return *this;
}

CModelState::~CModelState() = default;

void CModelState::Clear()
{
    m_params.clear();
    m_curves.clear();
    m_surfaces.clear();
    m_strings.clear();
    m_properties.clear();
    m_collectionCounts.clear();
    m_groups.clear();
    m_meta.clear();
    // The observers went with the entries, so nothing is bound now; the factory itself stays for
    // the next capture.
    m_bound = false;
}

bool CModelState::IsEmpty() const
{
    return m_params.empty() && m_curves.empty() && m_surfaces.empty() && m_strings.empty() &&
           m_properties.empty() && m_collectionCounts.empty() && m_groups.empty() && m_meta.empty();
}

ICustomPropertyInitFactory* CModelState::SetPropertyValueFactory(ICustomPropertyInitFactory* factory)
{
    ICustomPropertyInitFactory* previous = m_factory;
    // Setting the same factory again keeps the observers that the entries already have, connected
    // ones included.
    if (factory == previous)
        return previous;
    m_factory = factory;
    for (CNamedProperty& entry : m_properties)
        entry.SetInit(MakeUnconnectedInit(factory));
    for (CNamedState& entry : m_groups)
        entry.GetValue().SetPropertyValueFactory(factory);
    for (CNamedState& entry : m_meta)
        entry.GetValue().SetPropertyValueFactory(factory);
    return previous;
}

void CModelState::RebindPropertyValues()
{
    // Fresh observers replace the current ones even though the factory is the same, and m_bound is
    // dropped below so that the next restore connects them to the properties it finds.
    for (CNamedProperty& entry : m_properties)
        entry.SetInit(MakeUnconnectedInit(m_factory));
    for (CNamedState& entry : m_groups)
        entry.GetValue().RebindPropertyValues();
    for (CNamedState& entry : m_meta)
        entry.GetValue().RebindPropertyValues();
    m_bound = false;
}

void CModelState::SortByName()
{
    // Both a capture and a read end here, so saved output does not depend on the order in which
    // the dictionary lists its objects.
    SortList(m_params);
    SortList(m_curves);
    SortList(m_surfaces);
    SortList(m_strings);
    SortList(m_properties);
    SortList(m_collectionCounts);
    SortList(m_groups);
    SortList(m_meta);
}

bool CModelState::Serialize(IWriteDataStream& stream) const
{
    bool ok = stream.WriteInt("version", kVersion);
    // The call stands left of && so that each list is still attempted after one has failed.
    ok = WriteList(stream, kParams, m_params) && ok;
    ok = WriteList(stream, kCurves, m_curves) && ok;
    ok = WriteList(stream, kSurfaces, m_surfaces) && ok;
    ok = WriteList(stream, kStrings, m_strings) && ok;
    ok = WriteList(stream, kCollectionCounts, m_collectionCounts) && ok;
    ok = WriteList(stream, kProperties, m_properties) && ok;
    ok = WriteList(stream, kGroups, m_groups) && ok;
    ok = WriteList(stream, kMeta, m_meta) && ok;
    return ok;
}

bool CModelState::DeSerialize(const IReadDataStream& stream)
{
    // Nested states come back into this method through ReadLists, where the counter is above zero;
    // the outermost call has already checked their data. The validator reads the stream first and
    // ReadLists reads it again, so the stream must allow a key to be read twice.
    if (t_readDepth == 0)
    {
        // Refuse hostile data before anything changes.
        CStateValidator validator(0);
        if (!validator.DeSerialize(stream))
            return false;
    }
    CReadDepthGuard guard;
    return ReadLists(stream);
}

bool CModelState::ReadLists(const IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    int32_t version = 0;
    if (!stream.ReadInt("version", version))
        version = 0;

    // Lists are replaced in place and reading goes on after a failure, so a false result from here
    // can leave some lists new and others old.
    bool ok = ReadList(stream, kParams, m_params);
    ok = ReadList(stream, kCurves, m_curves) && ok;
    ok = ReadList(stream, kSurfaces, m_surfaces) && ok;
    ok = ReadList(stream, kStrings, m_strings) && ok;
    if (IsListAsked(kCollectionCounts, version, incremental))
        ok = ReadList(stream, kCollectionCounts, m_collectionCounts) && ok;
    // The hooks hold the factory as it is when reading begins.
    ICustomPropertyInitFactory* const factory = m_factory;
    if (IsListAsked(kProperties, version, incremental))
    {
        CPropNameValueInit hook(factory);
        ok = ReadList<CNamedProperty>(stream, kProperties, m_properties, &hook) && ok;
    }
    CModelStateNameValueInit stateHook(factory);
    if (IsListAsked(kGroups, version, incremental))
        ok = ReadList<CNamedState>(stream, kGroups, m_groups, &stateHook) && ok;
    if (IsListAsked(kMeta, version, incremental))
        ok = ReadList<CNamedState>(stream, kMeta, m_meta, &stateHook) && ok;

    SortByName();
    // An incremental read reports success even when a list failed, keeping what could be read; a
    // complete one reports the failure.
    return ok ? true : incremental;
}

void CPropNameValueInit::Execute(CNamedProperty& entry)
{
    if (m_factory)
        entry.SetInit(m_factory->CreateValueObserver());
}

void CModelStateNameValueInit::Execute(CNamedState& entry)
{
    // SetPropertyValueFactory also hands the factory on to the properties and states inside the
    // nested one.
    if (m_factory)
        entry.GetValue().SetPropertyValueFactory(m_factory);
}

// ---- Capture and restore ----

void CModelState::Store(const Runtime::IConstDynamicObjectsDictionary& objects,
                        const Containers::IConstNamedAttributes* context)
{
    // The root goes on the path first, so a group that leads back to it is not captured a second
    // time inside itself.
    CWalkPath path;
    path.Push(&objects);
    StoreAt(objects, context, path);
}

void CModelState::StoreAt(const Runtime::IConstDynamicObjectsDictionary& objects,
                          const Containers::IConstNamedAttributes* context, CWalkPath& path)
{
    using namespace DataModel;
    const IDataModelPersistencyPolicy& policy = CDataModelPersistencyPolicy::GetInstance();
    Clear();

    // The caller owns both iterators, hence the deletes after the walk. If either is null the
    // state stays empty.
    Containers::IConstIterator<Runtime::IDynamicObject>* iterator = objects.CreateConstIterator();
    Containers::IConstValueIterator<const char*>* names = objects.CreateNamesIterator();
    if (iterator && names)
    {
        for (bool more = iterator->First() && names->First(); more; more = iterator->Next() && names->Next())
        {
            if (const auto* collection = QueryConst<ICollection>(iterator->GetCurrent()))
            {
                Core::CCharString name(names->GetCurrent());
                name.AppendCString(kCountSuffix);
                m_collectionCounts.emplace_back(name.GetCString(), collection->GetCount());
            }
        }

        // First is called again on both iterators, which restarts the walk for metadata, values
        // and groups. The checks below are separate ifs, so an object that offers several
        // interfaces gets an entry in each matching list the policy allows.
        for (bool more = iterator->First() && names->First(); more; more = iterator->Next() && names->Next())
        {
            const Runtime::IDynamicObject* object = iterator->GetCurrent();
            const char* name = names->GetCurrent();

            const auto* info = QueryConst<IConstObjectInfo>(object);
            // Metadata is followed as a nested state of its own. The path check guards against
            // items whose info leads back to metadata already being walked.
            if (info && info->GetMetadata() && path.CanEnter(info->GetMetadata()))
            {
                Runtime::CDynamicObjectsDictionary items;
                if (BuildMetadataDictionaryForSave(*info->GetMetadata(), items, context, policy))
                {
                    Core::CCharString metaName(name);
                    metaName.AppendCString(kMetaSuffix);
                    m_meta.emplace_back(metaName.GetCString(), CModelState(m_factory));
                    // The metadata factory goes on the path, not items: items is a new dictionary
                    // on each visit, so its address could not reveal a cycle.
                    path.Push(info->GetMetadata());
                    m_meta.back().GetValue().StoreAt(items, context, path);
                    path.Pop();
                }
            }

            if (const auto* param = QueryConst<ICaptureParam>(object))
            {
                if (policy.ShouldSerializeValue(context, &param->GetObjectInfo()))
                    m_params.emplace_back(name, param->GetValue());
            }
            if (const auto* curve = QueryConst<ICaptureCurve>(object))
            {
                // Clone gives the entry a curve of its own, so later changes to the live object do
                // not reach the stored state.
                if (policy.ShouldSerializeValue(context, &curve->GetObjectInfo()))
                    m_curves.emplace_back(name, curve->GetValue().Clone());
            }
            if (const auto* surface = QueryConst<ICaptureSurface>(object))
            {
                if (policy.ShouldSerializeValue(context, &surface->GetObjectInfo()))
                    m_surfaces.emplace_back(name, surface->GetValue().Clone());
            }
            if (const auto* text = QueryConst<ICaptureString>(object))
            {
                if (policy.ShouldSerializeValue(context, &text->GetObjectInfo()))
                    m_strings.emplace_back(name, Core::CCharString(text->GetValue()));
            }
            if (const auto* property = QueryConst<ICaptureCustomProperty>(object))
            {
                // The observer is connected right away because the live property is at hand; this
                // is why m_bound can be set at the end.
                if (policy.ShouldSerializeValue(context, &property->GetObjectInfo()))
                    m_properties.emplace_back(name, property->GetValue().Clone(),
                                              MakeConnectedInit(m_factory, property->GetInfo()));
            }
            if (const auto* group = QueryConst<IObjectsGroup>(object))
            {
                const Runtime::IConstDynamicObjectsDictionary& members = group->GetObjects();
                if (policy.ShouldSerializeValue(context, &group->GetInfo()) && path.CanEnter(&members))
                {
                    m_groups.emplace_back(name, CModelState(m_factory));
                    path.Push(&members);
                    m_groups.back().GetValue().StoreAt(members, context, path);
                    path.Pop();
                }
            }
        }
    }
    delete iterator;
    delete names;

    SortByName();
    // From here on the observers know their properties, and RestoreAt need not connect them again.
    // Without a factory no observer was made, so the state stays unbound and a factory set later
    // can still take effect.
    m_bound = m_factory != nullptr;
}

void CModelState::Restore(const Runtime::IConstDynamicObjectsDictionary& objects,
                          const Containers::IConstNamedAttributes* context, bool incremental)
{
    CWalkPath path;
    path.Push(&objects);
    RestoreAt(objects, context, incremental, path);
}

void CModelState::RestoreAt(const Runtime::IConstDynamicObjectsDictionary& objects,
                            const Containers::IConstNamedAttributes* context, bool incremental, CWalkPath& path)
{
    using namespace DataModel;
    const IDataModelPersistencyPolicy& policy = CDataModelPersistencyPolicy::GetInstance();

    // Collections first, so that the objects of their items exist before any value is applied.
    Core::CCharString identifier;
    for (const CNamedCount& entry : m_collectionCounts)
    {
        if (!StripSuffix(entry.GetName(), kCountSuffix, identifier))
            continue;
        auto* collection = FindObject<ICollection>(objects, identifier.GetCString());
        const int32_t count = entry.GetValue();
        // A stored count is untrusted: each item is made from markup, so a huge one would never end.
        if (!collection || count < 0 || count > kMaxStoredCount)
            continue;
        if (collection->GetCount() != count)
            collection->SetCount(count);
    }

    for (CNamedState& entry : m_meta)
    {
        if (!StripSuffix(entry.GetName(), kMetaSuffix, identifier))
            continue;
        Runtime::IDynamicObject* object = objects.Find(identifier.GetCString());
        const auto* info = QueryConst<IConstObjectInfo>(object);
        const Runtime::INamedObjectsFactory* metadata = info ? info->GetMetadata() : nullptr;
        if (!metadata || !path.CanEnter(metadata))
            continue;
        Runtime::CDynamicObjectsDictionary items;
        if (BuildMetadataDictionaryForLoad(*metadata, items, context, policy))
        {
            path.Push(metadata);
            entry.GetValue().RestoreAt(items, context, incremental, path);
            path.Pop();
        }
    }

    for (CNamedState& entry : m_groups)
    {
        auto* group = FindObject<IObjectsGroup>(objects, entry.GetName().GetCString());
        if (!group || !policy.ShouldDeSerializeValue(context, &group->GetInfo()))
            continue;
        Runtime::IDynamicObjectsDictionary& members = group->GetObjects();
        if (!path.CanEnter(&members))
            continue;
        path.Push(&members);
        entry.GetValue().RestoreAt(members, context, incremental, path);
        path.Pop();
    }

    // Runs after nested metadata and groups and before the loops below, so that among this state's
    // own objects the stored values are written last. An incremental restore leaves unmentioned
    // objects as they are.
    if (!incremental)
        ResetUnmentioned(objects, context);

    for (const CNamedParam& entry : m_params)
    {
        // Stored names are matched against the objects present now: one that is gone, or that has
        // become another kind, is passed over without an error.
        auto* param = FindObject<ICaptureParam>(objects, entry.GetName().GetCString());
        if (param && policy.ShouldDeSerializeValue(context, &param->GetObjectInfo()))
            param->SetValue(entry.GetValue());
    }
    for (const CNamedCurve& entry : m_curves)
    {
        if (!entry.GetValue())
            continue;
        auto* curve = FindObject<ICaptureCurve>(objects, entry.GetName().GetCString());
        if (curve && policy.ShouldDeSerializeValue(context, &curve->GetObjectInfo()))
            curve->SetValue(*entry.GetValue());
    }
    for (const CNamedSurface& entry : m_surfaces)
    {
        if (!entry.GetValue())
            continue;
        auto* surface = FindObject<ICaptureSurface>(objects, entry.GetName().GetCString());
        if (surface && policy.ShouldDeSerializeValue(context, &surface->GetObjectInfo()))
            surface->SetValue(*entry.GetValue());
    }
    for (const CNamedString& entry : m_strings)
    {
        auto* text = FindObject<ICaptureString>(objects, entry.GetName().GetCString());
        if (text && policy.ShouldDeSerializeValue(context, &text->GetObjectInfo()))
            text->SetValue(entry.GetValue().GetCString());
    }
    for (CNamedProperty& entry : m_properties)
    {
        auto* property = FindObject<ICaptureCustomProperty>(objects, entry.GetName().GetCString());
        if (!property)
            continue;
        // Values that came from a stream may not have met a live property yet. The observer is
        // connected to this property's info and run on the value here, before SetValue. The step
        // is skipped when Store or an earlier restore has already set m_bound.
        if (!m_bound && m_factory)
        {
            ICustomPropertyInit* init = MakeConnectedInit(m_factory, property->GetInfo());
            entry.SetInit(init);
            if (init)
                init->Execute(entry.GetValue());
        }
        if (entry.GetValue() && policy.ShouldDeSerializeValue(context, &property->GetObjectInfo()))
            property->SetValue(*entry.GetValue());
    }

    m_bound = m_factory != nullptr;
}

void CModelState::ResetUnmentioned(const Runtime::IConstDynamicObjectsDictionary& objects,
                                   const Containers::IConstNamedAttributes* context)
{
    using namespace DataModel;
    using CObjects = boost::unordered_map<std::string, Runtime::IDynamicObject*, CoreUtilities::CStdStringHash,
                                          CoreUtilities::CStdStringEquals>;
    // Starts with the objects of the dictionary and loses each name the state has a value for.
    // With "gain", "mode" and "title" present and only "gain" stored, "mode" and "title" are the
    // ones considered for a reset.
    CObjects remaining;
    Containers::IIterator<Runtime::IDynamicObject>* iterator = objects.CreateIterator();
    Containers::IConstValueIterator<const char*>* names = objects.CreateNamesIterator();
    if (iterator && names)
    {
        for (bool more = iterator->First() && names->First(); more; more = iterator->Next() && names->Next())
            remaining.emplace(names->GetCurrent(), iterator->GetCurrent());
    }
    delete iterator;
    delete names;

    auto forget = [&remaining](const auto& entries) {
        for (const auto& entry : entries)
            remaining.erase(std::string(entry.GetName().GetCString()));
    };
    // A stored name counts as mentioned even if the policy later refuses its value; that object is
    // then neither reset nor set.
    forget(m_params);
    forget(m_curves);
    forget(m_surfaces);
    forget(m_strings);
    forget(m_properties);

    const IDataModelPersistencyPolicy& policy = CDataModelPersistencyPolicy::GetInstance();
    for (const auto& [name, object] : remaining)
    {
        const auto* info = QueryConst<IConstObjectInfo>(object);
        if (!policy.ShouldDeSerializeValue(context, info))
            continue;
        if (auto* param = Query<ICaptureParam>(object))
            param->SetValue(param->GetInfo().GetDefault());
        if (auto* curve = Query<ICaptureCurve>(object))
            curve->SetValue(curve->GetInfo().GetDefaultFunction());
        if (auto* surface = Query<ICaptureSurface>(object))
            surface->SetValue(surface->GetInfo().GetDefaultFunction());
        if (auto* text = Query<ICaptureString>(object))
            text->SetValue(text->GetInfo().GetDefaultValue());
        if (auto* property = Query<ICaptureCustomProperty>(object))
            property->SetValue(property->GetInfo().GetDefaultValue());
    }
}

// ---- Metadata items ----

CMetadataItemPersistentProxy::CMetadataItemPersistentProxy(const Runtime::INamedObjectsFactory& metadata,
                                                           const char* itemName)
    : m_metadata(metadata), m_itemName(itemName)
{
}

CMetadataItemPersistentProxy::~CMetadataItemPersistentProxy()
{
    // Each object obtained from CreateObject goes back to the factory that made it, with the id it
    // was made under. The factory is held by reference and so must outlive the proxy. Null entries
    // stand for interfaces that were not given and have nothing to release.
    for (const SInterface& entry : m_interfaces)
    {
        if (entry.object)
            m_metadata.ReleaseObject(entry.object, entry.id.GetCString());
    }
}

void* CMetadataItemPersistentProxy::Query(const char* interfaceId) const
{
    if (interfaceId)
    {
        // The first request for an id creates the object and later ones get the same pointer, so
        // reads and writes in separate calls meet the same object and it is released once.
        for (const SInterface& entry : m_interfaces)
        {
            if (std::strcmp(entry.id.GetCString(), interfaceId) == 0)
                return entry.object;
        }
    }
    void* object = m_metadata.CreateObject(m_itemName.GetCString(), interfaceId, nullptr);
    // A null result is remembered too, which spares the factory a second request for an interface
    // it does not give.
    if (interfaceId && *interfaceId)
        m_interfaces.push_back(SInterface{Core::CCharString(interfaceId), object});
    else if (object)
        m_metadata.ReleaseObject(object, interfaceId);  // nowhere to keep it
    return (interfaceId && *interfaceId) ? object : nullptr;
}

// The const and non-const forms share one store of interfaces, so both give the same object for an
// id.
void* CMetadataItemPersistentProxy::GetInterface(const char* interfaceId) { return Query(interfaceId); }

const void* CMetadataItemPersistentProxy::GetConstInterface(const char* interfaceId) const
{
    return Query(interfaceId);
}

namespace
{

bool BuildMetadataDictionary(const Runtime::INamedObjectsFactory& metadata, Runtime::IDynamicObjectsDictionary& dictionary,
                             const Containers::IConstNamedAttributes* context,
                             const DataModel::IDataModelPersistencyPolicy& policy, bool forSave)
{
    Containers::IConstValueIterator<const char*>* names = metadata.CreateNamesIterator();
    // A factory without a names iterator gives false, like one whose items are all turned down;
    // callers then leave the metadata out.
    if (!names)
        return false;
    bool added = false;
    for (bool more = names->First(); more; more = names->Next())
    {
        const char* name = names->GetCurrent();
        const bool carried = forSave ? policy.ShouldSerializeMetaDataValue(context, &metadata, name)
                                     : policy.ShouldDeSerializeMetaDataValue(context, &metadata, name);
        if (!carried)
            continue;
        auto* proxy = new CMetadataItemPersistentProxy(metadata, name);
        if (forSave)
        {
            // Saving asks a second question, using the item's own info; an item without info is
            // kept. On load this is left out, because RestoreAt puts its own policy check before
            // each value it sets.
            const auto* info = static_cast<const DataModel::IConstObjectInfo*>(
                proxy->GetConstInterface(DataModel::IConstObjectInfo::kTypeId));
            if (info && !policy.ShouldSerializeValue(context, info))
            {
                delete proxy;
                continue;
            }
        }
        // The true hands the proxy over to the dictionary, which then decides its lifetime. One
        // added item is enough for a true result.
        if (dictionary.Add(name, proxy, true))
            added = true;
    }
    delete names;
    return added;
}

}  // namespace

bool BuildMetadataDictionaryForSave(const Runtime::INamedObjectsFactory& metadata,
                                    Runtime::IDynamicObjectsDictionary& dictionary,
                                    const Containers::IConstNamedAttributes* context,
                                    const DataModel::IDataModelPersistencyPolicy& policy)
{
    return BuildMetadataDictionary(metadata, dictionary, context, policy, true);
}

bool BuildMetadataDictionaryForLoad(const Runtime::INamedObjectsFactory& metadata,
                                    Runtime::IDynamicObjectsDictionary& dictionary,
                                    const Containers::IConstNamedAttributes* context,
                                    const DataModel::IDataModelPersistencyPolicy& policy)
{
    return BuildMetadataDictionary(metadata, dictionary, context, policy, false);
}

}  // namespace Tarsk::AppEngine
