// The fuzzed VST 2.4 plug-in (see FuzzedVSTPlug.h).

#include "fuzz/hostedplug/FuzzedVSTPlug.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "plugin/vst/VSTInterface.h"

#define FUZZED_PLUG_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

using namespace FuzzedVSTPlug;

struct SPlug
{
    AEffect effect{};
    audioMasterCallback host = nullptr;
    std::vector<float> params;
    std::vector<char> chunk;
    ERect rect{};
    std::vector<VstMidiEvent> events;
    std::vector<uint8_t> eventsRecord;
};

std::vector<uint8_t> g_script;
std::unique_ptr<CScriptReader> g_pool;
// Every effect made and not yet closed.
std::vector<SPlug*> g_live;
// The script misbehaves: long texts, bad chunks, a throw at call g_throwAt (counted in g_calls).
bool g_misbehaves = false;
int32_t g_throwAt = 0;
int32_t g_calls = 0;

// Every call of the host counts; the one the script names throws, as a plug-in written in C++ may.
void CountCall()
{
    if (++g_calls == g_throwAt)
        throw std::runtime_error("the fuzzed plug-in throws");
}

CScriptReader& Pool()
{
    if (!g_pool)
        g_pool = std::make_unique<CScriptReader>(nullptr, 0);
    return *g_pool;
}

SPlug* PlugOf(AEffect* effect)
{
    return static_cast<SPlug*>(effect->object);
}

// A text of up to `limit` characters from the pool, written without a terminator when it fills the limit.
void WriteText(void* destination, int32_t limit)
{
    if (!destination)
        return;
    auto* text = static_cast<char*>(destination);
    const uint8_t first = Pool().Next();
    if (g_misbehaves && first >= 200)
    {
        // Any length the host's text buffer holds, with a terminator when there is room for one.
        const uint32_t low = Pool().Next();
        const int32_t longLength =
            int32_t((low | (uint32_t(Pool().Next()) << 8)) % uint32_t(kLongestText + 1));
        std::memset(text, Pool().Next() | 1, size_t(longLength));
        if (longLength < kLongestText)
            text[longLength] = '\0';
        return;
    }
    const int32_t length = std::min<int32_t>(first, limit);
    for (int32_t i = 0; i < length; ++i)
        text[i] = char(Pool().Next());
    if (length < limit)
        text[length] = '\0';
}

float NextFloat()
{
    const int32_t bits = Pool().Next32();
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Calls back to the host as a plug-in may at any time: automation, gestures, MIDI, the transport, a new
// latency, a new editor size.
void CallHost(AEffect* effect)
{
    SPlug& plug = *PlugOf(effect);
    if (!plug.host)
        return;
    const uint8_t what = Pool().Next();
    switch (what % 8)
    {
        case 0: plug.host(effect, audioMasterAutomate, Pool().Count(32), 0, nullptr, NextFloat()); break;
        case 1:
        {
            const int32_t index = Pool().Count(32);
            plug.host(effect, audioMasterBeginEdit, index, 0, nullptr, 0.0f);
            plug.host(effect, audioMasterEndEdit, index, 0, nullptr, 0.0f);
            break;
        }
        case 2:
        {
            const int32_t count = Pool().Next() % 9;
            plug.events.assign(size_t(count), VstMidiEvent{});
            plug.eventsRecord.assign(offsetof(VstEvents, events) + size_t(std::max(count, 2)) * sizeof(VstEvent*), 0);
            auto* record = reinterpret_cast<VstEvents*>(plug.eventsRecord.data());
            record->numEvents = count;
            for (int32_t i = 0; i < count; ++i)
            {
                VstMidiEvent& event = plug.events[size_t(i)];
                event.type = Pool().Next() % 4 == 0 ? kVstSysExType : kVstMidiType;
                event.byteSize = sizeof(VstMidiEvent);
                event.deltaFrames = Pool().Count(512);
                for (char& byte : event.midiData)
                    byte = char(Pool().Next());
                VstEventSlots(record)[i] = reinterpret_cast<VstEvent*>(&event);
            }
            // A SysEx event of this record carries no dump: it is read by its type and skipped.
            for (VstMidiEvent& event : plug.events)
                if (event.type == kVstSysExType)
                    event.type = kVstMidiType + 1;
            plug.host(effect, audioMasterProcessEvents, 0, 0, record, 0.0f);
            break;
        }
        case 3: plug.host(effect, audioMasterGetTime, 0, Pool().Next32(), nullptr, 0.0f); break;
        case 4:
            effect->initialDelay = Pool().Count(250, 1000);
            plug.host(effect, audioMasterIOChanged, 0, 0, nullptr, 0.0f);
            break;
        case 5: plug.host(effect, audioMasterSizeWindow, Pool().Count(2000), Pool().Count(2000), nullptr, 0.0f); break;
        case 6: plug.host(effect, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f); break;
        default:
            // Channels it may come to have after it was set up: the host must not hand it more than it prepared.
            effect->numInputs = Pool().Count(72);
            effect->numOutputs = Pool().Count(72);
            break;
    }
}

VstIntPtr Dispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float)
{
    CountCall();
    SPlug& plug = *PlugOf(effect);
    switch (opcode)
    {
        case effClose:
            g_live.erase(std::remove(g_live.begin(), g_live.end(), &plug), g_live.end());
            delete &plug;
            return 0;
        case effGetParamName:
        case effGetParamLabel:
        case effGetParamDisplay: WriteText(ptr, kVstMaxParamStrLen); return 0;
        case effGetProgramName:
        case effGetProgramNameIndexed: WriteText(ptr, kVstMaxProgNameLen); return 1;
        case effGetEffectName: WriteText(ptr, kVstMaxEffectNameLen); return 1;
        case effGetVendorString: WriteText(ptr, kVstMaxVendorStrLen); return 1;
        case effGetProductString: WriteText(ptr, kVstMaxProductStrLen); return 1;
        case effShellGetNextPlugin: WriteText(ptr, kVstMaxEffectNameLen); return Pool().Next32();
        case effGetInputProperties:
        case effGetOutputProperties:
            if (ptr)
            {
                auto* pin = static_cast<VstPinProperties*>(ptr);
                WriteText(pin->label, kVstMaxLabelLen);
                WriteText(pin->shortLabel, kVstMaxShortLabelLen);
                pin->flags = Pool().Next32();
                pin->arrangementType = Pool().Next32();
            }
            return Pool().Next() % 2;
        case effGetChunk:
        {
            if (g_misbehaves)
            {
                // Every bad form: a size without data, a negative size, sizes beyond what a state may hold
                // (with a few bytes of data behind them).
                plug.chunk.assign(8, 'c');
                switch (Pool().Next() % 8)
                {
                    case 3:
                        if (ptr)
                            *static_cast<void**>(ptr) = nullptr;
                        return VstIntPtr(Pool().Count(1000)) + 1;
                    case 4:
                        if (ptr)
                            *static_cast<void**>(ptr) = plug.chunk.data();
                        return -1 - VstIntPtr(Pool().Next());
                    case 5:
                        if (ptr)
                            *static_cast<void**>(ptr) = plug.chunk.data();
                        return VstIntPtr(0x7fffffff);
                    case 6:
                        if (ptr)
                            *static_cast<void**>(ptr) = plug.chunk.data();
                        return (VstIntPtr(1) << 30) + 1;
                    default:
                        break;
                }
            }
            // A chunk the plug-in keeps until the next request, as long as the pool allows.
            const size_t length = std::min<size_t>(size_t(Pool().Next32()) & 0xFFFF, Pool().GetRemaining());
            plug.chunk.resize(length);
            for (char& byte : plug.chunk)
                byte = char(Pool().Next());
            if (ptr)
                *static_cast<void**>(ptr) = plug.chunk.empty() ? nullptr : plug.chunk.data();
            return VstIntPtr(length);
        }
        case effEditGetRect:
            plug.rect = ERect{VstInt16(Pool().Next32()), VstInt16(Pool().Next32()), VstInt16(Pool().Next32()),
                              VstInt16(Pool().Next32())};
            if (ptr)
                *static_cast<ERect**>(ptr) = Pool().Next() % 8 == 0 ? nullptr : &plug.rect;
            return 1;
        case effProcessEvents:
        case effSetSpeakerArrangement:
        case effMainsChanged:
        case effSetBypass:
        case effSetChunk:
            CallHost(effect);
            return Pool().Next32();
        default:
            (void)index;
            (void)value;
            return Pool().Next32();
    }
}

void SetParameter(AEffect* effect, VstInt32 index, float value)
{
    CountCall();
    SPlug& plug = *PlugOf(effect);
    if (index >= 0 && size_t(index) < plug.params.size())
        plug.params[size_t(index)] = value;
}

float GetParameter(AEffect* effect, VstInt32 index)
{
    CountCall();
    SPlug& plug = *PlugOf(effect);
    if (Pool().Next() % 4 == 0)
        return NextFloat();
    return index >= 0 && size_t(index) < plug.params.size() ? plug.params[size_t(index)] : 0.0f;
}

void ProcessReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    CountCall();
    // Reads every input and writes every output it has now, as many frames as it is given.
    volatile float sink = 0.0f;
    for (int32_t c = 0; c < effect->numInputs; ++c)
        for (int32_t i = 0; i < frames; ++i)
            sink = sink + inputs[c][i];
    for (int32_t c = 0; c < effect->numOutputs; ++c)
    {
        const float value = NextFloat();
        for (int32_t i = 0; i < frames; ++i)
            outputs[c][i] = value;
    }
    CallHost(effect);
}

}  // namespace

FUZZED_PLUG_EXPORT void FuzzedVSTPlugReleaseAll()
{
    for (SPlug* plug : g_live)
        delete plug;
    g_live.clear();
}

FUZZED_PLUG_EXPORT void FuzzedVSTPlugSetScript(const uint8_t* data, size_t size)
{
    FuzzedVSTPlugReleaseAll();
    g_script.assign(data, data + size);
    const SDeclarations declared = ReadDeclarations(g_script.data(), g_script.size());
    g_pool = std::make_unique<CScriptReader>(g_script.data() + declared.headSize, g_script.size() - declared.headSize);
    g_misbehaves = declared.misbehaves;
    g_throwAt = declared.throwAt;
    g_calls = 0;
}

FUZZED_PLUG_EXPORT AEffect* VSTPluginMain(audioMasterCallback host)
{
    const SDeclarations declared = ReadDeclarations(g_script.data(), g_script.size());
    CountCall();
    if (declared.noEffect)
        return nullptr;
    auto* plug = new SPlug;
    g_live.push_back(plug);
    plug->host = host;
    AEffect& effect = plug->effect;
    effect.magic = declared.wrongMagic ? VstFourCC('N', 'o', 'p', 'e') : kEffectMagic;
    effect.dispatcher = &Dispatcher;
    effect.setParameter = &SetParameter;
    effect.getParameter = &GetParameter;
    effect.processReplacing = declared.noProcessReplacing ? nullptr : &ProcessReplacing;
    effect.numParams = declared.numParams;
    effect.numPrograms = declared.numPrograms;
    effect.numInputs = declared.numInputs;
    effect.numOutputs = declared.numOutputs;
    effect.flags = declared.flags;
    effect.initialDelay = declared.initialDelay;
    effect.uniqueID = declared.uniqueID;
    effect.version = 1;
    effect.object = plug;
    // Room for the parameters a host may ask about. A record the host refuses is never closed: it goes with
    // the next script or FuzzedVSTPlugReleaseAll.
    plug->params.assign(size_t(std::clamp(declared.numParams, 0, 1 << 16)), 0.0f);
    return &effect;
}
