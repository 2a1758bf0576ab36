/*
 * Runs blocks of samples through CChannelsFrameBuffer's frame loop and through a ramped gain
 * filter, and checks samples, coefficient updates, the final gain and allocations. Streams filled
 * with one value go into a CProcessBlock together with an optional variations record. For a ramp,
 * the next values are set first, ComputeVariations turns the difference into steps for the block,
 * and the loop hands these to the processor. Output buffers start with values that the result
 * would not have, so samples that were not written show up.
 */
#include <gtest/gtest.h>

#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/OutputDataSync.h"
#include "tests/dsp/TestFilters.h"
#include "tests/support/AllocationCounter.h"

using namespace Tarsk::Audio::DSP;
using TarskDspTest::CRampedGainFilter;

namespace
{

CDynamicAudioStreams LoopStreams(int32_t count, int32_t frames, float value)
{
    CDynamicAudioStreams streams(count);
    for (int32_t c = 0; c < count; ++c)
    {
        streams.GetItem(c).SetLength(frames);
        for (int32_t i = 0; i < frames; ++i)
            streams.GetItem(c).GetData()[i] = value;
    }
    return streams;
}

// A block processor that only scales, to read the ramp directly.
struct CScaler
{
    // Keeps the step of the first value of record 0 and ignores other records. For 1 -> 0 over 4
    // frames the step is -0.25.
    void SetRampRecord(int32_t record, const IConstParamsValues& steps)
    {
        if (record == 0)
            step = steps.GetValue(0);
    }
    void ProcessFrame(double* frame) { frame[0] *= gain; }
    // Moves only the target. The gain that ProcessFrame uses catches up in UpdateCoefficients, so
    // with sparse updates it stands still for several frames.
    void AdvanceRamps() { target += step; }
    void UpdateCoefficients()
    {
        gain = target;
        ++updates;
    }
    double gain = 1, target = 1, step = 0;
    int updates = 0;
};

}  // namespace

TEST(FrameLoop, FollowsTheStepsAndEndsOnTheNewValues)
{
    CRampedGainFilter filter(1);
    CFilterInitConfig config;
    filter.Initialize(config, 48000);
    CFilterPropertiesVariations variations;
    variations.Reset(filter, 1);
    variations.ApplyPendingChanges();
    variations.GetNext().SetParam(0, 0);  // 1 -> 0 over 4 frames
    variations.ComputeVariations(4);

    CDynamicAudioStreams in = LoopStreams(1, 4, 1), out = LoopStreams(1, 4, 9);
    CProcessBlock block;
    block.inputs = &in;
    block.outputs = &out;
    block.framesCount = 4;
    block.variations = &variations;

    CScaler scaler;
    // The record brings steps but no start value, so the scaler must already stand at the old
    // value 1 to give 1, 0.75, 0.5, 0.25.
    scaler.gain = scaler.target = 1;
    CChannelsFrameBuffer frames(1, 1, 0);
    frames.ProcessFrames(block, filter, scaler);
    EXPECT_EQ((std::vector<float>{1, 0.75f, 0.5f, 0.25f}),
              (std::vector<float>(out.Get(0).GetConstData(), out.Get(0).GetConstData() + 4)));
    EXPECT_EQ(4, scaler.updates);
    EXPECT_EQ(0, filter.GetGain());  // SetInputs with the next values at the end

    // Every 2^2 frames only.
    CChannelsFrameBuffer sparse(1, 1, 2);
    CScaler sparseScaler;
    CDynamicAudioStreams in8 = LoopStreams(1, 8, 1), out8 = LoopStreams(1, 8, 0);
    block.inputs = &in8;
    block.outputs = &out8;
    block.framesCount = 8;
    // The record still holds the steps for 4 frames. That does not matter here, as only the
    // updates are counted: 8 frames / 4 = 2.
    sparse.ProcessFrames(block, filter, sparseScaler);
    EXPECT_EQ(2, sparseScaler.updates);
}

TEST(FrameLoop, UnservedBlocksWriteNothingButKeepTheInputChange)
{
    CRampedGainFilter filter(2);
    filter.Initialize(CFilterInitConfig(), 48000);
    CFilterPropertiesVariations variations;
    variations.Reset(filter, 1);
    variations.ApplyPendingChanges();
    variations.GetNext().SetParam(0, 2);
    variations.ComputeVariations(16);

    CDynamicAudioStreams one = LoopStreams(1, 16, 1), outs = LoopStreams(2, 16, 3);
    CProcessBlock block;
    block.inputs = &one;
    block.outputs = &outs;
    block.framesCount = 16;
    block.variations = &variations;
    // One input stream does not serve a filter of two channels, so the outputs keep their 3. The
    // gain must still arrive at 2, or the change would be lost with the block.
    filter.Process(block);
    EXPECT_EQ(3.0f, outs.Get(0).GetConstData()[15]);
    EXPECT_EQ(2, filter.GetGain());
}

TEST(FrameLoop, OneOutputMoreThanInputsIsZero)
{
    CRampedGainFilter filter(2);
    CFilterInitConfig config;
    config.inputsCount = 1;
    filter.Initialize(config, 48000);
    CDynamicAudioStreams in = LoopStreams(1, 32, 1), out = LoopStreams(2, 32, 5);
    CProcessBlock block;
    block.inputs = &in;
    block.outputs = &out;
    block.framesCount = 32;
    filter.Process(block);
    EXPECT_GT(out.Get(0).GetConstData()[31], 0.5f);  // filtered
    for (int32_t i = 0; i < 32; ++i)
        ASSERT_EQ(0.0f, out.Get(1).GetConstData()[i]);
}

TEST(FrameLoop, SteadyStateBlocksAllocateNothing)
{
    const int32_t frames = 256;
    CRampedGainFilter filter(2);
    CFilterInitConfig config;
    config.maxBlockSize = frames;
    filter.Initialize(config, 48000);
    CFilterPropertiesVariations variations;
    variations.Reset(filter, config.variationFrames);
    variations.Init(filter, config.variationFrames);
    filter.SetInputs(variations.GetCurrentProperties());
    variations.ApplyPendingChanges();
    COutputDataSync sync;
    sync.SetRefreshRate(50);
    sync.SetSampleRate(48000);

    CDynamicAudioStreams in = LoopStreams(2, frames, 0.25f), out = LoopStreams(2, frames, 0);
    CProcessBlock block;
    block.inputs = &in;
    block.outputs = &out;
    block.framesCount = frames;

    // Created after the streams and the filter setup, so that only the work of the loop is
    // counted.
    TarskTest::CAllocationCounter counter;
    for (int b = 0; b < 12; ++b)
    {
        // Blocks 0, 3, 6 and 9 set 0, 0.3, 0.6 and 0.9. The last change falls on skipped silence,
        // so the final gain of 0.9 also shows that skipped blocks follow their inputs.
        if (b % 3 == 0)
            variations.GetNext().SetParam(0, 0.1 * b);
        variations.ComputeVariations(frames);
        block.variations = variations.GetVariations(kInputParams).GetCount() > 0 ? &variations : nullptr;
        // Sound, then silence that is processed (endless tail), then silence that is skipped.
        filter.SetTail(b < 9 ? -1 : 0);
        if (b < 6)
            filter.Process(block);
        else
            EXPECT_EQ(b < 9, filter.ProcessSilence(block));
        // Has to come after processing: it makes the next values current, and the record just used
        // describes the way between the two.
        variations.ApplyPendingChanges();
        sync.AddSamples(frames);
        if (sync.IsDue())
        {
            filter.UpdateOutputs();
            filter.UpdateOutputObjects();
            sync.Reset();
        }
    }
    EXPECT_EQ(0, counter.GetCount());
    EXPECT_NEAR(0.9, filter.GetGain(), 1e-12);
}
