#pragma once
// Makes switching a filter off and on inaudible. Switched on, the filter simply runs. Switched off, the
// dry input comes out, delayed by the filter's latency so that dry and processed signals stay aligned,
// while the filter keeps running on silence so that its state decays. A switch runs two linear fades of
// equal length: switching off cross-fades the output to the dry signal, then fades the filter's input
// out; switching on fades the input in, then cross-fades the output back. A filter that follows its dry
// input while switched off (one whose settings then make it an exact identity) is switched back on at once.

#include <cstdint>

#include "dsp/DynamicAudioStream.h"
#include "dsp/Filter.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

class CFilterBypassManagerBase
{
public:
    virtual ~CFilterBypassManagerBase() = default;
};

class CFilterBypassManager : public CFilterBypassManagerBase
{
public:
    enum EPhase
    {
        kSteady,
        kInputFade,
        kOutputFade
    };

    CFilterBypassManager();
    // Shares the filter; copies the state and the delay line; scratch streams start empty.
    CFilterBypassManager(const CFilterBypassManager& other);
    CFilterBypassManager& operator=(const CFilterBypassManager&) = delete;
    ~CFilterBypassManager() override;

    // Binds the filter (not owned), sizes the working streams for the largest block and the filter's
    // latency, clears the delay line and ends any fade.
    void Init(IFilter* filter, int32_t maxBlockSize, double sampleRate);
    // Points a copied manager at the copy of its filter, keeping every other state.
    void Rebind(IFilter* filter) { m_filter = filter; }
    // Duration of one fade; never shorter than the filter's latency in samples.
    void SetRampTime(double milliseconds);
    void SetBypass(bool bypassed);
    // Ends any fade at once.
    void ResetRamp();
    // The latency the delay line is built for.
    int32_t GetLatency() const { return m_latency; }
    void Process(const CProcessBlock& block);
    // Answers true when the block produced sound: the filter's own answer, or dry sound still leaving
    // the delay line.
    bool ProcessSilence(const CProcessBlock& block);

    IFilter* GetFilter() const { return m_filter; }
    bool IsEnabled() const { return m_enabled; }
    EPhase GetPhase() const { return m_phase; }
    float GetGain() const { return m_gain; }
    float GetStep() const { return m_step; }
    double GetRampTime() const { return m_rampTime; }

private:
    void ComputeStep();
    // The filter's FollowBypassedInput on the block's dry input; remembers the answer.
    void FollowDry(const CProcessBlock& filterBlock, IAudioStreams& dry);
    // Applies the MIDI rule of a switched-off filter to the block handed to it.
    void PrepareFilterBlock(const CProcessBlock& block, CProcessBlock& filterBlock) const;
    // Feeds the delay line and answers the dry streams of the block.
    const IAudioStreams& DelayInputs(IAudioStreams& inputs, int32_t frames);
    void SizeScratch(int32_t channels, int32_t frames);
    void CheckLatency();
    bool DrySounds(const IAudioStreams& dry, int32_t frames) const;
    int32_t FilterInputs() const;
    int32_t FilterOutputs() const;

    CDynamicAudioStreams m_scratch;
    double m_sampleRate = 0;
    EPhase m_phase = kSteady;
    // Switched off and steady, the filter followed the dry input of every block so far: it may come back
    // at once.
    bool m_followed = false;
    float m_gain = 0;
    float m_step = 0;
    double m_rampTime = 0;
    bool m_enabled = true;
    IFilter* m_filter = nullptr;
    CDynamicAudioStreams m_delay;
    int32_t m_latency = 0;
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
