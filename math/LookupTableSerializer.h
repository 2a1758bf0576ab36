#pragma once
// Stored form of a lookup table: "min" and "max" (float or double, as the table's values), "valuesCount" and
// "values", the n values as one raw block of native values (guards are rebuilt on reading, never stored).
// Owners build the writer or reader on the stack for one nested write or read.

#include <cstdint>

#include "core/DataStream.h"
#include "core/MalformedDataReport.h"
#include "math/LookupTable.h"

namespace Tarsk::Serialization
{

namespace LookupTableDetail
{
inline bool WriteValue(IWriteDataStream& stream, const char* name, float value)
{
    return stream.WriteFloat(name, value);
}
inline bool WriteValue(IWriteDataStream& stream, const char* name, double value)
{
    return stream.WriteDouble(name, value);
}
inline bool ReadValue(const IReadDataStream& stream, const char* name, float& value)
{
    return stream.ReadFloat(name, value);
}
inline bool ReadValue(const IReadDataStream& stream, const char* name, double& value)
{
    return stream.ReadDouble(name, value);
}

}  // namespace LookupTableDetail

template <class TTable>
class TLookupTableSerializer : public virtual ISerialize
{
public:
    explicit TLookupTableSerializer(const TTable& table) : m_table(&table) {}

    bool Serialize(IWriteDataStream& stream) const override
    {
        using T = typename TTable::ValueType;
        const int32_t count = m_table->GetCount();
        bool ok = LookupTableDetail::WriteValue(stream, "min", m_table->GetMin());
        ok &= LookupTableDetail::WriteValue(stream, "max", m_table->GetMax());
        ok &= stream.WriteInt("valuesCount", count);
        ok &= stream.WriteData("values", count > 0 ? m_table->GetValues() : nullptr, uint64_t(count) * sizeof(T));
        return ok;
    }

private:
    const TTable* m_table;
};

// Absent "min", "max" or "valuesCount" read as 0 on a complete stream and stay on an incremental one. The
// values are taken only from a block that holds exactly valuesCount values. A negative count, a block of
// another length or, without a block, a count above the table's own is refused: count and values stay, and
// the read reports false. A count is taken only with the values it counts, so that a table never grows beyond
// what the document holds (a stored count alone would have it allocate entries out of nothing).
template <class TTable>
class TLookupTableDeSerializer : public virtual IDeSerialize
{
public:
    explicit TLookupTableDeSerializer(TTable& table) : m_table(&table) {}

    bool DeSerialize(const IReadDataStream& stream) override
    {
        using T = typename TTable::ValueType;
        const bool incremental = stream.IsIncremental();

        T min = m_table->GetMin();
        const bool minRead = LookupTableDetail::ReadValue(stream, "min", min);
        if (!minRead && !incremental)
            min = T(0);
        m_table->SetMin(min);

        T max = m_table->GetMax();
        const bool maxRead = LookupTableDetail::ReadValue(stream, "max", max);
        if (!maxRead && !incremental)
            max = T(0);
        m_table->SetMax(max);

        int32_t count = m_table->GetCount();
        if (!stream.ReadInt("valuesCount", count) && !incremental)
            count = 0;

        void* block = nullptr;
        int32_t length = 0;
        const bool valuesRead = stream.ReadData("values", block, length);

        bool valid = count >= 0;
        if (valid && valuesRead)
        {
            valid = int64_t(length) == int64_t(count) * int64_t(sizeof(T));
            if (valid)
                m_table->LoadValues(block, count);
        }
        else if (valid)
        {
            valid = count <= m_table->GetCount();
            if (valid)
                m_table->SetCount(count);
            else
                ReportMalformedData(DeclaredCountText("A lookup table", count, 0));
        }
        delete[] static_cast<uint8_t*>(block);

        if (!valid)
            return false;
        if (valuesRead && minRead && maxRead)
            return true;
        return incremental;
    }

private:
    TTable* m_table;
};

}  // namespace Tarsk::Serialization
