/*
 * Holds a hosted plug-in together with the settings and channel routing it runs with, and lets it
 * go once it fails. New settings, a new I/O map and a newly installed plug-in lead to the same
 * initialisation, run as a guarded step that turns a thrown exception or a refusal into a load
 * error and a released plug-in. Copies share the plug-in and the adjuster by reference count, but
 * have their own settings, map and error text. Connecting an adjuster initialises nothing by
 * itself, so it takes effect from the next initialisation on.
 */
#include "hosting/AudioPluginPropertyValue.h"

#include <algorithm>

#include "core/CStringFunctions.h"
#include "dsp/IOConfigurationMatching.h"
#include "hosting/HostedPluginFailure.h"
#include "hosting/HostedPluginGuard.h"

namespace Tarsk::Audio::PluginHost
{

namespace
{

using CPluginItem = Core::MTRefCountItem<Plugin::IAudioPlugin&, Core::OwnedPtr<Plugin::IAudioPlugin>>;
using CAdjusterItem = Core::MTRefCountItem<DSP::IAudioInitConfig&, Core::OwnedPtr<DSP::IAudioInitConfig>>;

// Takes the pointer by reference and clears it, so a second release of the same member does
// nothing.
template <class TItem>
void ReleaseItem(TItem*& item)
{
    if (item)
        item->Release();
    item = nullptr;
}

}  // namespace

CAudioPluginPropertyValue::CAudioPluginPropertyValue() = default;

CAudioPluginPropertyValue::CAudioPluginPropertyValue(const CAudioPluginPropertyValue& other)
    : DataModel::Objects::IDynamicPropertyValue(),
      IAudioPluginPropertyValue(),
      m_loadError(other.m_loadError),
      m_settings(other.m_settings),
      m_plugin(other.m_plugin),
      m_ioMap(other.m_ioMap),
      m_adjuster(other.m_adjuster)
{
    // The pointers were copied as they are, so each needs its own reference; otherwise two
    // destructors would give back a single one. The restoring flag and name are not copied: a copy
    // starts outside a restore.
    if (m_plugin)
        m_plugin->AddRef();
    if (m_adjuster)
        m_adjuster->AddRef();
}

CAudioPluginPropertyValue::~CAudioPluginPropertyValue()
{
    ReleaseItem(m_plugin);
    ReleaseItem(m_adjuster);
}

// Each cast names exactly the type asked for, because the address of a base differs with virtual
// inheritance and is lost in the void pointer. The plug-in and the map are answered as objects of
// their own, and no reference is added for the caller.
void* CAudioPluginPropertyValue::GetInterface(const char* interfaceId)
{
    if (!interfaceId)
        return nullptr;
    if (Core::StringsEqual(interfaceId, kTypeId))
        return static_cast<CAudioPluginPropertyValue*>(this);
    if (Core::StringsEqual(interfaceId, IAudioPluginPropertyValue::kTypeId))
        return static_cast<IAudioPluginPropertyValue*>(this);
    if (Core::StringsEqual(interfaceId, DSP::IAudioInit::kTypeId))
        return static_cast<DSP::IAudioInit*>(this);
    if (Core::StringsEqual(interfaceId, Plugin::IPreferencesConnect::kTypeId))
        return static_cast<Plugin::IPreferencesConnect*>(this);
    if (Core::StringsEqual(interfaceId, Plugin::IMetadataConnect::kTypeId))
        return static_cast<Plugin::IMetadataConnect*>(this);
    if (Core::StringsEqual(interfaceId, Plugin::IAudioPlugin::kTypeId))
        return m_plugin ? &m_plugin->Get() : nullptr;
    if (Core::StringsEqual(interfaceId, kIOMapId))
        return &m_ioMap;
    return nullptr;
}

const void* CAudioPluginPropertyValue::GetConstInterface(const char* interfaceId) const
{
    return const_cast<CAudioPluginPropertyValue*>(this)->GetInterface(interfaceId);
}

bool CAudioPluginPropertyValue::IsEqual(const IDynamicPropertyValue&) const { return false; }

void CAudioPluginPropertyValue::SetIOMap(const DSP::CProcessorIOMap& map)
{
    if (map == m_ioMap)
        return;
    // Stored before the step runs, because InitializeAudio reads the map from the member.
    m_ioMap = map;
    RunPluginStep([this] { InitializeAudio(false); });
}

void CAudioPluginPropertyValue::SetAudioInit(const DSP::AudioInitSettings& settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    RunPluginStep([this] { InitializeAudio(false); });
}

// Failure shows in two ways: an exception arrives here, or the step returns normally while the
// guard has marked the plug-in as refused. Both are checked, and both end with the plug-in
// released.
bool CAudioPluginPropertyValue::RunPluginStep(const std::function<void()>& step)
{
    std::string thrown;
    bool returned = true;
    try
    {
        step();
    }
    catch (...)
    {
        returned = false;
        thrown = HostedExceptionText();
    }
    if (returned && !IsPluginRefused())
        return true;
    // Copied into a string while the plug-in is still held, with null turned into an empty name.
    const char* loaded = GetLoadedPluginName();
    const std::string name = loaded ? loaded : "";
    // The guard names the call that failed; what was thrown past it (our own steps' allocations) is told as
    // it is.
    if (IsPluginRefused())
        m_loadError = DescribeFailure(name, m_plugin->Get().GetGuard()->GetFailure());
    else
        m_loadError = DescribeFailure(name, thrown);
    if (m_plugin)
    {
        Plugin::IAudioPlugin& plugin = m_plugin->Get();
        // Has to come before the release below, which may delete the plug-in whose state is to be
        // kept.
        PluginHost::RunHostedStep([&] { KeepStateOfRefusedPlugin(plugin); });
    }
    ReleaseItem(m_plugin);
    return false;
}

std::string CAudioPluginPropertyValue::DescribeFailure(const std::string& pluginName,
                                                       const std::string& failure) const
{
    return PluginHost::DescribePluginFailure(pluginName, failure, m_restoring);
}

// True implies that both the plug-in and its guard exist, which RunPluginStep relies on when it
// asks the guard for the failure.
bool CAudioPluginPropertyValue::IsPluginRefused() const
{
    const PluginHost::CHostedPluginGuard* guard = m_plugin ? m_plugin->Get().GetGuard() : nullptr;
    return guard && guard->IsRefused();
}

bool CAudioPluginPropertyValue::LetGoOfRefusedPlugin()
{
    if (!IsPluginRefused())
        return false;
    // The empty step cannot fail, but the refusal still stands, so RunPluginStep takes its failure
    // path: it sets the load error, keeps the state and releases the plug-in. Only then can
    // KeepsPluginState tell whether anything was kept.
    RunPluginStep([] {});
    // A plug-in that never gave a state has none kept: the user hears that too, in the same words.
    if (!KeepsPluginState())
        m_loadError += " None of its state is kept: it will open with its own defaults.";
    return true;
}

bool CAudioPluginPropertyValue::TakePluginState(Serialization::CMemDataObject& state, bool keptInstead) const
{
    if (!m_plugin)
        return false;
    Plugin::IAudioPlugin& plugin = m_plugin->Get();
    bool given = false;
    std::string failure;
    try
    {
        given = plugin.Serialize(state);
        if (!given)
            failure = plugin.GetStateFailure();
    }
    catch (...)
    {
        // What our own steps could not allocate for what it gives.
        failure = HostedExceptionText();
    }
    if (given)
        return true;
    PluginHost::CHostedPluginGuard* guard = plugin.GetGuard();
    // A plug-in that threw is told of as refused (and let go) by the slot; one that only answered a state
    // that is none is told of here.
    if (guard && !guard->IsRefused())
    {
        // For a plug-in named "Echo" with the failure "no data" and nothing kept, the note reads
        // "Echo gave no state to save: no data. None is saved: it will open with its own
        // defaults."
        const char* name = plugin.GetProductInfo().GetName();
        std::string note = std::string(name && *name ? name : "The plug-in") + " gave no state to save";
        if (!failure.empty())
            note += ": " + failure;
        note += keptInstead ? ". The state it last gave is saved in its place."
                            : ". None is saved: it will open with its own defaults.";
        guard->AddNote(note);
    }
    return false;
}

void CAudioPluginPropertyValue::Connect(const Runtime::IClonableNamedObjectsFactory* metadata)
{
    ReleaseItem(m_adjuster);
    if (!metadata)
        return;
    void* object = metadata->CreateObject(kAudioInitConfigName, DSP::IAudioInitConfig::kTypeId, nullptr);
    // The new item owns the object and holds the first reference, which Disconnect, the next
    // Connect or the destructor gives back.
    if (object)
        m_adjuster = new CAdjusterItem(static_cast<DSP::IAudioInitConfig*>(object));
}

void CAudioPluginPropertyValue::Disconnect() { ReleaseItem(m_adjuster); }

void CAudioPluginPropertyValue::InstallPlugin(Plugin::IAudioPlugin* plugin)
{
    ReleaseItem(m_plugin);
    if (!plugin)
        return;
    m_plugin = new CPluginItem(plugin);
    // Without a sample rate the plug-in stays installed but uninitialised until SetAudioInit
    // brings different settings. The result of the step is dropped, so m_plugin may be null again
    // afterwards.
    if (m_settings.sampleRate > 0)
        RunPluginStep([this] { InitializeAudio(true); });
}

const char* CAudioPluginPropertyValue::GetLoadedPluginName() const
{
    return m_plugin ? m_plugin->Get().GetProductInfo().GetName() : nullptr;
}

std::string CAudioPluginPropertyValue::NameOfPluginPath(const std::string& path)
{
    // Without a slash, npos + 1 wraps to 0 and the whole path is taken. "/fx/Echo.v2.dll" gives
    // "Echo.v2", while ".echo" stays whole because its only dot comes first.
    std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    Core::ShortenUtf8(name, kMaxPluginNameBytes);
    return name;
}

void CAudioPluginPropertyValue::InitializeAudio(bool applyDefaults)
{
    if (!m_plugin)
        return;
    Plugin::IAudioProcessor* processor = m_plugin->Get().GetProcessor();
    if (!processor)
        return;
    const DSP::CProcessInfo& processInfo = processor->GetProcessInfo();

    // The adjusted settings stay local; m_settings keeps what the host gave, so SetAudioInit
    // compares like with like.
    const DSP::AudioInitSettings settings =
        m_adjuster ? m_adjuster->Get().GetInitSettings(processInfo, m_settings) : m_settings;

    int32_t inputs = settings.inputCount;
    int32_t outputs = settings.outputCount;
    // A negative count in the map leaves that side to the settings. With settings of 2 in and 2
    // out, a map of 6 and -1, and a processor offering 4 and 2, the result is 4 inputs and 2
    // outputs.
    if (m_ioMap.IsSet())
    {
        if (m_ioMap.GetInputsCount() >= 0)
            inputs = m_ioMap.GetInputsCount();
        if (m_ioMap.GetOutputsCount() >= 0)
            outputs = m_ioMap.GetOutputsCount();
    }
    inputs = std::min(inputs, processInfo.GetInputsInfo().GetCount());
    outputs = std::min(outputs, processInfo.GetOutputsInfo().GetCount());

    DSP::CFilterInitConfig config;
    config.applyDefaults = applyDefaults;
    config.maxBlockSize = settings.maxBlockSize;
    config.variationFrames = 2;
    // Matched after the limits above, so the configuration is chosen for the same counts that the
    // processor receives. Side-chain counts come from the settings alone.
    config.configurationIndex = DSP::FindBestIOConfiguration(processInfo, inputs, outputs,
                                                             settings.sideChainInputCount,
                                                             settings.sideChainOutputCount);
    config.inputsCount = inputs;
    config.outputsCount = outputs;
    processor->Initialize(config, settings.sampleRate);
}

}  // namespace Tarsk::Audio::PluginHost
