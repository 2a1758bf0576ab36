/*
 * Checks a spectrum analyzer that collects samples into windows, transforms each full window and
 * offers an instant and a maximum curve per channel. Audio enters through the harness, and curves
 * are read after Refresh, which brings the results of the finished windows into the curve
 * functions. Curves are ordered by channel, instant before maximum, so channel c owns indices 2c
 * and 2c + 1, and merged channels share one analysis. Most tests use the default precision at
 * 44100 Hz, which gives 2048 points and one window. Sines lie exactly on a bin so that expected
 * levels can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "datamodel/CurveInfo.h"
#include "datamodel/ParamInfo.h"
#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/filters/SpectrumAnalyzer.h"
#include "tests/dsp/FilterBlockHarness.h"
#include "tests/support/AllocationCounter.h"

using namespace Tarsk::Audio::DSP;
using namespace Tarsk::Audio::DSP::Filters;
using TarskDspTest::CBlockHarness;
using TarskDspTest::CChannels;

namespace
{

constexpr double kAnalyzerRate = 44100;
// With 2048 points at 44100 Hz a bin is about 21.5 Hz wide, so bin 100 lies near 2153 Hz, well
// inside the 20 to 22000 Hz range.
constexpr int32_t kBin = 100;

// A phase from 0 to 1 is used as given, while a negative one makes the analyzer draw its own from
// the seed.
CSpectrumAnalyzer::CConfig AnalyzerConfig(int32_t channels, bool merge = false, double phase = 0)
{
    CSpectrumAnalyzer::CConfig config;
    config.channels = channels;
    config.minFrequency = 20;
    config.maxFrequency = 22000;
    config.minGain = -120;
    config.mergeChannels = merge;
    config.phase = phase;
    return config;
}

// A sine exactly on bin `bin` of an FFT of n points.
std::vector<float> BinSine(int frames, int n, int bin, float amplitude = 1.0f)
{
    std::vector<float> x(static_cast<size_t>(frames));
    // Over n samples the sine makes exactly bin whole cycles, so its energy stays around one bin
    // whatever position the window starts at.
    for (int i = 0; i < frames; ++i)
        x[size_t(i)] = amplitude * float(std::sin(2 * std::numbers::pi * bin * i / n));
    return x;
}

// Publishes the curves as the plug-in core does at an output refresh.
void Refresh(IFilter& filter)
{
    filter.UpdateOutputs();
    filter.UpdateOutputObjects();
}

double CurvePoint(const CSpectrumAnalyzer& analyzer, int32_t channel, int32_t point, bool maximum = false)
{
    const auto& function =
        maximum ? analyzer.GetMaximumFunction(channel) : analyzer.GetInstantFunction(channel);
    const auto& table = function.GetTable();
    // Turns a point index into the position of that table node, so Evaluate is asked at a node and
    // not between two. It needs a table of at least two points, because the span is divided by the
    // count minus one.
    const double x = table.GetMin() + point * (table.GetMax() - table.GetMin()) / (table.GetCount() - 1);
    return function.Evaluate(x);
}

}  // namespace

TEST(SpectrumAnalyzer, TransformSizesAndWindowCounts)
{
    struct SCase
    {
        double rate;
        int precision;
        int32_t size;
    };
    // At 44100 Hz precision p gives 2^(p + 4) points: 7 gives 2048, 10 gives 16384 and 1 gives 32.
    // Double or half the rate doubles or halves the size, which keeps the bins equally wide.
    // Precision is clamped to 1 to 10, so 99 acts as 10 and -3 as 1.
    const SCase sizes[] = {{44100, 7, 2048},  {44100, 10, 16384}, {48000, 7, 2048}, {48000, 10, 16384},
                           {96000, 7, 4096},  {44100, 1, 32},     {88200, 7, 4096}, {22050, 7, 1024},
                           {44100, 99, 16384}, {44100, -3, 32}};
    for (const SCase& c : sizes)
        EXPECT_EQ(c.size, CSpectrumAnalyzer::FFTSizeFor(c.rate, c.precision)) << c.rate << " " << c.precision;

    // A 2048-point window lasts only 46 ms, and one is enough at all these speeds. A 16384-point
    // window lasts 372 ms, so overlapping windows are needed to deliver results more often: 4 of
    // them finish one every 93 ms.
    for (double speed : {0.0, 50.0, 100.0, 200.0})
        EXPECT_EQ(1, CSpectrumAnalyzer::WindowsCountFor(2048, speed, 44100)) << speed;
    EXPECT_EQ(4, CSpectrumAnalyzer::WindowsCountFor(16384, 100, 44100));
    EXPECT_EQ(7, CSpectrumAnalyzer::WindowsCountFor(16384, 200, 44100));

    CSpectrumAnalyzer analyzer(AnalyzerConfig(1));
    CBlockHarness harness(analyzer, kAnalyzerRate);
    harness.Apply({{CSpectrumAnalyzer::kPrecision, 10}, {CSpectrumAnalyzer::kSpeed, 100}});
    const auto& fft = analyzer.GetAnalyzer(0);
    EXPECT_EQ(16384, fft.GetFFTSize());
    EXPECT_EQ(4, fft.GetWindowsCount());
    // Windows start a quarter of the transform apart.
    EXPECT_EQ(0, fft.GetWindowPosition(0));
    // A negative position is the number of samples a window still waits before it starts: 1 x
    // 16384 / 4 = 4096 for window 1, and 3 x 4096 = 12288 for window 3.
    EXPECT_EQ(-4096, fft.GetWindowPosition(1));
    EXPECT_EQ(-12288, fft.GetWindowPosition(3));
    EXPECT_EQ(8174, fft.GetBinsCount());  // 16384 x 22000 / 44100, rounded, + 1
    // The window table is zero at both ends, so the first and last sample of a window carry no
    // weight.
    EXPECT_DOUBLE_EQ(0.0, fft.GetWindowTable()[0]);
    EXPECT_DOUBLE_EQ(0.0, fft.GetWindowTable()[16383]);
}

TEST(SpectrumAnalyzer, FullScaleSineOnABinReadsMinus6dB)
{
    CSpectrumAnalyzer analyzer(AnalyzerConfig(1));
    CBlockHarness harness(analyzer, kAnalyzerRate);  // Precision 7: 2048 points, one window
    Refresh(analyzer);
    // The flag is cleared after a first refresh, so a dirty flag later can only come from the
    // audio fed below.
    analyzer.GetOutputCurvesDirtyFlags().Get(0).Clear();
    // 2047 samples are one short of a full window.
    harness.Process({BinSine(2047, 2048, kBin)}, 0);
    Refresh(analyzer);
    EXPECT_FALSE(analyzer.GetOutputCurvesDirtyFlags().Get(0).IsDirty());  // no full window yet

    // The first of these samples completes the window. The sine restarts there, one sample out of
    // step, but that sample falls on the zero end of the window table and does not disturb the
    // reading.
    harness.Process({BinSine(2048, 2048, kBin)}, 0);
    Refresh(analyzer);
    EXPECT_TRUE(analyzer.GetOutputCurvesDirtyFlags().Get(0).IsDirty());
    EXPECT_TRUE(analyzer.GetOutputCurvesDirtyFlags().Get(1).IsDirty());
    // 20 x log10(0.5) = -6.02, so a sine of amplitude 1 reads as half its amplitude.
    EXPECT_NEAR(-6.02, analyzer.GetAnalyzer(0).GetInstantValues()[kBin], 0.1);
    EXPECT_NEAR(-6.02, CurvePoint(analyzer, 0, kBin), 0.1);
    EXPECT_NEAR(-6.02, CurvePoint(analyzer, 0, kBin, true), 0.1);
    // Far from the sine, bins under the absolute threshold show the floor.
    EXPECT_EQ(-200, CurvePoint(analyzer, 0, 800));

    // The curve functions cover 0 Hz to B x sr / (N - 1) with B points.
    const auto& table = analyzer.GetInstantFunction(0).GetTable();
    // For 2048 points, 2048 x 22000 / 44100 = 1021.7 rounds to 1022, and bin 0 makes it 1023. The
    // table then ends near 22039 Hz, just past the maximum frequency.
    EXPECT_EQ(1023, table.GetCount());
    EXPECT_EQ(0, table.GetMin());
    EXPECT_DOUBLE_EQ(1023 * kAnalyzerRate / 2047, table.GetMax());
}

TEST(SpectrumAnalyzer, RelativeThresholdKeepsOnlyTheLoudestBins)
{
    CSpectrumAnalyzer analyzer(AnalyzerConfig(1));
    CBlockHarness harness(analyzer, kAnalyzerRate);
    std::vector<float> x = BinSine(2048, 2048, kBin);
    const std::vector<float> quiet = BinSine(2048, 2048, 300, 0.01f);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += quiet[i];
    harness.Process({x}, 0);
    Refresh(analyzer);
    // Amplitude 0.01 is 40 dB down, so the quiet sine reads about -46 and is visible until the
    // relative threshold is raised.
    EXPECT_GT(CurvePoint(analyzer, 0, 300), -50);

    harness.Apply({{CSpectrumAnalyzer::kRelThreshold, 100}});
    // No new samples are fed after the change, so the refresh has to apply the threshold to the
    // spectrum it already has.
    Refresh(analyzer);
    int above = 0;
    for (int32_t i = 0; i < analyzer.GetAnalyzer(0).GetBinsCount(); ++i)
        if (analyzer.GetAnalyzer(0).GetInstantValues()[i] > -200)
            ++above;
    // The window also spreads the loud sine into neighbouring bins, and at 100 even these are
    // dropped. The remaining bin keeps its level of about -6 and is not rescaled.
    EXPECT_EQ(1, above);
    EXPECT_GT(analyzer.GetAnalyzer(0).GetInstantValues()[kBin], -7);
}

TEST(SpectrumAnalyzer, MaximumCurveFallsAtThePeakResetRate)
{
    for (double peakReset : {0.0, 60.0})
    {
        CSpectrumAnalyzer analyzer(AnalyzerConfig(1));
        CBlockHarness harness(analyzer, kAnalyzerRate);
        // With a release of 0 the instant curve drops to the floor at once, so what is left in the
        // maximum depends on the peak reset alone.
        harness.Apply({{CSpectrumAnalyzer::kRelease, 0}, {CSpectrumAnalyzer::kPeakReset, peakReset}});
        harness.Process({BinSine(2048, 2048, kBin)}, 0);
        Refresh(analyzer);
        const double peak = analyzer.GetAnalyzer(0).GetMaximumValues()[kBin];
        // Half a second of silence between two refreshes.
        harness.Process({std::vector<float>(22050, 0.0f)}, 0);
        Refresh(analyzer);
        EXPECT_EQ(-200, analyzer.GetAnalyzer(0).GetInstantValues()[kBin]);
        // 22050 samples are half a second, so 60 dB per second takes off 30 dB. A rate of 0 holds
        // the peak. The fall is measured in processed samples and not in the number of refreshes.
        EXPECT_NEAR(peak - peakReset / 2, analyzer.GetAnalyzer(0).GetMaximumValues()[kBin], 1e-6) << peakReset;
    }
}

TEST(SpectrumAnalyzer, MergedChannelsShareOneAnalysis)
{
    CSpectrumAnalyzer analyzer(AnalyzerConfig(2, true));
    CBlockHarness harness(analyzer, kAnalyzerRate);
    EXPECT_TRUE(analyzer.IsMerged());
    EXPECT_EQ(1, analyzer.GetAnalyzersCount());
    auto& flags = analyzer.GetOutputCurvesDirtyFlags();
    Refresh(analyzer);
    // Two channels with two curves each give four flags, even though there is a single analyzer.
    for (int32_t i = 0; i < 4; ++i)
        flags.Get(i).Clear();

    harness.Process({BinSine(2048, 2048, kBin), std::vector<float>(2048, 0.0f)}, 0);
    Refresh(analyzer);
    // Half the amplitude: 6 dB under the one-channel reading.
    EXPECT_NEAR(-12.04, CurvePoint(analyzer, 0, kBin), 0.1);
    const auto& curves = analyzer.GetOutputCurves();
    // The addresses are compared because both channels must refer to the same curve object and not
    // to equal copies.
    EXPECT_EQ(&curves.GetValue(0), &curves.GetValue(2));
    EXPECT_EQ(&curves.GetValue(1), &curves.GetValue(3));
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(flags.Get(i).IsDirty()) << i;
}

TEST(SpectrumAnalyzer, SeparateChannelsAndCurveDescriptors)
{
    CSpectrumAnalyzer analyzer(AnalyzerConfig(2));
    CBlockHarness harness(analyzer, kAnalyzerRate);
    EXPECT_EQ(2, analyzer.GetAnalyzersCount());
    const auto& curves = analyzer.GetOutputCurvesInfo();
    ASSERT_EQ(4, curves.GetCount());
    // The channel number in brackets, counted from 1, appears only with several channels. The
    // single-channel analyzer further down has the plain name.
    EXPECT_STREQ("Instant Spectrum(1)", curves.Get(0).GetName());
    EXPECT_STREQ("Max Spectrum(1)", curves.Get(1).GetName());
    EXPECT_STREQ("Instant Spectrum(2)", curves.Get(2).GetName());
    EXPECT_STREQ("Max Spectrum(2)", curves.Get(3).GetName());
    EXPECT_EQ(20, curves.Get(0).GetXInfo().GetMin());
    EXPECT_EQ(22000, curves.Get(0).GetXInfo().GetMax());
    EXPECT_EQ(10, curves.Get(1).GetXInfo().GetMin());
    EXPECT_EQ(10, curves.Get(1).GetXInfo().GetDefault());
    EXPECT_STREQ("Gain", curves.Get(1).GetYInfo().GetName());
    EXPECT_EQ(-120, curves.Get(1).GetYInfo().GetMin());
    EXPECT_EQ(0, curves.Get(1).GetYInfo().GetMax());
    EXPECT_STREQ("Hz", curves.Get(0).GetXInfo().GetUnit());

    // The sine is fed to the second channel only, so the floor on the first shows that the two
    // analyses do not mix.
    harness.Process({std::vector<float>(2048, 0.0f), BinSine(2048, 2048, kBin)}, 0);
    Refresh(analyzer);
    EXPECT_EQ(-200, CurvePoint(analyzer, 0, kBin));
    EXPECT_NEAR(-6.02, CurvePoint(analyzer, 1, kBin), 0.1);
    // Index 2 is 2 x 1 + 0, the instant curve of the second channel.
    EXPECT_EQ(&analyzer.GetOutputCurves().GetValue(2), &analyzer.GetInstantFunction(1));

    CSpectrumAnalyzer single(AnalyzerConfig(1));
    EXPECT_STREQ("Instant Spectrum", single.GetOutputCurvesInfo().Get(0).GetName());
    EXPECT_FALSE(single.IsMerged());
    EXPECT_EQ(7, single.GetInputParamsInfo().GetCount());
    EXPECT_STREQ("Precision of the audio to frequencies transform.",
                 single.GetInputParamsInfo().Get(0).GetComment());
    EXPECT_EQ(1u, single.GetInputParamsInfo().Get(0).GetType());
    EXPECT_STREQ("Spectrum Analyzer", single.GetProductInfo().GetName());
}

TEST(SpectrumAnalyzer, ResetShowsTheFloorAndKeepsTheMaximum)
{
    CSpectrumAnalyzer analyzer(AnalyzerConfig(1));
    CBlockHarness harness(analyzer, kAnalyzerRate);
    harness.Apply({{CSpectrumAnalyzer::kPeakReset, 60}});
    harness.Process({BinSine(2048, 2048, kBin)}, 0);
    Refresh(analyzer);
    const double peak = analyzer.GetAnalyzer(0).GetMaximumValues()[kBin];
    // Reset clears the instant values down to the floor but leaves the maximum, which goes on
    // falling at its usual rate.
    analyzer.Reset();
    harness.Process({std::vector<float>(441, 0.0f)}, 0);  // 10 ms, no full window
    Refresh(analyzer);
    for (int32_t i = 0; i < analyzer.GetAnalyzer(0).GetBinsCount(); ++i)
        ASSERT_EQ(-200, analyzer.GetAnalyzer(0).GetInstantValues()[i]) << i;
    // 441 samples are 0.01 s, and 60 x 0.01 = 0.6 dB. The fall goes on although no window has
    // completed since the reset.
    EXPECT_NEAR(peak - 0.6, analyzer.GetAnalyzer(0).GetMaximumValues()[kBin], 1e-6);
}

TEST(SpectrumAnalyzer, TailAndSkippedSilence)
{
    CSpectrumAnalyzer analyzer(AnalyzerConfig(1));
    CBlockHarness harness(analyzer, kAnalyzerRate);
    // 0.05 x 200 x 13230 (300 ms) + 2 x 2048.
    EXPECT_EQ(136396, analyzer.GetTailSize());
    harness.Apply({{CSpectrumAnalyzer::kRelease, 0}, {CSpectrumAnalyzer::kPeakReset, 60}});
    // 200 dB at 60 dB/s: 147000 samples outlast the release.
    EXPECT_EQ(147000 + 4096, analyzer.GetTailSize());

    harness.Process({std::vector<float>(100, 0.5f)}, 0);
    // This refresh restarts the count of samples since the last update, so only the 5000 skipped
    // ones are expected below and not the 100 before them.
    Refresh(analyzer);
    analyzer.SkipSamples(5000);
    const auto& fft = analyzer.GetAnalyzer(0);
    // Skipping moves the window as if zeros had been fed: 5100 - 2 x 2048 = 1004.
    EXPECT_EQ((100 + 5000) % 2048, fft.GetWindowPosition(0));
    EXPECT_EQ(5000, fft.GetSamplesSinceUpdate());
    EXPECT_FALSE(fft.AreCurvesDirty());  // no transform while skipping
}

// Long silences skipped block by block (past a few transform sizes the windows hold zeros only, and a
// skip just moves them on) analyse what comes after exactly as one long skip does.
TEST(SpectrumAnalyzer, SilenceSkippedInBlocksAnalysesAsOneSkip)
{
    // The second phase shifts the window start, so the block borders fall at other places in the
    // window.
    for (double phase : {0.0, 0.7})
    {
        CSpectrumAnalyzer pieces(AnalyzerConfig(1, false, phase)), whole(AnalyzerConfig(1, false, phase));
        CBlockHarness piecesHarness(pieces, kAnalyzerRate), wholeHarness(whole, kAnalyzerRate);
        // This is a sine as well: bin 37 of 1024 points is bin 74 of 2048, apart from kBin. Its
        // 3000 samples leave a window partly filled when skipping begins.
        const std::vector<float> noise = BinSine(3000, 1024, 37, 0.4f);
        const std::vector<float> sine = BinSine(2100, 2048, kBin);
        for (int32_t round = 0; round < 3; ++round)
        {
            piecesHarness.Process({noise}, 0);
            wholeHarness.Process({noise}, 0);
            int32_t skipped = 0;
            // The rounds skip 40, 47 and 54 blocks of 333, that is 13320, 15651 and 17982 samples.
            // Each spans several windows and leaves the window at a different position for the
            // sine that follows.
            for (int32_t block = 0; block < 40 + 7 * round; ++block)
            {
                pieces.SkipSamples(333);
                skipped += 333;
            }
            whole.SkipSamples(skipped);
            piecesHarness.Process({sine}, 0);
            wholeHarness.Process({sine}, 0);
            Refresh(pieces);
            Refresh(whole);
            const auto& a = pieces.GetAnalyzer(0);
            const auto& b = whole.GetAnalyzer(0);
            ASSERT_EQ(a.GetWindowPosition(0), b.GetWindowPosition(0));
            // 2048 / 2 + 1 = 1025 is the number of distinct bins in a transform of real samples.
            for (int32_t k = 0; k < 1025; ++k)
            {
                // The comparison is exact on purpose: the smoothed power carries over from window
                // to window, so even a small difference in the skipping would stay in later
                // rounds.
                ASSERT_EQ(a.GetSmoothedPower()[k], b.GetSmoothedPower()[k]) << "round " << round << ", bin " << k;
                ASSERT_EQ(a.GetInstantValues()[k], b.GetInstantValues()[k]) << "round " << round << ", bin " << k;
            }
        }
    }
}

TEST(SpectrumAnalyzer, PhaseOffsetsTheWindows)
{
    CSpectrumAnalyzer fixed(AnalyzerConfig(1, false, 0.25));
    CBlockHarness harness(fixed, kAnalyzerRate);
    // 0.25 x 2048 = 512 samples of delay before the first window starts.
    EXPECT_EQ(-512, fixed.GetAnalyzer(0).GetWindowPosition(0));
    CSpectrumAnalyzer clamped(AnalyzerConfig(1, false, 3));
    EXPECT_EQ(1.0, clamped.GetPhase());

    // With a negative phase the seed decides, so two analyzers with the same seed agree, and the
    // drawn value lies from 0 up to but not including 1.
    CSpectrumAnalyzer::CConfig config = AnalyzerConfig(2, true, -1);
    config.randomSeed = 1234;
    CSpectrumAnalyzer first(config), second(config);
    EXPECT_EQ(first.GetPhase(), second.GetPhase());
    EXPECT_GE(first.GetPhase(), 0);
    EXPECT_LT(first.GetPhase(), 1);
    EXPECT_EQ(first.GetPhase(), first.GetAnalyzer(0).GetPhase());
    std::unique_ptr<IFilter> clone(first.Clone());
    const CSpectrumAnalyzer& copy = dynamic_cast<const CSpectrumAnalyzer&>(*clone);
    // A clone draws a new phase instead of copying the source's, and its analyzer must follow that
    // new value.
    EXPECT_NE(first.GetPhase(), copy.GetPhase());
    EXPECT_EQ(copy.GetPhase(), copy.GetAnalyzer(0).GetPhase());
    // The clone's curves are its own.
    EXPECT_EQ(&copy.GetOutputCurves().GetValue(0), &copy.GetInstantFunction(0));
    EXPECT_EQ(&copy.GetOutputCurves().GetValue(2), &copy.GetInstantFunction(0));
}

TEST(SpectrumAnalyzer, CloneAnalysesLikeTheSource)
{
    CSpectrumAnalyzer analyzer(AnalyzerConfig(1));
    CBlockHarness harness(analyzer, kAnalyzerRate);
    harness.Process({BinSine(1500, 2048, kBin)}, 0);
    // The clone is taken with 1500 of 2048 samples collected. The next 1000 complete the window
    // only if those samples were copied too; an empty clone would have no full window and no sine
    // to show.
    std::unique_ptr<IFilter> clone(analyzer.Clone());
    CBlockHarness cloneHarness(*clone, kAnalyzerRate, CBlockHarness::SAttach{});
    harness.Process({BinSine(1000, 2048, kBin)}, 0);
    cloneHarness.Process({BinSine(1000, 2048, kBin)}, 0);
    Refresh(analyzer);
    Refresh(*clone);
    const CSpectrumAnalyzer& copy = dynamic_cast<const CSpectrumAnalyzer&>(*clone);
    EXPECT_EQ(analyzer.GetAnalyzer(0).GetInstantValues()[kBin], copy.GetAnalyzer(0).GetInstantValues()[kBin]);
    EXPECT_EQ(CurvePoint(analyzer, 0, kBin), CurvePoint(copy, 0, kBin));
}

TEST(SpectrumAnalyzer, PrecisionChangesOnTheAudioThreadAllocateNothing)
{
    CSpectrumAnalyzer analyzer(AnalyzerConfig(2));
    analyzer.Initialize(CFilterInitConfig(), 48000);
    CFilterPropertiesVariations variations;
    variations.Reset(analyzer, 1);
    variations.ApplyPendingChanges();
    // The analyzer is given no output streams at all, as it only reads audio.
    CDynamicAudioStreams in(2), out(0);
    SetStreamsLength(in, 512);
    for (int32_t i = 0; i < 512; ++i)
        in.GetItem(0).GetData()[i] = in.GetItem(1).GetData()[i] = float(std::sin(0.1 * i));
    CProcessBlock block;
    block.inputs = &in;
    block.outputs = &out;
    block.framesCount = 512;

    // Counting starts after initialization and stream setup, so allocations made there are not
    // included.
    TarskTest::CAllocationCounter counter;
    // The sizes jump between 16384 and 32 points in both directions, so memory for the largest
    // size has to be ready before the first change.
    const int precisions[] = {10, 3, 8, 1, 10};
    const double speeds[] = {200, 0, 150, 200, 100};
    for (int n = 0; n < 5; ++n)
    {
        variations.GetNext().SetParam(CSpectrumAnalyzer::kPrecision, precisions[n]);
        variations.GetNext().SetParam(CSpectrumAnalyzer::kSpeed, speeds[n]);
        // The length must match framesCount of the block that carries the change.
        variations.ComputeVariations(512);
        block.variations = &variations;
        analyzer.Process(block);
        variations.ApplyPendingChanges();
        // The same block object is processed again below, and without this the finished change
        // would be presented once more.
        block.variations = nullptr;
        for (int k = 0; k < 4; ++k)
            analyzer.Process(block);
        analyzer.ProcessSilence(block);
        // UpdateOutputs is held to the same rule as processing, while UpdateOutputObjects stays
        // out of the counted section.
        analyzer.UpdateOutputs();
    }
    EXPECT_EQ(0, counter.GetCount());
    // The last round ends at precision 10 and speed 100, which gives 16384 points and 4 windows.
    // Looking at the second channel shows that the changes reach every analyzer and not just the
    // first.
    EXPECT_EQ(16384, analyzer.GetAnalyzer(1).GetFFTSize());
    EXPECT_EQ(4, analyzer.GetAnalyzer(1).GetWindowsCount());
}
