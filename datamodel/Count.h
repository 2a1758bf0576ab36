#pragma once
// A number of elements, read-only or settable.

#include <cstdint>

namespace Tarsk::Containers
{

class IConstCount
{
public:
    virtual int32_t GetCount() const = 0;
    virtual ~IConstCount() {}
};

class ICount : public virtual IConstCount
{
public:
    virtual void SetCount(int32_t count) = 0;
};

}  // namespace Tarsk::Containers
