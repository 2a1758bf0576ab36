#pragma once
// The effect's user interface: a skin hosted by a skin widget inside the host's editor window. It loads
// the user's choice of skin and falls back on the factory default skin when that fails; the skin is
// loaded when the editor opens and unloaded when it closes. Everything here runs on the user-interface
// thread except the state-load bracket.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/EventProvider.h"
#include "core/MemMessageLog.h"
#include "core/NamedAttributes.h"
#include "core/ThreadInvoker.h"
#include "core/TimerProvider.h"
#include "datamodel/PostedCallGuard.h"
#include "gui/Completion.h"
#include "plugin/Folder.h"
#include "SkinEngine/ModelState.h"
#include "plugin/CustomPluginGUI.h"
#include "plugin/GUIConnections.h"
#include "plugin/PluginGUI.h"

namespace Tarsk::GUI
{
class CIsolationWidget;
class ILightWidget;
class IMenu;
}  // namespace Tarsk::GUI

namespace Tarsk::Containers
{
template <class T>
class IFolder;
template <class T>
class IVector;
}  // namespace Tarsk::Containers

namespace Tarsk::AppEngine
{
class CGUISkinWidget;
class CGUISkinAboutDialog;
class ISkinModelExposure;
}

namespace Tarsk::DataModel::Objects
{
class IConstAction;
class CAction;
}

namespace Tarsk::Audio::PluginHost
{
class IChangeBracket;
}

namespace Tarsk::System
{
class CTimerCommandAdapter;
}

namespace Tarsk::Serialization
{
class CMemDataObject;
}

namespace Tarsk::Audio::Plugin
{

class CPluginSettingsDialog;
class ICustomPropertyModel;
class IPreset;
class IConstMIDICCMessage;

class CAudioPluginSkinGUI : public virtual ICustomPluginGUI
{
public:
    static constexpr const char* kTypeId = ICustomPluginGUI::kSkinGUIClassId;

    CAudioPluginSkinGUI();
    ~CAudioPluginSkinGUI() override;

    CAudioPluginSkinGUI(const CAudioPluginSkinGUI&) = delete;
    CAudioPluginSkinGUI& operator=(const CAudioPluginSkinGUI&) = delete;

    void Connect(const IPluginGUIConnections* connections) override;
    Core::IEventProvider* GetStateChangedEvent() override { return &m_stateChangedEvent; }
    // Safe on any thread: with the skin open and the caller elsewhere, the skin's part is posted to the
    // user-interface thread.
    void BeginStateLoad() override;
    void EndStateLoad() override;

    // The open skin's size; before any open, the size the default skin declares.
    void GetSize(int32_t& width, int32_t& height) const override;
    Core::IEventProvider* GetSizeChangedEvent() override { return &m_sizeChangedEvent; }
    // The parent is the host's native window id. False without one or when it is not a window.
    bool Open(void* parentView) override;
    void SetVisible(bool visible) override;
    void Close() override;
    void* GetNativeView() const override;
    void Idle() override;

    bool IsOpen() const { return m_root != nullptr; }
    // The skin file the next open loads (empty: the factory default).
    void SetSkinFile(const char* path) override;
    void SetHostedMode(bool hosted) override { m_hostedMode = hosted; }
    bool IsHostedMode() const { return m_hostedMode; }
    const std::string& GetSkinFile() const { return m_skinFile; }
    const std::string& GetLoadedSkinFile() const { return m_loadedSkinFile; }
    AppEngine::CGUISkinWidget* GetSkinWidget() const { return m_skin; }

    // One load attempt of a skin file into the open host view: the objects made for the previous skin
    // go, a fresh skin widget pre-parses the file, gets the plug-in's objects, the editor's actions and
    // the "current_preset." objects the skin refers to (nothing else), and loads it. False, with the
    // reason in the load log, when the editor is not open or the pre-parse or load failed.
    bool BuildModelAndLoadSkin(const std::string& path);
    // What the last load attempt reported.
    const CoreUtilities::CMemMessageLog& GetLoadLog() const { return m_loadLog; }
    // What the editor told the user about stored states (a skin not taken), in order.
    const CoreUtilities::CMemMessageLog& GetNoticeLog() const { return m_noticeLog; }

    // An editor action a skin may run under the identifier; published to a skin only when it refers to
    // it, in the order the actions were set. Not owned; a null action takes the identifier out.
    void SetSkinAction(const char* id, DataModel::Objects::IConstAction* action);
    // Makes the per-parameter MIDI and automation setup command of input or output number index (null:
    // none). Without a factory no setup command is published.
    using ControlSetupCommandFactory = std::function<Core::ICommand*(bool isOutput, int32_t index)>;
    void SetControlSetupCommandFactory(ControlSetupCommandFactory factory) { m_setupFactory = std::move(factory); }

    // The "current_preset." objects' sources; the setters notify only a change.
    const char* GetCurrentPresetName() const { return m_presetName.c_str(); }
    void SetCurrentPresetName(const char* name);
    Core::IEventProvider* GetPresetNameChangedEvent() { return &m_presetNameChangedEvent; }
    // The presets manager's current preset name and saveable path into the editor, and "Save" enabled
    // by them. Runs on the user-interface thread 50 ms after the manager reports a preset change (and
    // once whenever the editor gets its timers); nothing without a presets manager.
    void UpdatePresetInfo();
    // The path the last preset-info update took ("" for a factory preset or none).
    const std::string& GetCurrentPresetPath() const { return m_presetPath; }

    // "version", "useDefault" and, for a chosen skin, "skinFile".
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // ---- State (AudioPluginSkinGUIState.cpp) ----
    // "version", "useDefault", "skinFile" (only without the global skin), "changedSincePresetLoaded" (only
    // when set: a default state stays <GUI version="1" useDefault="1"/>) and "skin" (only once a skin was
    // shown or its values read).
    bool WriteState(Serialization::IWriteDataStream& stream) const;
    // Reads the skin choice; true when an open skin must be reloaded. A stored "skinFile" is taken only when
    // it resolves inside the factory or user skins folder or a folder the user loaded a skin from on this
    // computer (kept in the global settings), or is a file given by the host since the interface was
    // created: a shared project must not make the editor run any file. A skin refused or missing leaves the
    // current one, and the editor says so once.
    bool ReadSkinSettings(const Serialization::IReadDataStream& stream);
    // ReadSkinSettings, the reload when asked, then the skin's values.
    bool ReadState(const Serialization::IReadDataStream& stream);
    // From any thread: the choice changes at once; the reload and the skin's values follow on the
    // user-interface thread, after work posted before.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream);
    void BeginStateLoadOnGUIThread();
    void EndStateLoadOnGUIThread();
    bool IsStateLoading() const { return m_stateLoadDepth.load() > 0; }

    bool IsUsingGlobalSkin() const { return m_useGlobalSkin; }
    bool IsChangedSincePresetLoaded() const { return m_changedSincePresetLoaded; }
    Core::IEventProvider* GetChangedSincePresetLoadedEvent() { return &m_changedEvent; }
    // Notifies only on a change.
    void SetChangedSincePresetLoaded(bool changed);
    // The input values now become the unchanged ones; whether they still are.
    void RememberUnchangedValues();
    bool AreValuesUnchanged() const;
    // After an undo or redo: the values of a step without the mark are the unchanged ones.
    void AfterHistoryStep();
    // A define handed to the skin parser before each load (replacing the value of a defined name).
    void SetDefine(const char* name, const char* value);
    // The timers and the posted work of the editor go to these instead of the host view's (tests, hosts
    // with a loop of their own). Borrowed; call before Connect.
    void SetServices(System::ITimerProvider* timers, System::IThreadInvoker* invoker);
    System::ITimerProvider* GetTimerProvider() const;
    System::IThreadInvoker* GetThreadInvoker() const;
    // Asks the history for a new point on the user-interface thread (never while it restores one).
    void AddHistoryPoint();

    // ---- Skins (AudioPluginSkinGUISkins.cpp) ----
    struct SkinFile
    {
        std::string name;
        std::string path;
    };
    using SkinFolder = Containers::Folder<SkinFile>;

    // The current skin, else (the user cancelling the dialog) the global skin, else the factory default. The
    // first attempt is made at once; when it fails, the chain goes on from its boxes and its dialog as the
    // user answers them, and nothing waits for it. done hears whether a skin was loaded in the end: at once
    // when the first attempt decides it, later otherwise; never when the editor closed or another load
    // started meanwhile.
    void LoadSkinWithFallbacks(std::function<void(bool loaded)> done = {});
    // The skin file dialog until a chosen skin loads (true) or the user cancels (false); done hears which.
    void ChooseSkinFile(std::function<void(bool loaded)> done);
    void ApplyExtraDefines(AppEngine::CGUISkinWidget& skin) const;
    // The skins of a folder ("*.xml", case-sensitive), in the order of the directory; a subfolder with one
    // skin becomes an item named after it, one with more a subfolder. The number of skins found.
    static int32_t ListSkinFolder(const char* folderPath, SkinFolder& folder, bool includeSubfolders);
    // Menu entries that select the folder's skins, submenus for its subfolders; the number added.
    int32_t AddSkinFolderItems(GUI::IMenu& menu, const Containers::IFolder<SkinFile>& folder);
    // The "Preset Skin" entries: the factory skins folder's skins, then the user skins folder's with its
    // subfolders, each group closed by a separator when it added anything. The number of entries added.
    int32_t AddPresetSkinItems(GUI::IMenu& menu);
    void SelectSkinFile(const char* path);
    void LoadSkin();
    void UseGlobalSkin();
    void SaveAsGlobalSkin();
    // Files the user chose in a skin dialog (or the host gave) since creation: stored states may name them.
    bool IsChosenSkinFile(const std::string& path) const { return m_chosenSkinFiles.count(path) != 0; }
    // A skin the user picked in a skin dialog loaded: its folder becomes a trusted place in the global
    // settings (the user's own preferences, never a state), so that a state naming it is taken later too.
    void TrustChosenSkin(const std::string& path);
    // A state named a skin that is not taken: the user is told once per skin, on the user-interface thread
    // once the editor is open (a state may be read on another thread or while the editor is closed).
    void NoteRefusedStateSkin(const std::string& path, bool missing);
    // The default preset's file was refused unread when the instance started (a file far larger than a
    // preset, say): the user is told once, when the editor opens.
    void NoteRefusedDefaultPreset();
    // The global preferences were read in part when the instance started (a list declaring more entries
    // than the file holds): the user is told once, when the editor opens.
    void NoteMalformedPreferences();
    // Tells the notices noted so far once the host shows the editor's window (a box centres over it); until
    // then a timer looks again.
    void ShowPendingNotices();
    void OnNoticeTimer();
    void StopWaitingForTheEditorShown();

    // ---- Presets, main menu, about box and web pages (AudioPluginSkinGUIPresets.cpp, AudioPluginSkinGUIMenu.cpp)
    // User-interface thread only. Each command does nothing without the interface it needs.
    void LoadPresetFile();
    void SaveCurrentPreset();
    void SavePresetAs();
    void SaveAsUserDefault();
    void ClearUserDefault();
    void NextPreset();
    void PreviousPreset();
    void CopyPreset();
    void PastePreset();
    bool CanPastePreset() const;
    void ApplyPreset(IPreset& preset);
    void SetProgramChangeChannel(int32_t channel);
    // "Preset_" + company + "_" + package + "_" + sub-folder (or the product's vendor and short name).
    std::string GetPresetClipboardType() const;
    // The path "Save" writes to: the current preset's file unless it is a factory preset; "" otherwise.
    std::string GetSaveablePresetPath() const;
    void OpenPresetsMenu();
    void FillPresetsMenu(GUI::IMenu& menu);
    void OpenMenu();
    void ShowAbout();
    void OpenSkinsWebPage();
    void OpenWebSite();
    void OpenManual();
    void OpenLegalInformation();

    // The parts of the menus and preset commands that open modal settings dialogs or record the preset's
    // change, which a host or a test may replace. Unset entries leave their part out: disabled settings
    // entries, no flag to clear.
    struct SMenuHooks
    {
        std::function<void()> showPresetSettings;
        std::function<void()> showGlobalSettings;
        // Changed since preset loaded becomes false (notified when it was true).
        std::function<void()> clearChangedFlag;
        // Unset: the history records a step at once (when not restoring).
        std::function<void()> addHistoryPoint;
    };
    SMenuHooks& GetMenuHooks() { return m_menuHooks; }

    // ---- Built-in actions (AudioPluginSkinGUIActions.cpp), made at Connect and published to skins under
    // their identifiers; gone with Connect(nullptr). "OpenMenu", "OpenPresetsMenu", "DisplayAbout", "Undo"
    // and "Redo" queue their work on the host view's thread; the others run at once. Actions no skin sees:
    // "ClearUserDefault", "OpenLegalInformation", "CopyPreset", "PastePreset". Null when absent.
    DataModel::Objects::IConstAction* GetBuiltInAction(const char* id) const;
    // "Save As..." and "Save As User Default": while states go into preset files; "Save" also needs a
    // current preset file that is not a factory one.
    bool CanSavePresetAs() const;
    bool CanSaveCurrentPreset() const;
    // "Undo" and "Redo" are queued on the host view's thread and follow the history's state events.
    bool CanRunUndo() const;
    bool CanRunRedo() const;
    Core::IEventProvider* GetUndoStateChangedEvent();
    Core::IEventProvider* GetRedoStateChangedEvent();
    void RunUndo();
    void RunRedo();

private:
    // Programs are numbered as the core numbers program changes: every preset of a bank in list order,
    // however deep its folder (offset runs on through nested folders). Bank -1: no numbers. Both answer
    // the number of presets placed, nested ones included. keepAlive holds the list for the entries.
    int32_t FillFolderSubMenu(GUI::IMenu& menu, const Containers::IFolder<int>& folder,
                              Containers::IVector<IPreset>& list, int32_t bank, int32_t& offset,
                              const std::shared_ptr<const void>& keepAlive);
    int32_t FillFolderContent(GUI::IMenu& menu, const Containers::IFolder<int>& folder,
                              Containers::IVector<IPreset>& list, int32_t bank, int32_t& offset, bool topLevel,
                              const std::shared_ptr<const void>& keepAlive);
    // Whether a menu entry is the current preset: the same file, or, without a current file, the same place
    // in the lists under the same name. Read while the presets menu is filled.
    struct SCurrentPreset
    {
        int32_t index = -1;
        std::string name;
        std::string path;
    };
    bool IsCurrentPresetEntry(const IPreset& preset) const;
    void ClearPresetChangedFlag();
    void AddPresetHistoryPoint();
    void ShowPresetError(const char* text, const char* title) const;
    // The menu shown last (the main menu or the presets menu) with its submenus.
    struct SOpenMenu;
    void ShowPopupMenu(std::shared_ptr<SOpenMenu> menu);
    // The editor's menus, about box and settings dialog go (the editor closes).
    void ReleaseEditorPieces();
    std::shared_ptr<SOpenMenu> m_openMenu;
    std::shared_ptr<AppEngine::CGUISkinAboutDialog> m_aboutDialog;

    SMenuHooks m_menuHooks;
    SCurrentPreset m_menuCurrentPreset;
    // Entries the presets menu being filled may still list; -1 once its listing was cut.
    int32_t m_menuItemsLeft = 0;
    struct SActions;
    struct SActionsDeleter
    {
        void operator()(SActions* actions) const;
    };
    void CreateBuiltInActions();
    void DestroyBuiltInActions();
    std::unique_ptr<SActions, SActionsDeleter> m_pActions;
    // ---- end of presets and menus

private:
    // A state read on another thread while the skin is open, waiting for the user-interface thread.
    class CTempState
    {
    public:
        explicit CTempState(ICustomPropertyInitFactory* factory) : state(factory) {}
        bool reloadSkin = false;
        bool incremental = false;
        bool hasSkinValues = false;
        AppEngine::CModelState state;
        std::unique_ptr<Containers::CNamedAttributes> context;
    };
    void ApplyTempState();
    void PostTempState(std::unique_ptr<CTempState> state);
    void RunPostedTempStates();
    std::string GlobalSkinFile() const;
    std::string CurrentSkinPath() const;
    // One load attempt of the current path: the previous skin goes first.
    bool AttemptLoad();
    // One load attempt of a skin the user chose while another one shows. The chosen skin replaces it only
    // once loaded: on failure the skin that showed is loaded again (the choice with it), and the box naming
    // the chosen file and its first error is shown; then runs after it. False when it failed.
    bool AttemptChosenLoad(std::string chosen, std::string shown, bool shownGlobal,
                           std::function<void()> then = {});
    void SaveSkinWidgetState();
    // A box for the editor's window; then runs once the user has answered it (never after the editor closed
    // or another skin load started).
    void ShowBox(const char* text, const char* title, bool error, std::function<void()> then = {}) const;
    void FallBackAfterChoice(bool chosenByUser, std::function<void(bool)> done);
    void LoadFactorySkin(std::function<void(bool)> done);
    void FinishFallbacks(bool loaded, bool chosenByUser, const std::function<void(bool)>& done);
    void AskForSkinFile(const std::string& initial, std::function<void(bool)> done);
    void OpenOrTell(const std::string& target, const char* what, const char* title) const;
    void ConnectServices();
    void DisconnectServices();
    void RunIdleCommand();
    void StartPresetInfoRefresher(System::ITimerProvider& timers);
    // Connect's part under the GUI lock; false when it disconnected.
    bool ConnectLocked(const IPluginGUIConnections* connections);
    void StopPresetInfoRefresher();
    // Tells the skin and the menus that the named built-in action's enabled state changed.
    void NotifyBuiltInActionEnabledChanged(const char* id);
    void ListenToSkin(bool listen);
    void OnSkinStateChanged();
    void OnSkinStateEdited() { SetChangedSincePresetLoaded(true); }
    void RunHistoryPoint();
    bool IsOnGUIThread() const;
    std::string ResolveStoredSkinPath(const std::string& stored, bool& accepted) const;
    std::string WritableSkinPath() const;

    std::string DefaultSkinPath() const;
    void DestroyViews();
    // The skin widget and the objects made for its skin.
    void DestroySkin();
    AppEngine::CGUISkinWidget* CreateSkinWidget();
    void CollectSkinObjects(AppEngine::CGUISkinWidget& skin, const AppEngine::ISkinModelExposure& referenced,
                            std::vector<std::pair<std::string, DataModel::Objects::IConstAction*>>& actions);
    void OnDefaultInputMIDISettingsEdited();
    void OnDefaultOutputMIDISettingsEdited();
    // The setup command of a parameter, made on first use and kept with the skin (one per parameter, so that
    // the menu of a right click and a skin's setup action share a learner).
    Core::ICommand* GetSetupCommand(bool isOutput, int32_t index);
    // A right click on a control of the loaded skin opens its parameter's setup menu instead of reaching the
    // control: which parameter each model object is, and the handler the skin's light widgets ask.
    void ListenToControlRightClicks(AppEngine::CGUISkinWidget& skin);
    bool OnControlRightClick(GUI::ILightWidget& widget);
    void RunPendingControlMenu();

    CGUIConnections m_connections;
    bool m_connected = false;
    Core::CEventProvider m_stateChangedEvent;
    Core::CEventProvider m_sizeChangedEvent;
    std::atomic<int32_t> m_stateLoadDepth{0};
    GUI::CIsolationWidget* m_root = nullptr;    // owned
    AppEngine::CGUISkinWidget* m_skin = nullptr;  // owned
    uintptr_t m_hostWindow = 0;
    bool m_visible = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::string m_skinFile;
    std::string m_loadedSkinFile;
    CoreUtilities::CMemMessageLog m_loadLog;
    CoreUtilities::CMemMessageLog m_noticeLog;
    std::vector<std::pair<std::string, DataModel::Objects::IConstAction*>> m_skinActions;  // not owned
    ControlSetupCommandFactory m_setupFactory;
    // The setup actions made for the loaded skin; its model borrows them.
    std::vector<std::unique_ptr<DataModel::Objects::CAction>> m_skinObjects;
    std::vector<std::unique_ptr<Core::ICommand>> m_setupCommands;  // behind the setup actions
    std::map<std::pair<bool, int32_t>, Core::ICommand*> m_setupCommandsByParam;  // not owned
    // The plug-in parameters of the loaded skin's model (as their most derived objects): output or input, index.
    std::unordered_map<const void*, std::pair<bool, int32_t>> m_controlParams;
    // The parameter whose menu a right click asked for, and the control clicked; the menu opens from the
    // editor's queue.
    std::pair<bool, int32_t> m_pendingControlMenu{false, -1};
    GUI::ILightWidget* m_pendingControlWidget = nullptr;
    bool m_hostedMode = false;
    std::string m_presetName;
    std::string m_presetPath;
    bool m_saveEnabled = false;
    Core::CEventProvider m_presetNameChangedEvent;
    // Raised by the presets manager's preset-changed event (any thread); runs the update on its timer.
    std::unique_ptr<System::CTimerCommandAdapter> m_presetInfoRefresher;
    Core::IEventProvider* m_presetChangedSource = nullptr;  // where the refresher listens
    Core::TCommand<CAudioPluginSkinGUI> m_presetInfoCommand{this, &CAudioPluginSkinGUI::UpdatePresetInfo};
    Core::TCommand<CAudioPluginSkinGUI> m_inputMIDIDefaultsEdited;
    Core::TCommand<CAudioPluginSkinGUI> m_outputMIDIDefaultsEdited;

    mutable System::CCriticalSection m_guiLock;  // recursive
    bool m_useGlobalSkin = true;
    bool m_changedSincePresetLoaded = false;
    // The plug-in's input values when the flag was last cleared or read from a state: a state change that
    // finds them the same is the echo of that load (the skin hears of values later), not the user's edit.
    // Their lock is taken last and held over no call: the check runs from posted commands, which the
    // invoker runs under its own lock, while other paths hold the GUI lock and then reach the invoker.
    mutable System::CCriticalSection m_unchangedValuesLock;
    std::vector<double> m_unchangedValues;
    Core::CEventProvider m_changedEvent;
    Containers::CNamedAttributes m_extraDefines;
    std::set<std::string> m_chosenSkinFiles;
    std::set<std::string> m_noticedSkins;       // refused skins the user was told about
    std::vector<std::string> m_pendingNotices;  // told at the next chance
    std::set<std::string> m_noticedPresetRefusals;
    std::vector<std::string> m_pendingPresetNotices;
    std::set<std::string> m_noticedPreferencesProblems;
    std::vector<std::string> m_pendingPreferencesNotices;
    std::unique_ptr<AppEngine::CModelState> m_storedSkinState;  // the skin's values while none is open
    System::ITimerProvider* m_injectedTimers = nullptr;
    System::IThreadInvoker* m_injectedInvoker = nullptr;
    System::ITimerProvider* m_idleTimers = nullptr;  // where the idle command's timer runs
    Core::TCommand<CAudioPluginSkinGUI> m_idleTimerCommand{this, &CAudioPluginSkinGUI::RunIdleCommand};
    System::ITimerProvider* m_noticeTimers = nullptr;  // where the timer that waits to tell the notices runs
    Core::TCommand<CAudioPluginSkinGUI> m_noticeTimerCommand{this, &CAudioPluginSkinGUI::OnNoticeTimer};
    Core::TCommand<CAudioPluginSkinGUI> m_skinStateListener{this, &CAudioPluginSkinGUI::OnSkinStateChanged};
    Core::TCommand<CAudioPluginSkinGUI> m_stateEditedListener{this, &CAudioPluginSkinGUI::OnSkinStateEdited};
    // Posted state reads, in posting order; drained on the user-interface thread.
    System::CCriticalSection m_postedStatesLock;
    std::vector<std::unique_ptr<CTempState>> m_postedStates;
    // Closed at deletion: work posted to the user-interface thread never runs after that.
    DataModel::CPostedCallGuard m_postedGuard;
    // The skin fallback chain's boxes and dialogs (a new load cancels them), and the editor's other boxes,
    // menus and dialogs: all close unanswered with the editor.
    mutable GUI::CCompletionGuard m_fallbackGuard;
    GUI::CCompletionGuard m_pieces;

    // MIDI and automation setup and the settings dialogs (AudioPluginSkinGUISettings.cpp).
public:
    // The per-parameter menu behind a skin's "Show_dsp.input<k>_ControlSetup" (and "dsp.output") action.
    class CMIDIAutomSetupCommand;
    // The setup command of input (output) parameter index for the loaded skin, owned by the caller and
    // deleted before the skin goes; null without MIDI settings, a skin or such a parameter.
    CMIDIAutomSetupCommand* CreateMIDIAutomSetupCommand(bool isOutput, int32_t index);
    // "Current Preset Settings" on a page (-1: the page the dialog remembers); only with MIDI settings
    // and an open skin.
    void ShowPresetSettings(int32_t page);
    // "Global Settings"; only with global settings and an open skin.
    void ShowGlobalSettings();
    void ResetPresetMIDISettings();
    void ClearInputDefaultsFlag();
    void ClearOutputDefaultsFlag();
    // The preset settings on the input (1) and output (2) page, and the two flag-clearing operations.
    Core::ICommand& GetInputSettingsCommand();
    Core::ICommand& GetOutputSettingsCommand();
    Core::ICommand& GetClearInputDefaultsCommand();
    Core::ICommand& GetClearOutputDefaultsCommand();
    // The settings dialog while it is shown; none otherwise.
    CPluginSettingsDialog* GetRunningSettingsDialog() const;

    // The skin choice the settings dialogs edit: the global skin, else the preset's own skin file.
    void SetUseGlobalSkin(bool useGlobal);
    const std::string& GetCurrentSkinPath() const;
    void SetCurrentSkinPath(const std::string& path);
    // Loads the current skin path (falling back on the factory skin) on the next turn of the user-
    // interface loop: the request may come from inside the skin that goes.
    void RequestSkinReload();
    // Runs the skin widget's state-change and edit-change listeners.
    Core::ICommand& GetRelayCommand();

private:
    struct SSettingsMembers;
    // A settings dialog with the working copies it edits.
    struct SSettingsSession;
    void ShowSettingsSession(std::unique_ptr<SSettingsSession> session, const std::string& title,
                             Serialization::CMemDataObject& layout, int32_t page,
                             std::function<void(SSettingsSession&)> confirmed);
    void ApplyPresetSettings(SSettingsSession& ended);
    void ApplyGlobalSettings(SSettingsSession& ended);
    void ReleaseSettingsSession();
    struct SSettingsMembersDeleter
    {
        void operator()(SSettingsMembers* members) const;
    };
    SSettingsMembers& Settings() const;
    // The skin's objects of the settings code go before the skin widget.
    void ReleaseSkinSettingsObjects();
    void ReloadSkinNow();
    void RunRelay();
    void ShowInputSettingsPage();
    void ShowOutputSettingsPage();
    mutable std::unique_ptr<SSettingsMembers, SSettingsMembersDeleter> m_pSettings;

    // Other plug-ins hosted by the editor's skins (AudioPluginSkinGUIHosting.cpp).
public:
    // What the "load_plugin_action" factory of every skin widget hands its actions, with the relay command
    // as the change command. The bracket encloses one edit gesture of the open skin, so that a change of a
    // hosted plug-in becomes one undo step and marks the preset changed; nothing without a skin.
    PluginHost::IChangeBracket& GetHostingChangeBracket();
    // The plug-in's preferences (the global model of the plug-in model) that new hosted values reach;
    // null without a plug-in model.
    const ICustomPropertyModel* GetHostingPropertyModel() const;

private:
    struct SHostingMembers;
    struct SHostingMembersDeleter
    {
        void operator()(SHostingMembers* members) const;
    };
    SHostingMembers& Hosting() const;
    // Before the pre-parse: skins may then declare "load_plugin_action" elements.
    void RegisterHostingActionFactory(AppEngine::CGUISkinWidget& skin);
    // A gesture begun on a skin that goes is not ended on its successor.
    void ForgetHostingGestures();
    mutable std::unique_ptr<SHostingMembers, SHostingMembersDeleter> m_pHosting;
};

// The plug-in's user interface, created with new for the plug-in description.
IPluginGUI* CreatePluginGUI();

}  // namespace Tarsk::Audio::Plugin
