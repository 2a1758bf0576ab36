// Building a skin's model: what of the plug-in and of the editor a skin sees, and the load itself.

#include <string>

#include "SkinEngine/CaptureValueWrapper.h"
#include "SkinEngine/ModelObjectsExposure.h"
#include "SkinEngine/SkinModelExposure.h"
#include "core/FilePath.h"
#include "core/NamedAttributes.h"
#include "datamodel/Action.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/StringInfo.h"
#include "SkinEngine/ObjectKindTexts.h"
#include "gui/IsolationWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "plugin-ui/AudioPluginModel.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin-ui/MIDIAutomSetupCommand.h"
#include "plugin-ui/publication/ExposePluginObjects.h"
#include "plugin-ui/publication/PluginModelLoading.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/MIDIController.h"
#include "skin-ui/GUISkinWidget.h"
#include "widgets/BoundParam.h"

namespace Tarsk::Audio::Plugin
{

namespace
{

using CPresetNameObject = DataModel::TConstCaptureValueWrapper<CAudioPluginSkinGUI, DataModel::Objects::IConstStringInfo,
                                                               DataModel::Objects::CStringInfo, const char*>;
using CPresetModifiedObject = DataModel::TConstCaptureValueWrapper<CAudioPluginSkinGUI, DataModel::Objects::IConstParamInfo,
                                                                   DataModel::Objects::CParamInfo, bool>;

// "Show_dsp.input3_ControlSetup" and the like.
std::string SetupActionId(bool isOutput, int32_t index)
{
    // The index counts from 0 and matches the k of "dsp.input" and "dsp.output" in
    // ListenToControlRightClicks, so both names refer to the same setting.
    return std::string("Show_dsp.") + (isOutput ? "output" : "input") + std::to_string(index) + "_ControlSetup";
}

}  // namespace

// Sets, replaces or removes one of the actions offered to skins by id. A null action removes the
// entry, and an id appears at most once because an existing entry is overwritten in place. Only
// the list changes here: CollectSkinObjects reads it while a skin is loading.
void CAudioPluginSkinGUI::SetSkinAction(const char* id, DataModel::Objects::IConstAction* action)
{
    // A null or empty id could never be matched to a name in a skin, so it is ignored.
    if (!id || !*id)
        return;
    for (auto it = m_skinActions.begin(); it != m_skinActions.end(); ++it)
        if (it->first == id)
        {
            if (action)
                it->second = action;
            else
                m_skinActions.erase(it);
            // Leaving at once matters after the erase, which has made the iterator invalid.
            return;
        }
    if (action)
        m_skinActions.emplace_back(id, action);
}

// Stores the name that the "current_preset.name" object reads, then notifies its listeners. Null
// counts as an empty name, and setting the same name again notifies nobody.
void CAudioPluginSkinGUI::SetCurrentPresetName(const char* name)
{
    // The copy is made before the member is touched, so a pointer into m_presetName itself would
    // still be good.
    const std::string text = name ? name : "";
    if (text == m_presetName)
        return;
    m_presetName = text;
    m_presetNameChangedEvent.Notify();
}

// After an edit the input settings no longer count as the defaults, so the flag goes to false.
// Nothing happens when the connections offer no such flag.
void CAudioPluginSkinGUI::OnDefaultInputMIDISettingsEdited()
{
    if (Core::TIValue<bool>* flag = m_connections.GetDefaultInputMIDISettings())
        flag->SetValue(false);
}

// The output counterpart, with a flag of its own: editing outputs leaves the input flag as it is.
void CAudioPluginSkinGUI::OnDefaultOutputMIDISettingsEdited()
{
    if (Core::TIValue<bool>* flag = m_connections.GetDefaultOutputMIDISettings())
        flag->SetValue(false);
}

// Takes the skin down and resets everything that points into it. It is also run when there is no
// skin, as at the start of each load, so its steps have to cope with a null m_skin.
void CAudioPluginSkinGUI::DestroySkin()
{
    // The setup commands use the skin's capture and the settings objects made for it: they go first. The
    // skin's values are kept for the next skin; its model borrows the actions made for it, so the widget
    // goes before them.
    m_controlParams.clear();
    // A menu already posted may still run after this. The index of -1 makes RunPendingControlMenu
    // return before it uses a control that died with the widget.
    m_pendingControlMenu = {false, -1};
    m_pendingControlWidget = nullptr;
    m_setupCommandsByParam.clear();
    m_setupCommands.clear();
    ReleaseSkinSettingsObjects();
    // This reads the widget, so it has to come before the delete.
    SaveSkinWidgetState();
    ListenToSkin(false);
    ForgetHostingGestures();
    delete m_skin;
    m_skin = nullptr;
    // These are the CAction objects that the model was given by plain pointer, so they may only be
    // freed once the widget and its model are gone.
    m_skinObjects.clear();
}

// Makes and configures a widget without loading anything into it. The caller owns the result until
// it is put in m_skin. File roots, stored state and defines are all set here, so they are in place
// before PreParseSkin and Open read the skin.
AppEngine::CGUISkinWidget* CAudioPluginSkinGUI::CreateSkinWidget()
{
    auto* skin = new AppEngine::CGUISkinWidget(m_connections.GetCustomPropertyInitFactory());
    // A host's editor must never stop on a modal report: problems go to the load log and the fallback.
    skin->SetShowLoadingReport(false);
    skin->ShowWarnings(false);
    skin->SetReportCopy(&m_loadLog);
    skin->SetPosition(Core::C2DPoint(0, 0));
    // The skin's files lie in the skin folders. While it runs, it writes (and reads and shows) only inside the
    // user's data folder of the plug-in, never into a skin folder, the presets or the preferences, and reads
    // and shows the plug-in's other folders: the factory data and the user presets.
    std::vector<std::string> roots;
    std::vector<std::string> data;
    std::vector<std::string> product;
    std::vector<std::string> hidden;
    // Without data paths the four lists stay empty and are still handed to SetFileRoots. A null or
    // empty folder is left out, so no empty string ends up as a root.
    if (const IAudioPluginDataPath* paths = m_connections.GetDataPaths())
    {
        if (const char* folder = paths->GetFactorySkinsFolder(); folder && *folder)
        {
            roots.emplace_back(folder);
            System::CFilePath factoryData(folder);
            factoryData.Normalize();
            // Trailing slashes are cut so that the last component is the skins folder's own name.
            // "/Data/Skins/" becomes "/Data/Skins", and removing the last component then leaves
            // "/Data" as the factory data folder. The length test keeps a bare "/" from being cut
            // to nothing.
            while (factoryData.GetLength() > 1 && factoryData.GetCString()[factoryData.GetLength() - 1] == '/')
                factoryData.Truncate(factoryData.GetLength() - 1, true);
            factoryData.RemoveLastComponent();
            if (!factoryData.IsEmpty())
                product.emplace_back(factoryData.GetPath());
        }
        if (const char* folder = paths->GetUserSkinsFolder(); folder && *folder)
            roots.emplace_back(folder);
        if (const char* folder = paths->GetUserDataFolder(); folder && *folder)
            data.emplace_back(folder);
        if (const char* folder = paths->GetUserPresetsFolder(); folder && *folder)
            product.emplace_back(folder);
        if (const char* folder = paths->GetPreferencesFolder(); folder && *folder)
            hidden.emplace_back(folder);
    }
    skin->SetFileRoots(roots, data, product, hidden);
    skin->SetHistoryManager(m_connections.GetHistory());
    RegisterHostingActionFactory(*skin);
    ApplyExtraDefines(*skin);
    // The values of the skin shown before (or read from a state meanwhile) come back with the new one.
    if (m_storedSkinState)
        skin->GetStoredState() = *m_storedSkinState;

    // The plug-in's "PLUGIN_" defines; the builder takes them one by one.
    Containers::CNamedAttributes defines;
    SetPluginDefines(m_connections, defines);
    // Names and values come from two iterators that must advance together, one step each per
    // round. The loop ends as soon as either runs out, and an empty set is never entered because
    // First fails.
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(defines.CreateNamesIterator());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> values(defines.CreateValuesIterator());
    for (bool more = names && values && names->First() && values->First(); more;
         more = names->Next() && values->Next())
        skin->SetSkinDefine(names->GetCurrent(), values->GetCurrent());
    return skin;
}

// Prepares what the skin's file refers to and skips the rest. Preset objects go straight into the
// model, while actions are only gathered in the list, which BuildModelAndLoadSkin exposes after
// the plug-in's own objects.
void CAudioPluginSkinGUI::CollectSkinObjects(
    AppEngine::CGUISkinWidget& skin, const AppEngine::ISkinModelExposure& referenced,
    std::vector<std::pair<std::string, DataModel::Objects::IConstAction*>>& actions)
{
    for (const auto& [id, action] : m_skinActions)
        if (referenced.Contains(id.c_str()))
            actions.emplace_back(id, action);

    IMIDIController* midi = m_connections.GetMIDIController();
    // Setup actions need both the controller, which gives the number of settings, and the factory
    // that makes the commands.
    if (midi && m_setupFactory)
    {
        for (const bool isOutput : {false, true})
        {
            const int32_t count = isOutput ? midi->GetConstOutputSettings().GetCount()
                                           : midi->GetConstInputSettings().GetCount();
            for (int32_t k = 0; k < count; ++k)
            {
                std::string id = SetupActionId(isOutput, k);
                // Testing the name first means that no command is made for a setting the skin does
                // not mention.
                if (!referenced.Contains(id.c_str()))
                    continue;
                Core::ICommand* command = GetSetupCommand(isOutput, k);
                if (!command)
                    continue;
                // m_skinObjects owns the action and the list only borrows it. Each action is
                // allocated separately, so its address stays the same when the vector grows.
                m_skinObjects.push_back(std::make_unique<DataModel::Objects::CAction>(command, false));
                actions.emplace_back(std::move(id), m_skinObjects.back().get());
            }
        }
    }

    AppEngine::CSkinModel& model = skin.GetModel();
    if (referenced.Contains("current_preset.name"))
    {
        // The object reads the name through the getter each time and learns of changes from the
        // event that SetCurrentPresetName raises.
        auto* name = new CPresetNameObject(this, &CAudioPluginSkinGUI::GetCurrentPresetName,
                                           &m_presetNameChangedEvent);
        name->GetInfo().CopyFrom(DataModel::Objects::CStringInfo("Preset Name", "", "No Name"));
        model.ExposeDisconnectableConstString("current_preset.name", name, nullptr, 1);
    }
    if (referenced.Contains("current_preset.modified"))
    {
        auto* modified = new CPresetModifiedObject(this, &CAudioPluginSkinGUI::IsChangedSincePresetLoaded,
                                                   &m_changedEvent);
        // A flag: 0 or 1 (a range of 0 to 0 could not hold the 1 it shows).
        modified->GetInfo().CopyFrom(DataModel::Objects::CParamInfo(DataModel::Objects::kParamTypeBoolean,
                                                                    "Preset Modified", "", "", nullptr, 0, 1, 0));
        model.ExposeDisconnectableConstParam("current_preset.modified", modified, nullptr, 1);
    }
}

// Replaces the current skin with the one at path and returns whether it is now shown. The old skin
// goes first, whatever follows, so after a failure there is no skin, m_loadedSkinFile is empty and
// m_loadLog tells why.
bool CAudioPluginSkinGUI::BuildModelAndLoadSkin(const std::string& path)
{
    DestroySkin();
    m_loadedSkinFile.clear();
    m_loadLog.Clear();
    // The root is the widget that the skin is opened in, so nothing can be loaded before the
    // editor has one.
    if (!m_root)
    {
        m_loadLog.AddMessage(Core::IMessageLog::kError, "The editor is not open: no skin can be loaded.");
        return false;
    }
    if (path.empty())
    {
        m_loadLog.AddMessage(Core::IMessageLog::kError, "No skin file was given.");
        return false;
    }

    AppEngine::CGUISkinWidget* skin = CreateSkinWidget();
    // The first pass over the file only finds out which names the skin refers to. The model is
    // then filled with those, before Open builds the controls that bind to them.
    const AppEngine::ISkinModelExposure* referenced = skin->PreParseSkin(path.c_str());
    if (!referenced)
    {
        // The widget is not in m_skin yet, so DestroySkin would not find it and it is deleted
        // directly. Failures further down go through DestroySkin instead.
        delete skin;
        m_loadLog.AddMessage(Core::IMessageLog::kError, ("Could not read the skin file \"" + path + "\".").c_str());
        return false;
    }

    // The setup commands are made over the skin widget being loaded.
    m_skin = skin;
    std::vector<std::pair<std::string, DataModel::Objects::IConstAction*>> actions;
    CollectSkinObjects(*skin, *referenced, actions);

    AppEngine::CSkinModel& model = skin->GetModel();
    ExposePluginObjects(&m_connections, &model, referenced, &skin->GetStateChangeListener(),
                        &skin->GetEditChangeListener(), &m_inputMIDIDefaultsEdited, &m_outputMIDIDefaultsEdited,
                        m_hostedMode);
    // The model gets plain pointers here. The objects behind them have to outlive the widget,
    // which is why DestroySkin clears m_skinObjects last.
    for (const auto& [id, action] : actions)
        model.ExposeAction(id.c_str(), action, nullptr, 0);
    // A plug-in model of another kind simply adds nothing. Of the three models offered, those that
    // are null are skipped.
    if (auto* models = dynamic_cast<IAudioPluginModel*>(m_connections.GetPluginModel()))
        for (AppEngine::ISkinModel* source : {models->GetPluginModel(), models->GetSharedModel(), models->GetGlobalModel()})
            if (source)
                AppEngine::ExposeModelObjectsThroughProxies(model, *source, referenced);

    m_skin = skin;
    // Both tests are needed: Open can succeed on a widget that still does not report itself as
    // loaded.
    if (!skin->Open(m_root, path.c_str(), m_visible) || !skin->IsLoaded())
    {
        // Setup commands and actions were already made for this widget, so the full teardown is
        // needed and not just a delete. The log is cleared only at the start of a load, so earlier
        // messages stay in it.
        DestroySkin();
        m_loadLog.AddMessage(Core::IMessageLog::kError, ("Could not load the skin file \"" + path + "\".").c_str());
        return false;
    }
    m_loadedSkinFile = path;
    ListenToSkin(true);
    // This comes after Open because it walks the widget's children.
    ListenToControlRightClicks(*skin);

    const Core::C2DSize size = skin->GetSize();
    // The editor takes over the skin's size only when it is usable and differs from its own. A
    // skin of 0 by 300 changes nothing, and a skin of the same size raises no event.
    if (size.width > 0 && size.height > 0 && (size.width != m_width || size.height != m_height))
    {
        // The members are updated before the event, so listeners that ask for the size get the new
        // one.
        m_width = size.width;
        m_height = size.height;
        m_root->SetSize(size);
        m_sizeChangedEvent.Notify();
    }
    return true;
}

// Returns the one setup command of a parameter, made at first use. Skin actions and right clicks
// both come here, so they share the same command until DestroySkin drops it.
Core::ICommand* CAudioPluginSkinGUI::GetSetupCommand(bool isOutput, int32_t index)
{
    // The direction is part of the key: input 3 and output 3 are different parameters.
    const auto key = std::make_pair(isOutput, index);
    if (auto found = m_setupCommandsByParam.find(key); found != m_setupCommandsByParam.end())
        return found->second;
    Core::ICommand* command = m_setupFactory ? m_setupFactory(isOutput, index) : nullptr;
    // A refusal is not remembered, so the factory is asked again next time.
    if (!command)
        return nullptr;
    m_setupCommands.emplace_back(command);
    m_setupCommandsByParam.emplace(key, command);
    return command;
}

// Builds the table from bound objects to parameters, then installs the click handler. The table is
// rebuilt from nothing for each skin, since its keys are addresses of objects in that skin's
// model.
void CAudioPluginSkinGUI::ListenToControlRightClicks(AppEngine::CGUISkinWidget& skin)
{
    m_controlParams.clear();
    IMIDIController* midi = m_connections.GetMIDIController();
    if (!midi || !m_setupFactory)
        return;
    // The objects the skin's controls are bound to: what the model holds under the parameters' names, seen
    // as the kinds the controls (writable) and the viewers (read-only) ask for.
    const AppEngine::IConstAppObjectsDictionary& objects = skin.GetModel().GetObjects();
    for (const bool isOutput : {false, true})
    {
        const int32_t count =
            isOutput ? midi->GetConstOutputSettings().GetCount() : midi->GetConstInputSettings().GetCount();
        for (int32_t k = 0; k < count; ++k)
        {
            const std::string id = std::string("dsp.") + (isOutput ? "output" : "input") + std::to_string(k);
            // Casting to a void pointer gives the address of the whole object, whichever interface
            // it was found through. The writable and read-only views of one object therefore share
            // a key, and the second emplace changes nothing. Separate objects get an entry each,
            // both leading to the same parameter.
            if (auto* param = AppEngine::FindObjectById<DataModel::ICaptureParam>(objects, id.c_str(), false))
                m_controlParams.emplace(dynamic_cast<const void*>(param), std::make_pair(isOutput, k));
            if (auto* param = AppEngine::FindObjectById<DataModel::IConstCaptureParam>(objects, id.c_str(), false))
                m_controlParams.emplace(dynamic_cast<const void*>(param), std::make_pair(isOutput, k));
        }
    }
    std::unique_ptr<GUI::IWidgetIterator> children(skin.CreateChildrenIterator());
    // Only direct children that are adapters get the handler; other widgets are passed over.
    for (bool more = children && children->First(); more; more = children->Next())
        if (auto* adapter = dynamic_cast<GUI::CLightWidgetAdapter*>(children->GetCurrent()))
            adapter->SetContextClickHandler([this](GUI::ILightWidget& widget) { return OnControlRightClick(widget); });
}

// Returns true when the click belongs to a known parameter and a menu is on its way, and false
// when the control has no bound object or one that is not in the table.
bool CAudioPluginSkinGUI::OnControlRightClick(GUI::ILightWidget& widget)
{
    // The address is only compared with the table's keys and never followed.
    const void* param = DataModel::GUIWidgets::GetBoundParamObject(widget);
    const auto found = param ? m_controlParams.find(param) : m_controlParams.end();
    if (found == m_controlParams.end())
        return false;
    // From the queue, as the other menus: the press is still being handled here.
    m_pendingControlMenu = found->second;
    m_pendingControlWidget = &widget;
    m_postedGuard.Post(GetThreadInvoker(), this, &CAudioPluginSkinGUI::RunPendingControlMenu);
    return true;
}

// Runs the setup command for the click noted last. The request is taken and cleared first, so a
// call with nothing pending returns quietly.
void CAudioPluginSkinGUI::RunPendingControlMenu()
{
    // This binding is a copy, so the reset two lines below does not change isOutput and index.
    const auto [isOutput, index] = m_pendingControlMenu;
    GUI::ILightWidget* control = m_pendingControlWidget;
    // Clearing before Execute means that a click noted while the command runs is kept for its own
    // turn.
    m_pendingControlMenu = {false, -1};
    m_pendingControlWidget = nullptr;
    if (index < 0 || !m_skin)
        return;
    Core::ICommand* command = GetSetupCommand(isOutput, index);
    if (!command)
        return;
    // The control the user clicked shows when its parameter learns.
    if (auto* setup = dynamic_cast<CMIDIAutomSetupCommand*>(command))
        setup->SetControl(control);
    // Nothing of this object is touched after the call, whatever the command does to the skin.
    command->Execute();
}

}  // namespace Tarsk::Audio::Plugin
