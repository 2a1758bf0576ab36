#pragma once
// Growable arrays of the framework. All resizing goes through one virtual SetSize with an explicit
// permission to shrink, so that each owner decides when memory may be given back.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace Tarsk
{
namespace Core
{

// Geometric growth (by half) in multiples of 4; the buffer is kept while the size stays between two thirds
// of the capacity and the capacity. Used by the string.
class CExpGrowthStrategy
{
public:
    static int32_t RoundUp4(int64_t n) { return n <= 0 ? 0 : static_cast<int32_t>((n + 3) & ~int64_t(3)); }

    // The capacity the buffer should have for n elements, or the current capacity when it stays.
    int32_t TargetCapacity(int32_t n, int32_t capacity) const
    {
        if (n > capacity)
        {
            int64_t grown = int64_t(capacity) * 3 / 2;
            return RoundUp4(grown > n ? grown : int64_t(n));
        }
        if (n >= int64_t(capacity) * 2 / 3)
            return capacity;
        return RoundUp4(n);
    }
};

// Growth by a fixed step; every vector of the system uses a step of 1, so a grown vector has
// capacity == size.
class CStepGrowthStrategy
{
public:
    explicit CStepGrowthStrategy(int32_t step = 1) : m_step(step) {}

    int32_t TargetCapacity(int32_t n, int32_t capacity) const
    {
        if (n > capacity)
            return capacity + m_step > n ? capacity + m_step : n;
        if (n < capacity - m_step)
            return n;
        return capacity;
    }

    int32_t GetStep() const { return m_step; }

    int32_t m_step;
};

// Copies raw bytes: only for trivially copyable elements.
template <class T>
struct TMemoryCopier
{
    static void Copy(T* dst, const T* src, int32_t count)
    {
        static_assert(std::is_trivially_copyable_v<T>, "TMemoryCopier needs trivially copyable elements");
        if (count > 0)
            std::memmove(dst, src, size_t(count) * sizeof(T));
    }
};

// Copies element by element with the assignment operator.
template <class T>
struct TEqualOperatorCopier
{
    static void Copy(T* dst, const T* src, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            dst[i] = src[i];
    }
};

// The non-copying vector: a reallocation drops the content, for owners that refill every element after a
// resize. The array, the size and the capacity are read directly by the owner, who keeps indexes in range.
template <class T, class TStrategy = CStepGrowthStrategy>
class TNCDynamicVector
{
public:
    using ValueType = T;
    using Strategy = TStrategy;

    TNCDynamicVector() = default;

    explicit TNCDynamicVector(int32_t count)
    {
        if (count > 0)
        {
            m_data = new T[count]();
            m_size = m_capacity = count;
        }
    }

    TNCDynamicVector(const T* array, int32_t count) : TNCDynamicVector(array ? count : 0)
    {
        for (int32_t i = 0; i < m_size; ++i)
            m_data[i] = array[i];
    }

    TNCDynamicVector(const TNCDynamicVector& other) : TNCDynamicVector(other.m_size)
    {
        m_strategy = other.m_strategy;
        for (int32_t i = 0; i < m_size; ++i)
            m_data[i] = other.m_data[i];
    }

    TNCDynamicVector(TNCDynamicVector&& other) noexcept
        : m_data(other.m_data), m_size(other.m_size), m_capacity(other.m_capacity), m_strategy(other.m_strategy)
    {
        other.m_data = nullptr;
        other.m_size = other.m_capacity = 0;
    }

    TNCDynamicVector& operator=(const TNCDynamicVector& other)
    {
        if (this != &other)
        {
            TNCDynamicVector::SetSize(other.m_size, true);
            for (int32_t i = 0; i < m_size; ++i)
                m_data[i] = other.m_data[i];
        }
        return *this;
    }

    TNCDynamicVector& operator=(TNCDynamicVector&& other) noexcept
    {
        if (this != &other)
        {
            delete[] m_data;
            m_data = other.m_data;
            m_size = other.m_size;
            m_capacity = other.m_capacity;
            m_strategy = other.m_strategy;
            other.m_data = nullptr;
            other.m_size = other.m_capacity = 0;
        }
        return *this;
    }

    virtual ~TNCDynamicVector() { delete[] m_data; }

    // Sets the number of elements in use. Elements are never initialized here: slots gained inside the old
    // capacity keep what they held; a reallocated array is value-initialized (class elements default-built,
    // scalars zero) and, in this non-copying vector, the old content is dropped.
    virtual void SetSize(int32_t size, bool allowShrink)
    {
        int32_t target = PrepareSize(size, allowShrink);
        if (target >= 0)
            delete[] ReplaceArray(target);
    }

    int32_t GetSize() const { return m_size; }
    int32_t GetCapacity() const { return m_capacity; }
    T* GetData() { return m_data; }
    const T* GetData() const { return m_data; }
    T& operator[](int32_t index) { return m_data[index]; }
    const T& operator[](int32_t index) const { return m_data[index]; }
    const TStrategy& GetStrategy() const { return m_strategy; }

    T* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_capacity = 0;
    TStrategy m_strategy;

protected:
    // Sets the size and answers the capacity of the array that must replace the current one, or -1 when
    // the current array stays.
    int32_t PrepareSize(int32_t size, bool allowShrink)
    {
        if (size < 0)
            size = 0;
        m_size = size;
        int32_t target = m_strategy.TargetCapacity(size, m_capacity);
        if (target > m_capacity || (target < m_capacity && allowShrink))
            return target;
        return -1;
    }

    // Replaces the array by a fresh one of the given capacity and hands the old array to the caller, who
    // copies what it keeps and frees it with array delete.
    T* ReplaceArray(int32_t capacity)
    {
        T* old = m_data;
        m_data = capacity > 0 ? new T[capacity]() : nullptr;
        m_capacity = capacity;
        return old;
    }
};

// The copying vector: a reallocation keeps the first min(old size, new capacity) elements, copied with
// the copier.
template <class T, class TStrategy = CStepGrowthStrategy, class TCopier = TEqualOperatorCopier<T>>
class TDynamicVector : public TNCDynamicVector<T, TStrategy>
{
    using Base = TNCDynamicVector<T, TStrategy>;

public:
    using Copier = TCopier;

    TDynamicVector() = default;
    explicit TDynamicVector(int32_t count) : Base(count) {}

    TDynamicVector(const T* array, int32_t count) : Base(array ? count : 0)
    {
        if (array)
            TCopier::Copy(this->m_data, array, this->m_size);
    }

    TDynamicVector(const TDynamicVector& other) : Base(other.m_size)
    {
        this->m_strategy = other.m_strategy;
        TCopier::Copy(this->m_data, other.m_data, this->m_size);
    }

    TDynamicVector(TDynamicVector&& other) noexcept = default;

    TDynamicVector& operator=(const TDynamicVector& other)
    {
        if (this != &other)
        {
            Base::SetSize(other.m_size, true);
            TCopier::Copy(this->m_data, other.m_data, this->m_size);
        }
        return *this;
    }

    TDynamicVector& operator=(TDynamicVector&& other) noexcept = default;

    void SetSize(int32_t size, bool allowShrink) override
    {
        int32_t oldSize = this->m_size;
        int32_t target = this->PrepareSize(size, allowShrink);
        if (target < 0)
            return;
        T* old = this->ReplaceArray(target);
        int32_t keep = oldSize < target ? oldSize : target;
        if (old && keep > 0)
            TCopier::Copy(this->m_data, old, keep);
        delete[] old;
    }
};

}  // namespace Core
}  // namespace Tarsk
