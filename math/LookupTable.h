#pragma once
// A real function of one variable held as n values sampled evenly from min to max, evaluated in constant time
// through an interpolation policy. Guard entries around the values (copies of the first and last value) spare
// the policies every end test, so evaluation is one multiplication and a few reads, fit for the audio thread.

#include <cstdint>
#include <cstring>

#include "core/DynamicVector.h"
#include "core/Vector.h"

namespace Tarsk::Core
{

// Interpolation policies. Each one fixes its guard entries and evaluates at an index position t that the table
// has already clamped to [0, count - 1]; values points to v[0] and count is at least 1. The index is clamped once
// more after truncation, since a float index near 2^24 may round up past the last value.

// v[i] with i = t + 0.5 truncated (0.5 rounds up).
template <class T, class TPos = T>
class TNearestInterpolator
{
public:
    static constexpr int32_t kLeadingGuards = 0;
    static constexpr int32_t kTrailingGuards = 0;

    static T Interpolate(const T* values, int32_t count, TPos t)
    {
        int32_t i = static_cast<int32_t>(t + TPos(0.5));
        if (i > count - 1)
            i = count - 1;
        return values[i];
    }
};

// Straight line between the two values around t; the trailing guard serves t = n - 1.
template <class T, class TPos = T>
class TLinearInterpolator
{
public:
    static constexpr int32_t kLeadingGuards = 0;
    static constexpr int32_t kTrailingGuards = 1;

    static T Interpolate(const T* values, int32_t count, TPos t)
    {
        int32_t i = static_cast<int32_t>(t);
        if (i > count - 1)
            i = count - 1;
        const T f = t - TPos(i);
        return (values[i + 1] - values[i]) * f + values[i];
    }
};

// Piecewise cubic whose slope at each value is the harmonic mean of its two neighbouring differences, and 0
// where they change sign or one of them is 0: monotone data stays monotone, without overshoot, and extremes
// stay flat. One leading and two trailing guards stand in for the neighbours beyond the ends.
template <class T, class TPos = T>
class TConstrainedSplineInterpolator
{
public:
    static constexpr int32_t kLeadingGuards = 1;
    static constexpr int32_t kTrailingGuards = 2;

    static T Interpolate(const T* values, int32_t count, TPos t)
    {
        const T* storage = values - 1;  // storage index s = t + 1, past the leading guard
        const TPos s = t + TPos(1);
        int32_t j = static_cast<int32_t>(s);
        if (j > count)
            j = count;
        const T f = s - TPos(j);
        const T y0 = storage[j - 1], y1 = storage[j], y2 = storage[j + 1], y3 = storage[j + 2];
        const T twoThirds = T(2) / T(3);
        const T d = y2 - y1;
        const T p = (y3 - y2) * d;
        const T k2 = p > T(0) ? p * twoThirds / (y3 - y1) : T(0);
        const T q = (y1 - y0) * d;
        const T k1 = q > T(0) ? q * twoThirds / (y2 - y0) : T(0);
        const T e = d - k2 - T(2) * k1;
        const T g = (T(2) * k2 - d + k1) - e;
        const T h = d - T(3) * e - g;
        return ((g * f + T(3) * e) * f + h) * f + y1;
    }
};

template <class T, class TInterpolator>
class TLookupTable : public virtual Containers::ICount
{
public:
    using ValueType = T;
    using Interpolator = TInterpolator;
    static constexpr int32_t kLeadingGuards = TInterpolator::kLeadingGuards;
    static constexpr int32_t kTrailingGuards = TInterpolator::kTrailingGuards;
    static constexpr int32_t kGuards = kLeadingGuards + kTrailingGuards;
    // Larger counts would overflow the storage size.
    static constexpr int32_t kMaxCount = INT32_MAX - kGuards;

    TLookupTable() : m_storage(kGuards) { RefreshValues(); }

    // Storage for count values (zeros) and the guards; the range stays 0 until set.
    explicit TLookupTable(int32_t count) : m_count(Bound(count)), m_storage(m_count + kGuards) { RefreshValues(); }

    TLookupTable(const TLookupTable& other)
        : m_count(other.m_count), m_storage(other.m_storage), m_min(other.m_min), m_max(other.m_max),
          m_scale(other.m_scale)
    {
        RefreshValues();
    }

    TLookupTable& operator=(const TLookupTable& other)
    {
        if (this != &other)
        {
            m_count = other.m_count;
            m_storage = other.m_storage;
            m_min = other.m_min;
            m_max = other.m_max;
            m_scale = other.m_scale;
            RefreshValues();
        }
        return *this;
    }

    ~TLookupTable() override = default;

    int32_t GetCount() const override { return m_count; }

    // Resizes the storage (shrinking allowed); the first values survive, values gained are undefined until
    // written, guards are not touched. A negative count counts as 0.
    void SetCount(int32_t count) override
    {
        m_count = Bound(count);
        m_storage.SetSize(m_count + kGuards, true);
        RefreshValues();
        UpdateScale();
    }

    T GetMin() const { return m_min; }
    T GetMax() const { return m_max; }
    // Index steps per unit of position: (n - 1) / (max - min), kept while min and max are equal or NaN.
    T GetScale() const { return m_scale; }

    void SetMin(T min)
    {
        m_min = min;
        UpdateScale();
    }

    void SetMax(T max)
    {
        m_max = max;
        UpdateScale();
    }

    void SetRange(T min, T max)
    {
        m_min = min;
        m_max = max;
        UpdateScale();
    }

    // v[0]; owners write values through it and keep the guards with UpdateGuards.
    T* GetValues() { return m_values; }
    const T* GetValues() const { return m_values; }

    // The whole storage, guards included (kLeadingGuards entries before v[0]).
    const T* GetStorage() const { return m_storage.GetData(); }
    int32_t GetStorageSize() const { return m_storage.GetSize(); }

    // Copies the guards from the first and last value.
    void UpdateGuards()
    {
        if (m_count <= 0)
            return;
        for (int32_t i = 1; i <= kLeadingGuards; ++i)
            m_values[-i] = m_values[0];
        for (int32_t i = 0; i < kTrailingGuards; ++i)
            m_values[m_count + i] = m_values[m_count - 1];
    }

    // Sets the count and copies count native values from a block of any alignment, guards included.
    void LoadValues(const void* data, int32_t count)
    {
        SetCount(count);
        if (m_count > 0 && data)
        {
            std::memcpy(m_values, data, size_t(m_count) * sizeof(T));
            UpdateGuards();
        }
    }

    // Samples f (a callable or a function object with Evaluate) at the n positions; the trailing guards take
    // f(max).
    template <class TFunction>
    void Fill(const TFunction& f)
    {
        if (m_count <= 0)
            return;
        const double min = m_min, max = m_max;
        if (m_count == 1)
            m_values[0] = T(Call(f, min));
        else
            for (int32_t i = 0; i < m_count; ++i)
                m_values[i] = T(Call(f, min + i * (max - min) / (m_count - 1)));
        const T last = T(Call(f, max));
        for (int32_t i = 0; i < kTrailingGuards; ++i)
            m_values[m_count + i] = last;
        for (int32_t i = 1; i <= kLeadingGuards; ++i)
            m_values[-i] = m_values[0];
    }

    // The value at position x: NaN reads as min, x is clamped to [min, max]. An empty table gives 0.
    T Evaluate(T x) const
    {
        if (x != x)
            x = m_min;
        if (x > m_max)
            x = m_max;
        else if (x < m_min)
            x = m_min;
        return EvaluateAtIndex((x - m_min) * m_scale);
    }

    // The value at index position t (0 reads v[0], n - 1 reads v[n-1]). t is clamped to the values, NaN to 0, so
    // that no range or scale (a stale one, NaN or infinite ends from stored data) can lead outside the storage.
    T EvaluateAtIndex(T t) const
    {
        if (m_count <= 0)
            return T(0);
        const T last = T(m_count - 1);
        if (!(t >= T(0)))
            t = T(0);
        else if (t > last)
            t = last;
        return TInterpolator::Interpolate(m_values, m_count, t);
    }

private:
    static int32_t Bound(int32_t count) { return count < 0 ? 0 : (count > kMaxCount ? kMaxCount : count); }

    template <class TFunction>
    static double Call(const TFunction& f, double x)
    {
        if constexpr (requires { f.Evaluate(x); })
            return f.Evaluate(x);
        else
            return f(x);
    }

    void RefreshValues() { m_values = m_storage.GetData() ? m_storage.GetData() + kLeadingGuards : nullptr; }

    void UpdateScale()
    {
        if (m_min < m_max || m_min > m_max)
            m_scale = T(m_count - 1) / (m_max - m_min);
    }

    [[no_unique_address]] TInterpolator m_interpolator;
    int32_t m_count = 0;
    TDynamicVector<T, CStepGrowthStrategy, TMemoryCopier<T>> m_storage;
    T* m_values = nullptr;
    T m_min = 0;
    T m_max = 0;
    T m_scale = 0;
};

}  // namespace Tarsk::Core
