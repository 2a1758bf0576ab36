#pragma once
// Polyphase allpass half-band filters and the factor-of-two resampling stage built from two of them. Every
// call filters one sample at the high rate: y[n] = gain * (A(s[n]) + B(s[n-1])), where A and B are chains of
// second-order allpass sections in z^2. The coefficient sets are fixed; section records for six sections
// per chain are kept whatever set is selected, so that changing the set never allocates.

#include <cstdint>

#include "dsp/Array.h"
#include "dsp/Denormals.h"
#include "dsp/DoublePair.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{
namespace Algorithm
{

template <class T>
class HalfBandFilterProc;

template <>
class HalfBandFilterProc<double>
{
public:
    // The largest number of coefficients per chain of the built-in sets.
    static constexpr int32_t kMaxCoefficients = 6;

    // The last two inputs and outputs of one allpass section.
    struct CSection
    {
        double x1 = 0;
        double x2 = 0;
        double y1 = 0;
        double y2 = 0;
    };

    struct CChannelState
    {
        Core::Array<CSection> chainA;
        Core::Array<CSection> chainB;
        // Chain B's output for the previous input sample.
        double delayedB = 0;
    };

    // `sections` zero coefficients per chain, gain 0.5, the soft family, zeroed states for every channel.
    explicit HalfBandFilterProc(int32_t channels = 1, int32_t sections = kMaxCoefficients);

    // Selects the built-in set of that family and count. Counts outside 1..6 select 4, except that a steep
    // count of 0 leaves both chains empty. Never allocates once the arrays hold six coefficients.
    void SetType(int32_t count, bool steep);

    // One stage configuration step: channel states for `channels` channels and `count` records per chain,
    // coefficient arrays for `count`, the set of that count in the family last used; no spare storage.
    void Configure(int32_t count, int32_t channels);

    // Every section record and delayed output back to zero.
    void Reset();

    void ProcessSample(int32_t channel, double& sample)
    {
        CChannelState& state = channelStates[channel];
        const double input = sample;
        sample = FlushDenormal(gain * (RunChain(chainA, state.chainA, sample) + state.delayedB));
        state.delayedB = RunChain(chainB, state.chainB, input);
    }

    // The same for two channels at once, with the same results: their sections run side by side, so that
    // the processor overlaps the two chains of dependent operations.
    void ProcessSamplePair(int32_t channelA, double& sampleA, int32_t channelB, double& sampleB)
    {
        CChannelState& stateA = channelStates[channelA];
        CChannelState& stateB = channelStates[channelB];
        const double inputA = sampleA, inputB = sampleB;
        double a = sampleA, b = sampleB;
        RunChainPair(chainA, stateA.chainA, a, stateB.chainA, b);
        sampleA = FlushDenormal(gain * (a + stateA.delayedB));
        sampleB = FlushDenormal(gain * (b + stateB.delayedB));
        a = inputA;
        b = inputB;
        RunChainPair(chainB, stateA.chainB, a, stateB.chainB, b);
        stateA.delayedB = a;
        stateB.delayedB = b;
    }

    // Up-sampling: the two high-rate samples of one input sample, the input and then a zero, with the
    // results and section records of two ProcessSample calls. Both chains work in z^2, so the zero's half of
    // each chain only ever sees zeros: it yields exact zeros and is not worked out. Only for filters that are
    // run this way from their reset on.
    void Upsample(int32_t channel, double sample, double& first, double& second)
    {
        CChannelState& state = channelStates[channel];
        double a = sample, b = sample;
        RunUpChain(chainA, state.chainA, a);
        RunUpChain(chainB, state.chainB, b);
        first = FlushDenormal(gain * (a + state.delayedB));
        second = FlushDenormal(gain * (0.0 + b));
        state.delayedB = 0.0;
    }
    void UpsamplePair(int32_t channelA, double sampleA, double& firstA, double& secondA, int32_t channelB,
                      double sampleB, double& firstB, double& secondB)
    {
        CChannelState& stateA = channelStates[channelA];
        CChannelState& stateB = channelStates[channelB];
        double aA = sampleA, bA = sampleA, aB = sampleB, bB = sampleB;
        RunChainsPair<kUpEven>(chainA, stateA.chainA, aA, stateB.chainA, aB);
        RunChainsPair<kUpEven>(chainB, stateA.chainB, bA, stateB.chainB, bB);
        firstA = FlushDenormal(gain * (aA + stateA.delayedB));
        secondA = FlushDenormal(gain * (0.0 + bA));
        stateA.delayedB = 0.0;
        firstB = FlushDenormal(gain * (aB + stateB.delayedB));
        secondB = FlushDenormal(gain * (0.0 + bB));
        stateB.delayedB = 0.0;
    }

    // Down-sampling: the output of the first of two high-rate samples, as two ProcessSample calls give it
    // when the second call's output is dropped. Only the halves of the chains that output depends on are
    // worked out (chain A on the first samples, chain B on the second ones); the records keep what those
    // halves need. Only for filters that are run this way from their reset on.
    double Downsample(int32_t channel, double first, double second)
    {
        CChannelState& state = channelStates[channel];
        double a = first;
        RunDownChain<kDownEven>(chainA, state.chainA, a);
        const double output = FlushDenormal(gain * (a + state.delayedB));
        double b = second;
        RunDownChain<kDownOdd>(chainB, state.chainB, b);
        state.delayedB = b;
        return output;
    }
    void DownsamplePair(int32_t channelA, double firstA, double secondA, double& outputA, int32_t channelB,
                        double firstB, double secondB, double& outputB)
    {
        CChannelState& stateA = channelStates[channelA];
        CChannelState& stateB = channelStates[channelB];
        double aA = firstA, aB = firstB;
        RunChainsPair<kDownEven>(chainA, stateA.chainA, aA, stateB.chainA, aB);
        outputA = FlushDenormal(gain * (aA + stateA.delayedB));
        outputB = FlushDenormal(gain * (aB + stateB.delayedB));
        double bA = secondA, bB = secondB;
        RunChainsPair<kDownOdd>(chainB, stateA.chainB, bA, stateB.chainB, bB);
        stateA.delayedB = bA;
        stateB.delayedB = bB;
    }

    // Upsample on `count` samples in turn, with the same results and records: out[2i] and out[2i + 1] are
    // the two high-rate samples of in[i]. The block versions keep the records in registers over the block.
    void UpsampleBlock(int32_t channel, const double* in, double* out, int32_t count);
    // The same for two channels, paired lane by lane.
    void UpsampleBlock(int32_t channelA, int32_t channelB, const DoublePair* in, DoublePair* out, int32_t count);
    // Downsample on `count` pairs in turn: out[i] from in[2i] and in[2i + 1].
    void DownsampleBlock(int32_t channel, const double* in, double* out, int32_t count);
    void DownsampleBlock(int32_t channelA, int32_t channelB, const DoublePair* in, DoublePair* out, int32_t count);

    Core::Array<double> chainA;
    Core::Array<double> chainB;
    double gain = 0.5;
    bool steep = false;
    Core::Array<CChannelState> channelStates;

private:
    // t[n] = c (s[n] - t[n-2]) + s[n-2] per section, each output flushed before it is kept.
    static double RunChain(const Core::Array<double>& coefficients, Core::Array<CSection>& sections, double s)
    {
        int32_t n = coefficients.GetSize();
        if (sections.GetSize() < n)
            n = sections.GetSize();
        const double* c = coefficients.GetData();
        CSection* r = sections.GetData();
        for (int32_t i = 0; i < n; ++i)
        {
            const double t = FlushDenormal(c[i] * (s - r[i].y2) + r[i].x2);
            r[i].x2 = r[i].x1;
            r[i].x1 = s;
            r[i].y2 = r[i].y1;
            r[i].y1 = t;
            s = t;
        }
        return s;
    }

    static void RunSection(double c, CSection& r, double& s)
    {
        const double t = FlushDenormal(c * (s - r.y2) + r.x2);
        r.x2 = r.x1;
        r.x1 = s;
        r.y2 = r.y1;
        r.y1 = t;
        s = t;
    }

    // How a section runs for the up- and down-sampling shortcuts.
    enum EPhase
    {
        // The input half of an up-sampling pair: the records end as after the input and the zero.
        kUpEven,
        // The first samples of down-sampling pairs, with the previous ones kept where the full rotation
        // leaves them (x2, y2).
        kDownEven,
        // The second samples of down-sampling pairs, kept in x1, y1.
        kDownOdd
    };

    template <EPhase Phase>
    static void RunPhaseSection(double c, CSection& r, double& s)
    {
        if constexpr (Phase == kDownOdd)
        {
            const double t = FlushDenormal(c * (s - r.y1) + r.x1);
            r.x1 = s;
            r.y1 = t;
            s = t;
        }
        else
        {
            const double t = FlushDenormal(c * (s - r.y2) + r.x2);
            r.x2 = s;
            r.y2 = t;
            if constexpr (Phase == kUpEven)
            {
                r.x1 = 0;
                r.y1 = 0;
            }
            s = t;
        }
    }

    static void RunUpChain(const Core::Array<double>& coefficients, Core::Array<CSection>& sections, double& s)
    {
        RunDownChain<kUpEven>(coefficients, sections, s);
    }

    template <EPhase Phase>
    static void RunDownChain(const Core::Array<double>& coefficients, Core::Array<CSection>& sections, double& s)
    {
        int32_t n = coefficients.GetSize();
        if (sections.GetSize() < n)
            n = sections.GetSize();
        const double* c = coefficients.GetData();
        CSection* r = sections.GetData();
        for (int32_t i = 0; i < n; ++i)
            RunPhaseSection<Phase>(c[i], r[i], s);
    }

    template <EPhase Phase>
    static void RunChainsPair(const Core::Array<double>& coefficients, Core::Array<CSection>& sectionsA, double& a,
                              Core::Array<CSection>& sectionsB, double& b)
    {
        int32_t nA = coefficients.GetSize(), nB = nA;
        if (sectionsA.GetSize() < nA)
            nA = sectionsA.GetSize();
        if (sectionsB.GetSize() < nB)
            nB = sectionsB.GetSize();
        const double* c = coefficients.GetData();
        CSection* rA = sectionsA.GetData();
        CSection* rB = sectionsB.GetData();
        const int32_t shared = nA < nB ? nA : nB;
        int32_t i = 0;
        for (; i < shared; ++i)
        {
            RunPhaseSection<Phase>(c[i], rA[i], a);
            RunPhaseSection<Phase>(c[i], rB[i], b);
        }
        for (int32_t k = i; k < nA; ++k)
            RunPhaseSection<Phase>(c[k], rA[k], a);
        for (int32_t k = i; k < nB; ++k)
            RunPhaseSection<Phase>(c[k], rB[k], b);
    }

    // RunChain on two channels' records, section by section.
    static void RunChainPair(const Core::Array<double>& coefficients, Core::Array<CSection>& sectionsA, double& a,
                             Core::Array<CSection>& sectionsB, double& b)
    {
        int32_t nA = coefficients.GetSize(), nB = nA;
        if (sectionsA.GetSize() < nA)
            nA = sectionsA.GetSize();
        if (sectionsB.GetSize() < nB)
            nB = sectionsB.GetSize();
        const double* c = coefficients.GetData();
        CSection* rA = sectionsA.GetData();
        CSection* rB = sectionsB.GetData();
        const int32_t shared = nA < nB ? nA : nB;
        int32_t i = 0;
        for (; i < shared; ++i)
        {
            RunSection(c[i], rA[i], a);
            RunSection(c[i], rB[i], b);
        }
        for (int32_t k = i; k < nA; ++k)
            RunSection(c[k], rA[k], a);
        for (int32_t k = i; k < nB; ++k)
            RunSection(c[k], rB[k], b);
    }
};

// One factor-of-two stage: the up-sampling filter (gain 1, making up for the zeros inserted between input
// samples) and the down-sampling filter (gain 0.5).
class Resampler2xStage
{
public:
    explicit Resampler2xStage(int32_t channels = 1, int32_t sections = HalfBandFilterProc<double>::kMaxCoefficients);

    // Both filters sized for the channels with `count` coefficients and records per chain, each keeping its
    // family.
    void Configure(int32_t count, int32_t channels);
    void Reset();

    HalfBandFilterProc<double> up;
    HalfBandFilterProc<double> down;
    int32_t channels;
};

}  // namespace Algorithm
}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
