// The VST 2.4 plug-in property value (see VSTPluginPropertyValue.h).

#include "hosting/vst/VSTPluginPropertyValue.h"

#include <cstdlib>
#include <new>
#include <string>

#include "core/CStringFunctions.h"
#include "core/FilePath.h"
#include "core/Lock.h"
#include "core/MemDataObject.h"
#include "core/ObjectsFactory.h"
#include "core/Ownership.h"
#include "core/PathInsideRoots.h"
#include "datamodel/StoredCodeLoads.h"
#include "hosting/HostedPluginFailure.h"

namespace Tarsk::Audio::VSTHost
{

namespace
{

using CPreferenceItem = Core::MTRefCountItem<const DataModel::IConstCaptureString&,
                                             Core::OwnedPtr<const DataModel::IConstCaptureString>>;

std::string Normalized(const char* path)
{
    System::CFilePath result(path ? path : "");
    result.Normalize();
    return result.GetPath();
}

// The key of a plug-in state: "plugin" and the id as an unsigned decimal number.
std::string StateKey(int32_t id)
{
    return "plugin" + std::to_string(static_cast<uint32_t>(id));
}

std::string ReadText(const Serialization::IReadDataStream& stream, const char* name, bool& present)
{
    char* text = nullptr;
    present = stream.ReadString(name, text);
    std::string result = present && text ? text : "";
    delete[] text;
    return result;
}

}  // namespace

CVSTPluginPropertyValue::CVSTPluginPropertyValue(const CVSTPluginPropertyValue& other)
    : DataModel::Objects::IDynamicPropertyValue(),
      PluginHost::IAudioPluginPropertyValue(),
      CAudioPluginPropertyValue(other),
      m_path(other.m_path),
      m_storedName(other.m_storedName),
      m_pluginID(other.m_pluginID),
      m_preference(other.m_preference),
      m_pendingState(other.m_pendingState ? std::make_unique<CVSTStateData>(*other.m_pendingState) : nullptr)
{
    {
        Core::CAutoLock lock(other.m_lock);
        m_lastGivenState = other.m_lastGivenState;
    }
    if (m_preference)
        m_preference->AddRef();
}

CVSTPluginPropertyValue::~CVSTPluginPropertyValue()
{
    if (m_preference)
        m_preference->Release();
    m_preference = nullptr;
    m_pendingState.reset();
}

void* CVSTPluginPropertyValue::GetInterface(const char* interfaceId)
{
    if (interfaceId && Core::StringsEqual(interfaceId, kTypeId))
        return this;
    return CAudioPluginPropertyValue::GetInterface(interfaceId);
}

const void* CVSTPluginPropertyValue::GetConstInterface(const char* interfaceId) const
{
    return const_cast<CVSTPluginPropertyValue*>(this)->GetInterface(interfaceId);
}

bool CVSTPluginPropertyValue::IsEqual(const IDynamicPropertyValue& other) const
{
    if (!CAudioPluginPropertyValue::IsEqual(other))
        return false;
    const auto* value = static_cast<const CVSTPluginPropertyValue*>(other.GetConstInterface(kTypeId));
    return value && value->m_pluginID == m_pluginID && Core::StringsEqual(value->m_path, m_path);
}

CVSTPluginAdapter* CVSTPluginPropertyValue::GetAdapter() const
{
    IPluginItem* item = GetPlugin();
    return item ? dynamic_cast<CVSTPluginAdapter*>(&item->Get()) : nullptr;
}

const char* CVSTPluginPropertyValue::GetPluginName() const
{
    if (const char* loaded = GetLoadedPluginName())
        return loaded;
    if (!m_storedName.IsEmpty())
        return m_storedName.GetCString();
    m_fileName = NameOfPluginPath(Normalized(m_path));
    return m_fileName.c_str();
}

void CVSTPluginPropertyValue::Connect(const Runtime::INamedObjectsFactory& preferences)
{
    if (m_preference)
        return;
    const char* const id = DataModel::IConstCaptureString::kTypeId;
    void* object = preferences.CreateObject(kPluginsPathPreference, id, nullptr);
    if (!object)
        object = preferences.CreateObject(kPluginsPathPreference64, id, nullptr);
    // The factory only lives for this call: the object is the value's own from here on.
    if (object)
        m_preference = new CPreferenceItem(static_cast<const DataModel::IConstCaptureString*>(object));
}

void CVSTPluginPropertyValue::Disconnect()
{
    if (m_preference)
        m_preference->Release();
    m_preference = nullptr;
    CAudioPluginPropertyValue::Disconnect();
}

std::string CVSTPluginPropertyValue::GetPluginsFolder() const
{
    std::string folder;
    if (m_preference)
    {
        Core::CAutoLock lock(m_lock);
        const char* text = m_preference->Get().GetValue();
        folder = text ? text : "";
    }
    // An empty preference means the user has not chosen a folder.
    if (folder.empty())
        folder = CVSTPluginAdapter::GetDefaultPluginsFolder();
    return Normalized(folder.c_str());
}

std::vector<std::string> CVSTPluginPropertyValue::GetPluginFolders() const
{
    std::vector<std::string> folders{GetPluginsFolder(),     CVSTPluginAdapter::GetDefaultPluginsFolder(),
                                     "/usr/lib/lxvst",       "/usr/local/lib/vst",
                                     "/usr/local/lib/lxvst"};
    if (const char* home = std::getenv("HOME"); home && *home)
    {
        folders.push_back(std::string(home) + "/.vst");
        folders.push_back(std::string(home) + "/.lxvst");
    }
    for (const char* variable : {"VST_PATH", "LXVST_PATH"})
    {
        const char* list = std::getenv(variable);
        if (!list)
            continue;
        const std::string text = list;
        size_t start = 0;
        while (start <= text.size())
        {
            const size_t end = std::min(text.find(':', start), text.size());
            // Only absolute folders: a relative one would depend on the working folder.
            if (end > start && text[start] == '/')
                folders.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    return folders;
}

std::string CVSTPluginPropertyValue::FindStoredPlugin(const std::string& stored, const std::string& resolved) const
{
    System::CFilePath relative(stored.c_str());
    relative.Normalize();
    const std::string name = relative.GetPath();
    if (name.empty() || name[0] == '/' || System::PathExists(resolved.c_str()))
        return resolved;
    for (const std::string& folder : GetPluginFolders())
    {
        System::CFilePath candidate(name.c_str());
        candidate.MakeAbsolute(folder.c_str());
        const std::string path = std::string(candidate.GetPath()) + "." + CVSTPluginAdapter::GetPluginFileExtension();
        if (System::PathExists(path.c_str()))
            return path;
    }
    return resolved;
}

std::string CVSTPluginPropertyValue::MakeStoredPath(const char* path) const
{
    System::CFilePath relative(path ? path : "");
    // Normalizes; compared with letter case, as the file system is.
    relative.MakeRelativeTo(GetPluginsFolder().c_str());
    std::string result = relative.GetPath();
    // The extension goes, never a whole file name that starts with a dot (".so" would store as the empty
    // slot's "").
    const size_t slash = result.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = result.find_last_of('.');
    if (dot != std::string::npos && dot > nameStart)
        result.resize(dot);
    return result;
}

std::string CVSTPluginPropertyValue::ResolveStoredPath(const char* stored) const
{
    // An empty slot stays empty.
    if (!stored || !*stored)
        return std::string();
    System::CFilePath path(stored);
    path.Normalize();
    path.MakeAbsolute(GetPluginsFolder().c_str());
    return std::string(path.GetPath()) + "." + CVSTPluginAdapter::GetPluginFileExtension();
}

CVSTPluginAdapter* CVSTPluginPropertyValue::LoadAdapter(const char* path, int32_t id) const
{
    // Created for the settings it will run at, when they are known already.
    const DSP::AudioInitSettings& settings = GetAudioInitSettings();
    CVSTPluginAdapter* adapter = nullptr;
    std::string failure;
    // A plug-in that throws while it is created is refused like one that declares too much.
    if (!PluginHost::RunHostedStep(
            [&]
            {
                adapter = CVSTPluginAdapter::LoadFromFile(path, id, settings.sampleRate,
                                                          settings.maxBlockSize, &m_loadError, &failure);
            },
            &m_loadError))
        return nullptr;
    // One that threw says so, as part of a restore when it is one.
    if (!adapter && !failure.empty())
        m_loadError = DescribeFailure(!m_restoringName.empty() ? m_restoringName
                                      : m_storedName.IsEmpty() ? NameOfPluginPath(Normalized(path))
                                                               : std::string(m_storedName.GetCString()),
                                      failure);
    return adapter;
}

std::unique_ptr<CVSTStateData> CVSTPluginPropertyValue::CurrentStateOf() const
{
    std::shared_ptr<const CVSTStateData> lastGiven;
    {
        Core::CAutoLock lock(m_lock);
        lastGiven = m_lastGivenState;
    }
    Serialization::CMemDataObject state;
    if (TakePluginState(state, lastGiven != nullptr))
    {
        auto current = std::make_unique<CVSTStateData>();
        current->DeSerialize(state);
        return current;
    }
    return lastGiven ? std::make_unique<CVSTStateData>(*lastGiven) : nullptr;
}

void CVSTPluginPropertyValue::KeepStateOfRefusedPlugin(Plugin::IAudioPlugin&)
{
    // A state that never reached the plug-in stays as it was.
    if (m_pendingState)
        return;
    // A refused plug-in gives nothing: the state it last gave is kept (none when it never gave one).
    m_pendingState = CurrentStateOf();
}

void CVSTPluginPropertyValue::InstallPlugin(CVSTPluginAdapter* adapter, const char* path, int32_t id)
{
    if (!adapter && (!path || !*path))
        m_pendingState.reset();  // an empty slot keeps no state
    else if (!adapter)
    {
        // The running state survives the plug-in's removal (the one it last gave, when it gives none now).
        if (GetPlugin() && id == m_pluginID)
        {
            if (std::unique_ptr<CVSTStateData> current = CurrentStateOf())
                m_pendingState = std::move(current);
        }
        if (!m_pendingState)
            m_pendingState = std::make_unique<CVSTStateData>();
    }
    m_path = path ? path : "";
    m_pluginID = id;
    CAudioPluginPropertyValue::InstallPlugin(nullptr);
    SetLastGivenState(nullptr);
    if (!adapter)
        return;
    m_pluginID = adapter->GetUniqueID();
    m_storedName = adapter->GetProductInfo().GetName();
    CAudioPluginPropertyValue::InstallPlugin(adapter);
    if (m_pendingState && GetPlugin())
    {
        Serialization::CMemDataObject state;
        m_pendingState->Serialize(state);
        // Refused when it throws: the state it did not take is kept. Taken, it is the state the plug-in last
        // had, saved for it should it give none.
        if (RunPluginStep([&] { adapter->DeSerialize(state); }))
            SetLastGivenState(std::move(m_pendingState));
    }
}

void CVSTPluginPropertyValue::SetLastGivenState(std::shared_ptr<const CVSTStateData> state) const
{
    Core::CAutoLock lock(m_lock);
    m_lastGivenState = std::move(state);
}

bool CVSTPluginPropertyValue::LoadPlugin(const char* path, int32_t id)
{
    return LoadPlugin(path, id, path);
}

bool CVSTPluginPropertyValue::LoadPlugin(const char* path, int32_t id, const char* loadPath)
{
    m_loadError.clear();
    CVSTPluginAdapter* adapter = loadPath ? LoadAdapter(loadPath, id) : nullptr;
    if (adapter)
    {
        id = adapter->GetUniqueID();
        // A kept state of another plug-in does not belong to this one.
        if (id != m_pluginID)
            m_pendingState.reset();
    }
    if (id != m_pluginID)
        m_storedName = "";
    InstallPlugin(adapter, path, id);
    return GetPlugin() != nullptr;
}

bool CVSTPluginPropertyValue::RelocatePlugin(const char* path)
{
    CVSTPluginAdapter* adapter = path ? LoadAdapter(path, m_pluginID) : nullptr;
    if (!adapter)
        return false;
    if (adapter->GetUniqueID() != m_pluginID)
    {
        delete adapter;
        return false;
    }
    const int32_t id = m_pluginID;
    InstallPlugin(adapter, path, id);
    return true;
}

bool CVSTPluginPropertyValue::Serialize(Serialization::IWriteDataStream& stream) const
{
    stream.WriteObject("ioMap", GetIOMap());
    stream.WriteString("type", "vst");
    stream.WriteString("path", MakeStoredPath(m_path).c_str());
    stream.WriteInt("pluginID", m_pluginID);
    const std::string key = StateKey(m_pluginID);
    if (GetPlugin())
    {
        // The state the plug-in gives now, taken whole before any of it is written; when it gives none, the
        // state it last gave (or was restored with), or none: the slot keeps its identity either way.
        std::shared_ptr<const CVSTStateData> lastGiven;
        {
            Core::CAutoLock lock(m_lock);
            lastGiven = m_lastGivenState;
        }
        Serialization::CMemDataObject taken;
        std::shared_ptr<const CVSTStateData> given;
        if (TakePluginState(taken, lastGiven != nullptr))
        {
            // Kept as the state it last gave; a copy that cannot be made saves the one before.
            try
            {
                auto state = std::make_shared<CVSTStateData>();
                state->DeSerialize(taken);
                given = std::move(state);
            }
            catch (const std::bad_alloc&)
            {
            }
        }
        if (given)
        {
            SetLastGivenState(given);
            stream.WriteBool("savedState", true);
            stream.WriteObject(key.c_str(), *given);
        }
        else
        {
            stream.WriteBool("savedState", lastGiven != nullptr);
            if (lastGiven)
                stream.WriteObject(key.c_str(), *lastGiven);
        }
    }
    else
    {
        stream.WriteBool("savedState", m_pendingState != nullptr);
        if (m_pendingState)
            stream.WriteObject(key.c_str(), *m_pendingState);
    }
    stream.WriteString("pluginName", GetPluginName());
    return true;
}

bool CVSTPluginPropertyValue::DeSerialize(const Serialization::IReadDataStream& stream)
{
    struct CRestoring
    {
        CRestoring(bool& flag, std::string& name, const Serialization::IReadDataStream& stream)
            : m_flag(flag), m_name(name)
        {
            m_flag = true;
            char* stored = nullptr;
            if (stream.ReadString("pluginName", stored) && stored)
                m_name = stored;
            Core::ShortenUtf8(m_name, kMaxPluginNameBytes);
            delete[] stored;
        }
        ~CRestoring()
        {
            m_flag = false;
            m_name.clear();
        }
        CRestoring(const CRestoring&) = delete;
        CRestoring& operator=(const CRestoring&) = delete;
        bool& m_flag;
        std::string& m_name;
    } restoring(m_restoring, m_restoringName, stream);
    const bool incremental = stream.IsIncremental();
    DSP::CProcessorIOMap ioMap(GetIOMap());
    if (!stream.ReadObject("ioMap", ioMap) && !incremental)
        ioMap = DSP::CProcessorIOMap();
    if (ioMap != GetIOMap())
        SetIOMap(ioMap);

    char* type = nullptr;
    stream.ReadString("type", type);
    delete[] type;

    int32_t id = incremental ? m_pluginID : 0;
    bool hasPath = false;
    const std::string storedPath = ReadText(stream, "path", hasPath);
    const bool hasId = stream.ReadInt("pluginID", id);
    if (hasPath || hasId)
    {
        const std::string resolved =
            hasPath ? FindStoredPlugin(storedPath, ResolveStoredPath(storedPath.c_str())) : std::string(m_path);
        if (resolved != m_path.GetCString() || id != m_pluginID)
        {
            // A plug-in named by stored data is only loaded from the plug-in folders; any other stays a
            // missing plug-in whose path, id and state are kept and written back.
            System::CFilePath inside;
            bool allowed =
                System::ResolvePathInsideRoots(resolved.c_str(), nullptr, GetPluginFolders(), false, inside,
                                               System::ELinkRule::kTrustLinksInsideRoots);
            // Whoever reads the data may refuse to load code from it now (a skin without the user's gesture).
            allowed = allowed && DataModel::CStoredCodeLoads::MayLoad();
            LoadPlugin(resolved.c_str(), id, allowed ? inside.GetPath() : nullptr);
        }
    }

    bool answer = false;
    bool stateFollows = incremental;
    bool savedState = false;
    if (stream.ReadBool("savedState", savedState))
    {
        stateFollows = savedState;
        answer = hasPath;
    }
    if (stateFollows)
    {
        auto read = [&](Serialization::IDeSerialize& target) {
            if (!stream.ReadObject(StateKey(m_pluginID).c_str(), target))
                answer = stream.ReadObject("plugin", target) && answer;
        };
        if (IPluginItem* plugin = GetPlugin())
        {
            // What the plug-in takes is also kept as the state it last had (an incremental read changes what
            // it names of the state kept before).
            std::shared_ptr<const CVSTStateData> before;
            {
                Core::CAutoLock lock(m_lock);
                before = m_lastGivenState;
            }
            auto kept = before && incremental ? std::make_shared<CVSTStateData>(*before)
                                              : std::make_shared<CVSTStateData>();
            if (!stream.ReadObject(StateKey(m_pluginID).c_str(), *kept))
                stream.ReadObject("plugin", *kept);
            // A plug-in that throws while it takes its state is refused and the stored state kept as read.
            const bool answered = answer;
            if (RunPluginStep([&] { read(plugin->Get()); }))
                SetLastGivenState(std::move(kept));
            else
            {
                answer = answered;
                m_pendingState = std::make_unique<CVSTStateData>();
                read(*m_pendingState);
            }
        }
        else if (!m_path.IsEmpty())
        {
            // A missing plug-in, or one refused while it was loaded: the stored state is kept.
            if (!m_pendingState)
                m_pendingState = std::make_unique<CVSTStateData>();
            read(*m_pendingState);
        }
    }

    bool hasName = false;
    std::string name = ReadText(stream, "pluginName", hasName);
    Core::ShortenUtf8(name, kMaxPluginNameBytes);
    if (hasName)
        m_storedName = name.c_str();
    else if (!incremental)
        m_storedName = "";
    return answer || incremental;
}

bool RegisterVSTObjectTypes(Runtime::CObjectsFactory& registry)
{
    Runtime::RegisterObjectType<CVSTPluginPropertyValue, DataModel::Objects::IDynamicPropertyValue>(registry);
    Runtime::RegisterObjectType<CVSTPluginPropertyValue, PluginHost::IAudioPluginPropertyValue>(registry);
    return registry.IsRegistered(CVSTPluginPropertyValue::kTypeId,
                                 DataModel::Objects::IDynamicPropertyValue::kTypeId) &&
           registry.IsRegistered(CVSTPluginPropertyValue::kTypeId, PluginHost::IAudioPluginPropertyValue::kTypeId);
}

}  // namespace Tarsk::Audio::VSTHost
