/*
 * Fills a skin model from a document in two passes, with the plug-in's objects published in
 * between. The defines describing the plug-in are set on the builder first, so both passes see the
 * same ones. The first pass collects the identifiers the document refers to, these select what is
 * published into the model, and the second pass builds the document against objects that then
 * exist. A simpler loader for plain documents makes a single pass.
 */
#include "plugin-ui/publication/PluginModelLoading.h"

#include <memory>
#include <string>

#include "SkinEngine/ModelObjectsExposure.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/ProcessInfo.h"
#include "plugin-ui/publication/ExposePluginObjects.h"
#include "plugin/AudioPluginDataPath.h"

namespace Tarsk::Audio::Plugin
{

namespace
{

// Defines hold text, so a count of 2 is stored as "2".
void SetCount(Containers::INamedAttributes& defines, const char* name, int32_t count)
{
    defines.SetValue(name, std::to_string(count).c_str());
}

// A template because the parameter, curve, surface and property vectors have different types; only
// GetCount is needed of them.
template <class V>
int32_t CountOf(const V* vector)
{
    return vector ? vector->GetCount() : 0;
}

}  // namespace

void SetPluginDefines(const IPluginGUIConnections& connections, Containers::INamedAttributes& defines)
{
    // Without a process description both audio counts stay unset instead of becoming "0", and
    // values already in defines remain. The product defines below behave the same way, whereas the
    // object counts at the end are set in every case.
    if (const DSP::IProcessInfo* process = connections.GetProcessInfo())
    {
        SetCount(defines, "PLUGIN_AUDIO_INPUTS_COUNT", process->GetInputsInfo().GetCount());
        SetCount(defines, "PLUGIN_AUDIO_OUTPUTS_COUNT", process->GetOutputsInfo().GetCount());
    }
    if (const DSP::IConstFilterProductInfo* product = connections.GetProductInfo())
    {
        defines.SetValue("PLUGIN_NAME", product->GetName());
        defines.SetValue("PLUGIN_VERSION", product->GetVersion());
        defines.SetValue("PLUGIN_COPYRIGHT", product->GetCopyright());
        defines.SetValue("PLUGIN_MANUFACTURER", product->GetVendor());
    }
    // The returned array belongs to the caller and is released with delete[] on leaving the
    // function. On null the define is still set, to an empty text.
    std::unique_ptr<char[]> dataFolder(GetPluginDataFolderPath());
    defines.SetValue("PLUGIN_DATA_PATH", dataFolder ? dataFolder.get() : "");
    if (const IAudioPluginDataPath* paths = connections.GetDataPaths())
        defines.SetValue("PLUGIN_USER_DOCUMENTS_PATH", paths->GetUserDataFolder());
    SetCount(defines, "PLUGIN_INPUT_PARAMS_COUNT", CountOf(connections.GetInputParams()));
    SetCount(defines, "PLUGIN_INPUT_CURVES_COUNT", CountOf(connections.GetInputCurves()));
    SetCount(defines, "PLUGIN_INPUT_SURFACES_COUNT", CountOf(connections.GetInputSurfaces()));
    SetCount(defines, "PLUGIN_INPUT_CUSTOM_PROPERTIES_COUNT", CountOf(connections.GetInputCustomProperties()));
    SetCount(defines, "PLUGIN_OUTPUT_PARAMS_COUNT", CountOf(connections.GetOutputParams()));
    SetCount(defines, "PLUGIN_PRIVATE_OUTPUT_PARAMS_COUNT", CountOf(connections.GetPrivateOutputParams()));
    SetCount(defines, "PLUGIN_OUTPUT_CURVES_COUNT", CountOf(connections.GetOutputCurves()));
    SetCount(defines, "PLUGIN_OUTPUT_SURFACES_COUNT", CountOf(connections.GetOutputSurfaces()));
    SetCount(defines, "PLUGIN_OUTPUT_CUSTOM_PROPERTIES_COUNT", CountOf(connections.GetOutputCustomProperties()));
}

// The order of steps matters: defines, pre-parse, publication, parse. Publishing needs the
// identifiers found by the pre-parse, and the final parse needs the published objects.
bool LoadPluginModel(const char* path, AppEngine::ISkinModel& model, const IPluginGUIConnections& connections,
                     Core::IMessageLog* messageLog, Core::ICommand* changeListener, Core::ICommand* stateListener,
                     AppEngine::ISkinModel* sharedModel, AppEngine::ISkinModel* globalModel)
{
    if (!path)
        return false;
    // Declared before the builder, which holds a pointer to it: locals are destroyed in reverse
    // order, so the parser outlives the builder.
    AppEngine::CSkinParser parser(messageLog);
    AppEngine::CSkinModelFactory builder(messageLog, &parser, &model, nullptr);

    // The builder hands out its defines read-only: they are collected apart and copied in.
    Containers::CNamedAttributes defines;
    SetPluginDefines(connections, defines);
    // Created after the defines are complete. The two iterators are separate and rely on names and
    // values coming in the same order.
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(defines.CreateNamesIterator());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> values(defines.CreateValuesIterator());
    // Both iterators advance in step, and the loop ends as soon as either runs out. A null
    // iterator or an empty list skips it altogether.
    for (bool more = names && values && names->First() && values->First(); more;
         more = names->Next() && values->Next())
        builder.SetDefine(names->GetCurrent(), values->GetCurrent());

    if (!builder.PreParse(path))
        return false;
    // The set is obtained from the builder and not released here; it also filters the objects of
    // the shared and global models below.
    const AppEngine::ISkinModelExposure* exposure = builder.GetReferencedIds();
    // The two nulls only leave out the commands per MIDI direction; the change and state listeners
    // still follow the MIDI settings.
    ExposePluginObjects(&connections, &model, exposure, changeListener, stateListener, nullptr, nullptr, false);
    if (sharedModel)
        AppEngine::ExposeModelObjects(model, *sharedModel, exposure);
    if (globalModel)
        AppEngine::ExposeModelObjects(model, *globalModel, exposure);
    // When this second pass fails, the objects published above stay in the model; nothing is
    // rolled back.
    return builder.Parse(path, true);
}

}  // namespace Tarsk::Audio::Plugin

namespace Tarsk::AppEngine
{

// One pass is enough, as there are no objects to publish and so no identifiers to collect
// beforehand. A null path answers false before a parser is made.
bool LoadModelFile(const char* path, ISkinModel& model, Core::IMessageLog* messageLog)
{
    if (!path)
        return false;
    CSkinParser parser(messageLog);
    CSkinModelFactory builder(messageLog, &parser, &model, nullptr);
    return builder.Parse(path, true);
}

}  // namespace Tarsk::AppEngine
