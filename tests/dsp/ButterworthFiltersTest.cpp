// The Butterworth blocks: cut-off and slopes measured on processed sine waves, the slope texts and
// defaults, ramps through fractional orders without allocating, curves and clones.

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "datamodel/ParamInfo.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/filters/ButterworthFilter.h"
#include "tests/dsp/FilterBlockHarness.h"
#include "tests/support/AllocationCounter.h"

namespace
{

using namespace Tarsk::Audio::DSP;
using namespace Tarsk::Audio::DSP::Filters;
using namespace TarskDspTest;
using TarskTest::CAllocationCounter;

// The sample rate matters to the expected values: omega0 in the ramp test divides by it, and 22000
// Hz, the highest frequency used here, stays below its half of 24000 Hz.
constexpr double kButterworthRate = 48000.0;
constexpr double kButterworthPi = std::numbers::pi;

// Returns the base type, so a test can run the same checks on both kinds by looping over the flag.
// maxOrder bounds the slope parameter as well as the design.
std::unique_ptr<CButterworthFilter> Make(bool highPass, int32_t channels = 1, int32_t maxOrder = 20)
{
    const CButterworthFilter::CConfig config{channels, maxOrder};
    if (highPass)
        return std::make_unique<CButterworthHighPassFilter>(config);
    return std::make_unique<CButterworthLowPassFilter>(config);
}

// ValueToText hands over a new[] array, which the caller has to release. The text is copied before
// the delete, and a pointer left null gives an empty string.
std::string ButterworthText(const Tarsk::DataModel::Objects::IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText()->ValueToText(&text, value);
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

// A Butterworth response has half the power at its cutoff whatever its order: 10 x log10(1/2) =
// -3.0103 dB. One expected value therefore serves all 20 slopes of both kinds.
TEST(ButterworthFilters, EverySlopeIsThreeDecibelsDownAtTheCutoff)
{
    for (bool highPass : {false, true})
        for (int slope = 1; slope <= 20; ++slope)
        {
            auto filter = Make(highPass);
            CBlockHarness harness(*filter, kButterworthRate);
            harness.Apply(
                {{CButterworthFilter::kFrequency, 1000}, {CButterworthFilter::kSlope, double(slope)}});
            EXPECT_NEAR(TodB(harness.MeasureGain(1000, 9600)), -3.0103, 0.01)
                << (highPass ? "HP " : "LP ") << slope;
            // The curves are refreshed only on request, so this must come before they are read.
            // They hold the calculated response, hence a tolerance of 1e-6 against 0.01 for the
            // gain measured on processed audio.
            filter->UpdateOutputObjects();
            EXPECT_NEAR(
                TodB(filter->GetOutputCurves().GetValue(CButterworthFilter::kGainCurve).Evaluate(1000)),
                -3.0103, 1e-6);
            // This curve is already in decibels, so it is compared without TodB, unlike the gain
            // curve above.
            EXPECT_NEAR(filter->GetOutputCurves().GetValue(CButterworthFilter::kGaindBCurve).Evaluate(1000),
                        -3.0103, 1e-6);
        }
}

TEST(ButterworthFilters, StopBandAndPassBandOfTheSteepestSlope)
{
    auto filter = Make(false);
    CBlockHarness harness(*filter, kButterworthRate);
    harness.Apply({{CButterworthFilter::kFrequency, 1000}, {CButterworthFilter::kSlope, 20}});
    // 100 Hz lies more than three octaves below the cutoff, where even the steepest slope must
    // leave the level alone.
    EXPECT_NEAR(TodB(harness.MeasureGain(100, 9600)), 0.0, 0.01);
    // 120 dB per octave: the bilinear design is even a little steeper.
    EXPECT_LT(TodB(harness.MeasureGain(2000, 9600)), -119.0);
    // Each second-order section covers two orders, so order 20 takes 10 of them and no first-order
    // one.
    EXPECT_EQ(filter->GetCascade().sections.GetSize(), 10);
}

// Order 0 must be a true pass-through: the samples are compared for exact equality, so even a
// rounding error would fail. Two different noises also reveal channels that were swapped or mixed.
TEST(ButterworthFilters, SlopeZeroPassesTheSignalUnchanged)
{
    for (bool highPass : {false, true})
    {
        auto filter = Make(highPass, 2);
        CBlockHarness harness(*filter, kButterworthRate);  // the default slope is 0
        const CChannels in = {Noise(300, 4), Noise(300, 5)};
        EXPECT_EQ(harness.Process(in, 2), in);
        filter->UpdateOutputObjects();
        for (double hz : {20.0, 1000.0, 22000.0})
            EXPECT_DOUBLE_EQ(filter->GetOutputCurves().GetValue(CButterworthFilter::kGainCurve).Evaluate(hz),
                             1.0);
    }
}

TEST(ButterworthFilters, DescriptorsTextsAndProductInformation)
{
    auto high = Make(true);
    auto low = Make(false);
    const auto& params = high->GetInputParamsInfo();
    // An assertion, not an expectation, because the lines below index entries 0 and 1.
    ASSERT_EQ(params.GetCount(), 2);
    EXPECT_STREQ(params.Get(0).GetName(), "Frequency");
    // By default each kind sits at the far end of its range, 20 Hz for the high-pass and 22000 Hz
    // for the low-pass, so that it cuts little of the audible band.
    EXPECT_EQ(params.Get(0).GetDefault(), 20);
    EXPECT_EQ(low->GetInputParamsInfo().Get(0).GetDefault(), 22000);
    EXPECT_STREQ(params.Get(1).GetName(), "Slope");
    EXPECT_STREQ(params.Get(1).GetUnit(), "dB/oct");
    EXPECT_EQ(params.Get(1).GetType(), uint32_t(Tarsk::DataModel::Objects::kParamTypeInteger));
    EXPECT_EQ(params.Get(1).GetMax(), 20);
    // The parameter holds the order, while its text shows the slope at 6 dB per octave for each
    // order: 4 gives 24 and 20 gives 120.
    EXPECT_EQ(ButterworthText(params.Get(1), 4), "24");
    EXPECT_EQ(ButterworthText(params.Get(1), 0), "0");
    EXPECT_EQ(ButterworthText(params.Get(1), 20), "120");

    // The slope range follows the largest order.
    auto small = Make(true, 1, 6);
    EXPECT_EQ(small->GetInputParamsInfo().Get(1).GetMax(), 6);
    EXPECT_EQ(ButterworthText(small->GetInputParamsInfo().Get(1), 6), "36");

    EXPECT_STREQ(high->GetProductInfo().GetName(), "Butterworth HP Filter");
    EXPECT_STREQ(low->GetProductInfo().GetName(), "Butterworth LP Filter");
    EXPECT_STREQ(low->GetProductInfo().GetVersion(), "1.1");
    EXPECT_EQ(low->GetProductInfo().GetCategory(), 13);

    const auto& curves = high->GetOutputCurvesInfo();
    ASSERT_EQ(curves.GetCount(), 2);
    EXPECT_STREQ(curves.Get(0).GetName(), "Frequency Response (Gain)");
    EXPECT_STREQ(curves.Get(1).GetName(), "Frequency Response (Gain dB)");
}

TEST(ButterworthFilters, SlopeRampsPassFractionalOrdersAndEndOnTheTarget)
{
    auto filter = Make(true);
    CBlockHarness harness(*filter, kButterworthRate);
    harness.Apply({{CButterworthFilter::kFrequency, 500}, {CButterworthFilter::kSlope, 2}});
    // Both changes are pending when the block runs, so slope and frequency ramp together over the
    // same 10 samples.
    harness.Change(CButterworthFilter::kSlope, 3);
    harness.Change(CButterworthFilter::kFrequency, 1000);
    harness.ProcessMono(Noise(10));
    // Compared exactly: the ramp has to land on its target, not on a sum of steps that is nearly
    // 3.
    EXPECT_EQ(filter->GetOrder(), 3.0);
    EXPECT_DOUBLE_EQ(filter->GetOmega0(), 2 * kButterworthPi * 1000 / kButterworthRate);
    // Order 3 is odd, so the first-order part is fully mixed in at 1, and the section that only
    // fractional orders blend in must be back at 0.
    EXPECT_TRUE(filter->GetCascade().odd);
    EXPECT_EQ(filter->GetCascade().firstOrderMix, 1.0);
    EXPECT_EQ(filter->GetCascade().lastSectionMix, 0.0);
}

// Takes the order from 0 to 20 within one block of 256 frames, so that every section comes into
// use while allocations are counted.
TEST(ButterworthFilters, RampingAcrossEveryOrderNeverAllocates)
{
    auto filter = Make(false, 2);
    CBlockHarness harness(*filter, kButterworthRate);
    harness.Apply({{CButterworthFilter::kFrequency, 2000}, {CButterworthFilter::kSlope, 0}});
    // Keeps the first curve refresh outside the count.
    filter->UpdateOutputObjects();

    CDynamicAudioStreams in(2), out(2);
    for (int32_t c = 0; c < 2; ++c)
    {
        in.GetItem(c).SetLength(256);
        out.GetItem(c).SetLength(256);
        // 0.05 radians per sample is about 382 Hz at 48000, well inside the pass band of 2000 Hz,
        // so the output should stay near the amplitude of 1.
        for (int32_t i = 0; i < 256; ++i)
            in.GetItem(c).GetData()[i] = static_cast<float>(std::sin(0.05 * i));
    }
    // The block is assembled by hand so that all its storage exists before counting starts. Both
    // ends hold 2000 Hz, which leaves the slope as the only parameter that moves.
    CFilterPropertiesVariations variations;
    variations.Init(*filter, 1);
    variations.GetCurrent().GetParams().SetValue(CButterworthFilter::kFrequency, 2000);
    variations.GetNext().GetParams().SetValue(CButterworthFilter::kFrequency, 2000);
    variations.GetNext().SetParam(CButterworthFilter::kSlope, 20);
    variations.ComputeVariations(256);
    CProcessBlock block;
    block.inputs = &in;
    block.outputs = &out;
    block.framesCount = 256;
    block.variations = &variations;
    {
        // Counts only within this scope, so the expectations below may allocate freely.
        CAllocationCounter counter;
        filter->Process(block);
        filter->UpdateOutputObjects();
        EXPECT_EQ(counter.GetCount(), 0);
    }
    // Shows that the ramp really ran to its end; a block that ignored it would also have allocated
    // nothing.
    EXPECT_EQ(filter->GetOrder(), 20.0);
    EXPECT_EQ(filter->GetCascade().sections.GetSize(), 10);
    // A coarse check on stability: a section that blew up while its coefficients moved would soon
    // exceed 2.
    for (int32_t i = 0; i < 256; ++i)
        EXPECT_LT(std::abs(out.Get(0).GetConstData()[i]), 2.0f) << i;
}

TEST(ButterworthFilters, CurvesFlagsAndClones)
{
    auto filter = Make(true, 2);
    // A reference to the filter's own flags, so the calls to Clear below act on the filter itself.
    IDirtyFlags& flags = filter->GetOutputCurvesDirtyFlags();
    ASSERT_EQ(flags.GetCount(), 2);
    // Raised at construction, so that the first refresh publishes the curve.
    EXPECT_TRUE(flags.Get(0).IsDirty());
    EXPECT_TRUE(flags.Get(1).IsDirty());
    flags.Get(0).Clear();
    flags.Get(1).Clear();

    CBlockHarness harness(*filter, kButterworthRate);
    harness.Apply({{CButterworthFilter::kFrequency, 300}, {CButterworthFilter::kSlope, 5}});
    filter->UpdateOutputObjects();
    EXPECT_TRUE(flags.Get(0).IsDirty());
    flags.Get(0).Clear();
    flags.Get(1).Clear();
    // With no change since the last refresh, the flags must stay down. The same holds below when
    // equal parameter values are applied again.
    filter->UpdateOutputObjects();
    EXPECT_FALSE(flags.Get(0).IsDirty());
    harness.Apply({{CButterworthFilter::kFrequency, 300}, {CButterworthFilter::kSlope, 5}});
    filter->UpdateOutputObjects();
    EXPECT_FALSE(flags.Get(0).IsDirty());

    // Fills the filter's states with something other than silence, so the comparison at the end
    // can tell whether Clone copied them.
    harness.Process({Noise(64, 1), Noise(64, 2)}, 2);
    // Clone returns a raw pointer that the caller owns.
    std::unique_ptr<IFilter> copy(filter->Clone());
    // Raised on the copy although the original's flag is down, because nobody has read the copy's
    // curves yet.
    EXPECT_TRUE(copy->GetOutputCurvesDirtyFlags().Get(0).IsDirty());
    // The copy needs curve objects of its own; shared ones would change whenever the original is
    // refreshed.
    EXPECT_NE(&copy->GetOutputCurves().GetValue(0), &filter->GetOutputCurves().GetValue(0));
    EXPECT_DOUBLE_EQ(copy->GetOutputCurves().GetValue(1).Evaluate(250),
                     filter->GetOutputCurves().GetValue(1).Evaluate(250));

    // Same states and coefficients: the next block comes out the same from both.
    const CChannels next = {Noise(64, 3), Noise(64, 4)};
    // Attaches to the filter as it stands: the states taken over from the original must survive
    // for the outputs to match.
    CBlockHarness copyHarness(*copy, kButterworthRate, CBlockHarness::SAttach{});
    EXPECT_EQ(copyHarness.Process(next, 2), harness.Process(next, 2));
}

}  // namespace
