#include "core/Dictionary.h"

#include <cstring>
#include <functional>
#include <string_view>

#include "core/CharString.h"
#include "core/TextCopy.h"

namespace Tarsk::Runtime
{

std::size_t CDynamicObjectsDictionary::CNameHash::operator()(const char* name) const
{
    return std::hash<std::string_view>()(std::string_view(name ? name : ""));
}

CDynamicObjectsDictionary::CDynamicObjectsDictionary() : m_Entries(16) {}

CDynamicObjectsDictionary::~CDynamicObjectsDictionary()
{
    RemoveAll();
}

IDynamicObject* CDynamicObjectsDictionary::Find(const char* name) const
{
    if (!name)
        return nullptr;
    auto it = m_Entries.find(name);
    return it != m_Entries.end() ? it->second->Get() : nullptr;
}

Containers::IIterator<IDynamicObject>* CDynamicObjectsDictionary::CreateIterator() const
{
    return new Containers::TStdIterator<CMap, IDynamicObject>(m_Entries);
}

Containers::IConstIterator<IDynamicObject>* CDynamicObjectsDictionary::CreateConstIterator() const
{
    return new Containers::TStdConstIterator<CMap, IDynamicObject>(m_Entries);
}

Containers::IConstValueIterator<const char*>* CDynamicObjectsDictionary::CreateNamesIterator() const
{
    return new Containers::TStdConstValueIterator<CMap, const char*>(m_Entries);
}

bool CDynamicObjectsDictionary::Add(const char* name, IDynamicObject* object, bool owned)
{
    // The holder first: a refused owned object is destroyed with it.
    CHolder* holder = new CHolder(object, owned);
    if (!name)
        name = "";
    if (!object)
    {
        delete holder;
        return false;
    }
    // One lookup: the copy is made first and given back when the name is taken.
    char* key = CoreUtilities::CopyText(name);
    if (!m_Entries.emplace(key, holder).second)
    {
        delete[] key;
        delete holder;
        return false;
    }
    ++m_changes;
    Entry entry{key, object};
    m_Added.Notify(entry);
    return true;
}

CDynamicObjectsDictionary::CHolder* CDynamicObjectsDictionary::Extract(const char* name)
{
    auto it = m_Entries.find(name);
    if (it == m_Entries.end())
        return nullptr;
    CHolder* holder = it->second;
    Entry entry{it->first, holder->Get()};
    const uint64_t changes = m_changes;
    m_Removed.Notify(entry);

    // Listeners may have changed the dictionary: then look again, and only for this very entry.
    if (m_changes != changes)
    {
        it = m_Entries.find(name);
        if (it == m_Entries.end() || it->second != holder)
            return nullptr;
    }
    const char* key = it->first;
    m_Entries.erase(it);
    ++m_changes;
    delete[] key;
    return holder;
}

void CDynamicObjectsDictionary::Remove(const char* name)
{
    if (!name)
        return;
    // A private copy: the name may be the entry's own key, freed on the way.
    const Core::CCharString key(name);
    delete Extract(key.GetCString());
}

IDynamicObject* CDynamicObjectsDictionary::Detach(const char* name, bool& owned)
{
    if (!name)
        return nullptr;
    const Core::CCharString key(name);
    auto it = m_Entries.find(key.GetCString());
    if (it == m_Entries.end())
        return nullptr;
    const bool wasOwned = it->second->IsOwned();
    CHolder* holder = Extract(key.GetCString());
    if (!holder)
        return nullptr;
    owned = wasOwned;
    IDynamicObject* object = holder->Detach();
    delete holder;
    return object;
}

void CDynamicObjectsDictionary::RemoveAll()
{
    // One entry at a time, so that listeners never find an entry whose object is already destroyed.
    while (!m_Entries.empty())
    {
        const Core::CCharString key(m_Entries.begin()->first);
        delete Extract(key.GetCString());
    }
}

}  // namespace Tarsk::Runtime
