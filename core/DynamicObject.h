#pragma once
// Objects assembled at run time from interface pointers registered under interface ids.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/Ownership.h"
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
// holder of its own type that owns or borrows it, or borrowed without a holder; the holders die with the
// object, the last added first. An object carries a handful of interfaces: they are kept in the order they
// were added and searched in that order.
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
        if (!holder)
            return false;
        return AddEntry(holder, holder, &HolderObject<T>, interfaceId);
    }

    // The same for an object that declares its interface id; holder created here (none when borrowed).
    template <class T>
    bool AddInterface(T* object, bool owned)
    {
        if (!owned)
            return AddBorrowedInterface<T>(object, TTypeTraits<T>::GetId());
        return AddInterface(new Core::TOwnership<T>(object, owned), TTypeTraits<T>::GetId());
    }

    // A borrowed interface, kept without a holder: the object must outlive this one. The same refusals.
    // T is the interface (named by the caller, never deduced, so that the pointer kept is the interface's).
    template <class T>
    bool AddBorrowedInterface(std::type_identity_t<T>* object, const char* interfaceId)
    {
        return AddEntry(nullptr, const_cast<void*>(static_cast<const void*>(object)), &BorrowedObject,
                        interfaceId);
    }

    void* GetInterface(const char* interfaceId) override;
    const void* GetConstInterface(const char* interfaceId) const override;

    int32_t GetInterfacesCount() const { return static_cast<int32_t>(m_Interfaces.size()); }

private:
    using HolderGetter = void* (*)(void* typedHolder);

    struct SEntry
    {
        Core::IVoid* pHolder;  // for deletion; null for a borrowed interface
        void* pTypedHolder;    // the same holder as its own TOwnership type, or the borrowed interface
        HolderGetter pGet;
        // The id as the caller gave it: callers pass the same constant again, so comparing the pointer
        // (then the text) usually finds the entry without hashing.
        const char* pGivenId;
        std::size_t hash;
        std::size_t keyOffset;  // of the entry's own copy of the id in m_Keys
    };

    template <class T>
    static void* HolderObject(void* typedHolder)
    {
        return static_cast<Core::TOwnership<T>*>(typedHolder)->Get();
    }
    static void* BorrowedObject(void* object) { return object; }

    // A null holder is a borrowed interface (typedHolder is then the interface itself).
    bool AddEntry(Core::IVoid* holder, void* typedHolder, HolderGetter get, const char* interfaceId);
    const SEntry* Find(const char* interfaceId) const;
    void* Lookup(const char* interfaceId) const;
    const char* KeyOf(const SEntry& entry) const { return m_Keys.data() + entry.keyOffset; }

    std::vector<SEntry> m_Interfaces;  // owns the holders
    std::vector<char> m_Keys;          // the ids' copies, each followed by its terminating zero
};

}  // namespace Tarsk::Runtime
