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

int32_t SectionsFor(int32_t order) { return order > 0 ? order / 2 : 0; }

inline double RunSection(const CBiquadCoefficients& c, CBiquadSectionState& s, double x)
{
    const double y = FlushDenormal(c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 + c.c1 * s.y1 + c.c2 * s.y2);
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

}  // namespace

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

BiquadFiltersCascadeProc<double>::BiquadFiltersCascadeProc(int32_t order)
    : sections(SectionsFor(order)), odd(order % 2 != 0), piOverOrder(order > 0 ? std::numbers::pi / order : 0)
{
}

BiquadFiltersCascadeProc<double>::~BiquadFiltersCascadeProc() = default;

void BiquadFiltersCascadeProc<double>::SetOrder(int32_t order)
{
    sections.SetSize(SectionsFor(order));
    sections.Trim();
}

int32_t BiquadFiltersCascadeProc<double>::ActiveSections(const CBiquadCascadeState& state) const
{
    const int32_t n = sections.GetSize();
    return state.sections.GetSize() < n ? state.sections.GetSize() : n;
}

int32_t BiquadFiltersCascadeProc<double>::PlainSections(int32_t active) const
{
    return (lastSectionMix != 0 && active > 0) ? active - 1 : active;
}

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
        const double y = RunSection(coefficients[n - 1], states[n - 1], lastSectionMix * c);
        x = (1 - lastSectionMix) * c + y;
    }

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

void ButterworthFilterProc<double>::UpdateChannelStates()
{
    const int32_t n = sections.GetSize();
    const int32_t newOrder = 2 * n + (odd ? 1 : 0);
    for (int32_t c = 0; c < channelStates.GetSize(); ++c)
    {
        CBiquadCascadeState& state = channelStates[c];
        const int32_t before = state.sections.GetSize();
        state.sections.SetSize(n);
        for (int32_t i = before; i < n; ++i)
            state.sections[i] = CBiquadSectionState();
        if (odd && newOrder > state.order)
            state.x1 = state.y1 = 0;
        state.order = newOrder;
    }
}

}  // namespace Algorithm
}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
