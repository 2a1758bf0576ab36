#pragma once
// A vector whose slots each stand for one item of another vector, so that a stage can be handed any
// selection of a composite's channels without copying them.

#include <cstdint>

#include "core/DynamicVector.h"
#include "core/Vector.h"

namespace Tarsk
{
namespace Containers
{

template <class T>
class TVectorMapper : public virtual IVector<T>
{
public:
    struct CItem
    {
        IVector<T>* source = nullptr;
        int32_t index = 0;
    };

    TVectorMapper() = default;
    explicit TVectorMapper(int32_t count) { SetCount(count); }

    int32_t GetCount() const override { return m_count; }
    // The slot must have been mapped; indexes are trusted.
    const T& Get(int32_t index) const override
    {
        const CItem& item = m_items.m_data[index];
        return static_cast<const IVector<T>*>(item.source)->Get(item.index);
    }
    T& Get(int32_t index) override
    {
        const CItem& item = m_items.m_data[index];
        return item.source->Get(item.index);
    }

    // Shortening keeps the slots past the count, so lengthening again within the storage restores them
    // without allocating; slots gained by growing the storage start unmapped.
    void SetCount(int32_t count)
    {
        if (count < 0)
            count = 0;
        if (count > m_items.m_size)
            m_items.SetSize(count, false);
        m_count = count;
    }

    void Map(int32_t slot, IVector<T>* source, int32_t index)
    {
        m_items.m_data[slot].source = source;
        m_items.m_data[slot].index = index;
    }
    const CItem& GetItem(int32_t slot) const { return m_items.m_data[slot]; }
    int32_t GetCapacity() const { return m_items.m_size; }

private:
    Core::TDynamicVector<CItem> m_items;
    int32_t m_count = 0;
};

}  // namespace Containers
}  // namespace Tarsk
