#pragma once
// Interfaces of counted containers and of vectors of objects seen through an interface.

#include <cstdint>

namespace Tarsk
{
namespace Containers
{

class IConstCount
{
public:
    virtual int32_t GetCount() const = 0;
    virtual ~IConstCount() = default;
};

class ICount : public virtual IConstCount
{
public:
    virtual void SetCount(int32_t count) = 0;
};

// Read-only vector of T; the index must be below the count.
template <class T>
class IConstVector : public virtual IConstCount
{
public:
    virtual const T& Get(int32_t index) const = 0;
};

template <class T>
class IVector : public virtual IConstVector<T>
{
public:
    using IConstVector<T>::Get;
    virtual T& Get(int32_t index) = 0;
};

}  // namespace Containers
}  // namespace Tarsk
