#pragma once
// Dictionaries of dynamic objects by name, with events when entries come and go.

#include <cstdint>

#include <boost/unordered_map.hpp>

#include "core/DynamicObject.h"
#include "core/EventProvider.h"
#include "core/Iterator.h"
#include "core/Ownership.h"
#include "core/StringHash.h"

namespace Tarsk::Runtime
{

class IConstDynamicObjectsDictionary
{
public:
    // The argument of the added and removed events.
    struct Entry
    {
        const char* name;
        IDynamicObject* object;
    };
    using IEntryEventProvider = Core::TIArgEventProvider<Entry&>;

    // Null for a null or unknown name.
    virtual IDynamicObject* Find(const char* name) const = 0;
    // New iterators, owned and freed by the caller.
    virtual Containers::IIterator<IDynamicObject>* CreateIterator() const = 0;
    virtual Containers::IConstIterator<IDynamicObject>* CreateConstIterator() const = 0;
    // The names are the dictionary's texts.
    virtual Containers::IConstValueIterator<const char*>* CreateNamesIterator() const = 0;
    // Notified after an entry was added (it can already be found).
    virtual IEntryEventProvider* GetAddedEventProvider() const = 0;
    // Notified before an entry leaves (it can still be found, its object is alive).
    virtual IEntryEventProvider* GetRemovedEventProvider() const = 0;
    virtual ~IConstDynamicObjectsDictionary() {}
};

class IDynamicObjectsDictionary : public virtual IConstDynamicObjectsDictionary
{
public:
    virtual void RemoveAll() = 0;
    // False for a name already present (or a null object); the refused object is destroyed when owned.
    // A null name is stored as the empty name.
    virtual bool Add(const char* name, IDynamicObject* object, bool owned) = 0;
    // Nothing for a null or unknown name; an owned object is destroyed.
    virtual void Remove(const char* name) = 0;
};

// Used on one thread at a time; listeners run synchronously on the thread that changes the dictionary.
// An owned object is destroyed exactly when its entry leaves by Remove, RemoveAll or the dictionary's
// destruction, never by Detach.
class CDynamicObjectsDictionary : public virtual IDynamicObjectsDictionary
{
public:
    CDynamicObjectsDictionary();
    ~CDynamicObjectsDictionary() override;

    CDynamicObjectsDictionary(const CDynamicObjectsDictionary&) = delete;
    CDynamicObjectsDictionary& operator=(const CDynamicObjectsDictionary&) = delete;

    IDynamicObject* Find(const char* name) const override;
    Containers::IIterator<IDynamicObject>* CreateIterator() const override;
    Containers::IConstIterator<IDynamicObject>* CreateConstIterator() const override;
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override;
    IEntryEventProvider* GetAddedEventProvider() const override { return &m_Added; }
    IEntryEventProvider* GetRemovedEventProvider() const override { return &m_Removed; }

    void RemoveAll() override;
    bool Add(const char* name, IDynamicObject* object, bool owned) override;
    void Remove(const char* name) override;

    // Takes the entry out without destroying its object; owned tells whether the caller now owns it.
    // Null (owned untouched) for a null or unknown name.
    IDynamicObject* Detach(const char* name, bool& owned);

    int32_t GetCount() const { return static_cast<int32_t>(m_Entries.size()); }

    // Names and objects in the order of the iterators above, without allocating one: for walks that run
    // often (state chunks visit every value's metadata). Valid while the dictionary is not changed.
    class CCursor;

private:
    using CHolder = Core::TOwnership<IDynamicObject>;
    // Skin models add, find and remove thousands of identifiers at a time: hashed several bytes at a time.
    struct CNameHash
    {
        std::size_t operator()(const char* name) const;
    };
    using CMap = boost::unordered_map<const char*, CHolder*, CNameHash, CoreUtilities::CCharEquals>;

    // Notifies the removal of the entry of that key, then takes it out of the map; answers its holder
    // (null when a listener already took it out) for the caller to destroy or detach.
    CHolder* Extract(const char* name);

    CMap m_Entries;  // owns its key copies and holders
    uint64_t m_changes = 0;  // entries added or erased so far: tells whether a listener changed the map
    mutable Core::TArgEventProvider<Entry&> m_Added;
    mutable Core::TArgEventProvider<Entry&> m_Removed;
};

class CDynamicObjectsDictionary::CCursor
{
public:
    explicit CCursor(const CDynamicObjectsDictionary& dictionary)
        : m_current(dictionary.m_Entries.begin()), m_end(dictionary.m_Entries.end())
    {
    }

    bool IsDone() const { return m_current == m_end; }
    void Next() { ++m_current; }
    const char* GetName() const { return m_current->first; }
    IDynamicObject* GetObject() const { return m_current->second->Get(); }

private:
    CMap::const_iterator m_current;
    CMap::const_iterator m_end;
};

}  // namespace Tarsk::Runtime
