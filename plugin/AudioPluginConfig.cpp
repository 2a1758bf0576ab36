#include "plugin/AudioPluginConfig.h"

namespace Tarsk::Audio::Plugin
{

CAudioPluginConfig& GetAudioPluginConfig(const IPackageInfo* packageInfo)
{
    // A function-local static: concurrent first calls build it exactly once.
    static CAudioPluginConfig s_config(packageInfo);
    return s_config;
}

}  // namespace Tarsk::Audio::Plugin
