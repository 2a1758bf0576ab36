#include "dsp/FilterBypassManager.h"

#include <cstdlib>
#include <cstring>

#include "core/ModuleUse.h"
#include "dsp/AudioStreamFunctions.h"
#include "dsp/EmptyStream.h"
#include "dsp/ProcessInfo.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

namespace
{

// A latency beyond this is taken as this: the delay line must stay addressable with 32-bit lengths.
constexpr int32_t kMaxLatency = 1 << 24;

// The event list a switched-off filter receives: it never has an entry to hand out.
class CNoMIDIEvents : public virtual Containers::IConstVector<MIDI::IConstMIDIEvent>
{
public:
    int32_t GetCount() const override { return 0; }
    const MIDI::IConstMIDIEvent& Get(int32_t) const override { std::abort(); }
};

const CNoMIDIEvents& NoEvents()
{
    static const System::TModuleStatic<CNoMIDIEvents> events;
    return events.Get();
}

CDummyMidiTarget& Discard()
{
    static System::TModuleStatic<CDummyMidiTarget> target;
    return target.Get();
}

// The gain the stream cross-fade reaches over a block.
void AdvanceGain(float& gain, float step, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
    {
        gain += step;
        gain = gain < 0.0f ? 0.0f : (gain > 1.0f ? 1.0f : gain);
    }
}

// Single-precision steps can leave the gain a rounding short of its end after the fade's length; within
// half a step it has arrived, so a fade lasts its nominal number of samples.
void Arrive(float& gain, float step)
{
    const float half = (step < 0 ? -step : step) * 0.5f;
    if (step < 0 && gain <= half)
        gain = 0.0f;
    else if (step > 0 && gain >= 1.0f - half)
        gain = 1.0f;
}

// A fade has ended when the gain reached the end its step runs to.
bool FadeEnded(float gain, float step) { return step < 0 ? gain <= 0.0f : gain >= 1.0f; }

// The stream cross-fade, or only the gain's course when there is no channel to fade, so that a fade
// always ends.
void CrossFade(const IConstAudioStreams& a, const IConstAudioStreams& b, IAudioStreams* outputs, int32_t frames,
               float& gain, float step)
{
    if (outputs && outputs->GetCount() > 0 && a.GetCount() > 0 && b.GetCount() > 0)
        CrossFadeAudioStreams(a, b, *outputs, frames, gain, -1, step);
    else
        AdvanceGain(gain, step, frames);
    Arrive(gain, step);
}

}  // namespace

CFilterBypassManager::CFilterBypassManager() = default;

CFilterBypassManager::CFilterBypassManager(const CFilterBypassManager& other)
    : CFilterBypassManagerBase(),
      m_sampleRate(other.m_sampleRate),
      m_phase(other.m_phase),
      m_followed(other.m_followed),
      m_gain(other.m_gain),
      m_step(other.m_step),
      m_rampTime(other.m_rampTime),
      m_enabled(other.m_enabled),
      m_filter(other.m_filter),
      m_delay(other.m_delay),
      m_latency(other.m_latency)
{
}

CFilterBypassManager::~CFilterBypassManager() = default;

int32_t CFilterBypassManager::FilterInputs() const
{
    return m_filter ? m_filter->GetCurrentIOConfiguration().GetInputsInfo().GetCount() : 0;
}

int32_t CFilterBypassManager::FilterOutputs() const
{
    return m_filter ? m_filter->GetCurrentIOConfiguration().GetOutputsInfo().GetCount() : 0;
}

void CFilterBypassManager::ComputeStep()
{
    if (m_rampTime <= 0 || m_sampleRate <= 0)
    {
        m_step = 0;
        m_phase = kSteady;
    }
    else
    {
        // The reciprocal of 0.001 as a float, not exactly 1000: one fade lasts the ramp time.
        m_step = static_cast<float>(999.999952502551 / (m_sampleRate * m_rampTime));
        if (m_latency > 0 && m_step >= 1.0f / static_cast<float>(m_latency))
            m_step = 1.0f / static_cast<float>(m_latency);
    }
    if (!m_enabled)
        m_step = -m_step;
}

void CFilterBypassManager::Init(IFilter* filter, int32_t maxBlockSize, double sampleRate)
{
    m_filter = filter;
    m_sampleRate = sampleRate;
    m_latency = 0;
    if (m_filter)
    {
        m_filter->SetBypass(!m_enabled);
        const int32_t latency = m_filter->GetLatency();
        m_latency = latency < 0 ? 0 : (latency > kMaxLatency ? kMaxLatency : latency);
    }
    const int32_t inputs = FilterInputs();
    const int32_t outputs = FilterOutputs();
    m_scratch.SetCount(inputs > outputs ? inputs : outputs, true);
    m_delay.SetCount(inputs, true);
    // Without latency the dry signal is the input itself and the delay line stays unused; a latency that
    // appears later starts from silence either way.
    if (m_latency == 0)
        SetStreamsLength(m_delay, 0);
    else if (maxBlockSize > 0)
        SetStreamsLength(m_delay, maxBlockSize + m_latency);
    else
        SetStreamsLength(m_delay, m_latency);
    if (maxBlockSize > 0)
        SetStreamsLength(m_scratch, maxBlockSize);
    ClearAudioStreams(m_delay);
    ComputeStep();
    m_phase = kSteady;
    m_followed = false;
    m_gain = m_enabled ? 1.0f : 0.0f;
}

void CFilterBypassManager::SetRampTime(double milliseconds)
{
    m_rampTime = milliseconds;
    ComputeStep();
}

void CFilterBypassManager::ResetRamp()
{
    m_phase = kSteady;
    m_followed = false;
    m_gain = m_enabled ? 1.0f : 0.0f;
}

void CFilterBypassManager::SetBypass(bool bypassed)
{
    if (m_filter)
        m_filter->SetBypass(bypassed);
    if (m_enabled == !bypassed)
        return;
    // A filter that followed its input while off is where running would have left it: no fades needed.
    const bool followed = !bypassed && m_followed && m_phase == kSteady;
    const bool immediate = m_step == 0 || followed;
    m_enabled = !bypassed;
    m_step = -m_step;
    m_followed = false;
    if (followed)
        m_gain = 1.0f;
    // With no ramp the switch takes effect at once; a fade in progress turns back from where it is.
    if (immediate || m_phase != kSteady)
        return;
    if (!m_enabled)
    {
        m_phase = kOutputFade;
        m_gain = 1.0f;
    }
    else
    {
        m_phase = kInputFade;
        m_gain = 0.0f;
    }
}

void CFilterBypassManager::CheckLatency()
{
    int32_t latency = m_filter->GetLatency();
    latency = latency < 0 ? 0 : (latency > kMaxLatency ? kMaxLatency : latency);
    if (latency != m_latency)
    {
        m_latency = latency;
        ComputeStep();
    }
}

void CFilterBypassManager::PrepareFilterBlock(const CProcessBlock& block, CProcessBlock& filterBlock) const
{
    filterBlock = block;
    if (m_enabled)
        return;
    // A switched-off filter neither hears nor sends MIDI: the events pass straight through.
    if (block.midiOutput && block.midiInput)
        block.midiOutput->SendMIDIEvents(*block.midiInput);
    filterBlock.midiInput = &NoEvents();
    filterBlock.midiOutput = &Discard();
}

const IAudioStreams& CFilterBypassManager::DelayInputs(IAudioStreams& inputs, int32_t frames)
{
    const int32_t latency = m_latency;
    if (latency < 1)
        return inputs;
    for (int32_t c = 0; c < m_delay.GetCount(); ++c)
    {
        CDynamicAudioStream& line = m_delay.GetItem(c);
        const int32_t length = line.GetLength();
        if (length >= latency)
        {
            float* data = line.GetSamples().m_data;
            std::memmove(data, data + (length - latency), sizeof(float) * size_t(latency));
            line.SetLength(latency + frames);
        }
        else
        {
            // The latency grew beyond the history held: the history ends the delay, silence comes first.
            line.SetLength(latency + frames);
            float* data = line.GetSamples().m_data;
            std::memmove(data + (latency - length), data, sizeof(float) * size_t(length));
            std::memset(data, 0, sizeof(float) * size_t(latency - length));
        }
        float* out = line.GetData() + latency;
        const IAudioStream* input = c < inputs.GetCount() ? &inputs.Get(c) : nullptr;
        const float* in = input ? input->GetConstData() : nullptr;
        const int32_t stride = input ? input->GetStride() : 0;
        int32_t readable = in ? frames : 0;
        if (in && stride != 0 && input->GetLength() < readable)
            readable = input->GetLength();
        for (int32_t i = 0; i < readable; ++i)
            out[i] = in[int64_t(i) * stride];
        for (int32_t i = readable; i < frames; ++i)
            out[i] = 0;
    }
    return m_delay;
}

bool CFilterBypassManager::DrySounds(const IAudioStreams& dry, int32_t frames) const
{
    // Without latency the dry signal of a silent block is the silent input itself.
    if (m_latency < 1)
        return false;
    for (int32_t c = 0; c < dry.GetCount(); ++c)
    {
        const IAudioStream& stream = dry.Get(c);
        const float* data = stream.GetConstData();
        const int32_t n = frames < stream.GetLength() ? frames : stream.GetLength();
        for (int32_t i = 0; data && i < n; ++i)
            if (data[i] != 0)
                return true;
    }
    return false;
}

void CFilterBypassManager::SizeScratch(int32_t channels, int32_t frames)
{
    m_scratch.SetCount(channels, false);
    SetStreamsLength(m_scratch, frames);
}

void CFilterBypassManager::Process(const CProcessBlock& block)
{
    if (!m_filter)
        return;
    if (m_filter->HandlesOwnBypass())
    {
        m_filter->Process(block);
        return;
    }
    CheckLatency();
    CProcessBlock filterBlock;
    PrepareFilterBlock(block, filterBlock);
    // Switched on, steady and without latency, the filter simply runs: there is nothing to delay or fade.
    if (m_phase == kSteady && m_enabled && m_latency < 1)
    {
        m_filter->Process(filterBlock);
        return;
    }
    const int32_t frames = block.framesCount > 0 ? block.framesCount : 0;
    // The filter's channel counts are looked up only where a branch needs them.
    CEmptyStreams missing(block.inputs ? 0 : FilterInputs(), frames);
    IAudioStreams& in = block.inputs ? *block.inputs : missing;
    const IAudioStreams& dry = DelayInputs(in, frames);

    switch (m_phase)
    {
    case kSteady:
        if (m_enabled)
        {
            m_filter->Process(filterBlock);
        }
        else
        {
            // Followed only without latency: the dry signal is then the filter's own input.
            if (m_latency == 0)
                FollowDry(filterBlock, in);
            else
                m_followed = false;
            if (!m_followed)
            {
                SizeScratch(FilterOutputs(), frames);
                CProcessBlock silent = filterBlock;
                silent.inputs = nullptr;
                silent.outputs = &m_scratch;
                m_filter->ProcessSilence(silent);
            }
            if (block.outputs)
                CopyAudioStreams(dry, *block.outputs, frames);
        }
        break;
    case kOutputFade:
    {
        m_followed = false;
        SizeScratch(FilterOutputs(), frames);
        CProcessBlock processed = filterBlock;
        processed.outputs = &m_scratch;
        m_filter->Process(processed);
        CrossFade(dry, m_scratch, block.outputs, frames, m_gain, m_step);
        if (FadeEnded(m_gain, m_step))
        {
            if (m_step < 0)
            {
                m_phase = kInputFade;
                m_gain = 1.0f;
            }
            else
            {
                m_phase = kSteady;
            }
        }
        break;
    }
    case kInputFade:
    {
        m_followed = false;
        const int32_t inputs = FilterInputs();
        const int32_t outputs = FilterOutputs();
        SizeScratch(inputs > outputs ? inputs : outputs, frames);
        CEmptyStreams silence(inputs, frames);
        CrossFade(silence, in, &m_scratch, frames, m_gain, m_step);
        CProcessBlock faded = filterBlock;
        faded.inputs = &m_scratch;
        faded.outputs = &m_scratch;
        m_filter->Process(faded);
        if (block.outputs)
            CopyAudioStreams(dry, *block.outputs, frames);
        if (FadeEnded(m_gain, m_step))
        {
            if (m_step >= 0)
            {
                m_phase = kOutputFade;
                m_gain = 0.0f;
            }
            else
            {
                m_phase = kSteady;
            }
        }
        break;
    }
    }
}

void CFilterBypassManager::FollowDry(const CProcessBlock& filterBlock, IAudioStreams& dry)
{
    CProcessBlock followed = filterBlock;
    followed.inputs = &dry;
    followed.outputs = nullptr;
    m_followed = m_filter->FollowBypassedInput(followed);
}

bool CFilterBypassManager::ProcessSilence(const CProcessBlock& block)
{
    if (!m_filter)
        return false;
    if (m_filter->HandlesOwnBypass())
        return m_filter->ProcessSilence(block);
    CheckLatency();
    CProcessBlock filterBlock;
    PrepareFilterBlock(block, filterBlock);
    const int32_t frames = block.framesCount > 0 ? block.framesCount : 0;
    CEmptyStreams silence(FilterInputs(), frames);
    const IAudioStreams& dry = DelayInputs(silence, frames);

    if (m_phase == kOutputFade)
    {
        m_followed = false;
        SizeScratch(FilterOutputs(), frames);
        CProcessBlock processed = filterBlock;
        processed.outputs = &m_scratch;
        const bool sounded = m_filter->ProcessSilence(processed);
        CrossFade(dry, m_scratch, block.outputs, frames, m_gain, m_step);
        // Silent input leaves nothing to fade on the input side.
        if (FadeEnded(m_gain, m_step))
            m_phase = kSteady;
        return sounded || DrySounds(dry, frames);
    }
    if (m_enabled)
        return m_filter->ProcessSilence(filterBlock);

    if (m_latency == 0 && m_phase == kSteady)
        FollowDry(filterBlock, silence);
    else
        m_followed = false;
    bool sounded = false;
    if (!m_followed)
    {
        SizeScratch(FilterOutputs(), frames);
        CProcessBlock silent = filterBlock;
        silent.outputs = &m_scratch;
        sounded = m_filter->ProcessSilence(silent);
    }
    if (block.outputs)
        CopyAudioStreams(dry, *block.outputs, frames);
    // The delay line may still carry the dry tail of the last sounding block.
    return sounded || DrySounds(dry, frames);
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
