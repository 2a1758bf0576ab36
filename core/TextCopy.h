#pragma once
// Heap copies of C strings for the framework's interfaces that hand out char* (the receiver delete[]s them).

#include <cstring>

namespace Tarsk::CoreUtilities
{

// A copy of text in a new[] array; null for null.
inline char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

// As CopyText, but null gives an empty string.
inline char* CopyTextOrEmpty(const char* text) { return CopyText(text ? text : ""); }

}  // namespace Tarsk::CoreUtilities
