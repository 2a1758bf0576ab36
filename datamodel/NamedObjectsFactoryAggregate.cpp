/*
 * Presents several owned stores as one by passing each request along the list in the order of
 * AddFactory. That order is a priority: when two stores know the same name and id, the earlier one
 * answers. Cloning and destruction cover the whole list, so a clone shares no store with its
 * source.
 */
#include "datamodel/NamedObjectsFactoryAggregate.h"

#include "datamodel/ValueIteratorMux.h"

namespace Tarsk::DataModel::Objects
{

CNamedObjectsFactoryAggregate::~CNamedObjectsFactoryAggregate()
{
    for (IClonableNamedObjectsFactory* factory : m_factories)
        delete factory;
}

void* CNamedObjectsFactoryAggregate::CreateObject(const char* name, const char* interfaceId,
                                                  System::IThreadInvoker* targetInvoker) const
{
    if (!name || !interfaceId)
        return nullptr;
    for (const IClonableNamedObjectsFactory* factory : m_factories)
    {
        if (void* object = factory->CreateObject(name, interfaceId, targetInvoker))
            return object;
    }
    return nullptr;
}

// Which store made the object is not recorded, so it is offered to each in list order and the
// first that answers true ends the search.
bool CNamedObjectsFactoryAggregate::ReleaseObject(void* object, const char* interfaceId) const
{
    if (!interfaceId)
        return false;
    for (const IClonableNamedObjectsFactory* factory : m_factories)
    {
        if (factory->ReleaseObject(object, interfaceId))
            return true;
    }
    return false;
}

Containers::IConstValueIterator<const char*>* CNamedObjectsFactoryAggregate::CreateNamesIterator() const
{
    auto* names = new Containers::TConstValueIteratorStdMux<const char*>;
    for (const IClonableNamedObjectsFactory* factory : m_factories)
        names->AddIterator(factory->CreateNamesIterator());
    // The empty iterator is deleted here because the caller receives null and could not free it.
    if (names->GetPartsCount() == 0)
    {
        delete names;
        return nullptr;
    }
    return names;
}

Runtime::IClonableNamedObjectsFactory* CNamedObjectsFactoryAggregate::Clone() const
{
    auto* clone = new CNamedObjectsFactoryAggregate;
    for (const IClonableNamedObjectsFactory* factory : m_factories)
        clone->AddFactory(factory->Clone());
    return clone;
}

void CNamedObjectsFactoryAggregate::AddFactory(IClonableNamedObjectsFactory* factory)
{
    // Dropping null here lets the loops above use every entry unchecked. A store must be added
    // once only, since the destructor deletes each entry.
    if (factory)
        m_factories.push_back(factory);
}

}  // namespace Tarsk::DataModel::Objects
