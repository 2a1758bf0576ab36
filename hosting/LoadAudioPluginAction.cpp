/*
 * Ties one plug-in slot of a skin to the custom property that holds its plug-in. Connect looks up
 * the model's objects and subscribes to them, OnPropertyChanged lets the old plug-in go and takes
 * the new one, and Disconnect undoes both. The plug-in's editor window, name, bypass, error and
 * loaded state are mirrored to and from skin parameters, with suppress flags that keep some of the
 * action's own writes from coming back through its listeners. Events of the hosted parameters may
 * come on other threads: their gesture count and pending flag are guarded by m_lock, and the
 * resulting commit is posted to the invoker's thread.
 */
#include "hosting/LoadAudioPluginAction.h"
#include "gui/DropDownDialog.h"
#include "gui/Menu.h"
#include "hosting/AudioPluginIOWindow.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>

#include "core/Clipboard.h"
#include "core/FilePath.h"
#include "core/ObjectClipboard.h"
#include "core/ObjectsFactory.h"
#include "core/StringTokenizer.h"
#include "core/ThreadInvoker.h"
#include "core/TimerProvider.h"
#include "datamodel/Action.h"
#include "datamodel/ActionWrapper.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/DynamicPropertyValue.h"
#include "gui/DirectoryMenuBuilder.h"
#include "gui/DropDownDialog.h"
#include "gui/FileDialogs.h"
#include "gui/GUIUtils.h"
#include "gui/Menu.h"
#include "gui/WidgetInterfaces.h"
#include "hosting/FileLoaderSaver.h"
#include "hosting/HostedPluginGuard.h"
#include "hosting/LoadAudioPluginMapping.h"
#include "hosting/ParamsMappingTable.h"
#include "hosting/PluginEditorWindow.h"
#include "hosting/au/AUComponent.h"
#include "hosting/au/AUPluginPropertyValue.h"
#include "hosting/vst/VSTPluginAdapter.h"
#include "hosting/vst/VSTPluginPropertyValue.h"
#include "hosting/vst3/VST3PluginAdapter.h"
#include "hosting/vst3/VST3PluginPropertyValue.h"
#include "plugin/CustomPluginGUI.h"
#include "plugin/GUIConnections.h"
#include "skin-ui/GUISkinWidget.h"
#include "widgets/FineEditDialogs.h"
#include "widgets/GUIActions.h"
#include "widgets/LoadCopyObjectActions.h"

namespace Tarsk::Audio::PluginHost
{

namespace
{

using FolderMenuCache = std::map<std::string, CFolderMenuHolder*>;

// A function-local static, so the map is built at its first use whatever the order of static
// initialisation elsewhere. It holds plain pointers: a holder has to be removed from it before it
// is deleted, or Find would hand out a dangling one.
FolderMenuCache& LoadPluginFolderMenus()
{
    static FolderMenuCache cache;
    return cache;
}

// Reads a parameter as an integer, cutting the fraction towards zero: 2.9 gives 2 and -2.9 gives
// -2. A missing parameter, a NaN or an infinity gives the fallback; the last two are tested
// because converting them to int32_t is undefined.
int32_t LoadPluginTruncatedParam(const DataModel::IConstCaptureParam* param, int32_t fallback)
{
    if (!param)
        return fallback;
    const double value = param->GetValue();
    return std::isfinite(value) ? int32_t(value) : fallback;
}

}  // namespace

// Folder menu holder ----------------------------------------------------------------------------------------

CFolderMenuHolder::CFolderMenuHolder(const Containers::IConstNamedAttributes& attributes)
    : m_menu(std::make_unique<GUI::CMenu>("Select")),
      m_builder(std::make_unique<AppEngine::CDirectoryMenuBuilder>(m_menu.get()))
{
    m_builder->SetAttributes(attributes);
    m_builder->SetCheckSelection(false);
}

CFolderMenuHolder::~CFolderMenuHolder()
{
    DeleteMenu();
}

// Drops one reference and deletes the holder with the last one, so a caller must not touch it
// after giving up its own.
void CFolderMenuHolder::Release()
{
    if (--m_count <= 0)
        delete this;
}

// The builder was given a plain pointer to the menu, so it goes first. A second call finds both
// empty and does nothing, which lets the destructor follow an explicit call.
void CFolderMenuHolder::DeleteMenu()
{
    m_builder.reset();
    m_menu.reset();
}

CFolderMenuHolder* CFolderMenuHolder::Find(const char* descriptor)
{
    FolderMenuCache& cache = LoadPluginFolderMenus();
    auto found = cache.find(descriptor ? descriptor : "");
    return found == cache.end() ? nullptr : found->second;
}

// Adds no reference of its own: the count the holder carries must already include one for the
// cache, which ReleaseFolderMenu drops when it removes the entry. A null descriptor is stored
// under the empty key, as in Find and Remove.
void CFolderMenuHolder::Insert(const char* descriptor, CFolderMenuHolder* holder)
{
    LoadPluginFolderMenus()[descriptor ? descriptor : ""] = holder;
}

void CFolderMenuHolder::Remove(const char* descriptor)
{
    LoadPluginFolderMenus().erase(descriptor ? descriptor : "");
}

size_t CFolderMenuHolder::GetCacheSize()
{
    return LoadPluginFolderMenus().size();
}

// Posted calls ----------------------------------------------------------------------------------------------

// A call of the action run later on the skin model's thread; nothing when the action went meanwhile.
class CLoadAudioPluginAction::CPostedCall : public virtual Core::ICommand
{
public:
    CPostedCall(std::shared_ptr<CLoadAudioPluginAction*> self, void (CLoadAudioPluginAction::*call)())
        : m_self(std::move(self)), m_call(call)
    {
    }
    void Execute() override
    {
        if (CLoadAudioPluginAction* action = *m_self)
            (action->*m_call)();
    }

private:
    // Shares a cell that holds the action's address, not the action itself. A queued call
    // therefore does not keep the action alive, and it finds null here once the action's
    // destructor has cleared the cell.
    std::shared_ptr<CLoadAudioPluginAction*> m_self;
    void (CLoadAudioPluginAction::*m_call)();
};

// Construction ----------------------------------------------------------------------------------------------

CLoadAudioPluginAction::CLoadAudioPluginAction(IChangeBracket* changeBracket, Core::ICommand* changeCommand,
                                               const Plugin::ICustomPropertyModel* connections)
    : m_changeBracket(changeBracket), m_changeCommand(changeCommand), m_connections(connections),
      m_propertyListener(this, &CLoadAudioPluginAction::OnPropertyChanged),
      m_mappingListener(this, &CLoadAudioPluginAction::OnMappingChanged),
      m_customNameListener(this, &CLoadAudioPluginAction::OnCustomNameChanged),
      m_aliveListener(this, &CLoadAudioPluginAction::OnAliveChanged),
      m_undoListener(this, &CLoadAudioPluginAction::OnUndoParamChanged),
      m_bypassListener(this, &CLoadAudioPluginAction::OnBypassParamChanged),
      m_showEditorListener(this, &CLoadAudioPluginAction::OnShowEditorParamChanged),
      m_positionListener(this, &CLoadAudioPluginAction::OnPositionParamChanged),
      m_widgetWindowListener(this, &CLoadAudioPluginAction::OnWidgetWindowChanged),
      m_editorClosedListener(this, &CLoadAudioPluginAction::OnEditorWindowClosed),
      m_editorMovedListener(this, &CLoadAudioPluginAction::OnEditorWindowMoved),
      m_folderSelectionListener(this, &CLoadAudioPluginAction::OnFolderSelection),
      m_beginGestureListener(this, &CLoadAudioPluginAction::OnHostedBeginGesture),
      m_paramChangedListener(this, &CLoadAudioPluginAction::OnHostedParamChanged),
      m_endGestureListener(this, &CLoadAudioPluginAction::OnHostedEndGesture),
      m_folderChoice(std::make_unique<DataModel::Objects::CCaptureString>("")),
      m_self(std::make_shared<CLoadAudioPluginAction*>(this))
{
}

// Clears the shared cell first, so that calls still queued by Post do nothing, and then takes the
// parts down in the order they depend on each other.
CLoadAudioPluginAction::~CLoadAudioPluginAction()
{
    *m_self = nullptr;
    // The menu and the dialogs go first, unanswered: the menu borrows the folder menu released below.
    m_dialogs.CancelAll();
    m_shellDialog.reset();
    m_ioEdit.reset();
    m_ioWindow = nullptr;
    EndMenu();
    m_openMenu.reset();
    // Runs while the save and load actions still exist, because it disconnects them as well; they
    // are deleted just below.
    Disconnect();
    m_renameDialog.reset();
    m_saveAction.reset();
    m_loadAction.reset();
    ReleaseFolderMenu();
}

// Takes ownership of both actions; either may be null. The folders are applied once more at the
// end, since SetSkinFolders may have run before these actions were there to receive them.
void CLoadAudioPluginAction::SetLoadSaveActions(AppEngine::ICustomAction* saveAction,
                                                AppEngine::GUIActions::CLoadObjectAction* loadAction)
{
    m_saveAction.reset(saveAction);
    m_loadAction.reset(loadAction);
    SetSkinFolders(GetSkinFolders());
}

void CLoadAudioPluginAction::SetSkinFolders(const AppEngine::CSkinFolders& folders)
{
    CBaseCustomAction::SetSkinFolders(folders);
    // The save action is held through a general interface, so whether it uses skin folders is
    // asked at run time. The cast gives null for a missing action too.
    if (auto* user = dynamic_cast<AppEngine::ISkinFoldersUser*>(m_saveAction.get()))
        user->SetSkinFolders(folders);
    if (m_loadAction)
        m_loadAction->SetSkinFolders(folders);
}

// Takes over a reference the caller already holds; none is added here. The descriptor has to be
// the key the holder is cached under, because ReleaseFolderMenu removes the cache entry by it.
void CLoadAudioPluginAction::SetFolderMenu(CFolderMenuHolder* holder, const char* descriptor)
{
    ReleaseFolderMenu();
    m_folderMenu = holder;
    m_folderMenuDescriptor = descriptor ? descriptor : "";
}

void CLoadAudioPluginAction::ReleaseFolderMenu()
{
    if (!m_folderMenu)
        return;
    CFolderMenuHolder* holder = m_folderMenu;
    m_folderMenu = nullptr;
    if (holder->GetBuilder())
        holder->GetBuilder()->SetPathString(nullptr);
    // The last user besides the cache takes the menu and the cache's reference with it.
    if (holder->GetCount() <= 2)
    {
        // With two users and the cache the count is 3, so the first user's release skips this
        // block and leaves 2. The second user reads 2, takes the entry out of the cache, drops the
        // cache's reference (1 left) and then its own below (0), which deletes the holder.
        holder->DeleteMenu();
        CFolderMenuHolder::Remove(m_folderMenuDescriptor.c_str());
        holder->Release();
    }
    holder->Release();
}

// Gives the number that follows the prefix in a property id, or -1 for any other id: one without
// the prefix, with nothing after it, or with a character that is not a digit, so signs and spaces
// are turned down too. A rest of "12" gives 12 and "007" gives 7.
int32_t CLoadAudioPluginAction::ParsePluginInputIndex(const char* propertyId)
{
    const std::string id = propertyId ? propertyId : "";
    const std::string prefix = kInputPropertyPrefix;
    if (id.compare(0, prefix.size(), prefix) != 0 || id.size() == prefix.size())
        return -1;
    const std::string rest = id.substr(prefix.size());
    for (char c : rest)
        if (c < '0' || c > '9')
            return -1;
    // Nine digits reach 999999999 at most, which fits an int32_t, while ten could pass 2147483647.
    // Leading zeros count towards the nine.
    if (rest.size() > 9)
        return -1;
    return int32_t(std::strtol(rest.c_str(), nullptr, 10));
}

// Connection ------------------------------------------------------------------------------------------------

bool CLoadAudioPluginAction::Connect(AppEngine::IAppModelConnect& model)
{
    using AppEngine::GUIActions::FindTypedObject;
    // Connecting again starts from an empty state; otherwise the listeners would stay on the
    // objects of the earlier connection while the pointers needed to remove them are overwritten
    // below.
    Disconnect();
    Core::IMessageLog* log = GetMessageLog();
    m_invoker = model.GetThreadInvoker();
    // The actions this one runs from its menu are of the same skin: its gestures are theirs.
    if (auto* save = dynamic_cast<AppEngine::CBaseCustomAction*>(m_saveAction.get()))
        save->SetGestureOwner(GetGestureOwner());
    if (m_loadAction)
        m_loadAction->SetGestureOwner(GetGestureOwner());

    // An id the skin leaves empty gives null without a lookup, so an object the skin does not use
    // causes no log entry. This is why the handlers test their pointers before using them.
    auto findParam = [&](const std::string& id) -> DataModel::ICaptureParam* {
        return id.empty() ? nullptr : FindTypedObject<DataModel::ICaptureParam>(model, log, id.c_str(), kObjectWord);
    };
    auto findConstParam = [&](const std::string& id) -> DataModel::IConstCaptureParam* {
        return id.empty() ? nullptr
                          : FindTypedObject<DataModel::IConstCaptureParam>(model, log, id.c_str(), kObjectWord);
    };
    auto findString = [&](const std::string& id) -> DataModel::ICaptureString* {
        return id.empty() ? nullptr : FindTypedObject<DataModel::ICaptureString>(model, log, id.c_str(), kObjectWord);
    };
    auto findProperty = [&](const std::string& id) -> DataModel::ICaptureCustomProperty* {
        return id.empty() ? nullptr
                          : FindTypedObject<DataModel::ICaptureCustomProperty>(model, log, id.c_str(), kObjectWord);
    };

    m_property = findProperty(m_attributes.pluginPropertyId);
    m_pluginInputIndex = ParsePluginInputIndex(m_attributes.pluginPropertyId.c_str());
    m_sampleRate = findConstParam(m_attributes.sampleRateParamId);
    m_maxBlockSize = findConstParam(m_attributes.maxBlockSizeParamId);
    m_connectedInputs = findConstParam("dsp.connected_inputs_count");
    m_connectedOutputs = findConstParam("dsp.connected_outputs_count");
    m_inputBusses = findConstParam("dsp.input_busses_count");
    m_outputBusses = findConstParam("dsp.output_busses_count");
    m_alive = findConstParam(kAliveId);
    if (Runtime::IDynamicObject* widget = model.GetObject(AppEngine::kWidgetServiceId))
    {
        m_widget = static_cast<GUI::IWidget*>(widget->GetInterface(AppEngine::kWidgetInterfaceId));
        if (!m_widget)
            AppEngine::GUIActions::ReportLookupFailure(log, AppEngine::kWidgetServiceId, kObjectWord);
    }
    else
        AppEngine::GUIActions::ReportLookupFailure(log, AppEngine::kWidgetServiceId, nullptr);
    m_nameString = findString(m_attributes.nameStringId);
    m_customNameString = findString(m_attributes.customNameStringId);
    m_errorParam = findParam(m_attributes.errorParamId);
    m_loadedParam = findParam(m_attributes.loadedParamId);
    m_bypassParam = findParam(m_attributes.bypassParamId);
    m_showEditorParam = findParam(m_attributes.showEditorParamId);
    m_hPositionParam = findParam(m_attributes.editorHPositionParamId);
    m_vPositionParam = findParam(m_attributes.editorVPositionParamId);
    m_undoParam = findParam(m_attributes.trackUndoParamId);
    m_vstPathString = m_attributes.vstPathStringId.empty()
                          ? nullptr
                          : FindTypedObject<DataModel::IConstCaptureString>(
                                model, log, m_attributes.vstPathStringId.c_str(), kObjectWord);
    m_mappingProperty = findProperty(m_attributes.paramMappingPropertyId);
    m_routingProperty = findProperty(m_attributes.midiRoutingPropertyId);
    m_messageString = findString(m_attributes.messageStringId);
    // A lookup that gives null is kept in the list, so that each entry stays at the same index as
    // its id in the attributes. The same holds for the two lists below.
    for (const std::string& id : m_attributes.mappingParamIds)
        m_mappingParams.push_back(findParam(id));
    for (const std::string& id : m_attributes.mappingNameStringIds)
        m_mappingNameStrings.push_back(findString(id));
    for (const std::string& id : m_attributes.mappingEnabledParamIds)
        m_mappingEnabledParams.push_back(findParam(id));
    // Disconnect returns at once while this is false, so it has to be set before the first
    // listener is added.
    m_connected = true;

    if (m_property)
        m_property->GetValueChangedEventProvider()->AddListener(m_propertyListener);
    if (m_mappingProperty)
        m_mappingProperty->GetValueChangedEventProvider()->AddListener(m_mappingListener);
    if (m_customNameString)
        m_customNameString->GetValueChangedEventProvider()->AddListener(m_customNameListener);
    if (m_alive)
        m_alive->GetValueChangedEventProvider()->AddListener(m_aliveListener);
    if (m_undoParam)
    {
        m_undoParam->GetValueChangedEventProvider()->AddListener(m_undoListener);
        // The listener hears later changes only, so the present value is taken over here.
        m_undoTracking = m_undoParam->GetValue() != 0;
    }
    if (m_bypassParam)
        m_bypassParam->GetValueChangedEventProvider()->AddListener(m_bypassListener);
    if (m_showEditorParam)
        m_showEditorParam->GetValueChangedEventProvider()->AddListener(m_showEditorListener);
    if (m_hPositionParam)
        m_hPositionParam->GetValueChangedEventProvider()->AddListener(m_positionListener);
    if (m_vPositionParam)
        m_vPositionParam->GetValueChangedEventProvider()->AddListener(m_positionListener);
    if (m_widget)
        m_widget->GetWindowChangedEvent().AddListener(m_widgetWindowListener);
    // Has to come after the widget was looked up, since the timers are the widget's.
    StartWatching();
    if (m_shownEditors)
    {
        // Visibility that Disconnect stored under this property id. The entry is used once: it
        // moves into m_reopenEditor here, and OnPropertyChanged clears that when a plug-in is
        // there to show.
        const auto remembered = m_shownEditors->shown.find(m_attributes.pluginPropertyId);
        if (remembered != m_shownEditors->shown.end())
        {
            m_reopenEditor = remembered->second;
            m_shownEditors->shown.erase(remembered);
        }
    }
    // The property may hold a plug-in already, and its listener reports changes only, so the
    // handler is run once by hand. It updates the name itself; without a property the name is all
    // that is left to set.
    if (m_property)
        OnPropertyChanged();
    else
        UpdateName();

    // Connect stands on the left of && in both steps, so the load action is connected even when
    // the save action failed.
    bool subActions = true;
    if (m_saveAction)
    {
        m_saveAction->SetMessageLog(log);
        subActions = m_saveAction->Connect(model) && subActions;
    }
    if (m_loadAction)
    {
        m_loadAction->SetMessageLog(log);
        subActions = m_loadAction->Connect(model) && subActions;
    }
    // False means that one of the required objects or a sub-action is missing. The action stays
    // connected with what it found all the same, so Disconnect is still needed afterwards.
    return m_property && m_sampleRate && m_alive && subActions;
}

// Undoes Connect in an order that matters. Listeners go first, so the steps after them do not come
// back through the handlers; the editor's visibility is noted while its window still exists; then
// the window and the plug-in go, and last the pointers into the model, which the earlier steps
// use. A call while not connected does nothing, so Connect and the destructor can both call it
// freely.
void CLoadAudioPluginAction::Disconnect()
{
    if (!m_connected)
        return;
    m_connected = false;
    if (m_property)
        m_property->GetValueChangedEventProvider()->RemoveAllListeners(&m_propertyListener);
    if (m_mappingProperty)
        m_mappingProperty->GetValueChangedEventProvider()->RemoveAllListeners(&m_mappingListener);
    if (m_customNameString)
        m_customNameString->GetValueChangedEventProvider()->RemoveAllListeners(&m_customNameListener);
    if (m_alive)
        m_alive->GetValueChangedEventProvider()->RemoveAllListeners(&m_aliveListener);
    if (m_undoParam)
        m_undoParam->GetValueChangedEventProvider()->RemoveAllListeners(&m_undoListener);
    if (m_bypassParam)
        m_bypassParam->GetValueChangedEventProvider()->RemoveAllListeners(&m_bypassListener);
    if (m_showEditorParam)
        m_showEditorParam->GetValueChangedEventProvider()->RemoveAllListeners(&m_showEditorListener);
    if (m_hPositionParam)
        m_hPositionParam->GetValueChangedEventProvider()->RemoveAllListeners(&m_positionListener);
    if (m_vPositionParam)
        m_vPositionParam->GetValueChangedEventProvider()->RemoveAllListeners(&m_positionListener);
    if (m_widget)
        m_widget->GetWindowChangedEvent().RemoveAllListeners(&m_widgetWindowListener);
    StopWatching();
    // A skin without a parameter of its own for the editor's visibility has it remembered, so that an
    // editor closed with its skin comes back with it (a slot without a plug-in has nothing to show, unless
    // it is still to come back: a skin connects its actions again while it loads).
    if (m_shownEditors && (m_plugin || m_reopenEditor) && !m_showEditorParam &&
        !m_attributes.pluginPropertyId.empty())
        m_shownEditors->shown[m_attributes.pluginPropertyId] = IsEditorVisible() || m_reopenEditor;
    m_reopenEditor = false;
    // The editor goes with the skin: no window stays without the loop that serves it.
    m_renameDialog.reset();
    DeleteEditorWindow();
    UnloadCurrent();
    if (m_saveAction)
        m_saveAction->Disconnect();
    if (m_loadAction)
        m_loadAction->Disconnect();
    m_invoker = nullptr;
    m_property = nullptr;
    m_sampleRate = m_maxBlockSize = m_connectedInputs = m_connectedOutputs = nullptr;
    m_inputBusses = m_outputBusses = m_alive = nullptr;
    m_widget = nullptr;
    m_nameString = m_customNameString = m_messageString = nullptr;
    m_errorParam = m_loadedParam = m_bypassParam = m_showEditorParam = nullptr;
    m_hPositionParam = m_vPositionParam = m_undoParam = nullptr;
    m_vstPathString = nullptr;
    m_mappingProperty = m_routingProperty = nullptr;
    m_mappingParams.clear();
    m_mappingNameStrings.clear();
    m_mappingEnabledParams.clear();
}

// State -----------------------------------------------------------------------------------------------------

Plugin::IAudioPlugin* CLoadAudioPluginAction::GetLoadedPlugin() const
{
    return m_plugin ? &m_plugin->Get() : nullptr;
}

// Callers have to test for null: there may be no property, or its value may not be a plug-in
// value. The pointer is borrowed from the property's present value, which an assignment can
// replace, so it is fetched anew each time and not stored.
IAudioPluginPropertyValue* CLoadAudioPluginAction::GetPluginValue() const
{
    if (!m_property)
        return nullptr;
    const DataModel::Objects::IDynamicPropertyValue& value = m_property->GetValue();
    return static_cast<IAudioPluginPropertyValue*>(
        const_cast<DataModel::Objects::IDynamicPropertyValue&>(value).GetInterface(IAudioPluginPropertyValue::kTypeId));
}

int32_t CLoadAudioPluginAction::GetGestureCount() const
{
    Core::CAutoLock lock(m_lock);
    return m_gestureCount;
}

bool CLoadAudioPluginAction::IsChangePending() const
{
    Core::CAutoLock lock(m_lock);
    return m_changePending;
}

// Without an alive parameter the slot counts as alive, so an editor can still be shown.
bool CLoadAudioPluginAction::IsAlive() const
{
    return !m_alive || m_alive->GetValue() != 0;
}

void* CLoadAudioPluginAction::GetParentWindow() const
{
    return m_widget ? m_widget->GetNativeWindow() : nullptr;
}

// Missing parameters get a fallback by kind: 0 for the sample rate, the block size and the bus
// counts, but -1 for the connected channel counts, so that a missing count can be told from a real
// 0.
DSP::AudioInitSettings CLoadAudioPluginAction::GetAudioSettings() const
{
    DSP::AudioInitSettings settings;
    settings.sampleRate = m_sampleRate ? m_sampleRate->GetValue() : 0.0;
    settings.maxBlockSize = LoadPluginTruncatedParam(m_maxBlockSize, 0);
    settings.inputCount = LoadPluginTruncatedParam(m_connectedInputs, -1);
    settings.outputCount = LoadPluginTruncatedParam(m_connectedOutputs, -1);
    settings.sideChainInputCount = LoadPluginTruncatedParam(m_inputBusses, 0);
    settings.sideChainOutputCount = LoadPluginTruncatedParam(m_outputBusses, 0);
    return settings;
}

void CLoadAudioPluginAction::SetupNewValue(IAudioPluginPropertyValue& value) const
{
    const DSP::AudioInitSettings settings = GetAudioSettings();
    Plugin::SetupCustomPropertyValue(&value, m_property ? &m_property->GetInfo() : nullptr, m_connections, &settings);
}

// Writes the value inside a capture. The action listens to this same property, so an assignment
// leads on to OnPropertyChanged, and the plug-in in m_plugin can be another one, or none,
// afterwards.
void CLoadAudioPluginAction::AssignValue(const DataModel::Objects::IDynamicPropertyValue& value)
{
    if (!m_property)
        return;
    m_property->BeginCapture();
    m_property->SetValue(value);
    m_property->EndCapture();
}

void CLoadAudioPluginAction::SetParamInEdit(DataModel::ICaptureParam* param, double value)
{
    if (param)
        AppEngine::GUIActions::WriteInGesture(*param, value);
}

// Adds the change bracket around the write of SetParamInEdit. A missing parameter returns before
// the bracket opens, so no bracket is made around nothing.
void CLoadAudioPluginAction::SetParamInChange(DataModel::ICaptureParam* param, double value)
{
    if (!param)
        return;
    if (m_changeBracket)
        m_changeBracket->BeginChange();
    SetParamInEdit(param, value);
    if (m_changeBracket)
        m_changeBracket->EndChange();
}

void CLoadAudioPluginAction::SetCustomName(const char* text)
{
    if (m_customNameString)
    {
        m_customNameString->BeginCapture();
        m_customNameString->SetValue(text ? text : "");
        m_customNameString->EndCapture();
    }
}

// Property changes ------------------------------------------------------------------------------------------

void CLoadAudioPluginAction::OnPropertyChanged()
{
    if (!m_property)
        return;
    // Read before anything is taken down, because the steps below can delete the window and set
    // the parameter to 0. Without the parameter, a visible window or a visibility remembered over
    // a reconnect decides.
    const bool showEditor =
        m_showEditorParam ? m_showEditorParam->GetValue() != 0 : IsEditorVisible() || m_reopenEditor;
    IAudioPluginPropertyValue* value = GetPluginValue();
    IAudioPluginPropertyValue::IPluginItem* item = value ? value->GetPlugin() : nullptr;
    // The property can change while its plug-in item stays the same; the editor, the listeners and
    // the reference are then left as they are. A value without an item does not take this exit, so
    // its name and error state are still brought up to date.
    if (value && item && item == m_plugin)
        return;
    const bool noPlugin = item == nullptr;
    m_lastPresetPath.clear();

    // What the slot's message line said was about the plug-in that goes; a plug-in that failed says why.
    if (m_messageString && m_plugin != item && m_messageString->GetValue() && *m_messageString->GetValue())
        SetMessage("");
    const auto* base = dynamic_cast<const CAudioPluginPropertyValue*>(value);
    // Comes after the clearing above, which would otherwise wipe the reason just shown.
    if (!item && base && !base->GetLoadError().empty())
        SetMessage(base->GetLoadError().c_str());
    if (m_plugin)
    {
        // When no plug-in follows, the window is deleted, its stored position goes back to
        // kNotPlaced, so that the next one opens centred, and the show parameter drops to 0. The
        // flags keep these writes from reaching the window code through the listeners. When
        // another plug-in follows, the window is kept and only loses its editor.
        if (m_editorWindow && noPlugin)
        {
            DeleteEditorWindow();
            m_suppressPosition = true;
            SetParamInEdit(m_hPositionParam, kNotPlaced);
            SetParamInEdit(m_vPositionParam, kNotPlaced);
            m_suppressPosition = false;
            m_suppressShowEditor = true;
            SetParamInChange(m_showEditorParam, 0);
            m_suppressShowEditor = false;
        }
        else if (m_editorWindow)
            m_editorWindow->SetEditor(nullptr, nullptr, nullptr);
        // Has to run before m_plugin is overwritten below, since it finds the old plug-in's
        // parameters and its reference through that pointer.
        UnloadCurrent();
    }

    if (item)
    {
        // The action holds its own reference, so the plug-in stays valid even if the property
        // drops its value first. UnloadCurrent gives the reference back.
        item->AddRef();
        m_plugin = item;
    }
    if (Plugin::IAudioPlugin* plugin = GetLoadedPlugin())
    {
        ListenToHostedParams(true);
        SetParamInEdit(m_errorParam, 0);
        Plugin::IAudioProcessor* processor = plugin->GetProcessor();
        // The parameter follows the new plug-in here, not the other way round: a bypass left over
        // from the previous plug-in is overwritten with the state the processor reports.
        SetParamInEdit(m_bypassParam, processor && processor->IsBypassed() ? 1 : 0);
    }
    else
    {
        // A value without a loaded plug-in is an error; no value at all is just an empty slot and
        // shows none.
        SetParamInEdit(m_errorParam, value ? 1 : 0);
        SetParamInEdit(m_bypassParam, 0);
    }
    UpdateName();
    SetParamInEdit(m_loadedParam, m_plugin ? 1 : 0);
    ApplyMapping();
    if (m_plugin)
    {
        // Used up only once a plug-in is there. In an empty or failed slot the wish to see the
        // editor stays for a plug-in that arrives later.
        m_reopenEditor = false;
        if (showEditor && m_widget)
            ShowEditor();
        else
            HideEditor();
    }
}

// With a plug-in loaded, a custom name that is not empty wins over the product name. Without one,
// kMissingName means that the property holds a plug-in value that could not be loaded, and
// kNoPluginName that it holds none. For a display prefix "A: " and the custom name "Lead", the
// window's title prefix becomes "A: Lead / ".
void CLoadAudioPluginAction::UpdateName()
{
    const char* customName = m_customNameString ? m_customNameString->GetValue() : nullptr;
    const bool hasCustomName = customName && *customName;
    if (Plugin::IAudioPlugin* plugin = GetLoadedPlugin())
    {
        if (m_nameString)
        {
            const char* name = hasCustomName ? customName : plugin->GetProductInfo().GetName();
            m_nameString->SetValue(name ? name : "");
        }
        if (hasCustomName && m_editorWindow)
            m_editorWindow->SetTitlePrefix((m_attributes.displayPrefix + customName + " / ").c_str());
        return;
    }
    if (!m_nameString)
        return;
    // A plug-in that is installed but failed (or declares too much) reads as missing too: the message line
    // says what happened.
    m_nameString->SetValue(GetPluginValue() ? kMissingName : kNoPluginName);
}

// Stops an earlier watch first, since the pointer to its command is overwritten here. Without a
// widget or a timer provider nothing is watched, and that is not an error.
void CLoadAudioPluginAction::StartWatching()
{
    StopWatching();
    System::ITimerProvider* timers = m_widget ? m_widget->GetTimerProvider() : nullptr;
    if (!timers)
        return;
    m_watchCommand = new Core::TCommand<CLoadAudioPluginAction>(this, &CLoadAudioPluginAction::OnWatchTimer);
    if (!timers->AddTimer(kWatchPeriodMs, m_watchCommand))
    {
        // No timer took the command, so it is still this action's to delete. The pointer has to go
        // back to null, because StopWatching takes a non-null one for a running watch.
        delete m_watchCommand;
        m_watchCommand = nullptr;
        return;
    }
    m_watchTimers = timers;
}

void CLoadAudioPluginAction::StopWatching()
{
    if (!m_watchCommand)
        return;
    // The member is cleared before the timer is removed, so a nested call finds nothing left to
    // stop.
    Core::ICommand* command = m_watchCommand;
    m_watchCommand = nullptr;
    if (m_watchTimers)
        m_watchTimers->RemoveTimer(command, true);
    else
        delete command;
    m_watchTimers = nullptr;
}

// Collects what the plug-in's guard has recorded. A refusal can be recorded on any thread, the
// audio thread among them, where no message can be shown and no property changed, so it is looked
// for from here instead. A refused plug-in is let go; for a working one the collected notes are
// shown. A value that holds no plug-in is left alone.
void CLoadAudioPluginAction::CheckHostedPlugin()
{
    IAudioPluginPropertyValue* value = GetPluginValue();
    auto* base = dynamic_cast<CAudioPluginPropertyValue*>(value);
    if (!base || !base->GetPlugin())
        return;
    if (base->IsPluginRefused())
    {
        // The slot lets it go as a failed load does: its state kept, its identity saved with the document.
        std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> copy(value->Clone());
        // The letting go is done on a clone, so the property's value changes through AssignValue
        // alone and its listeners hear of it; OnPropertyChanged then releases the plug-in and
        // shows the load error. If the clone cannot let go, nothing is assigned.
        auto* copied = dynamic_cast<CAudioPluginPropertyValue*>(copy.get());
        if (!copied || !copied->LetGoOfRefusedPlugin())
            return;
        // The skin's log keeps it too, for a skin without a message line.
        if (Core::IMessageLog* log = GetMessageLog())
            log->AddMessage(Core::IMessageLog::kWarning, copied->GetLoadError().c_str());
        // The assignment can replace the object that value and base point to, so neither may be
        // used after it.
        AssignValue(*copy);
        return;
    }
    PluginHost::CHostedPluginGuard* guard = base->GetPlugin()->Get().GetGuard();
    // Taking the notes empties the guard's list, so a text that is not shown here is lost. Several
    // notes arrive as the lines of one text.
    const std::string notes = guard ? guard->TakeNotes() : std::string();
    if (notes.empty())
        return;
    SetMessage(notes.c_str());
    if (Core::IMessageLog* log = GetMessageLog())
        log->AddMessage(Core::IMessageLog::kWarning, notes.c_str());
}

// Removes what depends on the plug-in and then gives up the reference to it. The window's editor,
// the generic editor with its pointers into the plug-in, and the parameter listeners have to go
// while m_plugin is still set, because ListenToHostedParams reaches the parameters through it.
// With no plug-in loaded it is harmless.
void CLoadAudioPluginAction::UnloadCurrent()
{
    if (m_editorWindow)
        m_editorWindow->SetEditor(nullptr, nullptr, nullptr);
    DeleteGenericEditor();
    ListenToHostedParams(false);
    DeleteMappedParams();
    DeleteLearners();
    m_learnMode = false;
    if (m_plugin)
    {
        IAudioPluginPropertyValue::IPluginItem* item = m_plugin;
        // Cleared before the release, so that code called during it sees an empty slot instead of
        // a plug-in on its way out.
        m_plugin = nullptr;
        item->Release();
    }
    Core::CAutoLock lock(m_lock);
    // A gesture the old plug-in began and did not end must not count for the next one: with 1 left
    // over, Commit would keep returning early. A change still pending belonged to the old plug-in
    // and is dropped with it.
    m_gestureCount = 0;
    m_changePending = false;
}

// Puts the same three listeners on every parameter of the loaded plug-in, or takes them off. The
// handlers are therefore not told which parameter changed, and gestures are counted over the whole
// plug-in. A parameter may offer no provider for one of the events, so each is tested.
void CLoadAudioPluginAction::ListenToHostedParams(bool listen)
{
    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    Plugin::IAudioProcessor* processor = plugin ? plugin->GetProcessor() : nullptr;
    if (!processor)
        return;
    Plugin::IAudioProcessorParams& params = processor->GetParams();
    for (int32_t i = 0, n = params.GetCount(); i < n; ++i)
    {
        DataModel::ICaptureParam& param = params.Get(i);
        Core::IEventProvider* begin = param.GetBeginCaptureEventProvider();
        Core::IEventProvider* changed = param.GetValueChangedEventProvider();
        Core::IEventProvider* end = param.GetEndCaptureEventProvider();
        if (listen)
        {
            if (begin)
                begin->AddListener(m_beginGestureListener);
            if (changed)
                changed->AddListener(m_paramChangedListener);
            if (end)
                end->AddListener(m_endGestureListener);
        }
        else
        {
            if (begin)
                begin->RemoveAllListeners(&m_beginGestureListener);
            if (changed)
                changed->RemoveAllListeners(&m_paramChangedListener);
            if (end)
                end->RemoveAllListeners(&m_endGestureListener);
        }
    }
}

// Undo tracking ---------------------------------------------------------------------------------------------

void CLoadAudioPluginAction::Post(void (CLoadAudioPluginAction::*call)())
{
    // On the invoker's thread, or without an invoker, the call runs right here before Post
    // returns. The handlers therefore leave their lock scope first, since the posted methods take
    // m_lock themselves.
    if (!m_invoker || m_invoker->IsInvokerThread())
    {
        (this->*call)();
        return;
    }
    m_invoker->InvokeAsync(new CPostedCall(m_self, call), 1);
}

// A count and not a flag, because gestures on several parameters can overlap.
void CLoadAudioPluginAction::OnHostedBeginGesture()
{
    Core::CAutoLock lock(m_lock);
    ++m_gestureCount;
}

// The first change sets the pending flag and posts a request; later ones find the flag set and
// return. A knob turned through 50 values in one gesture thus posts a single request, and not one
// for each value.
void CLoadAudioPluginAction::OnHostedParamChanged()
{
    {
        Core::CAutoLock lock(m_lock);
        if (m_changePending)
            return;
        m_changePending = true;
    }
    Post(&CLoadAudioPluginAction::RequestChange);
}

// The commit waits for the last open gesture: with two knobs held the count goes from 2 to 1 to 0,
// and only the second release posts it. The test for a positive count keeps an end whose begin was
// not counted from making it negative, after which the balance would be off for good.
void CLoadAudioPluginAction::OnHostedEndGesture()
{
    bool commit = false;
    {
        Core::CAutoLock lock(m_lock);
        if (m_gestureCount > 0)
            --m_gestureCount;
        commit = m_gestureCount == 0 && m_undoTracking;
    }
    if (commit)
        Post(&CLoadAudioPluginAction::Commit);
}

// During a gesture this does nothing: the pending flag stays set, and OnHostedEndGesture posts the
// commit once the count is back at 0.
void CLoadAudioPluginAction::RequestChange()
{
    // Outside a gesture (automation, a plug-in that reports none) the change is committed at once.
    bool commit = false;
    {
        Core::CAutoLock lock(m_lock);
        commit = m_gestureCount == 0;
    }
    if (commit)
        Commit();
}

// Turns everything changed since the last commit into one run of the change command. Begin (count
// 1), three changes and end (count 0) give one execution. The conditions are tested again because
// a posted call runs later: a new gesture may have begun, or another commit may have taken the
// flag. The bracket and the command run outside the lock, as they call code that is not this
// action's.
void CLoadAudioPluginAction::Commit()
{
    if (!m_undoTracking)
        return;
    bool pending = false;
    {
        Core::CAutoLock lock(m_lock);
        if (m_gestureCount > 0)
            return;
        pending = m_changePending;
        m_changePending = false;
    }
    if (!pending)
        return;
    if (m_changeBracket)
        m_changeBracket->BeginChange();
    if (m_changeCommand)
        m_changeCommand->Execute();
    if (m_changeBracket)
        m_changeBracket->EndChange();
}

void CLoadAudioPluginAction::OnUndoParamChanged()
{
    if (m_undoParam)
        m_undoTracking = m_undoParam->GetValue() != 0;
}

// The member is flipped before the parameter is written, so the listener reads back the same
// value. In a skin without the parameter the member alone carries the state.
void CLoadAudioPluginAction::ToggleUndoTracking()
{
    m_undoTracking = !m_undoTracking;
    SetParamInEdit(m_undoParam, m_undoTracking ? 1 : 0);
}

// Loading ---------------------------------------------------------------------------------------------------

void CLoadAudioPluginAction::ShowEditorOrLoadError(bool show)
{
    if (GetLoadedPlugin())
    {
        // The window is shown or hidden directly as well, so it follows even when the skin has no
        // such parameter or the parameter already holds the value.
        if (m_showEditorParam)
            SetParamInChange(m_showEditorParam, show ? 1 : 0);
        if (show)
            ShowEditor();
        else
            HideEditor();
        return;
    }
    IAudioPluginPropertyValue* value = GetPluginValue();
    // An empty slot has no value and so no failure to report.
    if (!value || !m_widget)
        return;
    const char* pluginName = value->GetPluginName();
    const std::string name = pluginName ? pluginName : "";
    std::string text;
    // A plug-in refused for what it declares, or because it failed, says so rather than blaming its
    // installation.
    const auto* loaded = dynamic_cast<const CAudioPluginPropertyValue*>(value);
    const std::string refusal = loaded ? loaded->GetLoadError() : std::string();
    // A VST value is named by its path, any other by the plug-in's name. A recorded refusal
    // replaces the advice about the installation, which would send the user looking in the wrong
    // place.
    if (auto* vst = dynamic_cast<VSTHost::CVSTPluginPropertyValue*>(value))
    {
        text = std::string("Could not load the following plug-in:\n") + (vst->GetPath() ? vst->GetPath() : "") +
               (refusal.empty() ? "\n\nPlease check that your VST plug-in is properly installed and 64-bit "
                                  "compatible.\n\nYou may also want to verify your vst plug-ins directory in the "
                                  "preferences."
                                : "\n\n" + refusal);
    }
    else if (!refusal.empty())
        text = "Could not load the following plug-in:\n" + name + "\n\n" + refusal;
    else
        text = "Could not load the following plug-in:\n" + name +
               "\n\nPlease check that your plug-in is properly installed and 64-bit compatible.\n";
    GUI::GUIUtils::ShowInformationMessage(GetParentWindow(), text.c_str(), ("Error Loading " + name).c_str());
}

// Editor window ---------------------------------------------------------------------------------------------

bool CLoadAudioPluginAction::IsEditorVisible() const
{
    return m_editorWindow && m_editorWindow->IsCreated() && m_editorWindow->IsVisible();
}

void CLoadAudioPluginAction::ApplyEditorTitlePrefix()
{
    if (!m_editorWindow)
        return;
    const char* customName = m_customNameString ? m_customNameString->GetValue() : nullptr;
    if (customName && *customName)
        m_editorWindow->SetTitlePrefix((m_attributes.displayPrefix + customName + " / ").c_str());
    else
        m_editorWindow->SetTitlePrefix(m_attributes.displayPrefix.c_str());
}

// Creates the window at first use and keeps it from then on. It is hidden while the editor is
// exchanged and the window placed, and shown as the last step, so those changes are not seen.
// While the slot is not alive the window is prepared but stays hidden; OnAliveChanged shows it
// later.
void CLoadAudioPluginAction::ShowEditor()
{
    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    if (!plugin)
        return;
    if (!m_editorWindow)
    {
        m_editorWindow = std::make_unique<CPluginEditorWindow>();
        m_editorWindow->SetVisible(false);
        m_editorWindow->GetClosedEvent().AddListener(m_editorClosedListener);
        m_editorWindow->GetFrameChangedEvent().AddListener(m_editorMovedListener);
        m_editorWindow->SetTitlePrefix(m_attributes.displayPrefix.c_str());
    }
    m_editorWindow->SetVisible(false);
    Plugin::IPluginEditor* editor = plugin->GetEditor();
    if (!editor)
        editor = GetGenericEditor();
    // Showing a hidden window again keeps the editor it already has. It is set anew only when the
    // editor is another one or the native window does not exist.
    if (m_editorWindow->GetEditor() != editor || !m_editorWindow->IsCreated())
    {
        // Placing happens once the window exists; its own moves meanwhile are not the user's.
        m_suppressPosition = true;
        m_editorWindow->SetEditor(editor, &plugin->GetProductInfo(), GetParentWindow());
        m_suppressPosition = false;
    }
    PlaceEditorWindow();
    ApplyEditorTitlePrefix();
    if (IsAlive() && m_editorWindow->IsCreated())
    {
        m_editorWindow->SetVisible(true);
        m_editorWindow->BringToFront();
    }
}

// Makes a skin-based editor over the plug-in's parameters for a plug-in that brings none. It is
// built once and kept until UnloadCurrent deletes it. The answer is null without a processor,
// without a skin path, or when the skin class cannot be created.
Plugin::IPluginEditor* CLoadAudioPluginAction::GetGenericEditor()
{
    if (m_genericEditor)
        return m_genericEditor.get();
    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    Plugin::IAudioProcessor* processor = plugin ? plugin->GetProcessor() : nullptr;
    if (!processor || m_attributes.genericEditorSkinPath.empty())
        return nullptr;
    // The skin user interface lives in a library above this one: it is made by its class id.
    std::unique_ptr<Plugin::ICustomPluginGUI> gui(
        Runtime::CreateObjectAs<Plugin::ICustomPluginGUI>(Plugin::ICustomPluginGUI::kSkinGUIClassId));
    if (!gui)
        return nullptr;
    m_genericConnections = std::make_unique<Plugin::CGUIConnections>();
    // These are plain pointers into the plug-in, so the connections must not outlive it;
    // UnloadCurrent deletes them before it releases the plug-in.
    m_genericConnections->m_productInfo = &plugin->GetProductInfo();
    m_genericConnections->m_processInfo = &processor->GetProcessInfo();
    m_genericConnections->m_inputParams = &processor->GetParams();
    Plugin::SAudioPluginOptions& options = m_genericConnections->m_options;
    options.serializeState = true;
    options.undoHistoryDepth = 128;
    options.customPropertiesFromIdle = false;
    options.programChangesFromIdle = true;
    gui->SetHostedMode(true);
    gui->Connect(m_genericConnections.get());
    gui->SetSkinFile(m_attributes.genericEditorSkinPath.c_str());
    m_genericGUI = std::move(gui);
    m_genericEditor = std::make_unique<Plugin::CPluginEditor>(m_genericGUI.get());
    return m_genericEditor.get();
}

// Takes the three parts down from the user to the used: the editor was made from a pointer to the
// GUI, and the GUI is connected to the connections. The GUI is disconnected before it is
// destroyed, while its connections still exist.
void CLoadAudioPluginAction::DeleteGenericEditor()
{
    m_genericEditor.reset();
    if (m_genericGUI)
        m_genericGUI->Connect(nullptr);
    m_genericGUI.reset();
    m_genericConnections.reset();
}

void CLoadAudioPluginAction::HideEditor()
{
    if (m_editorWindow)
        m_editorWindow->SetVisible(false);
}

// The listeners go first, so that hiding and destroying the window is not taken for a close or a
// move and written into the skin's parameters. Clearing m_editorPlaced makes the next window open
// centred where the skin keeps no position.
void CLoadAudioPluginAction::DeleteEditorWindow()
{
    if (!m_editorWindow)
        return;
    m_editorWindow->GetClosedEvent().RemoveAllListeners(&m_editorClosedListener);
    m_editorWindow->GetFrameChangedEvent().RemoveAllListeners(&m_editorMovedListener);
    m_editorWindow->SetVisible(false);
    m_editorWindow.reset();
    m_editorPlaced = false;
}

// Moves the window to the position the skin keeps, or centres it when there is none. A coordinate
// without a parameter keeps its present value: with a horizontal parameter of 300 and the window
// at (120, 80), the target is (300, 80). If either coordinate is kNotPlaced the window is centred
// as a whole.
void CLoadAudioPluginAction::PlaceEditorWindow()
{
    if (!m_editorWindow || !m_editorWindow->IsCreated() || (m_alive && m_alive->GetValue() == 0))
        return;
    const Core::C2DPoint current = m_editorWindow->GetPosition();
    Core::C2DPoint target = current;
    if (m_hPositionParam)
        target.x = LoadPluginTruncatedParam(m_hPositionParam, current.x);
    if (m_vPositionParam)
        target.y = LoadPluginTruncatedParam(m_vPositionParam, current.y);
    // A window never placed (the skin keeps no position for it, or keeps none yet) opens centred on the
    // screen, wherever the editor it belongs to is.
    const bool notPlaced = target.x == kNotPlaced || target.y == kNotPlaced ||
                           (!m_hPositionParam && !m_vPositionParam && !m_editorPlaced);
    if (!notPlaced && target.x == current.x && target.y == current.y)
        return;
    // Keeps the move from being stored while it is under way; the call at the end stores the final
    // place once, after the flag is cleared.
    m_suppressPosition = true;
    if (notPlaced)
        m_editorWindow->CenterOnScreen();
    else
        m_editorWindow->SetPosition(target);
    m_editorPlaced = true;
    m_suppressPosition = false;
    // The place the window took is the one to keep.
    OnEditorWindowMoved();
}

void CLoadAudioPluginAction::OnEditorWindowMoved()
{
    if (m_suppressPosition || !m_editorWindow || !m_editorWindow->IsCreated())
        return;
    const Core::C2DPoint position = m_editorWindow->GetPosition();
    // Guards the two writes against each other. With the window at (300, 200) and stored values of
    // (100, 50), writing 300 alone would come back through OnPositionParamChanged, and
    // PlaceEditorWindow would move the window to (300, 50) before the vertical value was stored.
    m_suppressPosition = true;
    if (m_hPositionParam && LoadPluginTruncatedParam(m_hPositionParam, 0) != position.x)
        SetParamInEdit(m_hPositionParam, position.x);
    if (m_vPositionParam && LoadPluginTruncatedParam(m_vPositionParam, 0) != position.y)
        SetParamInEdit(m_vPositionParam, position.y);
    m_suppressPosition = false;
}

void CLoadAudioPluginAction::OnPositionParamChanged()
{
    if (!m_suppressPosition)
        PlaceEditorWindow();
}

void CLoadAudioPluginAction::OnEditorWindowClosed()
{
    // The window is closing by itself, so only the parameter has to follow; the flag keeps its
    // listener from hiding the window once more.
    m_suppressShowEditor = true;
    SetParamInChange(m_showEditorParam, 0);
    m_suppressShowEditor = false;
}

void CLoadAudioPluginAction::OnShowEditorParamChanged()
{
    if (m_suppressShowEditor || !m_showEditorParam)
        return;
    if (m_showEditorParam->GetValue() != 0)
    {
        if (m_widget)
            ShowEditor();
    }
    else
        HideEditor();
}

// Acts only when the slot becomes alive, and brings up the window that ShowEditor prepared but
// left hidden. Without a show parameter, a window that has been created counts as wanted.
void CLoadAudioPluginAction::OnAliveChanged()
{
    if (!m_alive || m_alive->GetValue() == 0 || !m_editorWindow || !m_editorWindow->IsCreated())
        return;
    const bool wanted = m_showEditorParam ? m_showEditorParam->GetValue() != 0 : true;
    if (!wanted)
        return;
    PlaceEditorWindow();
    m_editorWindow->SetVisible(true);
}

void CLoadAudioPluginAction::OnWidgetWindowChanged()
{
    if (!IsEditorVisible() || !m_widget)
        return;
    // The window that owned the editor has been exchanged, so a visible editor is tied to the new
    // one and raised above it.
    m_editorWindow->SetOwnerWindow(m_widget->GetNativeWindow());
    m_editorWindow->BringToFront();
}

void CLoadAudioPluginAction::OnBypassParamChanged()
{
    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    if (plugin && plugin->GetProcessor() && m_bypassParam)
        plugin->GetProcessor()->SetBypass(m_bypassParam->GetValue() != 0);
}

// Menu entries ----------------------------------------------------------------------------------------------

void CLoadAudioPluginAction::ToggleEditor()
{
    if (!GetLoadedPlugin())
    {
        // Without a plug-in there is nothing to toggle: this ends in the load error message, or in
        // nothing when the slot is empty.
        ShowEditorOrLoadError(true);
        return;
    }
    // Only the parameter is written here; its listener, OnShowEditorParamChanged, then shows or
    // hides the window. Without the parameter the window is handled directly below.
    if (m_showEditorParam)
    {
        SetParamInChange(m_showEditorParam, m_showEditorParam->GetValue() == 0 ? 1 : 0);
        return;
    }
    if (IsEditorVisible())
        HideEditor();
    else
        ShowEditor();
}

// Takes the present state from the processor and not from the parameter, which the skin may not
// have. The processor is switched first, so the parameter's listener only repeats the state
// already set.
void CLoadAudioPluginAction::ToggleBypass()
{
    Plugin::IAudioPlugin* plugin = GetLoadedPlugin();
    Plugin::IAudioProcessor* processor = plugin ? plugin->GetProcessor() : nullptr;
    if (!processor)
        return;
    const bool bypassed = !processor->IsBypassed();
    processor->SetBypass(bypassed);
    SetParamInEdit(m_bypassParam, bypassed ? 1 : 0);
}

// Shows the editor first, as there may be no window yet; without a plug-in none is made, hence the
// test that follows. The move is not suppressed, so the new place can reach the position
// parameters through OnEditorWindowMoved.
void CLoadAudioPluginAction::CenterEditor()
{
    if (!IsEditorVisible())
        ShowEditor();
    if (m_editorWindow && m_editorWindow->IsCreated())
    {
        m_editorWindow->CenterOnScreen();
        // Marks the window as placed, so that a later ShowEditor in a skin without position
        // parameters leaves it where the user moves it and does not centre it again.
        m_editorPlaced = true;
    }
}

}  // namespace Tarsk::Audio::PluginHost
