// The peak and shelving blocks: their responses measured on processed sine waves, their curves, the frame
// loop with ramps, channel layouts, silence, cloning and preparation again.

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "datamodel/ParamInfo.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/filters/FilterDesign.h"
#include "dsp/filters/PeakFilter.h"
#include "dsp/filters/ShelfFilter.h"
#include "math/FunctionsLibrary.h"
#include "tests/dsp/FilterBlockHarness.h"

namespace
{

using namespace Tarsk::Audio::DSP;
using namespace Tarsk::Audio::DSP::Filters;
using namespace TarskDspTest;
using Tarsk::Audio::DSP::Algorithm::CBiquadCoefficients;
using Tarsk::Math::IFunction;

constexpr double kRate = 48000.0;
constexpr double kPi = std::numbers::pi;

// The reference points into the filter, so it must not outlive it. Call UpdateOutputObjects first,
// since a curve follows the coefficients only after that refresh.
const IFunction& Curve(IFilter& filter, int32_t index)
{
    return filter.GetOutputCurves().GetValue(index);
}

TEST(ShelfFilters, HighAndLowShelfMeasuredOnSineWavesAndOnTheirCurves)
{
    struct SCase
    {
        bool high;
        // A shelf reaches its full gain at one end of the spectrum and 0 dB at the other. At its
        // corner frequency it gives half the gain in decibels, so 6 of 12 dB at 1 kHz.
        double dB[3];  // at 0 Hz, 1 kHz, Nyquist
    };
    const SCase cases[] = {{true, {0, 6, 12}}, {false, {12, 6, 0}}};
    const double at[3] = {0.0, 1000.0, kRate / 2};
    for (const SCase& c : cases)
    {
        std::unique_ptr<CShelfFilter> filter;
        if (c.high)
            filter.reset(new CHighShelfFilter(1));
        else
            filter.reset(new CLowShelfFilter(1));
        CBlockHarness harness(*filter, kRate);
        harness.Apply({{CShelfFilter::kFrequency, 1000}, {CShelfFilter::kGain, 12}});
        // The measurement below runs through the audio path, while the curves need this refresh to
        // show the new parameters.
        filter->UpdateOutputObjects();
        for (int i = 0; i < 3; ++i)
        {
            // The measured gain passes through float samples and gets a tolerance of 0.01 dB. The
            // curves are computed in double precision and are held to 1e-6.
            EXPECT_NEAR(TodB(harness.MeasureGain(at[i])), c.dB[i], 0.01) << c.high << " at " << at[i];
            EXPECT_NEAR(TodB(Curve(*filter, CBiquadFilter::kGainCurve).Evaluate(at[i])), c.dB[i], 1e-6);
            EXPECT_NEAR(Curve(*filter, CBiquadFilter::kGaindBCurve).Evaluate(at[i]), c.dB[i], 1e-6);
        }
    }
}

TEST(PeakFilter, ReadsItsGainAtItsCentre)
{
    CPeakFilter filter(1);
    CBlockHarness harness(filter, kRate);
    harness.Apply({{CPeakFilter::kFrequency, 1000}, {CPeakFilter::kBandwidth, 1}, {CPeakFilter::kGain, 6}});
    filter.UpdateOutputObjects();
    EXPECT_NEAR(TodB(harness.MeasureGain(1000)), 6.0, 0.01);
    EXPECT_NEAR(Curve(filter, CBiquadFilter::kGaindBCurve).Evaluate(1000), 6.0, 1e-9);
    // Lower values on both sides of 1 kHz show that the centre really is the maximum.
    EXPECT_LT(Curve(filter, CBiquadFilter::kGaindBCurve).Evaluate(800), 6.0);
    EXPECT_LT(Curve(filter, CBiquadFilter::kGaindBCurve).Evaluate(1250), 6.0);
    // The bandwidth value is taken as 1/Q: alpha = Bandwidth / 2 * sin(w0).
    const CBiquadCoefficients& c = filter.GetSection().coefficients;
    // With w0 = 2 pi * 1000 / 48000 = 0.1309 and a bandwidth of 1, alpha is about 0.0653.
    const double alpha = 0.5 * std::sin(2 * kPi * 1000 / kRate);
    // The amplitude is 10^(6/40) = 1.4125, so alpha over amplitude is 0.0462 and c2 is -(0.9538 /
    // 1.0462), about -0.912. The minus sign shows that feedback coefficients are stored negated,
    // ready to be added in the recursion.
    EXPECT_NEAR(c.c2, -(1 - alpha / std::pow(10.0, 6.0 / 40)) / (1 + alpha / std::pow(10.0, 6.0 / 40)),
                1e-15);
}

TEST(BiquadFilters, DescriptorsAndProductInformation)
{
    CPeakFilter peak(2);
    CLowShelfFilter low(2);
    CHighShelfFilter high(2);
    EXPECT_STREQ(peak.GetProductInfo().GetName(), "Peak Filter");
    EXPECT_STREQ(low.GetProductInfo().GetName(), "Low Shelf Filter");
    EXPECT_STREQ(high.GetProductInfo().GetName(), "High Shelf Filter");
    EXPECT_STREQ(peak.GetProductInfo().GetVersion(), "1.0");
    EXPECT_EQ(peak.GetProductInfo().GetCategory(), 13);

    const auto& params = peak.GetInputParamsInfo();
    ASSERT_EQ(params.GetCount(), 3);
    const struct
    {
        const char* name;
        const char* unit;
        double min, max, def;
    } expected[] = {
        {"Frequency", "Hz", 20, 22000, 650}, {"Bandwidth", "Oct", 0.01, 5, 1}, {"Gain", "dB", -40, 40, 0}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(params.Get(i).GetName(), expected[i].name);
        EXPECT_STREQ(params.Get(i).GetUnit(), expected[i].unit);
        EXPECT_EQ(params.Get(i).GetMin(), expected[i].min);
        EXPECT_EQ(params.Get(i).GetMax(), expected[i].max);
        EXPECT_EQ(params.Get(i).GetDefault(), expected[i].def);
    }
    // The shelves have their own ranges and defaults, different from those of the peak filter.
    EXPECT_EQ(low.GetInputParamsInfo().Get(0).GetMin(), 10);
    EXPECT_EQ(high.GetInputParamsInfo().Get(0).GetDefault(), 500);

    // Texts: frequencies with SI prefixes and 3 significant digits, gains signed with one decimal.
    char* text = nullptr;
    params.Get(0).GetValueToText()->ValueToText(&text, 1500);
    EXPECT_STREQ(text, "1.50 k");
    // The text is allocated by the converter with new[] and belongs to the caller, who has to free
    // it after each call.
    delete[] text;
    text = nullptr;
    params.Get(2).GetValueToText()->ValueToText(&text, 3);
    EXPECT_STREQ(text, "+3.0");
    delete[] text;
    // Frequencies map logarithmically.
    EXPECT_NEAR(params.Get(0).GetPositionMapper()->ValueToPosition(std::sqrt(20.0 * 22000.0)), 0.5, 1e-12);

    const auto& curves = peak.GetOutputCurvesInfo();
    ASSERT_EQ(curves.GetCount(), 3);
    EXPECT_STREQ(curves.Get(0).GetName(), "Frequency Response (Gain)");
    EXPECT_STREQ(curves.Get(1).GetName(), "Frequency Response (Gain dB)");
    EXPECT_STREQ(curves.Get(2).GetName(), "Frequency Response (Phase)");
    EXPECT_STREQ(curves.Get(0).GetXInfo().GetName(), "Frequency");
    EXPECT_EQ(curves.Get(0).GetXInfo().GetMax(), 22000);
    // The linear range from 0.01 to 100 is the same span as -40 to 40 dB in the second curve,
    // since 10^(-40/20) = 0.01.
    EXPECT_NEAR(curves.Get(0).GetYInfo().GetMin(), 0.01, 1e-15);
    EXPECT_NEAR(curves.Get(0).GetYInfo().GetMax(), 100, 1e-12);
    EXPECT_EQ(curves.Get(1).GetYInfo().GetMin(), -40);
    EXPECT_STREQ(curves.Get(2).GetYInfo().GetName(), "Phase");
    EXPECT_EQ(curves.Get(2).GetYInfo().GetMax(), 1);
}

TEST(BiquadFilters, ZeroGainIsFlat)
{
    CPeakFilter peak(1);
    CBlockHarness harness(peak, kRate);  // the defaults: 0 dB
    // Noise holds many frequencies at once, so a filter that is not flat would alter some samples.
    const std::vector<float> x = Noise(256);
    const std::vector<float> y = harness.ProcessMono(x);
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(y[i], x[i], 1e-6) << i;
    peak.UpdateOutputObjects();
    for (double hz : {20.0, 650.0, 20000.0})
        EXPECT_NEAR(Curve(peak, CBiquadFilter::kGainCurve).Evaluate(hz), 1.0, 1e-12);
    // At 0 dB the numerator equals the denominator. The negated storage of c1 and c2 accounts for
    // the minus signs, and the two parts of the filter cancel so that output equals input.
    const CBiquadCoefficients& c = peak.GetSection().coefficients;
    EXPECT_NEAR(c.b0, 1.0, 1e-15);
    EXPECT_NEAR(c.b1, -c.c1, 1e-15);
    EXPECT_NEAR(c.b2, -c.c2, 1e-15);
}

TEST(BiquadFilters, OutputIsSilentBeforeTheFirstInputValues)
{
    CHighShelfFilter filter(1);
    CFilterInitConfig config;
    // Without defaults no parameter values have reached the filter, so its coefficients are still
    // zero.
    config.applyDefaults = false;
    filter.Initialize(config, kRate);
    CDynamicAudioStreams in(1), out(1);
    in.GetItem(0).SetLength(16);
    out.GetItem(0).SetLength(16);
    for (int i = 0; i < 16; ++i)
    {
        in.GetItem(0).GetData()[i] = 0.5f;
        // A value the filter would not produce here. It shows that the block writes zeros instead
        // of leaving the output untouched.
        out.GetItem(0).GetData()[i] = 7.0f;
    }
    CProcessBlock block;
    block.inputs = &in;
    block.outputs = &out;
    block.framesCount = 16;
    filter.Process(block);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out.Get(0).GetConstData()[i], 0.0f);

    // Input values before any sample rate change nothing.
    CHighShelfFilter early(1);
    CFilterProperties values;
    values.Resize(early);
    values.SetParam(0, 1000);
    values.SetParam(1, 12);
    // The angular frequency is derived from the sample rate. With no rate known yet, the values
    // must not lead to a design, so frequency and coefficients stay at 0.
    early.SetInputs(values);
    EXPECT_EQ(early.GetOmega0(), 0.0);
    EXPECT_EQ(early.GetSection().coefficients.b0, 0.0);
}

TEST(BiquadFilters, RampsMoveFrequencyInHertzAndGainInDecibelsAndEndOnTheNewValues)
{
    CPeakFilter filter(1);
    CBlockHarness harness(filter, kRate);
    // Settles the start of the ramp. The two Change calls after it stay pending until the next
    // block, which moves from the old to the new values.
    harness.Apply({{CPeakFilter::kFrequency, 500}, {CPeakFilter::kBandwidth, 1}, {CPeakFilter::kGain, 0}});
    harness.Change(CPeakFilter::kFrequency, 1000);
    harness.Change(CPeakFilter::kGain, 20);
    const std::vector<float> x = Noise(100, 7);
    const std::vector<float> y = harness.ProcessMono(x);
    EXPECT_DOUBLE_EQ(filter.GetOmega0(), 1000 * 2 * kPi / kRate);
    // The amplitude covers half the gain in decibels: 20 dB gives 10^(20/40), which is FromdB(10).
    EXPECT_DOUBLE_EQ(filter.GetAmplitude(), Tarsk::Math::FunctionsLibrary::FromdB(10));

    // The same block by hand: frame i runs the design of the values after i steps.
    Tarsk::Audio::DSP::Algorithm::CBiquadProc reference(1);
    for (int i = 0; i < 100; ++i)
    {
        // Over 100 frames, 500 to 1000 Hz is 5 Hz per frame and 0 to 20 dB is 0.2 dB per frame.
        // Frame 0 still runs on the old values and frame 99 on 995 Hz and 19.8 dB, so the new
        // values are reached only after the last frame.
        const double hz = 500 + 5.0 * i;
        const double dB = 0.2 * i;
        reference.coefficients =
            Tarsk::Audio::DSP::Algorithm::DesignPeak(2 * kPi * hz / kRate, 0.5, std::pow(10.0, dB / 40));
        // ProcessFrame works in place: v goes in as the input sample and comes out as the result.
        double v = x[i];
        reference.ProcessFrame(&v);
        EXPECT_NEAR(y[i], v, 1e-5) << i;
    }

    // The shelves too: after the block they sit exactly on the new values.
    CLowShelfFilter shelf(1);
    CBlockHarness shelfHarness(shelf, kRate);
    // No Apply comes first, so this ramp starts from the parameters' defaults.
    shelfHarness.Change(CShelfFilter::kFrequency, 2000);
    shelfHarness.Change(CShelfFilter::kGain, -12);
    shelfHarness.ProcessMono(Noise(64));
    EXPECT_DOUBLE_EQ(shelf.GetOmega0(), 2000 * 2 * kPi / kRate);
    // For a shelf the factor covers a quarter of the gain in decibels: -12 dB gives FromdB(-3).
    EXPECT_DOUBLE_EQ(shelf.GetShelfFactor(), Tarsk::Math::FunctionsLibrary::FromdB(-3));
}

TEST(BiquadFilters, ChannelLayouts)
{
    // Too few input streams: nothing is written.
    {
        CPeakFilter filter(2);
        CBlockHarness harness(filter, kRate);
        // The filter is set up for two inputs but gets one. Outputs keep 12345, the value they
        // held before the call, so the block was left alone.
        const CChannels out = harness.Process({Noise(32)}, 2);
        for (const auto& channel : out)
            for (float v : channel)
                EXPECT_EQ(v, 12345.0f);
    }
    // One input, two outputs: output 0 filtered, output 1 silent.
    {
        CHighShelfFilter filter(2);
        CBlockHarness harness(filter, kRate, 1, 2);
        harness.Apply({{CShelfFilter::kFrequency, 1000}, {CShelfFilter::kGain, 12}});
        // The section follows the number of channels that can be filtered, the smaller of 1 input
        // and 2 outputs.
        EXPECT_EQ(filter.GetSection().GetChannelsCount(), 1);
        const std::vector<float> x = Impulse(32);
        const CChannels out = harness.Process({x}, 2);
        // With all states at zero, the first output of a unit impulse is b0 itself.
        EXPECT_NEAR(out[0][0], filter.GetSection().coefficients.b0, 1e-6);
        for (float v : out[1])
            EXPECT_EQ(v, 0.0f);
    }
    // Stereo: each channel keeps its own state.
    {
        CLowShelfFilter filter(2);
        CBlockHarness harness(filter, kRate);
        harness.Apply({{CShelfFilter::kFrequency, 300}, {CShelfFilter::kGain, 9}});
        const std::vector<float> x = Noise(64, 3);
        // Channel 1 gets zeros beside noise in channel 0. If the channels shared state, the noise
        // would leak into it, and channel 0 would differ from the mono run.
        const CChannels both = harness.Process({x, std::vector<float>(64, 0.0f)}, 2);
        CLowShelfFilter mono(1);
        CBlockHarness monoHarness(mono, kRate);
        monoHarness.Apply({{CShelfFilter::kFrequency, 300}, {CShelfFilter::kGain, 9}});
        const std::vector<float> alone = monoHarness.ProcessMono(x);
        // Compared exactly, since both runs do the same arithmetic on the same numbers.
        EXPECT_EQ(both[0], alone);
        for (float v : both[1])
            EXPECT_EQ(v, 0.0f);
    }
}

TEST(BiquadFilters, DenormalResultsAreFlushedInsideTheRecursion)
{
    CPeakFilter filter(1);
    CBlockHarness harness(filter, kRate);
    harness.Apply({{CPeakFilter::kFrequency, 1000}, {CPeakFilter::kBandwidth, 1}, {CPeakFilter::kGain, 3}});
    // An impulse of 1e-30 starts the tail close to the threshold, so it dies out within a
    // reasonable number of blocks.
    harness.ProcessMono(Impulse(1, 0, 1e-30f));
    // A decaying tail reaches the flush threshold and stays at exact zeros.
    for (int block = 0; block < 400; ++block)
        harness.ProcessMono(std::vector<float>(480, 0.0f));
    // The 400 blocks of 480 zeros make 192000 frames, or 4 seconds. By then the recursion must
    // hold exact zeros, because a tail stuck at denormal numbers would slow each following block.
    const auto& state = filter.GetSection().states[0];
    EXPECT_EQ(state.y1, 0.0);
    EXPECT_EQ(state.y2, 0.0);
}

TEST(BiquadFilters, SkippedSilenceClearsTheStates)
{
    CHighShelfFilter filter(1);
    CBlockHarness harness(filter, kRate);
    harness.Apply({{CShelfFilter::kFrequency, 1000}, {CShelfFilter::kGain, 12}});
    harness.ProcessMono(Noise(64));
    // Makes sure there is a state to clear, or the zero checks after the skip would prove nothing.
    EXPECT_NE(filter.GetSection().states[0].y1, 0.0);

    CDynamicAudioStreams out(1);
    out.GetItem(0).SetLength(64);
    CProcessBlock block;
    // The inputs stay null: a silent block does not read the caller's inputs.
    block.outputs = &out;
    block.framesCount = 64;
    EXPECT_FALSE(filter.ProcessSilence(block));  // tail 0: skipped at once
    EXPECT_EQ(filter.GetSection().states[0].y1, 0.0);
    EXPECT_EQ(filter.GetSection().states[0].x1, 0.0);

    // The next block starts from zero states, like a fresh block.
    CHighShelfFilter fresh(1);
    CBlockHarness freshHarness(fresh, kRate);
    freshHarness.Apply({{CShelfFilter::kFrequency, 1000}, {CShelfFilter::kGain, 12}});
    const std::vector<float> x = Noise(64, 9);
    // Exact equality holds only if nothing of the earlier noise survived the skip.
    EXPECT_EQ(harness.ProcessMono(x), freshHarness.ProcessMono(x));
}

TEST(BiquadFilters, CurvesRaiseTheirFlagsOncePerRealChange)
{
    CPeakFilter filter(1);
    CBlockHarness harness(filter, kRate);
    // Flags are raised by the refresh and stay up until the reader clears them, so the test clears
    // them before each new step.
    IDirtyFlags& flags = filter.GetOutputCurvesDirtyFlags();
    ASSERT_EQ(flags.GetCount(), 3);
    auto clear = [&]
    {
        for (int i = 0; i < 3; ++i)
            flags.Get(i).Clear();
    };
    auto raised = [&]
    {
        int n = 0;
        for (int i = 0; i < 3; ++i)
            n += flags.Get(i).IsDirty() ? 1 : 0;
        return n;
    };

    // Takes care of whatever is pending from preparation, so later counts come only from the
    // changes made here.
    filter.UpdateOutputObjects();
    clear();
    harness.Apply({{CPeakFilter::kFrequency, 2000}, {CPeakFilter::kBandwidth, 1}, {CPeakFilter::kGain, 6}});
    EXPECT_EQ(raised(), 0);  // only at the refresh
    filter.UpdateOutputObjects();
    // All three curves are drawn from the same coefficients, so one change raises all three flags.
    EXPECT_EQ(raised(), 3);
    clear();
    filter.UpdateOutputObjects();
    EXPECT_EQ(raised(), 0);

    // The same values again: the coefficients do not change, no flag.
    harness.Apply({{CPeakFilter::kFrequency, 2000}, {CPeakFilter::kBandwidth, 1}, {CPeakFilter::kGain, 6}});
    filter.UpdateOutputObjects();
    EXPECT_EQ(raised(), 0);

    // The curves read the section: the phase of the section as a function object of its own.
    const IFunction& phase = Curve(filter, CBiquadFilter::kPhaseCurve);
    Tarsk::Audio::DSP::Functions::CBiquadPhaseShift expected;
    expected.SetCoefficients(filter.GetSection().coefficients);
    // Coefficients alone know only angles per sample. The inverse rate lets the function take its
    // argument in hertz.
    expected.SetInvSampleRate(1 / kRate);
    EXPECT_DOUBLE_EQ(phase.Evaluate(1500), expected.Evaluate(1500));
}

TEST(BiquadFilters, CloneKeepsStatesAndCoefficientsWithCleanFlags)
{
    CLowShelfFilter filter(2);
    CBlockHarness harness(filter, kRate);
    harness.Apply({{CShelfFilter::kFrequency, 700}, {CShelfFilter::kGain, -6}});
    // Different noise in each channel gives the two channels different states, so swapped or
    // shared states would be found out.
    harness.Process({Noise(50, 1), Noise(50, 2)}, 2);
    filter.UpdateOutputObjects();

    std::unique_ptr<IFilter> copy(filter.Clone());
    // Casting to a reference throws if the clone has another type, which fails the test at this
    // point.
    auto& clone = dynamic_cast<CLowShelfFilter&>(*copy);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(clone.GetOutputCurvesDirtyFlags().Get(i).IsDirty());
    // The clone's curves are its own objects, with the source's values.
    EXPECT_NE(&Curve(clone, 0), &Curve(filter, 0));
    EXPECT_DOUBLE_EQ(Curve(clone, 1).Evaluate(300), Curve(filter, 1).Evaluate(300));

    // Same states and coefficients: the next block comes out the same from both.
    const CChannels next = {Noise(50, 5), Noise(50, 6)};
    // The clone must enter the next block with its copied states, so its harness is built with the
    // SAttach tag. States reset to zero would make the two outputs differ.
    CBlockHarness cloneHarness(clone, kRate, CBlockHarness::SAttach{});
    EXPECT_EQ(cloneHarness.Process(next, 2), harness.Process(next, 2));
}

}  // namespace
