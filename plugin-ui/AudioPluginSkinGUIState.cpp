// The skin user interface's stored state, its choice of skin, change tracking, the state-load bracket and
// the timers and posted work it runs on the user-interface thread.
#include <climits>
#include <cstring>
#include <memory>

#include "core/CStringFunctions.h"
#include "core/FilePath.h"
#include "core/Lock.h"
#include "core/HistoryManager.h"
#include "core/PathInsideRoots.h"
#include "core/TimerSerializer.h"
#include "gui/HostEmbedding.h"
#include "gui/IsolationWidget.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/AudioPluginDefaultSettings.h"
#include "plugin/PluginDrivenChange.h"
#include "plugin/PresetsManager.h"
#include "SkinEngine/ModelState.h"
#include "skin-ui/GUISkinWidget.h"

namespace Tarsk::Audio::Plugin
{

namespace
{
constexpr int32_t kSkinGUIStateVersion = 1;
constexpr int32_t kSkinGUIIdlePeriodMs = 100;
constexpr int32_t kPresetInfoPeriodMs = 50;
// How often the notices waiting for the host to show the editor's window look again.
constexpr int32_t kNoticeWaitPeriodMs = 50;
// The serialization context of a state read from a preset file.
constexpr const char* kPresetFileContext = "Preset";
// The nested format of the skin widget's own values.
constexpr int32_t kSkinWidgetStateVersion = 2;
constexpr const char* kFactorySkinsPlaceholder = "%FACTORY_SKINS_PATH%/";
constexpr const char* kUserSkinsPlaceholder = "%USER_SKINS_PATH%/";

// The context the undo history writes and reads its steps in.
bool IsUndoContext(const Containers::IConstNamedAttributes* context)
{
    const char* value = context ? context->GetValue(Serialization::kApplicativeContext) : nullptr;
    return value && std::strcmp(value, "Undo") == 0;
}

bool StartsWithText(const std::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return length > 0 && text.compare(0, length, prefix) == 0;
}

std::string FolderWithSlash(const char* folder)
{
    std::string text = folder ? folder : "";
    if (!text.empty() && text.back() != '/')
        text += '/';
    return text;
}

// Writes a model state the way the skin widget writes its own values, for a state kept while no skin is
// open.
class CSkinStateWriter : public virtual Serialization::ISerialize
{
public:
    explicit CSkinStateWriter(const AppEngine::CModelState& state) : m_state(state) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        stream.WriteInt("version", kSkinWidgetStateVersion);
        stream.WriteObject("state", m_state);
        return true;
    }

private:
    const AppEngine::CModelState& m_state;
};

// Reads the skin's values exactly as the skin widget reads its own, into a state of the caller's.
class CStateDeSerializer : public virtual Serialization::IDeSerialize
{
public:
    explicit CStateDeSerializer(AppEngine::CModelState& state) : m_state(state) {}
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        if (!stream.ReadObject("state", m_state) && !stream.IsIncremental())
            m_state.Clear();
        return true;
    }

private:
    AppEngine::CModelState& m_state;
};
}  // namespace

// ---- Choice of skin ----

std::string CAudioPluginSkinGUI::GlobalSkinFile() const
{
    IAudioPluginDefaultSettings* settings = m_connections.GetGlobalSettings();
    if (!settings)
        return m_skinFile;
    char* text = nullptr;
    settings->GetSkinFile(text);
    std::string path = text ? text : "";
    delete[] text;
    return path;
}

std::string CAudioPluginSkinGUI::CurrentSkinPath() const
{
    return m_skinFile.empty() ? DefaultSkinPath() : m_skinFile;
}

void CAudioPluginSkinGUI::SetSkinFile(const char* path)
{
    if (!path || !*path)
        return;
    Core::CAutoLock lock(m_guiLock);
    System::CFilePath normalized(path);
    normalized.Normalize();
    const std::string chosen = normalized.GetPath();
    // The host's choice may come back through a stored state, like a file the user chose.
    m_chosenSkinFiles.insert(chosen);
    if (m_skinFile == chosen && !m_useGlobalSkin)
        return;
    m_skinFile = chosen;
    m_useGlobalSkin = false;
    SetChangedSincePresetLoaded(true);
    AddHistoryPoint();
}

void CAudioPluginSkinGUI::SetChangedSincePresetLoaded(bool changed)
{
    if (!changed)
        RememberUnchangedValues();
    if (changed == m_changedSincePresetLoaded)
        return;
    m_changedSincePresetLoaded = changed;
    m_changedEvent.Notify();
}

void CAudioPluginSkinGUI::RememberUnchangedValues()
{
    std::vector<double> values;
    if (const IInputParams* params = m_connections.GetInputParams())
        for (int32_t i = 0; i < params->GetCount(); ++i)
            values.push_back(params->Get(i).GetValue());
    Core::CAutoLock lock(m_unchangedValuesLock);
    m_unchangedValues.swap(values);
}

bool CAudioPluginSkinGUI::AreValuesUnchanged() const
{
    std::vector<double> unchanged;
    {
        Core::CAutoLock lock(m_unchangedValuesLock);
        unchanged = m_unchangedValues;
    }
    const IInputParams* params = m_connections.GetInputParams();
    if (!params || params->GetCount() != int32_t(unchanged.size()))
        return false;
    for (int32_t i = 0; i < params->GetCount(); ++i)
        if (params->Get(i).GetValue() != unchanged[size_t(i)])
            return false;
    return true;
}

void CAudioPluginSkinGUI::SetDefine(const char* name, const char* value)
{
    if (!name || !*name)
        return;
    Core::CAutoLock lock(m_guiLock);
    m_extraDefines.SetValue(name, value ? value : "");
}

// ---- Stored state ----

std::string CAudioPluginSkinGUI::WritableSkinPath() const
{
    System::CFilePath path(m_skinFile.c_str());
    path.Normalize();
    std::string text = path.GetPath();
    if (const IAudioPluginDataPath* paths = m_connections.GetDataPaths())
    {
        const std::string factory = FolderWithSlash(paths->GetFactorySkinsFolder());
        const std::string user = FolderWithSlash(paths->GetUserSkinsFolder());
        if (factory.size() > 1 && StartsWithText(text, factory.c_str()))
            return kFactorySkinsPlaceholder + text.substr(factory.size());
        if (user.size() > 1 && StartsWithText(text, user.c_str()))
            return kUserSkinsPlaceholder + text.substr(user.size());
    }
    return text;
}

std::string CAudioPluginSkinGUI::ResolveStoredSkinPath(const std::string& stored, bool& accepted) const
{
    accepted = false;
    const IAudioPluginDataPath* paths = m_connections.GetDataPaths();
    const std::string factory = FolderWithSlash(paths ? paths->GetFactorySkinsFolder() : nullptr);
    const std::string user = FolderWithSlash(paths ? paths->GetUserSkinsFolder() : nullptr);
    std::string text = stored;
    bool replaced = false;
    if (paths && StartsWithText(text, kFactorySkinsPlaceholder))
    {
        text = factory + text.substr(std::strlen(kFactorySkinsPlaceholder));
        replaced = true;
    }
    else if (paths && StartsWithText(text, kUserSkinsPlaceholder))
    {
        text = user + text.substr(std::strlen(kUserSkinsPlaceholder));
        replaced = true;
    }
    System::CFilePath path(text.c_str());
    path.Normalize();
    if (!replaced && !path.IsAbsolute())
    {
        // Relative to the plug-in's data folder: the parent of the factory skins folder.
        System::CFilePath dataFolder(factory.c_str());
        dataFolder.RemoveLastComponent();
        if (factory.empty())
            return std::string();
        path.MakeAbsolute(dataFolder.GetPath());
    }
    const std::string candidate = path.GetPath();
    if (IsChosenSkinFile(candidate))
    {
        accepted = true;
        return candidate;
    }
    std::vector<std::string> roots;
    if (factory.size() > 1)
        roots.push_back(factory);
    if (user.size() > 1)
        roots.push_back(user);
    if (const IAudioPluginDefaultSettings* settings = m_connections.GetGlobalSettings())
        for (const std::string& folder : settings->GetTrustedSkinFolders())
            roots.push_back(FolderWithSlash(folder.c_str()));
    System::CFilePath resolved;
    // A state may come from another machine: a link inside a skins folder counts where it leads.
    accepted = System::ResolvePathInsideRoots(candidate.c_str(), nullptr, roots, false, resolved,
                                              System::ELinkRule::kResolveLinks);
    return candidate;
}

bool CAudioPluginSkinGUI::WriteState(Serialization::IWriteDataStream& stream) const
{
    Core::CAutoLock lock(m_guiLock);
    bool ok = stream.WriteInt("version", kSkinGUIStateVersion);
    ok = stream.WriteBool("useDefault", m_useGlobalSkin) && ok;
    if (!m_useGlobalSkin)
        ok = stream.WriteString("skinFile", WritableSkinPath().c_str()) && ok;
    // Absent reads as false in a version 1 state, which keeps a default state as small as it always was. An
    // undo step always says it: the mark is the step's, and undo and redo bring it back with the values.
    if (m_changedSincePresetLoaded || IsUndoContext(stream.GetContext()))
        ok = stream.WriteBool("changedSincePresetLoaded", m_changedSincePresetLoaded) && ok;
    if (m_skin)
        ok = stream.WriteObject("skin", *m_skin) && ok;
    else if (m_storedSkinState)
        ok = stream.WriteObject("skin", CSkinStateWriter(*m_storedSkinState)) && ok;
    return ok;
}

bool CAudioPluginSkinGUI::Serialize(Serialization::IWriteDataStream& stream) const
{
    WriteState(stream);
    return true;
}

bool CAudioPluginSkinGUI::ReadSkinSettings(const Serialization::IReadDataStream& stream)
{
    const std::string previousPath = m_skinFile;
    const bool previousGlobal = m_useGlobalSkin;
    const bool incremental = stream.IsIncremental();
    int32_t version = 0;
    if (!stream.ReadInt("version", version))
        version = 0;
    bool useDefault = m_useGlobalSkin;
    const bool present = stream.ReadBool("useDefault", useDefault);
    if (present || incremental)
    {
        if (present)
            m_useGlobalSkin = useDefault;
        char* text = nullptr;
        if (!m_useGlobalSkin && stream.ReadString("skinFile", text) && text)
        {
            bool accepted = false;
            bool exists = false;
            std::string path;
            // No file has a path longer than this: such a text is not even resolved, and the notice names
            // only its start.
            if (Core::ShortenUtf8(text, PATH_MAX))
                path = text;
            else
            {
                path = ResolveStoredSkinPath(text, accepted);
                exists = !path.empty() && System::PathExists(path.c_str());
            }
            if (accepted && exists)
                m_skinFile = path;
            else
            {
                // Refused or missing: the current choice stays, and the user hears of it.
                m_useGlobalSkin = previousGlobal;
                if (*text)
                    NoteRefusedStateSkin(path.empty() ? std::string(text) : path, !exists);
            }
        }
        delete[] text;
    }
    if (m_useGlobalSkin && m_connections.GetGlobalSettings())
        m_skinFile = GlobalSkinFile();
    // A preset file just loaded is unchanged, whatever flag was saved with it.
    const Containers::IConstNamedAttributes* context = stream.GetContext();
    const char* applicativeContext = context ? context->GetValue(Serialization::kApplicativeContext) : nullptr;
    if (applicativeContext && std::strcmp(applicativeContext, kPresetFileContext) == 0)
        SetChangedSincePresetLoaded(false);
    else if (version > 0 || incremental)
    {
        bool changed = false;
        if (stream.ReadBool("changedSincePresetLoaded", changed))
            SetChangedSincePresetLoaded(changed);
        else if (!incremental)
            SetChangedSincePresetLoaded(false);
    }
    // The values just read are those of the state, changed or not: only a later change marks it. An undo step
    // whose mark is on returns to values the loaded preset did not have: those stay the preset's.
    if (!IsUndoContext(context) || !m_changedSincePresetLoaded)
        RememberUnchangedValues();
    if (!m_root)
        return false;
    return m_useGlobalSkin != previousGlobal || m_skinFile != previousPath;
}

void CAudioPluginSkinGUI::NoteRefusedStateSkin(const std::string& path, bool missing)
{
    if (!m_noticedSkins.insert(path).second)
        return;  // told once
    const std::string text =
        missing ? "The preset names the skin \"" + path + "\", which does not exist. The current skin stays."
                : "The preset names the skin \"" + path +
                      "\", which is not in a skin folder or a folder a skin was loaded from on this computer. "
                      "The current skin stays; to use that skin, load it with \"Load...\" in the Preset Skin menu.";
    m_noticeLog.AddMessage(Core::IMessageLog::kWarning, text.c_str());
    m_pendingNotices.push_back(text);
}

void CAudioPluginSkinGUI::NoteRefusedDefaultPreset()
{
    const IPresetsManager* presets = m_connections.GetPresetsManager();
    const std::string refusal = presets ? presets->GetDefaultPresetRefusal() : std::string();
    if (refusal.empty() || !m_noticedPresetRefusals.insert(refusal).second)
        return;  // told once
    const std::string text =
        "The default preset was not loaded: " + refusal + ". The plug-in started from its default settings.";
    m_noticeLog.AddMessage(Core::IMessageLog::kWarning, text.c_str());
    m_pendingPresetNotices.push_back(text);
}

void CAudioPluginSkinGUI::NoteMalformedPreferences()
{
    const IAudioPluginDefaultSettings* settings = m_connections.GetGlobalSettings();
    const std::string problem = settings ? settings->GetLoadProblem() : std::string();
    if (problem.empty() || !m_noticedPreferencesProblems.insert(problem).second)
        return;  // told once
    const std::string text = "The global preferences were read in part: " + problem + ".";
    m_noticeLog.AddMessage(Core::IMessageLog::kWarning, text.c_str());
    m_pendingPreferencesNotices.push_back(text);
}

void CAudioPluginSkinGUI::ShowPendingNotices()
{
    if (!m_root)
        return;  // kept for the next open
    if (m_pendingNotices.empty() && m_pendingPresetNotices.empty() && m_pendingPreferencesNotices.empty())
    {
        StopWaitingForTheEditorShown();
        return;
    }
    // A box centres over the editor's window where it is now: not before the host shows it.
    if (!GUI::HostEmbedding::IsHostWindowShown(m_hostWindow))
    {
        if (m_noticeTimers)
            return;
        System::ITimerProvider* timers = GetTimerProvider();
        if (timers && timers->AddTimer(kNoticeWaitPeriodMs, &m_noticeTimerCommand))
        {
            m_noticeTimers = timers;
            return;
        }
        // Without a timer nothing would look again: told now.
    }
    StopWaitingForTheEditorShown();
    std::vector<std::string> notices;
    notices.swap(m_pendingNotices);
    for (const std::string& text : notices)
        ShowBox(text.c_str(), "Skin Not Loaded", false);
    notices.clear();
    notices.swap(m_pendingPresetNotices);
    for (const std::string& text : notices)
        ShowBox(text.c_str(), "Preset Not Loaded", false);
    notices.clear();
    notices.swap(m_pendingPreferencesNotices);
    for (const std::string& text : notices)
        ShowBox(text.c_str(), "Preferences Read in Part", false);
}

void CAudioPluginSkinGUI::OnNoticeTimer()
{
    Core::CAutoLock lock(m_guiLock);
    ShowPendingNotices();
}

void CAudioPluginSkinGUI::StopWaitingForTheEditorShown()
{
    if (m_noticeTimers)
        m_noticeTimers->RemoveTimer(&m_noticeTimerCommand, false);
    m_noticeTimers = nullptr;
}

bool CAudioPluginSkinGUI::ReadState(const Serialization::IReadDataStream& stream)
{
    Core::CAutoLock lock(m_guiLock);
    if (ReadSkinSettings(stream))
        LoadSkinWithFallbacks();
    ShowPendingNotices();
    if (m_skin)
        return stream.ReadObject("skin", *m_skin) || true;
    // Kept only when the state holds the skin's values: a state without them stays without.
    auto values = m_storedSkinState ? std::make_unique<AppEngine::CModelState>(*m_storedSkinState)
                                    : std::make_unique<AppEngine::CModelState>(
                                          m_connections.GetCustomPropertyInitFactory());
    CStateDeSerializer reader(*values);
    if (stream.ReadObject("skin", reader))
        m_storedSkinState = std::move(values);
    return true;
}

bool CAudioPluginSkinGUI::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return DeSerializeFrom(stream);
}

bool CAudioPluginSkinGUI::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    Core::CAutoLock lock(m_guiLock);
    if (!m_root || IsOnGUIThread())
    {
        ReadState(stream);
        return true;
    }
    auto temp = std::make_unique<CTempState>(m_connections.GetCustomPropertyInitFactory());
    temp->reloadSkin = ReadSkinSettings(stream);
    temp->incremental = stream.IsIncremental();
    if (const Containers::IConstNamedAttributes* context = stream.GetContext())
        temp->context = std::make_unique<Containers::CNamedAttributes>(*context);
    CStateDeSerializer reader(temp->state);
    temp->hasSkinValues = stream.ReadObject("skin", reader);
    PostTempState(std::move(temp));
    return true;
}

void CAudioPluginSkinGUI::PostTempState(std::unique_ptr<CTempState> state)
{
    {
        Core::CAutoLock lock(m_postedStatesLock);
        m_postedStates.push_back(std::move(state));
    }
    // A refused post leaves the state queued: the next run, or the close, applies it in order.
    m_postedGuard.Post(GetThreadInvoker(), this, &CAudioPluginSkinGUI::RunPostedTempStates);
}

void CAudioPluginSkinGUI::RunPostedTempStates()
{
    Core::CAutoLock lock(m_guiLock);
    // The rest of a state read on another thread: whatever it moves is the state's, not the user's.
    const CPluginDrivenChange restoring(CPluginDrivenChange::EKind::kRestore);
    for (;;)
    {
        std::unique_ptr<CTempState> state;
        {
            Core::CAutoLock queueLock(m_postedStatesLock);
            if (m_postedStates.empty())
                return;
            state = std::move(m_postedStates.front());
            m_postedStates.erase(m_postedStates.begin());
        }
        if (m_root && state->reloadSkin)
            LoadSkinWithFallbacks();
        ShowPendingNotices();
        if (!state->hasSkinValues)
            continue;
        if (m_skin)
            m_skin->LoadState(state->state, state->context.get(), state->incremental);
        else if (!state->incremental || !m_storedSkinState)
            m_storedSkinState = std::make_unique<AppEngine::CModelState>(state->state);
    }
}

void CAudioPluginSkinGUI::SaveSkinWidgetState()
{
    if (!m_skin || !m_skin->IsLoaded())
        return;
    auto state = std::make_unique<AppEngine::CModelState>(m_connections.GetCustomPropertyInitFactory());
    m_skin->GetModel().SaveState(*state, nullptr);
    state->RebindPropertyValues();
    m_storedSkinState = std::move(state);
}

// ---- Change tracking ----

void CAudioPluginSkinGUI::ListenToSkin(bool listen)
{
    if (!m_skin)
        return;
    Core::IEventProvider& stateChanged = m_skin->GetStateChangedEvent();
    Core::IEventProvider& stateEdited = m_skin->GetStateEditedEvent();
    stateChanged.RemoveAllListeners(&m_skinStateListener);
    stateEdited.RemoveAllListeners(&m_stateEditedListener);
    if (!listen)
        return;
    stateChanged.AddListener(&m_skinStateListener);
    stateEdited.AddListener(&m_stateEditedListener);
}

void CAudioPluginSkinGUI::OnSkinStateChanged()
{
    // The skin hears of values after they changed: what a load or a restore set comes in too, and is no
    // change of the user's.
    if (m_changedSincePresetLoaded || !AreValuesUnchanged())
        SetChangedSincePresetLoaded(true);
    m_stateChangedEvent.Notify();
}

// ---- State-load bracket ----

void CAudioPluginSkinGUI::BeginStateLoad()
{
    Core::CAutoLock lock(m_guiLock);
    ++m_stateLoadDepth;
    if (!m_skin || IsOnGUIThread())
        BeginStateLoadOnGUIThread();
    else
        m_postedGuard.Post(GetThreadInvoker(), this, &CAudioPluginSkinGUI::BeginStateLoadOnGUIThread);
}

void CAudioPluginSkinGUI::EndStateLoad()
{
    Core::CAutoLock lock(m_guiLock);
    if (m_stateLoadDepth.load() > 0)
        --m_stateLoadDepth;
    if (!m_skin || IsOnGUIThread())
        EndStateLoadOnGUIThread();
    else
        m_postedGuard.Post(GetThreadInvoker(), this, &CAudioPluginSkinGUI::EndStateLoadOnGUIThread);
}

void CAudioPluginSkinGUI::BeginStateLoadOnGUIThread()
{
    Core::CAutoLock lock(m_guiLock);
    if (m_skin)
        m_skin->GetModel().Enable(false);
}

void CAudioPluginSkinGUI::EndStateLoadOnGUIThread()
{
    Core::CAutoLock lock(m_guiLock);
    if (m_skin)
        m_skin->GetModel().Enable(true);
}

// ---- Timers and posted work ----

void CAudioPluginSkinGUI::SetServices(System::ITimerProvider* timers, System::IThreadInvoker* invoker)
{
    Core::CAutoLock lock(m_guiLock);
    DisconnectServices();
    m_injectedTimers = timers;
    m_injectedInvoker = invoker;
    if (m_connected)
        ConnectServices();
}

System::ITimerProvider* CAudioPluginSkinGUI::GetTimerProvider() const
{
    if (m_injectedTimers)
        return m_injectedTimers;
    return m_root ? m_root->GetTimerProvider() : nullptr;
}

System::IThreadInvoker* CAudioPluginSkinGUI::GetThreadInvoker() const
{
    if (m_injectedInvoker)
        return m_injectedInvoker;
    return m_root ? m_root->GetThreadInvoker() : nullptr;
}

bool CAudioPluginSkinGUI::IsOnGUIThread() const
{
    System::IThreadInvoker* invoker = GetThreadInvoker();
    return !invoker || invoker->IsInvokerThread();
}

void CAudioPluginSkinGUI::ConnectServices()
{
    if (!m_connected)
        return;
    System::ITimerProvider* timers = GetTimerProvider();
    if (!timers)
        return;
    if (!m_idleTimers && m_connections.GetIdleCommand() && timers->AddTimer(kSkinGUIIdlePeriodMs, &m_idleTimerCommand))
        m_idleTimers = timers;
    if (!m_presetInfoRefresher)
        StartPresetInfoRefresher(*timers);
}

void CAudioPluginSkinGUI::DisconnectServices()
{
    StopPresetInfoRefresher();
    if (m_idleTimers)
        m_idleTimers->RemoveTimer(&m_idleTimerCommand, false);
    m_idleTimers = nullptr;
}

void CAudioPluginSkinGUI::StartPresetInfoRefresher(System::ITimerProvider& timers)
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (!presets)
        return;
    m_presetInfoRefresher = std::make_unique<System::CTimerCommandAdapter>(&timers, &m_presetInfoCommand, false);
    m_presetInfoRefresher->SetRefreshTime(kPresetInfoPeriodMs);
    m_presetChangedSource = presets->GetPresetChangedEvent();
    if (m_presetChangedSource)
        m_presetChangedSource->AddListener(m_presetInfoRefresher.get());
    // Changes made while no timer ran were not seen: the first tick brings them. Not at once, since this
    // runs under the GUI lock, which a preset being saved takes while it holds the manager's lock.
    m_presetInfoRefresher->Execute();
}

void CAudioPluginSkinGUI::StopPresetInfoRefresher()
{
    // The listener goes before the adapter: the manager may notify on another thread meanwhile.
    if (m_presetChangedSource && m_presetInfoRefresher)
        m_presetChangedSource->RemoveAllListeners(m_presetInfoRefresher.get());
    m_presetChangedSource = nullptr;
    m_presetInfoRefresher.reset();
}

void CAudioPluginSkinGUI::UpdatePresetInfo()
{
    // No GUI lock: a preset loading on another thread holds the manager's lock while it takes ours.
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (!presets)
        return;
    m_presetPath = GetSaveablePresetPath();
    const bool canSave = CanSavePresetAs() && !m_presetPath.empty();
    if (canSave != m_saveEnabled)
    {
        m_saveEnabled = canSave;
        NotifyBuiltInActionEnabledChanged("SaveCurrentPreset");
    }
    char* name = presets->GetCurrentPresetName();
    SetCurrentPresetName(name);
    delete[] name;
}

void CAudioPluginSkinGUI::RunIdleCommand()
{
    if (Core::ICommand* idle = m_connections.GetIdleCommand())
        idle->Execute();
}

void CAudioPluginSkinGUI::AddHistoryPoint()
{
    Core::CAutoLock lock(m_guiLock);
    Serialization::IHistoryManager* history = m_connections.GetHistory();
    if (!m_root || !history || history->IsRestoring())
        return;
    m_postedGuard.Post(GetThreadInvoker(), this, &CAudioPluginSkinGUI::RunHistoryPoint);
}

void CAudioPluginSkinGUI::RunHistoryPoint()
{
    Serialization::IHistoryManager* history = m_connections.GetHistory();
    if (history && !history->IsRestoring())
        history->SaveState();
}

}  // namespace Tarsk::Audio::Plugin
