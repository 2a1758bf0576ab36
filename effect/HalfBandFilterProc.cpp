/*
 * Doubles and halves the sample rate with a half-band filter made of two parallel chains of
 * allpass sections, A and B, whose outputs are added with chain B one fast sample late. SetType or
 * Configure loads the coefficients, while each channel keeps its own section records and last
 * chain B output. A block call looks for a kernel built for the section count, which loads that
 * state into locals, runs the frames and stores it back; when none fits, the block is stepped with
 * the per-sample methods. Resampler2xStage pairs one filter for going up with one for coming down.
 */
#include "effect/HalfBandFilterProc.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{
namespace Algorithm
{

namespace
{

struct CCoefficientSet
{
    double a[6];
    double b[6];
};

// Index: count - 1. Sorted together, the coefficients of a set alternate between chain A and chain B.
const CCoefficientSet kSteep[6] = {
    {{0.23647102099689224}, {0.7145421497126001}},
    {{0.12073211751675449, 0.6632020224193995}, {0.3903621872345006, 0.890786832653497}},
    {{0.1271414136264853, 0.6528245886369117, 0.9176942834328115},
     {0.40056789819445626, 0.8204163891923343, 0.9763114515836773}},
    {{0.07711507983241622, 0.4820706250610472, 0.7968204713315797, 0.9412514277740471},
     {0.2659685265210946, 0.6651041532634957, 0.8841015085506159, 0.9820054141886075}},
    {{0.051457617441190984, 0.35978656070567017, 0.6725475931034693, 0.8590884928249939, 0.9540209867860787},
     {0.18621906251989334, 0.529951372847964, 0.7810257527489514, 0.9141815687605308, 0.985475023014907}},
    {{0.036681502163648017, 0.2746317593794541, 0.5610989697879195, 0.769741833862266, 0.8922608180038789,
      0.962094548378084},
     {0.13654762463195771, 0.42313861743656667, 0.6775400499741616, 0.839889624849638, 0.9315419599631839,
      0.9878163707328971}},
};

// As in the steep table, the values lie between 0 and 1, which keeps the sections' recursions
// stable. The one-section row is the same in both tables; from two sections on they differ, for
// example 0.0799 and 0.5454 here against 0.1207 and 0.6632 for chain A.
const CCoefficientSet kSoft[6] = {
    {{0.23647102099689224}, {0.7145421497126001}},
    {{0.07986642623635751, 0.5453536510711322}, {0.28382934487410993, 0.8344118914807379}},
    {{0.06029739095712437, 0.4125907203610563, 0.7727156537429234},
     {0.21597144456092948, 0.6043586264658363, 0.9238861386532906}},
    {{0.03583278843106211, 0.2720401433964576, 0.5720571972357003, 0.827124761997324},
     {0.1340901419430669, 0.4243248712718685, 0.7062921421386394, 0.9415030941737551}},
    {{0.02366831419883467, 0.18989476227180174, 0.43157318062118555, 0.6632020224193995, 0.860015542499582},
     {0.09056555904993387, 0.3078575723749043, 0.5516782402507934, 0.7652146863779808, 0.9524772837866754}},
    {{0.01677466677723562, 0.13902148819717805, 0.3325011117394731, 0.53766105314488, 0.7214184024215805,
      0.8821858402078155},
     {0.06501319274445962, 0.23094129990840923, 0.4364942348420355, 0.6329609551399348, 0.8037808679411123,
      0.9599687404800694}},
};

void ZeroSections(Core::Array<HalfBandFilterProc<double>::CSection>& sections)
{
    for (int32_t i = 0; i < sections.GetSize(); ++i)
        sections[i] = HalfBandFilterProc<double>::CSection();
}

using CSection = HalfBandFilterProc<double>::CSection;

// The channels' records of one chain and the chain B outputs they keep.
template <int Lanes>
struct TBlockLanes
{
    // These point into the channel states themselves, so they hold for one block call only. In a
    // pair the two channels must differ, or both lanes would load and store the same records.
    CSection* chainA[Lanes];
    CSection* chainB[Lanes];
    double* delayedB[Lanes];
};

// Upsample over a block with N sections per chain: the same operations, the records in registers.
template <int Lanes, int N>
void UpsampleKernel(const double* coefficientsA, const double* coefficientsB, double gain,
                    const TBlockLanes<Lanes>& lanes, const typename TLanes<Lanes>::V* in,
                    typename TLanes<Lanes>::V* out, int32_t count)
{
    using L = TLanes<Lanes>;
    using V = typename L::V;
    // A chain may have no sections, and an array of length 0 is not valid C++, hence the minimum
    // of 1.
    V ca[N > 0 ? N : 1], cb[N > 0 ? N : 1], ax2[N > 0 ? N : 1], ay2[N > 0 ? N : 1], bx2[N > 0 ? N : 1],
        by2[N > 0 ? N : 1];
    for (int32_t k = 0; k < N; ++k)
    {
        ca[k] = L::Splat(coefficientsA[k]);
        cb[k] = L::Splat(coefficientsB[k]);
        ax2[k] = L::Get(lanes.chainA, k, &CSection::x2);
        ay2[k] = L::Get(lanes.chainA, k, &CSection::y2);
        bx2[k] = L::Get(lanes.chainB, k, &CSection::x2);
        by2[k] = L::Get(lanes.chainB, k, &CSection::y2);
    }
    const V g = L::Splat(gain);
    const V zero = L::Splat(0.0);
    V delayed = L::Get(lanes.delayedB);
    for (int32_t i = 0; i < count; ++i)
    {
        // The fast-rate input is each sample followed by a zero, and only the sample needs
        // computing. With one section per chain (0.2365 and 0.7145), gain 1, cleared state and the
        // input 1, 0, the output is 0.2365, 0.7145, 0.944, 0.489; the third value is 0.2365 * (0 -
        // 0.2365) + 1.
        V a = in[i], b = in[i];
        for (int32_t k = 0; k < N; ++k)
        {
            // An allpass step on the input and output of one slow sample ago, which is two fast
            // samples. Flushing the value that is fed back keeps a fading tail from lingering in
            // slow denormal numbers.
            const V t = FlushDenormal(ca[k] * (a - ay2[k]) + ax2[k]);
            ax2[k] = a;
            ay2[k] = t;
            a = t;
        }
        for (int32_t k = 0; k < N; ++k)
        {
            const V t = FlushDenormal(cb[k] * (b - by2[k]) + bx2[k]);
            bx2[k] = b;
            by2[k] = t;
            b = t;
        }
        out[2 * i] = FlushDenormal(g * (a + delayed));
        // At the stuffed zero chain A yields zero and only chain B contributes. The addition still
        // matters for the sign of zero: it turns a b of -0.0 into +0.0.
        out[2 * i + 1] = FlushDenormal(g * (zero + b));
        // Chain B yields zero at the stuffed sample too, so only the first even output of a block
        // can take up a stored value; the later ones come from chain A alone.
        delayed = zero;
    }
    // The newest fast sample is now the stuffed zero and the real one lies before it, so the real
    // history goes to x2 and y2 and zeros go to x1 and y1.
    for (int32_t k = 0; k < N; ++k)
    {
        L::Put(lanes.chainA, k, &CSection::x2, ax2[k]);
        L::Put(lanes.chainA, k, &CSection::y2, ay2[k]);
        L::Put(lanes.chainA, k, &CSection::x1, zero);
        L::Put(lanes.chainA, k, &CSection::y1, zero);
        L::Put(lanes.chainB, k, &CSection::x2, bx2[k]);
        L::Put(lanes.chainB, k, &CSection::y2, by2[k]);
        L::Put(lanes.chainB, k, &CSection::x1, zero);
        L::Put(lanes.chainB, k, &CSection::y1, zero);
    }
    L::Put(lanes.delayedB, delayed);
}

// Downsample over a block with N sections per chain.
template <int Lanes, int N>
void DownsampleKernel(const double* coefficientsA, const double* coefficientsB, double gain,
                      const TBlockLanes<Lanes>& lanes, const typename TLanes<Lanes>::V* in,
                      typename TLanes<Lanes>::V* out, int32_t count)
{
    using L = TLanes<Lanes>;
    using V = typename L::V;
    // The records are in fast-rate order with the odd sample newest: chain A, fed the even
    // samples, finds its history in x2 and y2, and chain B, fed the odd ones, in x1 and y1.
    V ca[N > 0 ? N : 1], cb[N > 0 ? N : 1], ax2[N > 0 ? N : 1], ay2[N > 0 ? N : 1], bx1[N > 0 ? N : 1],
        by1[N > 0 ? N : 1];
    for (int32_t k = 0; k < N; ++k)
    {
        ca[k] = L::Splat(coefficientsA[k]);
        cb[k] = L::Splat(coefficientsB[k]);
        ax2[k] = L::Get(lanes.chainA, k, &CSection::x2);
        ay2[k] = L::Get(lanes.chainA, k, &CSection::y2);
        bx1[k] = L::Get(lanes.chainB, k, &CSection::x1);
        by1[k] = L::Get(lanes.chainB, k, &CSection::y1);
    }
    const V g = L::Splat(gain);
    V delayed = L::Get(lanes.delayedB);
    // Output i lands on samples already read, so in and out may be the same buffer here.
    // Upsampling does not allow that: its out[1] would overwrite in[1] before it is read.
    for (int32_t i = 0; i < count; ++i)
    {
        V a = in[2 * i];
        for (int32_t k = 0; k < N; ++k)
        {
            const V t = FlushDenormal(ca[k] * (a - ay2[k]) + ax2[k]);
            ax2[k] = a;
            ay2[k] = t;
            a = t;
        }
        // The sum pairs this even sample with the odd one before it, so it comes before chain B
        // runs. On a cleared state with one section, the input 0, 1, 0, 0 gives 0 and then gain *
        // 0.7145.
        out[i] = FlushDenormal(g * (a + delayed));
        V b = in[2 * i + 1];
        for (int32_t k = 0; k < N; ++k)
        {
            const V t = FlushDenormal(cb[k] * (b - by1[k]) + bx1[k]);
            bx1[k] = b;
            by1[k] = t;
            b = t;
        }
        delayed = b;
    }
    for (int32_t k = 0; k < N; ++k)
    {
        L::Put(lanes.chainA, k, &CSection::x2, ax2[k]);
        L::Put(lanes.chainA, k, &CSection::y2, ay2[k]);
        L::Put(lanes.chainB, k, &CSection::x1, bx1[k]);
        L::Put(lanes.chainB, k, &CSection::y1, by1[k]);
    }
    L::Put(lanes.delayedB, delayed);
}

template <bool Up, int Lanes>
using TKernel = void (*)(const double*, const double*, double, const TBlockLanes<Lanes>&,
                         const typename TLanes<Lanes>::V*, typename TLanes<Lanes>::V*, int32_t);

// The kernel for a section count, null beyond the largest set.
template <bool Up, int Lanes>
TKernel<Up, Lanes> KernelFor(int32_t sections)
{
    // Turns the run-time count into a template argument, so the section loops have fixed lengths.
    // Zero is a valid count: upsampling then writes each sample twice, times the gain, and
    // downsampling adds neighbours.
    switch (sections)
    {
    case 0:
        return Up ? UpsampleKernel<Lanes, 0> : DownsampleKernel<Lanes, 0>;
    case 1:
        return Up ? UpsampleKernel<Lanes, 1> : DownsampleKernel<Lanes, 1>;
    case 2:
        return Up ? UpsampleKernel<Lanes, 2> : DownsampleKernel<Lanes, 2>;
    case 3:
        return Up ? UpsampleKernel<Lanes, 3> : DownsampleKernel<Lanes, 3>;
    case 4:
        return Up ? UpsampleKernel<Lanes, 4> : DownsampleKernel<Lanes, 4>;
    case 5:
        return Up ? UpsampleKernel<Lanes, 5> : DownsampleKernel<Lanes, 5>;
    case 6:
        return Up ? UpsampleKernel<Lanes, 6> : DownsampleKernel<Lanes, 6>;
    default:
        return nullptr;
    }
}

// The sections a channel's chain runs: as many as it has records for, at most the coefficients.
int32_t RunSectionsCount(const Core::Array<double>& coefficients, const Core::Array<CSection>& records)
{
    // The sizes can differ because SetType resizes the coefficients but not the records: with
    // records for 4, a change to 6 runs 4 sections and a change to 2 runs 2.
    return records.GetSize() < coefficients.GetSize() ? records.GetSize() : coefficients.GetSize();
}

// The block kernel for one channel's state, with its lanes; null when its two chains run different
// numbers of sections (the caller then steps sample by sample).
template <bool Up, class TState>
TKernel<Up, 1> MonoKernel(const Core::Array<double>& chainA, const Core::Array<double>& chainB, TState& state,
                          TBlockLanes<1>& lanes)
{
    const int32_t n = RunSectionsCount(chainA, state.chainA);
    if (n != RunSectionsCount(chainB, state.chainB))
        return nullptr;
    lanes = {{state.chainA.GetData()}, {state.chainB.GetData()}, {&state.delayedB}};
    return KernelFor<Up, 1>(n);
}

// The same for two channels side by side: every chain of both must run the same number of sections.
template <bool Up, class TState>
TKernel<Up, 2> PairKernel(const Core::Array<double>& chainA, const Core::Array<double>& chainB,
                          TState& stateA, TState& stateB, TBlockLanes<2>& lanes)
{
    const int32_t n = RunSectionsCount(chainA, stateA.chainA);
    if (n != RunSectionsCount(chainB, stateA.chainB) || n != RunSectionsCount(chainA, stateB.chainA) ||
        n != RunSectionsCount(chainB, stateB.chainB))
        return nullptr;
    lanes = {{stateA.chainA.GetData(), stateB.chainA.GetData()},
             {stateA.chainB.GetData(), stateB.chainB.GetData()},
             {&stateA.delayedB, &stateB.delayedB}};
    return KernelFor<Up, 2>(n);
}

}  // namespace

// Reads count samples and writes 2 * count. The filter state carries over from block to block, and
// an empty block leaves it untouched.
void HalfBandFilterProc<double>::UpsampleBlock(int32_t channel, const double* in, double* out, int32_t count)
{
    if (count <= 0)
        return;
    TBlockLanes<1> lanes;
    if (TKernel<true, 1> kernel = MonoKernel<true>(chainA, chainB, channelStates[channel], lanes))
        kernel(chainA.GetData(), chainB.GetData(), gain, lanes, in, out, count);
    else
        for (int32_t i = 0; i < count; ++i)
            Upsample(channel, in[i], out[2 * i], out[2 * i + 1]);
}

void HalfBandFilterProc<double>::UpsampleBlock(int32_t channelA, int32_t channelB, const DoublePair* in,
                                               DoublePair* out, int32_t count)
{
    if (count <= 0)
        return;
    TBlockLanes<2> lanes;
    if (TKernel<true, 2> kernel =
            PairKernel<true>(chainA, chainB, channelStates[channelA], channelStates[channelB], lanes))
    {
        kernel(chainA.GetData(), chainB.GetData(), gain, lanes, in, out, count);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        double a0, a1, b0, b1;
        UpsamplePair(channelA, in[i][0], a0, a1, channelB, in[i][1], b0, b1);
        out[2 * i] = DoublePair{a0, b0};
        out[2 * i + 1] = DoublePair{a1, b1};
    }
}

// Reads 2 * count samples, the even one of each pair first; starting a block at an odd fast sample
// would swap the chains' inputs.
void HalfBandFilterProc<double>::DownsampleBlock(int32_t channel, const double* in, double* out, int32_t count)
{
    if (count <= 0)
        return;
    TBlockLanes<1> lanes;
    if (TKernel<false, 1> kernel = MonoKernel<false>(chainA, chainB, channelStates[channel], lanes))
        kernel(chainA.GetData(), chainB.GetData(), gain, lanes, in, out, count);
    else
        for (int32_t i = 0; i < count; ++i)
            out[i] = Downsample(channel, in[2 * i], in[2 * i + 1]);
}

void HalfBandFilterProc<double>::DownsampleBlock(int32_t channelA, int32_t channelB, const DoublePair* in,
                                                 DoublePair* out, int32_t count)
{
    if (count <= 0)
        return;
    TBlockLanes<2> lanes;
    if (TKernel<false, 2> kernel =
            PairKernel<false>(chainA, chainB, channelStates[channelA], channelStates[channelB], lanes))
    {
        kernel(chainA.GetData(), chainB.GetData(), gain, lanes, in, out, count);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        double a, b;
        DownsamplePair(channelA, in[2 * i][0], in[2 * i + 1][0], a, channelB, in[2 * i][1], in[2 * i + 1][1],
                       b);
        out[i] = DoublePair{a, b};
    }
}

HalfBandFilterProc<double>::HalfBandFilterProc(int32_t channels, int32_t sections)
    : chainA(sections), chainB(sections), channelStates(channels)
{
    for (int32_t c = 0; c < channelStates.GetSize(); ++c)
    {
        channelStates[c].chainA.SetSize(sections);
        channelStates[c].chainB.SetSize(sections);
    }
}

// Picks the table row but keeps the channels' history and record counts. Zero means no sections
// only in the steep family; in the soft one it gives 4, like any other count outside 1 to
// kMaxCoefficients.
void HalfBandFilterProc<double>::SetType(int32_t count, bool steepFamily)
{
    steep = steepFamily;
    if (count == 0 && steepFamily)
    {
        chainA.SetSize(0);
        chainB.SetSize(0);
        return;
    }
    if (count < 1 || count > kMaxCoefficients)
        count = 4;
    const CCoefficientSet& set = (steepFamily ? kSteep : kSoft)[count - 1];
    chainA.SetSize(count);
    chainB.SetSize(count);
    for (int32_t i = 0; i < count; ++i)
    {
        chainA[i] = set.a[i];
        chainB[i] = set.b[i];
    }
}

// Keeps the family chosen last and resizes the records along with the coefficients. Resizing can
// move the storage that a kernel points into, so it must not happen while a block is processed.
// Surviving history is not cleared here; that takes Reset.
void HalfBandFilterProc<double>::Configure(int32_t count, int32_t channels)
{
    channelStates.SetSize(channels);
    channelStates.Trim();
    chainA.SetSize(count);
    chainA.Trim();
    chainB.SetSize(count);
    chainB.Trim();
    SetType(count, steep);
    for (int32_t c = 0; c < channelStates.GetSize(); ++c)
    {
        CChannelState& state = channelStates[c];
        state.chainA.SetSize(count);
        state.chainA.Trim();
        state.chainB.SetSize(count);
        state.chainB.Trim();
    }
}

// Clears the signal history only; coefficients, family and gain stay.
void HalfBandFilterProc<double>::Reset()
{
    for (int32_t c = 0; c < channelStates.GetSize(); ++c)
    {
        ZeroSections(channelStates[c].chainA);
        ZeroSections(channelStates[c].chainB);
        channelStates[c].delayedB = 0;
    }
}

Resampler2xStage::Resampler2xStage(int32_t channelsCount, int32_t sections)
    : up(channelsCount, sections), down(channelsCount, sections), channels(channelsCount)
{
    // Once a constant input of 1 has settled, both chains put out 1 and each upsampled value comes
    // from one of them, so a gain of 1 keeps the level. A downsampled value adds both chains and
    // would be 2 at that gain.
    up.gain = 1.0;
}

void Resampler2xStage::Configure(int32_t count, int32_t channelsCount)
{
    up.Configure(count, channelsCount);
    down.Configure(count, channelsCount);
    channels = channelsCount;
}

void Resampler2xStage::Reset()
{
    up.Reset();
    down.Reset();
}

}  // namespace Algorithm
}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
