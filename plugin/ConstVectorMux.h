#pragma once
// A read-only vector that shows two vectors one after the other without copying them.

#include <cstdint>

#include "core/Vector.h"

namespace Tarsk::Containers
{

template <class T>
class TConstVectorMux : public virtual IConstVector<T>
{
public:
    // Both vectors are borrowed and must outlive the mux; null counts as empty.
    TConstVectorMux(const IConstVector<T>* first = nullptr, const IConstVector<T>* second = nullptr)
        : m_first(first), m_second(second)
    {
    }

    void SetVectors(const IConstVector<T>* first, const IConstVector<T>* second)
    {
        m_first = first;
        m_second = second;
    }

    int32_t GetCount() const override { return FirstCount() + (m_second ? m_second->GetCount() : 0); }
    // Index i below the first count is the first vector's i, otherwise the second's i - that count.
    const T& Get(int32_t index) const override
    {
        const int32_t first = FirstCount();
        return index < first ? m_first->Get(index) : m_second->Get(index - first);
    }

private:
    int32_t FirstCount() const { return m_first ? m_first->GetCount() : 0; }

    const IConstVector<T>* m_first;
    const IConstVector<T>* m_second;
};

}  // namespace Tarsk::Containers
