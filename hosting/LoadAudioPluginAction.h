#pragma once
// The skin action that lets a skin hold one hosted plug-in in a custom property: it binds to the property
// and to the skin objects that show and steer the plug-in (name, error and loaded flags, bypass, editor
// window visibility and position, undo tracking), loads, relocates and unloads plug-ins, shows their
// editors in a window of their own and opens a context menu with everything a user does to a hosted
// plug-in. A value is assigned to the property only once it loaded: a failed load leaves the property as
// it was. Everything runs on the user-interface thread except the hosted parameters' listeners, which only
// touch a counter under a lock and post to the skin model's thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SkinEngine/CustomActionFactory.h"
#include "core/CharString.h"
#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/Geometry.h"
#include "core/NamedAttributes.h"
#include "core/Ownership.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/Completion.h"
#include "hosting/AudioPluginPropertyValue.h"

namespace Tarsk::GUI
{
class IWidget;
class IMenu;
class CMenu;
class CPopupMenu;
}  // namespace Tarsk::GUI

namespace Tarsk::GUI::Dialogs
{
class CDropDownDialog;
}

namespace Tarsk::System
{
class IThreadInvoker;
class ITimerProvider;
}

namespace Tarsk::AppEngine
{
class CDirectoryMenuBuilder;
namespace GUIActions
{
class CLoadObjectAction;
}
}  // namespace Tarsk::AppEngine

namespace Tarsk::DataModel::GUIWidgets
{
class CGUISysStringFineEditDialog;
}

namespace Tarsk::Audio::Plugin
{
class ICustomPropertyModel;
class ICustomPluginGUI;
class CGUIConnections;
}

namespace Tarsk::Audio::PluginHost
{

class CPluginEditorWindow;
class CParamsMappingTable;
class CAudioPluginIOWindow;

// Encloses one undoable change of the hosting plug-in's state.
class IChangeBracket
{
public:
    virtual void BeginChange() = 0;
    virtual void EndChange() = 0;
    virtual ~IChangeBracket() = default;
};

// The shared "Select" folder menu of the actions whose elements describe the same folders: the builder,
// the menu it works on and a plain count (the cache holds one reference, each action one).
class CFolderMenuHolder
{
public:
    explicit CFolderMenuHolder(const Containers::IConstNamedAttributes& attributes);
    ~CFolderMenuHolder();
    CFolderMenuHolder(const CFolderMenuHolder&) = delete;
    CFolderMenuHolder& operator=(const CFolderMenuHolder&) = delete;

    // The process-wide cache of shared menus, keyed by the builder's descriptor; user-interface thread only.
    static CFolderMenuHolder* Find(const char* descriptor);
    static void Insert(const char* descriptor, CFolderMenuHolder* holder);
    static void Remove(const char* descriptor);
    static size_t GetCacheSize();

    void AddRef() { ++m_count; }
    // Deletes the holder when the count reaches 0.
    void Release();
    int32_t GetCount() const { return m_count; }
    AppEngine::CDirectoryMenuBuilder* GetBuilder() const { return m_builder.get(); }
    GUI::CMenu* GetMenu() const { return m_menu.get(); }
    // The builder goes before the menu it was made over.
    void DeleteMenu();

private:
    int32_t m_count = 1;
    std::unique_ptr<GUI::CMenu> m_menu;
    std::unique_ptr<AppEngine::CDirectoryMenuBuilder> m_builder;
};

class CLoadAudioPluginAction : public AppEngine::CBaseCustomAction
{
public:
    // The kinds of plug-in a user can load.
    enum EPluginKind : int32_t
    {
        kVST = 0,
        kVST3 = 1,
        kAU = 2,
    };

    // A MIDI input choice: the input port (-1: every port) and the channel (0: all, 1 to 16).
    struct SMIDIInputChoice
    {
        int32_t port = -1;
        int32_t channel = 0;
    };

    // Identifiers and texts of the element (see the factory).
    struct SAttributes
    {
        std::string pluginPropertyId;
        std::string sampleRateParamId;
        std::string maxBlockSizeParamId;
        std::string nameStringId;
        std::string customNameStringId;
        std::string errorParamId;
        std::string bypassParamId;
        std::string showEditorParamId;
        std::string editorHPositionParamId;
        std::string editorVPositionParamId;
        std::string loadedParamId;
        std::string trackUndoParamId;
        std::string vstPathStringId;
        std::string messageStringId;
        std::string paramMappingPropertyId;
        std::string midiRoutingPropertyId;
        std::string displayPrefix;
        std::string genericEditorSkinPath;
        std::vector<std::string> mappingParamIds;
        std::vector<std::string> mappingNameStringIds;
        std::vector<std::string> mappingEnabledParamIds;
        std::vector<std::string> midiInputPorts;
        std::vector<std::string> midiOutputPorts;
    };

    // The listeners of hosted parameters (defined in LoadAudioPluginMapping.h): a mapped parameter keeps a
    // mapping control and its hosted parameter in step; a learner maps its parameter when it is touched.
    class CMappedParameter;
    class CParamLearner;

    // The position value of a window that was never placed.
    static constexpr int32_t kNotPlaced = 9999999;
    static constexpr const char* kInputPropertyPrefix = "dsp.input_property";
    static constexpr const char* kAliveId = "alive";
    static constexpr const char* kObjectWord = "object";
    static constexpr const char* kMissingName = "Plug-In Missing!";
    // How often the slot looks for a plug-in its guard refused, and for what the plug-in's guard has to say.
    static constexpr int32_t kWatchPeriodMs = 250;
    static constexpr const char* kNoPluginName = "No Plug-in";
    static constexpr const char* kPluginNameFormat = "PluginName";
    static constexpr const char* kMappingFailedMessage = "Mapping failed: no control available.";
    static constexpr const char* kNotEnoughControlsMessage = "Not enough controls for all parameters.";
    // The menu's word, disabled, where nothing plays the hosted plug-in.
    static constexpr const char* kNotInAudioPathNote = "Not in the audio path: editor and parameters only";
    static constexpr int32_t kMIDIChannels = 16;
    // The output choices besides a port index.
    static constexpr int32_t kMIDIOutputAll = -1;
    static constexpr int32_t kMIDIOutputNone = -2;

    // The three references are not owned and must outlive the action; each may be null.
    CLoadAudioPluginAction(IChangeBracket* changeBracket, Core::ICommand* changeCommand,
                           const Plugin::ICustomPropertyModel* connections);
    ~CLoadAudioPluginAction() override;
    CLoadAudioPluginAction(const CLoadAudioPluginAction&) = delete;
    CLoadAudioPluginAction& operator=(const CLoadAudioPluginAction&) = delete;

    // Opens the context menu at the mouse position over the skin's widget, only from the chain of the user's
    // click or key press on a control of the action's skin (once per gesture); otherwise the log says so once.
    void Execute() override;
    bool Connect(AppEngine::IAppModelConnect& model) override;
    void Disconnect() override;

    // The factory's side.
    SAttributes& GetAttributes() { return m_attributes; }
    const SAttributes& GetAttributes() const { return m_attributes; }
    // The save-dialog and load-object actions (taken over) and the shared folder menu (one reference taken
    // over) of the "load_save_" attributes.
    void SetLoadSaveActions(AppEngine::ICustomAction* saveAction, AppEngine::GUIActions::CLoadObjectAction* loadAction);
    void SetFolderMenu(CFolderMenuHolder* holder, const char* descriptor);
    // The file actions it runs read and write where the skin may, with the skin's record of the user's picks.
    void SetSkinFolders(const AppEngine::CSkinFolders& folders) override;
    AppEngine::ICustomAction* GetSaveAction() const { return m_saveAction.get(); }
    AppEngine::GUIActions::CLoadObjectAction* GetLoadAction() const { return m_loadAction.get(); }
    CFolderMenuHolder* GetFolderMenu() const { return m_folderMenu; }
    const char* GetFolderMenuDescriptor() const { return m_folderMenuDescriptor.c_str(); }

    // What the actions of one editor remember across the skins it loads, by their property identifiers:
    // which slots showed their plug-in's editor when their skin went (the host closed the editor), so that
    // those editors come back when the skin does.
    struct SShownEditors
    {
        std::map<std::string, bool> shown;
    };
    // Shared with the factory that made the action; none: nothing is remembered.
    void SetShownEditors(std::shared_ptr<SShownEditors> memory) { m_shownEditors = std::move(memory); }

    // "dsp.input_property<n>" gives n; -1 otherwise.
    static int32_t ParsePluginInputIndex(const char* propertyId);
    int32_t GetPluginInputIndex() const { return m_pluginInputIndex; }

    // The operations of the menu entries. Those that ask the user (a file, a shell's plug-in, the audio I/O)
    // show their dialogs and go on when the user answers.
    void LoadPlugin(int32_t kind);
    void LoadVST() { LoadPlugin(kVST); }
    void LoadVST3() { LoadPlugin(kVST3); }
    void LoadAU() { LoadPlugin(kAU); }
    void RelocatePlugin();
    void UnloadPlugin();
    void ToggleEditor();
    void ToggleBypass();
    void CenterEditor();
    void LoadPreset();
    void SavePreset();
    void ApplyPreset(int32_t index);
    void Copy();
    void Cut();
    void Paste();
    void SaveAs();
    void Rename();
    void ToggleUndoTracking();
    void PasteWithMap();
    // Parameter mapping: the entries of the "Params Map" sub-menu.
    void MapAllParams();
    void ToggleLearnMode();
    void ResetAllAssignments();
    // Maps the hosted parameter to the first free control, or releases it when it is mapped.
    void ToggleParamMapping(int32_t paramIndex);
    // MIDI routing: an input choice, an output port (-1: every port, -2: none).
    void RouteMIDIInput(SMIDIInputChoice choice);
    void RouteMIDIOutput(int32_t port);
    // The audio I/O window; on OK the value is replaced by one with the edited map.
    void EditAudioIO();

    // The mapping table of the property, or null when it holds none.
    const CParamsMappingTable* GetMappingTable() const;
    bool IsLearnMode() const { return m_learnMode; }
    int32_t GetMappedParamCount() const { return int32_t(m_mappedParams.size()); }
    CMappedParameter* GetMappedParam(int32_t index) const { return m_mappedParams[size_t(index)]; }
    int32_t GetLearnerCount() const { return int32_t(m_learners.size()); }
    CParamLearner* GetLearner(int32_t index) const { return m_learners[size_t(index)]; }
    // Maps (or releases) a parameter in the table given; false when no control was free or the parameter is
    // withheld. Sets the control to the hosted value and writes the message string.
    bool AssignParam(CParamsMappingTable& table, int32_t paramIndex);
    // The loaded plug-in's parameters a user may map or learn, in order (read-only, hidden and, where the
    // plug-in says so, non-automatable ones are withheld).
    std::vector<int32_t> GetOfferedParams() const;
    // Whether a kind of plug-in can exist on this platform: its load entry is offered only then.
    static bool IsKindAvailable(int32_t kind);
    // Whether the property is an input of the plug-in's own processing (published to the skin by the
    // plug-in), so that the hosted plug-in can be heard; a property of the skin's own is not.
    bool IsInAudioPath() const;
    // Releases the entries of this plug-in input that map the parameter (-1: every one).
    void UnassignParam(CParamsMappingTable& table, int32_t paramIndex) const;
    // Learning: assigns the parameter inside the change bracket; true when it got a control.
    bool LearnParam(int32_t paramIndex);
    // The audio I/O window while it is open (tests answer it).
    CAudioPluginIOWindow* GetAudioIOWindow() const { return m_ioWindow; }

    // After a load, paste or relocation, and from the editor entry without a plug-in.
    void ShowEditorOrLoadError(bool show);
    // A loaded plug-in refused by its guard (it threw) is let go, its state kept, and the message line says
    // why; what its guard noted since (a state it would not give) goes to the message line. Runs on the
    // slot's timer, before the menu opens and after the preset files' dialogs.
    void CheckHostedPlugin();
    void ShowEditor();
    void HideEditor();

    // Tests and the menu's conditions.
    Plugin::IAudioPlugin* GetLoadedPlugin() const;
    // The property's value as a plug-in property value, or null.
    IAudioPluginPropertyValue* GetPluginValue() const;
    CPluginEditorWindow* GetEditorWindow() const { return m_editorWindow.get(); }
    Plugin::ICustomPluginGUI* GetGenericGUI() const { return m_genericGUI.get(); }
    bool IsUndoTracking() const { return m_undoTracking; }
    int32_t GetGestureCount() const;
    bool IsChangePending() const;
    const char* GetLastPresetPath() const { return m_lastPresetPath.c_str(); }
    // The audio settings handed to new values.
    DSP::AudioInitSettings GetAudioSettings() const;
    // Sets a new value up with the property's metadata, the preferences and the audio settings.
    void SetupNewValue(IAudioPluginPropertyValue& value) const;
    // Builds the context menu (the caller owns it); what Execute shows.
    GUI::CPopupMenu* BuildMenu();
    // The default extension a save dialog proposes for a file filter: the first pattern without "*.".
    static std::string GetDefaultExtension(const char* patterns);

private:
    class CPostedCall;
    // The plug-ins a chosen file holds.
    struct SPluginEntries;
    // The audio I/O window and the map it edits.
    struct SAudioIOEdit;

    void LoadPluginFile(int32_t kind, const std::string& path);
    void LoadPluginEntry(int32_t kind, const std::string& path, const SPluginEntries& entries, int32_t choice);
    void AskForPluginLocation(std::shared_ptr<DataModel::Objects::IDynamicPropertyValue> copy, const std::string& name,
                              bool isVST);
    void FinishAudioIO(bool confirmed);
    // After the menu: the folder menu lets go of its choice, and a closed menu goes.
    void EndMenu();

    void OnPropertyChanged();
    void OnMappingChanged() { ApplyMapping(); }
    void OnCustomNameChanged() { UpdateName(); }
    void OnAliveChanged();
    void OnUndoParamChanged();
    void OnBypassParamChanged();
    void OnShowEditorParamChanged();
    void OnPositionParamChanged();
    void OnWidgetWindowChanged();
    void OnEditorWindowClosed();
    void OnEditorWindowMoved();
    void OnFolderSelection();
    void OnHostedBeginGesture();
    void OnHostedParamChanged();
    void OnHostedEndGesture();
    void OnWatchTimer() { CheckHostedPlugin(); }
    void StartWatching();
    void StopWatching();
    void RequestChange();
    void Commit();
    void Post(void (CLoadAudioPluginAction::*call)());

    void UpdateName();
    void UnloadCurrent();
    // Rebuilds the mapped parameters and resets the free controls.
    void ApplyMapping();
    void DeleteMappedParams();
    void DeleteLearners();
    int32_t GetMappingControlCount() const;
    // A parameter of the loaded plug-in that it keeps for itself; false for an index it does not have.
    bool IsParamWithheld(int32_t paramIndex) const;
    // Releases every entry of this plug-in input (the table is assigned only when that changes it).
    void ReleaseOwnMappings();
    // A copy of the property's table (empty when it holds none).
    std::unique_ptr<CParamsMappingTable> CopyMappingTable() const;
    void CommitMappingTable(const CParamsMappingTable& table);
    void SetStringInEdit(DataModel::ICaptureString* string, const char* text);
    void SetMessage(const char* text);
    GUI::CMenu* BuildParamsMapMenu(bool& anyMapped);
    GUI::CMenu* BuildMIDIInputMenu(bool& anyRouted);
    GUI::CMenu* BuildMIDIOutputMenu(bool& anyRouted);
    void ListenToHostedParams(bool listen);
    void AssignValue(const DataModel::Objects::IDynamicPropertyValue& value);
    void SetParamInEdit(DataModel::ICaptureParam* param, double value);
    void SetParamInChange(DataModel::ICaptureParam* param, double value);
    void SetCustomName(const char* text);
    void PlaceEditorWindow();
    void ApplyEditorTitlePrefix();
    void DeleteEditorWindow();
    bool IsEditorVisible() const;
    bool IsAlive() const;
    void* GetParentWindow() const;
    std::string GetVSTFolder() const;
    void ReleaseFolderMenu();
    // The skin editor of a plug-in without an editor of its own, made once per loaded plug-in; null without
    // a "generic_editor_skin_path" or the skin user interface.
    Plugin::IPluginEditor* GetGenericEditor();
    void DeleteGenericEditor();

    IChangeBracket* m_changeBracket;
    Core::ICommand* m_changeCommand;
    const Plugin::ICustomPropertyModel* m_connections;
    SAttributes m_attributes;
    int32_t m_pluginInputIndex = -1;

    System::IThreadInvoker* m_invoker = nullptr;
    DataModel::ICaptureCustomProperty* m_property = nullptr;
    DataModel::IConstCaptureParam* m_sampleRate = nullptr;
    DataModel::IConstCaptureParam* m_maxBlockSize = nullptr;
    DataModel::IConstCaptureParam* m_connectedInputs = nullptr;
    DataModel::IConstCaptureParam* m_connectedOutputs = nullptr;
    DataModel::IConstCaptureParam* m_inputBusses = nullptr;
    DataModel::IConstCaptureParam* m_outputBusses = nullptr;
    DataModel::IConstCaptureParam* m_alive = nullptr;
    GUI::IWidget* m_widget = nullptr;
    DataModel::ICaptureString* m_nameString = nullptr;
    DataModel::ICaptureString* m_customNameString = nullptr;
    DataModel::ICaptureParam* m_errorParam = nullptr;
    DataModel::ICaptureParam* m_loadedParam = nullptr;
    DataModel::ICaptureParam* m_bypassParam = nullptr;
    DataModel::ICaptureParam* m_showEditorParam = nullptr;
    DataModel::ICaptureParam* m_hPositionParam = nullptr;
    DataModel::ICaptureParam* m_vPositionParam = nullptr;
    DataModel::ICaptureParam* m_undoParam = nullptr;
    DataModel::IConstCaptureString* m_vstPathString = nullptr;
    DataModel::ICaptureCustomProperty* m_mappingProperty = nullptr;
    DataModel::ICaptureCustomProperty* m_routingProperty = nullptr;
    DataModel::ICaptureString* m_messageString = nullptr;
    std::vector<DataModel::ICaptureParam*> m_mappingParams;
    std::vector<DataModel::ICaptureString*> m_mappingNameStrings;
    std::vector<DataModel::ICaptureParam*> m_mappingEnabledParams;
    bool m_connected = false;

    Core::TCommand<CLoadAudioPluginAction> m_propertyListener;
    Core::TCommand<CLoadAudioPluginAction> m_mappingListener;
    Core::TCommand<CLoadAudioPluginAction> m_customNameListener;
    Core::TCommand<CLoadAudioPluginAction> m_aliveListener;
    Core::TCommand<CLoadAudioPluginAction> m_undoListener;
    Core::TCommand<CLoadAudioPluginAction> m_bypassListener;
    Core::TCommand<CLoadAudioPluginAction> m_showEditorListener;
    Core::TCommand<CLoadAudioPluginAction> m_positionListener;
    Core::TCommand<CLoadAudioPluginAction> m_widgetWindowListener;
    Core::TCommand<CLoadAudioPluginAction> m_editorClosedListener;
    Core::TCommand<CLoadAudioPluginAction> m_editorMovedListener;
    Core::TCommand<CLoadAudioPluginAction> m_folderSelectionListener;
    Core::TCommand<CLoadAudioPluginAction> m_beginGestureListener;
    Core::TCommand<CLoadAudioPluginAction> m_paramChangedListener;
    Core::TCommand<CLoadAudioPluginAction> m_endGestureListener;
    // Owned by the widget's timer provider while registered.
    Core::TCommand<CLoadAudioPluginAction>* m_watchCommand = nullptr;
    System::ITimerProvider* m_watchTimers = nullptr;

    IAudioPluginPropertyValue::IPluginItem* m_plugin = nullptr;  // one reference held
    std::unique_ptr<CPluginEditorWindow> m_editorWindow;
    std::unique_ptr<Plugin::IPluginEditor> m_genericEditor;
    std::unique_ptr<Plugin::ICustomPluginGUI> m_genericGUI;
    std::unique_ptr<Plugin::CGUIConnections> m_genericConnections;
    std::unique_ptr<DataModel::GUIWidgets::CGUISysStringFineEditDialog> m_renameDialog;
    std::vector<CMappedParameter*> m_mappedParams;  // disposed through the invoker
    std::vector<CParamLearner*> m_learners;         // disposed through the invoker
    bool m_learnMode = false;
    CAudioPluginIOWindow* m_ioWindow = nullptr;

    mutable System::CCriticalSection m_lock;
    int32_t m_gestureCount = 0;
    bool m_changePending = false;
    bool m_undoTracking = true;
    bool m_suppressShowEditor = false;
    // The editor was shown when the skin went: it is shown again once the plug-in is back.
    bool m_reopenEditor = false;
    std::shared_ptr<SShownEditors> m_shownEditors;
    bool m_suppressPosition = false;
    // The editor window has been placed (centred or moved) since it was made: it stays where it is.
    bool m_editorPlaced = false;
    Core::C2DPoint m_menuPosition;
    std::string m_lastPresetPath;
    // Receives the file chosen in the folder menu.
    std::unique_ptr<DataModel::ICaptureString> m_folderChoice;

    std::unique_ptr<AppEngine::ICustomAction> m_saveAction;
    std::unique_ptr<AppEngine::GUIActions::CLoadObjectAction> m_loadAction;
    CFolderMenuHolder* m_folderMenu = nullptr;  // one reference held
    std::string m_folderMenuDescriptor;
    // Cleared at destruction: posted calls that run later find it empty.
    std::shared_ptr<CLoadAudioPluginAction*> m_self;
    // The menu while it is up, and the dialogs the action shows; they go with the action, unanswered.
    std::shared_ptr<GUI::CPopupMenu> m_openMenu;
    bool m_folderListening = false;
    std::shared_ptr<GUI::Dialogs::CDropDownDialog> m_shellDialog;
    std::shared_ptr<SAudioIOEdit> m_ioEdit;
    GUI::CCompletionGuard m_dialogs;
};

}  // namespace Tarsk::Audio::PluginHost
