/*
 * Hashes bytes with one xor-then-multiply loop, ended either by the terminating zero or by a
 * count.
 */
#include "core/StringHash.h"

namespace Tarsk
{
namespace Core
{

uint64_t FNV1a64(const char* text)
{
    uint64_t h = kFNV1a64OffsetBasis;
    if (text)
    {
        // Unsigned bytes keep chars from 0x80 up from being sign-extended into the upper bits of
        // h.
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
            h = (h ^ *p) * kFNV1a64Prime;
    }
    return h;
}

uint64_t FNV1a64(const char* chars, size_t count)
{
    uint64_t h = kFNV1a64OffsetBasis;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(chars);
    for (size_t i = 0; i < count; ++i)
        h = (h ^ p[i]) * kFNV1a64Prime;
    return h;
}

}  // namespace Core
}  // namespace Tarsk
