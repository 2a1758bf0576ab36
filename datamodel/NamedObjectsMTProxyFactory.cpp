/*
 * Turns a name and an interface id into a proxy that can be used from another thread. The name
 * finds the object in the dictionary, and the id finds a creator and releaser pair in the
 * process-wide registry. The creator asks the object for the source interface, wraps it in a proxy
 * and returns that as a void pointer. Release looks up the same id again, so an object must come
 * back under the id it was created with. The factory keeps no list of its proxies.
 */
#include "datamodel/NamedObjectsMTProxyFactory.h"

#include <utility>

#include <boost/unordered_map.hpp>

#include "core/DataStream.h"
#include "core/ModuleUse.h"
#include "core/StringHash.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureObjectMTProxy.h"
#include "datamodel/ConstObjectInfoProxy.h"
#include "datamodel/EventProviderMTProxy.h"
#include "datamodel/ValueSerializeProxies.h"

namespace Tarsk::DataModel::Objects
{

namespace
{

using TCreator = void* (*)(Runtime::IDynamicObject*, const char*, System::IThreadInvoker*, System::IThreadInvoker*);
using TReleaser = bool (*)(void*, const char*);
using TEntry = std::pair<TCreator, TReleaser>;
// Keys are the ids' literals, which live as long as the process.
using TRegistry = boost::unordered_map<const char*, TEntry, CoreUtilities::CCharHash, CoreUtilities::CCharEquals>;

// The cast from void is unchecked, so interfaceId must be the id of TInterface itself.
template <class TInterface>
TInterface* FindInterface(Runtime::IDynamicObject* object, const char* interfaceId)
{
    return static_cast<TInterface*>(object->GetInterface(interfaceId));
}

// The pointer must have been converted to void from TReturned, exactly as the matching creator
// does. With several or virtual bases another base may sit at another address, and the cast back
// would then delete through a wrong pointer.
template <class TReturned>
bool Release(void* object, const char*)
{
    delete static_cast<TReturned*>(object);
    return true;
}

// A proxy of the source's capture interface, handed out as TReturned (the capture interface itself, or
// the proxy interface).
template <class ISource, class TProxy, class TReturned>
void* CreateCaptureProxy(Runtime::IDynamicObject* object, const char*, System::IThreadInvoker* targetInvoker,
                         System::IThreadInvoker* sourceInvoker)
{
    // The lookup uses the id of ISource, not the requested one, because a request for a proxy
    // interface names something the proxy offers and the source object need not.
    ISource* source = FindInterface<ISource>(object, ISource::kTypeId);
    if (!source)
        return nullptr;
    // The cast to TReturned before the conversion to void fixes which base address the caller and
    // Release will see.
    return static_cast<TReturned*>(new TProxy(source, targetInvoker, sourceInvoker));
}

// Registers four ids for one kind of object. Creator and releaser in an entry must name the same
// returned type, since nothing but the void pointer links them.
template <class IConstObject, class IObject, class CInfo>
void AddKind(TRegistry& registry)
{
    using TConstProxy = TConstCaptureObjectMTProxy<IConstObject, CInfo>;
    using TProxy = TCaptureObjectMTProxy<IObject, IConstObject, CInfo>;
    using IConstProxy = TIConstCaptureObjectProxy<IConstObject>;
    using IProxy = TICaptureObjectProxy<IConstObject, IObject>;
    // Table order: writable, writable proxy, read-only, read-only proxy.
    registry.emplace(IObject::kTypeId, TEntry(&CreateCaptureProxy<IObject, TProxy, IObject>, &Release<IObject>));
    // Builds the same proxy class as the entry before it, but hands it out as the proxy interface.
    registry.emplace(IProxy::kTypeId, TEntry(&CreateCaptureProxy<IObject, TProxy, IProxy>, &Release<IProxy>));
    // The read-only entries ask the source only for IConstObject, so they also work for an object
    // that does not offer the writable interface.
    registry.emplace(IConstObject::kTypeId,
                     TEntry(&CreateCaptureProxy<IConstObject, TConstProxy, IConstObject>, &Release<IConstObject>));
    registry.emplace(IConstProxy::kTypeId,
                     TEntry(&CreateCaptureProxy<IConstObject, TConstProxy, IConstProxy>, &Release<IConstProxy>));
}

// The target invoker stays unnamed because this proxy takes only the source invoker; the two
// serialization creators below do the same.
void* CreateDeSerializeProxy(Runtime::IDynamicObject* object, const char*, System::IThreadInvoker*,
                             System::IThreadInvoker* sourceInvoker)
{
    auto* source = FindInterface<Serialization::IValueDeSerialize>(object, Serialization::kIValueDeSerializeId);
    if (!source)
        return nullptr;
    return static_cast<Serialization::IValueDeSerialize*>(new CValueDeSerializeProxy(source, sourceInvoker));
}

void* CreateSerializeProxy(Runtime::IDynamicObject* object, const char*, System::IThreadInvoker*,
                           System::IThreadInvoker* sourceInvoker)
{
    auto* source = FindInterface<Serialization::IValueSerialize>(object, Serialization::kIValueSerializeId);
    if (!source)
        return nullptr;
    return static_cast<Serialization::IValueSerialize*>(new CValueSerializeProxy(source, sourceInvoker));
}

void* CreateSerializableProxy(Runtime::IDynamicObject* object, const char*, System::IThreadInvoker*,
                              System::IThreadInvoker* sourceInvoker)
{
    auto* source = FindInterface<Serialization::IValueSerializable>(object, Serialization::kIValueSerializableId);
    if (!source)
        return nullptr;
    return static_cast<Serialization::IValueSerializable*>(new CValueSerializableProxy(source, sourceInvoker));
}

// This proxy takes the source invoker before the target invoker, the reverse of the capture and
// value-changed proxies. Both have the same type, so a swap would compile unnoticed.
void* CreateObjectInfoProxy(Runtime::IDynamicObject* object, const char*, System::IThreadInvoker* targetInvoker,
                            System::IThreadInvoker* sourceInvoker)
{
    auto* source = FindInterface<IConstObjectInfo>(object, IConstObjectInfo::kTypeId);
    if (!source)
        return nullptr;
    return static_cast<IConstObjectInfo*>(new CConstObjectInfoProxy(source, sourceInvoker, targetInvoker));
}

// Wraps only the object's value-changed event provider, with the target invoker passed first.
void* CreateValueChangedProxy(Runtime::IDynamicObject* object, const char*, System::IThreadInvoker* targetInvoker,
                              System::IThreadInvoker* sourceInvoker)
{
    auto* source = FindInterface<Core::IValueChangedEventProvider>(object, Core::IValueChangedEventProvider::kTypeId);
    if (!source)
        return nullptr;
    return static_cast<Core::IValueChangedEventProvider*>(
        new CValueChangedEventProviderMTProxy(source, targetInvoker, sourceInvoker));
}

// Filled once, thread-safely, on first use and never changed afterwards, so lookups need no lock.
const TRegistry& GetRegistry()
{
    // The lambda fills a local map and its result initializes the static, so no other thread can
    // see a half-filled registry.
    static const System::TModuleStatic<TRegistry> registry(
        []
        {
            TRegistry registry;
            TRegistry* map = &registry;
            // Each call adds the four ids of one kind. emplace keeps an existing entry, so an id
            // registered twice would retain its first pair.
            AddKind<IConstCaptureParam, ICaptureParam, CParamInfo>(*map);
            AddKind<IConstCaptureString, ICaptureString, CStringInfo>(*map);
            AddKind<IConstCaptureCurve, ICaptureCurve, CCurveInfo>(*map);
            AddKind<IConstCaptureSurface, ICaptureSurface, CSurfaceInfo>(*map);
            AddKind<IConstCaptureCustomProperty, ICaptureCustomProperty, CCustomPropertyInfo>(*map);
            // The ids from here on have one entry each and are handed out as the very interface
            // they name.
            map->emplace(Serialization::kIValueDeSerializeId,
                         TEntry(&CreateDeSerializeProxy, &Release<Serialization::IValueDeSerialize>));
            map->emplace(Serialization::kIValueSerializeId,
                         TEntry(&CreateSerializeProxy, &Release<Serialization::IValueSerialize>));
            map->emplace(Serialization::kIValueSerializableId,
                         TEntry(&CreateSerializableProxy, &Release<Serialization::IValueSerializable>));
            map->emplace(IConstObjectInfo::kTypeId,
                         TEntry(&CreateObjectInfoProxy, &Release<IConstObjectInfo>));
            map->emplace(Core::IValueChangedEventProvider::kTypeId,
                         TEntry(&CreateValueChangedProxy, &Release<Core::IValueChangedEventProvider>));
            return registry;
        }());
    return registry.Get();
}

// The returned pointer refers to an entry inside the registry and stays valid because the map is
// not changed after it is filled.
const TEntry* FindEntry(const char* interfaceId)
{
    if (!interfaceId)
        return nullptr;
    const TRegistry& registry = GetRegistry();
    auto it = registry.find(interfaceId);
    return it == registry.end() ? nullptr : &it->second;
}

}  // namespace

CNamedObjectsMTProxyFactory::CNamedObjectsMTProxyFactory(const Runtime::IConstDynamicObjectsDictionary* dictionary,
                                                         System::IThreadInvoker* sourceInvoker)
    : m_dictionary(dictionary), m_sourceInvoker(sourceInvoker)
{
    // Asking for the registry here has it built by the time the first object is requested; the
    // result is not needed.
    GetRegistry();
}

CNamedObjectsMTProxyFactory::~CNamedObjectsMTProxyFactory() = default;

void* CNamedObjectsMTProxyFactory::CreateObject(const char* name, const char* interfaceId,
                                                System::IThreadInvoker* targetInvoker) const
{
    // A null source invoker is refused up front because every creator passes it to its proxy. A
    // null targetInvoker is let through.
    if (!m_dictionary || !name || !m_sourceInvoker)
        return nullptr;
    Runtime::IDynamicObject* object = m_dictionary->Find(name);
    if (!object)
        return nullptr;
    // The object is looked up before the id, and a null interfaceId is handled inside FindEntry.
    const TEntry* entry = FindEntry(interfaceId);
    if (!entry || !entry->first)
        return nullptr;
    return entry->first(object, interfaceId, targetInvoker, m_sourceInvoker);
}

bool CNamedObjectsMTProxyFactory::ReleaseObject(void* object, const char* interfaceId) const
{
    const TEntry* entry = FindEntry(interfaceId);
    if (!entry || !entry->second)
        return false;
    // Comes after the id check, so a null object counts as released only under a known id; an
    // unknown id gives false either way.
    if (!object)
        return true;
    // The releaser cannot tell whether the object matches the id. Passing the id of another
    // interface would delete it as the wrong type.
    return entry->second(object, interfaceId);
}

Containers::IConstValueIterator<const char*>* CNamedObjectsMTProxyFactory::CreateNamesIterator() const
{
    // The iterator comes straight from the dictionary with no proxy around it. A listed name can
    // still give null from CreateObject when its object lacks the requested interface.
    return m_dictionary ? m_dictionary->CreateNamesIterator() : nullptr;
}

}  // namespace Tarsk::DataModel::Objects
