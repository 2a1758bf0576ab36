#pragma once

#include <utility>

namespace Tarsk::Core
{

// Holds one T by value. Named first among a class's bases, it builds its T before the other bases
// and destroys it after them (a document that the other bases work on, for instance). The tag
// tells several holders of one type apart.
template <class T, int Tag = 0>
class THolder
{
public:
    template <class... TArgs>
    explicit THolder(TArgs&&... args) : m_held(std::forward<TArgs>(args)...)
    {
    }
    virtual ~THolder() {}

    THolder(const THolder&) = delete;
    THolder& operator=(const THolder&) = delete;

    T& GetHeld() { return m_held; }
    const T& GetHeld() const { return m_held; }

protected:
    T m_held;
};

}  // namespace Tarsk::Core
