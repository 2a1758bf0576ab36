#pragma once
// Every call of the VST 2.4 host into its plug-in (the dispatcher, the parameter functions, processReplacing)
// goes through the adapter's guard, named by its opcode: a call that throws refuses the plug-in, and every
// call after it answers as one that did nothing (0, no value). A small value shared by the adapter's parts;
// the adapter outlives them.

#include <cstdint>
#include <string>

#include "hosting/HostedPluginGuard.h"
#include "plugin/vst/VSTInterface.h"

namespace Tarsk::Audio::VSTHost
{

class CVSTEffectCalls
{
public:
    CVSTEffectCalls(AEffect* effect, PluginHost::CHostedPluginGuard& guard)
        : m_effect(effect), m_guard(&guard)
    {
    }

    AEffect* GetEffect() const { return m_effect; }
    PluginHost::CHostedPluginGuard& GetGuard() const { return *m_guard; }
    bool IsRefused() const { return m_guard->IsRefused(); }

    // The dispatcher's answer; 0 without an effect, once refused, or when it throws.
    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const;
    // The calls that let the plug-in go (effClose, effEditClose, effMainsChanged off): made even once it is
    // refused.
    VstIntPtr DispatchToRelease(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                                float opt = 0.0f) const;
    // 0 once refused.
    float GetParameter(VstInt32 index) const;
    void SetParameter(VstInt32 index, float value) const;
    // False when it did not run to its end (refused, or it threw): the outputs are not the plug-in's.
    bool ProcessReplacing(float** inputs, float** outputs, VstInt32 frames) const;

    // "effGetChunk" and so on; "opcode <n>" for one without a name here (a static text either way).
    static const char* NameOf(VstInt32 opcode);

private:
    AEffect* m_effect;
    PluginHost::CHostedPluginGuard* m_guard;
};

// Why a chunk the plug-in answered to effGetChunk (its length and where it lies) cannot be taken, in words
// for the user: a negative length, one above maxLength, or a length without a chunk; empty for a chunk that
// can.
std::string DescribeBadChunk(VstIntPtr length, const void* chunk, int64_t maxLength);

}  // namespace Tarsk::Audio::VSTHost
