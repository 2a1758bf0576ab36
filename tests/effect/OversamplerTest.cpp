// Half-band filters, the 2x stages, the oversampler recursion and the decimator.

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/CircularBuffer.h"
#include "effect/DecimatorProc.h"
#include "effect/HalfBandFilterProc.h"
#include "effect/OversamplerProc.h"
#include "effect/TransferFunction.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/BitPattern.h"

namespace
{

using namespace Tarsk::Audio::DSP::Algorithm;
using Tarsk::Core::TCircularBuffer;
using HalfBand = HalfBandFilterProc<double>;
using TarskTest::BitsOf;

// Copies the entries the array currently holds, GetSize() of them and not its capacity, so a test
// can compare a whole coefficient chain with a literal list in one check.
std::vector<double> Chain(const Tarsk::Core::Array<double>& a)
{
    return std::vector<double>(a.GetData(), a.GetData() + a.GetSize());
}

TEST(CircularBuffer, SizesRoundUpToPowersOfTwoAndReallocateOnlyOnChange)
{
    // Each row is a requested size and the size expected from it. A request of 0 still gives one
    // slot, an exact power such as 256 stays as it is, and 257 goes up to 512.
    const int32_t cases[][2] = {{0, 1}, {1, 2}, {2, 2}, {3, 4}, {200, 256}, {256, 256}, {257, 512}};
    for (const auto& c : cases)
    {
        TCircularBuffer<int> ring;
        ring.SetSize(c[0]);
        EXPECT_EQ(ring.GetSize(), c[1]) << c[0];
        // With a power-of-two size, size - 1 has every lower bit set, so an AND with the mask
        // wraps an index. A request of 200 gives size 256 and mask 255.
        EXPECT_EQ(ring.mask, c[1] - 1);
    }
    TCircularBuffer<double> ring;
    EXPECT_EQ(ring.GetSize(), 1);
    ring.SetSize(4);
    // A request of 3 rounds up to the 4 slots already there, so the storage pointer must stay the
    // same.
    const double* data = ring.data;
    ring.SetSize(3);
    EXPECT_EQ(ring.data, data);
    // Five pushes into four slots overwrite the 1.0 and leave 2, 3, 4, 5. Back(0) is the newest,
    // Back(3) the oldest, and Back(4) comes round to the newest again.
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0})
        ring.Push(v);
    EXPECT_EQ(ring.Back(0), 5.0);
    EXPECT_EQ(ring.Back(3), 2.0);
    EXPECT_EQ(ring.Back(4), 5.0);  // wrapped
    // The copy must own separate storage, yet keep both the contents and the write position, so
    // Back(1) still finds the 4.0 pushed just before the newest value.
    TCircularBuffer<double> copy(ring);
    EXPECT_NE(copy.data, ring.data);
    EXPECT_EQ(copy.Back(1), 4.0);
}

TEST(HalfBandFilter, SelectsTheBuiltInCoefficientSets)
{
    HalfBand filter(1, 6);
    EXPECT_EQ(filter.gain, 0.5);
    EXPECT_FALSE(filter.steep);
    // A new filter starts with full-length chains of zeros, not with empty ones. The two cases
    // sound different: empty chains do no filtering beyond an average of two samples.
    EXPECT_EQ(Chain(filter.chainA), std::vector<double>(6, 0.0));

    // The arguments are the number of coefficients per chain and whether to use the steep family.
    // Both chains are checked, because each has its own values.
    filter.SetType(3, true);
    EXPECT_TRUE(filter.steep);
    EXPECT_EQ(Chain(filter.chainA), (std::vector<double>{0.1271414136264853, 0.6528245886369117, 0.9176942834328115}));
    EXPECT_EQ(Chain(filter.chainB),
              (std::vector<double>{0.40056789819445626, 0.8204163891923343, 0.9763114515836773}));

    filter.SetType(6, false);
    EXPECT_EQ(filter.chainA[0], 0.01677466677723562);
    EXPECT_EQ(filter.chainB[5], 0.9599687404800694);

    // Count 1 is shared; invalid counts select 4 of the family; a steep 0 empties both chains.
    filter.SetType(1, true);
    // Holds the chain selected with the steep flag set, so that the same count without the flag
    // can be compared with it.
    const std::vector<double> steepOne = Chain(filter.chainA);
    filter.SetType(1, false);
    EXPECT_EQ(Chain(filter.chainA), steepOne);
    EXPECT_EQ(Chain(filter.chainB), std::vector<double>{0.7145421497126001});

    struct SCase
    {
        int32_t count;
        bool steep;
        int32_t size;
        double firstA;
    };
    const SCase cases[] = {{0, false, 4, 0.03583278843106211}, {7, false, 4, 0.03583278843106211},
                           {-1, true, 4, 0.07711507983241622}, {0, true, 0, 0}};
    for (const SCase& c : cases)
    {
        filter.SetType(c.count, c.steep);
        ASSERT_EQ(filter.chainA.GetSize(), c.size) << c.count;
        ASSERT_EQ(filter.chainB.GetSize(), c.size) << c.count;
        // The steep 0 case leaves the chain empty, so there is no first coefficient to read and
        // its firstA entry goes unused.
        if (c.size > 0)
        {
            EXPECT_EQ(filter.chainA[0], c.firstA) << c.count;
        }
    }
    EXPECT_EQ(filter.chainA.GetCapacity(), 6);  // selecting sets never reallocates
}

// With no sections in either chain, what remains is the current sample plus the previous one from
// the delayed path, times the gain of 0.5. The inputs 1, 3, -2, 0.5 give 0.5, 2, 0.5, -0.75, all
// exactly representable, so an exact comparison is fair.
TEST(HalfBandFilter, EmptyChainsAverageTwoSamples)
{
    HalfBand filter(2, 6);
    filter.SetType(0, true);
    const double in[] = {1.0, 3.0, -2.0, 0.5};
    double previous = 0;
    for (double x : in)
    {
        double s = x;
        filter.ProcessSample(1, s);
        EXPECT_EQ(s, 0.5 * (x + previous));
        previous = x;
    }
    // Channel 1 has just seen 0.5 as its last sample. If the channels shared their delay, this
    // would give 0.5 * (2 + 0.5) = 1.25 and not 1.
    double untouched = 2.0;
    filter.ProcessSample(0, untouched);  // channel 0 has its own state
    EXPECT_EQ(untouched, 1.0);
}

// Amplitude of a sine of frequency f (cycles per sample) after the filter, at the high rate.
double HighRateGain(bool steep, int32_t count, double f)
{
    HalfBand filter(1, 6);
    filter.SetType(count, steep);
    double peak = 0;
    for (int32_t n = 0; n < 6000; ++n)
    {
        double s = std::sin(2 * M_PI * f * n);
        filter.ProcessSample(0, s);
        // The first 4000 outputs are left out so that the start-up transient of the recursive
        // filter does not count as gain. The peak comes from the last 2000.
        if (n >= 4000)
            peak = std::fabs(s) > peak ? std::fabs(s) : peak;
    }
    return peak;
}

TEST(HalfBandFilter, PassesTheLowHalfAndRejectsTheHighHalf)
{
    // Frequencies in cycles per high-rate sample: the transition is centred on 0.25.
    EXPECT_NEAR(HighRateGain(true, 3, 0.05), 1.0, 1e-3);
    // The limits are looser near the transition, at 0.22 and 0.30, than further from it, at 0.05
    // and 0.45. A change to the coefficients therefore shows up first in these two checks.
    EXPECT_NEAR(HighRateGain(true, 3, 0.22), 1.0, 2e-2);
    EXPECT_LT(HighRateGain(true, 3, 0.30), 0.05);
    EXPECT_LT(HighRateGain(true, 3, 0.45), 0.01);
    EXPECT_LT(HighRateGain(false, 6, 0.35), 1e-3);
}

// A recursive filter fed with silence shrinks its state by a factor each step, and rounding can
// leave it stuck at a tiny subnormal value, which is slow to compute with on many processors. The
// test demands true zeros after a long silence, not just small numbers.
TEST(HalfBandFilter, DecaysToExactZeros)
{
    Resampler2xStage stage(1, 6);
    stage.Configure(6, 1);
    stage.up.SetType(3, true);
    stage.down.SetType(3, true);
    double s = 1.0;
    stage.up.ProcessSample(0, s);
    for (int32_t n = 0; n < 200000; ++n)
    {
        // The input is set to zero anew in each pass, since ProcessSample overwrites it. What the
        // up filter still rings out then feeds the down filter, so both have a tail to lose.
        double z = 0;
        stage.up.ProcessSample(0, z);
        stage.down.ProcessSample(0, z);
    }
    for (const HalfBand* filter : {&stage.up, &stage.down})
    {
        const HalfBand::CChannelState& state = filter->channelStates[0];
        EXPECT_EQ(state.delayedB, 0.0);
        for (int32_t i = 0; i < state.chainA.GetSize(); ++i)
        {
            EXPECT_EQ(state.chainA[i].y1, 0.0);
            EXPECT_EQ(state.chainA[i].y2, 0.0);
            EXPECT_EQ(state.chainB[i].y1, 0.0);
        }
    }
}

TEST(Resampler2xStage, ConfigureSizesBothFiltersAndKeepsTheirFamilies)
{
    Resampler2xStage stage(1, 6);
    // Up-sampling puts a zero after each sample, which halves the average level. The up filter
    // makes up for it with a gain of 1, twice the 0.5 of the down filter.
    EXPECT_EQ(stage.up.gain, 1.0);
    EXPECT_EQ(stage.down.gain, 0.5);
    // Only the down filter is made steep, so the two first coefficients at the end show that
    // Configure changes the count to 6 but leaves each filter's own family alone.
    stage.down.SetType(2, true);
    stage.Configure(6, 3);
    EXPECT_EQ(stage.channels, 3);
    for (const HalfBand* filter : {&stage.up, &stage.down})
    {
        EXPECT_EQ(filter->channelStates.GetSize(), 3);
        EXPECT_EQ(filter->channelStates.GetCapacity(), 3);
        EXPECT_EQ(filter->chainA.GetSize(), 6);
        for (int32_t c = 0; c < 3; ++c)
        {
            EXPECT_EQ(filter->channelStates[c].chainA.GetSize(), 6);
            EXPECT_EQ(filter->channelStates[c].chainB.GetCapacity(), 6);
        }
    }
    EXPECT_EQ(stage.up.chainA[0], 0.01677466677723562);    // soft 6
    EXPECT_EQ(stage.down.chainA[0], 0.036681502163648017);  // steep 6
}

// Leaves the sample as it is and counts the calls. The count is read from the caller's object
// afterwards, so the oversampler has to work on that object and not on a copy.
struct SIdentity
{
    int32_t calls = 0;
    void operator()(double&) { ++calls; }
};

TEST(Oversampler, PassesAConstantWithUnitGainAt2xAnd4x)
{
    for (int32_t stages : {1, 2})
    {
        OversamplerProc oversampler(2, 2);
        oversampler.SetChannels(2);
        oversampler.SetType(stages, 3, true);
        oversampler.Reset();
        SIdentity identity;
        double out[2] = {};
        // The run is long enough for the filters to settle; only the last output of each channel
        // is checked.
        for (int32_t n = 0; n < 4000; ++n)
        {
            for (int32_t c = 0; c < 2; ++c)
            {
                out[c] = 0.5;
                oversampler.Process(out[c], c, stages, identity);
            }
        }
        EXPECT_NEAR(out[0], 0.5, 1e-12) << stages;
        EXPECT_NEAR(out[1], 0.5, 1e-12) << stages;
        // Each stage doubles the number of samples the operation sees: 4000 samples on 2 channels
        // make 16000 calls with one stage and 32000 with two.
        EXPECT_EQ(identity.calls, 4000 * 2 * (1 << stages));
    }
}

TEST(Oversampler, WithoutStagesTheOperationRunsOnTheSampleItself)
{
    OversamplerProc oversampler(1, 2);
    oversampler.SetType(0, 3, true);
    PluginsFilters::Fulminor::CTransferFunction shape;
    shape.maxValue = 4;
    auto apply = [&](double& s) { s = shape.Evaluate(s); };
    for (double x : {0.1, -0.3, 0.7, 0.05})
    {
        double s = x;
        oversampler.Process(s, 0, oversampler.GetActiveStages(), apply);
        // The comparison is exact because with no active stage no filter may touch the sample, not
        // even by a rounding error.
        EXPECT_EQ(s, shape.Evaluate(x));
    }
}

TEST(Oversampler, StagesThatBecomeActiveStartFromZero)
{
    OversamplerProc oversampler(1, 2);
    oversampler.SetChannels(1);
    oversampler.SetType(2, 3, true);
    SIdentity identity;
    auto feed = [&](int32_t depth) {
        for (int32_t n = 0; n < 10; ++n)
        {
            double s = 0.25 * (n + 1);
            oversampler.Process(s, 0, depth, identity);
        }
    };
    // The sum of every state value of both filters of a stage.
    auto stateOf = [&](int32_t stage) {
        double sum = 0;
        // Goes through the raw pointer because stage 1 lies past the active count once SetType has
        // lowered it to 1, while its storage and its state are still there. Absolute values keep
        // entries of opposite sign from cancelling to a false zero.
        const Resampler2xStage& s = oversampler.stages.GetData()[stage];
        for (const HalfBand* filter : {&s.up, &s.down})
        {
            const HalfBand::CChannelState& state = filter->channelStates[0];
            sum += std::fabs(state.delayedB);
            for (int32_t i = 0; i < state.chainA.GetSize(); ++i)
                sum += std::fabs(state.chainA[i].x1) + std::fabs(state.chainA[i].x2) + std::fabs(state.chainA[i].y1) +
                       std::fabs(state.chainA[i].y2) + std::fabs(state.chainB[i].y2);
        }
        return sum;
    };

    feed(2);
    // Guards the later checks: if stage 1 had no state to begin with, finding zeros after the
    // switch back would prove nothing.
    ASSERT_NE(stateOf(1), 0.0);
    oversampler.SetType(1, 3, true);  // 4x -> 2x: stage 1 keeps its state while inactive
    EXPECT_EQ(oversampler.GetActiveStages(), 1);
    EXPECT_NE(stateOf(1), 0.0);
    // At depth 1 only stage 0 runs, so its state moves on while that of stage 1 stands still. The
    // state stage 1 holds is then out of date, which is why it must be cleared before it is used
    // again.
    feed(1);
    const double stage0 = stateOf(0);
    oversampler.SetType(2, 3, true);  // back to 4x: only stage 1 starts over
    EXPECT_EQ(stateOf(1), 0.0);
    EXPECT_EQ(stateOf(0), stage0);
    EXPECT_EQ(oversampler.stages.GetCapacity(), 2);

    oversampler.SetType(5, 3, true);  // out of range: clamped to the room there is
    EXPECT_EQ(oversampler.GetActiveStages(), 2);
}

TEST(Oversampler, CopiesKeepOnlyTheActiveStagesUntilPrepared)
{
    OversamplerProc oversampler(2, 2);
    oversampler.SetType(1, 3, true);
    OversamplerProc copy(oversampler);
    // The copy has room for its one active stage only. SetChannels brings it back to two, so it
    // has to be called on a copy before more stages are selected.
    EXPECT_EQ(copy.stages.GetSize(), 1);
    EXPECT_EQ(copy.stages.GetCapacity(), 1);
    EXPECT_EQ(Chain(copy.stages[0].down.chainB), Chain(oversampler.stages[0].down.chainB));
    copy.SetChannels(2);
    EXPECT_EQ(copy.stages.GetSize(), 2);
}

TEST(Decimator, HalvingWithoutAntiAliasingUpFiltersTheNewerSampleOfEachPair)
{
    DecimatorProc decimator;
    decimator.SetActiveStages(1);
    HalfBand reference(1, 6);  // zero coefficients: the stage's up filter as built
    reference.gain = 1.0;
    std::vector<double> expected, got;
    for (int32_t i = 0; i < 40; ++i)
    {
        // The magnitude grows with each step, so every input is distinct and picking the older
        // sample of a pair, or an earlier pair, would change the result.
        const double x = 0.01 * (i + 1) * (i % 3 == 0 ? -1 : 1);
        got.push_back(decimator.Process(x));
        // The very first sample passes straight through because no pair is complete yet. From then
        // on each pair gives two outputs: sample 1 completes the first pair, and its two results
        // are what the calls for samples 1 and 2 return.
        if (i == 0)
            expected.push_back(x);
        if (i % 2 == 1)
        {
            double u0 = x, u1 = 0;
            reference.ProcessSample(0, u0);
            reference.ProcessSample(0, u1);
            expected.push_back(u0);
            expected.push_back(u1);
        }
    }
    // One passed sample and 20 pairs make 41 expected values, but only 40 calls were made. The
    // second half of the last pair has not been returned yet.
    expected.resize(got.size());
    EXPECT_EQ(got, expected);
}

TEST(Decimator, HoldsEachKeptSampleOverItsStretch)
{
    // Four stages without anti-aliasing: the first 15 samples pass, then each burst of 16 repeats in pairs.
    DecimatorProc decimator;
    decimator.SetActiveStages(4);
    std::vector<double> out;
    for (int32_t i = 0; i < 64; ++i)
        out.push_back(decimator.Process(i + 1.0));
    for (int32_t i = 0; i < 15; ++i)
        EXPECT_EQ(out[i], i + 1.0);
    // With zero coefficients both chains treat a sample alike, so the pair of x and 0 leaves the
    // up filter as two equal values. The pairs start at odd indices, the last one being 61 and 62,
    // because output 63 has no partner within the run.
    for (int32_t i = 15; i + 1 < 64; i += 2)
        EXPECT_EQ(out[i], out[i + 1]) << i;
}

TEST(Decimator, ConstantsSurviveEveryDepthWithAndWithoutAntiAliasing)
{
    // Strength 0 switches anti-aliasing off, and 9 lies above the largest set and ends up with the
    // same 6 coefficients as 6.
    for (int32_t strength : {0, 1, 6, 9})
    {
        for (int32_t stages : {1, 3, 8})
        {
            DecimatorProc decimator;
            decimator.SetAntiAlias(strength);
            decimator.SetActiveStages(stages);
            double y = 0;
            // Long enough for the slowest (lowest-rate) filters to settle.
            for (int32_t i = 0; i < (800 << stages); ++i)
                y = decimator.Process(0.5);
            EXPECT_NEAR(y, 0.5, 1e-9) << "strength " << strength << " stages " << stages;
        }
    }
}

TEST(Decimator, AntiAliasSelectsTheSoftSetOnEveryStageAndKeepsItWhenOff)
{
    DecimatorProc decimator;
    decimator.SetAntiAlias(9);
    EXPECT_TRUE(decimator.antiAlias);
    for (const Resampler2xStage& stage : decimator.stages)
    {
        EXPECT_EQ(Chain(stage.up.chainA),
                  (std::vector<double>{0.01677466677723562, 0.13902148819717805, 0.3325011117394731,
                                       0.53766105314488, 0.7214184024215805, 0.8821858402078155}));
        EXPECT_FALSE(stage.down.steep);
    }
    // Strength 0 clears only the flag. The six coefficients stay in place on every stage up to the
    // last, so switching off does not empty the chains.
    decimator.SetAntiAlias(0);
    EXPECT_FALSE(decimator.antiAlias);
    EXPECT_EQ(decimator.stages[7].down.chainA.GetSize(), 6);
}

TEST(Decimator, LoweringTheStageCountAndResetForgetPendingSamples)
{
    DecimatorProc decimator;
    decimator.SetActiveStages(3);
    // Thirteen is not a multiple of the eight samples that three halvings take, so the third stage
    // is left part way through. The assertion makes sure of that, or the zeros checked later would
    // mean nothing.
    for (int32_t i = 0; i < 13; ++i)
        decimator.Process(1.0);
    ASSERT_GT(decimator.phases[2], 0);
    const int32_t pending = decimator.available[0];
    // Stage 0 remains active and must keep its pending samples, while the two stages that drop out
    // must lose theirs, or they would play old samples when switched on again.
    decimator.SetActiveStages(1);
    EXPECT_EQ(decimator.available[0], pending);
    EXPECT_EQ(decimator.available[1], 0);
    EXPECT_EQ(decimator.available[2], 0);
    EXPECT_EQ(decimator.phases[2], 0);
    decimator.SetActiveStages(12);
    EXPECT_EQ(decimator.GetActiveStages(), 8);

    decimator.Reset();
    for (int32_t k = 0; k < DecimatorProc::kStages; ++k)
    {
        EXPECT_EQ(decimator.available[k], 0);
        EXPECT_EQ(decimator.pairBuffers[k].GetSize(), 2);
        // The buffers halve with the rate, from 256 entries for stage 0 to 2 for stage 7.
        EXPECT_EQ(decimator.stageBuffers[k].GetSize(), 256 >> k);
    }
}

TEST(Oversampler, ProcessingAndSelectingSetsAllocateNothing)
{
    OversamplerProc oversampler(2, 2);
    oversampler.SetChannels(2);
    DecimatorProc decimator;
    PluginsFilters::Fulminor::CTransferFunction shape;
    auto apply = [&](double& s) { s = shape.Evaluate(s); };
    // The counter is created after the objects and SetChannels, which may allocate. From here on,
    // selecting types, processing and both resets have to make do with the memory they have.
    TarskTest::CAllocationCounter counter;
    // Goes from full depth to none and up again, so stages are switched off and back on. The
    // decimator follows with strengths 6, 0, 3, 6 and stage counts 8, 0, 4, 8.
    for (int32_t active : {2, 0, 1, 2})
    {
        oversampler.SetType(active, 3, true);
        decimator.SetAntiAlias(active * 3);
        decimator.SetActiveStages(active * 4);
        for (int32_t n = 0; n < 300; ++n)
        {
            double s = std::sin(0.1 * n);
            oversampler.Process(s, n & 1, active, apply);
            s = decimator.Process(s);
        }
    }
    oversampler.Reset();
    decimator.Reset();
    EXPECT_EQ(counter.GetCount(), 0);
}

}  // namespace

namespace
{

// The sample-by-sample form of the oversampler: every high-rate sample through both filters of a stage.
template <class TOperation>
void ReferenceProcess(OversamplerProc& oversampler, double& sample, int32_t channel, int32_t depth,
                      TOperation& operation)
{
    // The recursion ends here, at the highest rate, where the operation runs. With depth 2 this
    // point is reached four times per input sample.
    if (depth <= 0)
    {
        operation(sample);
        return;
    }
    // The outermost step uses the stage with the highest index, so stage 0 is the one next to the
    // operation and takes part at any depth above zero.
    Resampler2xStage& stage = oversampler.stages[depth - 1];
    double u0 = sample, u1 = 0;
    stage.up.ProcessSample(channel, u0);
    stage.up.ProcessSample(channel, u1);
    ReferenceProcess(oversampler, u0, channel, depth - 1, operation);
    ReferenceProcess(oversampler, u1, channel, depth - 1, operation);
    stage.down.ProcessSample(channel, u0);
    // This second output is dropped, but the call must stay: it moves the filter's state on by one
    // sample, and without it the next pair would start from the wrong history.
    stage.down.ProcessSample(channel, u1);
    sample = u0;
}

}  // namespace

TEST(HalfBandFilter, PolyphaseShortcutsMatchSampleBySample)
{
    for (bool steep : {false, true})
        for (int32_t count : {1, 3, 6})
        {
            SCOPED_TRACE(testing::Message() << (steep ? "steep " : "soft ") << count);
            HalfBand up(2, 6), upReference(2, 6), down(2, 6), downReference(2, 6);
            for (HalfBand* f : {&up, &upReference, &down, &downReference})
                f->SetType(count, steep);
            up.gain = upReference.gain = 1.0;
            for (int32_t n = 0; n < 300; ++n)
            {
                // The extra 0.8 on every 17th sample adds jumps to the smooth sine, so the filters
                // are tested on abrupt changes too.
                const double x = std::sin(0.37 * n) + (n % 17 == 0 ? 0.8 : 0.0), y = std::cos(0.11 * n);
                // Up-sampling, one channel and two side by side.
                double r0 = x, r1 = 0, s0 = y, s1 = 0;
                upReference.ProcessSample(0, r0);
                upReference.ProcessSample(0, r1);
                upReference.ProcessSample(1, s0);
                upReference.ProcessSample(1, s1);
                double u0, u1, v0, v1;
                // Odd samples use the two-channel call and even ones the single calls on the same
                // filter. Each form must therefore leave the state exactly as the other expects to
                // find it.
                if (n % 2)
                    up.UpsamplePair(0, x, u0, u1, 1, y, v0, v1);
                else
                {
                    up.Upsample(0, x, u0, u1);
                    up.Upsample(1, y, v0, v1);
                }
                ASSERT_EQ(u0, r0) << n;
                ASSERT_EQ(u1, r1) << n;
                ASSERT_EQ(v0, s0) << n;
                ASSERT_EQ(v1, s1) << n;
                for (int32_t c = 0; c < 2; ++c)
                    for (int32_t k = 0; k < count; ++k)
                    {
                        ASSERT_EQ(up.channelStates[c].chainA[k].y2, upReference.channelStates[c].chainA[k].y2);
                        ASSERT_EQ(up.channelStates[c].chainB[k].x1, upReference.channelStates[c].chainB[k].x1);
                    }

                // Down-sampling keeps the first output of each pair.
                double d0 = x, d1 = y, e0 = y, e1 = -x;
                downReference.ProcessSample(0, d0);
                downReference.ProcessSample(0, d1);
                downReference.ProcessSample(1, e0);
                downReference.ProcessSample(1, e1);
                double outA, outB;
                // Here the forms change in a rhythm of three: single calls when n is a multiple of
                // three, the paired call otherwise. The unused second outputs of the reference are
                // not compared, as the shortcut does not return them.
                if (n % 3)
                    down.DownsamplePair(0, x, y, outA, 1, y, -x, outB);
                else
                {
                    outA = down.Downsample(0, x, y);
                    outB = down.Downsample(1, y, -x);
                }
                ASSERT_EQ(outA, d0) << n;
                ASSERT_EQ(outB, e0) << n;
            }
        }
}

TEST(Oversampler, MatchesTheSampleBySampleFormAtEveryDepth)
{
    PluginsFilters::Fulminor::CTransferFunction shape;
    shape.maxValue = 64;
    shape.rectify = 0.3;
    auto apply = [&](double& s) { s = shape.Evaluate(s); };
    for (int32_t depth : {1, 2})
    {
        OversamplerProc fast(2, 2), reference(2, 2);
        for (OversamplerProc* o : {&fast, &reference})
        {
            o->SetChannels(2);
            o->SetType(depth, 4, false);
            o->Reset();
        }
        for (int32_t n = 0; n < 500; ++n)
        {
            double a = 0.9 * std::sin(0.05 * n), b = 0.7 * std::sin(0.31 * n + 2);
            double ra = a, rb = b;
            ReferenceProcess(reference, ra, 0, depth, apply);
            ReferenceProcess(reference, rb, 1, depth, apply);
            // Both forms work on the same oversampler in turn, so a difference in the state left
            // by one shows up in the next result of the other.
            if (n % 2)
                fast.ProcessPair(a, b, 0, 1, depth, apply);
            else
            {
                fast.Process(a, 0, depth, apply);
                fast.Process(b, 1, depth, apply);
            }
            ASSERT_EQ(a, ra) << depth << " " << n;
            ASSERT_EQ(b, rb) << depth << " " << n;
        }
    }
}

namespace
{

// Compares bit patterns, so 0.0 and -0.0 count as different although == calls them equal. The
// loops follow the sizes of the first filter, so the second must have at least as many channels
// and sections. Coefficients and gain are not compared.
bool SameHalfBandStates(const HalfBand& a, const HalfBand& b)
{
    for (int32_t c = 0; c < a.channelStates.GetSize(); ++c)
    {
        const HalfBand::CChannelState& s = a.channelStates[c];
        const HalfBand::CChannelState& t = b.channelStates[c];
        if (BitsOf(s.delayedB) != BitsOf(t.delayedB))
            return false;
        for (const auto& [p, q] : {std::pair{&s.chainA, &t.chainA}, std::pair{&s.chainB, &t.chainB}})
            for (int32_t k = 0; k < p->GetSize(); ++k)
            {
                const HalfBand::CSection& x = (*p)[k];
                const HalfBand::CSection& y = (*q)[k];
                if (BitsOf(x.x1) != BitsOf(y.x1) || BitsOf(x.x2) != BitsOf(y.x2) ||
                    BitsOf(x.y1) != BitsOf(y.y1) || BitsOf(x.y2) != BitsOf(y.y2))
                    return false;
            }
    }
    return true;
}

}  // namespace

// Whole runs through the stages (every filter over the run, two channels in one vector) give the
// per-sample recursion's outputs and filter records to the last bit, for every coefficient count and depth.
TEST(Oversampler, BlockProcessingMatchesTheSampleRecursionBitForBit)
{
    // A curve that is not linear, so that errors in the filters cannot be hidden by simple
    // scaling: 0.8 becomes 0.64 - 0.2 = 0.44. The forms below all call this one function, which
    // leaves the filtering as the only possible source of a difference.
    auto shape = [](double& s) { s = s * std::fabs(s) - 0.25 * s; };
    auto shapeSingles = [&shape](double* samples, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            shape(samples[i]);
    };
    auto shapePairs = [&shape](Tarsk::Audio::DSP::DoublePair* samples, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            for (int32_t lane = 0; lane < 2; ++lane)
            {
                // Each lane goes through a plain double because the curve takes a reference to
                // one, and is then written back. Lane 0 carries channel 0 and lane 1 channel 1.
                double s = samples[i][lane];
                shape(s);
                samples[i][lane] = s;
            }
    };
    // Uneven lengths, from a single sample to 64, make the filters carry their state over block
    // borders at odd and even positions.
    const int32_t runs[] = {1, 5, 64, 33, 2};
    for (int32_t stages : {0, 1, 2})
        for (int32_t count : {0, 1, 3, 6})
            for (bool steep : {true, false})
            {
                SCOPED_TRACE(testing::Message() << stages << " stages, " << count << " coefficients, steep " << steep);
                OversamplerProc reference(3, 2), block(3, 2);
                for (OversamplerProc* o : {&reference, &block})
                {
                    o->SetChannels(3);
                    o->SetType(stages, count, steep);
                    o->Reset();
                }
                // Sized for the longest run: 6 * 64 = 384 entries, as many as 128 samples at twice
                // the rate and 256 at four times the rate together.
                std::vector<double> scratch(6 * 64);
                std::vector<Tarsk::Audio::DSP::DoublePair> pairScratch(6 * 64);
                // Counts on over all the runs, so the input signals continue without a break from
                // one block to the next.
                int32_t n = 0;
                for (int32_t run : runs)
                {
                    std::vector<double> single(static_cast<size_t>(run));
                    std::vector<Tarsk::Audio::DSP::DoublePair> pairs(static_cast<size_t>(run));
                    std::vector<double> expected(3 * static_cast<size_t>(run));
                    for (int32_t i = 0; i < run; ++i, ++n)
                    {
                        double a = 0.8 * std::sin(0.07 * n), b = 0.6 * std::cos(0.13 * n), c = n % 5 == 0 ? 0.9 : -0.2;
                        // The inputs must be stored before the reference runs, because it replaces
                        // a, b and c with its outputs.
                        pairs[size_t(i)] = Tarsk::Audio::DSP::DoublePair{a, b};
                        single[size_t(i)] = c;
                        reference.ProcessPair(a, b, 0, 1, stages, shape);
                        reference.Process(c, 2, stages, shape);
                        // The three channels are interleaved: the results for sample 2 are at 6, 7
                        // and 8.
                        expected[3 * size_t(i)] = a;
                        expected[3 * size_t(i) + 1] = b;
                        expected[3 * size_t(i) + 2] = c;
                    }
                    block.ProcessBlockPair(pairs.data(), run, 0, 1, stages, pairScratch.data(), shapePairs);
                    block.ProcessBlock(single.data(), run, 2, stages, scratch.data(), shapeSingles);
                    for (int32_t i = 0; i < run; ++i)
                    {
                        ASSERT_EQ(BitsOf(pairs[size_t(i)][0]), BitsOf(expected[3 * size_t(i)])) << i;
                        ASSERT_EQ(BitsOf(pairs[size_t(i)][1]), BitsOf(expected[3 * size_t(i) + 1])) << i;
                        ASSERT_EQ(BitsOf(single[size_t(i)]), BitsOf(expected[3 * size_t(i) + 2])) << i;
                    }
                }
                // Equal outputs alone could hide a state that has drifted in its last bits, so the
                // records of the active stages are compared after the final run. With 0 stages
                // there is nothing to compare.
                for (int32_t s = 0; s < stages; ++s)
                {
                    EXPECT_TRUE(SameHalfBandStates(reference.stages[s].up, block.stages[s].up)) << s;
                    EXPECT_TRUE(SameHalfBandStates(reference.stages[s].down, block.stages[s].down)) << s;
                }
            }
}
