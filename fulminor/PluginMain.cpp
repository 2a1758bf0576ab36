// The plug-in's main unit: the only code that names the concrete effect, its product and package
// information and the plug-in options. Compiled into each plug-in module; the mono module is built with
// TARSK_MONO_BUILD.

#include "fulminor/PluginMain.h"
#include "datamodel/DataModelObjectTypes.h"
#include "dsp/DspObjectTypes.h"
#include "effect/EffectObjectTypes.h"
#include "effect/Fulminor.h"
#include "math/MathObjectTypes.h"
#include "plugin-ui/AudioPluginModel.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin-ui/PluginUIObjectTypes.h"
#include "plugin/AudioPluginDescription.h"
#include "plugin/PluginGUI.h"
#include "plugin/PluginProductInfo.h"
#include "plugin/vst/VSTPlug.h"
#include "plugin/vst/VSTPlugFactory.h"

namespace
{

#ifdef TARSK_MONO_BUILD
constexpr bool kMonoBuild = true;
constexpr VstInt32 kPluginId = VstFourCC('V', 'h', 'F', 'm');
#else
constexpr bool kMonoBuild = false;
constexpr VstInt32 kPluginId = VstFourCC('V', 'h', 'F', 's');
#endif

Tarsk::Audio::DSP::IFilter* CreateProcessor()
{
    if (kMonoBuild)
        return new PluginsFilters::CFulminor(1);
    return new PluginsFilters::CStereoFulminor();
}

// Every class the module may create by its stored id (functions of the curves, dynamic values, the skin
// editor and hosted plug-ins' values), registered once before the first instance reads a state.
bool RegisterModuleObjectTypes()
{
    bool ok = Tarsk::Math::RegisterMathObjectTypes();
    ok = Tarsk::Audio::DSP::RegisterDspObjectTypes() && ok;
    ok = Tarsk::DataModel::RegisterDataModelObjectTypes() && ok;
    ok = PluginsFilters::RegisterEffectObjectTypes() && ok;
    ok = Tarsk::Audio::Plugin::RegisterPluginUIObjectTypes() && ok;
    return ok;
}

}  // namespace

AudioEffect* CreatePluginEffect(audioMasterCallback audioMaster)
{
    [[maybe_unused]] static const bool typesRegistered = RegisterModuleObjectTypes();
    Tarsk::Audio::Plugin::AudioPluginDescription description;
    description.processor = CreateProcessor();
    description.userInterface = Tarsk::Audio::Plugin::CreatePluginGUI();
    description.productInfo = &Tarsk::Audio::Plugin::GetPluginProductInfo(kMonoBuild);
    description.packageInfo = &Tarsk::Audio::Plugin::GetPluginPackageInfo();
    description.outputRefreshRate = 50.0;
    description.options.serializeState = true;
    description.options.undoHistoryDepth = 128;
    description.options.flagA = true;
    description.options.flagB = true;
    description.options.flagC = false;
    description.options.flagD = false;
    description.options.customPropertiesFromIdle = false;
    description.options.programChangesFromIdle = false;
    description.createPluginModel = &Tarsk::Audio::Plugin::CreateAudioPluginModel;
    return TarskExt::VSTPlugin::CreateVSTPlug(audioMaster, kPluginId, description);
}
