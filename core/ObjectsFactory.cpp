/*
 * Keeps the table that leads from a class id and an interface id to the factory for that pair.
 * Registration and lookup both join the two ids into one text key with BuildKey, and the existence
 * check and object creation both go through Find. The free functions at the end apply the same
 * operations to the process-wide registry.
 */
#include "core/ObjectsFactory.h"

#include <cstring>

#include "core/CharString.h"
#include "core/CoreObjectTypes.h"
#include "core/ModuleUse.h"
#include "core/TextCopy.h"

namespace Tarsk::Runtime
{

namespace
{

// "<class id>-<interface id>"; a null id contributes nothing.
void BuildKey(const char* classId, const char* interfaceId, Core::CCharString& key)
{
    // "CFoo" and "IFoo" give "CFoo-IFoo"; a null class id with "IFoo" gives "-IFoo".
    key.AssignCString(classId);
    key.AppendCString("-");
    key.AppendCString(interfaceId);
}

}  // namespace

CObjectsFactory& CObjectsFactory::GetInstance()
{
    // The order of the two statics matters: the registry must exist before core's types are put
    // into it. The second one exists only to run that registration once.
    static System::TModuleStatic<CObjectsFactory> registry;
    // Registering on the instance itself (not through GetInstance) keeps the first use re-entrancy free.
    static const bool coreRegistered = (RegisterCoreObjectTypes(registry.Get()), true);
    (void)coreRegistered;
    return registry.Get();
}

// The 4 is a starting bucket count, not a limit.
CObjectsFactory::CObjectsFactory() : m_Map(4) {}

CObjectsFactory::~CObjectsFactory()
{
    // The keys can be freed before the entries go, because clear() neither hashes nor compares
    // them.
    for (auto& entry : m_Map)
        delete[] entry.first;
    m_Map.clear();
}

bool CObjectsFactory::Register(const char* classId, const char* interfaceId, IObjectFactory* factory)
{
    if (!factory)
        return false;
    Core::CCharString key;
    BuildKey(classId, interfaceId, key);
    if (m_Map.find(key.GetCString()) != m_Map.end())
        return false;
    // The local key dies with this call, so the map gets its own new[] copy, which the destructor
    // deletes.
    m_Map.emplace(CoreUtilities::CopyText(key.GetCString()), factory);
    return true;
}

IObjectFactory* CObjectsFactory::Find(const char* classId, const char* interfaceId) const
{
    Core::CCharString key;
    BuildKey(classId, interfaceId, key);
    auto it = m_Map.find(key.GetCString());
    return it != m_Map.end() ? it->second : nullptr;
}

bool CObjectsFactory::IsRegistered(const char* classId, const char* interfaceId) const
{
    return Find(classId, interfaceId) != nullptr;
}

void* CObjectsFactory::CreateObject(const char* classId, const char* interfaceId)
{
    IObjectFactory* factory = Find(classId, interfaceId);
    // A TObjectFactory checks both ids again and gives null if it was registered under ids other
    // than its own.
    return factory ? factory->CreateObject(classId, interfaceId) : nullptr;
}

void* CObjectsFactory::CreateObject(const char* classId)
{
    return CreateObject(classId, classId);
}

bool RegisterObjectType(const char* classId, const char* interfaceId, IObjectFactory* factory)
{
    return CObjectsFactory::GetInstance().Register(classId, interfaceId, factory);
}

bool IsObjectTypeRegistered(const char* classId, const char* interfaceId)
{
    return CObjectsFactory::GetInstance().IsRegistered(classId, interfaceId);
}

void* CreateObjectOfType(const char* classId, const char* interfaceId)
{
    return CObjectsFactory::GetInstance().CreateObject(classId, interfaceId);
}

}  // namespace Tarsk::Runtime
