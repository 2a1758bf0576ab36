#pragma once
// A read-only block of bytes handed out by an operation; the receiver frees it.

#include <cstdint>

namespace Tarsk::Core
{

class IConstBuffer
{
public:
    // The bytes; null when there are none.
    virtual const void* GetData() const = 0;
    // Their count; 0 when there are none.
    virtual uint64_t GetSize() const = 0;
    virtual ~IConstBuffer() = default;
};

}  // namespace Tarsk::Core
