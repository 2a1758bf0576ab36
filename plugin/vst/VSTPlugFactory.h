#pragma once
// Turns a plug-in description into a VST effect instance with its editor: the one generic step between a
// plug-in's main unit and the host.

#include "plugin/AudioPluginDescription.h"
#include "plugin/vst/VSTInterface.h"

namespace TarskExt::VSTPlugin
{

class CVSTPlug;

// Null when the description has no processor or the host answers version 0; the description's
// processor and user interface are then deleted, as they would have been by the instance.
CVSTPlug* CreateVSTPlug(audioMasterCallback audioMaster, VstInt32 pluginId,
                        const Tarsk::Audio::Plugin::AudioPluginDescription& description);

}  // namespace TarskExt::VSTPlugin
