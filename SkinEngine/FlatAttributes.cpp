/*
 * Keeps the pairs in a vector of which only the first m_count entries are live; the rest are spare
 * slots whose strings are reused. Lookup, replacement and removal walk the live part and compare
 * names exactly, so case matters and the order of insertion is kept. The iterators hold a
 * reference to the set and an index, not a copy, so the set has to outlive them and should not
 * change during a walk.
 */
#include "SkinEngine/FlatAttributes.h"

#include <cstring>
#include <memory>

namespace Tarsk::AppEngine
{

namespace
{

// One class serves both names and values, so two iterators over the same set that are stepped
// together yield matching pairs.
class CFlatIterator : public virtual Containers::IConstValueIterator<const char*>
{
public:
    CFlatIterator(const CFlatAttributes& set, bool names) : m_set(set), m_names(names) {}
    bool IsDone() const override { return m_index >= m_set.GetCount(); }
    void Close() override { m_index = m_set.GetCount(); }
    bool First() override
    {
        m_index = 0;
        return !IsDone();
    }
    bool Next() override
    {
        if (!IsDone())
            ++m_index;
        return !IsDone();
    }
    const char* GetCurrent() const override
    {
        if (IsDone())
            return nullptr;
        // The pointer leads into the set's own string and is good only until that pair is changed
        // or the storage grows.
        return m_names ? m_set.NameAt(m_index).c_str() : m_set.ValueAt(m_index).c_str();
    }

private:
    const CFlatAttributes& m_set;
    bool m_names;
    size_t m_index = 0;
};

}  // namespace

const char* CFlatAttributes::GetValue(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (size_t i = 0; i < m_count; ++i)
    {
        if (strcmp(m_items[i].first.c_str(), name) == 0)
            return m_items[i].second.c_str();
    }
    return nullptr;
}

Containers::IConstValueIterator<const char*>* CFlatAttributes::CreateNamesIterator() const
{
    return new CFlatIterator(*this, true);
}

Containers::IConstValueIterator<const char*>* CFlatAttributes::CreateValuesIterator() const
{
    return new CFlatIterator(*this, false);
}

void CFlatAttributes::SetValue(const char* name, const char* value)
{
    if (name == nullptr || *name == '\0')
        return;
    // A null value is stored as an empty string, so that a null from GetValue keeps meaning that
    // the name is absent.
    if (value == nullptr)
        value = "";
    for (size_t i = 0; i < m_count; ++i)
    {
        if (strcmp(m_items[i].first.c_str(), name) == 0)
        {
            m_items[i].second.assign(value);
            return;
        }
    }
    AppendUnique(name, strlen(name), value, strlen(value));
}

void CFlatAttributes::AppendUnique(const char* name, size_t nameLength, const char* value, size_t valueLength)
{
    // The vector grows only when no spare slot is left. After five pairs and a Clear, the next
    // five appends reuse the old entries and their string capacity.
    if (m_count == m_items.size())
        m_items.emplace_back();
    m_items[m_count].first.assign(name, nameLength);
    m_items[m_count].second.assign(value, valueLength);
    ++m_count;
}

void CFlatAttributes::RemoveValue(const char* name)
{
    if (name == nullptr)
        return;
    for (size_t i = 0; i < m_count; ++i)
    {
        if (strcmp(m_items[i].first.c_str(), name) == 0)
        {
            // Keeps the order of the others; the removed pair's storage becomes spare.
            for (size_t k = i + 1; k < m_count; ++k)
                std::swap(m_items[k - 1], m_items[k]);
            // Removing a from a, b, c has left b, c, a in storage; the smaller count now hides a.
            --m_count;
            return;
        }
    }
}

void CFlatAttributes::Assign(const CFlatAttributes& other)
{
    // The count is reset before anything is copied, so a set passed to itself would end up empty.
    // Callers have to rule that out, as operator= and the other overload do.
    m_count = 0;
    for (size_t i = 0; i < other.m_count; ++i)
    {
        const auto& [name, value] = other.m_items[i];
        AppendUnique(name.data(), name.size(), value.data(), value.size());
    }
}

void CFlatAttributes::Assign(const Containers::IConstNamedAttributes& other)
{
    if (const auto* flat = dynamic_cast<const CFlatAttributes*>(&other))
    {
        if (flat != this)
            Assign(*flat);
        return;
    }
    m_count = 0;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(other.CreateNamesIterator());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> values(other.CreateValuesIterator());
    if (!names || !values)
        return;
    // SetValue is used here instead of AppendUnique because names from an unknown kind of set may
    // be empty or repeated; the last value of a repeated name stays.
    for (names->First(), values->First(); !names->IsDone() && !values->IsDone(); names->Next(), values->Next())
        SetValue(names->GetCurrent(), values->GetCurrent());
}

}  // namespace Tarsk::AppEngine
