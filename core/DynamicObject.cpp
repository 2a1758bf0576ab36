#include "core/DynamicObject.h"

#include <cstring>
#include <cstdint>

namespace Tarsk::Runtime
{

namespace
{

// Bytes reserved for the ids' copies per expected interface: GUID texts take 39.
constexpr size_t kKeyBytesPerInterface = 40;

// Ids are GUID texts or qualified names: they differ in their first or their last bytes, so these and the
// length make the hash; ids that share both ends are told apart by their texts.
size_t HashId(const char* id, size_t length)
{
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
    return static_cast<size_t>(h);
}

}  // namespace

CDynamicObject::CDynamicObject() = default;

CDynamicObject::CDynamicObject(int32_t expectedInterfaces)
{
    if (expectedInterfaces > 0)
    {
        m_Interfaces.reserve(size_t(expectedInterfaces));
        m_Keys.reserve(size_t(expectedInterfaces) * kKeyBytesPerInterface);
    }
}

CDynamicObject::~CDynamicObject()
{
    while (!m_Interfaces.empty())
    {
        delete m_Interfaces.back().pHolder;
        m_Interfaces.pop_back();
    }
}

bool CDynamicObject::AddEntry(Core::IVoid* holder, void* typedHolder, HolderGetter get,
                              const char* interfaceId)
{
    if (!interfaceId || !*interfaceId || Find(interfaceId))
    {
        delete holder;
        return false;
    }
    const size_t length = std::strlen(interfaceId);
    const size_t offset = m_Keys.size();
    m_Keys.insert(m_Keys.end(), interfaceId, interfaceId + length + 1);
    m_Interfaces.push_back(SEntry{holder, typedHolder, get, interfaceId, HashId(interfaceId, length), offset});
    return true;
}

const CDynamicObject::SEntry* CDynamicObject::Find(const char* interfaceId) const
{
    for (const SEntry& entry : m_Interfaces)
        if (entry.pGivenId == interfaceId && std::strcmp(KeyOf(entry), interfaceId) == 0)
            return &entry;
    const size_t hash = HashId(interfaceId, std::strlen(interfaceId));
    for (const SEntry& entry : m_Interfaces)
        if (entry.hash == hash && std::strcmp(KeyOf(entry), interfaceId) == 0)
            return &entry;
    return nullptr;
}

void* CDynamicObject::Lookup(const char* interfaceId) const
{
    if (!interfaceId)
        return nullptr;
    const SEntry* entry = Find(interfaceId);
    return entry ? entry->pGet(entry->pTypedHolder) : nullptr;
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
