/*
 * Checks CGain from decibel input to scaled samples, along with its ramps, channel layouts,
 * silence handling, curves, descriptors and clones. A fixed gain goes straight into the filter
 * through SetGain, while a changing one travels in the block as the variations record of a CRamp.
 * Process or ProcessSilence then runs, and the tests read the output streams and GetCurrentGain,
 * which holds the linear factor, not decibels. Initialize has to come before SetGain, since
 * earlier input changes are dropped.
 */
#include "dsp/filters/Gain.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "datamodel/CurveInfo.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/FilterPropertiesVariations.h"
#include "tests/dsp/CompositeTestFilters.h"

using namespace Tarsk::Audio::DSP;
using Tarsk::Audio::DSP::Filters::CGain;
using TarskDspTest::InitConfig;
using TarskDspTest::MakeBlock;
using TarskDspTest::MakeStreams;

namespace
{

// A variations record that takes the gain from `from` to `to` dB over a block of `frames`.
struct CRamp
{
    // Sets both ends directly, so ComputeVariations sees the full difference at once: 0 to 20 dB
    // over 4 frames is 5 dB a frame. The filter gets no SetInputs call here, so it must already
    // stand at `from`; the ramps below start at 0 dB, the gain after Initialize.
    CRamp(CGain& gain, double from, double to, int32_t frames)
    {
        variations.Reset(gain, 1);
        variations.GetCurrent().SetParam(0, from);
        variations.GetNext().SetParam(0, to);
        variations.ComputeVariations(frames);
    }
    // A block holds just a pointer to this record, so the CRamp must live until the block has been
    // processed.
    CFilterPropertiesVariations variations;
};

// Changes the gain without a ramp: the new factor holds from the first sample of the next block.
// 20 dB gives 10^(20/20) = 10.
void SetGain(CGain& gain, double dB)
{
    CFilterProperties properties;
    properties.SetDefaults(gain);
    properties.SetParam(0, dB);
    gain.SetInputs(properties);
}

}  // namespace

TEST(Gain, ScalesEverySampleByTheLinearFactor)
{
    struct Case
    {
        double dB;
        float factor;
    } cases[] = {{-60, 0.001f}, {0, 1.0f}, {20, 10.0f}, {-6, 0.501187234f}};
    // The factor is 10^(dB/20), so -60 dB gives 10^-3 = 0.001 and -6 dB gives 10^-0.3, about
    // 0.501.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dB);
        CGain gain(CGain::CConfig{2, -60, 60, "%+.2f"});
        gain.Initialize(InitConfig(), 44100);
        SetGain(gain, c.dB);
        CDynamicAudioStreams in = MakeStreams(2, 16, 0.5f), out = MakeStreams(2, 16);
        gain.Process(MakeBlock(&in, &out, 16));
        for (int32_t ch = 0; ch < 2; ++ch)
            for (int32_t i = 0; i < 16; ++i)
                ASSERT_FLOAT_EQ(0.5f * c.factor, out.Get(ch).GetConstData()[i]);
        // Even at -60 dB, where the samples are only 0.0005, the output must not count as silent.
        EXPECT_FALSE(out.Get(0).IsSilent());
    }
}

TEST(Gain, RampsLinearlyInDecibelsAndEndsExactlyOnTheNewValue)
{
    CGain gain;
    gain.Initialize(InitConfig(), 48000);
    CRamp ramp(gain, 0, 20, 4);
    CDynamicAudioStreams in = MakeStreams(1, 4, 1.0f), out = MakeStreams(1, 4);
    CProcessBlock block = MakeBlock(&in, &out, 4);
    block.variations = &ramp.variations;
    gain.Process(block);
    // Each frame adds 5 dB, which multiplies the factor by 10^0.25. The first frame still has the
    // old gain, and 20 dB is reached only after the fourth, so 10 itself is not among the samples.
    const double expected[] = {1, std::pow(10, 0.25), std::pow(10, 0.5), std::pow(10, 0.75)};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], out.Get(0).GetConstData()[i], expected[i] * 1e-6) << i;
    // Compared exactly, so no rounding gathered along the ramp may remain in the gain.
    EXPECT_EQ(10.0f, gain.GetCurrentGain());

    // Without variations the gain stays where it is.
    ramp.variations.ApplyPendingChanges();
    gain.Process(MakeBlock(&in, &out, 4));
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(10.0f, out.Get(0).GetConstData()[i]);
}

TEST(Gain, ChannelLayouts)
{
    // Three outputs fed by two inputs: the third output gets zeros.
    CGain gain(CGain::CConfig{3, -60, 60, "%+.2f"});
    CFilterInitConfig config = InitConfig();
    config.inputsCount = 2;
    gain.Initialize(config, 44100);
    CDynamicAudioStreams in = MakeStreams(2, 8, 1.0f), out = MakeStreams(3, 8, 7.0f);
    gain.Process(MakeBlock(&in, &out, 8));
    EXPECT_EQ(1.0f, out.Get(0).GetConstData()[7]);
    EXPECT_EQ(1.0f, out.Get(1).GetConstData()[7]);
    EXPECT_EQ(0.0f, out.Get(2).GetConstData()[7]);

    // An output vector shorter than the block's outputs count is left untouched.
    CDynamicAudioStreams shortOut = MakeStreams(2, 8, 7.0f);
    gain.Process(MakeBlock(&in, &shortOut, 8));
    EXPECT_EQ(7.0f, shortOut.Get(0).GetConstData()[0]);
}

TEST(Gain, ProductsBelowTheSmallestNormalFloatAreZero)
{
    CGain gain;
    gain.Initialize(InitConfig(), 44100);
    SetGain(gain, -60);
    // At a factor of 0.001 the first product is 1e-39. A float could still hold it as a subnormal
    // number, so reading exactly zero shows that such products are flushed.
    CDynamicAudioStreams in = MakeStreams(1, 2, 1e-36f), out = MakeStreams(1, 2, 1.0f);
    in.GetItem(0).GetData()[1] = 1e-35f;  // 1e-38 after the gain: below the smallest normal float
    gain.Process(MakeBlock(&in, &out, 2));
    EXPECT_EQ(0.0f, out.Get(0).GetConstData()[0]);
    EXPECT_EQ(0.0f, out.Get(0).GetConstData()[1]);
}

TEST(Gain, InputChangesBeforeInitializeAreIgnored)
{
    CGain gain;
    SetGain(gain, 20);
    EXPECT_EQ(1.0f, gain.GetCurrentGain());
    gain.Initialize(InitConfig(-1, false), 44100);
    SetGain(gain, 20);
    EXPECT_EQ(10.0f, gain.GetCurrentGain());
    // Defaults reach the block: Initialize stores the rate first.
    gain.Initialize(InitConfig(), 44100);
    // Initializing again replaces the 20 dB with the default of 0 dB, so a caller has to send its
    // values anew afterwards.
    EXPECT_EQ(1.0f, gain.GetCurrentGain());
}

TEST(Gain, ResponseCurvesAreFlatAndFlaggedOncePerChange)
{
    CGain gain;
    gain.Initialize(InitConfig(), 44100);
    SetGain(gain, 6);
    gain.UpdateOutputObjects();
    IDirtyFlags& flags = gain.GetOutputCurvesDirtyFlags();
    ASSERT_EQ(2, flags.GetCount());
    EXPECT_TRUE(flags.Get(0).IsDirty());
    EXPECT_FALSE(flags.Get(1).IsDirty());
    // The gain curve holds linear factors: 6 dB is 10^(6/20), about 1.995. The phase curve stays
    // at zero, so its flag is not raised.
    EXPECT_FLOAT_EQ(1.99526231f, static_cast<float>(gain.GetOutputCurves().GetValue(0).Evaluate(1000)));
    EXPECT_EQ(0.0, gain.GetOutputCurves().GetValue(1).Evaluate(1000));
    // The reader clears the flag. A second update with the same gain must not raise it again.
    flags.Get(0).Clear();
    gain.UpdateOutputObjects();
    EXPECT_FALSE(flags.Get(0).IsDirty());
}

TEST(Gain, Descriptors)
{
    CGain gain(CGain::CConfig{2, -40, 40, "%+.1f"});
    const auto& params = gain.GetInputParamsInfo();
    ASSERT_EQ(1, params.GetCount());
    EXPECT_STREQ("Gain", params.Get(0).GetName());
    EXPECT_STREQ("dB", params.Get(0).GetUnit());
    EXPECT_EQ(2u, params.Get(0).GetType());
    EXPECT_EQ(-40, params.Get(0).GetMin());
    EXPECT_EQ(40, params.Get(0).GetMax());
    EXPECT_EQ(0, params.Get(0).GetDefault());
    char* text = nullptr;
    // The text comes back in an array that the caller must release with delete[].
    params.Get(0).GetValueToText()->ValueToText(&text, 6);
    EXPECT_STREQ("+6.0", text);
    delete[] text;

    const auto& curves = gain.GetOutputCurvesInfo();
    ASSERT_EQ(2, curves.GetCount());
    EXPECT_STREQ("Frequency Response (Gain)", curves.Get(0).GetName());
    EXPECT_STREQ("Frequency Response (Phase)", curves.Get(1).GetName());
    EXPECT_STREQ("Frequency", curves.Get(0).GetXInfo().GetName());
    EXPECT_STREQ("Hz", curves.Get(0).GetXInfo().GetUnit());
    EXPECT_EQ(20, curves.Get(0).GetXInfo().GetMin());
    EXPECT_EQ(22000, curves.Get(0).GetXInfo().GetMax());
    // The curve's range is the parameter's range as factors: -40 dB is 10^(-40/20) = 0.01, 40 dB
    // is 100, and the default of 0 dB is 1.
    EXPECT_EQ(0.01, curves.Get(0).GetYInfo().GetMin());
    EXPECT_EQ(100, curves.Get(0).GetYInfo().GetMax());
    EXPECT_EQ(1, curves.Get(0).GetYInfo().GetDefault());
    EXPECT_STREQ("Phase", curves.Get(1).GetYInfo().GetName());
    EXPECT_EQ(1, curves.Get(1).GetYInfo().GetMax());

    EXPECT_EQ(2, gain.GetProcessInfo().GetInputsInfo().GetCount());
    EXPECT_EQ(2, gain.GetProcessInfo().GetOutputsInfo().GetCount());
    const IConstFilterProductInfo& product = gain.GetProductInfo();
    EXPECT_STREQ("2.0", product.GetVersion());
    EXPECT_EQ(13, product.GetCategory());
    EXPECT_STREQ(product.GetName(), product.GetShortName());

    // The default record: one channel, -60 ... 60 dB, two decimals.
    CGain plain;
    EXPECT_EQ(1, plain.GetProcessInfo().GetInputsInfo().GetCount());
    EXPECT_EQ(-60, plain.GetInputParamsInfo().Get(0).GetMin());
    plain.GetInputParamsInfo().Get(0).GetValueToText()->ValueToText(&text, -3);
    EXPECT_STREQ("-3.00", text);
    delete[] text;
}

TEST(Gain, CloneIsIndependent)
{
    CGain gain;
    gain.Initialize(InitConfig(), 44100);
    SetGain(gain, 20);
    // Brings the curve up to 20 dB before cloning, so that the clone has a value of 10 to show.
    gain.UpdateOutputObjects();
    std::unique_ptr<IFilter> clone(gain.Clone());
    EXPECT_NE(&gain.GetOutputCurves().GetValue(0), &clone->GetOutputCurves().GetValue(0));
    EXPECT_EQ(10.0, clone->GetOutputCurves().GetValue(0).Evaluate(0));
    // Puts the clone back to 0 dB. If the two shared state, the original's gain would drop from 10
    // to 1 as well.
    clone->Initialize(InitConfig(), 44100);
    CDynamicAudioStreams in = MakeStreams(1, 4, 1.0f), out = MakeStreams(1, 4);
    clone->Process(MakeBlock(&in, &out, 4));
    EXPECT_EQ(1.0f, out.Get(0).GetConstData()[3]);
    EXPECT_EQ(10.0f, gain.GetCurrentGain());
}

TEST(Gain, SilentBlocksAreSkippedAndStillFollowInputChanges)
{
    CGain gain;
    gain.Initialize(InitConfig(), 44100);
    CRamp ramp(gain, 0, 20, 64);
    CDynamicAudioStreams out = MakeStreams(1, 64, 3.0f);
    CProcessBlock block = MakeBlock(nullptr, &out, 64);
    block.variations = &ramp.variations;
    // False means that the silence was not processed. The output is marked silent instead, and the
    // gain goes straight to the ramp's end, so the next sound starts at 10.
    EXPECT_FALSE(gain.ProcessSilence(block));
    EXPECT_TRUE(out.Get(0).IsSilent());
    EXPECT_EQ(10.0f, gain.GetCurrentGain());
}

TEST(Gain, SteadyGainOnInterleavedAndAliasedStreams)
{
    CGain gain(CGain::CConfig{2, -60, 60, "%+.2f"});
    gain.Initialize(InitConfig(), 44100);
    SetGain(gain, 20);

    // Interleaved input (stride 2) into interleaved output, the output's spare slots left alone.
    float input[16], output[24];
    // Odd slots, which belong to the second channel, are negative, so mixed-up channels would show
    // in the sign.
    for (int32_t i = 0; i < 16; ++i)
        input[i] = float(i + 1) * (i % 2 ? -0.01f : 0.01f);
    for (float& v : output)
        v = 7.0f;
    // Each stream has a start slot and a stride over the shared array. Frame 1 of the second
    // channel is input[1 + 2] and goes to output[1 + 3]; slots 2, 5, 8 and so on belong to no
    // stream.
    CAudioStream inStreams[2] = {{input, 16, 0, 2, false}, {input, 16, 1, 2, false}};
    CAudioStream outStreams[2] = {{output, 24, 0, 3, false}, {output, 24, 1, 3, false}};
    CAudioStreams in(inStreams, 2, false), out(outStreams, 2, false);
    gain.Process(MakeBlock(&in, &out, 8));
    for (int32_t i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ(output[3 * i], input[2 * i] * 10.0f) << i;
        EXPECT_FLOAT_EQ(output[3 * i + 1], input[2 * i + 1] * 10.0f) << i;
        EXPECT_EQ(output[3 * i + 2], 7.0f) << i;
    }

    // In place, as a chain runs its stages: each channel scaled once.
    CDynamicAudioStreams streams = MakeStreams(2, 16, 0.25f);
    // Input and output are the same streams. Scaling once gives 0.25 * 10 = 2.5; scaling twice
    // would give 25.
    gain.Process(MakeBlock(&streams, &streams, 16));
    for (int32_t ch = 0; ch < 2; ++ch)
        for (int32_t i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(streams.Get(ch).GetConstData()[i], 2.5f);
}

TEST(Gain, LongRampFollowsOneGainSequenceOnEveryChannel)
{
    // Longer than the stretches the ramp is worked out in; each frame's gain is the running product.
    constexpr int32_t kFrames = 203;
    CGain gain(CGain::CConfig{2, -60, 60, "%+.2f"});
    gain.Initialize(InitConfig(), 48000);
    // 20.3 dB over 203 frames is 0.1 dB a frame.
    CRamp ramp(gain, 0, 20.3, kFrames);
    CDynamicAudioStreams in = MakeStreams(2, kFrames, 0.5f), out = MakeStreams(2, kFrames);
    // The second channel gets other samples than the first, with a zero every seventh frame, while
    // both must follow the same gains.
    for (int32_t i = 0; i < kFrames; ++i)
        in.GetItem(1).GetData()[i] = -0.25f * float(i % 7);
    CProcessBlock block = MakeBlock(&in, &out, kFrames);
    block.variations = &ramp.variations;
    gain.Process(block);

    // One step of 0.1 dB as a factor, 10^(0.1/20), about 1.0116; the 0.05 is 1/20.
    const float factor = float(std::pow(10.0, 0.1 * 0.05));
    // The samples are compared exactly, so the expected gain must round as the filter does: a
    // float, multiplied once a frame and not once a channel.
    float g = 1.0f;
    for (int32_t i = 0; i < kFrames; ++i)
    {
        const float left = 0.5f * g, right = -0.25f * float(i % 7) * g;
        EXPECT_EQ(out.Get(0).GetConstData()[i], left) << i;
        EXPECT_EQ(out.Get(1).GetConstData()[i], right == 0.0f ? 0.0f : right) << i;
        g *= factor;
    }
    // The final gain is checked against the direct conversion of 20.3 dB, about 10.35, and not
    // against g, which carries the rounding of 203 products.
    EXPECT_FLOAT_EQ(gain.GetCurrentGain(), float(std::pow(10.0, 20.3 / 20)));
}
