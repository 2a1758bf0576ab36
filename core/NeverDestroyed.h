#pragma once
// An object built in place on its first use and never destroyed. Declared as a function-local static, it
// is built once even when threads race, and it lives in the static storage of the program or module that
// holds the code, not on the heap: nothing of it is left behind when a module is unloaded, and threads that
// still run while static objects are torn down at exit can go on using it. Only for objects that own
// nothing themselves (no heap members, no handles), since their destructor never runs.

#include <new>
#include <type_traits>
#include <utility>

namespace Tarsk::Core
{

template <class T>
class TNeverDestroyed
{
public:
    template <class... TArgs>
    explicit TNeverDestroyed(TArgs&&... args)
    {
        ::new (static_cast<void*>(m_storage)) T(std::forward<TArgs>(args)...);
    }
    TNeverDestroyed(const TNeverDestroyed&) = delete;
    TNeverDestroyed& operator=(const TNeverDestroyed&) = delete;

    T& Get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }
    const T& Get() const { return *std::launder(reinterpret_cast<const T*>(m_storage)); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

}  // namespace Tarsk::Core
