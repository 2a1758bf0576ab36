#pragma once
// Iterators that walk several iterators one after the other, as one walk: the names of combined stores.

#include <cstddef>
#include <vector>

#include "core/Iterator.h"

namespace Tarsk::Containers
{

// Owns its parts. First stands on the first item of the first part that has items; moving past a part's
// last item goes to the first item of the next part that has items; the walk is done after the last part.
template <class T>
class TConstValueIteratorStdMux : public virtual IConstValueIterator<T>
{
public:
    TConstValueIteratorStdMux() = default;
    ~TConstValueIteratorStdMux() override
    {
        for (IConstValueIterator<T>* part : m_parts)
            delete part;
    }

    TConstValueIteratorStdMux(const TConstValueIteratorStdMux&) = delete;
    TConstValueIteratorStdMux& operator=(const TConstValueIteratorStdMux&) = delete;

    // Takes the part as owned; null is ignored. Parts are added before the walk starts.
    void AddIterator(IConstValueIterator<T>* part)
    {
        if (part)
            m_parts.push_back(part);
        m_current = m_parts.size();
    }
    size_t GetPartsCount() const { return m_parts.size(); }

    bool IsDone() const override { return m_current >= m_parts.size(); }
    void Close() override { m_current = m_parts.size(); }
    bool First() override { return StartAt(0); }
    bool Next() override
    {
        if (IsDone())
            return false;
        if (m_parts[m_current]->Next())
            return true;
        return StartAt(m_current + 1);
    }
    T GetCurrent() const override { return m_parts[m_current]->GetCurrent(); }

private:
    bool StartAt(size_t index)
    {
        for (m_current = index; m_current < m_parts.size(); ++m_current)
        {
            if (m_parts[m_current]->First())
                return true;
        }
        return false;
    }

    std::vector<IConstValueIterator<T>*> m_parts;
    size_t m_current = 0;  // the part that holds the current item; the parts count once done
};

// The walk over two iterators, the first and then the second (either may be null).
template <class T>
class TConstValueIteratorMux : public TConstValueIteratorStdMux<T>
{
public:
    TConstValueIteratorMux(IConstValueIterator<T>* first, IConstValueIterator<T>* second)
    {
        this->AddIterator(first);
        this->AddIterator(second);
    }
};

}  // namespace Tarsk::Containers
