/*
 * Turns a plug-in description into a VST effect, or returns null without a processor or a host
 * that answers. A refusal deletes the description's objects here; once constructed, the wrapper's
 * core holds the processor. The processor is initialised first, then the wrapper built, then
 * editor and interface attached.
 */
#include "plugin/vst/VSTPlugFactory.h"

#include "dsp/Filter.h"
#include "plugin/PluginGUI.h"
#include "plugin/vst/VSTPlug.h"
#include "plugin/vst/VSTPlugEditor.h"

namespace TarskExt::VSTPlugin
{

namespace
{
void Release(const Tarsk::Audio::Plugin::AudioPluginDescription& description)
{
    delete description.userInterface;
    delete description.processor;
}
}  // namespace

CVSTPlug* CreateVSTPlug(audioMasterCallback audioMaster, VstInt32 pluginId,
                        const Tarsk::Audio::Plugin::AudioPluginDescription& description)
{
    if (!description.processor)
    {
        delete description.userInterface;
        return nullptr;
    }
    // No effect exists yet, so the version query passes null for it; an answer of 0 is a refusal.
    if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
    {
        Release(description);
        return nullptr;
    }
    // The effect's defaults and I/O description, before the wrapper counts its parameters and channels.
    Tarsk::Audio::DSP::CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = -1;
    config.variationFrames = 2;
    config.configurationIndex = -1;
    config.inputsCount = -1;
    config.outputsCount = -1;
    description.processor->Initialize(config, 44100.0);

    auto* plug = new CVSTPlug(audioMaster, description);
    plug->setUniqueID(pluginId);
    if (Tarsk::Audio::Plugin::IPluginGUI* userInterface = description.userInterface)
    {
        plug->setEditor(new VSTPlugEditor(plug, userInterface));
        // The connections live in the wrapper's core, so they exist only after construction.
        userInterface->Connect(&plug->GetGUIConnections());
    }
    return plug;
}

}  // namespace TarskExt::VSTPlugin
