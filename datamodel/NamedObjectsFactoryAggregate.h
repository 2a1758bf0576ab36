#pragma once
// A named-objects store made of several stores, asked in order.

#include <vector>

#include "datamodel/NamedObjectsFactory.h"

namespace Tarsk::DataModel::Objects
{

class CNamedObjectsFactoryAggregate : public virtual Runtime::IClonableNamedObjectsFactory
{
public:
    CNamedObjectsFactoryAggregate() = default;
    ~CNamedObjectsFactoryAggregate() override;

    CNamedObjectsFactoryAggregate(const CNamedObjectsFactoryAggregate&) = delete;
    CNamedObjectsFactoryAggregate& operator=(const CNamedObjectsFactoryAggregate&) = delete;

    // The first non-null answer of the stores in order; null for a null name or id.
    void* CreateObject(const char* name, const char* interfaceId,
                       System::IThreadInvoker* targetInvoker) const override;
    // Asks the stores in order until one takes the object back; false for a null id or when none does.
    bool ReleaseObject(void* object, const char* interfaceId) const override;
    // The names of every store that has a names iterator, store by store; null when none has.
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override;
    // A clone of every store, in the same order.
    IClonableNamedObjectsFactory* Clone() const override;

    // Takes the store as owned; null is ignored.
    void AddFactory(IClonableNamedObjectsFactory* factory);
    int GetFactoriesCount() const { return static_cast<int>(m_factories.size()); }

private:
    std::vector<IClonableNamedObjectsFactory*> m_factories;  // owned
};

}  // namespace Tarsk::DataModel::Objects
