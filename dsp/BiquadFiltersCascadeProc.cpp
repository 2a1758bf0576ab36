/*
 * Filters samples in place through a chain of second-order recursive sections, then an optional
 * blended last section and an optional first-order stage. The coefficients belong to the processor
 * and are shared by its channels, while each channel's memory sits in its own CBiquadCascadeState,
 * so one processor can serve many channels. The same arithmetic exists per sample (FinishSample)
 * and per block (RunSections, then FinishBlock), for one channel or two side by side; a change to
 * one form must be made in the others. ButterworthFilterProc owns the channel states and keeps
 * their sizes in step with the sections.
 */
#include "dsp/BiquadFiltersCascadeProc.h"

#include <numbers>

#include "dsp/Denormals.h"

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

// Order 5 gives 2 sections, the odd degree being left to the first-order stage; zero or negative
// orders give none.
int32_t SectionsFor(int32_t order) { return order > 0 ? order / 2 : 0; }

// Keeps past inputs and outputs separately. The feedback terms are added, so c1 and c2 must
// already carry their sign.
inline double RunSection(const CBiquadCoefficients& c, CBiquadSectionState& s, double x)
{
    // The flushed value is both returned and fed back. Without the flush a decaying tail could
    // linger in denormal numbers, which many processors handle slowly.
    const double y = FlushDenormal(c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 + c.c1 * s.y1 + c.c2 * s.y2);
    // The older value has to be moved on before the newer one replaces it.
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

// Sections first .. first + G - 1 over a block, in place. Section g runs g samples behind the first one:
// it takes each sample in the iteration after the section before it wrote it, so every section sees its
// inputs in order and computes what RunSection computes, while G recursions are in flight at once.
template <int Lanes, int G>
void RunSectionGroup(const CBiquadCoefficients* coefficients, CBiquadSectionState* const* states, int32_t first,
                     typename TLanes<Lanes>::V* x, int32_t count)
{
    using L = TLanes<Lanes>;
    using V = typename L::V;
    // Coefficients and memory are held in locals for the whole block and the memory is written
    // back at the end, so nothing else may use these states meanwhile.
    V b0[G], b1[G], b2[G], c1[G], c2[G], x1[G], x2[G], y1[G], y2[G];
    for (int32_t g = 0; g < G; ++g)
    {
        const CBiquadCoefficients& c = coefficients[first + g];
        b0[g] = L::Splat(c.b0);
        b1[g] = L::Splat(c.b1);
        b2[g] = L::Splat(c.b2);
        c1[g] = L::Splat(c.c1);
        c2[g] = L::Splat(c.c2);
        x1[g] = L::Get(states, first + g, &CBiquadSectionState::x1);
        x2[g] = L::Get(states, first + g, &CBiquadSectionState::x2);
        y1[g] = L::Get(states, first + g, &CBiquadSectionState::y1);
        y2[g] = L::Get(states, first + g, &CBiquadSectionState::y2);
    }
    // Applies section g to sample j and leaves the result in x[j], where section g + 1 picks it up
    // one iteration later.
    auto run = [&](int32_t g, int32_t j) {
        const V in = x[j];
        const V y = FlushDenormal(b0[g] * in + b1[g] * x1[g] + b2[g] * x2[g] + c1[g] * y1[g] + c2[g] * y2[g]);
        x2[g] = x1[g];
        x1[g] = in;
        y2[g] = y1[g];
        y1[g] = y;
        x[j] = y;
    };
    // At the block's edges some sections would fall on samples outside it; those are passed over.
    auto runEdge = [&](int32_t i) {
        for (int32_t g = 0; g < G; ++g)
            if (i - g >= 0 && i - g < count)
                run(g, i - g);
    };
    // Three phases: the sections join one by one, all run, then the late ones finish. With G = 4
    // and 8 samples, i runs 0-2, 3-7 and 8-10; at i = 3, sections 0 to 3 work on samples 3, 2, 1
    // and 0. A block shorter than G - 1 goes straight from the first phase to the last, and an
    // empty one changes no memory.
    int32_t i = 0;
    for (; i < G - 1 && i < count; ++i)
        runEdge(i);
    for (; i < count; ++i)
        for (int32_t g = 0; g < G; ++g)
            run(g, i - g);
    for (; i < count + G - 1; ++i)
        runEdge(i);
    // By now each section has consumed the whole block, so the memory is what running the sections
    // one after another would leave.
    for (int32_t g = 0; g < G; ++g)
    {
        L::Put(states, first + g, &CBiquadSectionState::x1, x1[g]);
        L::Put(states, first + g, &CBiquadSectionState::x2, x2[g]);
        L::Put(states, first + g, &CBiquadSectionState::y1, y1[g]);
        L::Put(states, first + g, &CBiquadSectionState::y2, y2[g]);
    }
}

// Sections 0 .. sections - 1 over a block, four at a time.
template <int Lanes>
void RunSections(const CBiquadCoefficients* coefficients, CBiquadSectionState* const* states, int32_t sections,
                 typename TLanes<Lanes>::V* x, int32_t count)
{
    constexpr int32_t kGroup = 4;
    int32_t k = 0;
    for (; k + kGroup <= sections; k += kGroup)
        RunSectionGroup<Lanes, kGroup>(coefficients, states, k, x, count);
    // The group size is a template argument, so each remainder needs its own case: 7 sections run
    // as 4 + 3, and 9 as 4 + 4 + 1.
    switch (sections - k)
    {
    case 3:
        RunSectionGroup<Lanes, 3>(coefficients, states, k, x, count);
        break;
    case 2:
        RunSectionGroup<Lanes, 2>(coefficients, states, k, x, count);
        break;
    case 1:
        RunSectionGroup<Lanes, 1>(coefficients, states, k, x, count);
        break;
    default:
        break;
    }
}

}  // namespace

// Also wipes the memory, so it suits preparation rather than a change while sound is running;
// UpdateChannelStates handles that.
void CBiquadCascadeState::SetOrder(int32_t newOrder)
{
    sections.SetSize(SectionsFor(newOrder));
    sections.Trim();
    order = newOrder;
    Clear();
}

void CBiquadCascadeState::Clear()
{
    for (int32_t i = 0; i < sections.GetSize(); ++i)
        sections[i] = CBiquadSectionState();
    x1 = y1 = 0;
}

// The check on order avoids dividing by zero when the cascade is empty.
BiquadFiltersCascadeProc<double>::BiquadFiltersCascadeProc(int32_t order)
    : sections(SectionsFor(order)), odd(order % 2 != 0), piOverOrder(order > 0 ? std::numbers::pi / order : 0)
{
}

BiquadFiltersCascadeProc<double>::~BiquadFiltersCascadeProc() = default;

// Changes only the number of sections; odd and piOverOrder keep their values, and channel states
// have to be resized separately.
void BiquadFiltersCascadeProc<double>::SetOrder(int32_t order)
{
    sections.SetSize(SectionsFor(order));
    sections.Trim();
}

// Takes the smaller count, so a state not yet resized to match the coefficients is never indexed
// past its end.
int32_t BiquadFiltersCascadeProc<double>::ActiveSections(const CBiquadCascadeState& state) const
{
    const int32_t n = sections.GetSize();
    return state.sections.GetSize() < n ? state.sections.GetSize() : n;
}

// Counts the sections run at full strength. A lastSectionMix of 0 means no blending, so the last
// section is fully in rather than out: 3 active sections give 3 plain ones at 0, but 2 at 0.4.
// firstOrderMix differs, as 0 there skips its stage.
int32_t BiquadFiltersCascadeProc<double>::PlainSections(int32_t active) const
{
    return (lastSectionMix != 0 && active > 0) ? active - 1 : active;
}

// Completes one sample from section from onwards; the caller must already have run the earlier
// ones on x.
double BiquadFiltersCascadeProc<double>::FinishSample(CBiquadCascadeState& state, double x, int32_t from) const
{
    const int32_t n = ActiveSections(state);
    const int32_t plain = PlainSections(n);
    const CBiquadCoefficients* coefficients = sections.GetData();
    CBiquadSectionState* states = state.sections.GetData();
    for (int32_t i = from; i < plain; ++i)
        x = RunSection(coefficients[i], states[i], x);

    if (plain < n)
    {
        // The faded section keeps m x c, not c, as its newest input.
        const double c = x;
        // The section filters only its share of the signal and the rest passes by: a mix of 0.25
        // gives 0.75 x c plus the response to 0.25 x c. Scaling the input rather than the output
        // sends changes of the mix through the section's own recursion.
        const double y = RunSection(coefficients[n - 1], states[n - 1], lastSectionMix * c);
        x = (1 - lastSectionMix) * c + y;
    }

    // When the mix is 0 the stage is skipped and its memory stays frozen.
    if (firstOrderMix != 0)
    {
        const double r = x;
        const double u = firstOrderMix * r;
        const double y = FlushDenormal(b0 * u + b1 * state.x1 + c1 * state.y1);
        state.x1 = u;
        state.y1 = y;
        x = (1 - firstOrderMix) * r + y;
    }
    return x;
}

void BiquadFiltersCascadeProc<double>::ProcessSample(CBiquadCascadeState& state, double& sample) const
{
    sample = FinishSample(state, sample, 0);
}

// Alternates the channels over the sections both have, two independent recursions that the
// processor can overlap. With 3 plain sections in A and 2 in B, two are shared and FinishSample
// runs A's third.
void BiquadFiltersCascadeProc<double>::ProcessSamplePair(CBiquadCascadeState& stateA, double& sampleA,
                                                         CBiquadCascadeState& stateB, double& sampleB) const
{
    const int32_t plainA = PlainSections(ActiveSections(stateA));
    const int32_t plainB = PlainSections(ActiveSections(stateB));
    const int32_t shared = plainA < plainB ? plainA : plainB;
    const CBiquadCoefficients* coefficients = sections.GetData();
    CBiquadSectionState* statesA = stateA.sections.GetData();
    CBiquadSectionState* statesB = stateB.sections.GetData();
    double a = sampleA, b = sampleB;
    for (int32_t i = 0; i < shared; ++i)
    {
        a = RunSection(coefficients[i], statesA[i], a);
        b = RunSection(coefficients[i], statesB[i], b);
    }
    sampleA = FinishSample(stateA, a, shared);
    sampleB = FinishSample(stateB, b, shared);
}

// Block form of what FinishSample does after the plain sections. faded is the index of the blended
// section, or -1 for none; with two lanes that one index serves both channels, so their section
// counts must agree.
template <int Lanes>
void BiquadFiltersCascadeProc<double>::FinishBlock(CBiquadCascadeState* const* states, int32_t faded,
                                                   std::conditional_t<Lanes == 1, double, DoublePair>* x,
                                                   int32_t count) const
{
    using L = TLanes<Lanes>;
    using V = typename L::V;
    CBiquadSectionState* sectionStates[Lanes];
    V fx1 = L::Splat(0), fy1 = L::Splat(0);
    for (int32_t l = 0; l < Lanes; ++l)
    {
        sectionStates[l] = states[l]->sections.GetData();
        // With one lane the value is a plain double and cannot be indexed, so the two cases need
        // separate code.
        if constexpr (Lanes == 1)
        {
            fx1 = states[0]->x1;
            fy1 = states[0]->y1;
        }
        else
        {
            fx1[l] = states[l]->x1;
            fy1[l] = states[l]->y1;
        }
    }
    const bool fade = faded >= 0;
    // Without a blended section the index is -1 and the list may be empty, so neither the
    // coefficients nor the states are touched.
    const int32_t k = fade ? faded : 0;
    const CBiquadCoefficients c = fade ? sections[k] : CBiquadCoefficients();
    const V b0s = L::Splat(c.b0), b1s = L::Splat(c.b1), b2s = L::Splat(c.b2), c1s = L::Splat(c.c1),
            c2s = L::Splat(c.c2);
    V x1 = L::Splat(0), x2 = L::Splat(0), y1 = L::Splat(0), y2 = L::Splat(0);
    if (fade)
    {
        x1 = L::Get(sectionStates, k, &CBiquadSectionState::x1);
        x2 = L::Get(sectionStates, k, &CBiquadSectionState::x2);
        y1 = L::Get(sectionStates, k, &CBiquadSectionState::y1);
        y2 = L::Get(sectionStates, k, &CBiquadSectionState::y2);
    }
    const V mix = L::Splat(lastSectionMix), keep = L::Splat(1 - lastSectionMix);
    const bool first = firstOrderMix != 0;
    const V fmix = L::Splat(firstOrderMix), fkeep = L::Splat(1 - firstOrderMix);
    const V fb0 = L::Splat(b0), fb1 = L::Splat(b1), fc1 = L::Splat(c1);
    for (int32_t i = 0; i < count; ++i)
    {
        V v = x[i];
        if (fade)
        {
            // The memory receives the scaled input, as in FinishSample, so switching between
            // sample and block processing leaves it consistent.
            const V in = mix * v;
            const V y = FlushDenormal(b0s * in + b1s * x1 + b2s * x2 + c1s * y1 + c2s * y2);
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = y;
            v = keep * v + y;
        }
        if (first)
        {
            const V u = fmix * v;
            const V y = FlushDenormal(fb0 * u + fb1 * fx1 + fc1 * fy1);
            fx1 = u;
            fy1 = y;
            v = fkeep * v + y;
        }
        x[i] = v;
    }
    if (fade)
    {
        L::Put(sectionStates, k, &CBiquadSectionState::x1, x1);
        L::Put(sectionStates, k, &CBiquadSectionState::x2, x2);
        L::Put(sectionStates, k, &CBiquadSectionState::y1, y1);
        L::Put(sectionStates, k, &CBiquadSectionState::y2, y2);
    }
    // Written back only when the stage ran.
    if (first)
        for (int32_t l = 0; l < Lanes; ++l)
        {
            if constexpr (Lanes == 1)
            {
                states[0]->x1 = fx1;
                states[0]->y1 = fy1;
            }
            else
            {
                states[l]->x1 = fx1[l];
                states[l]->y1 = fy1[l];
            }
        }
}

void BiquadFiltersCascadeProc<double>::ProcessBlock(CBiquadCascadeState& state, double* samples, int32_t count) const
{
    const int32_t n = ActiveSections(state);
    const int32_t plain = PlainSections(n);
    CBiquadSectionState* const states[1] = {state.sections.GetData()};
    // The plain sections may finish the whole block before the later stages start, because each
    // stage depends only on its own memory and on the samples before it.
    RunSections<1>(sections.GetData(), states, plain, samples, count);
    if (plain == n && firstOrderMix == 0)
        return;
    CBiquadCascadeState* const cascadeStates[1] = {&state};
    FinishBlock<1>(cascadeStates, plain < n ? n - 1 : -1, samples, count);
}

void BiquadFiltersCascadeProc<double>::ProcessBlockPair(CBiquadCascadeState& stateA, CBiquadCascadeState& stateB,
                                                        DoublePair* samples, int32_t count) const
{
    const int32_t nA = ActiveSections(stateA), nB = ActiveSections(stateB);
    const int32_t plainA = PlainSections(nA), plainB = PlainSections(nB);
    const int32_t shared = plainA < plainB ? plainA : plainB;
    CBiquadSectionState* const states[2] = {stateA.sections.GetData(), stateB.sections.GetData()};
    RunSections<2>(sections.GetData(), states, shared, samples, count);
    // Nothing remains once both channels have run the same number of sections with no blending and
    // no first-order stage.
    if (plainA == nA && plainB == nB && plainA == shared && plainB == shared && firstOrderMix == 0)
        return;
    // Equal layouts can finish in two lanes. If A has 4 sections and B has 3, they cannot: the
    // loop below then runs A's fourth from index 3.
    if (nA == nB && plainA == shared && plainB == shared)
    {
        CBiquadCascadeState* const cascadeStates[2] = {&stateA, &stateB};
        FinishBlock<2>(cascadeStates, shared < nA ? nA - 1 : -1, samples, count);
        return;
    }
    // The rest lane by lane: the sections one channel has beyond the other, the faded and first-order ones.
    for (int32_t i = 0; i < count; ++i)
    {
        samples[i][0] = FinishSample(stateA, samples[i][0], shared);
        samples[i][1] = FinishSample(stateB, samples[i][1], shared);
    }
}

ButterworthFilterProc<double>::ButterworthFilterProc(int32_t channels, int32_t order)
    : BiquadFiltersCascadeProc<double>(order), channelStates(channels > 0 ? channels : 0)
{
    for (int32_t c = 0; c < channelStates.GetSize(); ++c)
        channelStates[c].SetOrder(order);
}

ButterworthFilterProc<double>::~ButterworthFilterProc() = default;

void ButterworthFilterProc<double>::Prepare(int32_t channels, int32_t maxOrder)
{
    channelStates.SetSize(channels);
    channelStates.Trim();
    // Sections first, because the states are sized from them: 4 sections with odd set give order
    // 9, which SectionsFor turns back into 4.
    SetOrder(maxOrder);
    const int32_t stateOrder = 2 * sections.GetSize() + (odd ? 1 : 0);
    for (int32_t c = 0; c < channelStates.GetSize(); ++c)
        channelStates[c].SetOrder(stateOrder);
}

void ButterworthFilterProc<double>::Reset()
{
    for (int32_t c = 0; c < channelStates.GetSize(); ++c)
        channelStates[c].Clear();
}

// Follows a changed section count without silencing the channels: memory already in use is not
// cleared, unlike in Prepare. Until it is called, ActiveSections holds processing to the smaller
// count.
void ButterworthFilterProc<double>::UpdateChannelStates()
{
    const int32_t n = sections.GetSize();
    const int32_t newOrder = 2 * n + (odd ? 1 : 0);
    for (int32_t c = 0; c < channelStates.GetSize(); ++c)
    {
        CBiquadCascadeState& state = channelStates[c];
        const int32_t before = state.sections.GetSize();
        state.sections.SetSize(n);
        // Only added sections start from zero: going from 2 to 3 clears section 2 alone.
        for (int32_t i = before; i < n; ++i)
            state.sections[i] = CBiquadSectionState();
        // The first-order memory restarts when an odd order is above the previous one, as from 4
        // to 5, and is kept when the order falls or stays the same.
        if (odd && newOrder > state.order)
            state.x1 = state.y1 = 0;
        state.order = newOrder;
    }
}

}  // namespace Algorithm
}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
