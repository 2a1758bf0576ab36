#pragma once
// The string hash of every string-keyed hash map (Boost.Unordered), whether keyed by CCharString, by C
// strings or by standard strings: 64-bit FNV-1a over the text's bytes, folded to h ^ (h >> 32) by the
// functors before the map sees it, so that all three key kinds hash a text alike.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <boost/functional/hash.hpp>

#include "core/CharString.h"

namespace Tarsk
{
namespace Core
{

constexpr uint64_t kFNV1a64OffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kFNV1a64Prime = 0x100000001b3ULL;

// Plain 64-bit FNV-1a of the bytes up to the terminating zero; null hashes like the empty text.
uint64_t FNV1a64(const char* text);
// The same over count bytes.
uint64_t FNV1a64(const char* chars, size_t count);

// The map hash: FNV-1a folded so that the lower 32 bits also carry the upper ones.
inline uint64_t FoldHash(uint64_t h) { return h ^ (h >> 32); }
inline uint64_t StringHash(const char* text) { return FoldHash(FNV1a64(text)); }

}  // namespace Core

namespace CoreUtilities
{

struct CCharStringHash
{
    std::size_t operator()(const Core::CCharString& key) const { return Core::StringHash(key.GetCString()); }
};

struct CCharStringEquals
{
    bool operator()(const Core::CCharString& a, const Core::CCharString& b) const
    {
        return std::strcmp(a.GetCString(), b.GetCString()) == 0;
    }
};

// Looks a C string up in a map keyed by CCharString without making a key (heterogeneous find).
struct CCharToCharStringEquals
{
    bool operator()(const char* text, const Core::CCharString& key) const
    {
        return std::strcmp(text ? text : "", key.GetCString()) == 0;
    }
};

// C-string keys; a null key reads as the empty text.
struct CCharHash
{
    std::size_t operator()(const char* key) const { return Core::StringHash(key); }
};

struct CCharEquals
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a ? a : "", b ? b : "") == 0; }
};

// Standard-string keys hash their bytes up to the first zero, like the other key kinds.
struct CStdStringHash
{
    std::size_t operator()(const std::string& key) const { return Core::StringHash(key.c_str()); }
};

struct CStdStringEquals
{
    bool operator()(const std::string& a, const std::string& b) const { return a == b; }
};

}  // namespace CoreUtilities
}  // namespace Tarsk

// C-string-keyed Boost.Unordered maps use boost::hash of the key type: hash the text, not the pointer.
namespace boost
{
template <>
struct hash<char*>
{
    std::size_t operator()(const char* key) const { return Tarsk::Core::StringHash(key); }
};

template <>
struct hash<const char*>
{
    std::size_t operator()(const char* key) const { return Tarsk::Core::StringHash(key); }
};
}  // namespace boost
