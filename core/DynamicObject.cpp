#include "core/DynamicObject.h"

#include <cstring>
#include <functional>
#include <string_view>

namespace Tarsk::Runtime
{

namespace
{

size_t BucketsFor(int32_t expected)
{
    size_t buckets = 4;
    while (expected > 0 && buckets < static_cast<size_t>(expected))
        buckets *= 2;
    return buckets;
}

}  // namespace

std::size_t CDynamicObject::CIdHash::operator()(const char* id) const
{
    return std::hash<std::string_view>()(std::string_view(id ? id : ""));
}

CDynamicObject::CDynamicObject() : m_Interfaces(4) {}

CDynamicObject::CDynamicObject(int32_t expectedInterfaces) : m_Interfaces(BucketsFor(expectedInterfaces)) {}

CDynamicObject::~CDynamicObject()
{
    for (auto& entry : m_Interfaces)
    {
        delete entry.second.pHolder;
        delete[] entry.first;
    }
    m_Interfaces.clear();
}

bool CDynamicObject::AddHolder(Core::IVoid* holder, void* typedHolder, HolderGetter get,
                               const char* interfaceId)
{
    if (!holder)
        return false;
    if (!interfaceId || !*interfaceId)
    {
        delete holder;
        return false;
    }
    // One lookup: the copy is made first and given back when the interface is already there.
    const size_t length = std::strlen(interfaceId);
    char* key = new char[length + 1];
    std::memcpy(key, interfaceId, length + 1);
    if (!m_Interfaces.emplace(key, SEntry{holder, typedHolder, get}).second)
    {
        delete[] key;
        delete holder;
        return false;
    }
    return true;
}

void* CDynamicObject::Lookup(const char* interfaceId) const
{
    if (!interfaceId)
        return nullptr;
    auto it = m_Interfaces.find(interfaceId);
    return it != m_Interfaces.end() ? it->second.pGet(it->second.pTypedHolder) : nullptr;
}

void* CDynamicObject::GetInterface(const char* interfaceId)
{
    return Lookup(interfaceId);
}

const void* CDynamicObject::GetConstInterface(const char* interfaceId) const
{
    return Lookup(interfaceId);
}

}  // namespace Tarsk::Runtime
