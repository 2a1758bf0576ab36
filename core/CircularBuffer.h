#pragma once
// A ring of values whose size is a power of two, so that positions wrap with a mask. Owners write and read
// the fields directly in their per-sample loops; only SetSize allocates, and only when the rounded size
// changes.

#include <cstdint>
#include <utility>

namespace Tarsk
{
namespace Core
{

template <class T>
class TCircularBuffer
{
public:
    TCircularBuffer() : data(new T[1]()) {}
    TCircularBuffer(const TCircularBuffer& other)
        : data(new T[other.size]()), mask(other.mask), position(other.position), size(other.size)
    {
        for (int32_t i = 0; i < size; ++i)
            data[i] = other.data[i];
    }
    TCircularBuffer(TCircularBuffer&& other) noexcept
        : data(other.data), mask(other.mask), position(other.position), size(other.size)
    {
        other.data = nullptr;
        other.mask = other.position = other.size = 0;
    }
    TCircularBuffer& operator=(const TCircularBuffer& other)
    {
        if (this != &other)
        {
            TCircularBuffer copy(other);
            Swap(copy);
        }
        return *this;
    }
    TCircularBuffer& operator=(TCircularBuffer&& other) noexcept
    {
        if (this != &other)
        {
            TCircularBuffer taken(std::move(other));
            Swap(taken);
        }
        return *this;
    }
    virtual ~TCircularBuffer() { delete[] data; }

    virtual int32_t GetSize() const { return size; }

    // Rounds up to a power of two (0 gives 1, 1 gives 2) and reallocates, zeroed, only when that differs from
    // the current size; the position is kept (masked into the new size).
    virtual void SetSize(int32_t requested)
    {
        const int32_t rounded = RoundSize(requested);
        if (rounded == size)
            return;
        delete[] data;
        data = new T[rounded]();
        size = rounded;
        mask = rounded - 1;
        position &= mask;
    }

    // The smallest power of two that SetSize gives for a request; requests beyond 2^30 stop there.
    static int32_t RoundSize(int32_t requested)
    {
        if (requested <= 0)
            return 1;
        int32_t rounded = 2;
        while (rounded < requested && rounded < (1 << 30))
            rounded <<= 1;
        return rounded;
    }

    void Fill(const T& value)
    {
        for (int32_t i = 0; i < size; ++i)
            data[i] = value;
    }

    // Advances the position and writes there.
    void Push(const T& value)
    {
        position = (position + 1) & mask;
        data[position] = value;
    }

    // The value written `age` pushes before the newest one (0: the newest).
    const T& Back(int32_t age) const { return data[(position - age) & mask]; }

    void Swap(TCircularBuffer& other) noexcept
    {
        std::swap(data, other.data);
        std::swap(mask, other.mask);
        std::swap(position, other.position);
        std::swap(size, other.size);
    }

    T* data;
    int32_t mask = 0;
    // The index written last.
    int32_t position = 0;
    int32_t size = 1;
};

}  // namespace Core
}  // namespace Tarsk
