#include "core/Bundle.h"

#include <cstring>
#include <dlfcn.h>
#include <string>

namespace Tarsk::System {

BundleRef LoadBundle(const char* path) {
    if (path == nullptr || *path == '\0')
        return nullptr;
    // A name without "/" would make the loader search its library folders and
    // possibly load another module of that name; the caller means a file.
    std::string file = path;
    if (file.find('/') == std::string::npos)
        file = "./" + file;
    // Unloaded with its last reference, so that a host that loads and unloads
    // plug-ins keeps nothing of them. (None of the Debian plug-ins tried, the
    // DPF, dragonfly and zynaddsubfx builds and some of LSP's, misbehaves on
    // unload; a module that keeps itself loaded simply stays.)
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetBundleFunction(BundleRef bundle, const char* name) {
    if (bundle == nullptr || name == nullptr)
        return nullptr;
    return dlsym(bundle, name);
}

void ReleaseCFObject(BundleRef bundle) {
    if (bundle != nullptr)
        dlclose(bundle);
}

} // namespace Tarsk::System
