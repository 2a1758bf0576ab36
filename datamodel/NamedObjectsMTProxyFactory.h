#pragma once
// Hands the objects of a dictionary to code on another thread: asked for a name and an interface id, it
// builds a proxy of the named object for that interface, whose every access to the object runs on the
// object's thread through the source invoker and whose notifications reach the caller's thread through the
// target invoker. Which proxy an id gets is kept in one process-wide registry.

#include "core/Dictionary.h"
#include "core/ThreadInvoker.h"
#include "datamodel/NamedObjectsFactory.h"

namespace Tarsk::DataModel::Objects
{

class CNamedObjectsMTProxyFactory : public virtual Runtime::INamedObjectsFactory
{
public:
    // Builds a proxy over the object's interface; null when the object lacks it.
    typedef void* (*TCreator)(Runtime::IDynamicObject* object, const char* interfaceId,
                              System::IThreadInvoker* targetInvoker, System::IThreadInvoker* sourceInvoker);
    // Deletes a proxy built for that id through its interface's virtual deletion.
    typedef bool (*TReleaser)(void* object, const char* interfaceId);

    // Both borrowed; they, and the dictionary's objects, must outlive every proxy made here. The factory
    // itself may go while its proxies live; it is cheap enough to build for a single call.
    CNamedObjectsMTProxyFactory(const Runtime::IConstDynamicObjectsDictionary* dictionary,
                                System::IThreadInvoker* sourceInvoker);
    ~CNamedObjectsMTProxyFactory() override;

    // A new proxy owned by the caller, seen as the interface that the id names; null for an unknown name,
    // a null or unknown id, an object without that interface, or no source invoker.
    void* CreateObject(const char* name, const char* interfaceId,
                       System::IThreadInvoker* targetInvoker) const override;
    // Deletes a proxy that CreateObject gave for the same id (nothing for null); false for an unknown id.
    bool ReleaseObject(void* object, const char* interfaceId) const override;
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override;


private:
    const Runtime::IConstDynamicObjectsDictionary* m_dictionary;  // not owned
    System::IThreadInvoker* m_sourceInvoker;                      // not owned
};

}  // namespace Tarsk::DataModel::Objects
