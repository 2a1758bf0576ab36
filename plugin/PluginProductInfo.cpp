/*
 * Keeps the product and package records in function-local statics, so the first call of a getter
 * builds its record and later calls return the same object. A static object at the end of the code
 * calls the three getters while the library loads.
 */
#include "plugin/PluginProductInfo.h"
#include "core/ModuleUse.h"

namespace Tarsk::Audio::Plugin
{

namespace
{

constexpr const char* kCopyright = "Copyright (C) Varnhold Audio. All rights reserved.";

}  // namespace

const DSP::CFilterProductInfo& GetStereoProductInfo()
{
    static const System::TModuleStatic<DSP::CFilterProductInfo> s_info(
        kPluginVendor, "Varnhold's Fulminor", kPluginVersion, kCopyright, "", kPluginCategory, "VH Fulminor");
    return s_info.Get();
}

const DSP::CFilterProductInfo& GetMonoProductInfo()
{
    // Differs from the stereo record only in its two names.
    static const System::TModuleStatic<DSP::CFilterProductInfo> s_info(
        kPluginVendor, "Varnhold's Fulminor (Mono)", kPluginVersion, kCopyright, "", kPluginCategory,
        "VH Fulminor (Mono)");
    return s_info.Get();
}

const DSP::CFilterProductInfo& GetPluginProductInfo(bool monoBuild)
{
    return monoBuild ? GetMonoProductInfo() : GetStereoProductInfo();
}

const CPackageInfo& GetPluginPackageInfo()
{
    static const System::TModuleStatic<CPackageInfo> s_info(kPluginVendor, "Varnhold's Fulminor", "");
    return s_info.Get();
}

namespace
{

// Builds the three records when the library is loaded, as the host expects them ready on the first call.
struct SBuildAtLoad
{
    SBuildAtLoad()
    {
        // The results are dropped, as only the construction matters. A static initialiser that
        // runs earlier may still call a getter, which then builds its record on demand.
        GetStereoProductInfo();
        GetMonoProductInfo();
        GetPluginPackageInfo();
    }
} s_buildAtLoad;

}  // namespace

}  // namespace Tarsk::Audio::Plugin
