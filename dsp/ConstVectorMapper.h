#pragma once
// A read-only vector whose entries each name a place in another read-only vector: composites show the
// descriptors of their sub-filters (or their own copies) through it, so a renamed descriptor shows its
// new name everywhere.

#include <cstdint>

#include "core/DynamicVector.h"
#include "core/Vector.h"

namespace Tarsk
{
namespace Containers
{

template <class T>
class TConstVectorMapper : public virtual IConstVector<T>
{
public:
    struct CEntry
    {
        const IConstVector<T>* list = nullptr;
        int32_t index = 0;
    };

    TConstVectorMapper() = default;
    TConstVectorMapper(const TConstVectorMapper& other) : IConstCount(), IConstVector<T>(), m_entries(other.m_entries) {}
    TConstVectorMapper& operator=(const TConstVectorMapper& other)
    {
        m_entries = other.m_entries;
        return *this;
    }
    ~TConstVectorMapper() override = default;

    int32_t GetCount() const override { return m_entries.m_size; }
    // The entry must have been filled; indexes are trusted.
    const T& Get(int32_t index) const override
    {
        const CEntry& entry = m_entries.m_data[index];
        return entry.list->Get(entry.index);
    }

    // Grows to exactly the count, keeping the entries; new entries are {null, 0}.
    void SetCount(int32_t count)
    {
        const int32_t before = m_entries.m_size;
        m_entries.SetSize(count, false);
        for (int32_t i = before; i < m_entries.m_size; ++i)
            m_entries.m_data[i] = CEntry();
    }
    // Appends an entry and answers its index.
    int32_t Append(const IConstVector<T>* list, int32_t index)
    {
        const int32_t position = m_entries.m_size;
        SetCount(position + 1);
        m_entries.m_data[position].list = list;
        m_entries.m_data[position].index = index;
        return position;
    }
    const CEntry& GetEntry(int32_t index) const { return m_entries.m_data[index]; }
    void SetList(int32_t index, const IConstVector<T>* list) { m_entries.m_data[index].list = list; }

private:
    Core::TDynamicVector<CEntry, Core::CStepGrowthStrategy, Core::TMemoryCopier<CEntry>> m_entries;
};

}  // namespace Containers
}  // namespace Tarsk
