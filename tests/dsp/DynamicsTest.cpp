/*
 * Checks a gate, a compressor and a brickwall limiter by feeding them constant levels, spikes,
 * noise or silence and comparing samples, gains and meters with worked figures. Most tests drive a
 * block through CBlockHarness, which initialises it, sets values at once with Apply, or ramps them
 * over the next processed block with Change. Envelopes carry over from one processing call to the
 * next, so the order of calls within a test matters. Meters are read after UpdateOutputs, which
 * brings the published value in line with the gain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

#include "datamodel/ParamInfo.h"
#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/filters/BrickwallLimiter.h"
#include "dsp/filters/SimpleCompressor.h"
#include "dsp/filters/SimpleGate.h"
#include "tests/dsp/FilterBlockHarness.h"
#include "tests/support/AllocationCounter.h"

using namespace Tarsk::Audio::DSP;
using namespace Tarsk::Audio::DSP::Filters;
using TarskDspTest::CBlockHarness;
using TarskDspTest::CChannels;

namespace
{

// At this rate 1 ms is 48 samples, so the default 400 ms release is 19200 samples; the tail and
// release figures below rest on it.
constexpr double kDynamicsRate = 48000;

// Parameter indices common to the gate and the compressor. The limiter has a different layout and
// uses its own kDecayTime and kKnee.
enum EDynamicsParam
{
    kThreshold = 0,
    kRatio = 1,
    kAttack = 2,
    kRelease = 3
};

std::vector<float> Constant(int frames, float value) { return std::vector<float>(size_t(frames), value); }

// Reads the first private output, so it does not suit a limiter built with a public meter.
double Attenuation(const IFilter& filter) { return filter.GetPrivateOutputParamsValues().GetValue(0); }

}  // namespace

TEST(SimpleDynamics, DescriptorsAndProduct)
{
    CSimpleGate gate(1);
    CSimpleCompressor compressor(1);
    struct SCase
    {
        const IFilter* filter;
        int32_t index;
        const char* name;
        const char* unit;
        double min, max, defaultValue;
    };
    // The two ratios work in opposite directions from a neutral 1: the gate's goes up to 30 and
    // multiplies the distance below the threshold, the compressor's goes down to 0 and multiplies
    // the excess above it.
    const SCase cases[] = {
        {&gate, 0, "Threshold", "dB", -80, 0, -60},      {&gate, 1, "Ratio", "", 1, 30, 1},
        {&gate, 2, "Attack", "ms", 0, 1000, 10},         {&gate, 3, "Release", "ms", 0, 1000, 400},
        {&compressor, 0, "Threshold", "dB", -60, 0, 0},  {&compressor, 1, "Ratio", "", 0, 1, 1},
        {&compressor, 2, "Attack", "ms", 0, 1000, 10},   {&compressor, 3, "Release", "ms", 0, 1000, 400},
    };
    for (const SCase& c : cases)
    {
        const auto& info = c.filter->GetInputParamsInfo().Get(c.index);
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.name, info.GetName());
        // EXPECT_STREQ treats a null pointer and an empty string as different, so a missing unit
        // is turned into an empty one first.
        EXPECT_STREQ(c.unit, info.GetUnit() ? info.GetUnit() : "");
        EXPECT_EQ(2u, info.GetType());
        EXPECT_EQ(c.min, info.GetMin());
        EXPECT_EQ(c.max, info.GetMax());
        EXPECT_EQ(c.defaultValue, info.GetDefault());
    }

    // Times get most of a control's travel for short values; the compressor's ratio control starts at 1.
    const auto& attack = gate.GetInputParamsInfo().Get(2);
    // A linear mapping would put 500 of 0..1000 at position 0.5; the two bounds demand a strongly
    // curved one, while the check at position 1 pins the end of the range.
    EXPECT_LT(attack.GetPositionMapper()->ValueToPosition(500), 0.95);
    EXPECT_GT(attack.GetPositionMapper()->ValueToPosition(500), 0.85);
    EXPECT_NEAR(1000, attack.GetPositionMapper()->PositionToValue(1), 1e-9);
    const auto& ratio = compressor.GetInputParamsInfo().Get(1);
    // The control runs backwards: position 0 is ratio 1, no compression, and position 1 is ratio
    // 0, full limiting.
    EXPECT_DOUBLE_EQ(0, ratio.GetPositionMapper()->ValueToPosition(1));
    EXPECT_DOUBLE_EQ(1, ratio.GetPositionMapper()->ValueToPosition(0));

    for (const IFilter* filter : {static_cast<const IFilter*>(&gate), static_cast<const IFilter*>(&compressor)})
    {
        EXPECT_EQ(0, filter->GetOutputParamsInfo().GetCount());
        ASSERT_EQ(1, filter->GetPrivateOutputParamsInfo().GetCount());
        const auto& meter = filter->GetPrivateOutputParamsInfo().Get(0);
        EXPECT_STREQ("Attenuation", meter.GetName());
        EXPECT_EQ(-60, meter.GetMin());
        EXPECT_EQ(0, meter.GetMax());
        EXPECT_EQ(1, filter->GetPrivateOutputParamsValues().GetCount());
        EXPECT_EQ(13, filter->GetProductInfo().GetCategory());
        EXPECT_STREQ("1.0", filter->GetProductInfo().GetVersion());
    }
    EXPECT_STREQ("Simple Gate", gate.GetProductInfo().GetName());
    EXPECT_STREQ("Simple Compressor", compressor.GetProductInfo().GetName());
}

// The noise peaks near 0.5, about -6 dB, and so lies on both sides of the -20 dB threshold. The
// comparison is exact because a ratio of 1 must give a gain of precisely 1 whatever the envelope
// does.
TEST(SimpleDynamics, RatioOnePassesTheSignalAndMetersNothing)
{
    CSimpleGate gate(1);
    CSimpleCompressor compressor(1);
    const std::vector<float> input = TarskDspTest::Noise(4800);
    for (IFilter* filter : {static_cast<IFilter*>(&gate), static_cast<IFilter*>(&compressor)})
    {
        CBlockHarness harness(*filter, kDynamicsRate);
        harness.Apply({{kThreshold, -20}});
        EXPECT_EQ(input, harness.ProcessMono(input));
        filter->UpdateOutputs();
        EXPECT_EQ(0, Attenuation(*filter));
    }
}

TEST(SimpleDynamics, SteadyStateGainFollowsTheLaw)
{
    struct SCase
    {
        bool gate;
        double threshold, ratio;
        float input;
        double gain, meter;
    };
    const SCase cases[] = {
        // -80 dB, 20 dB below a -60 dB threshold at ratio 2: another 20 dB down.
        {true, -60, 2, 0.0001f, 0.1, -20},
        // 0 dB, 20 dB above a -20 dB threshold at ratio 0.5: 10 dB down.
        {false, -20, 0.5, 1.0f, 0.31622776601683794, -10},
        // Signals on the passing side of the threshold are left alone.
        {true, -60, 2, 0.01f, 1, 0},
        {false, -20, 0.5, 0.05f, 1, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.gate ? "gate" : "compressor");
        std::unique_ptr<IFilter> filter(c.gate ? static_cast<IFilter*>(new CSimpleGate(1))
                                               : static_cast<IFilter*>(new CSimpleCompressor(1)));
        CBlockHarness harness(*filter, kDynamicsRate);
        harness.Apply({{kThreshold, c.threshold}, {kRatio, c.ratio}});
        // One second is a hundred times the default 10 ms attack, so the envelope has settled and
        // the last sample divided by the input is the steady gain.
        const std::vector<float> out = harness.ProcessMono(Constant(48000, c.input));
        EXPECT_NEAR(c.gain, out.back() / c.input, 1e-4);
        filter->UpdateOutputs();
        EXPECT_NEAR(c.meter, Attenuation(*filter), 1e-3);
    }
}

TEST(SimpleDynamics, RatioZeroHoldsTheOutputAtTheThreshold)
{
    CSimpleCompressor compressor(1);
    CBlockHarness harness(compressor, kDynamicsRate);
    harness.Apply({{kThreshold, -20}, {kRatio, 0}, {kAttack, 0}});
    const std::vector<float> out = harness.ProcessMono(Constant(256, 0.5f));
    for (float y : out)
        EXPECT_NEAR(0.1, y, 1e-6);
}

TEST(SimpleDynamics, ZeroAttackFollowsThePeakAtOnce)
{
    CSimpleCompressor compressor(1);
    CBlockHarness harness(compressor, kDynamicsRate);
    harness.Apply({{kThreshold, -20}, {kRatio, 0}, {kAttack, 0}});
    // 0.05 is about -26 dB, below the threshold, so the samples before the spike must pass
    // unchanged. This also shows that the gain does not drop ahead of the spike.
    std::vector<float> input(64, 0.05f);
    input[32] = 1.0f;
    const std::vector<float> out = harness.ProcessMono(input);
    EXPECT_FLOAT_EQ(0.05f, out[31]);
    // The envelope is at 1.0 on the very sample: the output is held at the threshold.
    EXPECT_NEAR(0.1, out[32], 1e-6);
}

TEST(SimpleDynamics, LinkedChannelsShareOneGain)
{
    CSimpleCompressor compressor(2);
    CBlockHarness harness(compressor, kDynamicsRate);
    harness.Apply({{kThreshold, -20}, {kRatio, 0.5}, {kAttack, 0}});
    // The second channel, at -40 dB, would pass untouched on its own. The louder channel, 20 dB
    // over the threshold, sets a gain of -10 dB for both, so 0.01 becomes about 0.00316.
    const CChannels out = harness.Process({Constant(4800, 1.0f), Constant(4800, 0.01f)}, 2);
    const double gain = out[0].back() / 1.0;
    EXPECT_NEAR(0.31622776601683794, gain, 1e-4);
    EXPECT_NEAR(gain, out[1].back() / 0.01, 1e-4);
}

TEST(SimpleDynamics, MeterIsClampedAtMinus60)
{
    CSimpleGate gate(1);
    CBlockHarness harness(gate, kDynamicsRate);
    harness.Apply({{kThreshold, 0}, {kRatio, 30}, {kAttack, 0}, {kRelease, 0}});
    harness.ProcessMono(Constant(480, 0.01f));  // 40 dB under: 1160 dB of reduction
    // The real gain is far below what the meter can show, 1160 dB down being 10^-58. Only the
    // published value is limited to -60; the gain itself is not.
    EXPECT_LT(gate.GetGain(), 1e-10);
    gate.UpdateOutputs();
    EXPECT_EQ(-60, Attenuation(gate));

    // Silence below a gate's threshold is a gain of 0, and the meter reads the bottom of its range.
    harness.ProcessMono(Constant(16, 0.0f));
    EXPECT_EQ(0, gate.GetGain());
    gate.UpdateOutputs();
    EXPECT_EQ(-60, Attenuation(gate));

    // Reset brings the gain back to 1 at once, but the meter is read after another UpdateOutputs
    // so that it reflects the new gain.
    gate.Reset();
    EXPECT_EQ(1, gate.GetGain());
    gate.UpdateOutputs();
    EXPECT_EQ(0, Attenuation(gate));
}

TEST(SimpleDynamics, ThresholdRampsLinearlyInDecibelsAndEndsOnTheNewValue)
{
    CSimpleCompressor compressor(1);
    CBlockHarness harness(compressor, kDynamicsRate);
    // Immediate envelope and ratio 0: the output is the threshold in use at each frame.
    harness.Apply({{kThreshold, -20}, {kRatio, 0}, {kAttack, 0}, {kRelease, 0}});
    // Change has to follow Apply, as the ramp starts from the value in force, -20, and spreads the
    // 10 dB step over the 100 frames of the next block.
    harness.Change(kThreshold, -10);
    const std::vector<float> out = harness.ProcessMono(Constant(100, 1.0f));
    for (int i = 0; i < 100; i += 11)
        EXPECT_NEAR(-20 + 0.1 * i, TarskDspTest::TodB(out[i]), 1e-4) << i;
    // Frame 99 still uses -10.1 dB; the exact target, 10^(-10 / 20), is in place once the block is
    // over. The exponent is the ratio less 1, hence -1 for ratio 0.
    EXPECT_DOUBLE_EQ(std::pow(10.0, -0.5), compressor.GetThresholdInUse());
    EXPECT_DOUBLE_EQ(-1, compressor.GetExponent());
}

TEST(SimpleDynamics, TailIsFourReleaseTimesAndEndsInASkip)
{
    CSimpleGate gate(2);
    CBlockHarness harness(gate, kDynamicsRate);
    EXPECT_EQ(76800, gate.GetTailSize());  // 400 ms at 48 kHz

    CDynamicAudioStreams in(2), out(2);
    SetStreamsLength(in, 512);
    SetStreamsLength(out, 512);
    CProcessBlock block;
    block.inputs = &in;
    block.outputs = &out;
    block.framesCount = 512;
    int processed = 0;
    // ProcessSilence returns true while the tail lasts. The call that returns false ends the loop
    // and is not counted, so the count covers just the blocks within the tail.
    while (gate.ProcessSilence(block))
        ++processed;
    EXPECT_EQ(150, processed);  // 150 x 512 = 76800
}

// Noise first moves the envelope away from its starting state. A clone that began afresh would go
// through the attack again and differ in its first samples, which the exact comparison would show.
TEST(SimpleDynamics, CloneCarriesTheEnvelopes)
{
    CSimpleCompressor compressor(1);
    CBlockHarness harness(compressor, kDynamicsRate);
    harness.Apply({{kThreshold, -30}, {kRatio, 0.25}});
    harness.ProcessMono(TarskDspTest::Noise(2000));

    std::unique_ptr<IFilter> clone(compressor.Clone());
    // The attaching constructor skips Initialize, which could otherwise wipe the envelope the
    // clone has just received.
    CBlockHarness cloneHarness(*clone, kDynamicsRate, CBlockHarness::SAttach{});
    const std::vector<float> next = TarskDspTest::Noise(500, 7);
    EXPECT_EQ(harness.ProcessMono(next), cloneHarness.ProcessMono(next));
}

TEST(BrickwallLimiter, HardKneeHoldsFullScale)
{
    // The second value of the initialiser places the meter: 1 puts it among the private outputs,
    // which are read below, and 0 among the public ones.
    CBrickwallLimiter limiter({1, 1});
    CBlockHarness harness(limiter, kDynamicsRate);
    // An input of 2.0 needs a gain of 0.5, or -6.0206 dB. All 256 samples are checked because the
    // limiter has no attack phase: the first one must be held already.
    const std::vector<float> out = harness.ProcessMono(Constant(256, 2.0f));
    for (float y : out)
        EXPECT_FLOAT_EQ(1.0f, y);
    limiter.UpdateOutputs();
    EXPECT_NEAR(-6.0206, limiter.GetPrivateOutputParamsValues().GetValue(0), 0.01);
}

TEST(BrickwallLimiter, SoftKnee)
{
    // KneeGain takes the start of the knee as a linear level, here about 0.5012, and returns a
    // gain, so the tests multiply by the level to get the output.
    const double k = std::pow(10.0, -6.0 / 20);  // Knee 6 dB
    struct SCase
    {
        double level, output;
    };
    // Up to k the output equals the input, and from 2 - k, about 1.4988, it stays at 1. In
    // between, a parabola joining the two gives 1 - (1 - k) / 4 = 0.8753 at level 1.
    const SCase cases[] = {{0.5, 0.5}, {k, k}, {1.0, 0.8753}, {2 - k, 1.0}, {1.6, 1.0}, {4.0, 1.0}};
    for (const SCase& c : cases)
        EXPECT_NEAR(c.output, c.level * CBrickwallLimiter::KneeGain(c.level, k), 1e-4) << c.level;
    // The knee is smooth: no step where it starts or ends.
    EXPECT_NEAR(1.0, (2 - k - 1e-9) * CBrickwallLimiter::KneeGain(2 - k - 1e-9, k), 1e-9);
    // The output may differ from k by the 1e-9 added to the level, so the tolerance is wider than
    // that offset.
    EXPECT_NEAR(k, (k + 1e-9) * CBrickwallLimiter::KneeGain(k + 1e-9, k), 1e-8);
    // Knee 0 is the hard law.
    EXPECT_EQ(0.5, CBrickwallLimiter::KneeGain(2.0, 1.0));
    // Exactly at full scale nothing is reduced yet; the hard law starts to act above it.
    EXPECT_EQ(1.0, CBrickwallLimiter::KneeGain(1.0, 1.0));

    // Repeats the level 1.0 case through the whole block, which shows that a Knee given in
    // decibels arrives as the linear k used above.
    CBrickwallLimiter limiter({1, 0});
    CBlockHarness harness(limiter, kDynamicsRate);
    harness.Apply({{CBrickwallLimiter::kKnee, 6}});
    EXPECT_NEAR(0.8753, harness.ProcessMono(Constant(16, 1.0f)).back(), 1e-4);
}

TEST(BrickwallLimiter, ReleaseAfterASingleSpike)
{
    CBrickwallLimiter limiter({1, 1});
    CBlockHarness harness(limiter, kDynamicsRate);  // Decay Time 800 ms: a factor 10 every 38400 samples
    const std::vector<float> out = harness.ProcessMono(TarskDspTest::Impulse(64, 0, 4.0f));
    EXPECT_FLOAT_EQ(1.0f, out[0]);
    // The envelope, 4 x 10^(-n / 38400), crosses 1.0 some 23119 samples after the spike.
    harness.ProcessMono(Constant(23000, 0.0f));
    // After 64 + 23000 samples the envelope is still about 1.003, giving a gain near 0.997. The
    // next 200 samples take it past the crossing, where the gain must be exactly 1 and not just
    // close.
    EXPECT_LT(limiter.GetGain(), 0.999);
    EXPECT_GT(limiter.GetGain(), 0.99);
    harness.ProcessMono(Constant(200, 0.0f));
    EXPECT_EQ(1.0, limiter.GetGain());
}

TEST(BrickwallLimiter, ZeroDecayFollowsPeakByPeak)
{
    CBrickwallLimiter limiter({1, 1});
    CBlockHarness harness(limiter, kDynamicsRate);
    harness.Apply({{CBrickwallLimiter::kDecayTime, 0}});
    // With no decay each sample is judged by its own magnitude: 2 and -3 are cut to 1 and -1 with
    // their signs kept, and the small samples right after them pass unchanged.
    EXPECT_EQ((std::vector<float>{1.0f, 0.5f, -1.0f, -0.25f}), harness.ProcessMono({2.0f, 0.5f, -3.0f, -0.25f}));
    EXPECT_EQ(0, limiter.GetTailSize());
}

TEST(BrickwallLimiter, TailDescriptorsAndOutputPlacement)
{
    CBrickwallLimiter privateMeter({2, 1});
    CBlockHarness harness(privateMeter, kDynamicsRate);
    EXPECT_EQ(153600, privateMeter.GetTailSize());  // 4 x 800 ms at 48 kHz
    harness.Apply({{CBrickwallLimiter::kDecayTime, 400}});
    // The tail follows the new decay time as soon as the inputs are set, without a block being
    // processed: 4 x 19200 samples.
    EXPECT_EQ(76800, privateMeter.GetTailSize());
    EXPECT_EQ(0, privateMeter.GetOutputParamsInfo().GetCount());
    EXPECT_EQ(0, privateMeter.GetOutputParamsValues().GetCount());
    ASSERT_EQ(1, privateMeter.GetPrivateOutputParamsInfo().GetCount());
    EXPECT_STREQ("Attenuation", privateMeter.GetPrivateOutputParamsInfo().Get(0).GetName());
    EXPECT_EQ(1, privateMeter.GetPrivateOutputParamsValues().GetCount());

    // Moving the meter to the public side must move both its descriptor and its value, leaving the
    // private lists empty. Nothing is initialised here, so the descriptors have to be complete
    // after construction.
    CBrickwallLimiter publicMeter({2, 0});
    EXPECT_EQ(0, publicMeter.GetPrivateOutputParamsInfo().GetCount());
    EXPECT_EQ(0, publicMeter.GetPrivateOutputParamsValues().GetCount());
    ASSERT_EQ(1, publicMeter.GetOutputParamsInfo().GetCount());
    EXPECT_EQ(1, publicMeter.GetOutputParamsValues().GetCount());

    const auto& inputs = publicMeter.GetInputParamsInfo();
    ASSERT_EQ(2, inputs.GetCount());
    EXPECT_STREQ("Decay Time", inputs.Get(0).GetName());
    EXPECT_EQ(5000, inputs.Get(0).GetMax());
    EXPECT_EQ(800, inputs.Get(0).GetDefault());
    EXPECT_STREQ("Knee", inputs.Get(1).GetName());
    EXPECT_EQ(30, inputs.Get(1).GetMax());
    EXPECT_STREQ("Brickwall Limiter", publicMeter.GetProductInfo().GetName());
    EXPECT_STREQ("1", publicMeter.GetProductInfo().GetVersion());
}

TEST(BrickwallLimiter, GainToAttenuation)
{
    struct SCase
    {
        double gain, dB, tolerance;
    };
    // Gains of 1 and above read exactly 0, and 0.001 and below read -60, which keeps zero gain
    // from becoming minus infinity. The looser tolerances in between allow for an approximate
    // logarithm.
    const SCase cases[] = {{1, 0, 0},          {2, 0, 0},        {0.0001, -60, 1e-9}, {0, -60, 1e-9},
                           {0.001, -60, 1e-9}, {0.5, -6.0206, 0.01}, {0.1, -20, 0.05}};
    for (const SCase& c : cases)
        EXPECT_NEAR(c.dB, CBrickwallLimiter::GainToAttenuation(c.gain), c.tolerance) << c.gain;
    // NaN has to land on the bottom of the range; a NaN result would fail EXPECT_NEAR.
    EXPECT_NEAR(-60, CBrickwallLimiter::GainToAttenuation(std::nan("")), 1e-9);
}

TEST(BrickwallLimiter, KneeAndDecayRampEndOnTheNewValues)
{
    CBrickwallLimiter limiter({1, 1});
    CBlockHarness harness(limiter, kDynamicsRate);
    // Both changes are gathered for the same block and ramp together. Afterwards the knee is
    // 10^(-12 / 20), the release 100 ms x 48 = 4800 samples, and the tail four times that.
    harness.Change(CBrickwallLimiter::kKnee, 12);
    harness.Change(CBrickwallLimiter::kDecayTime, 100);
    harness.ProcessMono(Constant(128, 0.9f));
    EXPECT_DOUBLE_EQ(std::pow(10.0, -12.0 / 20), limiter.GetKneeInUse());
    EXPECT_EQ(4800, limiter.GetDetector().releaseSamples);
    EXPECT_EQ(19200, limiter.GetTailSize());
}

TEST(DynamicsBlocks, SteadyBlocksWithInputChangesAllocateNothing)
{
    CSimpleGate gate(2);
    CSimpleCompressor compressor(2);
    CBrickwallLimiter limiter({2, 1});
    for (IFilter* filter : {static_cast<IFilter*>(&gate), static_cast<IFilter*>(&compressor),
                            static_cast<IFilter*>(&limiter)})
    {
        // Initialisation, variations and streams are all prepared before the counter exists, since
        // they may allocate; only the processing loop has to run without allocating.
        filter->Initialize(CFilterInitConfig(), kDynamicsRate);
        CFilterPropertiesVariations variations;
        variations.Reset(*filter, 1);
        variations.ApplyPendingChanges();
        CDynamicAudioStreams in(2), out(2);
        SetStreamsLength(in, 256);
        SetStreamsLength(out, 256);
        for (int32_t i = 0; i < 256; ++i)
            in.GetItem(0).GetData()[i] = in.GetItem(1).GetData()[i] = (i % 7) * 0.3f - 0.9f;
        CProcessBlock block;
        block.inputs = &in;
        block.outputs = &out;
        block.framesCount = 256;

        TarskTest::CAllocationCounter counter;
        for (int n = 0; n < 8; ++n)
        {
            // Every round sets a different value, -10 down to -17, so there is a fresh change to
            // carry each time.
            variations.GetNext().SetParam(0, -10.0 - n);
            variations.ComputeVariations(256);
            block.variations = &variations;
            filter->Process(block);
            // Makes the new value the current one, so the next round ramps from it. The block that
            // follows runs without variations, so the steady path is covered as well as the ramped
            // one.
            variations.ApplyPendingChanges();
            block.variations = nullptr;
            filter->Process(block);
            filter->UpdateOutputs();
        }
        EXPECT_EQ(0, counter.GetCount()) << filter->GetProductInfo().GetName();
    }
}

namespace
{

// An infinite or NaN sample would leave the envelope, and the gain it drives, non-finite for good: the
// block starts afresh at the end of the block that took it, so the next block is finite and follows the law.
TEST(DynamicsBlocks, ANonFiniteEnvelopeIsResetAtTheEndOfTheBlock)
{
    const float bad[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    for (float value : bad)
    {
        SCOPED_TRACE(value);
        CSimpleGate gate(1);
        CSimpleCompressor compressor(1);
        CBrickwallLimiter limiter({1, 1});
        for (IFilter* filter : std::initializer_list<IFilter*>{&gate, &compressor, &limiter})
        {
            CBlockHarness harness(*filter, kDynamicsRate);
            // The limiter keeps its defaults because these indices mean other parameters there.
            if (filter != &limiter)
                harness.Apply({{kThreshold, -20}, {kRatio, 0.5}});
            std::vector<float> input = Constant(64, 0.5f);
            input[10] = value;
            // The output of the block holding the bad sample is ignored, as the reset comes only
            // at its end; the next block is the one compared.
            harness.ProcessMono(input);
            const std::vector<float> after = harness.ProcessMono(Constant(64, 0.5f));
            CSimpleCompressor freshCompressor(1);
            CSimpleGate freshGate(1);
            CBrickwallLimiter freshLimiter({1, 1});
            // Picks an unused block of the same type as the reference. It gets the same settings
            // below but has never seen the bad sample.
            IFilter* fresh = filter == &gate ? static_cast<IFilter*>(&freshGate)
                             : filter == &compressor ? static_cast<IFilter*>(&freshCompressor)
                                                     : static_cast<IFilter*>(&freshLimiter);
            CBlockHarness freshHarness(*fresh, kDynamicsRate);
            if (filter != &limiter)
                freshHarness.Apply({{kThreshold, -20}, {kRatio, 0.5}});
            // Exact equality over the whole block includes the start of the envelope, so anything
            // left over from the bad sample would show.
            EXPECT_EQ(freshHarness.ProcessMono(Constant(64, 0.5f)), after);
        }
    }
}

}  // namespace
