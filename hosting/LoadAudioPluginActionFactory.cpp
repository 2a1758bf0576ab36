/*
 * Turns the attributes of one skin element into a ready-configured plug-in loading action.
 * Creation first hands the action the factory's shared references, then fills its attribute record
 * with texts, defaults and lists. Only an element that names a load-save object goes further: its
 * prefixed attributes are copied into a set of their own, which feeds two more action factories
 * and the lookup of a shared folder menu. That menu is reference counted, so each action made with
 * it takes one count besides the cache's. Registration at the end puts a new factory into a skin
 * model factory.
 */
#include "hosting/LoadAudioPluginActionFactory.h"

#include <cstring>
#include <memory>

#include "SkinEngine/SkinModelFactory.h"
#include "core/Iterator.h"
#include "core/StringTokenizer.h"
#include "gui/DirectoryMenuBuilder.h"
#include "widgets/LoadCopyObjectActions.h"
#include "widgets/ObjectActions.h"

namespace Tarsk::Audio::PluginHost
{

namespace
{

// An absent attribute and one present but empty both come back as "", so callers cannot tell them
// apart through this helper.
std::string LoadPluginAttributeText(const Containers::IConstNamedAttributes& attributes, const char* name)
{
    const char* value = attributes.GetValue(name);
    return value ? value : "";
}

}  // namespace

// The memory of shown editors is never null after construction: without one from the caller, the
// factory makes its own, which then lasts only as long as this factory and its actions hold it.
CLoadAudioPluginActionFactory::CLoadAudioPluginActionFactory(
    IChangeBracket* changeBracket, Core::ICommand* changeCommand,
    const Plugin::ICustomPropertyModel* connections,
    std::shared_ptr<CLoadAudioPluginAction::SShownEditors> shownEditors)
    : m_changeBracket(changeBracket),
      m_changeCommand(changeCommand),
      m_connections(connections),
      m_shownEditors(shownEditors ? std::move(shownEditors)
                                  : std::make_shared<CLoadAudioPluginAction::SShownEditors>())
{
}

std::vector<std::string> CLoadAudioPluginActionFactory::SplitList(const char* text)
{
    std::vector<std::string> entries;
    const Core::CCharString source(text ? text : "");
    Core::CStringTokenizer tokens(source, ';');
    // An empty entry is kept so that later ones hold their positions: "a;;b" gives "a", "" and
    // "b", with "b" still at index 2.
    for (bool more = tokens.First(); more; more = tokens.Next())
        entries.emplace_back(tokens.GetCString() ? tokens.GetCString() : "");
    return entries;
}

void CLoadAudioPluginActionFactory::CopyLoadSaveAttributes(const Containers::IConstNamedAttributes& attributes,
                                                           Containers::INamedAttributes& loadSave)
{
    const size_t prefixLength = std::strlen(kLoadSavePrefix);
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(attributes.CreateNamesIterator());
    for (bool more = names && names->First(); more; more = names->Next())
    {
        const char* name = names->GetCurrent();
        // Only the start of the name is compared, and the pointer is then advanced past the
        // prefix: "load_save_object_id" is stored as "object_id". Names without the prefix are
        // skipped, and a null iterator copies nothing.
        if (name && std::strncmp(name, kLoadSavePrefix, prefixLength) == 0)
            loadSave.SetValue(name + prefixLength, attributes.GetValue(name));
    }
}

AppEngine::ICustomAction* CLoadAudioPluginActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    return CreateLoadPluginAction(attributes);
}

CLoadAudioPluginAction* CLoadAudioPluginActionFactory::CreateLoadPluginAction(
    const Containers::IConstNamedAttributes& attributes)
{
    // The unique pointer owns the action while it is being filled, so an exception on the way
    // frees it; both returns release it to the caller.
    auto action = std::make_unique<CLoadAudioPluginAction>(m_changeBracket, m_changeCommand, m_connections);
    action->SetShownEditors(m_shownEditors);
    CLoadAudioPluginAction::SAttributes& a = action->GetAttributes();
    auto text = [&attributes](const char* name) { return LoadPluginAttributeText(attributes, name); };
    a.pluginPropertyId = text("plugin_property_id");
    a.sampleRateParamId = text("sample_rate_param_id");
    // Testing for empty text applies the default to a missing attribute as well as to a blank one.
    // Only the sample rate and the block size have defaults here; the other identifiers stay empty
    // when not given.
    if (a.sampleRateParamId.empty())
        a.sampleRateParamId = kDefaultSampleRateId;
    a.maxBlockSizeParamId = text("max_block_size_param_id");
    if (a.maxBlockSizeParamId.empty())
        a.maxBlockSizeParamId = kDefaultMaxBlockSizeId;
    a.nameStringId = text("plugin_name_string_id");
    a.customNameStringId = text("plugin_custom_name_string_id");
    a.errorParamId = text("plugin_error_param_id");
    a.bypassParamId = text("plugin_bypass_param_id");
    a.showEditorParamId = text("plugin_show_editor_param_id");
    a.editorHPositionParamId = text("plugin_editor_h_position_param_id");
    a.editorVPositionParamId = text("plugin_editor_v_position_param_id");
    a.loadedParamId = text("plugin_loaded_param_id");
    a.trackUndoParamId = text("track_plugin_undo_param_id");
    a.vstPathStringId = text("vst_path_string_id");
    a.messageStringId = text("message_string_id");
    a.paramMappingPropertyId = text("param_mapping_property_id");
    a.midiRoutingPropertyId = text("midi_routing_property_id");
    a.displayPrefix = text("display_prefix");
    a.genericEditorSkinPath = text("generic_editor_skin_path");
    auto appendList = [&attributes](const char* name, std::vector<std::string>& list) {
        for (std::string& entry : SplitList(attributes.GetValue(name)))
            list.push_back(std::move(entry));
    };
    appendList("mapping_parameters_ids", a.mappingParamIds);
    appendList("mapping_parameters_names_strings_ids", a.mappingNameStringIds);
    appendList("mapping_enabled_param_ids", a.mappingEnabledParamIds);
    appendList("midi_input_ports", a.midiInputPorts);
    appendList("midi_output_ports", a.midiOutputPorts);

    // This tests for presence, not content: an empty "load_save_object_id" still gets the file
    // actions and the folder menu.
    if (!attributes.GetValue("load_save_object_id"))
        return action.release();

    Containers::CNamedAttributes loadSave;
    CopyLoadSaveAttributes(attributes, loadSave);

    AppEngine::GUIActions::CLaunchObjectSaveDialogActionFactory saveFactory;
    saveFactory.SetMessageLog(GetMessageLog());
    AppEngine::GUIActions::CLoadObjectActionFactory loadFactory;
    loadFactory.SetMessageLog(GetMessageLog());
    // The action takes both objects over, so they outlive the two local factories that made them.
    action->SetLoadSaveActions(saveFactory.CreateAction(loadSave), loadFactory.CreateLoadObjectAction(loadSave));

    const Core::CCharString descriptor = AppEngine::CDirectoryMenuBuilder::GetDescriptor(loadSave);
    // The key points into the descriptor's own text, so the descriptor must stay alive until the
    // last use of the key below.
    const char* key = descriptor.GetCString() ? descriptor.GetCString() : "";
    CFolderMenuHolder* holder = CFolderMenuHolder::Find(key);
    if (!holder)
    {
        // A new holder starts with a count of 1, which becomes the cache's reference. Its menu is
        // built from this element's attributes, and later elements with an equal descriptor reuse
        // it.
        holder = new CFolderMenuHolder(loadSave);
        CFolderMenuHolder::Insert(key, holder);
    }
    // This is the reference that the action takes over: the count is 2 after the first action and
    // 3 after a second one sharing the menu. Without it, the action's release would use up the
    // cache's reference.
    holder->AddRef();
    action->SetFolderMenu(holder, key);
    return action.release();
}

bool RegisterLoadAudioPluginActionFactory(AppEngine::CSkinModelFactory& modelFactory,
                                          IChangeBracket* changeBracket, Core::ICommand* changeCommand,
                                          const Plugin::ICustomPropertyModel* connections,
                                          std::shared_ptr<CLoadAudioPluginAction::SShownEditors> shownEditors)
{
    // Each call makes a separate factory, so editors are remembered from one skin to the next only
    // if the caller passes the same memory every time.
    return modelFactory.AddCustomActionFactory(
        CLoadAudioPluginActionFactory::kTypeName,
        new CLoadAudioPluginActionFactory(changeBracket, changeCommand, connections, std::move(shownEditors)),
        true);
}

}  // namespace Tarsk::Audio::PluginHost
