#pragma once
// A sliding-window histogram of values and its display function. The bins count the last `window` values
// added: a ring of bin indexes remembers which bin each of them went to, so the oldest leaves its bin as a
// new one arrives. Adding a value costs two bin updates and one ring write and never allocates; the ring is
// sized when the window is set.
//
// The display function is the bin table seen as a curve, multiplied by a display scale that normalisation
// sets to 1 / (largest bin), so that the displayed histogram peaks at exactly 1.

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        m_counts.assign(size_t(count > 0 ? kCountTables * (count + 1) : 0), 0);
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

    void Add(double value) { AddOne(ValueType(value)); }

    // Add() of values[0] .. values[n - 1] in turn.
    void AddBlock(const double* values, int32_t n)
    {
        ValueType narrowed[kStretch];
        for (int32_t start = 0; start < n; start += kStretch)
        {
            const int32_t length = n - start < kStretch ? n - start : kStretch;
            for (int32_t k = 0; k < length; ++k)
                narrowed[k] = ValueType(values[start + k]);
            AddNarrowed(narrowed, length);
        }
    }
    // The same with values already narrowed to ValueType (as Add narrows them first). Bins hold whole
    // counts, exact in ValueType while they stay below 2^24, so the order of the increments does not matter:
    // they are gathered as integers in four interleaved tables, which keeps neighbouring samples (often of
    // one bin) from waiting on each other's stores, and added to the bins at the end.
    void AddNarrowed(const ValueType* values, int32_t n)
    {
        const TTable& table = GetTable();
        const int32_t count = table.GetCount();
        if (m_window <= 0 || count <= 0 || n <= 0)
            return;
        if (m_counts.size() < size_t(kCountTables * (count + 1)))
        {
            // Bins resized behind our back: the slow way, one value at a time.
            for (int32_t k = 0; k < n; ++k)
                AddOne(values[k]);
            return;
        }
        const ValueType min = table.GetMin(), max = table.GetMax(), scale = table.GetScale();
        ValueType* bins = GetTable().GetValues();
        int32_t* ring = m_ring.data;
        const int32_t mask = m_ring.mask;
        const int32_t window = m_window;
        const int32_t stride = count + 1;  // slot `count` takes the ring's empty marks
        int32_t* c0 = m_counts.data();
        int32_t* c1 = c0 + stride;
        int32_t* c2 = c1 + stride;
        int32_t* c3 = c2 + stride;
        int32_t entering[kStretch];
        int32_t leaving[kStretch];
        // A stretch no longer than the window reads, as leaving, only slots written before it.
        const int32_t longest = window < kStretch ? window : kStretch;
        const bool vectorBins = VectorBinsExact(min, max, scale, count);
        for (int32_t start = 0; start < n; start += longest)
        {
            const int32_t length = n - start < longest ? n - start : longest;
            // Separate passes, so that the arithmetic ones run on vectors.
            if (vectorBins)
                BinsOf(values + start, entering, length, min, max, scale, count);
            else
                for (int32_t k = 0; k < length; ++k)
                    entering[k] = BinOf(values[start + k], min, max, scale, count);
            const int32_t first = m_ring.position + 1;
            CopyRing(leaving, ring, first - window, mask, length, false);
            CopyRing(entering, ring, first, mask, length, true);
            m_ring.position = (m_ring.position + length) & mask;
            for (int32_t k = 0; k < length; ++k)
                leaving[k] = uint32_t(leaving[k]) < uint32_t(count) ? leaving[k] : count;
            int32_t k = 0;
            for (; k + 4 <= length; k += 4)
            {
                ++c0[entering[k]];
                --c0[leaving[k]];
                ++c1[entering[k + 1]];
                --c1[leaving[k + 1]];
                ++c2[entering[k + 2]];
                --c2[leaving[k + 2]];
                ++c3[entering[k + 3]];
                --c3[leaving[k + 3]];
            }
            for (; k < length; ++k)
            {
                ++c0[entering[k]];
                --c0[leaving[k]];
            }
        }
        // Adding a zero change leaves a count as it is, so every bin takes its change; the tables are left
        // at zero for the next call.
        for (int32_t b = 0; b < count; ++b)
        {
            bins[b] += ValueType(c0[b] + c1[b] + c2[b] + c3[b]);
            c0[b] = c1[b] = c2[b] = c3[b] = 0;
        }
        c0[count] = c1[count] = c2[count] = c3[count] = 0;
    }

    // Takes the other's counts: its bins, and with `ring` its ring and the ring's place, so that both go on
    // alike. Only between histograms of the same bins, range and window; false, changing nothing, otherwise.
    bool CopyCountsFrom(const THistogram& other, bool ring)
    {
        const TTable& from = other.GetTable();
        const TTable& to = GetTable();
        if (to.GetCount() != from.GetCount() || to.GetMin() != from.GetMin() || to.GetMax() != from.GetMax() ||
            m_window != other.m_window || m_ring.GetSize() != other.m_ring.GetSize())
            return false;
        std::copy(from.GetValues(), from.GetValues() + from.GetCount(), GetTable().GetValues());
        if (ring)
        {
            std::copy(other.m_ring.data, other.m_ring.data + other.m_ring.GetSize(), m_ring.data);
            m_ring.position = other.m_ring.position;
        }
        return true;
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
    void AddOne(ValueType value)
    {
        const TTable& table = GetTable();
        const int32_t count = table.GetCount();
        if (m_window <= 0 || count <= 0)
            return;
        const int32_t bin = BinOf(value, table.GetMin(), table.GetMax(), table.GetScale(), count);
        ValueType* bins = GetTable().GetValues();
        bins[bin] += 1;

        m_ring.position = (m_ring.position + 1) & m_ring.mask;
        const int32_t leaving = m_ring.data[(m_ring.position - m_window) & m_ring.mask];
        if (leaving >= 0 && leaving < count)
            bins[leaving] -= 1;
        m_ring.data[m_ring.position] = bin;
    }

    // Copies `length` slots between a run of the ring from `from` (wrapped) and `line`.
    static void CopyRing(int32_t* line, int32_t* ring, int32_t from, int32_t mask, int32_t length,
                         bool toRing)
    {
        for (int32_t done = 0; done < length;)
        {
            const int32_t slot = (from + done) & mask;
            const int32_t room = mask + 1 - slot;
            const int32_t part = length - done < room ? length - done : room;
            if (toRing)
                std::copy(line + done, line + done + part, ring + slot);
            else
                std::copy(ring + slot, ring + slot + part, line + done);
            done += part;
        }
    }

    // Whether BinsOf gives BinOf's bins: single precision, an ordered range, a scale that keeps every
    // position within what a truncation to int32_t holds (so that clamping the position before truncating
    // it equals clamping the bin after).
    static bool VectorBinsExact(ValueType min, ValueType max, ValueType scale, int32_t count)
    {
#if defined(__SSE2__)
        if constexpr (std::is_same_v<ValueType, float>)
            return min <= max && scale >= 0 && (max - min) * scale + 0.5f < 2147483520.0f && count >= 1 &&
                   count <= (1 << 24);
#endif
        (void)min, (void)max, (void)scale, (void)count;
        return false;
    }

    // BinOf of values[0 .. n), four at a time: the larger of the value and min (NaN gives min), the smaller
    // of that and max, the position clamped to [0, count - 1] and truncated.
    static void BinsOf(const ValueType* values, int32_t* bins, int32_t n, ValueType min, ValueType max,
                       ValueType scale, int32_t count)
    {
        int32_t k = 0;
#if defined(__SSE2__)
        if constexpr (std::is_same_v<ValueType, float>)
        {
            const __m128 lowest = _mm_set1_ps(min), highest = _mm_set1_ps(max), factor = _mm_set1_ps(scale);
            const __m128 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(),
                         last = _mm_set1_ps(float(count - 1));
            for (; k + 4 <= n; k += 4)
            {
                __m128 v = _mm_max_ps(_mm_loadu_ps(values + k), lowest);  // v > min ? v : min
                v = _mm_min_ps(v, highest);                               // v < max ? v : max
                __m128 position = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(v, lowest), factor), half);
                position = _mm_min_ps(_mm_max_ps(position, zero), last);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(bins + k), _mm_cvttps_epi32(position));
            }
        }
#endif
        for (; k < n; ++k)
            bins[k] = BinOf(values[k], min, max, scale, count);
    }

    // NaN counts as the lowest value; values outside the range as its ends.
    static int32_t BinOf(ValueType v, ValueType min, ValueType max, ValueType scale, int32_t count)
    {
        v = v != v ? min : v;
        v = v > max ? max : (v < min ? min : v);
        const int32_t bin = static_cast<int32_t>((v - min) * scale + ValueType(0.5));
        return bin < 0 ? 0 : (bin > count - 1 ? count - 1 : bin);
    }

    static constexpr int32_t kCountTables = 4;  // the fold in AddNarrowed reads four
    static constexpr int32_t kStretch = 256;    // values per pass, on the stack

    THistogramFunction<TTable> m_display;
    Core::TCircularBuffer<int32_t> m_ring;
    // AddNarrowed's integer counts, zero between calls: kCountTables tables of GetCount() + 1 slots.
    std::vector<int32_t> m_counts;
    int32_t m_window = 0;
};

}  // namespace Math
}  // namespace Tarsk
