#pragma once
// A named tree of items for menus: each folder has a name, sub-folders and items. The presets keep one
// tree per list, whose items are positions in that list.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/CharString.h"
#include "core/Vector.h"

namespace Tarsk::Containers
{

template <class T>
class IFolder
{
public:
    // "" when the folder has no name.
    virtual const char* GetName() const = 0;
    virtual const IConstVector<T>& GetItems() const = 0;
    virtual const IConstVector<IFolder<T>>& GetSubFolders() const = 0;
    virtual ~IFolder() = default;
};

// Elements kept by value in a standard vector, seen as a vector of their interface. Indexes are trusted.
template <class TElement, class TInterface = TElement>
class TStdVectorAdapter : public virtual IVector<TInterface>
{
public:
    int32_t GetCount() const override { return static_cast<int32_t>(m_elements.size()); }
    const TInterface& Get(int32_t index) const override { return m_elements[static_cast<size_t>(index)]; }
    TInterface& Get(int32_t index) override { return m_elements[static_cast<size_t>(index)]; }

    std::vector<TElement>& GetElements() { return m_elements; }
    const std::vector<TElement>& GetElements() const { return m_elements; }

private:
    std::vector<TElement> m_elements;
};

// A folder that owns its sub-folders by value. The tree is filled by its owner and then only read; a
// reference to a sub-folder is valid until the next sub-folder is added to the same parent.
template <class T, class TItem = T>
class Folder : public virtual IFolder<T>
{
public:
    explicit Folder(const char* name = "") : m_name(name) {}
    Folder(const Folder& other) = default;
    Folder(Folder&& other) noexcept = default;
    Folder& operator=(const Folder& other) = default;
    Folder& operator=(Folder&& other) noexcept = default;
    ~Folder() override = default;

    const char* GetName() const override { return m_name.GetCString(); }
    const IConstVector<T>& GetItems() const override { return m_items; }
    const IConstVector<IFolder<T>>& GetSubFolders() const override { return m_subFolders; }

    // A new empty sub-folder at the end.
    Folder& AddSubFolder(const char* name)
    {
        m_subFolders.GetElements().emplace_back(name);
        return m_subFolders.GetElements().back();
    }
    void AddItem(const TItem& item) { m_items.GetElements().push_back(item); }

    // Empties sub-folders and items; the name stays.
    void Clear()
    {
        m_subFolders.GetElements().clear();
        m_items.GetElements().clear();
    }

    // Concrete access for the owner.
    int32_t GetSubFoldersCount() const { return m_subFolders.GetCount(); }
    const Folder& GetSubFolder(int32_t index) const
    {
        return m_subFolders.GetElements()[static_cast<size_t>(index)];
    }

private:
    Core::CCharString m_name;
    TStdVectorAdapter<Folder, IFolder<T>> m_subFolders;
    TStdVectorAdapter<TItem, T> m_items;
};

}  // namespace Tarsk::Containers
