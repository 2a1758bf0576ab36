#include "core/DynamicObject.h"

#include <cstring>
#include <cstdint>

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

// Ids are GUID texts or qualified names: they differ in their first or their last bytes, so these and the
// length make the hash; ids that share both ends only share a bucket.
std::size_t CDynamicObject::CIdHash::operator()(const char* id) const
{
    if (!id)
        id = "";
    const size_t length = std::strlen(id);
    uint64_t head = 0;
    uint64_t tail = 0;
    std::memcpy(&head, id, length < 8 ? length : 8);
    if (length > 8)
    {
        const size_t count = length - 8 < 8 ? length - 8 : 8;
        std::memcpy(&tail, id + length - count, count);
    }
    uint64_t h = head * 0x9E3779B97F4A7C15ULL ^ (tail + length) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 31;
    return static_cast<std::size_t>(h);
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
