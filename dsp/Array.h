#pragma once
// The resizable array behind every coefficient, state and frame table of the DSP algorithms. It grows to
// exactly the size asked for and never reallocates within its capacity, so owners size it once outside
// processing and the audio thread only moves the size inside that storage.

#include <cstdint>
#include <utility>

namespace Tarsk
{
namespace Core
{

// Elements must be default-constructible (a default element is the "zero" one) and move-assignable.
//
// Size-only arrays keep just the first size elements live: dropping the size resets the dropped ones and
// growing starts the new ones from zero. Other arrays keep every element of their capacity, so that
// lowering and raising the size brings back the earlier values (cascade designers rely on this).
template <class T>
class Array
{
public:
    explicit Array(int32_t size = 0, bool sizeOnly = false) : m_sizeOnly(sizeOnly)
    {
        if (size > 0)
        {
            m_data = new T[size]();
            m_capacity = m_size = size;
        }
    }

    // The copy holds the source's first size elements and no spare capacity.
    Array(const Array& other) : m_sizeOnly(other.m_sizeOnly)
    {
        if (other.m_size > 0)
        {
            m_data = new T[other.m_size]();
            m_capacity = m_size = other.m_size;
            for (int32_t i = 0; i < m_size; ++i)
                m_data[i] = other.m_data[i];
        }
    }

    Array(Array&& other) noexcept
        : m_capacity(other.m_capacity), m_size(other.m_size), m_sizeOnly(other.m_sizeOnly), m_data(other.m_data)
    {
        other.m_data = nullptr;
        other.m_capacity = other.m_size = 0;
    }

    Array& operator=(const Array& other)
    {
        if (this != &other)
        {
            Array copy(other);
            Swap(copy);
        }
        return *this;
    }

    Array& operator=(Array&& other) noexcept
    {
        if (this != &other)
        {
            Array taken(std::move(other));
            Swap(taken);
        }
        return *this;
    }

    ~Array() { delete[] m_data; }

    void SetSize(int32_t size) { Resize(size, nullptr); }
    // As SetSize, but every element between the old and the new size takes the fill value.
    void SetSize(int32_t size, const T& fill) { Resize(size, &fill); }

    // Grows the storage to `capacity` elements without changing the size or the elements kept. Unlike
    // growth through SetSize, the new scalar elements are not cleared: only for owners that write every
    // element before reading it.
    void ReserveUninitialized(int32_t capacity)
    {
        if (capacity <= m_capacity)
            return;
        T* data = new T[capacity];
        const int32_t keep = m_sizeOnly ? m_size : m_capacity;
        for (int32_t i = 0; i < keep; ++i)
            data[i] = std::move(m_data[i]);
        delete[] m_data;
        m_data = data;
        m_capacity = capacity;
    }

    // Gives back the storage past the size; the capacity becomes the size.
    void Trim()
    {
        if (m_size < m_capacity)
            Reallocate(m_size, m_size);
    }

    int32_t GetSize() const { return m_size; }
    int32_t GetCapacity() const { return m_capacity; }
    bool IsSizeOnly() const { return m_sizeOnly; }
    void SetSizeOnly(bool sizeOnly) { m_sizeOnly = sizeOnly; }

    T* GetData() { return m_data; }
    const T* GetData() const { return m_data; }
    T& operator[](int32_t index) { return m_data[index]; }
    const T& operator[](int32_t index) const { return m_data[index]; }

    void Swap(Array& other) noexcept
    {
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_size, other.m_size);
        std::swap(m_sizeOnly, other.m_sizeOnly);
        std::swap(m_data, other.m_data);
    }

private:
    void Resize(int32_t size, const T* fill)
    {
        if (size < 0)
            size = 0;
        if (size == m_size)
            return;
        const int32_t oldSize = m_size;
        if (size > m_capacity)
        {
            // The new buffer starts zeroed, so only live elements need moving.
            Reallocate(size, m_sizeOnly ? m_size : m_capacity);
        }
        else if (size < oldSize)
        {
            if (m_sizeOnly)
                for (int32_t i = size; i < oldSize; ++i)
                    m_data[i] = T();
        }
        else if (m_sizeOnly)
        {
            for (int32_t i = oldSize; i < size; ++i)
                m_data[i] = T();
        }
        if (fill)
            for (int32_t i = oldSize; i < size; ++i)
                m_data[i] = *fill;
        m_size = size;
    }

    // Moves the first `keep` elements (at most the new capacity) into a fresh buffer of `capacity`.
    void Reallocate(int32_t capacity, int32_t keep)
    {
        T* data = capacity > 0 ? new T[capacity]() : nullptr;
        if (keep > capacity)
            keep = capacity;
        for (int32_t i = 0; i < keep; ++i)
            data[i] = std::move(m_data[i]);
        delete[] m_data;
        m_data = data;
        m_capacity = capacity;
        if (m_size > capacity)
            m_size = capacity;
    }

    int32_t m_capacity = 0;
    int32_t m_size = 0;
    bool m_sizeOnly = false;
    T* m_data = nullptr;
};

}  // namespace Core
}  // namespace Tarsk
