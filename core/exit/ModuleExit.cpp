// The exit handlers of a module or program that links the core. It is linked with --wrap=__cxa_atexit and
// --wrap=atexit (cmake/Tarsk.cmake, tarsk_use_exit_list), so every destructor of a static object of its code
// and every atexit function is recorded here rather than with the C library. They are kept in one list of our
// own, which one handler registered with the C library runs, newest first, when the module is unloaded or the
// process ends. While the module is still in use then (core/ModuleUse.h: a plug-in instance or core is open),
// the destructors are left alone and only the atexit functions run.
//
// Why: a host may quit without closing its plug-ins, and a test, tool or fuzz program may end with a plug-in
// core still open. Their threads (each core's message loop, the editor's) go on running while exit() runs
// the handlers, and a static object destroyed under them (a lookup table, a descriptor list, a factory, a
// font cache) would be read after it was freed. Left alone at exit, those objects outlive every thread that
// may touch them and their memory goes back with the process. A host that unloads the module has closed
// every instance first: then the module is not in use and its static objects are destroyed as always, so
// nothing stays behind after dlclose. The atexit functions are asked for by name (a library's global
// clean-up, a program's scratch folder, the leak check of a sanitizer); they run in every case, each called
// with its own type.
//
// One registration for the whole module, rather than one per object, also keeps the C library's list of
// exit handlers (which never gives back a slot below one still in use) from growing with every load of the
// module in a host that loads and unloads it over and over.

#include <cstdlib>
#include <mutex>
#include <type_traits>

#include "core/ModuleUse.h"

extern "C" int __real___cxa_atexit(void (*function)(void*), void* argument, void* module);
extern "C" void* __dso_handle;

namespace
{

struct SExitHandler
{
    // Exactly one of the two: a destructor with its object, or an atexit function.
    void (*destructor)(void*);
    void* argument;
    void (*function)();
    SExitHandler* next;
};

// Constant-initialised and trivially destructible, like everything this file keeps: none of it needs an
// exit handler of its own. Handlers left at exit stay reachable from here.
std::mutex s_lock;
static_assert(std::is_trivially_destructible_v<std::mutex>);
SExitHandler* s_newest = nullptr;
bool s_registered = false;

SExitHandler* TakeNewest()
{
    std::lock_guard<std::mutex> lock(s_lock);
    SExitHandler* handler = s_newest;
    if (handler)
        s_newest = handler->next;
    else
        s_registered = false;  // a later registration (during the process's exit) registers again
    return handler;
}

void RunModuleExitHandlers(void*)
{
    // A destructor may build another static object, whose handler then runs next. The use is asked before
    // each handler: an atexit function may close the last instance, after which the older objects go.
    while (SExitHandler* handler = TakeNewest())
    {
        if (handler->function)
            handler->function();
        else if (!Tarsk::System::IsModuleInUse())
            handler->destructor(handler->argument);
        std::free(handler);
    }
}

int Record(void (*destructor)(void*), void* argument, void (*function)(), void* module)
{
    // Plain malloc: this may run while the runtime builds its own static objects, and must not throw.
    auto* handler = static_cast<SExitHandler*>(std::malloc(sizeof(SExitHandler)));
    if (!handler)
        return -1;
    std::lock_guard<std::mutex> lock(s_lock);
    if (!s_registered)
    {
        if (__real___cxa_atexit(&RunModuleExitHandlers, nullptr, module) != 0)
        {
            std::free(handler);
            return -1;
        }
        s_registered = true;
    }
    handler->destructor = destructor;
    handler->argument = argument;
    handler->function = function;
    handler->next = s_newest;
    s_newest = handler;
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("hidden"))) int __wrap___cxa_atexit(void (*function)(void*), void* argument,
                                                                         void* module)
{
    return Record(function, argument, nullptr, module);
}

// atexit takes a function without an argument; the C library's own atexit hands it on as one with an
// argument, which a call through the list would then make through the wrong type.
extern "C" __attribute__((visibility("hidden"))) int __wrap_atexit(void (*function)())
{
    return Record(nullptr, nullptr, function, &__dso_handle);
}
