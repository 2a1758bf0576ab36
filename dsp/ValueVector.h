#pragma once
// Vectors of values as the DSP interfaces hand them out: read-only or writable value vectors (doubles,
// texts, references to function objects), and value vectors over pointers the vector does not own.

#include <cstdint>

#include "core/DynamicVector.h"
#include "core/Ownership.h"
#include "core/Vector.h"

namespace Tarsk
{
namespace Containers
{

// V is the value as handed out: double, const char*, or a reference to a read-only object.
template <class V>
class IConstValueVector : public virtual IConstCount
{
public:
    virtual V GetValue(int32_t index) const = 0;
};

template <class V>
class IValueVector : public virtual IConstValueVector<V>
{
public:
    // Answers the value given.
    virtual V SetValue(int32_t index, V value) = 0;
};

// Values held through THolder (a plain pointer or a Core::WrappedPtr) and handed out as V; the vector
// frees only its own buffer, never what the entries point to. Indexes are trusted.
template <class V, class THolder>
class ValueVector : public virtual IConstValueVector<V>
{
public:
    ValueVector() = default;
    explicit ValueVector(int32_t count) { SetCount(count); }

    int32_t GetCount() const override { return m_items.m_size; }
    V GetValue(int32_t index) const override { return static_cast<V>(m_items.m_data[index]); }

    void SetItem(int32_t index, const THolder& item) { m_items.m_data[index] = item; }
    const THolder& GetItem(int32_t index) const { return m_items.m_data[index]; }
    // Entries added by growing start empty (null).
    void SetCount(int32_t count)
    {
        const int32_t before = m_items.m_size;
        m_items.SetSize(count, true);
        for (int32_t i = before; i < m_items.m_size; ++i)
            m_items.m_data[i] = THolder();
    }

protected:
    Core::TDynamicVector<THolder> m_items;
};

// Texts that the producer owns.
using CTextsValueVector = ValueVector<const char*, const char*>;

// References to objects that the producer owns; GetValue answers the object entry i points to.
template <class T>
class TPointersValueVector : public ValueVector<const T&, Core::WrappedPtr<const T>>
{
public:
    TPointersValueVector() = default;
    explicit TPointersValueVector(int32_t count) : ValueVector<const T&, Core::WrappedPtr<const T>>(count) {}

    void Set(int32_t index, const T* object) { this->SetItem(index, Core::WrappedPtr<const T>(object)); }
    const T* GetPointer(int32_t index) const { return this->GetItem(index).GetPointer(); }
};

}  // namespace Containers
}  // namespace Tarsk
