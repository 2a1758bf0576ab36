#pragma once
// A vector of concrete items shown to the outside as a vector of their interface.

#include <cstdint>

#include "core/DynamicVector.h"
#include "core/Vector.h"

namespace Tarsk
{
namespace CoreUtilities
{

// TVectorInterface is Containers::IVector<TInterface> or Containers::IConstVector<TInterface>. The items
// are kept by value; copying the collection copies every item. Indexes are the caller's responsibility.
template <class TItem, class TInterface, class TVectorInterface = Containers::IConstVector<TInterface>,
          class TVector = Core::TDynamicVector<TItem, Core::CStepGrowthStrategy, Core::TEqualOperatorCopier<TItem>>>
class TDynamicCollection : public TVectorInterface
{
public:
    using Item = TItem;
    using Vector = TVector;

    TDynamicCollection() = default;
    explicit TDynamicCollection(int32_t count) : m_items(count) {}
    TDynamicCollection(const TDynamicCollection& other) : TVectorInterface(), m_items(other.m_items) {}
    TDynamicCollection& operator=(const TDynamicCollection& other)
    {
        m_items = other.m_items;
        return *this;
    }
    ~TDynamicCollection() override = default;

    int32_t GetCount() const override { return m_items.m_size; }
    const TInterface& Get(int32_t index) const override { return m_items.m_data[index]; }
// Overrides IVector's Get but is a plain member under IConstVector, so it cannot say either way.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
    TInterface& Get(int32_t index) { return m_items.m_data[index]; }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

    // The concrete items, for the owner.
    TVector& GetItems() { return m_items; }
    const TVector& GetItems() const { return m_items; }
    TItem& GetItem(int32_t index) { return m_items.m_data[index]; }
    const TItem& GetItem(int32_t index) const { return m_items.m_data[index]; }
    void SetCount(int32_t count, bool allowShrink) { m_items.SetSize(count, allowShrink); }

protected:
    TVector m_items;
};

}  // namespace CoreUtilities
}  // namespace Tarsk
