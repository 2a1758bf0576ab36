#pragma once
// The attribute set of one element: a few name/value pairs in document order, found by a linear walk.
// Elements carry a handful of attributes, and a document has tens of thousands of elements: this set
// costs no hashing and, once grown, no allocation when it is cleared and filled again.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/NamedAttributes.h"

namespace Tarsk::AppEngine
{

class CFlatAttributes : public virtual Containers::INamedAttributes
{
public:
    CFlatAttributes() = default;
    explicit CFlatAttributes(const Containers::IConstNamedAttributes& other) { Assign(other); }
    CFlatAttributes(const CFlatAttributes& other) : IConstNamedAttributes(), INamedAttributes() { Assign(other); }
    CFlatAttributes& operator=(const CFlatAttributes& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    ~CFlatAttributes() override = default;

    const char* GetValue(const char* name) const override;
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override;
    Containers::IConstValueIterator<const char*>* CreateValuesIterator() const override;
    void SetValue(const char* name, const char* value) override;
    void RemoveValue(const char* name) override;
    // Keeps the storage for the next filling.
    void Clear() override { m_count = 0; }

    // Replaces the content by the other set's pairs.
    void Assign(const Containers::IConstNamedAttributes& other);
    void Assign(const CFlatAttributes& other);
    // Appends a pair whose name the caller knows to be new and not empty.
    void AppendUnique(const char* name, size_t nameLength, const char* value, size_t valueLength);
    // The storage of the next pair, to be filled in place and then kept with CommitSlot; its strings
    // keep the capacity of earlier fillings.
    std::pair<std::string, std::string>& NextSlot()
    {
        if (m_count == m_items.size())
            m_items.emplace_back();
        return m_items[m_count];
    }
    void CommitSlot() { ++m_count; }

    // The value of the name given by its first length chars; null when absent.
    const std::string* Find(const char* name, size_t length) const
    {
        for (size_t i = 0; i < m_count; ++i)
        {
            const std::string& candidate = m_items[i].first;
            if (candidate.size() == length && candidate.compare(0, length, name, length) == 0)
                return &m_items[i].second;
        }
        return nullptr;
    }

    size_t GetCount() const { return m_count; }
    const std::string& NameAt(size_t index) const { return m_items[index].first; }
    const std::string& ValueAt(size_t index) const { return m_items[index].second; }
    void SetValueAt(size_t index, const std::string& value) { m_items[index].second = value; }

private:
    // Entries from m_count on are spare storage.
    std::vector<std::pair<std::string, std::string>> m_items;
    size_t m_count = 0;
};

}  // namespace Tarsk::AppEngine
