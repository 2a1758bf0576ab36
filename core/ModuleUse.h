#pragma once
// Whether a module (the plug-in file a host loaded) is still in use: something a host may call into is
// alive, a plug-in instance with the threads it runs, say. Every module that links this library has its
// own count.
//
// A host that quits without closing its plug-ins leaves their threads running while the process runs its
// exit handlers, which would destroy the module's static objects under those threads. A module linked with
// `--wrap=__cxa_atexit` (fulminor/ModuleExit.cpp) therefore leaves its static objects alone at exit while it
// is in use; when a host unloads it, everything is closed and its static objects go with it as usual.

#include <atomic>
#include <cstdint>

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

}  // namespace Tarsk::System
