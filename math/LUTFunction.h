#pragma once
// Lookup tables seen as curves:
//  - TLUTFunction: a table as a function object ("table" nested in its stored form);
//  - TCircularLUTFunction: a table used as a ring buffer that its owner writes directly, with a read offset and
//    a window of valid entries (an oscilloscope-like waveform display);
//  - TDeprecatedCircularLUTFunction: a periodic float spline table with a phase offset, kept for old data.
// Evaluation is constant-time and allocation-free. Stored indexes are not corrected on reading, but evaluation
// keeps every read inside the table whatever they hold.

#include <cstdint>
#include <type_traits>

#include "core/DataStream.h"
#include "core/Vector.h"
#include "math/Function.h"
#include "math/LookupTable.h"
#include "math/LookupTableSerializer.h"

namespace Tarsk::Runtime
{
class CObjectsFactory;
}

namespace Tarsk::Math
{

using FloatNearestTable = Core::TLookupTable<float, Core::TNearestInterpolator<float, float>>;
using FloatLinearTable = Core::TLookupTable<float, Core::TLinearInterpolator<float, float>>;
using FloatSplineTable = Core::TLookupTable<float, Core::TConstrainedSplineInterpolator<float, float>>;
using DoubleNearestTable = Core::TLookupTable<double, Core::TNearestInterpolator<double, double>>;
using DoubleLinearTable = Core::TLookupTable<double, Core::TLinearInterpolator<double, double>>;
using DoubleSplineTable = Core::TLookupTable<double, Core::TConstrainedSplineInterpolator<double, double>>;

// Class ids by table type. Only the combinations that exist have an id; the others do not compile.
template <class TTable>
struct TLUTFunctionIds;

template <>
struct TLUTFunctionIds<FloatNearestTable>
{
    static constexpr const char* kFunction = "{231C870E-FE12-41c6-8C0D-922CA68AD4F4}";
    static constexpr const char* kCircular = "{C33C6CF6-09E7-47A3-BDEA-D6859969022E}";
};

template <>
struct TLUTFunctionIds<FloatLinearTable>
{
    static constexpr const char* kFunction = "{1AB22102-22F5-45b9-BDAF-54B85C61968F}";
    static constexpr const char* kCircular = "{1591F27D-516A-4D26-806D-BCAF5444EE31}";
};

template <>
struct TLUTFunctionIds<FloatSplineTable>
{
    static constexpr const char* kFunction = "{CBE364D9-829B-4dd4-91B0-69DE39D28923}";
    static constexpr const char* kCircular = "{AAC13163-0B6E-4a60-A1BE-257878A0B336}";
    static constexpr const char* kDeprecatedCircular = "{C2D27847-1FD3-461e-9E92-922EAE3D07E2}";
};

template <>
struct TLUTFunctionIds<DoubleNearestTable>
{
    static constexpr const char* kFunction = "{D568469B-FBD0-41d4-AAF7-B66CA0F5B62A}";
};

template <>
struct TLUTFunctionIds<DoubleLinearTable>
{
    static constexpr const char* kFunction = "{0DC93898-2AE9-4dea-B435-A1E7D2862B8E}";
};

template <>
struct TLUTFunctionIds<DoubleSplineTable>
{
    static constexpr const char* kFunction = "{629B2D7F-DC01-4b8f-807A-404F3C396155}";
    static constexpr const char* kCircular = "{F659F5AF-E3E2-455d-82B7-F07A47473B31}";
};

template <class TTable>
class TLUTFunction : public virtual IFunction
{
public:
    using Table = TTable;
    using ValueType = typename TTable::ValueType;
    static constexpr const char* kTypeId = TLUTFunctionIds<TTable>::kFunction;

    TLUTFunction() = default;
    TLUTFunction(const TLUTFunction& other) : TLUTFunction() { m_table = other.m_table; }
    TLUTFunction& operator=(const TLUTFunction& other)
    {
        m_table = other.m_table;
        return *this;
    }

    // "table": the nested table.
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        const Serialization::TLookupTableSerializer<TTable> writer(m_table);
        return stream.WriteObject("table", writer);
    }

    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x) const override { return double(m_table.Evaluate(ValueType(x))); }
    IFunction* Clone() const override { return new TLUTFunction(*this); }

    // The nested table's read; false without "table", incremental stream or not.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        Serialization::TLookupTableDeSerializer<TTable> reader(m_table);
        return stream.ReadObject("table", reader);
    }

    TTable& GetTable() { return m_table; }
    const TTable& GetTable() const { return m_table; }

private:
    TTable m_table;
};

// The owner writes entry currentIndex through GetTable().GetValues(), then advances currentIndex and wraps it at
// count. Position min reads ring index offset; the ring wraps after count - 1 index steps, so that position max
// reads the same entry as min. Positions outside the window [currentIndex, limit) (or its complement when limit
// is below currentIndex) read the entry at currentIndex; limit == currentIndex makes every position valid.
template <class TTable>
class TCircularLUTFunction : public virtual IFunction, public virtual Containers::ICount
{
public:
    using Table = TTable;
    using ValueType = typename TTable::ValueType;
    static constexpr const char* kTypeId = TLUTFunctionIds<TTable>::kCircular;

    TCircularLUTFunction() = default;
    TCircularLUTFunction(const TCircularLUTFunction& other)
        : TCircularLUTFunction()
    {
        *this = other;
    }
    TCircularLUTFunction& operator=(const TCircularLUTFunction& other)
    {
        m_function = other.m_function;
        m_offset = other.m_offset;
        m_currentIndex = other.m_currentIndex;
        m_count = other.m_count;
        m_limit = other.m_limit;
        return *this;
    }

    // "function" (holding "table"), then "offset", "currentIndex", "count" and "limit".
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        bool ok = stream.WriteObject("function", m_function);
        ok &= stream.WriteInt("offset", m_offset);
        ok &= stream.WriteInt("currentIndex", m_currentIndex);
        ok &= stream.WriteInt("count", m_count);
        ok &= stream.WriteInt("limit", m_limit);
        return ok;
    }

    const char* GetTypeId() const override { return kTypeId; }

    double Evaluate(double x) const override
    {
        using T = ValueType;
        const TTable& table = m_function.GetTable();
        const T min = table.GetMin(), max = table.GetMax();
        T v = T(x);
        if (v != v)
            v = min;
        if (v > max)
            v = max;
        else if (v < min)
            v = min;
        T pos = T(m_offset) + (v - min) * table.GetScale();
        const T last = T(int64_t(m_count) - 1);
        if (pos >= last)
            pos -= last;
        if (m_limit != m_currentIndex)
        {
            const T current = T(m_currentIndex), limit = T(m_limit);
            const bool valid = m_currentIndex < m_limit ? (pos >= current && pos < limit)
                                                        : (pos < limit || pos >= current);
            if (!valid)
                return double(ValueAt(m_currentIndex));
        }
        return double(table.EvaluateAtIndex(pos));
    }

    IFunction* Clone() const override { return new TCircularLUTFunction(*this); }

    // Each value is read straight into its field and stays when missing; "count" does not resize the table
    // (the table's own "valuesCount" does). True when all five reads succeed, else the stream's incremental flag.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        bool ok = stream.ReadObject("function", m_function);
        ok &= stream.ReadInt("offset", m_offset);
        ok &= stream.ReadInt("currentIndex", m_currentIndex);
        ok &= stream.ReadInt("count", m_count);
        ok &= stream.ReadInt("limit", m_limit);
        return ok || stream.IsIncremental();
    }

    int32_t GetCount() const override { return m_count; }

    // Sizes the ring and its table alike.
    void SetCount(int32_t count) override
    {
        m_count = count;
        m_function.GetTable().SetCount(count);
    }

    TTable& GetTable() { return m_function.GetTable(); }
    const TTable& GetTable() const { return m_function.GetTable(); }

    int32_t GetOffset() const { return m_offset; }
    void SetOffset(int32_t offset) { m_offset = offset; }
    int32_t GetCurrentIndex() const { return m_currentIndex; }
    void SetCurrentIndex(int32_t index) { m_currentIndex = index; }
    int32_t GetLimit() const { return m_limit; }
    void SetLimit(int32_t limit) { m_limit = limit; }

private:
    // The raw entry at a ring index; an index outside the table (from stored data) reads the nearest end.
    ValueType ValueAt(int32_t index) const
    {
        const TTable& table = m_function.GetTable();
        const int32_t n = table.GetCount();
        if (n <= 0)
            return ValueType(0);
        if (index < 0)
            index = 0;
        else if (index > n - 1)
            index = n - 1;
        return table.GetValues()[index];
    }

    TLUTFunction<TTable> m_function;
    int32_t m_offset = 0;
    int32_t m_currentIndex = 0;
    int32_t m_count = 0;
    int32_t m_limit = 0;
};

// A periodic curve over [min, max]: the argument is shifted by offsetValue and wrapped once by the period when
// it passes max (nothing is added below min).
template <class TTable>
class TDeprecatedCircularLUTFunction : public TLUTFunction<TTable>
{
    static_assert(std::is_same_v<TTable, FloatSplineTable>, "only float spline tables have this form");

public:
    static constexpr const char* kTypeId = TLUTFunctionIds<TTable>::kDeprecatedCircular;

    TDeprecatedCircularLUTFunction() = default;
    TDeprecatedCircularLUTFunction(const TDeprecatedCircularLUTFunction& other)
        : TDeprecatedCircularLUTFunction()
    {
        *this = other;
    }
    TDeprecatedCircularLUTFunction& operator=(const TDeprecatedCircularLUTFunction& other)
    {
        TLUTFunction<TTable>::operator=(other);
        m_offsetValue = other.m_offsetValue;
        return *this;
    }

    // "table", then "offsetValue".
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        const Serialization::TLookupTableSerializer<TTable> writer(this->GetTable());
        bool ok = stream.WriteObject("table", writer);
        ok &= stream.WriteFloat("offsetValue", m_offsetValue);
        return ok;
    }

    const char* GetTypeId() const override { return kTypeId; }

    double Evaluate(double x) const override
    {
        const TTable& table = this->GetTable();
        float v = float(x) + m_offsetValue;
        if (v > table.GetMax())
            v = v - table.GetMax() + table.GetMin();
        return double(table.Evaluate(v));
    }

    IFunction* Clone() const override { return new TDeprecatedCircularLUTFunction(*this); }

    // Both values are needed: false when either is missing, incremental stream or not; a missing offset stays.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        Serialization::TLookupTableDeSerializer<TTable> reader(this->GetTable());
        bool ok = stream.ReadObject("table", reader);
        ok &= stream.ReadFloat("offsetValue", m_offsetValue);
        return ok;
    }

    float GetOffsetValue() const { return m_offsetValue; }
    void SetOffsetValue(float offset) { m_offsetValue = offset; }

private:
    float m_offsetValue = 0;
};

// The eleven classes, compiled once in the library (the unit that also registers them).
extern template class TLUTFunction<FloatNearestTable>;
extern template class TLUTFunction<FloatLinearTable>;
extern template class TLUTFunction<FloatSplineTable>;
extern template class TCircularLUTFunction<FloatNearestTable>;
extern template class TCircularLUTFunction<FloatLinearTable>;
extern template class TCircularLUTFunction<FloatSplineTable>;
extern template class TDeprecatedCircularLUTFunction<FloatSplineTable>;
extern template class TLUTFunction<DoubleNearestTable>;
extern template class TLUTFunction<DoubleLinearTable>;
extern template class TLUTFunction<DoubleSplineTable>;
extern template class TCircularLUTFunction<DoubleSplineTable>;

// Registers the eleven classes under (class id, IFunction id), in the order above; a pair already present keeps
// its first factory. True when every pair is registered afterwards. Also runs at load in any program that uses
// one of the classes.
bool RegisterLUTFunctionTypes(Runtime::CObjectsFactory& registry);
bool RegisterLUTFunctionTypes();

}  // namespace Tarsk::Math
