// A VST 2.4 effect of the hosting tests whose pins change after the host set it up: its parameters say how
// many inputs and outputs it wants, and whether it takes them at once (in setParameter, on the thread that
// sets them, a host's configuring thread or a state being restored) or in its next processReplacing (on the
// audio thread); either way it tells the host through audioMasterIOChanged. It reads every input and writes
// every output it has at that moment, as plug-ins do: output c carries input c (of the inputs it has, in
// turn; none: silence) plus (c + 1) / 8, so that a test sees which output reached which stream.
//
// Its whole state is its parameters, which a host stores and restores: a saved state brings the same
// change into a fresh process. Tests in the same process may also hold processReplacing until they release
// it (Vst2PinChangerHold), to make a block last while they act.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "plugin/vst/VSTInterface.h"

namespace
{

enum Param : int32_t
{
    kInputsParam = 0,
    kOutputsParam,
    kWhileProcessingParam,
    kParamCount
};

// A parameter value v asks for round(v * 100) pins: past what a host can give.
constexpr float kPinsScale = 100.0f;
constexpr int32_t kDefaultPins = 2;

struct SPinChanger
{
    AEffect effect{};
    audioMasterCallback host = nullptr;
    float params[kParamCount] = {kDefaultPins / kPinsScale, kDefaultPins / kPinsScale, 0.0f};
    // A change of pins asked for while processing, taken by the next processReplacing.
    bool owed = false;
};

std::atomic<bool> g_hold{false};
std::atomic<bool> g_holding{false};

SPinChanger& Of(AEffect* effect)
{
    return *static_cast<SPinChanger*>(effect->object);
}

int32_t PinsOf(float value)
{
    return int32_t(std::lround(std::fmax(0.0f, std::fmin(value, 1.0f)) * kPinsScale));
}

void TakePins(SPinChanger& plug)
{
    plug.owed = false;
    plug.effect.numInputs = PinsOf(plug.params[kInputsParam]);
    plug.effect.numOutputs = PinsOf(plug.params[kOutputsParam]);
    if (plug.host)
        plug.host(&plug.effect, audioMasterIOChanged, 0, 0, nullptr, 0.0f);
}

void SetParameter(AEffect* effect, VstInt32 index, float value)
{
    SPinChanger& plug = Of(effect);
    if (index < 0 || index >= kParamCount)
        return;
    plug.params[index] = value;
    if (index == kWhileProcessingParam)
        return;
    if (plug.params[kWhileProcessingParam] >= 0.5f)
        plug.owed = true;
    else if (PinsOf(plug.params[kInputsParam]) != effect->numInputs ||
             PinsOf(plug.params[kOutputsParam]) != effect->numOutputs)
        TakePins(plug);
}

float GetParameter(AEffect* effect, VstInt32 index)
{
    return index >= 0 && index < kParamCount ? Of(effect).params[index] : 0.0f;
}

void ProcessReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    SPinChanger& plug = Of(effect);
    // The first channel of each side, taken whatever it has, as many plug-ins do: a missing array shows here.
    float* volatile firstInput = inputs[0];
    float* volatile firstOutput = outputs[0];
    (void)firstInput;
    (void)firstOutput;
    // Every pin it has now, read and written whole: a short array shows here.
    const int32_t inputCount = effect->numInputs;
    const int32_t outputCount = effect->numOutputs;
    for (int32_t c = 0; c < outputCount; ++c)
        for (int32_t i = 0; i < frames; ++i)
            outputs[c][i] = (inputCount > 0 ? inputs[c % inputCount][i] : 0.0f) + float(c + 1) / 8.0f;
    if (plug.owed)
        TakePins(plug);
    if (g_hold.load())
    {
        g_holding.store(true);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (g_hold.load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_holding.store(false);
    }
}

VstIntPtr Dispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float)
{
    switch (opcode)
    {
        case effClose: delete &Of(effect); return 0;
        case effGetParamName:
        {
            const char* const names[kParamCount] = {"Inputs", "Outputs", "Later"};
            if (index >= 0 && index < kParamCount)
                std::snprintf(static_cast<char*>(ptr), 9, "%s", names[index]);
            return 0;
        }
        case effGetParamDisplay:
            if (index >= 0 && index < kParamCount)
                std::snprintf(static_cast<char*>(ptr), 9, "%d",
                              index == kWhileProcessingParam ? int(Of(effect).params[index] >= 0.5f)
                                                             : PinsOf(Of(effect).params[index]));
            return 0;
        case effGetEffectName: std::snprintf(static_cast<char*>(ptr), 32, "Pin Changer"); return 1;
        case effGetVendorString: std::snprintf(static_cast<char*>(ptr), 64, "Fixture Maker"); return 1;
        case effGetPlugCategory: return kPlugCategEffect;
        case effGetInputProperties:
        case effGetOutputProperties:
            std::snprintf(static_cast<VstPinProperties*>(ptr)->label, kVstMaxLabelLen, "%s %d",
                          opcode == effGetInputProperties ? "In" : "Out", index + 1);
            return 1;
        case effSetSpeakerArrangement: return 1;
        case effGetVstVersion: return kVstVersion;
        default: return 0;
    }
}

}  // namespace

// Tests of the same process: while on, processReplacing waits, after its outputs are written, until it goes
// off; Vst2PinChangerHolding says whether one waits now.
extern "C" __attribute__((visibility("default"))) void Vst2PinChangerHold(bool hold)
{
    g_hold.store(hold);
}

extern "C" __attribute__((visibility("default"))) bool Vst2PinChangerHolding()
{
    return g_holding.load();
}

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    auto* plug = new SPinChanger;
    plug->host = host;
    AEffect& effect = plug->effect;
    effect.magic = kEffectMagic;
    effect.dispatcher = &Dispatcher;
    effect.setParameter = &SetParameter;
    effect.getParameter = &GetParameter;
    effect.processReplacing = &ProcessReplacing;
    effect.numParams = kParamCount;
    effect.numInputs = kDefaultPins;
    effect.numOutputs = kDefaultPins;
    effect.flags = effFlagsCanReplacing;
    effect.uniqueID = VstFourCC('F', 'x', 'P', 'n');
    effect.version = 1;
    effect.object = plug;
    return &effect;
}
