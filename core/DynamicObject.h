#pragma once
// Objects assembled at run time from interface pointers registered under interface ids.

#include <cstdint>

#include <boost/unordered_map.hpp>

#include "core/Ownership.h"
#include "core/StringHash.h"
#include "core/TypeInfo.h"

namespace Tarsk::Runtime
{

class IDynamicObject
{
public:
    static constexpr const char* kTypeId = "{D8677D56-C42F-4831-BB39-F0F1036244A9}";
    static constexpr const char* kTypeName = "Runtime::IDynamicObject";

    // The object's implementation of the interface with that id, or null. The pointer is of the
    // interface's own type: cast it back to that type only.
    virtual void* GetInterface(const char* interfaceId) = 0;
    virtual const void* GetConstInterface(const char* interfaceId) const = 0;
    virtual ~IDynamicObject() {}
};

// Typed queries by the interface's declared id; null for a null object.
template <class TInterface>
TInterface* QueryInterface(IDynamicObject* object)
{
    return object ? static_cast<TInterface*>(object->GetInterface(TTypeTraits<TInterface>::GetId()))
                  : nullptr;
}

template <class TInterface>
const TInterface* QueryConstInterface(const IDynamicObject* object)
{
    return object
               ? static_cast<const TInterface*>(object->GetConstInterface(TTypeTraits<TInterface>::GetId()))
               : nullptr;
}

// Filled by its builder right after construction and not changed afterwards. Each interface is kept in a
// holder of its own type that owns or borrows it; the holders die with the object.
class CDynamicObject : public virtual IDynamicObject
{
public:
    CDynamicObject();
    // Sized for the number of interfaces about to be added.
    explicit CDynamicObject(int32_t expectedInterfaces);
    ~CDynamicObject() override;

    CDynamicObject(const CDynamicObject&) = delete;
    CDynamicObject& operator=(const CDynamicObject&) = delete;

    // Takes the holder in every case. A null or empty id, or an id already present, destroys the holder
    // (and the object, when the holder owns it) and answers false; the first entry of an id stays.
    template <class T>
    bool AddInterface(Core::TOwnership<T>* holder, const char* interfaceId)
    {
        return AddHolder(holder, holder, &HolderObject<T>, interfaceId);
    }

    // The same for an object that declares its interface id; holder created here.
    template <class T>
    bool AddInterface(T* object, bool owned)
    {
        return AddInterface(new Core::TOwnership<T>(object, owned), TTypeTraits<T>::GetId());
    }

    void* GetInterface(const char* interfaceId) override;
    const void* GetConstInterface(const char* interfaceId) const override;

    int32_t GetInterfacesCount() const { return static_cast<int32_t>(m_Interfaces.size()); }

private:
    using HolderGetter = void* (*)(void* typedHolder);

    struct SEntry
    {
        Core::IVoid* pHolder;  // for deletion
        void* pTypedHolder;    // the same holder as its own TOwnership type
        HolderGetter pGet;
    };

    template <class T>
    static void* HolderObject(void* typedHolder)
    {
        return static_cast<Core::TOwnership<T>*>(typedHolder)->Get();
    }

    bool AddHolder(Core::IVoid* holder, void* typedHolder, HolderGetter get, const char* interfaceId);
    void* Lookup(const char* interfaceId) const;

    // Interface ids are long qualified names looked up on every access: hashed several bytes at a time.
    struct CIdHash
    {
        std::size_t operator()(const char* id) const;
    };
    using CMap = boost::unordered_map<const char*, SEntry, CIdHash, CoreUtilities::CCharEquals>;
    CMap m_Interfaces;  // owns its key copies and holders
};

}  // namespace Tarsk::Runtime
