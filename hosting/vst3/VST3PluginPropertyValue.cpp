#include "hosting/vst3/VST3PluginPropertyValue.h"

#include <cstdlib>
#include <new>
#include <cstring>

#include "core/CStringFunctions.h"
#include "core/ObjectsFactory.h"
#include "core/PathInsideRoots.h"
#include "datamodel/StoredCodeLoads.h"

namespace Tarsk::Audio::VST3Host
{
using Steinberg::FUID;

namespace
{
constexpr const char* kSystemFolder = "/usr/lib/vst3";

// Backslashes become slashes and repeated slashes collapse.
std::string NormalizePath(const char* path)
{
    std::string result;
    for (const char* p = path ? path : ""; *p; ++p)
    {
        const char c = *p == '\\' ? '/' : *p;
        if (c == '/' && !result.empty() && result.back() == '/')
            continue;
        result.push_back(c);
    }
    return result;
}

}  // namespace

const char* GetSystemPluginsFolder() { return kSystemFolder; }
const char* GetPluginFileExtension() { return "vst3"; }

std::vector<std::string> GetPluginFolders()
{
    std::vector<std::string> folders{kSystemFolder, "/usr/local/lib/vst3"};
    if (const char* home = std::getenv("HOME"); home && *home)
        folders.push_back(std::string(home) + "/.vst3");
    if (const char* list = std::getenv("VST3_PATH"))
    {
        std::string text = list;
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

std::string ClassIdToText(const FUID& classId)
{
    char text[33];
    classId.toString(text);
    return text;
}

bool ClassIdFromText(const char* text, FUID& classId)
{
    if (!text || std::strlen(text) != 32)
        return false;
    Steinberg::TUID bytes;
    for (int i = 0; i < 16; ++i)
    {
        const int high = Core::HexDigitValue(text[2 * i]);
        const int low = Core::HexDigitValue(text[2 * i + 1]);
        bytes[i] = static_cast<char>(high < 0 || low < 0 ? 0 : (high << 4) | low);
    }
    classId = FUID(bytes);
    return true;
}

std::string CVST3PluginPropertyValue::MakeStoredPath(const char* path)
{
    std::string result = NormalizePath(path);
    const std::string prefix = std::string(kSystemFolder) + "/";
    // Case-sensitive, as the file system is.
    if (result.compare(0, prefix.size(), prefix) == 0)
        result.erase(0, prefix.size());
    // The extension goes, never a whole file name that starts with a dot (".so" would store as the empty
    // slot's "").
    const size_t slash = result.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = result.find_last_of('.');
    if (dot != std::string::npos && dot > nameStart)
        result.resize(dot);
    return result;
}

std::string CVST3PluginPropertyValue::ResolveStoredPath(const char* stored)
{
    // An empty slot stays empty.
    if (!stored || !*stored)
        return std::string();
    std::string result = NormalizePath(stored);
    if (result.empty() || result[0] != '/')
        result = std::string(kSystemFolder) + "/" + result;
    return result + "." + GetPluginFileExtension();
}

CVST3PluginPropertyValue::CVST3PluginPropertyValue(const CVST3PluginPropertyValue& other)
    : DataModel::Objects::IDynamicPropertyValue(),
      PluginHost::IAudioPluginPropertyValue(),
      CAudioPluginPropertyValue(other),
      m_path(other.m_path),
      m_storedName(other.m_storedName),
      m_classId(other.m_classId),
      m_pendingState(other.m_pendingState ? std::make_unique<CVST3StateData>(*other.m_pendingState)
                                          : nullptr),
      m_lastGivenState(other.GetLastGivenState())
{
}

std::shared_ptr<const CVST3StateData> CVST3PluginPropertyValue::GetLastGivenState() const
{
    std::lock_guard<std::mutex> lock(m_lastGivenLock);
    return m_lastGivenState;
}

void CVST3PluginPropertyValue::SetLastGivenState(std::shared_ptr<const CVST3StateData> state) const
{
    std::lock_guard<std::mutex> lock(m_lastGivenLock);
    m_lastGivenState = std::move(state);
}

std::unique_ptr<CVST3StateData> CVST3PluginPropertyValue::CurrentStateOf() const
{
    const std::shared_ptr<const CVST3StateData> lastGiven = GetLastGivenState();
    Serialization::CMemDataObject state;
    if (TakePluginState(state, lastGiven != nullptr))
    {
        auto current = std::make_unique<CVST3StateData>();
        current->DeSerialize(state);
        return current;
    }
    return lastGiven ? std::make_unique<CVST3StateData>(*lastGiven) : nullptr;
}

CVST3PluginPropertyValue::~CVST3PluginPropertyValue() { m_pendingState.reset(); }

void* CVST3PluginPropertyValue::GetInterface(const char* interfaceId)
{
    if (interfaceId && Core::StringsEqual(interfaceId, kTypeId))
        return this;
    return CAudioPluginPropertyValue::GetInterface(interfaceId);
}

const void* CVST3PluginPropertyValue::GetConstInterface(const char* interfaceId) const
{
    return const_cast<CVST3PluginPropertyValue*>(this)->GetInterface(interfaceId);
}

bool CVST3PluginPropertyValue::IsEqual(const IDynamicPropertyValue& other) const
{
    if (!CAudioPluginPropertyValue::IsEqual(other))
        return false;
    const auto* value =
        static_cast<const CVST3PluginPropertyValue*>(other.GetConstInterface(kTypeId));
    return value && value->m_classId == m_classId && Core::StringsEqual(value->m_path, m_path);
}

CVST3PluginAdapter* CVST3PluginPropertyValue::GetAdapter() const
{
    IPluginItem* item = GetPlugin();
    return item ? dynamic_cast<CVST3PluginAdapter*>(&item->Get()) : nullptr;
}

const char* CVST3PluginPropertyValue::GetPluginName() const
{
    if (const char* loaded = GetLoadedPluginName())
        return loaded;
    if (!m_storedName.IsEmpty())
        return m_storedName.GetCString();
    m_fileName = NameOfPluginPath(NormalizePath(m_path));
    return m_fileName.c_str();
}

void CVST3PluginPropertyValue::InstallPlugin(CVST3PluginAdapter* adapter, const char* path, const FUID& classId)
{
    if (!adapter && (!path || !*path))
        m_pendingState.reset();  // an empty slot keeps no state
    else if (!adapter)
    {
        // The running state survives the plug-in's removal (the one it last gave, when it gives none now).
        if (GetPlugin() && classId == m_classId)
        {
            if (std::unique_ptr<CVST3StateData> current = CurrentStateOf())
                m_pendingState = std::move(current);
        }
        if (!m_pendingState)
            m_pendingState = std::make_unique<CVST3StateData>();
    }
    m_path = path;
    m_classId = classId;
    CAudioPluginPropertyValue::InstallPlugin(nullptr);
    SetLastGivenState(nullptr);
    if (!adapter)
        return;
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

void CVST3PluginPropertyValue::KeepStateOfRefusedPlugin(Plugin::IAudioPlugin&)
{
    // A state that never reached the plug-in stays as it was.
    if (m_pendingState)
        return;
    // A refused plug-in gives nothing: the state it last gave is kept (none when it never gave one).
    m_pendingState = CurrentStateOf();
}

bool CVST3PluginPropertyValue::LoadPlugin(const char* path, const FUID& classId)
{
    // A module chosen by its library inside the bundle is kept (and stored) as the bundle.
    const std::string module = GetVST3BundleOfLibrary(path);
    return LoadPlugin(module.c_str(), classId, module.c_str());
}

bool CVST3PluginPropertyValue::LoadPlugin(const char* path, const FUID& classId, const char* loadPath)
{
    m_loadError.clear();
    std::string failure;
    CVST3PluginAdapter* adapter =
        loadPath ? CVST3PluginAdapter::Create(loadPath, classId, &m_loadError, &failure) : nullptr;
    // One that threw says so, as part of a restore when it is one.
    if (!adapter && !failure.empty())
        m_loadError = DescribeFailure(!m_restoringName.empty() ? m_restoringName
                                      : m_storedName.IsEmpty() ? NameOfPluginPath(NormalizePath(path))
                                                               : std::string(m_storedName.GetCString()),
                                      failure);
    if (adapter && classId != m_classId)
        m_pendingState.reset();
    if (classId != m_classId)
        m_storedName = "";
    InstallPlugin(adapter, path, classId);
    return GetPlugin() != nullptr;
}

bool CVST3PluginPropertyValue::RelocatePlugin(const char* path)
{
    const std::string module = GetVST3BundleOfLibrary(path);
    std::string refusal;
    CVST3PluginAdapter* adapter = CVST3PluginAdapter::Create(module.c_str(), m_classId, &refusal);
    if (!adapter)
        return false;
    m_loadError.clear();
    const FUID classId = m_classId;
    InstallPlugin(adapter, module.c_str(), classId);
    return true;
}

bool CVST3PluginPropertyValue::Serialize(Serialization::IWriteDataStream& stream) const
{
    stream.WriteObject("ioMap", GetIOMap());
    stream.WriteString("type", "vst3");
    stream.WriteString("path", MakeStoredPath(m_path).c_str());
    const std::string idText = ClassIdToText(m_classId);
    stream.WriteString("pluginID", idText.c_str());
    const std::string stateKey = "plugin" + idText;
    if (GetPlugin())
    {
        // The state the plug-in gives now, taken whole before any of it is written; when it gives none, the
        // state it last gave (or was restored with), or none: the slot keeps its identity either way.
        const std::shared_ptr<const CVST3StateData> lastGiven = GetLastGivenState();
        Serialization::CMemDataObject taken;
        std::shared_ptr<const CVST3StateData> given;
        if (TakePluginState(taken, lastGiven != nullptr))
        {
            // Kept as the state it last gave; a copy that cannot be made saves the one before.
            try
            {
                auto state = std::make_shared<CVST3StateData>();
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
            stream.WriteObject(stateKey.c_str(), *given);
        }
        else
        {
            stream.WriteBool("savedState", lastGiven != nullptr);
            if (lastGiven)
                stream.WriteObject(stateKey.c_str(), *lastGiven);
        }
    }
    else
    {
        stream.WriteBool("savedState", m_pendingState != nullptr);
        if (m_pendingState)
            stream.WriteObject(stateKey.c_str(), *m_pendingState);
    }
    stream.WriteString("pluginName", GetPluginName());
    return true;
}

bool CVST3PluginPropertyValue::DeSerialize(const Serialization::IReadDataStream& stream)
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

    FUID classId = incremental ? m_classId : FUID();
    char* text = nullptr;
    const bool hasPath = stream.ReadString("path", text);
    std::string storedPath = hasPath && text ? text : "";
    delete[] text;
    text = nullptr;
    const bool hasId = stream.ReadString("pluginID", text);
    if (hasId)
        ClassIdFromText(text, classId);
    delete[] text;
    text = nullptr;

    if (hasPath || hasId)
    {
        const std::string resolved = hasPath ? ResolveStoredPath(storedPath.c_str()) : std::string(m_path);
        if (resolved != m_path.GetCString() || classId != m_classId)
        {
            // A module named by a document is only loaded from the plug-in folders; any other stays a
            // missing plug-in whose path, class and state are kept.
            System::CFilePath inside;
            bool allowed =
                System::ResolvePathInsideRoots(resolved.c_str(), nullptr, GetPluginFolders(), false, inside,
                                               System::ELinkRule::kTrustLinksInsideRoots);
            // Whoever reads the data may refuse to load code from it now (a skin without the user's gesture).
            allowed = allowed && DataModel::CStoredCodeLoads::MayLoad();
            LoadPlugin(resolved.c_str(), classId, allowed ? inside.GetPath() : nullptr);
        }
    }

    bool answer = false;
    bool stateFollows = incremental;
    bool savedState = false;
    if (stream.ReadBool("savedState", savedState))
    {
        stateFollows = savedState;
        answer = hasPath && hasId;
    }
    if (stateFollows)
    {
        const std::string stateKey = "plugin" + ClassIdToText(m_classId);
        auto read = [&](Serialization::IDeSerialize& target) {
            if (!stream.ReadObject(stateKey.c_str(), target))
                answer = stream.ReadObject("plugin", target) && answer;
        };
        if (IPluginItem* plugin = GetPlugin())
        {
            // What the plug-in takes is also kept as the state it last had (an incremental read changes what
            // it names of the state kept before).
            const std::shared_ptr<const CVST3StateData> before = GetLastGivenState();
            auto kept = before && incremental ? std::make_shared<CVST3StateData>(*before)
                                              : std::make_shared<CVST3StateData>();
            if (!stream.ReadObject(stateKey.c_str(), *kept))
                stream.ReadObject("plugin", *kept);
            // A plug-in that throws while it takes its state is refused and the stored state kept as read.
            const bool answered = answer;
            if (RunPluginStep([&] { read(plugin->Get()); }))
                SetLastGivenState(std::move(kept));
            else
            {
                answer = answered;
                m_pendingState = std::make_unique<CVST3StateData>();
                read(*m_pendingState);
            }
        }
        else if (!m_path.IsEmpty())
        {
            // A missing plug-in, or one refused while it was loaded: the stored state is kept.
            if (!m_pendingState)
                m_pendingState = std::make_unique<CVST3StateData>();
            read(*m_pendingState);
        }
    }

    if (stream.ReadString("pluginName", text))
    {
        Core::ShortenUtf8(text, kMaxPluginNameBytes);
        m_storedName = text ? text : "";
    }
    else if (!incremental)
        m_storedName = "";
    delete[] text;
    return answer || incremental;
}

bool RegisterVST3ObjectTypes(Runtime::CObjectsFactory& registry)
{
    Runtime::RegisterObjectType<CVST3PluginPropertyValue, DataModel::Objects::IDynamicPropertyValue>(registry);
    Runtime::RegisterObjectType<CVST3PluginPropertyValue, PluginHost::IAudioPluginPropertyValue>(registry);
    return registry.IsRegistered(CVST3PluginPropertyValue::kTypeId,
                                 DataModel::Objects::IDynamicPropertyValue::kTypeId) &&
           registry.IsRegistered(CVST3PluginPropertyValue::kTypeId, PluginHost::IAudioPluginPropertyValue::kTypeId);
}

}  // namespace Tarsk::Audio::VST3Host
