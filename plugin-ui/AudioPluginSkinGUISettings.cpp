// The editor's MIDI and automation setup, its two settings dialogs and the operations on the preset's
// MIDI settings.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/HistoryManager.h"
#include "core/MemDataObject.h"
#include "dsp/FilterProductInfo.h"
#include "gui/GUIUtils.h"
#include "gui/IsolationWidget.h"
#include "gui/Menu.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin-ui/ControlSetupDialog.h"
#include "plugin-ui/MIDIAutomSetupCommand.h"
#include "plugin-ui/PluginSettingsDialog.h"
#include "plugin/AudioPluginDefaultSettings.h"
#include "plugin/MIDICCMessageTimerProxy.h"
#include "plugin/MIDIController.h"
#include "skin-ui/GUISkinWidget.h"

namespace Tarsk::Audio::Plugin
{

namespace
{

using TSettingsFlag = Core::TValue<bool, Core::CEventProvider>;
using TSettingsReal = Core::TValue<double, Core::CEventProvider>;

// Leaves out the product name when there is no product, or when its name is null or empty. A
// product named "Comp" with "Global Settings" gives "Comp Global Settings"; without a name the
// title is just "Global Settings".
std::string SettingsDialogTitle(const DSP::IConstFilterProductInfo* product, const char* what)
{
    const char* name = product ? product->GetName() : nullptr;
    if (!name || !*name)
        return what;
    return std::string(name) + " " + what;
}

// Copies of a preset's settings, element by element through the setting interface.
void CopySettingsInto(const IConstMIDICCSettings& source, CMIDICCSettings& copy)
{
    // Sized first, so that each index the loop writes exists in the copy.
    copy.SetCount(source.GetCount(), true);
    for (int32_t i = 0; i < source.GetCount(); ++i)
        copy.GetItem(i) = source.Get(i);
}

// Takes over a text allocated with new[] and frees it once it is copied. A null pointer gives an
// empty string.
std::string TakeSettingsText(char* text)
{
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

// Runs a member of the editor once, posted to the user-interface loop, unless the editor went meanwhile.
class CPostedEditorCall : public Core::ICommand
{
public:
    CPostedEditorCall(std::weak_ptr<bool> alive, std::function<void()> call)
        : m_Alive(std::move(alive)), m_Call(std::move(call))
    {
    }
    void Execute() override
    {
        // Two cases stop the call: the flag has been destroyed, or it still exists but was set to
        // false by ~SSettingsMembers.
        if (auto alive = m_Alive.lock(); alive && *alive)
            m_Call();
    }

private:
    // Weak, so a command still waiting in the queue does not keep the flag alive after the editor.
    std::weak_ptr<bool> m_Alive;
    std::function<void()> m_Call;
};

}  // namespace

// The editor's settings state, built on first use by Settings(). Its commands call back into the
// editor through a plain pointer, so it must not outlive the editor.
struct CAudioPluginSkinGUI::SSettingsMembers
{
    explicit SSettingsMembers(CAudioPluginSkinGUI* gui)
        : relay(gui, &CAudioPluginSkinGUI::RunRelay),
          inputSettingsCommand(gui, &CAudioPluginSkinGUI::ShowInputSettingsPage),
          outputSettingsCommand(gui, &CAudioPluginSkinGUI::ShowOutputSettingsPage),
          clearInputDefaults(gui, &CAudioPluginSkinGUI::ClearInputDefaultsFlag),
          clearOutputDefaults(gui, &CAudioPluginSkinGUI::ClearOutputDefaultsFlag)
    {
    }
    // The body runs before the members are destroyed, so a posted call that checks the flag from
    // here on does nothing.
    ~SSettingsMembers() { *alive = false; }

    // Shared by the setup commands, which register it on their setting and on the default flag. A
    // change there ends in RunRelay.
    Core::TCommand<CAudioPluginSkinGUI> relay;
    Core::TCommand<CAudioPluginSkinGUI> inputSettingsCommand;
    Core::TCommand<CAudioPluginSkinGUI> outputSettingsCommand;
    Core::TCommand<CAudioPluginSkinGUI> clearInputDefaults;
    Core::TCommand<CAudioPluginSkinGUI> clearOutputDefaults;
    // The layout of the two dialogs between openings.
    Serialization::CMemDataObject presetLayout;
    // Separate from the preset dialog's layout, so the two dialogs do not overwrite each other's.
    // An open dialog's completion keeps a pointer to the layout it was given, so the object has to
    // stay where it is.
    Serialization::CMemDataObject globalLayout;
    // The last MIDI message as the setup commands of the loaded skin show it.
    std::unique_ptr<CConstMIDICCMessageTimerProxy> lastMessage;
    // The settings dialog shown now, with the working copies it edits; none otherwise.
    std::unique_ptr<SSettingsSession> session;
    // Points into session and owns nothing. While it is set, neither settings dialog opens; it has
    // to be cleared whenever session is emptied.
    CPluginSettingsDialog* running = nullptr;
    // True from the post until the reload runs, so several requests in a row lead to one load.
    bool reloadPending = false;
    // The lasting strong reference; posted calls hold weak ones and lock them only while they run.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// Deletes where SSettingsMembers is fully defined. Deleting it through a mere forward declaration
// would skip the destructor that clears the alive flag.
void CAudioPluginSkinGUI::SSettingsMembersDeleter::operator()(SSettingsMembers* members) const
{
    delete members;
}

CAudioPluginSkinGUI::SSettingsMembers& CAudioPluginSkinGUI::Settings() const
{
    // Created on demand, even from const callers; the cast is needed because the commands call
    // non-const members. Code that must not create the object tests m_pSettings itself.
    if (!m_pSettings)
        m_pSettings.reset(new SSettingsMembers(const_cast<CAudioPluginSkinGUI*>(this)));
    return *m_pSettings;
}

// Skin choice and change tracking ------------------------------------------------------------------------

void CAudioPluginSkinGUI::SetUseGlobalSkin(bool useGlobal)
{
    m_useGlobalSkin = useGlobal;
}

// Gives m_skinFile as it stands. Loading and the comparisons before a reload go through
// CurrentSkinPath() instead.
const std::string& CAudioPluginSkinGUI::GetCurrentSkinPath() const
{
    return m_skinFile;
}

// Only stores the path; the caller has to request the reload. An empty path is stored too, and
// LoadSkinWithFallbacks then turns to the global skin.
void CAudioPluginSkinGUI::SetCurrentSkinPath(const std::string& path)
{
    m_skinFile = path;
    // A file the user typed or chose in the settings is one a stored state may name.
    if (!path.empty())
        m_chosenSkinFiles.insert(path);
}

// Posts the reload instead of running it. Loading destroys the skin widget, and the caller may be
// the completion of a dialog that was created over that widget. Without a root there is nothing to
// post to, and a request already waiting covers this one.
void CAudioPluginSkinGUI::RequestSkinReload()
{
    SSettingsMembers& members = Settings();
    System::IThreadInvoker* invoker = m_root ? m_root->GetThreadInvoker() : nullptr;
    if (!invoker || members.reloadPending)
        return;
    auto* call = new CPostedEditorCall(members.alive, [this] {
        // Cleared before the load, so that a request made while loading posts a new call instead
        // of being dropped.
        Settings().reloadPending = false;
        ReloadSkinNow();
    });
    // Follows the result of the post: if it is false, the next request tries again instead of
    // waiting for a call that will not come.
    members.reloadPending = invoker->InvokeAsync(call, 1);
}

void CAudioPluginSkinGUI::ReloadSkinNow()
{
    // Checked again because the views may have closed between the post and this call.
    if (m_root)
        LoadSkinWithFallbacks();
}

void CAudioPluginSkinGUI::ReleaseSkinSettingsObjects()
{
    if (!m_pSettings)
        return;
    // The proxy was built on the timer provider of the skin that goes, so the next skin needs its
    // own. The setup commands pass it on to learners and dialogs and must be gone by now.
    m_pSettings->lastMessage.reset();
    // A reload posted to views that go now goes with them unrun; the next request must post again.
    m_pSettings->reloadPending = false;
}

Core::ICommand& CAudioPluginSkinGUI::GetRelayCommand()
{
    return Settings().relay;
}

// Passes a change of a MIDI setting or default flag to the loaded skin, state listeners first and
// edit listeners second. The relay outlives a skin, so it can run while none is loaded.
void CAudioPluginSkinGUI::RunRelay()
{
    if (!m_skin)
        return;
    m_skin->GetStateChangeListener().Execute();
    m_skin->GetEditChangeListener().Execute();
}

// Commands -----------------------------------------------------------------------------------------------

Core::ICommand& CAudioPluginSkinGUI::GetInputSettingsCommand()
{
    return Settings().inputSettingsCommand;
}

Core::ICommand& CAudioPluginSkinGUI::GetOutputSettingsCommand()
{
    return Settings().outputSettingsCommand;
}

Core::ICommand& CAudioPluginSkinGUI::GetClearInputDefaultsCommand()
{
    return Settings().clearInputDefaults;
}

Core::ICommand& CAudioPluginSkinGUI::GetClearOutputDefaultsCommand()
{
    return Settings().clearOutputDefaults;
}

// Reads m_pSettings directly, so that merely asking does not create the settings state.
CPluginSettingsDialog* CAudioPluginSkinGUI::GetRunningSettingsDialog() const
{
    return m_pSettings ? m_pSettings->running : nullptr;
}

// Makes the input settings the preset's own instead of following the global defaults. The values
// stay as they are; without such a flag nothing happens.
void CAudioPluginSkinGUI::ClearInputDefaultsFlag()
{
    if (Core::TIValue<bool>* flag = m_connections.GetDefaultInputMIDISettings())
        flag->SetValue(false);
}

void CAudioPluginSkinGUI::ClearOutputDefaultsFlag()
{
    if (Core::TIValue<bool>* flag = m_connections.GetDefaultOutputMIDISettings())
        flag->SetValue(false);
}

// Gives a new command that the caller owns, or null when no skin is loaded or the index has no
// setting or no parameter. Setting and parameter are paired by index: with 8 settings and 6
// parameters, index 6 passes the settings check but finds no parameter and gives null.
CAudioPluginSkinGUI::CMIDIAutomSetupCommand* CAudioPluginSkinGUI::CreateMIDIAutomSetupCommand(bool isOutput,
                                                                                            int32_t index)
{
    IMIDIController* midi = m_connections.GetMIDIController();
    if (!midi || !m_skin || index < 0)
        return nullptr;
    IMIDICCSettings& settings = isOutput ? midi->GetOutputSettings() : midi->GetInputSettings();
    if (index >= settings.GetCount())
        return nullptr;
    const DataModel::IConstCaptureParam* param = nullptr;
    if (isOutput)
    {
        const IConstOutputParams* params = m_connections.GetOutputParams();
        if (params && index < params->GetCount())
            param = &params->Get(index);
    }
    else
    {
        IInputParams* params = m_connections.GetInputParams();
        if (params && index < params->GetCount())
            param = &params->Get(index);
    }
    if (!param)
        return nullptr;
    SSettingsMembers& members = Settings();
    // Made with the first command of a skin and shared by the later ones, until
    // ReleaseSkinSettingsObjects drops it.
    if (!members.lastMessage)
    {
        System::ITimerProvider* timers = m_skin->GetTimerProvider();
        if (!timers)
            return nullptr;
        members.lastMessage = std::make_unique<CConstMIDICCMessageTimerProxy>(midi->GetLastMessage(), *timers);
    }
    Core::ICommand* allControlsSettings = &members.inputSettingsCommand;
    Core::TIValue<bool>* useDefault = m_connections.GetDefaultInputMIDISettings();
    if (isOutput)
    {
        allControlsSettings = &members.outputSettingsCommand;
        useDefault = m_connections.GetDefaultOutputMIDISettings();
    }
    // The command goes on using the setting, the message proxy, the parameter and the relay after
    // this call, so all of them must outlive it.
    return new CMIDIAutomSetupCommand(*m_skin, settings.Get(index), *members.lastMessage, *param,
                                      m_skin->GetSkinUIData(), useDefault, isOutput, members.relay,
                                      *allControlsSettings);
}

// The settings dialogs -----------------------------------------------------------------------------------

namespace
{

// Borrows the parameters as pointers, so the view is valid only as long as the list's elements
// are. A null list gives an empty view, as the loop condition tests the pointer first.
std::vector<const DataModel::IConstCaptureParam*> InputParamsView(const IInputParams* params)
{
    std::vector<const DataModel::IConstCaptureParam*> view;
    for (int32_t i = 0; params && i < params->GetCount(); ++i)
        view.push_back(&params->Get(i));
    return view;
}

// The same borrowed view for the output list, which has a different interface type.
std::vector<const DataModel::IConstCaptureParam*> OutputParamsView(const IConstOutputParams* params)
{
    std::vector<const DataModel::IConstCaptureParam*> view;
    for (int32_t i = 0; params && i < params->GetCount(); ++i)
        view.push_back(&params->Get(i));
    return view;
}

// The working copies a settings dialog edits; the dialog goes first.
struct SSettingsCopies
{
    // The dialog works on these objects directly, and the Apply methods read them back after it
    // has closed. A cancelled dialog therefore leaves the preset and the global settings
    // untouched.
    CMIDICCSettings inputs;
    CMIDICCSettings outputs;
    TSettingsFlag inputDefault;
    TSettingsFlag outputDefault;
    TSettingsFlag useGlobalSkin;
    // Used by the global dialog only, just as the three flags above are used by the preset dialog
    // only.
    TSettingsReal refreshRate;
    DataModel::CCaptureText skinPath;
    // The message source for the proxy below when there is no MIDI controller. Declared before the
    // proxy, so it is destroyed after it.
    CMIDICCMessage noMessage;
    std::unique_ptr<CConstMIDICCMessageTimerProxy> lastMessage;
    std::vector<const DataModel::IConstCaptureParam*> inputParams;
    std::vector<const DataModel::IConstCaptureParam*> outputParams;
};

}  // namespace

struct CAudioPluginSkinGUI::SSettingsSession
{
    SSettingsCopies copies;
    // Declared after the copies because members are destroyed in reverse order: the dialog goes
    // while the objects it refers to still exist.
    std::unique_ptr<CPluginSettingsDialog> dialog;
};

namespace
{

}  // namespace

// The number is the tab index that ends up in SelectTab; the output page is 2.
void CAudioPluginSkinGUI::ShowInputSettingsPage()
{
    ShowPresetSettings(1);
}

void CAudioPluginSkinGUI::ShowOutputSettingsPage()
{
    ShowPresetSettings(2);
}

// Shows the session's dialog over the skin, restores its layout and lets the user edit; the layout is kept
// again, and done hears whether the user confirmed, once the dialog has closed.
void CAudioPluginSkinGUI::ShowSettingsSession(std::unique_ptr<SSettingsSession> session, const std::string& title,
                                              Serialization::CMemDataObject& layout, int32_t page,
                                              std::function<void(SSettingsSession&)> confirmed)
{
    SSettingsMembers& members = Settings();
    // Taken before the session is moved below. The move hands over only the pointer, so the dialog
    // stays at its address and the reference stays valid.
    CPluginSettingsDialog& dialog = *session->dialog;
    // Kept hidden until title, position, layout and tab are set, so the user does not see it
    // change.
    dialog.SetVisible(false);
    dialog.SetDialogType(true);
    // The session is destroyed on return and running is still null, so a later attempt can start
    // afresh.
    if (!dialog.Create(m_skin))
        return;
    dialog.SetTitle(title.c_str());
    dialog.Center();
    // Restored after centering, so that the centering does not undo it, and before SelectTab, so
    // that the page asked for wins over a stored one.
    dialog.DeSerialize(layout);
    dialog.SelectTab(page);
    dialog.SetVisible(true);
    // Stored before Show, since the completion takes the session from here and applies nothing if
    // it finds none.
    members.session = std::move(session);
    members.running = &dialog;
    Serialization::CMemDataObject* kept = &layout;
    dialog.Show(GUI::TCompletion<bool>(m_pieces, [this, kept, confirmed](bool ok) {
        SSettingsMembers& current = Settings();
        // Taken out of the members, and running cleared, before confirmed is called, so a new
        // dialog is possible again. The local owner keeps the dialog and its copies alive until
        // this completion ends.
        std::unique_ptr<SSettingsSession> ended = std::move(current.session);
        current.running = nullptr;
        // Empty when ReleaseSettingsSession has dropped the session meanwhile; there is then no
        // layout to keep and nothing to apply.
        if (!ended)
            return;
        // Emptied first, so that the new layout replaces the old one. This happens after a cancel
        // too; only the edits depend on ok.
        kept->Clear();
        ended->dialog->Serialize(*kept);
        if (ok)
            confirmed(*ended);
    }));
}

// Ends an open dialog without applying its edits or keeping its layout. running points into the
// session, so it is cleared before the session is destroyed.
void CAudioPluginSkinGUI::ReleaseSettingsSession()
{
    if (!m_pSettings)
        return;
    m_pSettings->running = nullptr;
    m_pSettings->session.reset();
}

// Opens the dialog on copies of the preset's settings; the preset changes only in
// ApplyPresetSettings. Does nothing without MIDI settings, a skin or timers, or while a settings
// dialog is open.
void CAudioPluginSkinGUI::ShowPresetSettings(int32_t page)
{
    IMIDIController* midi = m_connections.GetMIDIController();
    SSettingsMembers& members = Settings();
    if (!midi || !m_skin || members.running)
        return;
    Core::TIValue<bool>* inputFlag = m_connections.GetDefaultInputMIDISettings();
    Core::TIValue<bool>* outputFlag = m_connections.GetDefaultOutputMIDISettings();
    System::ITimerProvider* timers = m_skin->GetTimerProvider();
    if (!timers)
        return;

    // On the heap, so the references the dialog receives below stay valid when ownership of the
    // session moves on.
    auto session = std::make_unique<SSettingsSession>();
    SSettingsCopies& copies = session->copies;
    CopySettingsInto(midi->GetInputSettings(), copies.inputs);
    CopySettingsInto(midi->GetOutputSettings(), copies.outputs);
    // A missing flag counts as false, and the dialog then gets a null pointer for it.
    copies.inputDefault.SetValue(inputFlag && inputFlag->GetValue());
    copies.outputDefault.SetValue(outputFlag && outputFlag->GetValue());
    copies.useGlobalSkin.SetValue(m_useGlobalSkin);
    copies.skinPath.SetValue(m_skinFile.c_str());
    copies.lastMessage = std::make_unique<CConstMIDICCMessageTimerProxy>(midi->GetLastMessage(), *timers);
    copies.inputParams = InputParamsView(m_connections.GetInputParams());
    copies.outputParams = OutputParamsView(m_connections.GetOutputParams());
    // The first null is the place of the refresh rate, which belongs to the global settings and is
    // not edited for a preset.
    session->dialog = std::make_unique<CPluginSettingsDialog>(
        *copies.lastMessage, copies.skinPath, copies.inputParams, copies.inputs, copies.outputParams, copies.outputs,
        nullptr, &copies.useGlobalSkin, inputFlag ? &copies.inputDefault : nullptr,
        outputFlag ? &copies.outputDefault : nullptr);
    const std::string title = SettingsDialogTitle(m_connections.GetProductInfo(), "Current Preset Settings");
    ShowSettingsSession(std::move(session), title, members.presetLayout, page,
                        [this](SSettingsSession& ended) { ApplyPresetSettings(ended); });
}

// Writes the confirmed copies back to the preset. The controller and the global settings are
// fetched again instead of being kept from the time the dialog opened.
void CAudioPluginSkinGUI::ApplyPresetSettings(SSettingsSession& ended)
{
    IMIDIController* midi = m_connections.GetMIDIController();
    if (!midi)
        return;
    const SSettingsCopies& copies = ended.copies;
    IAudioPluginDefaultSettings* global = m_connections.GetGlobalSettings();
    Core::TIValue<bool>* inputFlag = m_connections.GetDefaultInputMIDISettings();
    Core::TIValue<bool>* outputFlag = m_connections.GetDefaultOutputMIDISettings();
    // The preset follows the global defaults where the user asked for them, whatever was edited.
    if (copies.inputDefault.GetValue() && global)
        global->GetInputCCSettings(midi->GetInputSettings());
    else
        CopyMIDICCSettings(copies.inputs, midi->GetInputSettings());
    // Decided apart from the inputs: with only the input default ticked, the inputs come from the
    // global settings and the outputs from the dialog.
    if (copies.outputDefault.GetValue() && global)
        global->GetOutputCCSettings(midi->GetOutputSettings());
    else
        CopyMIDICCSettings(copies.outputs, midi->GetOutputSettings());
    // If there was no flag when the dialog opened, its copy stayed false, so the edited values
    // were taken above.
    if (inputFlag)
        inputFlag->SetValue(copies.inputDefault.GetValue());
    if (outputFlag)
        outputFlag->SetValue(copies.outputDefault.GetValue());

    // Read before the skin choice changes, to be compared with the path afterwards. A preset on
    // a.xml that switches to a global skin which is also a.xml needs no reload.
    const std::string shownBefore = CurrentSkinPath();
    SetUseGlobalSkin(copies.useGlobalSkin.GetValue());
    // The current path is what the next load shows: with the global skin, the global file.
    if (!m_useGlobalSkin)
        SetCurrentSkinPath(copies.skinPath.GetValue());
    else if (m_connections.GetGlobalSettings())
        m_skinFile = GlobalSkinFile();
    if (m_skin && CurrentSkinPath() != shownBefore)
        RequestSkinReload();

    // Comes after all the changes, so one history point covers settings, flags and skin choice.
    // The reload has only been posted, so this does not wait for it.
    SetChangedSincePresetLoaded(true);
    AddHistoryPoint();
    m_stateChangedEvent.Notify();
}

// Unlike the preset dialog, this one also opens without a MIDI controller. Missing parameter lists
// are treated as empty.
void CAudioPluginSkinGUI::ShowGlobalSettings()
{
    IAudioPluginDefaultSettings* global = m_connections.GetGlobalSettings();
    SSettingsMembers& members = Settings();
    if (!global || !m_skin || members.running)
        return;
    IMIDIController* midi = m_connections.GetMIDIController();
    const IInputParams* inputs = m_connections.GetInputParams();
    const IConstOutputParams* outputs = m_connections.GetOutputParams();
    System::ITimerProvider* timers = m_skin->GetTimerProvider();
    if (!timers)
        return;

    auto session = std::make_unique<SSettingsSession>();
    // The counts come from the parameter lists, not from a preset, and are set before the global
    // settings fill in the copies.
    session->copies.inputs.SetCount(inputs ? inputs->GetCount() : 0, true);
    session->copies.outputs.SetCount(outputs ? outputs->GetCount() : 0, true);
    SSettingsCopies& copies = session->copies;
    global->GetInputCCSettings(copies.inputs);
    global->GetOutputCCSettings(copies.outputs);
    copies.refreshRate.SetValue(global->GetOutputRefreshRate());
    // Starts as null, so that TakeSettingsText gives an empty path if GetSkinFile leaves it unset.
    // Otherwise the text is ours to free.
    char* globalSkin = nullptr;
    global->GetSkinFile(globalSkin);
    copies.skinPath.SetValue(TakeSettingsText(globalSkin).c_str());
    // Learning in the dialog needs the received messages; without MIDI settings nothing is received.
    copies.lastMessage =
        std::make_unique<CConstMIDICCMessageTimerProxy>(midi ? midi->GetLastMessage() : copies.noMessage, *timers);
    copies.inputParams = InputParamsView(inputs);
    copies.outputParams = OutputParamsView(outputs);
    // Gets the refresh rate but none of the three flags, as those are choices of a single preset.
    session->dialog = std::make_unique<CPluginSettingsDialog>(*copies.lastMessage, copies.skinPath, copies.inputParams,
                                                              copies.inputs, copies.outputParams, copies.outputs,
                                                              &copies.refreshRate, nullptr, nullptr, nullptr);
    const std::string title = SettingsDialogTitle(m_connections.GetProductInfo(), "Global Settings");
    ShowSettingsSession(std::move(session), title, members.globalLayout, -1,
                        [this](SSettingsSession& ended) { ApplyGlobalSettings(ended); });
}

// Writes all the edited values first and saves once. MIDI settings of the loaded preset are not
// touched here.
void CAudioPluginSkinGUI::ApplyGlobalSettings(SSettingsSession& ended)
{
    IAudioPluginDefaultSettings* global = m_connections.GetGlobalSettings();
    if (!global)
        return;
    const SSettingsCopies& copies = ended.copies;
    // Has to be read before the new skin file is stored; afterwards old and new could no longer be
    // told apart.
    const std::string shownBefore = CurrentSkinPath();
    global->SetInputCCSettings(copies.inputs);
    global->SetOutputCCSettings(copies.outputs);
    global->SetSkinFile(copies.skinPath.GetValue());
    global->SetOutputRefreshRate(copies.refreshRate.GetValue());
    global->Save();
    // The global skin in use follows the new choice.
    if (m_useGlobalSkin)
        m_skinFile = GlobalSkinFile();
    // A preset with its own skin is not affected. Even with the global skin, changing only the
    // refresh rate, for example, causes no reload, no change mark and no history point.
    if (m_useGlobalSkin && m_skin && CurrentSkinPath() != shownBefore)
    {
        RequestSkinReload();
        SetChangedSincePresetLoaded(true);
        AddHistoryPoint();
    }
}

// Loads the global defaults straight into the preset's settings and marks both sides as following
// them. Needs both the controller and the global settings; otherwise nothing changes.
void CAudioPluginSkinGUI::ResetPresetMIDISettings()
{
    IMIDIController* midi = m_connections.GetMIDIController();
    IAudioPluginDefaultSettings* global = m_connections.GetGlobalSettings();
    if (!midi || !global)
        return;
    global->GetInputCCSettings(midi->GetInputSettings());
    global->GetOutputCCSettings(midi->GetOutputSettings());
    if (Core::TIValue<bool>* flag = m_connections.GetDefaultInputMIDISettings())
        flag->SetValue(true);
    if (Core::TIValue<bool>* flag = m_connections.GetDefaultOutputMIDISettings())
        flag->SetValue(true);
    AddHistoryPoint();
}

// The per-parameter menu ---------------------------------------------------------------------------------

CAudioPluginSkinGUI::CMIDIAutomSetupCommand::CMIDIAutomSetupCommand(
    GUI::IWidget& parent, IMIDICCSetting& setting, const IConstMIDICCMessage& lastMessage,
    const DataModel::IConstCaptureParam& param, Core::ICapture& capture, Core::TIValue<bool>* useDefault,
    bool isOutput, Core::ICommand& relay, Core::ICommand& allControlsSettings)
    : m_Parent(parent),
      m_Setting(setting),
      m_LastMessage(lastMessage),
      m_Param(param),
      m_Capture(capture),
      m_pUseDefault(useDefault),
      m_bIsOutput(isOutput),
      m_Relay(relay),
      m_AllControlsSettings(allControlsSettings),
      m_DialogListener(this, &CMIDIAutomSetupCommand::OnDialogChange)
{
    // A change of the setting from any side, such as a learner, a dialog or a preset, thus reaches
    // the skin's listeners.
    m_Setting.GetChangedEventProvider()->AddListener(m_Relay);
    if (m_pUseDefault)
        m_pUseDefault->GetValueChangedEventProvider()->AddListener(m_Relay);
}

CAudioPluginSkinGUI::CMIDIAutomSetupCommand::~CMIDIAutomSetupCommand()
{
    // The listener is a member of this object, so the dialog's event has to let go of it before
    // either is destroyed.
    if (m_pDialog)
        m_pDialog->GetChangeEvent().RemoveAllListeners(&m_DialogListener);
    m_pLearner.reset();
    m_pMark.reset();
    m_pDialog.reset();
    m_Setting.GetChangedEventProvider()->RemoveAllListeners(&m_Relay);
    if (m_pUseDefault)
        m_pUseDefault->GetValueChangedEventProvider()->RemoveAllListeners(&m_Relay);
}

// The flag covers the whole input or output side, so editing one control makes all settings of
// that side the preset's own.
void CAudioPluginSkinGUI::CMIDIAutomSetupCommand::ClearUseDefault()
{
    if (m_pUseDefault)
        m_pUseDefault->SetValue(false);
}

// Also called when nothing is being learnt; the learner is then already null. The mark is only
// uncovered and stays for the next time.
void CAudioPluginSkinGUI::CMIDIAutomSetupCommand::StopLearning()
{
    m_pLearner.reset();
    if (m_pMark)
        m_pMark->Uncover();
}

// Builds a new menu each time, so the check marks show the current state. The choice arrives later
// through the completion, so the menu is held in a member, not in a local variable.
void CAudioPluginSkinGUI::CMIDIAutomSetupCommand::Execute()
{
    const Core::C2DPoint mouse = GUI::GUIUtils::GetMouseScreenPosition();
    m_pMenu = std::make_unique<GUI::CPopupMenu>();
    GUI::CPopupMenu& menu = *m_pMenu;
    // The order must match the kItem constants, which address the items by position here and in
    // OnChosen.
    for (const char* title :
         {"MIDI Learn", "MIDI Unlearn", "Enable Automation", "Control Settings...", "All Controls Settings..."})
        menu.AddItem(title, "");
    menu.SetItemChecked(kItemLearn, IsLearning());
    menu.SetItemChecked(kItemAutomation, m_Setting.IsAutomationEnabled());
    // Only what the plug-in sends can be automated from here; the menu says why the item is fixed for the
    // others.
    menu.SetItemEnabled(kItemAutomation, m_bIsOutput);
    if (!m_bIsOutput)
    {
        menu.AddSeparator();
        // Disabled, so it serves as a line of text that cannot be picked.
        menu.SetItemEnabled(menu.AddItem(kInputAutomationNote, ""), false);
    }
    menu.TrackPopup(&m_Parent, mouse, GUI::TCompletion<int32_t>(m_Menus, [this](int32_t item) { OnChosen(item); }));
}

// The menu object remains after it has closed, so having one does not mean that it is open.
GUI::CPopupMenu* CAudioPluginSkinGUI::CMIDIAutomSetupCommand::GetOpenMenu() const
{
    return m_pMenu && m_pMenu->IsShown() ? m_pMenu.get() : nullptr;
}

// Each case leaves by break, so that EndCapture is reached. A return inside the switch would leave
// the gesture open.
void CAudioPluginSkinGUI::CMIDIAutomSetupCommand::OnChosen(int32_t item)
{
    // Each use is one gesture of the skin, a menu closed without a pick too.
    m_Capture.BeginCapture();
    switch (item)
    {
    case kItemLearn:
        if (IsLearning())
            StopLearning();
        else
        {
            // Picking the item a second time takes the branch above and ends the learning. Here
            // MIDI is also enabled, so that the learnt controller takes effect.
            m_pLearner = std::make_unique<CMIDILearner>(m_LastMessage, m_Setting, true);
            ClearUseDefault();
            m_Setting.SetMIDIEnabled(true);
            // Without a control there is nothing to mark, but learning goes on all the same.
            if (m_pControl)
            {
                if (!m_pMark)
                    m_pMark = std::make_unique<CLearningMark>();
                m_pMark->Cover(*m_pControl);
            }
        }
        break;
    case kItemUnlearn:
        // The learner goes first, so that it cannot keep working on a setting that is being
        // switched off.
        StopLearning();
        m_Setting.SetMIDIEnabled(false);
        break;
    case kItemAutomation:
        // The toggled value is the preset's own, so this side stops following the global defaults.
        ClearUseDefault();
        m_Setting.SetAutomationEnabled(!m_Setting.IsAutomationEnabled());
        break;
    case kItemControlSettings:
        ShowControlSettings();
        break;
    case kItemAllControlsSettings:
        // Leads to the preset settings dialog at the input or output page, which does nothing if a
        // settings dialog is already open.
        m_AllControlsSettings.Execute();
        break;
    default:
        break;
    }
    m_Capture.EndCapture();
}

// The dialog object is made once and kept, with its listener added only then, so repeated calls do
// not register it twice. The window is created again whenever it is gone.
void CAudioPluginSkinGUI::CMIDIAutomSetupCommand::ShowControlSettings()
{
    if (!m_pDialog)
    {
        m_pDialog = std::make_unique<CGUIControlSetupDialog>(m_Setting, m_LastMessage, m_Param.GetInfo(), m_Capture,
                                                             m_bIsOutput);
        m_pDialog->GetChangeEvent().AddListener(m_DialogListener);
    }
    if (!m_pDialog->IsCreated())
    {
        // Hidden until it has been moved to the mouse. If Create fails, the object stays for the
        // next attempt.
        m_pDialog->SetVisible(false);
        if (!m_pDialog->Create(&m_Parent))
            return;
    }
    m_pDialog->BringToFront();
    m_pDialog->SetPosition(GUI::GUIUtils::GetMouseScreenPosition());
    m_pDialog->SetVisible(true);
}

// The dialog's edits come after OnChosen has ended its own capture, so clearing the flag needs a
// gesture of its own.
void CAudioPluginSkinGUI::CMIDIAutomSetupCommand::OnDialogChange()
{
    if (!m_pUseDefault)
        return;
    m_Capture.BeginCapture();
    m_pUseDefault->SetValue(false);
    m_Capture.EndCapture();
}

}  // namespace Tarsk::Audio::Plugin
