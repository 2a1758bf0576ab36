// The two symbols a host looks up in the plug-in file. Everything else in the module is hidden.

#include "fulminor/PluginMain.h"

#define TARSK_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

AEffect* CreateEffect(audioMasterCallback audioMaster)
{
    if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    // Nothing thrown leaves the module: a host would end with it. No effect then.
    try
    {
        AudioEffect* effect = CreatePluginEffect(audioMaster);
        return effect ? effect->getAeffect() : nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}

}  // namespace

TARSK_PLUGIN_EXPORT AEffect* VSTPluginMain(audioMasterCallback audioMaster)
{
    return CreateEffect(audioMaster);
}

// The legacy name older hosts look for.
TARSK_PLUGIN_EXPORT AEffect* main_plugin(audioMasterCallback audioMaster) __asm__("main");
TARSK_PLUGIN_EXPORT AEffect* main_plugin(audioMasterCallback audioMaster)
{
    return CreateEffect(audioMaster);
}
