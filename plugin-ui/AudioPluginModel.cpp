/*
 * Loads, shares and releases the skin models of a plug-in instance and relays their change events
 * to the instance's own events. Connect finds out on the calling thread which documents exist,
 * then loads the global, shared and plug-in models in that order through RunOnModelThread. Global
 * and shared models live in one process-wide table that counts their holders, and the last release
 * deletes them. State reading, writing and enabling concern the plug-in model alone. A global
 * model can also own a helper that reads its state file at creation and rewrites it after each
 * state change.
 */
#include "plugin-ui/AudioPluginModel.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/EmptyDataObject.h"
#include "core/FilePath.h"
#include "core/MemMessageLog.h"
#include "core/PathInsideRoots.h"
#include "core/TimerSerializer.h"
#include "core/XmlDataObject.h"
#include "plugin-ui/publication/PluginModelLoading.h"
#include "plugin/AudioPluginDataPath.h"

namespace Tarsk::Audio::Plugin
{

namespace
{

// A shared or global model and the number of instances that hold it.
struct SSharedRecord
{
    // At least 1 while the record is in the table: LoadSharedModel starts it at 1 and adds one per
    // further holder. An instance whose shared and global paths are equal counts twice.
    int32_t count = 0;
    AppEngine::CSkinModel* model = nullptr;  // owned
};

// Shared and global models by exact document path; touched only on the models' thread.
std::unordered_map<std::string, SSharedRecord*>& SharedRecords()
{
    // One table serves both kinds of model, so the path alone decides which model is found. There
    // is no lock; keeping to one thread is what protects it.
    static std::unordered_map<std::string, SSharedRecord*> records;
    return records;
}

// Wraps a callable as a command for the message loop. It keeps only a reference, so the callable
// must live until the command has run; RunOnModelThread ensures that by waiting.
template <class F>
class TWorkCommand : public virtual Core::ICommand
{
public:
    explicit TWorkCommand(F& work) : m_work(work) {}
    void Execute() override { m_work(); }

private:
    F& m_work;
};

// Some libraries below the model engine allocate in their load-time initialisers and never free it, so
// a host that loads and unloads the plug-in module again and again would lose memory at each cycle. The
// first instance keeps those already loaded for the rest of the process, as several of them do themselves.
void KeepEngineLibrariesLoaded()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // RTLD_NOLOAD makes dlopen return null for a library that is not in the process yet, so
        // nothing is loaded here. For one that is, RTLD_NODELETE marks it to stay even when its
        // reference count drops to zero.
        for (const char* name : {"libxerces-c-3.2.so", "libangelscript.so.2.35.1", "libangelscript-addon.so.2.35.1",
                                 "libantlr3c-3.4.so.0", "libtinyxml2.so.9", "libcairo.so.2", "libfontconfig.so.1",
                                 "libfreetype.so.6", "libgdk_pixbuf-2.0.so.0", "libpng16.so.16", "libOpenGL.so.0",
                                 "libGLX.so.0", "libGLU.so.1", "libX11.so.6", "libXcursor.so.1", "libXtst.so.6",
                                 "libXfixes.so.3"})
            if (void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
                dlclose(handle);  // the library stays: only the reference taken here goes
    });
}

bool FileExists(const std::string& path)
{
    // A directory at the path counts as no document, and so does an empty path, which is what the
    // path getters give without data paths.
    return !path.empty() && System::PathExists(path.c_str()) && !System::IsDirectory(path.c_str());
}

std::string FileNameOf(const char* path)
{
    const std::string text = path ? path : "";
    // "/a/b.xml" gives "b.xml", "b.xml" stays as it is, and "/a/" or null gives an empty name,
    // which IsPlainFileName then refuses.
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

bool IsPlainFileName(const std::string& name)
{
    // Refuses whatever could name something other than a direct child of a folder. A NUL is
    // refused because the name would end there once passed on as a C string.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void CopyConnections(const IPluginGUIConnections& from, CGUIConnections& to)
{
    // Copied getter by getter: an entry added to IPluginGUIConnections needs a line here too, or
    // the loaders will not see it in m_connections.
    to.m_productInfo = from.GetProductInfo();
    to.m_packageInfo = from.GetPackageInfo();
    to.m_processInfo = from.GetProcessInfo();
    to.m_inputChannelsCount = from.GetInputChannelsCount();
    to.m_outputChannelsCount = from.GetOutputChannelsCount();
    to.m_inputBusesCount = from.GetInputBusesCount();
    to.m_outputBusesCount = from.GetOutputBusesCount();
    to.m_inputParams = from.GetInputParams();
    to.m_inputStrings = from.GetInputStrings();
    to.m_inputCurves = from.GetInputCurves();
    to.m_inputSurfaces = from.GetInputSurfaces();
    to.m_inputCustomProperties = from.GetInputCustomProperties();
    to.m_outputParams = from.GetOutputParams();
    to.m_privateOutputParams = from.GetPrivateOutputParams();
    to.m_outputStrings = from.GetOutputStrings();
    to.m_outputCurves = from.GetOutputCurves();
    to.m_outputSurfaces = from.GetOutputSurfaces();
    to.m_outputCustomProperties = from.GetOutputCustomProperties();
    to.m_pluginModel = from.GetPluginModel();
    to.m_applicativeState = from.GetApplicativeState();
    to.m_history = from.GetHistory();
    to.m_midiController = from.GetMIDIController();
    to.m_globalSettings = from.GetGlobalSettings();
    to.m_defaultInputMIDISettings = from.GetDefaultInputMIDISettings();
    to.m_defaultOutputMIDISettings = from.GetDefaultOutputMIDISettings();
    to.m_dataPaths = from.GetDataPaths();
    to.m_presetsManager = from.GetPresetsManager();
    to.m_sampleRate = from.GetSampleRate();
    to.m_maxBlockSize = from.GetMaxBlockSize();
    to.m_options = from.GetOptions();
    to.m_idleCommand = from.GetIdleCommand();
    to.m_customPropertyInitFactory = from.GetCustomPropertyInitFactory();
}

const char* ValueNameOf(const AppEngine::ISkinModel& model)
{
    // Serialize and DeSerialize both take the value name from here, so they must keep agreeing; a
    // state written under one name is not found under another.
    const char* name = model.GetName();
    return name && *name ? name : "model";
}

}  // namespace

// --- CAudioPluginModel ---

CAudioPluginModel::CAudioPluginModel()
    : m_persistentValueForwarder(this, &CAudioPluginModel::ForwardPersistentValueChanged),
      m_metadataForwarder(this, &CAudioPluginModel::ForwardMetadataChanged),
      m_enabledForwarder(this, &CAudioPluginModel::ForwardEnabledChanged)
{
    KeepEngineLibrariesLoaded();
}

CAudioPluginModel::~CAudioPluginModel()
{
    // An instance that holds no model skips this, so destroying it does not start the models'
    // thread.
    if (m_pluginModel || m_sharedModel || m_globalModel)
        RunOnModelThread([this] {
            // The plug-in model goes first because it was loaded with pointers to the shared and
            // global models.
            ReleasePluginModel();
            ReleaseSharedModel(m_sharedModel, m_sharedModelPath);
            ReleaseSharedModel(m_globalModel, m_globalModelPath);
        });
    // Comes last, since the releases above still need the thread.
    m_thread.Release();
}

// Runs work on the models' thread and returns once it is done, which is why callers can capture
// locals by reference. If there is no loop, or the loop does not take the command, work runs on
// the calling thread instead. Work that needs the loop itself, as the two loaders do, must
// therefore check that m_thread.Get() is not null.
template <class F>
void CAudioPluginModel::RunOnModelThread(F&& work) const
{
    if (System::CMessageLoopThread* loop = m_thread.Acquire())
    {
        TWorkCommand<F> command(work);
        if (loop->InvokeSync(&command, 0))
            return;
    }
    // Nobody serves the models' thread any more: nothing else can touch the models.
    work();
}

void CAudioPluginModel::Connect(const IPluginGUIConnections* connections)
{
    if (!connections)
    {
        // Drops the pointers of the former record, so later path lookups find no data paths and
        // give empty strings.
        m_connections = CGUIConnections();
        if (m_pluginModel || m_sharedModel || m_globalModel)
            RunOnModelThread([this] {
                ReleasePluginModel();
                ReleaseSharedModel(m_sharedModel, m_sharedModelPath);
                ReleaseSharedModel(m_globalModel, m_globalModelPath);
            });
        return;
    }
    CopyConnections(*connections, m_connections);

    std::string globalPath;
    std::string sharedPath;
    std::string pluginPath;
    // A shared or global model already held is kept: its path stays empty here, so the load flag
    // below is false. One that failed to load is still null and is tried again at the next call.
    if (!m_globalModel)
        GetGlobalModelFilePath(globalPath);
    if (!m_sharedModel)
        GetSharedModelFilePath(sharedPath);
    GetModelFilePath(pluginPath);
    const bool loadGlobal = FileExists(globalPath);
    const bool loadShared = FileExists(sharedPath);
    const bool loadPlugin = FileExists(pluginPath);
    // An existing plug-in model still has to be released when its document is gone, hence the last
    // condition.
    if (!loadGlobal && !loadShared && !loadPlugin && !m_pluginModel)
        return;  // no model document: no thread either
    RunOnModelThread([&] {
        // The order matters: LoadPluginModel passes m_sharedModel and m_globalModel on to the new
        // model, so both must be settled before it runs.
        if (loadGlobal)
            m_globalModel = LoadSharedModel(globalPath, true);
        if (loadShared)
            m_sharedModel = LoadSharedModel(sharedPath, false);
        // The old model goes before the new one is loaded. If that load fails, the instance is
        // left without a plug-in model.
        ReleasePluginModel();
        if (loadPlugin)
            LoadPluginModel(pluginPath);
    });
}

bool CAudioPluginModel::IsEnabled() const
{
    // Written by the models' thread through the captured reference and read only after
    // RunOnModelThread has returned.
    bool enabled = true;
    RunOnModelThread([&] { enabled = !m_pluginModel || m_pluginModel->IsEnabled(); });
    return enabled;
}

void CAudioPluginModel::Enable(bool enabled)
{
    // As for the state: without a model there is nothing to tell, and no reason to start the models'
    // thread or to wait on it (every state read switches the model off and on).
    if (!m_pluginModel)
        return;
    RunOnModelThread([&] {
        // Looked up again because this runs later than the test above, possibly on another thread.
        if (m_pluginModel)
            m_pluginModel->Enable(enabled);
    });
}

bool CAudioPluginModel::Serialize(Serialization::IWriteDataStream& stream) const
{
    // Having no model is a success with nothing written, so it does not fail the saving of the
    // plug-in state.
    if (!m_pluginModel)
        return true;
    RunOnModelThread([&] { stream.WriteObject(ValueNameOf(*m_pluginModel), *m_pluginModel); });
    return true;
}

bool CAudioPluginModel::DeSerialize(const Serialization::IReadDataStream& stream)
{
    if (!m_pluginModel)
        return true;
    RunOnModelThread([&] {
        // Told apart from a failing read of a present value, which the model handles itself.
        class CPresence : public virtual Serialization::IDeSerialize
        {
        public:
            // Sits between the stream and the model: the stream calls DeSerialize on it only when
            // it has the named object, which sets present, and the model's own result is passed
            // through unchanged.
            explicit CPresence(Serialization::IDeSerialize& inner) : m_inner(inner) {}
            bool DeSerialize(const Serialization::IReadDataStream& s) override
            {
                present = true;
                return m_inner.DeSerialize(s);
            }
            bool present = false;

        private:
            Serialization::IDeSerialize& m_inner;
        } presence(*m_pluginModel);
        stream.ReadObject(ValueNameOf(*m_pluginModel), presence);
        // An incremental stream carries only changes, so a missing object there means nothing
        // changed and the model is left alone. In a complete stream it means no saved values, and
        // reading an empty object brings the model back to its defaults.
        if (!presence.present && !stream.IsIncremental())
        {
            Serialization::CEmptyDataObject empty(stream.IsIncremental(), stream.GetContext());
            m_pluginModel->DeSerialize(empty);
        }
    });
    return true;
}

void CAudioPluginModel::GetModelFilePath(std::string& path) const
{
    const IAudioPluginDataPath* paths = m_connections.GetDataPaths();
    // A null text is turned into an empty string below, because a std::string must not be assigned
    // a null pointer.
    const char* text = paths ? paths->GetModelFilePath() : nullptr;
    path = text ? text : "";
}

void CAudioPluginModel::GetSharedModelFilePath(std::string& path) const
{
    const IAudioPluginDataPath* paths = m_connections.GetDataPaths();
    const char* text = paths ? paths->GetSharedModelFilePath() : nullptr;
    path = text ? text : "";
}

void CAudioPluginModel::GetGlobalModelFilePath(std::string& path) const
{
    const IAudioPluginDataPath* paths = m_connections.GetDataPaths();
    const char* text = paths ? paths->GetGlobalModelFilePath() : nullptr;
    path = text ? text : "";
}

int32_t CAudioPluginModel::GetSharedModelsCount()
{
    return static_cast<int32_t>(SharedRecords().size());
}

// Models' thread from here on.

void CAudioPluginModel::LoadPluginModel(const std::string& path)
{
    // Null when RunOnModelThread fell back to the calling thread; the model cannot be built
    // without the loop and its timer serializer.
    System::CMessageLoopThread* loop = m_thread.Get();
    if (!loop)
        return;
    // Declared before the model, so it outlives the model on every way out while the model still
    // points to it.
    CoreUtilities::CMemMessageLog log;
    auto model = std::make_unique<AppEngine::CSkinModel>(loop->GetTimerSerializer(), loop,
                                                         m_connections.GetCustomPropertyInitFactory(), nullptr);
    m_pluginModelPath = path;
    model->SetMessageLog(&log);
    Plugin::LoadPluginModel(path.c_str(), *model, m_connections, &log, &m_persistentValueForwarder,
                            &m_metadataForwarder, m_sharedModel, m_globalModel);
    loop->GetTimerSerializer()->ResetCounts();
    // One logged error rejects the whole model. m_pluginModel is still null from the release in
    // Connect, so clearing the path is all that remains to undo.
    if (log.GetCountOfKind(Core::IMessageLog::kError) > 0)
    {
        model.reset();
        m_pluginModelPath.clear();
        return;
    }
    // Attached only to a model that is kept; ReleasePluginModel removes the same three.
    model->GetValueChangedEvent()->AddListener(&m_metadataForwarder);
    model->GetStateChangedEvent()->AddListener(&m_persistentValueForwarder);
    model->GetEnabledChangedEvent()->AddListener(&m_enabledForwarder);
    // The log is a local variable, so the model must forget it before this method returns.
    model->SetMessageLog(nullptr);
    m_pluginModel = model.release();
}

// Returns the model for a document, creating it for the first holder and sharing it afterwards. A
// null result leaves the count and the stored path untouched. Each non-null result must be matched
// by one ReleaseSharedModel with the same path, or the count never reaches zero.
AppEngine::CSkinModel* CAudioPluginModel::LoadSharedModel(const std::string& path, bool global)
{
    System::CMessageLoopThread* loop = m_thread.Get();
    if (!loop)
        return nullptr;
    auto& records = SharedRecords();
    AppEngine::CSkinModel* model = nullptr;
    auto found = records.find(path);
    if (found != records.end())
    {
        auto* record = found->second;
        // The document is not read again: a second instance gets the same object, and the count
        // goes from 1 to 2.
        ++record->count;
        model = record->model;
    }
    else
    {
        CoreUtilities::CMemMessageLog log;
        auto created = std::make_unique<AppEngine::CSkinModel>(loop->GetTimerSerializer(), loop, nullptr, nullptr);
        created->SetMessageLog(&log);
        AppEngine::LoadModelFile(path.c_str(), *created, &log);
        loop->GetTimerSerializer()->ResetCounts();
        // Nothing has been entered in the table yet, so a failed document leaves no record and the
        // unique_ptr frees the model.
        if (log.GetCountOfKind(Core::IMessageLog::kError) > 0)
            return nullptr;
        // Done only by the instance that creates the model, so one helper writes the state file
        // however many instances share it. Without a usable preferences folder the model works,
        // but its values are not kept.
        if (global)
        {
            const IAudioPluginDataPath* paths = m_connections.GetDataPaths();
            const char* preferences = paths ? paths->GetPreferencesFolder() : "";
            if (preferences && *preferences && System::CreateFolderRecursive(preferences))
            {
                const std::string statePath = GlobalModelStateFilePath(preferences, created->GetName(), path.c_str());
                // The model owns the helper, so the helper's reference to the model stays valid
                // for as long as it exists.
                if (!statePath.empty())
                    created->AddOwnedObject(new CGlobalModelAutoLoadSaveUtility(*created, statePath.c_str()));
            }
        }
        created->SetMessageLog(nullptr);
        model = created.release();
        records.emplace(path, new SSharedRecord{1, model});
    }
    (global ? m_globalModelPath : m_sharedModelPath) = path;
    // Each holder adds its own forwarders, so one change in a shared model notifies all instances
    // holding it. The global model is not forwarded.
    if (!global)
    {
        model->GetStateChangedEvent()->AddListener(&m_persistentValueForwarder);
        model->GetValueChangedEvent()->AddListener(&m_metadataForwarder);
    }
    return model;
}

void CAudioPluginModel::ReleasePluginModel()
{
    // Makes the call harmless when there is no model, as at the first Connect.
    if (!m_pluginModel)
        return;
    // Detached before the delete, so nothing the model raises while it is being destroyed reaches
    // the instance.
    m_pluginModel->GetValueChangedEvent()->RemoveAllListeners(&m_metadataForwarder);
    m_pluginModel->GetStateChangedEvent()->RemoveAllListeners(&m_persistentValueForwarder);
    m_pluginModel->GetEnabledChangedEvent()->RemoveAllListeners(&m_enabledForwarder);
    delete m_pluginModel;
    m_pluginModel = nullptr;
    m_pluginModelPath.clear();
}

// Gives up this instance's hold on a shared or global model and clears the caller's pointer and
// path, both passed by reference. A null model only gets the clearing, so repeated calls do
// nothing more.
void CAudioPluginModel::ReleaseSharedModel(AppEngine::CSkinModel*& model, std::string& path)
{
    if (model)
    {
        // The model may live on with other holders, and would otherwise keep calling forwarders of
        // an instance that is gone. For a global model there is nothing to remove.
        model->GetStateChangedEvent()->RemoveAllListeners(&m_persistentValueForwarder);
        model->GetValueChangedEvent()->RemoveAllListeners(&m_metadataForwarder);
        auto& records = SharedRecords();
        auto found = records.find(path);
        if (found != records.end())
        {
            auto* record = found->second;
            // With two holders the first release only lowers the count to 1. The second finds 1,
            // erases the entry, lowers the count to 0 and deletes the model and then its record.
            // The record pointer was taken before the erase because the iterator is invalid
            // afterwards.
            if (record->count == 1)
                records.erase(found);
            if (--record->count == 0)
            {
                delete record->model;
                delete record;
            }
        }
    }
    model = nullptr;
    path.clear();
}

// --- CGlobalModelAutoLoadSaveUtility ---

CGlobalModelAutoLoadSaveUtility::CGlobalModelAutoLoadSaveUtility(AppEngine::ISkinModel& model,
                                                                 const char* stateFilePath)
    : m_model(model),
      m_stateFilePath(stateFilePath ? stateFilePath : ""),
      m_listener(this, &CGlobalModelAutoLoadSaveUtility::OnModelChanged)
{
    const char* name = model.GetName();
    if (name && *name)
        m_valueName = name;
    else
    {
        // Takes the name from the state file: "/p/main.xml" gives "main" and "/p/a.b.xml" gives
        // "a.b". A dot in first place is kept, so ".xml" does not become an empty name.
        m_valueName = FileNameOf(m_stateFilePath.c_str());
        const size_t dot = m_valueName.rfind('.');
        if (dot != std::string::npos && dot > 0)
            m_valueName.resize(dot);
    }
    // The global model's values are a settings document of a few kilobytes, read when a new instance makes
    // the model: a file of any other size is left alone.
    constexpr int64_t kMaxStateFileSize = int64_t(16) << 20;
    Serialization::CXmlDataObject document("Global");
    if (!m_stateFilePath.empty() && document.LoadFile(m_stateFilePath.c_str(), kMaxStateFileSize, nullptr))
        document.ReadObject(m_valueName.c_str(), m_model);
    // Added after the read, so applying the stored values does not write the file straight back.
    m_model.GetStateChangedEvent()->AddListener(&m_listener);
}

CGlobalModelAutoLoadSaveUtility::~CGlobalModelAutoLoadSaveUtility()
{
    // The listener is a member of this object, so the event must drop it before it is destroyed.
    m_model.GetStateChangedEvent()->RemoveAllListeners(&m_listener);
}

void CGlobalModelAutoLoadSaveUtility::OnModelChanged()
{
    // Set first because Save returns at once when nothing is marked as changed.
    m_dirty = true;
    Save();
}

void CGlobalModelAutoLoadSaveUtility::Save()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    if (m_stateFilePath.empty())
        return;
    // The file is rebuilt from an empty document at each save and holds one object under
    // m_valueName, the name the constructor reads it by. If the model cannot be written, the file
    // is not touched.
    Serialization::CXmlDataObject document("Global");
    if (document.WriteObject(m_valueName.c_str(), m_model))
        document.SaveFile(m_stateFilePath.c_str());
}

std::string GlobalModelStateFilePath(const char* preferencesFolder, const char* modelName, const char* documentPath)
{
    if (!preferencesFolder || !*preferencesFolder)
        return "";
    const std::string folder = preferencesFolder;
    const std::string name = modelName ? modelName : "";
    // Joins a file name to the folder and reports whether the result stays inside it; resolved is
    // changed only on success.
    const auto inside = [&](const std::string& fileName, std::string& resolved) {
        System::CFilePath path(folder.c_str());
        path.AppendComponent(fileName.c_str());
        System::CFilePath checked;
        if (!System::ResolvePathInsideRoots(path.GetPath(), nullptr, {folder}, true, checked,
                                            System::ELinkRule::kTrustLinksInsideRoots))
            return false;
        resolved = checked.GetPath();
        return true;
    };
    std::string resolved;
    // With the folder "/p", the name "Main" gives "Main.xml" there. A name such as "a/b" is
    // refused, and the document's name is tried next.
    if (IsPlainFileName(name) && inside(name + ".xml", resolved))
        return resolved;
    // The document's extension stays: "/d/skin.xml" gives "skin.xml.xml". For an unnamed model the
    // helper strips one extension again and uses "skin.xml" as the value name.
    const std::string document = FileNameOf(documentPath);
    if (IsPlainFileName(document) && inside(document + ".xml", resolved))
        return resolved;
    // An empty result tells LoadSharedModel to attach no helper.
    return "";
}

IPluginStateModel* CreateAudioPluginModel()
{
    return new CAudioPluginModel();
}

}  // namespace Tarsk::Audio::Plugin
