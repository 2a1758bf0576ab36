// The comb block: its echo, mix and curve, the delay glide, the tail, line storage across preparations and
// clones with their delay lines.

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "datamodel/ParamInfo.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/filters/CombFilter.h"
#include "dsp/filters/CombFilterProc.h"
#include "tests/dsp/FilterBlockHarness.h"

namespace
{

using namespace Tarsk::Audio::DSP;
using namespace Tarsk::Audio::DSP::Filters;
using namespace TarskDspTest;

// Chosen with the test frequencies in mind: a comb at 1000 Hz delays by exactly 48 samples and one
// at 500 Hz by 96, so echoes fall on whole samples.
constexpr double kCombRate = 48000.0;

// The reference points into the filter. Parameter changes show in the curve after
// UpdateOutputObjects, so the tests call that before they evaluate it.
const Tarsk::Math::IFunction& Gain(CCombFilter& comb)
{
    return comb.GetOutputCurves().GetValue(CCombFilter::kGainCurve);
}

TEST(CombFilter, FullMixEchoesAnImpulseFortyEightSamplesLater)
{
    CCombFilter comb(1);
    CBlockHarness harness(comb, kCombRate);
    harness.Apply({{CCombFilter::kFreq, 1000}, {CCombFilter::kMix, 100}});
    comb.Reset();  // the delay settles on its target at once
    const std::vector<float> y = harness.ProcessMono(Impulse(128));
    // Exactly one echo is expected. Silence at sample 96 shows that the delayed signal is not fed
    // back into the line.
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ(y[n], n == 0 || n == 48 ? 1.0f : 0.0f) << n;

    comb.UpdateOutputObjects();
    // The gain is that of 1 + m x (signal delayed by 48 samples). At 0 Hz and at multiples of 1000
    // Hz both parts are in phase and add to 2; at 500 Hz they are half a cycle apart and cancel.
    EXPECT_NEAR(Gain(comb).Evaluate(0), 2.0, 1e-12);
    EXPECT_NEAR(Gain(comb).Evaluate(1000), 2.0, 1e-12);
    EXPECT_NEAR(Gain(comb).Evaluate(3000), 2.0, 1e-12);
    EXPECT_NEAR(Gain(comb).Evaluate(500), 0.0, 1e-7);
}

// A negative mix swaps peaks and notches: at 1000 Hz the sum is 1 - 1 = 0, at 500 Hz it is 1 + 1 =
// 2. The curve and the measured signal have to agree on this.
TEST(CombFilter, NegativeMixNotchesAndZeroMixPassesThrough)
{
    CCombFilter comb(1);
    CBlockHarness harness(comb, kCombRate);
    harness.Apply({{CCombFilter::kFreq, 1000}, {CCombFilter::kMix, -100}});
    comb.UpdateOutputObjects();
    EXPECT_NEAR(Gain(comb).Evaluate(0), 0.0, 1e-7);
    EXPECT_NEAR(Gain(comb).Evaluate(1000), 0.0, 1e-7);
    EXPECT_NEAR(Gain(comb).Evaluate(500), 2.0, 1e-12);
    // Puts the delay on its target, since a gliding delay would blur the measured notch.
    comb.Reset();
    EXPECT_LT(TodB(harness.MeasureGain(1000)), -60.0);
    EXPECT_NEAR(harness.MeasureGain(500), 2.0, 1e-5);

    CCombFilter dry(2);
    CBlockHarness dryHarness(dry, kCombRate);  // the defaults: Mix 0
    const CChannels in = {Noise(200, 1), Noise(200, 2)};
    // The comparison is exact: at Mix 0 the samples come back unchanged, not merely close.
    // Different seeds per channel would reveal swapped channels.
    EXPECT_EQ(dryHarness.Process(in, 2), in);
    dry.UpdateOutputObjects();
    EXPECT_DOUBLE_EQ(Gain(dry).Evaluate(777), 1.0);
}

TEST(CombFilter, DelayGlidesTowardsANewFrequency)
{
    CCombFilter comb(1);
    CBlockHarness harness(comb, kCombRate);
    harness.Apply({{CCombFilter::kFreq, 1000}, {CCombFilter::kMix, 50}});
    comb.Reset();
    EXPECT_EQ(comb.GetComb().GetCurrentDelay(), 48.0);
    // No Reset follows, so the delay starts to glide from 48 instead of jumping to 24.
    harness.Apply({{CCombFilter::kFreq, 2000}});
    // The input is silent because the glide advances with the frames, whatever they contain.
    for (int block = 0; block < 5; ++block)
        harness.ProcessMono(std::vector<float>(480, 0.0f));
    // 2400 frames (50 ms) cover about 90 % of the way from 48 to 24 samples.
    EXPECT_NEAR(comb.GetComb().GetCurrentDelay(), 26.4, 0.05);
    // The curve follows the target at once.
    comb.UpdateOutputObjects();
    // At a mix of 50 % the peak is 1 + 0.5 = 1.5. With the delay still near 26.4 samples, 2000 Hz
    // would not be in phase, so this value proves that the curve uses the target.
    EXPECT_NEAR(Gain(comb).Evaluate(2000), 1.5, 1e-12);
}

// One block of 100 frames has to be enough for both ramps to arrive. The frequency is kept as a
// fraction of the sample rate, and the target delay is its reciprocal: 48000 / 500 = 96. The
// current delay is left unchecked because it still glides.
TEST(CombFilter, RampedChangesEndOnTheNewValues)
{
    CCombFilter comb(1);
    CBlockHarness harness(comb, kCombRate);
    harness.Apply({{CCombFilter::kFreq, 1000}, {CCombFilter::kMix, 0}});
    harness.Change(CCombFilter::kFreq, 500);
    harness.Change(CCombFilter::kMix, 80);
    harness.ProcessMono(Noise(100));
    EXPECT_DOUBLE_EQ(comb.GetNormalizedFrequency(), 500 / kCombRate);
    EXPECT_DOUBLE_EQ(comb.GetMixValue(), 0.8);
    EXPECT_DOUBLE_EQ(comb.GetComb().GetTargetDelay(), 96.0);
    EXPECT_DOUBLE_EQ(comb.GetComb().GetWet(), 0.8);
}

TEST(CombFilter, TailIsTheWholeSamplesOfTheCurrentDelay)
{
    CCombFilter comb(1);
    CBlockHarness harness(comb, kCombRate);
    harness.Apply({{CCombFilter::kFreq, 20}, {CCombFilter::kMix, 100}});
    comb.Reset();
    // 20 Hz is the lowest frequency the parameter allows, so 48000 / 20 = 2400 is the longest
    // delay at this rate.
    EXPECT_EQ(comb.GetTailSize(), 2400);
    harness.Apply({{CCombFilter::kFreq, 700}});
    // The tail follows the current delay, not the target. Without this Reset it would still be
    // based on the old 2400 samples.
    comb.Reset();
    EXPECT_EQ(comb.GetTailSize(), 68);  // 48000 / 700 = 68.57
}

TEST(CombFilter, LinesKeepTheirStorageAcrossRatesOfTheSameLengthAndAreCleared)
{
    CCombFilter comb(2);
    CBlockHarness harness(comb, 44100);
    harness.Apply({{CCombFilter::kFreq, 1000}, {CCombFilter::kMix, 100}});
    // Fills the lines with noise, so the later search for zeros tests real clearing.
    harness.Process({Noise(300, 1), Noise(300, 2)}, 2);
    // At 20 Hz the delay needs 2205 samples at 44100 and 2400 at 48000, and a line of 4096 holds
    // both. At 96000 it needs 4800, which is why the line then grows to 8192.
    ASSERT_EQ(comb.GetComb().GetLine(0).length, 4096);
    const double* storage = comb.GetComb().GetLine(0).samples.GetData();

    CFilterInitConfig config;
    config.applyDefaults = false;
    comb.Initialize(config, 48000);
    // The same pointer shows that the second preparation reuses the block, so the old contents
    // have to be cleared explicitly.
    EXPECT_EQ(comb.GetComb().GetLine(0).samples.GetData(), storage);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 4096; ++i)
            ASSERT_EQ(comb.GetComb().GetLine(c).samples[i], 0.0) << c << " " << i;

    comb.Initialize(config, 96000);
    EXPECT_EQ(comb.GetComb().GetLine(1).length, 8192);
}

TEST(CombFilter, DescriptorsAndProductInformation)
{
    CCombFilter comb(1);
    const auto& params = comb.GetInputParamsInfo();
    ASSERT_EQ(params.GetCount(), 2);
    EXPECT_STREQ(params.Get(0).GetName(), "Freq");
    EXPECT_EQ(params.Get(0).GetMin(), 20);
    EXPECT_EQ(params.Get(0).GetDefault(), 20);
    EXPECT_STREQ(params.Get(1).GetName(), "Mix");
    EXPECT_STREQ(params.Get(1).GetUnit(), "%");
    EXPECT_EQ(params.Get(1).GetMin(), -100);
    // ValueToText hands over an array that the caller has to release with delete[]. The plus sign
    // is expected because Mix runs from -100 to 100.
    char* text = nullptr;
    params.Get(1).GetValueToText()->ValueToText(&text, 25);
    EXPECT_STREQ(text, "+25");
    delete[] text;

    const auto& curves = comb.GetOutputCurvesInfo();
    ASSERT_EQ(curves.GetCount(), 2);
    EXPECT_STREQ(curves.Get(0).GetName(), "Frequency Response (Gain)");
    EXPECT_EQ(curves.Get(0).GetYInfo().GetMin(), 0);
    // The axis ends at 2, the highest gain a full mix can reach.
    EXPECT_EQ(curves.Get(0).GetYInfo().GetMax(), 2);
    EXPECT_STREQ(curves.Get(1).GetYInfo().GetUnit(), "dB");
    EXPECT_EQ(comb.GetOutputCurves().GetCount(), 2);
    EXPECT_FALSE(comb.GetOutputCurvesDirtyFlags().Get(0).IsDirty());

    EXPECT_STREQ(comb.GetProductInfo().GetName(), "Comb Filter");
    EXPECT_STREQ(comb.GetProductInfo().GetVersion(), "1.0");
}

TEST(CombFilter, CloneCarriesTheDelayLines)
{
    CCombFilter comb(1);
    CBlockHarness harness(comb, kCombRate);
    harness.Apply({{CCombFilter::kFreq, 1000}, {CCombFilter::kMix, 100}});
    comb.Reset();
    harness.ProcessMono(Impulse(20));  // the echo is still in the line

    // The clone is owned here, and the harness below works on it by reference, so the pointer has
    // to outlive that harness.
    std::unique_ptr<IFilter> copy(comb.Clone());
    // Initializing a comb clears its lines. The clone must therefore be attached as it is, or the
    // pending echo would be lost.
    CBlockHarness copyHarness(*copy, kCombRate, CBlockHarness::SAttach{});
    const std::vector<float> silence(40, 0.0f);
    const std::vector<float> fromCopy = copyHarness.ProcessMono(silence);
    EXPECT_EQ(fromCopy, harness.ProcessMono(silence));
    // The impulse entered 20 samples before the clone was made and its echo is due after 48, so it
    // appears at index 48 - 20 = 28.
    EXPECT_EQ(fromCopy[28], 1.0f);
}

// Following a bypassed input leaves the lines and the delay smoother exactly as combing the same frames
// would: across the ring's wrap, for strided and absent channels, while the delay glides and once it sits
// on (or, by rounding, next to) its target.
TEST(CombFilterProc, FollowingLeavesTheStateOfProcessingTheSameFrames)
{
    using Tarsk::Audio::DSP::Algorithm::CCombFilterProc;
    struct SCase
    {
        int32_t frames;
        double startDelay;
        double targetDelay;
    };
    // 5000 frames exceed a line of 4096 and wrap it once, 40000 wrap it several times and give the
    // glide time to settle, and 7 end while the glide has barely begun. In the first case the
    // delay does not move at all.
    const SCase cases[] = {{100, 48, 48}, {5000, 10, 1234.5}, {40000, 2000.25, 3.75}, {7, 20, 21}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.frames << " frames, delay " << c.startDelay << " to " << c.targetDelay);
        CCombFilterProc processed(3), followed(3);
        for (CCombFilterProc* comb : {&processed, &followed})
        {
            comb->SetSampleRate(kCombRate);
            // The order matters: Reset places the current delay on the start value, and only the
            // target set after it begins the glide.
            comb->SetTargetDelay(c.startDelay);
            comb->Reset();
            comb->SetTargetDelay(c.targetDelay);
            comb->SetGains(1.0, 0.0);
        }
        // Channel 0 contiguous, channel 1 every third value, channel 2 absent (silence).
        std::vector<float> first(size_t(c.frames)), second(size_t(3 * c.frames));
        for (int32_t i = 0; i < c.frames; ++i)
        {
            first[size_t(i)] = float(std::sin(0.01 * i));
            second[size_t(3 * i)] = float(0.5 * std::cos(0.03 * i));
        }
        for (int32_t i = 0; i < c.frames; ++i)
        {
            // The source values are floats widened to double, the same values Follow reads. The
            // processed frame itself is dropped, since only the state left behind is compared.
            double frame[3] = {first[size_t(i)], second[size_t(3 * i)], 0.0};
            processed.ProcessFrame(frame);
        }
        // A null pointer stands for an absent channel and has to leave the same zeros in its line
        // as the 0.0 in the processed frame.
        const float* data[] = {first.data(), second.data(), nullptr};
        const size_t strides[] = {1, 3, 1};
        followed.Follow(data, strides, c.frames);

        // Exact equality is intended: a delay off by rounding alone would carry on into later
        // output.
        EXPECT_EQ(followed.GetCurrentDelay(), processed.GetCurrentDelay());
        for (int32_t channel = 0; channel < 3; ++channel)
        {
            const auto& a = followed.GetLine(channel);
            const auto& b = processed.GetLine(channel);
            ASSERT_EQ(a.writePosition, b.writePosition);
            ASSERT_EQ(a.samples.GetSize(), b.samples.GetSize());
            // Every slot is compared, not just those written last, so a stray write or a wrong
            // position after the wrap also shows.
            for (int32_t k = 0; k < a.samples.GetSize(); ++k)
                ASSERT_EQ(a.samples[k], b.samples[k]) << "channel " << channel << ", slot " << k;
        }
    }
}

}  // namespace
