#pragma once
// A VST 2.4 plug-in file loaded into the process: the shared object and its entry point
// ("VSTPluginMain", or the legacy "main").

#include <string>

#include "plugin/vst/VSTInterface.h"

namespace Tarsk::Tools
{

class CVSTModule
{
public:
    CVSTModule() = default;
    CVSTModule(const CVSTModule&) = delete;
    CVSTModule& operator=(const CVSTModule&) = delete;
    // Unloads the module: every effect made from it must be closed first.
    ~CVSTModule();

    // False, with the reason in *error, when the file does not load or exports no entry point. A module
    // kept loaded stays mapped after Unload, as hosts keep plug-ins whose threads or statics may outlive
    // their last instance.
    bool Load(const std::string& path, std::string* error, bool keepLoaded = false);
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }
    VSTPluginMainProc GetEntry() const { return m_entry; }
    const std::string& GetPath() const { return m_path; }
    // The name of the symbol the entry was found under.
    const std::string& GetEntryName() const { return m_entryName; }

private:
    void* m_handle = nullptr;
    VSTPluginMainProc m_entry = nullptr;
    std::string m_path;
    std::string m_entryName;
};

}  // namespace Tarsk::Tools
