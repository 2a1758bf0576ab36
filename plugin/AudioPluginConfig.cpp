#include "plugin/AudioPluginConfig.h"
#include "core/ModuleUse.h"

namespace Tarsk::Audio::Plugin
{

CAudioPluginConfig& GetAudioPluginConfig(const IPackageInfo* packageInfo)
{
    // A function-local static: concurrent first calls build it exactly once.
    static System::TModuleStatic<CAudioPluginConfig> s_config(packageInfo);
    return s_config.Get();
}

}  // namespace Tarsk::Audio::Plugin
