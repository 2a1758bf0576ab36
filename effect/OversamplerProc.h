#pragma once
// Oversampling by 2 or 4 around a per-sample operation: each active 2x stage up-samples the sample and an
// inserted zero, runs the inner stages (or the operation) on both, and down-samples them again, keeping the
// first. Every filter therefore sees its samples in time order at its own rate. Running the same recursion
// with nothing in the middle gives a dry signal with the wet path's filtering and delay.

#include <cstdint>

#include "dsp/Array.h"
#include "effect/HalfBandFilterProc.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{
namespace Algorithm
{

class OversamplerProc
{
public:
    // Room for 4x: two stages.
    static constexpr int32_t kMaxStages = 2;
    // Coefficients per chain the stages are configured for, whatever set is selected later.
    static constexpr int32_t kSections = HalfBandFilterProc<double>::kMaxCoefficients;

    // `stages` stages (all active), each configured for the channels with six coefficients per chain.
    OversamplerProc(int32_t channels, int32_t stages);

    // The prepare step: two stages, each configured for the channels.
    void SetChannels(int32_t channels);
    // Activates `active` stages (clamped to 0..2), resets the ones that become active and selects the
    // coefficient set of every active stage. Never allocates once two stages exist.
    void SetType(int32_t active, int32_t count, bool steep);
    // The array size behind the two operations above; lowering it keeps the stages allocated.
    void SetStagesCount(int32_t count);
    // Clears every active stage.
    void Reset();

    int32_t GetActiveStages() const { return stages.GetSize(); }

    // Runs `operation(double&)` on every high-rate sample of one input sample of a channel, through the
    // first `depth` stages (stage depth - 1 outermost).
    template <class TOperation>
    void Process(double& sample, int32_t channel, int32_t depth, TOperation& operation)
    {
        if (depth <= 0)
        {
            operation(sample);
            return;
        }
        // The stages' filters run as polyphase pairs: the same results as sample by sample, without the
        // halves that only see inserted zeros or feed dropped samples.
        Resampler2xStage& stage = stages[depth - 1];
        double u0, u1;
        stage.up.Upsample(channel, sample, u0, u1);
        Process(u0, channel, depth - 1, operation);
        Process(u1, channel, depth - 1, operation);
        sample = stage.down.Downsample(channel, u0, u1);
    }

    // The same for two channels at once, with the same results for each; the operation sees channel A's
    // sample, then channel B's.
    template <class TOperation>
    void ProcessPair(double& sampleA, double& sampleB, int32_t channelA, int32_t channelB, int32_t depth,
                     TOperation& operation)
    {
        if (depth <= 0)
        {
            operation(sampleA);
            operation(sampleB);
            return;
        }
        Resampler2xStage& stage = stages[depth - 1];
        double a0, a1, b0, b1;
        stage.up.UpsamplePair(channelA, sampleA, a0, a1, channelB, sampleB, b0, b1);
        ProcessPair(a0, b0, channelA, channelB, depth - 1, operation);
        ProcessPair(a1, b1, channelA, channelB, depth - 1, operation);
        stage.down.DownsamplePair(channelA, a0, a1, sampleA, channelB, b0, b1, sampleB);
    }

    // Process on `count` samples of one channel in turn, with the same results: each active stage runs over
    // the whole block, up-sampling it into `scratch`, the inner stages (or the operation) run on that, and
    // the stage down-samples it back. `operation(double* samples, int32_t count)` gets the samples at the
    // highest rate, 2^depth of them per input sample. `scratch` holds 6 x count values.
    template <class TOperation>
    void ProcessBlock(double* samples, int32_t count, int32_t channel, int32_t depth, double* scratch,
                      TOperation& operation)
    {
        if (depth <= 0)
        {
            operation(samples, count);
            return;
        }
        Resampler2xStage& stage = stages[depth - 1];
        double* high = scratch;
        stage.up.UpsampleBlock(channel, samples, high, count);
        ProcessBlock(high, 2 * count, channel, depth - 1, scratch + 2 * count, operation);
        stage.down.DownsampleBlock(channel, high, samples, count);
    }

    // The same for two channels paired lane by lane; the operation gets both lanes.
    template <class TOperation>
    void ProcessBlockPair(DoublePair* samples, int32_t count, int32_t channelA, int32_t channelB, int32_t depth,
                          DoublePair* scratch, TOperation& operation)
    {
        if (depth <= 0)
        {
            operation(samples, count);
            return;
        }
        Resampler2xStage& stage = stages[depth - 1];
        DoublePair* high = scratch;
        stage.up.UpsampleBlock(channelA, channelB, samples, high, count);
        ProcessBlockPair(high, 2 * count, channelA, channelB, depth - 1, scratch + 2 * count, operation);
        stage.down.DownsampleBlock(channelA, channelB, high, samples, count);
    }

    Core::Array<Resampler2xStage> stages;
};

}  // namespace Algorithm
}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
