// The guarded calls into a hosted VST 2.4 plug-in (see VSTEffectCalls.h).

#include "hosting/vst/VSTEffectCalls.h"

namespace Tarsk::Audio::VSTHost
{

namespace
{

struct SOpcodeName
{
    VstInt32 opcode;
    const char* name;
};

// The rows only supply names: a call whose opcode has no row is still made, under the fallback
// text of NameOf.
constexpr SOpcodeName kOpcodeNames[] = {
    {effOpen, "effOpen"},
    {effClose, "effClose"},
    {effSetProgram, "effSetProgram"},
    {effGetProgram, "effGetProgram"},
    {effSetProgramName, "effSetProgramName"},
    {effGetProgramName, "effGetProgramName"},
    {effGetParamLabel, "effGetParamLabel"},
    {effGetParamDisplay, "effGetParamDisplay"},
    {effGetParamName, "effGetParamName"},
    {effSetSampleRate, "effSetSampleRate"},
    {effSetBlockSize, "effSetBlockSize"},
    {effMainsChanged, "effMainsChanged"},
    {effEditGetRect, "effEditGetRect"},
    {effEditOpen, "effEditOpen"},
    {effEditClose, "effEditClose"},
    {effEditIdle, "effEditIdle"},
    {effGetChunk, "effGetChunk"},
    {effSetChunk, "effSetChunk"},
    {effProcessEvents, "effProcessEvents"},
    {effCanBeAutomated, "effCanBeAutomated"},
    {effGetProgramNameIndexed, "effGetProgramNameIndexed"},
    {effGetInputProperties, "effGetInputProperties"},
    {effGetOutputProperties, "effGetOutputProperties"},
    {effGetPlugCategory, "effGetPlugCategory"},
    {effSetSpeakerArrangement, "effSetSpeakerArrangement"},
    {effSetBypass, "effSetBypass"},
    {effGetEffectName, "effGetEffectName"},
    {effGetVendorString, "effGetVendorString"},
    {effGetProductString, "effGetProductString"},
    {effCanDo, "effCanDo"},
    {effGetTailSize, "effGetTailSize"},
    {effIdle, "effIdle"},
    {effShellGetNextPlugin, "effShellGetNextPlugin"},
};

}  // namespace

// Compares the rows one by one, so their order has no meaning. What comes back is always a string
// literal, so the pointer may be kept.
const char* CVSTEffectCalls::NameOf(VstInt32 opcode)
{
    for (const SOpcodeName& entry : kOpcodeNames)
        if (entry.opcode == opcode)
            return entry.name;
    return "a dispatcher call";
}

VstIntPtr CVSTEffectCalls::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                    float opt) const
{
    // Written only when the dispatcher returns, so a call that the guard skips or that throws
    // leaves the 0.
    VstIntPtr answer = 0;
    if (m_effect)
        m_guard->Run(NameOf(opcode),
                     [&] { answer = m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt); });
    return answer;
}

// Takes the same path as Dispatch except for the guard's RunToRelease, which still reaches a
// plug-in that is refused. Keep it for calls that free something, as such a plug-in has already
// thrown.
VstIntPtr CVSTEffectCalls::DispatchToRelease(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                             float opt) const
{
    VstIntPtr answer = 0;
    if (m_effect)
        m_guard->RunToRelease(
            NameOf(opcode), [&] { answer = m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt); });
    return answer;
}

float CVSTEffectCalls::GetParameter(VstInt32 index) const
{
    float value = 0.0f;
    // getParameter is called without a null test of its own, because IsValidEffect turns away a
    // record that lacks it, setParameter or the dispatcher.
    if (m_effect)
        m_guard->Run("getParameter", [&] { value = m_effect->getParameter(m_effect, index); });
    return value;
}

void CVSTEffectCalls::SetParameter(VstInt32 index, float value) const
{
    if (m_effect)
        m_guard->Run("setParameter", [&] { m_effect->setParameter(m_effect, index, value); });
}

bool CVSTEffectCalls::ProcessReplacing(float** inputs, float** outputs, VstInt32 frames) const
{
    // processReplacing is tested here because IsValidEffect does not demand it. The tests run left
    // to right, so a missing effect or function gives false before the guard is entered.
    return m_effect && m_effect->processReplacing &&
           m_guard->Run("processReplacing",
                        [&] { m_effect->processReplacing(m_effect, inputs, outputs, frames); });
}

std::string DescribeBadChunk(VstIntPtr length, const void* chunk, int64_t maxLength)
{
    if (length < 0)
        return "it answered a chunk of " + std::to_string(length) + " bytes (in effGetChunk)";
    if (int64_t(length) > maxLength)
        return "it answered a chunk of " + std::to_string(length) + " bytes, more than the " +
               std::to_string(maxLength) + " a state may hold (in effGetChunk)";
    // The pointer matters only when there are bytes to read: length 0 with a null chunk passes as
    // an empty state, length 16 with a null chunk does not.
    if (length > 0 && !chunk)
        return "it answered a chunk of " + std::to_string(length) + " bytes and no data (in effGetChunk)";
    return std::string();
}

}  // namespace Tarsk::Audio::VSTHost
