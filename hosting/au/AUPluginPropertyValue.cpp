// The Audio Unit plug-in property value (see AUPluginPropertyValue.h).

#include "hosting/au/AUPluginPropertyValue.h"

#include "core/CStringFunctions.h"
#include "core/ObjectsFactory.h"

namespace Tarsk::Audio::AUHost
{

namespace
{

std::string Decimal(uint32_t code)
{
    return std::to_string(code);  // locale-independent
}

}  // namespace

// The two interfaces are virtual bases, which the most derived class has to initialise itself. The
// kept state is copied deeply, so reading a new state into one value leaves its copy unchanged.
CAUPluginPropertyValue::CAUPluginPropertyValue(const CAUPluginPropertyValue& other)
    : DataModel::Objects::IDynamicPropertyValue(),
      PluginHost::IAudioPluginPropertyValue(),
      CAudioPluginPropertyValue(other),
      m_id(other.m_id),
      m_name(other.m_name),
      m_stateData(other.m_stateData ? std::make_unique<CAUStateData>(*other.m_stateData) : nullptr)
{
}

CAUPluginPropertyValue::~CAUPluginPropertyValue() { m_stateData.reset(); }

void* CAUPluginPropertyValue::GetInterface(const char* interfaceId)
{
    if (interfaceId && Core::StringsEqual(interfaceId, kTypeId))
        return this;
    return CAudioPluginPropertyValue::GetInterface(interfaceId);
}

const void* CAUPluginPropertyValue::GetConstInterface(const char* interfaceId) const
{
    // Goes through the other lookup so that both answer for the same ids.
    return const_cast<CAUPluginPropertyValue*>(this)->GetInterface(interfaceId);
}

bool CAUPluginPropertyValue::IsEqual(const IDynamicPropertyValue& other) const
{
    if (!CAudioPluginPropertyValue::IsEqual(other))
        return false;
    // Null for a value of another class. The cast back is exact because GetInterface hands out a
    // pointer to this very class for kTypeId.
    const auto* value = static_cast<const CAUPluginPropertyValue*>(other.GetConstInterface(kTypeId));
    // The stored name and the kept state are not compared here, so values differing only in these
    // do not become unequal by this step.
    return value && value->m_id == m_id;
}

const char* CAUPluginPropertyValue::GetPluginName() const
{
    if (const char* loaded = GetLoadedPluginName())
        return loaded;
    return m_name.GetCString();
}

std::string CAUPluginPropertyValue::GetStateKey() const
{
    // The manufacturer comes before the sub-type, unlike the field order: type 1, subType 2,
    // manufacturer 3 give "plugin_1_3_2". Stored states are found by this text, so changing its
    // order or number format would lose them.
    return "plugin_" + Decimal(m_id.type) + "_" + Decimal(m_id.manufacturer) + "_" + Decimal(m_id.subType);
}

Plugin::IAudioPlugin* CAUPluginPropertyValue::CreateAdapter(const AUComponentID& id) const
{
    return CAUPluginAdapter::Create(id);
}

bool CAUPluginPropertyValue::LoadPlugin(const AUComponentID& id, const char* name)
{
    // The old unit and its kept state go first, as both belong to the identity being replaced.
    InstallPlugin(nullptr);
    m_stateData.reset();
    // Copied before m_name is assigned, so the caller may pass a pointer to the stored name.
    std::string kept = name ? name : "";
    Core::ShortenUtf8(kept, kMaxPluginNameBytes);
    m_name = kept.c_str();
    // Set whether or not a unit opens, so that Serialize still writes the identity and finds the
    // state key.
    m_id = id;
    if (Plugin::IAudioPlugin* adapter = CreateAdapter(id))
        InstallPlugin(adapter);
    else
        m_stateData = std::make_unique<CAUStateData>();
    return GetPlugin() != nullptr;
}

bool CAUPluginPropertyValue::Serialize(Serialization::IWriteDataStream& stream) const
{
    // Each write stands left of "ok" from here on, so one failure does not keep the later values
    // from being written.
    bool ok = stream.WriteObject("ioMap", GetIOMap());
    ok = stream.WriteString("type", "au") && ok;
    ok = stream.WriteString("pluginName", m_name.GetCString()) && ok;
    // The stream holds signed ints: a code of 0x80000000 or more is stored as a negative number
    // and cast back on reading, while the state key shows it unsigned.
    ok = stream.WriteInt("pluginID.type", static_cast<int32_t>(m_id.type)) && ok;
    ok = stream.WriteInt("pluginID.subType", static_cast<int32_t>(m_id.subType)) && ok;
    ok = stream.WriteInt("pluginID.manufacturer", static_cast<int32_t>(m_id.manufacturer)) && ok;
    IPluginItem* plugin = GetPlugin();
    // Tells the reader whether a state object follows. It is false for a value that has neither a
    // unit nor a kept state.
    stream.WriteBool("savedState", plugin || m_stateData);
    const std::string key = GetStateKey();
    // A loaded unit writes its current state, otherwise the kept one goes out under the same key,
    // so a reader need not know which it was.
    if (plugin)
        ok = stream.WriteObject(key.c_str(), plugin->Get()) && ok;
    else if (m_stateData)
        ok = stream.WriteObject(key.c_str(), *m_stateData) && ok;
    return ok;
}

bool CAUPluginPropertyValue::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    // Works on a copy, so the current map is replaced once and only when the result differs. An
    // absent map means the default one, or no change for an incremental stream.
    DSP::CProcessorIOMap ioMap(GetIOMap());
    if (!stream.ReadObject("ioMap", ioMap) && !incremental)
        ioMap = DSP::CProcessorIOMap();
    // Replacing the map re-initialises a loaded unit with it.
    if (ioMap != GetIOMap())
        SetIOMap(ioMap);

    char* text = nullptr;
    // Only the presence of the type counts, towards completeness; its text is freed unread.
    const bool hasType = stream.ReadString("type", text);
    delete[] text;
    text = nullptr;

    const bool hasName = stream.ReadString("pluginName", text);
    Core::ShortenUtf8(text, kMaxPluginNameBytes);
    if (hasName)
        m_name = text ? text : "";
    else if (!incremental)
        m_name = "";
    delete[] text;

    // Starts from the current identity, so a code absent from the stream keeps its value.
    AUComponentID id = m_id;
    int32_t code = 0;
    const bool hasCodeType = stream.ReadInt("pluginID.type", code);
    if (hasCodeType)
        id.type = static_cast<uint32_t>(code);
    const bool hasSubType = stream.ReadInt("pluginID.subType", code);
    if (hasSubType)
        id.subType = static_cast<uint32_t>(code);
    const bool hasManufacturer = stream.ReadInt("pluginID.manufacturer", code);
    if (hasManufacturer)
        id.manufacturer = static_cast<uint32_t>(code);
    // An unchanged identity keeps the loaded unit or kept state, and the state below is read into
    // it. A changed one must be loaded first, because that creates the object to read into and
    // sets the codes GetStateKey uses.
    if (id != m_id)
    {
        // A copy of its own, as LoadPlugin assigns m_name.
        const std::string name = m_name.GetCString();
        LoadPlugin(id, name.c_str());
    }

    bool complete = false;
    // An incremental stream may bring a state without the "savedState" flag, so it is looked for
    // even then.
    bool stateFollows = incremental;
    bool savedState = false;
    if (stream.ReadBool("savedState", savedState))
    {
        stateFollows = savedState;
        // Without "savedState" the value stays incomplete, even if everything else was read.
        complete = hasType && hasName && hasCodeType && hasSubType && hasManufacturer;
    }
    if (stateFollows)
    {
        Serialization::IDeSerialize* target = nullptr;
        if (IPluginItem* plugin = GetPlugin())
            target = &plugin->Get();
        else if (m_stateData)
            target = m_stateData.get();
        // When nothing is found under the identity's key, the plain key "plugin" is tried;
        // completeness is lost only if both fail. With no unit and no kept state there is no
        // target, and nothing is read.
        if (target && !stream.ReadObject(GetStateKey().c_str(), *target))
            complete = stream.ReadObject("plugin", *target) && complete;
    }
    return complete || incremental;
}

bool RegisterAUObjectTypes(Runtime::CObjectsFactory& registry)
{
    // One class is registered under two interface ids, so the factory can create it for a request
    // by either. The answer comes from looking up both entries afterwards.
    Runtime::RegisterObjectType<CAUPluginPropertyValue, DataModel::Objects::IDynamicPropertyValue>(registry);
    Runtime::RegisterObjectType<CAUPluginPropertyValue, PluginHost::IAudioPluginPropertyValue>(registry);
    return registry.IsRegistered(CAUPluginPropertyValue::kTypeId,
                                 DataModel::Objects::IDynamicPropertyValue::kTypeId) &&
           registry.IsRegistered(CAUPluginPropertyValue::kTypeId, PluginHost::IAudioPluginPropertyValue::kTypeId);
}

}  // namespace Tarsk::Audio::AUHost
