/*
 * Drives a chain of filters through whole blocks and checks both what its stages were handed and
 * what reached the outputs. Probe filters serve as stages: they scale or offset samples and record
 * what they saw, so a test can follow the audio from one stage to the next. The stages are owned
 * by the tests and added by pointer with false, so the chain must not delete them. The usual order
 * is to add stages, map their parameters, set the process info where needed, initialize, then
 * process. The gain tests also attach a variations object, whose changes are computed ahead of the
 * block that plays them.
 */
#include "dsp/FilterChain.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/filters/Gain.h"
#include "tests/dsp/CompositeTestFilters.h"
#include "tests/support/AllocationCounter.h"

using namespace Tarsk::Audio::DSP;
using Tarsk::Audio::DSP::Filters::CGain;
using TarskDspTest::CProbeFilter;
using TarskDspTest::InitConfig;
using TarskDspTest::MakeBlock;
using TarskDspTest::MakeStreams;

namespace
{

// Records what it saw of a third (side-chain) input.
class CSideChainProbe : public CProbeFilter
{
public:
    CSideChainProbe() : CProbeFilter(3, 2) {}
    void DoProcess(const CProcessBlock& block) override
    {
        // -1 marks a block that carried no input streams at all, which a count of 0 would not tell
        // apart from an empty set.
        sawInputs = block.inputs ? block.inputs->GetCount() : -1;
        if (sawInputs >= 3)
        {
            // Sampled before the base class processes the block: the chain works in place, so the
            // stage's output may land on the samples read here.
            sideSilent = block.inputs->Get(2).IsSilent();
            sideValue = block.inputs->Get(2).GetConstData()[0];
        }
        CProbeFilter::DoProcess(block);
    }
    int32_t sawInputs = -1;
    bool sideSilent = false;
    float sideValue = -1;
};

// Records how many streams its last block handed it.
class CStreamCountProbe : public CProbeFilter
{
public:
    CStreamCountProbe(int32_t inputs, int32_t outputs) : CProbeFilter(inputs, outputs) {}
    void DoProcess(const CProcessBlock& block) override
    {
        sawInputs = block.inputs ? block.inputs->GetCount() : -1;
        sawOutputs = block.outputs ? block.outputs->GetCount() : -1;
        CProbeFilter::DoProcess(block);
    }
    int32_t sawInputs = -1;
    int32_t sawOutputs = -1;
};

float At(const CDynamicAudioStreams& streams, int32_t channel, int32_t frame)
{
    return streams.Get(channel).GetConstData()[frame];
}

}  // namespace

TEST(FilterChain, TailsAndLatenciesAreSums)
{
    // The sums have two special rules. One tail of -1 makes the whole tail -1 whatever the others
    // hold, and a sum too large for int32_t stops at the maximum: 2147483000 twice would be
    // 4294966000, so 2147483647 is expected. An empty chain answers 0 for both.
    struct Case
    {
        std::vector<int32_t> tails;
        std::vector<int32_t> latencies;
        int32_t tail;
        int32_t latency;
    } cases[] = {
        {{100, 50}, {3, 64}, 150, 67},
        {{100, -1, 50}, {0, 0, 0}, -1, 0},
        {{}, {}, 0, 0},
        {{2147483000, 2147483000}, {2147483000, 2147483000}, 2147483647, 2147483647},
    };
    for (const Case& c : cases)
    {
        // The chain keeps raw pointers, so each stage is allocated on its own: growing the vector
        // moves the unique_ptrs but not the filters. Declared before the chain, the stages also
        // outlive it.
        std::vector<std::unique_ptr<CProbeFilter>> stages;
        CFilterChain chain(int32_t(c.tails.size()));
        for (size_t i = 0; i < c.tails.size(); ++i)
        {
            stages.push_back(std::make_unique<CProbeFilter>());
            stages.back()->tail = c.tails[i];
            stages.back()->SetLatencySamples(c.latencies[i]);
            chain.AddFilter(stages.back().get(), false);
        }
        EXPECT_EQ(c.tail, chain.GetTailSize());
        EXPECT_EQ(c.latency, chain.GetLatency());
    }
}

TEST(FilterChain, StagesRunInSeriesInPlaceOnTheOutputs)
{
    CProbeFilter doubling, tripling;
    doubling.scale = 2;
    tripling.scale = 3;
    CFilterChain chain(2);
    chain.AddFilter(&doubling, false);
    chain.AddFilter(&tripling, false);
    chain.Initialize(InitConfig(64), 44100);
    EXPECT_EQ(2, chain.GetChannelsCount());
    EXPECT_EQ(0, chain.GetIntermediateStreamsCount());

    CDynamicAudioStreams in = MakeStreams(2, 64, 1), out = MakeStreams(2, 64);
    in.GetItem(1).GetData()[5] = -2;
    chain.Process(MakeBlock(&in, &out, 64));
    // 1 * 2 * 3 = 6, and the marked sample in channel 1 gives -2 * 2 * 3 = -12, which shows that
    // both channels went through both stages.
    EXPECT_EQ(6, At(out, 0, 0));
    EXPECT_EQ(-12, At(out, 1, 5));
    EXPECT_EQ(1, At(in, 0, 0));  // the inputs are only read
    // The second stage was handed 2, the first stage's result, and not the chain's input of 1.
    EXPECT_EQ(2, tripling.firstInput);
}

TEST(FilterChain, SideChainStageGetsASilentWorkingChannel)
{
    CSideChainProbe side;
    CProbeFilter after;
    CFilterChain chain(2);
    chain.AddFilter(&side, false);
    chain.AddFilter(&after, false);
    chain.SetProcessInfo(CProcessInfo(2, 2));
    chain.Initialize(InitConfig(-1), 44100);
    // The widest stage needs three channels while the block supplies two, so the chain has to
    // provide one working channel of its own.
    EXPECT_EQ(3, chain.GetChannelsCount());
    EXPECT_EQ(1, chain.GetIntermediateStreamsCount());

    // Longer than the 256 frames prepared without a block size: the working channel grows.
    CDynamicAudioStreams in = MakeStreams(2, 1024, 0.5f), out = MakeStreams(2, 1024);
    chain.Process(MakeBlock(&in, &out, 1024));
    EXPECT_EQ(3, side.sawInputs);
    EXPECT_TRUE(side.sideSilent);
    EXPECT_EQ(0, side.sideValue);
    EXPECT_EQ(0.5f, At(out, 1, 1023));
}

TEST(FilterChain, ChannelsAStageDoesNotProducePassThrough)
{
    CProbeFilter mono(1, 1), stereo;
    mono.scale = 2;
    CFilterChain chain(2);
    chain.AddFilter(&mono, false);
    chain.AddFilter(&stereo, false);
    chain.Initialize(InitConfig(16), 44100);
    // The count is that of the stage itself, not the width of the chain: the mono stage reports 1
    // although two channels run past it.
    EXPECT_EQ(1, chain.GetStageOutputsCount(0));
    EXPECT_EQ(2, chain.GetStageOutputsCount(1));

    // The outputs start at 9, so finding -i in channel 1 proves that the input was carried over
    // and not that the channel was merely left alone.
    CDynamicAudioStreams in = MakeStreams(2, 16), out = MakeStreams(2, 16, 9);
    for (int32_t i = 0; i < 16; ++i)
    {
        in.GetItem(0).GetData()[i] = float(i);
        in.GetItem(1).GetData()[i] = float(-i);
    }
    chain.Process(MakeBlock(&in, &out, 16));
    for (int32_t i = 0; i < 16; ++i)
    {
        ASSERT_EQ(2.0f * i, At(out, 0, i));
        ASSERT_EQ(float(-i), At(out, 1, i));
    }
}

// The channel counts the chain reads at Initialize serve only the stages they were read from: a stage put
// in after Initialize is handed its own counts, and the channels it does not produce pass through.
TEST(FilterChain, StageSetAfterInitializeGetsItsOwnChannelCounts)
{
    CProbeFilter stereo, after;
    CStreamCountProbe mono(1, 1);
    mono.scale = 3;
    CFilterChain chain(2);
    chain.AddFilter(&stereo, false);
    chain.AddFilter(&after, false);
    chain.Initialize(InitConfig(16), 44100);
    // The chain was initialized before this stage joined it, so the stage has to be prepared
    // separately, with the same block size and rate.
    mono.Initialize(InitConfig(16), 44100);
    chain.GetItem(0).SetFilter(&mono, false);

    CDynamicAudioStreams in = MakeStreams(2, 16, 2), out = MakeStreams(2, 16, 9);
    chain.Process(MakeBlock(&in, &out, 16));
    EXPECT_EQ(1, mono.sawInputs);
    EXPECT_EQ(1, mono.sawOutputs);
    EXPECT_EQ(1, chain.GetStageOutputsCount(0));
    for (int32_t i = 0; i < 16; ++i)
    {
        // Channel 0 is 2 * 3 from the new stage. Channel 1, which that stage does not produce,
        // keeps the input's 2 instead of the prefilled 9.
        ASSERT_EQ(6.0f, At(out, 0, i));
        ASSERT_EQ(2.0f, At(out, 1, i));
    }
}

TEST(FilterChain, SilenceRunsStagesUntilOneStillSounds)
{
    struct Case
    {
        std::vector<int32_t> tails;
        bool sounds;
        float output;
        std::vector<int> processed;  // DoProcess calls per stage
    } cases[] = {
        {{0, 0, 0}, false, 0, {0, 0, 0}},
        {{0, -1, 0}, true, 2, {0, 1, 1}},
        {{-1, 0, 0}, true, 2, {1, 1, 1}},
    };
    // On silent input, stages with tail 0 are skipped until one with tail -1 runs; from there on
    // each later stage runs, whatever its tail. With tails {0, -1, 0}, stage 1 turns 0 into 1 and
    // stage 2 doubles it, hence 2 and the calls {0, 1, 1}. With all tails at 0 the offset of stage
    // 1 is never heard.
    for (const Case& c : cases)
    {
        CProbeFilter stages[3];
        stages[1].offset = 1;  // sounds even on silence, when it is not skipped
        stages[2].scale = 2;
        CFilterChain chain(3);
        for (int32_t i = 0; i < 3; ++i)
        {
            stages[i].tail = c.tails[size_t(i)];
            chain.AddFilter(&stages[i], false);
        }
        chain.Initialize(InitConfig(32), 44100);
        // Prefilled with 5 so that the skipped case must really clear the outputs and flag them
        // silent.
        CDynamicAudioStreams out = MakeStreams(2, 32, 5);
        EXPECT_EQ(c.sounds, chain.ProcessSilence(MakeBlock(nullptr, &out, 32)));
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(c.processed[size_t(i)], stages[i].processed) << i;
        EXPECT_EQ(c.output, At(out, 0, 31));
        EXPECT_EQ(c.output, At(out, 1, 0));
        EXPECT_EQ(!c.sounds, out.Get(0).IsSilent());
    }
}

TEST(FilterChain, MissingStreamsAreHandledWithoutOverrun)
{
    CProbeFilter stage;
    CFilterChain chain(1);
    chain.AddFilter(&stage, false);
    chain.Initialize(InitConfig(8), 44100);
    // Too few outputs: nothing can be processed in place, so the outputs given are silenced.
    CDynamicAudioStreams in = MakeStreams(2, 8, 1), one = MakeStreams(1, 8, 3);
    chain.Process(MakeBlock(&in, &one, 8));
    EXPECT_TRUE(one.Get(0).IsSilent());
    EXPECT_EQ(0, stage.processed);
    // Too few inputs: the missing ones read as silence.
    CDynamicAudioStreams mono = MakeStreams(1, 8, 1), out = MakeStreams(2, 8, 3);
    chain.Process(MakeBlock(&mono, &out, 8));
    // The one input given arrives in channel 0. Channel 1 had 3 in it and must be overwritten with
    // silence.
    EXPECT_EQ(1, At(out, 0, 7));
    EXPECT_EQ(0, At(out, 1, 7));
}

TEST(FilterChain, BypassedStageWithLatencyKeepsItsDryTailThroughSilence)
{
    CProbeFilter delayed, after;
    delayed.SetLatencySamples(64);
    CFilterChain chain(2);
    chain.AddFilter(&delayed, false);
    // Called between the two AddFilter calls because it applies to the stage added last. The
    // default of false starts that stage bypassed.
    const int32_t on = chain.AddFilterEnableParam("On", false);
    chain.AddFilter(&after, false);
    chain.Initialize(InitConfig(32), 44100);
    EXPECT_EQ(0, on);
    EXPECT_EQ(64, chain.GetLatency());

    CDynamicAudioStreams in = MakeStreams(2, 32, 1), out = MakeStreams(2, 32);
    chain.Process(MakeBlock(&in, &out, 32));
    // The bypassed signal is still delayed by the stage's 64 samples, which is two blocks of 32.
    // The block of ones fed at frames 0 to 31 therefore comes out at frames 64 to 95, in the
    // second silent block.
    const bool expected[] = {false, true, false};
    for (bool sounds : expected)
    {
        EXPECT_EQ(sounds, chain.ProcessSilence(MakeBlock(nullptr, &out, 32)));
        EXPECT_EQ(sounds ? 1.0f : 0.0f, At(out, 0, 0));
    }
}

TEST(FilterChain, BlocksAllocateNothingOnceInitialized)
{
    CGain first(CGain::CConfig{2, -40, 40, "%+.1f"}), second(CGain::CConfig{2, -40, 40, "%+.1f"});
    CProbeFilter side(3, 2);
    CFilterChain chain(3);
    chain.AddFilter(&first, false);
    const int32_t gain = chain.MapInputParam(0);
    chain.AddFilter(&second, false);
    const int32_t on = chain.AddFilterEnableParam("Second On", true);
    chain.MapOutputCurves("Second ");
    chain.AddFilter(&side, false);
    chain.SetProcessInfo(CProcessInfo(2, 2));
    chain.Initialize(InitConfig(128), 48000);

    CFilterPropertiesVariations variations;
    variations.Reset(chain, 1);
    chain.SetInputs(variations.GetCurrentProperties());
    variations.ApplyPendingChanges();
    CDynamicAudioStreams in = MakeStreams(2, 128, 0.25f), out = MakeStreams(2, 128);
    CProcessBlock block = MakeBlock(&in, &out, 128);
    block.variations = &variations;
    CProcessBlock silent = MakeBlock(nullptr, &out, 128);
    // One block is played before counting starts, so the count covers repeated work and not the
    // set-up.
    chain.Process(block);

    TarskTest::CAllocationCounter counter;
    for (int b = 0; b < 40; ++b)
    {
        // The gain steps through -3 to 3, and the second stage is switched off for blocks 10 to 19
        // and 30 to 39. With every fifth block silent, the loop covers ramps, bypass changes and
        // silence together.
        variations.GetNext().SetParam(gain, (b % 7) - 3.0);
        variations.GetNext().SetParam(on, (b / 10) % 2 ? 0.0 : 1.0);
        variations.ComputeVariations(128);
        if (b % 5 == 4)
            chain.ProcessSilence(silent);
        else
            chain.Process(block);
        variations.ApplyPendingChanges();
        chain.UpdateOutputs();
        chain.UpdateOutputObjects();
    }
    EXPECT_EQ(0, counter.GetCount());
}

TEST(FilterChain, GainStagesFollowTheirMappedInputsInsideTheBlock)
{
    CGain gain;
    CFilterChain chain(1);
    chain.AddFilter(&gain, false);
    chain.MapInputParams();
    chain.SetProcessInfo(CProcessInfo(1, 1));
    chain.Initialize(InitConfig(4), 44100);
    CFilterPropertiesVariations variations;
    variations.Reset(chain, 1);
    chain.SetInputs(variations.GetCurrentProperties());
    // Applied before the new value is set, so that the ramp starts from the initial properties.
    variations.ApplyPendingChanges();
    variations.GetNext().SetParam(0, 20);
    // The ramp is worked out for 4 frames, which must be the length of the block that plays it.
    variations.ComputeVariations(4);
    CDynamicAudioStreams in = MakeStreams(1, 4, 1), out = MakeStreams(1, 4);
    CProcessBlock block = MakeBlock(&in, &out, 4);
    block.variations = &variations;
    chain.Process(block);
    EXPECT_EQ(1.0f, At(out, 0, 0));
    // The gain rises from 0 to 20 dB over 4 frames, so the frames play at 0, 5, 10 and 15 dB. 15
    // dB is 10^(15/20) = 5.6234, and the full 20 dB, a factor of 10, is reached only after the
    // last frame.
    EXPECT_NEAR(5.6234133, At(out, 0, 3), 1e-5);
    EXPECT_EQ(10.0f, gain.GetCurrentGain());
}
