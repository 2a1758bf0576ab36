/*
 * Opens a shared object, looks up the function that creates effects and closes the object again.
 * Load begins with Unload and falls back on it when no entry is found, so a handle is held on
 * return only together with an entry.
 */
#include "tools/VSTModule.h"

#include <dlfcn.h>

namespace Tarsk::Tools
{

CVSTModule::~CVSTModule()
{
    Unload();
}

bool CVSTModule::Load(const std::string& path, std::string* error, bool keepLoaded)
{
    Unload();
    // A path without a slash would make the loader search the library path instead of the file named.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the module's symbols out of later lookups by other libraries.
    m_handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | (keepLoaded ? RTLD_NODELETE : 0));
    if (!m_handle)
    {
        if (error)
        {
            const char* reason = dlerror();
            *error = reason ? reason : "cannot load " + path;
        }
        return false;
    }
    for (const char* name : {"VSTPluginMain", "main"})
    {
        dlerror();
        if (void* symbol = dlsym(m_handle, name))
        {
            m_entry = reinterpret_cast<VSTPluginMainProc>(symbol);
            m_entryName = name;
            break;
        }
    }
    if (!m_entry)
    {
        if (error)
            *error = path + " exports neither VSTPluginMain nor main";
        Unload();
        return false;
    }
    m_path = path;
    return true;
}

void CVSTModule::Unload()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
    m_entry = nullptr;
    m_path.clear();
    m_entryName.clear();
}

}  // namespace Tarsk::Tools
