#pragma once
// Scoped use of an object handed out by a named-objects factory: created by name and interface id, given
// back to the factory when the scope ends.

#include "core/CharString.h"
#include "core/TypeInfo.h"
#include "datamodel/NamedObjectsFactory.h"

namespace Tarsk::Runtime
{

// TInterface must be the interface that the id names: the factory hands out a pointer of that type.
template <class TInterface>
class TNamedObject
{
public:
    TNamedObject(const INamedObjectsFactory* factory, const char* name,
                 const char* interfaceId = TTypeTraits<TInterface>::GetId(),
                 System::IThreadInvoker* targetInvoker = nullptr)
        : m_factory(factory), m_interfaceId(interfaceId)
    {
        if (m_factory && name)
            m_object = m_factory->CreateObject(name, interfaceId, targetInvoker);
    }
    ~TNamedObject() { Release(); }

    TNamedObject(const TNamedObject&) = delete;
    TNamedObject& operator=(const TNamedObject&) = delete;

    TInterface* Get() const { return static_cast<TInterface*>(m_object); }
    TInterface* operator->() const { return Get(); }
    explicit operator bool() const { return m_object != nullptr; }

    // Gives the object back now. A factory that does not take it back (a plain store) leaves it to its
    // user, who destroys it through its virtual deletion.
    void Release()
    {
        if (!m_object)
            return;
        void* object = m_object;
        m_object = nullptr;
        if (!m_factory->ReleaseObject(object, m_interfaceId.GetCString()))
            delete static_cast<TInterface*>(object);
    }

private:
    const INamedObjectsFactory* m_factory;
    Core::CCharString m_interfaceId;
    void* m_object = nullptr;
};

}  // namespace Tarsk::Runtime
