#pragma once
// Whether a module (the plug-in file a host loaded) is still in use: something a host may call into is
// alive, a plug-in instance with the threads it runs, say. Every module that links this library has its
// own count.
//
// A host that quits without closing its plug-ins leaves their threads running while the process runs its
// exit handlers, which would destroy the module's static objects under those threads. A module linked with
// `--wrap=__cxa_atexit` (core/exit/ModuleExit.cpp) therefore leaves its static objects alone at exit while it
// is in use; when a host unloads it, everything is closed and its static objects go with it as usual.

#include <atomic>
#include <cstdint>
#include <utility>

#include "core/NeverDestroyed.h"

namespace Tarsk::System
{

// True while at least one CModuleUse of this module is alive.
bool IsModuleInUse();

// Holds the module in use for its own lifetime.
class CModuleUse
{
public:
    CModuleUse();
    ~CModuleUse();
    CModuleUse(const CModuleUse&) = delete;
    CModuleUse& operator=(const CModuleUse&) = delete;
};

// An object of static storage (a function-local static) that the end of the process leaves alone while the
// module is in use: the threads of an open plug-in instance or core (its message loop's idle work, say) may
// still use it while exit() runs the destructors of static objects. A module or program linked with the exit
// list (core/exit/ModuleExit.cpp) leaves every static object alone then; this holds for the objects those
// threads use in a program linked without it too (a test harness, an outside tool). Destroyed as usual when
// nothing is open: at a module's unload, or at the end of a program that closed its instances. Its memory,
// and what it holds, stays reachable from static storage when it is left.
template <class T>
class TModuleStatic
{
public:
    template <class... TArgs>
    explicit TModuleStatic(TArgs&&... args) : m_object(std::forward<TArgs>(args)...)
    {
    }
    ~TModuleStatic()
    {
        if (!IsModuleInUse())
            m_object.Get().~T();
    }
    TModuleStatic(const TModuleStatic&) = delete;
    TModuleStatic& operator=(const TModuleStatic&) = delete;

    T& Get() { return m_object.Get(); }
    const T& Get() const { return m_object.Get(); }

private:
    Core::TNeverDestroyed<T> m_object;
};

}  // namespace Tarsk::System
