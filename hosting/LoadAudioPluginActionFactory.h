#pragma once
// Creates the "load_plugin_action" skin actions from their elements' attributes: the identifiers with
// their defaults, the ";" lists, and for elements with "load_save_object_id" a save-dialog action, a
// load-object action and a "Select" folder menu shared by every element that names the same folders,
// file types and root path. The plug-in user interface registers one factory when it connects.

#include "SkinEngine/CustomActionFactory.h"
#include "hosting/LoadAudioPluginAction.h"

namespace Tarsk::AppEngine
{
class CSkinModelFactory;
}

namespace Tarsk::Audio::PluginHost
{

class CLoadAudioPluginActionFactory : public AppEngine::CBaseCustomActionFactory
{
public:
    static constexpr const char* kTypeName = "load_plugin_action";
    static constexpr const char* kLoadSavePrefix = "load_save_";
    static constexpr const char* kDefaultSampleRateId = "dsp.sample_rate";
    static constexpr const char* kDefaultMaxBlockSizeId = "dsp.max_block_size";

    // The three references are handed unchanged to every action; not owned. The memory of shown editors
    // is shared with every action made (none: a memory of this factory's own).
    CLoadAudioPluginActionFactory(
        IChangeBracket* changeBracket, Core::ICommand* changeCommand,
        const Plugin::ICustomPropertyModel* connections,
        std::shared_ptr<CLoadAudioPluginAction::SShownEditors> shownEditors = nullptr);

    AppEngine::ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
    // The same, typed.
    CLoadAudioPluginAction* CreateLoadPluginAction(const Containers::IConstNamedAttributes& attributes);

    // The entries of a ";" list: kept in order, not trimmed; consecutive or trailing separators give empty
    // entries, an empty text none.
    static std::vector<std::string> SplitList(const char* text);
    // Copies every attribute whose name begins with "load_save_" into the set, without that prefix.
    static void CopyLoadSaveAttributes(const Containers::IConstNamedAttributes& attributes,
                                       Containers::INamedAttributes& loadSave);

private:
    IChangeBracket* m_changeBracket;
    Core::ICommand* m_changeCommand;
    const Plugin::ICustomPropertyModel* m_connections;
    std::shared_ptr<CLoadAudioPluginAction::SShownEditors> m_shownEditors;
};

// Registers a new factory under "load_plugin_action" with the skin model factory, which owns it. What the
// plug-in user interface calls for each skin it loads, with the memory of shown editors it keeps across
// its skins.
bool RegisterLoadAudioPluginActionFactory(
    AppEngine::CSkinModelFactory& modelFactory, IChangeBracket* changeBracket, Core::ICommand* changeCommand,
    const Plugin::ICustomPropertyModel* connections,
    std::shared_ptr<CLoadAudioPluginAction::SShownEditors> shownEditors = nullptr);

}  // namespace Tarsk::Audio::PluginHost
