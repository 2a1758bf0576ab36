/*
 * Loads a VST plug-in from a bundle, wraps its effect record in an adapter, answers the requests
 * it makes of the host, and saves and restores its state. LoadFromFile runs the entry point,
 * checks the record and constructs the adapter, which stores its own address in resvd1;
 * HostCallback reads that field to find the adapter again. Until the adapter is ready, and for
 * effects that the shell iterator loads just to list them, the callback answers from thread-local
 * creation settings or fixed defaults. An effect must be closed before its bundle is released,
 * because its code lives there.
 */
#include "hosting/vst/VSTPluginAdapter.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hosting/HostedPluginFailure.h"
#include "hosting/HostedText.h"

namespace Tarsk::Audio::VSTHost
{

namespace
{

// Answered to audioMasterCurrentId, so that a shell can tell which of its plug-ins to build.
// LoadFromFile sets it back to 0 after the entry call.
std::atomic<int32_t> g_currentPluginID{0};
// Loads run one at a time in the process, so that an entry point never sees another load's id.
std::mutex g_loadLock;
// Set while an entry point runs on this thread: the effect record it may pass is not ours yet.
thread_local bool t_inEntry = false;

// The audio settings a plug-in is being created for on this thread (0: not known), answered to its
// requests until its adapter is ready, and the transport record handed out meanwhile.
struct SCreationSettings
{
    double sampleRate = 0.0;
    int32_t maxBlockSize = 0;
};
thread_local SCreationSettings t_creation;
// Kept outside the callback because its address is handed to the plug-in, which reads it after the
// callback has returned. There is one per thread, so parallel creations do not overwrite each
// other's record.
thread_local VstTimeInfo t_creationTime;

// Sets the creation settings for the scope and restores the previous ones.
class CCreationScope
{
public:
    // The old settings are saved before the body overwrites them, so a creation nested in another
    // on the same thread gives the outer one its settings back.
    CCreationScope(double sampleRate, int32_t maxBlockSize) : m_saved(t_creation)
    {
        t_creation.sampleRate = sampleRate > 0.0 ? sampleRate : 0.0;
        t_creation.maxBlockSize = maxBlockSize > 0 ? maxBlockSize : 0;
    }
    ~CCreationScope() { t_creation = m_saved; }
    CCreationScope(const CCreationScope&) = delete;
    CCreationScope& operator=(const CCreationScope&) = delete;

private:
    SCreationSettings m_saved;
};

// The answer is an integer, so the fraction is cut off: 44100.7 becomes 44100.
VstIntPtr SampleRateAnswer(double sampleRate)
{
    return static_cast<VstIntPtr>(static_cast<int64_t>(static_cast<float>(sampleRate)));
}

const char* const kVendorString = "Varnhold Audio";
const char* const kProductString = "Varnhold's VST Host";
const char* const kCanDos[] = {"sizeWindow",       "sendVstEvents",  "sendVstMidiEvent", "receiveVstMidiEvent",
                               "receiveVstEvents", "shellCategory", "sendVstTimeInfo"};

VSTPluginMainProc FindEntry(System::BundleRef bundle)
{
    void* entry = System::GetBundleFunction(bundle, "VSTPluginMain");
    if (!entry)
        entry = System::GetBundleFunction(bundle, "main");
    return reinterpret_cast<VSTPluginMainProc>(entry);
}

// The entry point, through a guard: an entry that throws gives no effect and refuses it there.
AEffect* CallEntry(VSTPluginMainProc entry, PluginHost::CHostedPluginGuard& guard)
{
    struct CEntryScope
    {
        CEntryScope() { t_inEntry = true; }
        ~CEntryScope() { t_inEntry = false; }
        CEntryScope(const CEntryScope&) = delete;
        CEntryScope& operator=(const CEntryScope&) = delete;
    } scope;
    AEffect* effect = nullptr;
    guard.Run("VSTPluginMain", [&] { effect = entry(&CVSTPluginAdapter::HostCallback); });
    return effect;
}

// "/plugins/Some.Synth.so" gives "Some.Synth": only the last extension goes. A dot in first place
// is kept, so ".so" stays ".so", and a null path gives an empty name.
std::string FileNameWithoutExtension(const char* path)
{
    std::string name(path ? path : "");
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

int32_t CategoryOf(VstIntPtr answer)
{
    switch (answer)
    {
        case kPlugCategUnknown: return 13;
        case kPlugCategEffect: return 2;
        case kPlugCategSynth: return 10;
        case kPlugCategAnalysis: return 0;
        case kPlugCategMastering: return 1;
        case kPlugCategRoomFx: return 7;
        case kPlugCategGenerator: return 11;
        default: return 14;
    }
}

// Writes 64 bytes in all cases, as strncpy fills the rest of its 63 with zeros; the buffer must
// have that room even for a short text.
void CopyHostString(void* ptr, const char* text)
{
    char* destination = static_cast<char*>(ptr);
    std::strncpy(destination, text, 63);
    destination[63] = 0;
}

// A record with the effect's magic but counts out of range is closed, so the plug-in can free it; nothing
// of a record without the magic can be called.
void CloseRefused(AEffect* effect)
{
    if (effect && effect->magic == kEffectMagic && effect->dispatcher)
    {
        // The field may still hold the address of an adapter whose constructor failed. Cleared, it
        // keeps HostCallback from using that address if the plug-in calls back while closing.
        effect->resvd1 = 0;
        PluginHost::RunHostedStep([&] { effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f); });
    }
}

// A plain cast would drop the upper bits, so 4294967297 would become 1. Clamped, it becomes the
// largest int32, and a negative height stays negative for SetSize to turn down.
int32_t ClampToInt32(VstIntPtr value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

// Asks the plug-in each time. The returned text lies in m_name, so it lasts only until the next
// call on the same preset.
const char* CVSTPreset::GetName() const
{
    if (!m_calls.GetEffect())
        return "";
    PluginHost::CHostedText buffer;
    m_calls.Dispatch(effGetProgramNameIndexed, m_index, 0, buffer.Get());
    m_name = buffer.Read(255).c_str();
    return m_name.GetCString();
}

void CVSTPreset::Load()
{
    const AEffect* effect = m_calls.GetEffect();
    if (effect && m_index >= 0 && m_index < effect->numPrograms)
        m_calls.Dispatch(effSetProgram, 0, m_index);
}

int32_t CVSTPluginAdapter::GetCurrentPluginID()
{
    return g_currentPluginID.load();
}

// Later code leans on these checks: the calls use the three function pointers without testing
// them, and the counts size loops and vectors. refusal may be null, and it is left untouched when
// the effect passes.
bool CVSTPluginAdapter::IsValidEffect(const AEffect* effect, std::string* refusal)
{
    auto refuse = [refusal](std::string reason) {
        if (refusal)
            *refusal = std::move(reason);
        return false;
    };
    // What is no effect at all gives no reason of its own: the user hears that the file is not a compatible
    // plug-in. An effect that declares more than can be hosted is told as such.
    if (!effect || effect->magic != kEffectMagic || !effect->dispatcher || !effect->setParameter ||
        !effect->getParameter)
        return refuse("");
    const struct
    {
        int32_t value;
        int32_t max;
        const char* what;
    } counts[] = {
        {effect->numParams, kMaxParamsCount, "parameters"},
        {effect->numPrograms, kMaxProgramsCount, "programs"},
        {effect->numInputs, kMaxChannelsCount, "inputs"},
        {effect->numOutputs, kMaxChannelsCount, "outputs"},
    };
    for (const auto& count : counts)
        if (count.value < 0 || count.value > count.max)
            return refuse("The plug-in declares " + std::to_string(count.value) + " " + count.what + "; at most " +
                          std::to_string(count.max) + " can be hosted.");
    // A negative latency is taken as none, as it always was.
    if (effect->initialDelay > kMaxLatency)
        return refuse("The plug-in declares a latency of " + std::to_string(effect->initialDelay) +
                      " samples; at most " + std::to_string(kMaxLatency) + " can be compensated.");
    return true;
}

// On success the caller owns the adapter, which in turn owns the effect and the bundle; until then
// each early return has to let go of what it holds. Every failure returns null. refusal receives
// the sentence for the user, if there is one, and failure the bare cause when the plug-in or a
// hosted step threw; both may be null.
CVSTPluginAdapter* CVSTPluginAdapter::LoadFromFile(const char* path, int32_t uniqueID, double sampleRate,
                                                   int32_t maxBlockSize, std::string* refusal,
                                                   std::string* failure)
{
    if (refusal)
        refusal->clear();
    if (failure)
        failure->clear();
    auto failed = [&](const std::string& name, const std::string& what)
    {
        if (refusal)
            *refusal = PluginHost::DescribePluginFailure(name, what, false);
        if (failure)
            *failure = what;
    };
    // Must live until the return: the constructor below reads these settings, and so does
    // HostCallback while the plug-in opens.
    const CCreationScope creation(sampleRate, maxBlockSize);
    System::BundleRef bundle = System::LoadBundle(path);
    if (!bundle)
        return nullptr;
    VSTPluginMainProc entry = FindEntry(bundle);
    if (!entry)
    {
        System::ReleaseCFObject(bundle);
        return nullptr;
    }
    AEffect* effect = nullptr;
    PluginHost::CHostedPluginGuard entryGuard;
    {
        std::lock_guard<std::mutex> lock(g_loadLock);
        g_currentPluginID.store(uniqueID);
        effect = CallEntry(entry, entryGuard);
        g_currentPluginID.store(0);
    }
    const std::string fileName = FileNameWithoutExtension(path);
    if (entryGuard.IsRefused())
    {
        failed(fileName, entryGuard.GetFailure());
        System::ReleaseCFObject(bundle);
        return nullptr;
    }
    if (!IsValidEffect(effect, refusal))
    {
        CloseRefused(effect);
        System::ReleaseCFObject(bundle);
        return nullptr;
    }
    CVSTPluginAdapter* adapter = nullptr;
    std::string why;
    // What our own steps fail to allocate for what it declares refuses it as a throw does; the effect is
    // closed and the file let go either way.
    if (!PluginHost::RunHostedStep([&] { adapter = new CVSTPluginAdapter(effect, bundle, fileName.c_str()); },
                                   &why))
    {
        // The constructor did not finish, so the adapter's destructor never runs and the effect
        // and the bundle still have to be released here.
        CloseRefused(effect);
        System::ReleaseCFObject(bundle);
        if (refusal)
            *refusal = why;
        if (failure)
            *failure = why;
        return nullptr;
    }
    // A plug-in that threw while it was opened or described is refused (the adapter closes it).
    if (adapter->m_guard.IsRefused())
    {
        // The name and the cause are read before the delete. The adapter's destructor closes the
        // effect and releases the bundle, so neither is released here again.
        failed(adapter->GetProductInfo().GetName(), adapter->m_guard.GetFailure());
        delete adapter;
        return nullptr;
    }
    return adapter;
}

CVSTPluginAdapter::CVSTPluginAdapter(AEffect* effect, System::BundleRef bundle, const char* fallbackName)
    : m_bundle(bundle), m_effect(effect)
{
    // The plug-in may call back during effOpen, when m_processor does not exist yet; while this is
    // false it is answered from the creation settings.
    m_ready = false;
    m_effect->resvd1 = reinterpret_cast<VstIntPtr>(this);
    m_effect->resvd2 = 0;
    m_calls.Dispatch(effOpen);
    m_productInfo.SetCategory(13);
    m_processor = std::make_unique<CVSTAudioProcessor>(m_calls, &CVSTPluginAdapter::HostCallback);
    m_processor->SetCreationSettings(t_creation.sampleRate, t_creation.maxBlockSize);
    m_stateVersion = 2;
    // From here HostCallback uses m_processor without testing it, so the flag must follow its
    // creation. The editor comes later still, which is why the callback tests m_editor.
    m_ready = true;

    PluginHost::CHostedText buffer;
    m_calls.Dispatch(effGetEffectName, 0, 0, buffer.Get());
    const std::string name = buffer.Read(255);
    m_productInfo.SetName(!name.empty() ? name.c_str() : (fallbackName ? fallbackName : ""));
    // Cleared before the next question, so that an unanswered one reads as empty and not as the
    // previous text.
    buffer.Clear();
    m_calls.Dispatch(effGetVendorString, 0, 0, buffer.Get());
    const std::string vendor = buffer.Read(255);
    m_productInfo.SetVendor(vendor.c_str());
    m_productInfo.SetCopyright(vendor.c_str());
    buffer.Clear();
    m_calls.Dispatch(effGetProductString, 0, 0, buffer.Get());
    m_productInfo.SetComment(buffer.Read(255).c_str());
    int32_t category = CategoryOf(m_calls.Dispatch(effGetPlugCategory));
    if (m_effect->flags & effFlagsIsSynth)
        category = 10;
    m_productInfo.SetCategory(category);

    if (m_effect->flags & effFlagsHasEditor)
        m_editor = std::make_unique<CVSTEditorAdapter>(m_calls);
    m_presets.reserve(size_t(m_effect->numPrograms));
    for (int32_t i = 0; i < m_effect->numPrograms; ++i)
        m_presets.push_back(std::make_unique<CVSTPreset>(i, m_calls));
    m_presetFile = std::make_unique<CVSTPresetFile>(m_calls);
    m_presetFile->SetPluginName(m_productInfo.GetName());
}

CVSTPluginAdapter::~CVSTPluginAdapter()
{
    // The order matters. Once m_ready is off and resvd1 is 0, requests made during the closing get
    // default answers. The editor goes before effClose because its own destructor may still send
    // effEditClose. The bundle is released after effClose, which runs code from it.
    m_ready = false;
    m_effect->resvd1 = 0;
    m_editor.reset();
    // Closed even when refused, so that it frees what it holds.
    m_calls.DispatchToRelease(effClose);
    System::ReleaseCFObject(m_bundle);
    m_bundle = nullptr;
}

bool CVSTPluginAdapter::Serialize(Serialization::IWriteDataStream& stream) const
{
    m_stateFailure.clear();
    // A refused plug-in gives nothing: what it would give is no state of its own.
    if (m_guard.IsRefused())
    {
        m_stateFailure = m_guard.GetFailure();
        return false;
    }
    // In the lines that follow, each write stands to the left of "&& ok", so a failed field does
    // not stop the later ones but still makes the result false.
    bool ok = stream.WriteInt("version", 2);
    ok = stream.WriteBool("bypassed", m_processor->IsBypassed()) && ok;
    ok = stream.WriteInt("uniqueID", m_effect->uniqueID) && ok;
    if (m_effect->flags & effFlagsProgramChunks)
    {
        void* chunk = nullptr;
        const VstIntPtr length = m_calls.Dispatch(effGetChunk, 0, 0, &chunk);
        // The refusal is looked at first: a throw leaves length 0 and a null chunk, which
        // DescribeBadChunk would accept as an empty state.
        const std::string bad =
            m_guard.IsRefused() ? m_guard.GetFailure() : DescribeBadChunk(length, chunk, kMaxStateChunkSize);
        if (!bad.empty())
        {
            m_stateFailure = bad;
            return false;
        }
        ok = stream.WriteData("chunk", chunk, uint64_t(length)) && ok;
    }
    else
    {
        const auto& params = m_processor->GetParams();
        for (int32_t i = 0; i < params.GetCount(); ++i)
        {
            const std::string key = std::string("p").append(std::to_string(i));
            ok = stream.WriteDouble(key.c_str(), params.Get(i).GetValue()) && ok;
        }
    }
    ok = stream.WriteInt("programNumber", int32_t(m_calls.Dispatch(effGetProgram))) && ok;
    PluginHost::CHostedText name;
    m_calls.Dispatch(effGetProgramName, 0, 0, name.Get());
    ok = stream.WriteString("programName", name.Read(95).c_str()) && ok;
    // A throw anywhere above (a parameter, the program) leaves values that are not the plug-in's.
    if (m_guard.IsRefused())
    {
        m_stateFailure = m_guard.GetFailure();
        return false;
    }
    return ok;
}

bool CVSTPluginAdapter::DeSerialize(const Serialization::IReadDataStream& stream)
{
    int32_t version = 0;
    // A full state without a version counts as version 1, while an incremental one keeps the
    // version last known.
    if (stream.ReadInt("version", version))
        m_stateVersion = version;
    else if (!stream.IsIncremental())
        m_stateVersion = 1;

    bool bypassed = false;
    const bool hasBypassed = stream.ReadBool("bypassed", bypassed);
    if (hasBypassed)
        m_processor->SetBypass(bypassed);

    int32_t uniqueID = 0;
    const bool hasID = stream.ReadInt("uniqueID", uniqueID);
    // A state with another id is turned down before its chunk or parameters reach the effect. One
    // with no id goes on, but a full stream then ends as incomplete.
    if (hasID && uniqueID != m_effect->uniqueID)
        return false;

    bool complete = hasBypassed && hasID;
    const bool chunks = (m_effect->flags & effFlagsProgramChunks) != 0;
    if (chunks)
    {
        uint64_t length = 0;
        // The first read passes no buffer and only learns the length, which is checked against the
        // limit before memory is set aside. If the second read delivers another number of bytes,
        // the chunk is not used.
        stream.ReadDataIntoBuffer("chunk", nullptr, length);
        bool hasChunk = false;
        if (length > 0 && length <= uint64_t(kMaxStateChunkSize))
        {
            std::vector<char> chunk(size_t(length), '\0');
            uint64_t read = length;
            hasChunk = stream.ReadDataIntoBuffer("chunk", chunk.data(), read) && read == length;
            // Index 1 tells the plug-in that the chunk holds one program, 0 that it holds the
            // whole bank. Serialize asks with 0 and writes version 2, so only states below version
            // 2 take 1.
            if (hasChunk)
                m_calls.Dispatch(effSetChunk, m_stateVersion < 2 ? 1 : 0, VstIntPtr(length), chunk.data());
        }
        complete = complete && hasChunk;
    }
    if (m_stateVersion > 1)
    {
        int32_t program = 0;
        if (stream.ReadInt("programNumber", program) && program >= 0 && program < m_effect->numPrograms)
            m_calls.Dispatch(effSetProgram, 0, program);
        char* name = nullptr;
        if (stream.ReadString("programName", name) && name)
        {
            // The plug-in may read up to its own name limit: it gets a zero-filled copy of that size.
            PluginHost::CHostedText buffer;
            std::snprintf(buffer.Get(), 25, "%s", name);
            m_calls.Dispatch(effSetProgramName, 0, 0, buffer.Get());
        }
        delete[] name;
    }
    if (!chunks)
    {
        // Parameters come after the program, because selecting a program replaces their values.
        // SetValue also announces each one that changes.
        auto& params = m_processor->GetParams();
        for (int32_t i = 0; i < params.GetCount(); ++i)
        {
            const std::string key = std::string("p").append(std::to_string(i));
            double value = 0.0;
            if (stream.ReadDouble(key.c_str(), value))
                params.Get(i).SetValue(value);
            else
                complete = false;
        }
    }
    // A plug-in that threw while it took its state is refused: the state is not its own.
    if (m_guard.IsRefused())
        return false;
    // A full stream counts as restored only when the bypass, the id and either the chunk or every
    // parameter were found. An incremental one may leave out any of them.
    return complete || stream.IsIncremental();
}

// The plug-in holds just this function's address, so the adapter is found again through resvd1 of
// the effect. A request without a ready adapter gets a default answer, and an opcode without a
// case gets 0.
VstIntPtr CVSTPluginAdapter::HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt)
{
    (void)opt;
    CVSTPluginAdapter* adapter = nullptr;
    if (effect && !t_inEntry)
        adapter = reinterpret_cast<CVSTPluginAdapter*>(effect->resvd1);
    const bool ready = adapter && adapter->m_ready;
    auto paramAt = [&](int32_t i) -> CVSTHostParamAdapter* {
        return ready ? adapter->m_processor->GetParamsAdapter().GetAdapter(i) : nullptr;
    };

    switch (opcode)
    {
        case audioMasterAutomate:
            if (CVSTHostParamAdapter* param = paramAt(index))
                param->OnPluginAutomate();
            return 0;
        case audioMasterVersion: return kVstVersion;
        case audioMasterCurrentId: return g_currentPluginID.load();
        case audioMasterGetTime:
            if (ready)
                return reinterpret_cast<VstIntPtr>(adapter->m_processor->GetTimeInfo());
            if (t_creation.sampleRate > 0.0)
            {
                t_creationTime = VstTimeInfo{};
                t_creationTime.sampleRate = t_creation.sampleRate;
                t_creationTime.tempo = 120.0;
                t_creationTime.timeSigNumerator = 4;
                t_creationTime.timeSigDenominator = 4;
                t_creationTime.flags = kVstTempoValid | kVstTimeSigValid | kVstPpqPosValid | kVstBarsValid;
                return reinterpret_cast<VstIntPtr>(&t_creationTime);
            }
            return 0;
        case audioMasterProcessEvents:
            if (!ready)
                return 0;
            return adapter->m_processor->ReceiveEventsFromPlugin(static_cast<const VstEvents*>(ptr)) ? 1 : 0;
        case audioMasterSizeWindow:
            if (ready && adapter->m_editor)
            {
                // A plug-in that asks for a size reports its changes itself, so Idle no longer
                // polls its rectangle. The width arrives in index and the height in value.
                adapter->m_editor->SetPluginResizes();
                adapter->m_editor->SetSize(Core::C2DSize(index, ClampToInt32(value)));
            }
            return 1;
        case audioMasterGetSampleRate:
            if (!ready && t_creation.sampleRate > 0.0)
                return SampleRateAnswer(t_creation.sampleRate);
            if (!ready)
                return 44100;
            return SampleRateAnswer(adapter->m_processor->GetSampleRate());
        case audioMasterGetBlockSize:
            if (ready)
                return adapter->m_processor->GetBlockSize();
            return t_creation.maxBlockSize > 0 ? t_creation.maxBlockSize : 512;
        case audioMasterIOChanged:
            // The plug-in's latency or its pins changed: the processor follows them.
            if (!ready)
                return 0;
            adapter->m_processor->OnIOChanged();
            return 1;
        case audioMasterGetVendorString:
            if (!ptr)
                return 0;
            CopyHostString(ptr, kVendorString);
            return 0;
        case audioMasterGetProductString:
            if (!ptr)
                return 0;
            CopyHostString(ptr, kProductString);
            return 0;
        case audioMasterGetVendorVersion: return 1000;
        case audioMasterCanDo:
        {
            if (!ptr)
                return 0;
            const char* text = static_cast<const char*>(ptr);
            for (const char* candidate : kCanDos)
            {
                if (std::strcmp(text, candidate) != 0)
                    continue;
                // Asking about "sizeWindow" is taken as a sign that the plug-in will resize
                // itself, so polling stops; before the editor exists the question has no such
                // effect.
                if (ready && adapter->m_editor && std::strcmp(candidate, "sizeWindow") == 0)
                    adapter->m_editor->SetPluginResizes();
                return 1;
            }
            return 0;
        }
        case audioMasterGetLanguage: return 1;
        case audioMasterBeginEdit:
            if (CVSTHostParamAdapter* param = paramAt(index))
                param->OnPluginBeginEdit();
            return 0;
        case audioMasterEndEdit:
            if (CVSTHostParamAdapter* param = paramAt(index))
                param->OnPluginEndEdit();
            return 0;
        default: return 0;
    }
}

CVSTPluginAdapter::CVSTShellIterator::CVSTShellIterator(const char* path) : m_path(path ? path : "") {}

CVSTPluginAdapter::CVSTShellIterator::~CVSTShellIterator()
{
    Reset();
}

// Leaves the iterator with nothing loaded. The effect is closed while its guard and its bundle
// still exist, since the call needs the one and runs code from the other.
void CVSTPluginAdapter::CVSTShellIterator::Reset()
{
    if (m_effect && m_guard)
        CVSTEffectCalls(m_effect, *m_guard).DispatchToRelease(effClose);
    m_effect = nullptr;
    m_guard.reset();
    if (m_bundle)
        System::ReleaseCFObject(m_bundle);
    m_bundle = nullptr;
    m_currentID = -1;
    m_shell = false;
}

void CVSTPluginAdapter::CVSTShellIterator::First()
{
    m_currentID = -1;
    if (!m_bundle)
        m_bundle = System::LoadBundle(m_path.GetCString());
    if (!m_bundle)
        return;
    VSTPluginMainProc entry = FindEntry(m_bundle);
    if (!entry)
        return;
    if (!m_effect)
    {
        // The guard stays local until the effect passes the check, so m_effect and m_guard are set
        // together or stay empty together.
        auto guard = std::make_unique<PluginHost::CHostedPluginGuard>();
        AEffect* effect = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_loadLock);
            effect = CallEntry(entry, *guard);
        }
        if (guard->IsRefused() || !IsValidEffect(effect))
        {
            CloseRefused(effect);
            return;
        }
        m_effect = effect;
        m_guard = std::move(guard);
    }
    if (!m_guard || m_guard->IsRefused())
        return;
    const CVSTEffectCalls calls(m_effect, *m_guard);
    // No adapter stands behind an effect that is only listed; with 0 here HostCallback gives it
    // default answers, such as a block size of 512.
    m_effect->resvd1 = 0;
    m_effect->resvd2 = 0;
    m_shell = calls.Dispatch(effGetPlugCategory) == kPlugCategShell;
    if (m_shell)
    {
        Next();
        return;
    }
    calls.Dispatch(effOpen);
    PluginHost::CHostedText buffer;
    calls.Dispatch(effGetEffectName, 0, 0, buffer.Get());
    const std::string name = buffer.Read(255);
    // A plug-in that threw here is not listed.
    if (m_guard->IsRefused())
        return;
    m_currentName = !name.empty() ? name.c_str() : FileNameWithoutExtension(m_path.GetCString()).c_str();
    // 0 serves as the id of a plug-in that is no shell. It differs from the end mark -1 and from
    // the ids of a shell, where 0 means the end.
    m_currentID = 0;
}

void CVSTPluginAdapter::CVSTShellIterator::Next()
{
    if (m_shell && m_effect && m_guard)
    {
        PluginHost::CHostedText buffer;
        // The range is tested on the wide answer, before the cast: 4294967301 would otherwise
        // become id 5.
        const VstIntPtr id =
            CVSTEffectCalls(m_effect, *m_guard).Dispatch(effShellGetNextPlugin, 0, 0, buffer.Get());
        // Ids are 32-bit; -1 is the end mark here, so a plug-in answering it ends the list as well (as does
        // one that throws: its answer is 0).
        if (id != 0 && id >= INT32_MIN && id <= INT32_MAX && id != -1)
        {
            m_currentID = static_cast<int32_t>(id);
            m_currentName = buffer.Read(127).c_str();
            return;
        }
    }
    m_currentID = -1;
}

// A file that cannot be loaded or is refused yields an empty list. The iterator is local, so its
// destructor closes the effect and lets the bundle go on every way out.
std::vector<ShellPluginEntry> CVSTPluginAdapter::ListPlugins(const char* path)
{
    std::vector<ShellPluginEntry> entries;
    CVSTShellIterator iterator(path);
    iterator.First();
    // Ids 5, 7, 5 give two entries: the second 5 cannot be inserted again, which ends the loop.
    std::set<int32_t> seen;
    while (!iterator.IsDone())
    {
        // A shell that repeats an id or never ends is cut off.
        if (!seen.insert(iterator.GetCurrentID()).second || int32_t(entries.size()) >= kMaxShellEntries)
            break;
        entries.push_back(ShellPluginEntry{iterator.GetCurrentID(), iterator.GetCurrentName()});
        if (!iterator.IsShell())
            break;
        iterator.Next();
    }
    return entries;
}

}  // namespace Tarsk::Audio::VSTHost
