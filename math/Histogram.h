#pragma once
// A sliding-window histogram of values and its display function. The bins count the last `window` values
// added: a ring of bin indexes remembers which bin each of them went to, so the oldest leaves its bin as a
// new one arrives. Adding a value costs two bin updates and one ring write and never allocates; the ring is
// sized when the window is set.
//
// The display function is the bin table seen as a curve, multiplied by a display scale that normalisation
// sets to 1 / (largest bin), so that the displayed histogram peaks at exactly 1.

#include <cstdint>

#include "core/CircularBuffer.h"
#include "math/Constant.h"
#include "math/FunctionsAggregate.h"
#include "math/LUTFunction.h"

namespace Tarsk
{
namespace Math
{

// A lookup-table function times a constant, as one function object. Copies take the table and the scale;
// each object keeps its own product of its own two members.
template <class TTable>
class THistogramFunction
{
public:
    THistogramFunction() : m_scale(1.0)
    {
        m_product.SetCount(2);
        m_product.SetFunction(0, &m_scale);
        m_product.SetFunction(1, &m_table);
    }
    THistogramFunction(const THistogramFunction& other) : THistogramFunction() { *this = other; }
    THistogramFunction& operator=(const THistogramFunction& other)
    {
        m_table = other.m_table;
        m_scale.SetValue(other.m_scale.GetValue());
        return *this;
    }

    // scale x table(x); clones of it are independent function objects.
    const IFunction& GetFunction() const { return m_product; }
    TTable& GetTable() { return m_table.GetTable(); }
    const TTable& GetTable() const { return m_table.GetTable(); }
    double GetScale() const { return m_scale.GetValue(); }
    void SetScale(double scale) { m_scale.SetValue(scale); }

private:
    CConstantFunction m_scale;
    TLUTFunction<TTable> m_table;
    CFunctionsProduct m_product;  // borrows the two members above
};

template <class TTable>
class THistogram
{
public:
    using ValueType = typename TTable::ValueType;

    THistogram() { m_ring.Fill(-1); }
    // A fresh histogram of the same bins and range; nothing of the other's history.
    THistogram(const THistogram& other) = delete;
    THistogram& operator=(const THistogram& other) = delete;

    int32_t GetCount() const { return GetTable().GetCount(); }
    // n bins, all zero.
    void SetSize(int32_t count)
    {
        GetTable().SetCount(count);
        ClearBins();
    }
    void SetRange(ValueType min, ValueType max) { GetTable().SetRange(min, max); }

    // How many of the most recent values the bins count. The ring is reallocated only when its power-of-two
    // capacity changes, and is emptied; the bins are left as they are.
    void SetWindow(int32_t window)
    {
        m_window = window > 0 ? window : 0;
        m_ring.SetSize(m_window);
        ClearRing();
    }
    int32_t GetWindow() const { return m_window; }
    int32_t GetRingCapacity() const { return m_ring.GetSize(); }

    void ClearBins()
    {
        ValueType* bins = GetTable().GetValues();
        for (int32_t i = 0; i < GetCount(); ++i)
            bins[i] = 0;
    }
    void ClearRing() { m_ring.Fill(-1); }

    void Add(double value)
    {
        TTable& table = GetTable();
        const int32_t count = table.GetCount();
        const ValueType min = table.GetMin(), max = table.GetMax();
        ValueType v = ValueType(value);
        if (v != v)
            v = min;
        if (v > max)
            v = max;
        else if (v < min)
            v = min;
        if (m_window <= 0 || count <= 0)
            return;
        int32_t bin = static_cast<int32_t>((v - min) * table.GetScale() + ValueType(0.5));
        if (bin < 0)
            bin = 0;
        else if (bin > count - 1)
            bin = count - 1;
        ValueType* bins = table.GetValues();
        bins[bin] += 1;

        m_ring.position = (m_ring.position + 1) & m_ring.mask;
        const int32_t leaving = m_ring.data[(m_ring.position - m_window) & m_ring.mask];
        if (leaving >= 0 && leaving < count)
            bins[leaving] -= 1;
        m_ring.data[m_ring.position] = bin;
    }

    // Display scale = 1 / largest bin (single precision), 0 while every bin is empty.
    void Normalize()
    {
        const ValueType* bins = GetTable().GetValues();
        ValueType largest = 0;
        for (int32_t i = 0; i < GetCount(); ++i)
            if (bins[i] > largest)
                largest = bins[i];
        m_display.SetScale(largest > 0 ? double(1.0f / float(largest)) : 0.0);
    }

    const THistogramFunction<TTable>& GetDisplay() const { return m_display; }
    TTable& GetTable() { return m_display.GetTable(); }
    const TTable& GetTable() const { return m_display.GetTable(); }

private:
    THistogramFunction<TTable> m_display;
    Core::TCircularBuffer<int32_t> m_ring;
    int32_t m_window = 0;
};

}  // namespace Math
}  // namespace Tarsk
