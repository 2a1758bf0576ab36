#pragma once
// A raised-or-clear flag per output object: the producer raises it when it replaced the object's value,
// the reader clears it once it has taken the new value.

#include <cstdint>

#include "core/DynamicCollection.h"
#include "core/Vector.h"

namespace Tarsk
{
namespace Core
{

class IDirty
{
public:
    virtual bool IsDirty() const = 0;
    virtual void Clear() = 0;
    virtual void SetDirty() = 0;
    virtual ~IDirty() = default;
};

class CDirty : public virtual IDirty
{
public:
    bool IsDirty() const override { return m_dirty; }
    void Clear() override { m_dirty = false; }
    void SetDirty() override { m_dirty = true; }

private:
    bool m_dirty = false;
};

}  // namespace Core

namespace Containers
{

// A growable vector of concrete items seen through their interface; resizing keeps existing items and adds
// default ones.
template <class TInterface, class TItem>
class Vector : public CoreUtilities::TDynamicCollection<TItem, TInterface, IVector<TInterface>>
{
    using Base = CoreUtilities::TDynamicCollection<TItem, TInterface, IVector<TInterface>>;

public:
    Vector() = default;
    explicit Vector(int32_t count) : Base(count) {}

    // Items gained are default ones (clean flags), whatever the storage held before. Storage is never given
    // back, so that a vector resized once never allocates again for smaller sizes.
    void SetSize(int32_t count)
    {
        const int32_t before = this->m_items.m_size;
        this->m_items.SetSize(count, false);
        for (int32_t i = before; i < this->m_items.m_size; ++i)
            this->m_items.m_data[i] = TItem();
    }
};

}  // namespace Containers

namespace Core
{

using CDirtyFlags = Containers::Vector<IDirty, CDirty>;

}  // namespace Core
}  // namespace Tarsk
