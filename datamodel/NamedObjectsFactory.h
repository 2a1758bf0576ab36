#pragma once
// Stores of named objects that hand out objects by name and interface id: the metadata that every
// descriptor carries, and the factories that hand model objects to other threads.

#include "core/Iterator.h"

namespace Tarsk::System
{
class IThreadInvoker;
}

namespace Tarsk::Runtime
{

class INamedObjectsFactory
{
public:
    // A new object offering the interface for the named item, or null; released by the caller through
    // ReleaseObject or its virtual deletion. The invoker is the thread that receives its notifications
    // (null: they are delivered on the source thread).
    virtual void* CreateObject(const char* name, const char* interfaceId,
                               System::IThreadInvoker* targetInvoker) const = 0;
    // Frees an object that CreateObject gave for this interface id; false when it cannot.
    virtual bool ReleaseObject(void* object, const char* interfaceId) const = 0;
    // A new iterator over the item names, owned by the caller; null when there is none.
    virtual Containers::IConstValueIterator<const char*>* CreateNamesIterator() const = 0;
    virtual ~INamedObjectsFactory() {}
};

class IClonableNamedObjectsFactory : public virtual INamedObjectsFactory
{
public:
    // A new, independent store owned by the caller.
    virtual IClonableNamedObjectsFactory* Clone() const = 0;
};

}  // namespace Tarsk::Runtime
