// Coefficient designs of the equalizer, cut and comb filters, measured on processed sine waves and compared
// with their response curves.

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/BiquadFiltersCascadeProc.h"
#include "dsp/BiquadFrequencyResponse.h"
#include "dsp/FilterCascadeGainResponse.h"
#include "dsp/filters/BiquadProc.h"
#include "dsp/filters/CombFilterProc.h"
#include "dsp/filters/FilterDesign.h"

namespace
{

using namespace Tarsk::Audio::DSP::Algorithm;
using Tarsk::Audio::DSP::Functions::CBiquadGain;
using Tarsk::Audio::DSP::Functions::CFilterCascadeGainResponse;

constexpr double kDesignPi = std::numbers::pi;
constexpr double kDesignRate = 48000.0;

// Takes an amplitude ratio, hence the factor 20: a gain of 2 is about 6.02 dB.
double DesignTodB(double gain)
{
    return 20.0 * std::log10(gain);
}
// Radians per sample, the form the design functions take: 1000 Hz at 48000 Hz gives about 0.1309.
double Omega(double hz)
{
    return 2.0 * kDesignPi * hz / kDesignRate;
}

// Runs a cosine at hz through the step (one sample in place), lets it settle, then measures the gain over
// 4800 samples, a whole number of periods for every multiple of 10 Hz (DC and Nyquist included).
template <class TStep>
double MeasureGain(TStep&& step, double hz, int settle = 4800)
{
    const int measure = 4800;
    const double w = Omega(hz);
    std::complex<double> in, out;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double x = std::cos(w * n);
        double y = x;
        step(y);
        if (n >= settle)
        {
            // Multiplying by the rotor picks out the component at hz, as one bin of a Fourier
            // transform does. Over whole periods the mirrored component at the negative frequency
            // cancels. At DC and Nyquist it adds up instead, but equally in both sums, so the
            // ratio is still the gain.
            const std::complex<double> rotor = std::polar(1.0, -w * n);
            in += x * rotor;
            out += y * rotor;
        }
    }
    return std::abs(out) / std::abs(in);
}

// Builds a new processor for each measurement, so no filter state is carried from one frequency to
// the next.
double MeasureSection(const CBiquadCoefficients& c, double hz)
{
    CBiquadProc proc(1);
    proc.coefficients = c;
    return MeasureGain([&](double& x) { proc.ProcessFrame(&x); }, hz);
}

// Evaluates the response formula without running samples. The inverse sample rate has to be set,
// because without it the curve answers its DC value at every frequency.
double DesignCurve(const CBiquadCoefficients& c, double hz)
{
    CBiquadGain gain;
    gain.SetCoefficients(c);
    gain.SetInvSampleRate(1.0 / kDesignRate);
    return gain.Evaluate(hz);
}

// The shelf designs take the fourth root of the linear gain: 12 dB is a gain of 3.98, so S is
// 10^0.15 = 1.4125.
double S(double gaindB)
{
    return std::pow(10.0, gaindB / 80.0);
}
// The peak design takes the square root of the linear gain: 6 dB is a gain of 1.995, so A is
// 1.4125.
double A(double gaindB)
{
    return std::pow(10.0, gaindB / 40.0);
}

TEST(EqualizerDesign, ShelvesReachHalfTheirGainAtTheCornerAndAllOfItBeyond)
{
    struct SCase
    {
        const char* name;
        CBiquadCoefficients c;
        double dB[3];  // at 0 Hz, 1 kHz, Nyquist
    };
    const SCase cases[] = {
        {"high shelf +12", DesignHighShelf(Omega(1000), S(12)), {0, 6, 12}},
        {"low shelf +12", DesignLowShelf(Omega(1000), S(12)), {12, 6, 0}},
        {"high shelf -18", DesignHighShelf(Omega(1000), S(-18)), {0, -9, -18}},
        {"low shelf -18", DesignLowShelf(Omega(1000), S(-18)), {-18, -9, 0}},
    };
    // At the corner each shelf has half its gain in decibels, for boosts and cuts alike: +12 dB
    // gives 6 and -18 dB gives -9.
    const double at[3] = {0.0, 1000.0, kDesignRate / 2};
    for (const SCase& c : cases)
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(DesignTodB(MeasureSection(c.c, at[i])), c.dB[i], 0.01) << c.name << " at " << at[i];
            EXPECT_NEAR(DesignTodB(DesignCurve(c.c, at[i])), c.dB[i], 0.01) << c.name << " curve at " << at[i];
        }
}

TEST(EqualizerDesign, PeakReachesItsGainAtItsCentreOnly)
{
    const CBiquadCoefficients peak = DesignPeak(Omega(1000), 0.5, A(6));
    EXPECT_NEAR(DesignTodB(MeasureSection(peak, 1000)), 6.0, 0.01);
    // The formula can be held to a far tighter tolerance than the measurement, which still
    // contains a trace of the filter settling.
    EXPECT_NEAR(DesignTodB(DesignCurve(peak, 1000)), 6.0, 1e-9);
    // The centre is the maximum, and the bell falls away on both sides.
    for (double hz : {100.0, 500.0, 900.0, 1100.0, 2000.0, 10000.0})
    {
        const double dB = DesignTodB(MeasureSection(peak, hz));
        EXPECT_LT(dB, 6.0) << hz;
        EXPECT_NEAR(dB, DesignTodB(DesignCurve(peak, hz)), 0.01) << hz;
    }
    EXPECT_NEAR(DesignTodB(MeasureSection(peak, 0)), 0.0, 1e-6);

    // The widest bell (bandwidth 5) is still stable and still centred.
    const CBiquadCoefficients wide = DesignPeak(Omega(1000), 2.5, A(-20));
    EXPECT_NEAR(DesignTodB(MeasureSection(wide, 1000)), -20.0, 0.01);
}

TEST(EqualizerDesign, ZeroGainIsFlatForEveryShape)
{
    // A parameter of 1.0 stands for 0 dB, since both S(0) and A(0) are 1.
    const CBiquadCoefficients designs[] = {DesignHighShelf(Omega(700), 1.0), DesignLowShelf(Omega(700), 1.0),
                                           DesignPeak(Omega(700), 0.5, 1.0),
                                           DesignPeak(Omega(700), 2.5, 1.0)};
    for (const CBiquadCoefficients& c : designs)
    {
        EXPECT_NEAR(c.b0, 1.0, 1e-15);
        // Feedback is added in these sections, so the denominator is 1 - c1 z^-1 - c2 z^-2. With
        // b0 = 1, b1 = -c1 and b2 = -c2 the numerator equals it and the two cancel, which leaves a
        // gain of 1 at all frequencies.
        EXPECT_NEAR(c.b1, -c.c1, 1e-15);
        EXPECT_NEAR(c.b2, -c.c2, 1e-15);
        for (double hz : {0.0, 700.0, 15000.0})
            EXPECT_NEAR(DesignCurve(c, hz), 1.0, 1e-12);
    }
}

// ---- Butterworth ----

// The bilinear Butterworth response at an integer order: |H|^2 = 1 / (1 + r^2N), r the ratio of the
// pre-warped frequencies (inverted for the high-pass).
double ButterworthdB(double hz, double cutoff, int order, bool highPass)
{
    // The tangents account for the frequency warping of the bilinear transform. For a 1000 Hz
    // cutoff, 2000 Hz gives r = 2.009 and not exactly 2. At the cutoff r is 1 for each order,
    // which gives -10 * log10(2) = -3.0103 dB.
    double r = std::tan(kDesignPi * hz / kDesignRate) / std::tan(kDesignPi * cutoff / kDesignRate);
    if (highPass)
        r = 1.0 / r;
    return -10.0 * std::log10(1.0 + std::pow(r, 2.0 * order));
}

double MeasureCascade(ButterworthFilterProc<double>& cascade, double hz)
{
    // The same cascade is measured at several frequencies, so what is left of the previous cosine
    // must be cleared first. The settling time is twice the default, because steep cascades ring
    // longer.
    cascade.Reset();
    return MeasureGain([&](double& x) { cascade.ProcessSample(cascade.channelStates[0], x); }, hz, 9600);
}

TEST(ButterworthDesign, EverySlopeIsThreeDecibelsDownAtTheCutoffAndFollowsTheButterworthCurve)
{
    const int maxOrder = 20;
    for (bool highPass : {false, true})
        for (int order = 1; order <= maxOrder; ++order)
        {
            // Room for the highest order is reserved up front, and the design then uses as much of
            // it as the order needs: order 5 takes two second-order sections and the first-order
            // stage.
            ButterworthFilterProc<double> cascade(1, maxOrder);
            cascade.Prepare(1, maxOrder);
            DesignButterworth(cascade, Omega(1000), order, maxOrder, highPass);
            ASSERT_EQ(cascade.sections.GetSize(), order / 2);
            ASSERT_EQ(cascade.odd, order % 2 == 1);

            CFilterCascadeGainResponse curve;
            curve.SetSampleRate(kDesignRate);
            curve.UpdateFromCascade(cascade);

            // The octave is taken on the side being cut, 2000 Hz for the low-pass and 500 Hz for
            // the high-pass; the other frequency lies well inside the pass band.
            const double octave = highPass ? 500.0 : 2000.0;
            const double pass = highPass ? 8000.0 : 100.0;
            for (double hz : {1000.0, octave, pass})
            {
                const double expected = ButterworthdB(hz, 1000.0, order, highPass);
                const double measured = DesignTodB(MeasureCascade(cascade, hz));
                EXPECT_NEAR(measured, expected, 0.01) << (highPass ? "HP" : "LP") << order << " at " << hz;
                EXPECT_NEAR(DesignTodB(curve.Evaluate(hz)), expected, 1e-6) << (highPass ? "HP" : "LP") << order;
            }
            EXPECT_NEAR(DesignTodB(MeasureCascade(cascade, 1000.0)), -3.0103, 0.005) << order;
            // About 6 dB more per step one octave beyond the cutoff.
            EXPECT_NEAR(DesignTodB(MeasureCascade(cascade, octave)), -6.02 * order, 0.1 * order + 1.0) << order;
        }
}

TEST(ButterworthDesign, SlopeZeroPassesTheSignalUnchanged)
{
    ButterworthFilterProc<double> cascade(1, 20);
    cascade.Prepare(1, 20);
    DesignButterworth(cascade, Omega(1000), 0.0, 20, false);
    EXPECT_EQ(cascade.sections.GetSize(), 0);
    EXPECT_FALSE(cascade.odd);
    EXPECT_EQ(cascade.firstOrderMix, 0.0);
    for (int n = 0; n < 64; ++n)
    {
        const double x = std::sin(0.1 * n) + 0.25;
        double y = x;
        cascade.ProcessSample(cascade.channelStates[0], y);
        // Compared exactly and not within a tolerance: at order 0 no stage may touch the sample,
        // not even by a rounding error.
        EXPECT_EQ(y, x);
    }
}

TEST(ButterworthDesign, FractionalOrdersCrossFadeTheStageThatMoves)
{
    ButterworthFilterProc<double> cascade(2, 20);
    cascade.Prepare(2, 20);

    DesignButterworth(cascade, Omega(1000), 2.0, 20, true);
    ASSERT_EQ(cascade.sections.GetSize(), 1);
    // At order N the first section uses alpha = sin(pi / (2N)) * sin(w), and c2 is (alpha - 1) /
    // (1 + alpha). For N = 2 the angle is pi / 4.
    EXPECT_NEAR(
        cascade.sections[0].c2,
        (std::sin(kDesignPi / 4) * std::sin(Omega(1000)) - 1.0) / (1.0 + std::sin(kDesignPi / 4) * std::sin(Omega(1000))),
        1e-15);

    // 2.5 is built as its ceiling, 3: one section plus the first-order stage, which is mixed in by
    // the fraction 0.5. The section angle follows the fractional order, pi / (2 * 2.5) = 0.2 pi,
    // and not the ceiling.
    DesignButterworth(cascade, Omega(1000), 2.5, 20, true);
    EXPECT_EQ(cascade.sections.GetSize(), 1);
    EXPECT_TRUE(cascade.odd);
    EXPECT_DOUBLE_EQ(cascade.piOverOrder, kDesignPi / 2.5);
    EXPECT_DOUBLE_EQ(cascade.lastSectionMix, 0.0);
    EXPECT_DOUBLE_EQ(cascade.firstOrderMix, 0.5);
    const double alpha = std::sin(0.2 * kDesignPi) * std::sin(Omega(1000));
    EXPECT_NEAR(cascade.sections[0].c2, (alpha - 1.0) / (1.0 + alpha), 1e-15);
    const double oddB0 = cascade.b0;

    // Up to an even ceiling: the first-order stage keeps its last odd design and fades out.
    DesignButterworth(cascade, Omega(3000), 3.4, 20, true);
    EXPECT_EQ(cascade.sections.GetSize(), 2);
    EXPECT_FALSE(cascade.odd);
    EXPECT_NEAR(cascade.lastSectionMix, 0.4, 1e-12);
    EXPECT_NEAR(cascade.firstOrderMix, 0.6, 1e-12);
    EXPECT_DOUBLE_EQ(cascade.piOverOrder, kDesignPi / 3.4);
    EXPECT_EQ(cascade.b0, oddB0);
    for (int c = 0; c < 2; ++c)
    {
        // A design must also resize the state of each channel, or processing would find fewer
        // states than sections. The order kept there is the ceiling, 4.
        EXPECT_EQ(cascade.channelStates[c].sections.GetSize(), 2);
        EXPECT_EQ(cascade.channelStates[c].order, 4);
    }
}

TEST(ButterworthDesign, RampingTheOrderStaysWithinTheReservedStorageAndStable)
{
    ButterworthFilterProc<double> cascade(1, 20);
    cascade.Prepare(1, 20);
    // Taken after Prepare, so an unchanged capacity at the end shows that no redesign had to grow
    // the storage.
    const int32_t capacity = cascade.sections.GetCapacity();
    const int32_t stateCapacity = cascade.channelStates[0].sections.GetCapacity();
    double peak = 0.0;
    // Up from 0 to 20 and back over 4000 frames, redesigning at every frame like a ramp does.
    for (int n = 0; n < 4000; ++n)
    {
        // Frame 1999 runs at 19.99, frame 2000 at 20 and frame 3999 at 0.01, so each whole order
        // is crossed in both directions.
        const double order = n < 2000 ? n * 0.01 : (4000 - n) * 0.01;
        DesignButterworth(cascade, Omega(2000), order, 20, false);
        double y = std::sin(Omega(200) * n);
        cascade.ProcessSample(cascade.channelStates[0], y);
        peak = std::max(peak, std::abs(y));
    }
    EXPECT_EQ(cascade.sections.GetCapacity(), capacity);
    EXPECT_EQ(cascade.channelStates[0].sections.GetCapacity(), stateCapacity);
    EXPECT_LT(peak, 1.5);

    // Orders past the reserve, below 0 or NaN are clamped rather than grown into.
    DesignButterworth(cascade, Omega(2000), 27.0, 20, false);
    // 27 is held at the reserved 20, which makes 10 sections.
    EXPECT_EQ(cascade.sections.GetSize(), 10);
    EXPECT_EQ(cascade.sections.GetCapacity(), capacity);
    DesignButterworth(cascade, Omega(2000), -3.0, 20, false);
    EXPECT_EQ(cascade.sections.GetSize(), 0);
    DesignButterworth(cascade, Omega(2000), std::nan(""), 20, false);
    EXPECT_EQ(cascade.sections.GetSize(), 0);
}

// ---- comb ----

TEST(CombFilterProc, LinesCoverFiftyMillisecondsInPowersOfTwo)
{
    // The length is the next power of two above 50 ms of samples: 44100 Hz needs 2205 and gets
    // 4096, 96000 Hz needs 4800 and gets 8192. A rate of 0 still gets 2. A power of two lets
    // length - 1 serve as the wrapping mask.
    const struct
    {
        double rate;
        int32_t length;
    } cases[] = {{44100, 4096}, {48000, 4096}, {96000, 8192}, {0, 2}, {8000, 512}};
    for (const auto& c : cases)
    {
        CCombFilterProc comb(2);
        comb.SetSampleRate(c.rate);
        EXPECT_EQ(comb.GetLine(1).length, c.length) << c.rate;
        EXPECT_EQ(comb.GetLine(1).mask, c.length - 1) << c.rate;
    }
    // The same length again keeps the storage.
    CCombFilterProc comb(1);
    comb.SetSampleRate(44100);
    const double* storage = comb.GetLine(0).samples.GetData();
    // 50 ms is 2205 samples before and 2400 now, and both round up to 4096.
    comb.SetSampleRate(48000);
    EXPECT_EQ(comb.GetLine(0).samples.GetData(), storage);
}

TEST(CombFilterProc, FullMixEchoesAnImpulseAfterTheDelay)
{
    CCombFilterProc comb(2);
    comb.SetSampleRate(kDesignRate);
    // A thousandth of the rate is 1 ms, or 48 samples. Reset comes after the target is set so that
    // the line starts at that delay instead of gliding towards it.
    comb.SetTargetDelay(kDesignRate / 1000.0);
    comb.SetGains(1.0, 1.0);
    comb.Reset();
    std::vector<double> out[2];
    for (int n = 0; n < 100; ++n)
    {
        // Each channel gets its own impulse, so a shared delay line would show up as an echo in
        // the wrong place: channel 1 must echo at 10 + 48 = 58.
        double frame[2] = {n == 0 ? 1.0 : 0.0, n == 10 ? -0.5 : 0.0};
        comb.ProcessFrame(frame);
        out[0].push_back(frame[0]);
        out[1].push_back(frame[1]);
    }
    for (int n = 0; n < 100; ++n)
    {
        EXPECT_DOUBLE_EQ(out[0][n], n == 0 || n == 48 ? 1.0 : 0.0) << n;
        EXPECT_DOUBLE_EQ(out[1][n], n == 10 || n == 58 ? -0.5 : 0.0) << n;
    }
}

TEST(CombFilterProc, DelayGlidesToANewTargetAndInterpolates)
{
    CCombFilterProc comb(1);
    comb.SetSampleRate(kDesignRate);
    comb.SetTargetDelay(48.0);
    comb.Reset();
    // Set after Reset, so the delay has to glide from 48 to 24.
    comb.SetTargetDelay(24.0);
    for (int n = 0; n < 2400; ++n)
    {
        double x = 0;
        comb.ProcessFrame(&x);
    }
    // About 90 % of the way in 50 ms.
    EXPECT_NEAR(comb.GetCurrentDelay(), 24.0 + 0.1 * 24.0, 0.05);

    // A fractional delay reads between the two neighbours.
    CCombFilterProc frac(1);
    frac.SetSampleRate(kDesignRate);
    frac.SetTargetDelay(2.25);
    frac.SetGains(0.0, 1.0);
    frac.Reset();
    std::vector<double> out;
    for (int n = 0; n < 6; ++n)
    {
        double x = n == 0 ? 1.0 : 0.0;
        frac.ProcessFrame(&x);
        out.push_back(x);
    }
    // A delay of 2.25 lies a quarter of the way from 2 to 3 samples, so the impulse is split into
    // 0.75 and 0.25.
    EXPECT_DOUBLE_EQ(out[2], 0.75);
    EXPECT_DOUBLE_EQ(out[3], 0.25);
    EXPECT_DOUBLE_EQ(out[4], 0.0);
}

TEST(CombFilterProc, DelaysBeyondTheLineOrNotANumberAreKeptInside)
{
    CCombFilterProc comb(1);
    comb.SetSampleRate(kDesignRate);
    comb.SetTargetDelay(1e12);
    // The limit is the line's 4096 samples less 2. Interpolation also reads the sample one further
    // back, 4095, which is still inside the line. NaN and negative delays become 0.
    EXPECT_EQ(comb.GetTargetDelay(), 4094.0);
    comb.SetTargetDelay(std::nan(""));
    EXPECT_EQ(comb.GetTargetDelay(), 0.0);
    comb.SetTargetDelay(-5.0);
    EXPECT_EQ(comb.GetTargetDelay(), 0.0);
}

}  // namespace
