#pragma once
// Creation of objects from a class id and the id of the interface they are wanted as, both read at run
// time (saved data, the clipboard). The process-wide registry maps "<class id>-<interface id>" to the
// factory of that pair; the first registration of a key wins and is never removed.
//
// Registration: a class is registered with RegisterObjectType<CClass, IInterface>() (or the three-argument
// form). A library's classes must not rely on static initializers alone, since the linker drops object
// files of a static library that nothing references: each library offers one registration function that
// registers all its pairs, and the module's entry unit and test programs call it before objects are read.
// Core's own pairs are registered when the registry is created (see CoreObjectTypes.cpp).

#include <type_traits>

#include <boost/unordered_map.hpp>

#include "core/CStringFunctions.h"
#include "core/NeverDestroyed.h"
#include "core/StringHash.h"
#include "core/TypeInfo.h"

namespace Tarsk::Runtime
{

class IObjectFactory
{
public:
    // A new object owned by the caller, as an untyped pointer to the requested interface, or null.
    virtual void* CreateObject(const char* classId, const char* interfaceId) = 0;
    // The same with the interface id equal to the class id.
    virtual void* CreateObject(const char* classId) = 0;
    virtual ~IObjectFactory() {}
};

// The factory of one (class, interface) pair: it creates a default-built object (0 for plain values), but
// only when asked for exactly its class id and interface id.
template <class TClass, class TInterface>
class TObjectFactory : public virtual IObjectFactory
{
public:
    static_assert(std::is_convertible_v<TClass*, TInterface*>, "the class must implement the interface");

    // The one factory of the pair; created on first use in static storage (see TNeverDestroyed), so the
    // registry's entries never dangle while the program or module is loaded.
    static TObjectFactory& GetInstance()
    {
        static Core::TNeverDestroyed<TObjectFactory> instance;
        return instance.Get();
    }

    void* CreateObject(const char* classId, const char* interfaceId) override
    {
        if (!Core::StringsEqual(classId, TTypeTraits<TClass>::GetId()) ||
            !Core::StringsEqual(interfaceId, TTypeTraits<TInterface>::GetId()))
            return nullptr;
        TInterface* object = new TClass();
        return object;
    }

    void* CreateObject(const char* classId) override { return CreateObject(classId, classId); }

    // Frees an object created as this factory's interface; false for another interface id.
    virtual bool DestroyObject(const char* interfaceId, void* object)
    {
        if (!Core::StringsEqual(interfaceId, TTypeTraits<TInterface>::GetId()))
            return false;
        delete static_cast<TInterface*>(object);
        return true;
    }

private:
    friend class Core::TNeverDestroyed<TObjectFactory>;
    TObjectFactory() = default;
};

class CObjectsFactory : public virtual IObjectFactory
{
public:
    // The process-wide registry, created on first use with core's own pairs registered.
    static CObjectsFactory& GetInstance();

    // An empty registry of one's own (the process-wide one is GetInstance).
    CObjectsFactory();
    ~CObjectsFactory() override;

    CObjectsFactory(const CObjectsFactory&) = delete;
    CObjectsFactory& operator=(const CObjectsFactory&) = delete;

    // True when the key was new; false when it was present (the first factory stays) or the factory is
    // null. The factory is not owned.
    bool Register(const char* classId, const char* interfaceId, IObjectFactory* factory);
    bool IsRegistered(const char* classId, const char* interfaceId) const;

    void* CreateObject(const char* classId, const char* interfaceId) override;
    // Looks the key up with the class id twice: only classes registered paired with themselves.
    void* CreateObject(const char* classId) override;

private:
    using CMap = boost::unordered_map<const char*, IObjectFactory*, boost::hash<const char*>,
                                      CoreUtilities::CCharEquals>;

    IObjectFactory* Find(const char* classId, const char* interfaceId) const;

    CMap m_Map;  // owns its key copies, not the factories
};

// Shortcuts to the process-wide registry.
bool RegisterObjectType(const char* classId, const char* interfaceId, IObjectFactory* factory);
bool IsObjectTypeRegistered(const char* classId, const char* interfaceId);
void* CreateObjectOfType(const char* classId, const char* interfaceId);

// Registers the pair's factory under its class id and interface id. A class that does not declare its
// own id (and would answer its interface's one) is refused.
template <class TClass, class TInterface>
bool RegisterObjectType(CObjectsFactory& registry)
{
    const char* classId = TTypeTraits<TClass>::GetId();
    const char* interfaceId = TTypeTraits<TInterface>::GetId();
    if (!std::is_same_v<TClass, TInterface> && Core::StringsEqual(classId, interfaceId))
        return false;
    return registry.Register(classId, interfaceId, &TObjectFactory<TClass, TInterface>::GetInstance());
}

template <class TClass, class TInterface>
bool RegisterObjectType()
{
    return RegisterObjectType<TClass, TInterface>(CObjectsFactory::GetInstance());
}

// A new object of the class with the given id, created as TInterface; null when that pair is unknown.
template <class TInterface>
TInterface* CreateObjectAs(const char* classId)
{
    return static_cast<TInterface*>(CreateObjectOfType(classId, TTypeTraits<TInterface>::GetId()));
}

// Registration of one pair by a static initializer. Only effective in a unit that the linker keeps:
// `registered` is computed at load when the unit odr-uses it or explicitly instantiates the template.
template <class TClass, class TInterface>
struct TStaticFactory
{
    static bool Register() { return RegisterObjectType<TClass, TInterface>(); }
    static const bool registered;
};

template <class TClass, class TInterface>
const bool TStaticFactory<TClass, TInterface>::registered = TStaticFactory<TClass, TInterface>::Register();

}  // namespace Tarsk::Runtime
