#pragma once
// Byte-level reads and stores shared by the two value cells, CDataBuffer and
// CIncrementalDataBuffer: both keep every kind but Object as one owned new[] block of bytes with
// its size and kind code, so their reads answer alike.

#include <cstdint>
#include <cstring>
#include <limits>

#include "core/DataBuffer.h"

namespace Tarsk::Serialization::ValueCell
{

// A new[] copy, or null for no bytes.
inline char* CopyBytes(const uint8_t* bytes, uint64_t count)
{
    if (!bytes || count == 0)
        return nullptr;
    char* copy = new char[count];
    std::memcpy(copy, bytes, count);
    return copy;
}

template <class T>
bool ReadScalar(int32_t storedKind, const uint8_t* bytes, uint64_t size, int32_t kind, T& value)
{
    if (storedKind != kind || size != sizeof(T) || !bytes)
        return false;
    std::memcpy(&value, bytes, sizeof(T));
    return true;
}

// A bool is kept as one byte of 0 or 1, so that no other byte pattern is ever read as a bool.
inline bool ReadBool(int32_t storedKind, const uint8_t* bytes, uint64_t size, bool& value)
{
    uint8_t stored = 0;
    if (!ReadScalar(storedKind, bytes, size, CDataBuffer::kBool, stored))
        return false;
    value = stored != 0;
    return true;
}

// The 32-bit form of an allocating read: a block a 32-bit count cannot describe is freed and the
// read fails. The count is written even then (0).
inline bool NarrowDataRead(bool ok, void* block, uint64_t count, void*& data, int32_t& size)
{
    if (ok && count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    {
        delete[] static_cast<char*>(block);
        ok = false;
        count = 0;
    }
    if (ok)
        data = block;
    size = static_cast<int32_t>(count);
    return ok;
}

// Copies a Bytes value into a caller buffer: a null buffer asks for the size; a short buffer gets
// the needed size and false.
inline bool ReadBytesInto(const uint8_t* bytes, uint64_t size, void* buffer, uint64_t& length)
{
    if (!buffer)
    {
        length = size;
        return true;
    }
    if (size == 0 || !bytes)
    {
        length = 0;
        return true;
    }
    if (length < size)
    {
        length = size;
        return false;
    }
    std::memcpy(buffer, bytes, size);
    length = size;
    return true;
}

// Stores a copy of a text with its terminator into storage the caller has freed; a null text
// stores nothing.
inline void StoreText(const char* text, uint8_t*& bytes, uint64_t& size)
{
    if (!text)
        return;
    const size_t length = std::strlen(text) + 1;
    bytes = new uint8_t[length];
    std::memcpy(bytes, text, length);
    size = length;
}

// A null text equals only a null stored text.
inline bool IsEqualText(const uint8_t* bytes, const char* text)
{
    if (!text || !bytes)
        return !text && !bytes;
    return std::strcmp(text, reinterpret_cast<const char*>(bytes)) == 0;
}

inline bool IsEqualBytes(const uint8_t* bytes, uint64_t size, const void* data, uint64_t dataSize)
{
    if (!data || !bytes)
        return !data && !bytes;
    return dataSize == size && std::memcmp(data, bytes, dataSize) == 0;
}

}  // namespace Tarsk::Serialization::ValueCell
