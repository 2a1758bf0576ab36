/*
 * Plays the host for one effect: calls go out through the function pointers of its AEffect record,
 * and the effect's requests come back through a static callback. Create ties the two together by
 * storing the object in the record's user field, where Callback finds it and passes the request to
 * Answer. Answer logs the request, then replies from the settings, the current rate and block
 * size, and a transport position that ProcessReplacing moves on. The working order is Create,
 * Resume, processing, Suspend, Close. m_lock guards the request log and the received MIDI, not the
 * other members.
 */
#include "tools/VSTHostEffect.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "hosting/HostedText.h"

namespace Tarsk::Tools
{

namespace
{

// The instance whose entry call is running: the effect may call back before its record is known.
thread_local CVSTHostEffect* t_creating = nullptr;

// Matches case-sensitively and in full. Answer settles "sendVstTimeInfo" from the settings before
// it gets here, so that entry of the list does not decide the reply.
bool HostCanDo(const char* text)
{
    static const char* const answers[] = {"sendVstEvents",    "sendVstMidiEvent",    "sendVstTimeInfo",
                                          "receiveVstEvents", "receiveVstMidiEvent", "supplyIdle"};
    for (const char* answer : answers)
        if (std::strcmp(text, answer) == 0)
            return true;
    return false;
}

}  // namespace

CVSTHostEffect::CVSTHostEffect(const CHostSettings& settings) : m_settings(settings) {}

CVSTHostEffect::~CVSTHostEffect()
{
    Close();
}

bool CVSTHostEffect::Create(VSTPluginMainProc entry, std::string* error)
{
    Close();
    if (!entry)
    {
        if (error)
            *error = "no entry point";
        return false;
    }
    // Set just for the length of the entry call. Being per thread, it keeps two instances created
    // at once on different threads from receiving each other's requests.
    t_creating = this;
    AEffect* effect = entry(&CVSTHostEffect::Callback);
    t_creating = nullptr;
    if (!effect)
    {
        if (error)
            *error = "the plug-in created no effect";
        return false;
    }
    // Later calls use the dispatcher without testing it, so a record that lacks one is refused
    // here too.
    if (effect->magic != kEffectMagic || !effect->dispatcher)
    {
        if (error)
            *error = "the plug-in returned a record without the VST magic";
        return false;
    }
    // Must come before effOpen, during which the effect may already call back and t_creating is
    // null again.
    effect->user = this;
    m_effect = effect;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Drops what an earlier effect or the entry call left behind, so the log begins with the
        // requests made during effOpen.
        m_calls.clear();
    }
    Dispatch(effOpen);
    return true;
}

void CVSTHostEffect::Close()
{
    if (!m_effect)
        return;
    // Needs m_effect still set, since its messages go through Dispatch.
    Suspend();
    m_effect->dispatcher(m_effect, effClose, 0, 0, nullptr, 0.0f);
    // An effect frees its own record on effClose, so the pointer must not be used after that call.
    m_effect = nullptr;
}

VstIntPtr CVSTHostEffect::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return m_effect ? m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt) : 0;
}

std::string CVSTHostEffect::ReadText(VstInt32 opcode, int32_t index)
{
    // The host's one text buffer: far larger than the interface's limits, zero-filled, read within it.
    Audio::PluginHost::CHostedText buffer;
    // The return value is ignored; an effect that does not answer the opcode leaves the zeros in
    // place, which read as an empty text.
    Dispatch(opcode, index, 0, buffer.Get());
    return buffer.Read();
}

std::string CVSTHostEffect::GetEffectName()
{
    return ReadText(effGetEffectName, 0);
}

std::string CVSTHostEffect::GetVendorString()
{
    return ReadText(effGetVendorString, 0);
}

std::string CVSTHostEffect::GetProductString()
{
    return ReadText(effGetProductString, 0);
}

std::string CVSTHostEffect::GetProgramName()
{
    return ReadText(effGetProgramName, 0);
}

VstInt32 CVSTHostEffect::GetVendorVersion()
{
    return VstInt32(Dispatch(effGetVendorVersion));
}

VstInt32 CVSTHostEffect::GetVstVersion()
{
    return VstInt32(Dispatch(effGetVstVersion));
}

VstInt32 CVSTHostEffect::GetPlugCategory()
{
    return VstInt32(Dispatch(effGetPlugCategory));
}

VstInt32 CVSTHostEffect::GetTailSize()
{
    return VstInt32(Dispatch(effGetTailSize));
}

VstIntPtr CVSTHostEffect::CanDo(const char* text)
{
    return Dispatch(effCanDo, 0, 0, const_cast<char*>(text));
}

std::string CVSTHostEffect::GetParameterName(int32_t index)
{
    return ReadText(effGetParamName, index);
}

std::string CVSTHostEffect::GetParameterDisplay(int32_t index)
{
    return ReadText(effGetParamDisplay, index);
}

std::string CVSTHostEffect::GetParameterLabel(int32_t index)
{
    return ReadText(effGetParamLabel, index);
}

float CVSTHostEffect::GetParameter(int32_t index)
{
    return m_effect ? m_effect->getParameter(m_effect, index) : 0.0f;
}

void CVSTHostEffect::SetParameter(int32_t index, float value)
{
    if (m_effect)
        m_effect->setParameter(m_effect, index, value);
}

int32_t CVSTHostEffect::FindParameter(const std::string& name)
{
    // Two passes let an exact match further on win over an earlier one that differs in case: with
    // "gain" at 0 and "Gain" at 1, "Gain" finds 1 and "GAIN" finds 0.
    const int32_t count = GetNumParams();
    for (int32_t i = 0; i < count; ++i)
        if (GetParameterName(i) == name)
            return i;
    for (int32_t i = 0; i < count; ++i)
        if (strcasecmp(GetParameterName(i).c_str(), name.c_str()) == 0)
            return i;
    return -1;
}

std::vector<char> CVSTHostEffect::GetChunk(bool isPreset)
{
    void* data = nullptr;
    // Index 1 asks for the current program, 0 for the whole bank. The effect hands out a pointer
    // to memory it still owns, so the bytes are copied before it can reuse or free them.
    const VstIntPtr size = Dispatch(effGetChunk, isPreset ? 1 : 0, 0, &data);
    if (size <= 0 || !data)
        return {};
    const char* bytes = static_cast<const char*>(data);
    return std::vector<char>(bytes, bytes + size);
}

VstIntPtr CVSTHostEffect::SetChunk(const void* data, int32_t size, bool isPreset)
{
    return Dispatch(effSetChunk, isPreset ? 1 : 0, size, const_cast<void*>(data));
}

void CVSTHostEffect::SetSampleRate(double sampleRate)
{
    // Kept even while no effect is open: Resume sends it again, and Answer reports it and computes
    // the musical position from it.
    m_sampleRate = sampleRate;
    Dispatch(effSetSampleRate, 0, 0, nullptr, float(sampleRate));
}

void CVSTHostEffect::SetBlockSize(int32_t blockSize)
{
    m_blockSize = blockSize;
    Dispatch(effSetBlockSize, 0, blockSize);
}

void CVSTHostEffect::Resume()
{
    if (!m_effect || m_resumed)
        return;
    // Rate and block size go ahead of effMainsChanged because effects commonly size their buffers
    // when switched on.
    Dispatch(effSetSampleRate, 0, 0, nullptr, float(m_sampleRate));
    Dispatch(effSetBlockSize, 0, m_blockSize);
    Dispatch(effMainsChanged, 0, 1);
    Dispatch(effStartProcess);
    m_resumed = true;
}

void CVSTHostEffect::Suspend()
{
    if (!m_effect || !m_resumed)
        return;
    // Undoes Resume in reverse order: processing stops before the effect is switched off.
    Dispatch(effStopProcess);
    Dispatch(effMainsChanged, 0, 0);
    m_resumed = false;
}

void CVSTHostEffect::ProcessReplacing(float** inputs, float** outputs, int32_t frames)
{
    if (!m_effect || !m_effect->processReplacing)
        return;
    m_effect->processReplacing(m_effect, inputs, outputs, frames);
    // Moved on after the call, so a time request made during the block gets the position of its
    // first frame. Suspend and Resume leave the position alone.
    m_timeInfo.samplePos += frames;
}

VstIntPtr CVSTHostEffect::SendMIDI(const std::vector<VstMidiEvent>& events)
{
    // The record is declared with two pointers and allocated longer.
    std::vector<char> storage(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    // The effect receives writable pointers, so it gets copies and the caller's events stay
    // untouched. The copies and the list live only until Dispatch returns; an effect that needs
    // the events later must copy them.
    std::vector<VstMidiEvent> copies(events);
    list->numEvents = VstInt32(copies.size());
    for (size_t i = 0; i < copies.size(); ++i)
        list->events[i] = reinterpret_cast<VstEvent*>(&copies[i]);
    return Dispatch(effProcessEvents, 0, 0, list);
}

std::vector<CHostCall> CVSTHostEffect::GetCalls() const
{
    // The copy lets a caller walk the calls while the effect adds more from another thread.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

int32_t CVSTHostEffect::CountCalls(VstInt32 opcode) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    int32_t count = 0;
    for (const auto& call : m_calls)
        count += call.opcode == opcode;
    return count;
}

void CVSTHostEffect::ClearCalls()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
}

std::vector<VstMidiEvent> CVSTHostEffect::TakeReceivedMIDI()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<VstMidiEvent> events;
    // Empties the list under the lock, so an event is handed over once and none that arrives
    // meanwhile is lost.
    events.swap(m_receivedMIDI);
    return events;
}

VstIntPtr CVSTHostEffect::Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                   void* ptr, float opt)
{
    // The user field is null until Create fills it in, hence the fallback. With neither known
    // there are no settings to consult, and just the version gets a nonzero reply.
    CVSTHostEffect* host = effect && effect->user ? static_cast<CVSTHostEffect*>(effect->user) : t_creating;
    if (!host)
        return opcode == audioMasterVersion ? kVstVersion : 0;
    return host->Answer(opcode, index, value, ptr, opt);
}

VstIntPtr CVSTHostEffect::Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    {
        // Released before the switch, because the MIDI case locks again and std::mutex is not
        // recursive. The ptr argument is not logged, as its target may not outlive the call.
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(CHostCall{opcode, index, value, opt});
    }
    switch (opcode)
    {
        case audioMasterVersion:
            return m_settings.version;
        case audioMasterGetTime:
        {
            if (!m_settings.giveTimeInfo)
                return 0;
            m_timeInfo.sampleRate = m_sampleRate;
            m_timeInfo.tempo = m_settings.tempo;
            // At 44100 Hz and 120 BPM, sample 110250 is 2.5 seconds in, which is 5 quarter notes;
            // in 4/4 its bar began at floor(5 / 4) * 4 = 4.
            m_timeInfo.ppqPos = m_timeInfo.samplePos / m_sampleRate * m_settings.tempo / 60.0;
            m_timeInfo.barStartPos = std::floor(m_timeInfo.ppqPos / 4.0) * 4.0;
            m_timeInfo.timeSigNumerator = 4;
            m_timeInfo.timeSigDenominator = 4;
            m_timeInfo.flags =
                kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
            // Points into this object: the next time request overwrites the values, and the
            // pointer dies with the object.
            return reinterpret_cast<VstIntPtr>(&m_timeInfo);
        }
        case audioMasterProcessEvents:
        {
            const auto* events = static_cast<const VstEvents*>(ptr);
            if (!events)
                return 0;
            std::lock_guard<std::mutex> guard(m_lock);
            // Other event types and null slots are skipped, since only a MIDI event may be read
            // through the VstMidiEvent layout.
            for (VstInt32 i = 0; i < events->numEvents; ++i)
                if (VstEventSlots(events)[i] && VstEventSlots(events)[i]->type == kVstMidiType)
                    m_receivedMIDI.push_back(*reinterpret_cast<const VstMidiEvent*>(VstEventSlots(events)[i]));
            return 1;
        }
        case audioMasterCanDo:
            if (!ptr)
                return 0;
            if (std::strcmp(static_cast<const char*>(ptr), "sendVstTimeInfo") == 0)
                return m_settings.giveTimeInfo ? 1 : 0;
            return HostCanDo(static_cast<const char*>(ptr)) ? 1 : 0;
        case audioMasterGetSampleRate:
            return VstIntPtr(m_sampleRate);
        case audioMasterGetBlockSize:
            return m_blockSize;
        case audioMasterGetVendorString:
            if (ptr)
                std::strcpy(static_cast<char*>(ptr), "Tarsk");
            return ptr ? 1 : 0;
        case audioMasterGetProductString:
            // No buffer size comes with the request, so the text must stay within the interface's
            // 64 characters; this one takes 19 bytes with its terminator.
            if (ptr)
                std::strcpy(static_cast<char*>(ptr), "Tarsk offline host");
            return ptr ? 1 : 0;
        case audioMasterGetVendorVersion:
            return 1000;
        // Acknowledged and logged, nothing more: an I/O change, for one, leads to no action here,
        // and callers look it up in the log.
        case audioMasterAutomate:
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
        case audioMasterIOChanged:
        case audioMasterWantMidi:
            return 1;
        default:
            return 0;
    }
}

}  // namespace Tarsk::Tools
