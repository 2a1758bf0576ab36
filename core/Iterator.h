#pragma once
// The iteration protocol: is-done, close, first, next, current; there is no reset. Iterators are created by
// their container and freed by the caller; they must not outlive the container nor be used across a change
// of it. A new iterator has no current item until First.

#include <utility>

namespace Tarsk::Containers
{

// Items handed out by pointer, read-only.
template <class T>
class IConstIterator
{
public:
    virtual bool IsDone() const = 0;
    // Ends the walk: no item is current afterwards.
    virtual void Close() = 0;
    // Each reports whether an item is current; a finished walk stays finished.
    virtual bool First() = 0;
    virtual bool Next() = 0;
    // Only while an item is current.
    virtual const T* GetCurrent() const = 0;
    virtual ~IConstIterator() {}
};

template <class T>
class IIterator : public virtual IConstIterator<T>
{
public:
    using IConstIterator<T>::GetCurrent;
    virtual T* GetCurrent() = 0;
};

// A walk that can also start at the last item and step back; stepping before the first item ends it.
template <class T>
class I2WaysIterator : public virtual IIterator<T>
{
public:
    virtual bool Last() = 0;
    virtual bool Previous() = 0;
};

// The same protocol with items handed out by value (for example texts).
template <class T>
class IConstValueIterator
{
public:
    virtual bool IsDone() const = 0;
    virtual void Close() = 0;
    virtual bool First() = 0;
    virtual bool Next() = 0;
    virtual T GetCurrent() const = 0;
    virtual ~IConstValueIterator() {}
};

// Access policies of the hash-map adapters.

// The object of the holder (TOwnership pointer) stored as an entry's value.
struct TStdPairSecondHolderAccess
{
    template <class TPair>
    static auto Get(const TPair& entry)
    {
        return entry.second->Get();
    }
};

// An entry's key.
struct TStdPairFirstValueAccess
{
    template <class TPair>
    static auto Get(const TPair& entry)
    {
        return entry.first;
    }
};

// Walk over a hash map, referenced and not copied.
template <class TMap>
class TStdMapWalk
{
public:
    explicit TStdMapWalk(const TMap& map) : m_map(map), m_it(map.end()) {}

    bool IsDone() const { return m_it == m_map.end(); }
    void Close() { m_it = m_map.end(); }
    bool First()
    {
        m_it = m_map.begin();
        return !IsDone();
    }
    bool Next()
    {
        if (m_it != m_map.end())
            ++m_it;
        return !IsDone();
    }
    const typename TMap::value_type& Current() const { return *m_it; }

private:
    const TMap& m_map;
    typename TMap::const_iterator m_it;
};

template <class TMap, class T, class TAccess = TStdPairSecondHolderAccess>
class TStdConstIterator : public virtual IConstIterator<T>
{
public:
    explicit TStdConstIterator(const TMap& map) : m_walk(map) {}

    bool IsDone() const override { return m_walk.IsDone(); }
    void Close() override { m_walk.Close(); }
    bool First() override { return m_walk.First(); }
    bool Next() override { return m_walk.Next(); }
    const T* GetCurrent() const override { return TAccess::Get(m_walk.Current()); }

private:
    TStdMapWalk<TMap> m_walk;
};

// Hands out writable items: the map holds pointers to them, so it is itself only read.
template <class TMap, class T, class TAccess = TStdPairSecondHolderAccess>
class TStdIterator : public virtual IIterator<T>
{
public:
    explicit TStdIterator(const TMap& map) : m_walk(map) {}

    bool IsDone() const override { return m_walk.IsDone(); }
    void Close() override { m_walk.Close(); }
    bool First() override { return m_walk.First(); }
    bool Next() override { return m_walk.Next(); }
    const T* GetCurrent() const override { return TAccess::Get(m_walk.Current()); }
    T* GetCurrent() override { return TAccess::Get(m_walk.Current()); }

private:
    TStdMapWalk<TMap> m_walk;
};

template <class TMap, class T, class TAccess = TStdPairFirstValueAccess>
class TStdConstValueIterator : public virtual IConstValueIterator<T>
{
public:
    explicit TStdConstValueIterator(const TMap& map) : m_walk(map) {}

    bool IsDone() const override { return m_walk.IsDone(); }
    void Close() override { m_walk.Close(); }
    bool First() override { return m_walk.First(); }
    bool Next() override { return m_walk.Next(); }
    T GetCurrent() const override { return TAccess::Get(m_walk.Current()); }

private:
    TStdMapWalk<TMap> m_walk;
};

}  // namespace Tarsk::Containers
