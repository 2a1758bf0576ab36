#pragma once
// Cascades of second-order sections with an optional first-order section. The coefficients are shared by
// all channels; every channel keeps its own state. The last second-order section and the first-order
// section can be cross-faded in, which is how designers realise fractional orders.

#include <cstdint>
#include <type_traits>

#include "dsp/Array.h"
#include "dsp/DoublePair.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{
namespace Algorithm
{

// y = b0 x + b1 x1 + b2 x2 + c1 y1 + c2 y2: c1 and c2 are the negated normalised feedback terms.
struct CBiquadCoefficients
{
    double b0 = 0;
    double b1 = 0;
    double b2 = 0;
    double c1 = 0;
    double c2 = 0;
};

struct CBiquadSectionState
{
    double x1 = 0;
    double x2 = 0;
    double y1 = 0;
    double y2 = 0;
};

// The state of one channel of a cascade.
class CBiquadCascadeState
{
public:
    // Sizes the section states for the order (order / 2 sections, no spare storage), stores the order and
    // starts every state from zero.
    void SetOrder(int32_t order);
    // Zeroes every section state and the first-order state; the sizes stay.
    void Clear();

    Core::Array<CBiquadSectionState> sections;
    double x1 = 0;
    double y1 = 0;
    // 2 x sections, plus 1 when the first-order section is in use.
    int32_t order = 0;
};

template <class T>
class BiquadFiltersCascadeProc;

template <>
class BiquadFiltersCascadeProc<double>
{
public:
    // order / 2 zeroed sections, a zero first-order section and both mixes 0.
    explicit BiquadFiltersCascadeProc(int32_t order);
    virtual ~BiquadFiltersCascadeProc();

    // Sizes the sections for the order without spare storage; odd flag, mixes and pi over order stay.
    void SetOrder(int32_t order);

    // Filters one sample of one channel in place. Sections that the state has no storage for are not run.
    void ProcessSample(CBiquadCascadeState& state, double& sample) const;
    // The same for two channels at once, with the same results: their sections run side by side, so that
    // the processor overlaps the two chains of dependent operations.
    void ProcessSamplePair(CBiquadCascadeState& stateA, double& sampleA, CBiquadCascadeState& stateB,
                           double& sampleB) const;
    // ProcessSample on `count` samples of one channel in turn, with the same results. The unfaded sections
    // run over the whole block one after the other, a few of them at once a sample apart, so that the
    // processor overlaps their recursions instead of waiting on one section after the other.
    void ProcessBlock(CBiquadCascadeState& state, double* samples, int32_t count) const;
    // The same for two channels whose samples are paired in one vector each, both channels in the lanes.
    void ProcessBlockPair(CBiquadCascadeState& stateA, CBiquadCascadeState& stateB, DoublePair* samples,
                          int32_t count) const;
    // True when processing leaves every sample as it is: no section and no first-order section.
    bool IsIdentity() const { return sections.GetSize() == 0 && firstOrderMix == 0; }

    Core::Array<CBiquadCoefficients> sections;
    // First-order section: y = b0 x + b1 x[n-1] + c1 y[n-1].
    double b0 = 0;
    double b1 = 0;
    double c1 = 0;
    bool odd = false;
    // 0: the last second-order section runs like the others; otherwise it is cross-faded with this amount.
    double lastSectionMix = 0;
    // 0: the first-order section is skipped; otherwise it is cross-faded with this amount.
    double firstOrderMix = 0;
    // Designers overwrite it with pi over the (possibly fractional) order they design for.
    double piOverOrder = 0;

private:
    int32_t ActiveSections(const CBiquadCascadeState& state) const;
    // The sections that run unfaded.
    int32_t PlainSections(int32_t active) const;
    // Runs the unfaded sections from `from` on, the faded last section and the first-order section.
    double FinishSample(CBiquadCascadeState& state, double x, int32_t from) const;
    // FinishSample's faded and first-order sections over a block, for channels whose unfaded sections
    // have all run; the channels' states go in `states` (one or two).
    template <int Lanes>
    void FinishBlock(CBiquadCascadeState* const* states, int32_t faded, typename std::conditional_t<Lanes == 1, double, DoublePair>* x,
                     int32_t count) const;
};

template <class T>
class ButterworthFilterProc;

// A cascade together with the states of all its channels.
template <>
class ButterworthFilterProc<double> : public BiquadFiltersCascadeProc<double>
{
public:
    ButterworthFilterProc(int32_t channels, int32_t order);
    ~ButterworthFilterProc() override;

    // The prepare step of the owners: one state per processed channel, the cascade trimmed to the largest
    // order, every state sized for the sections and cleared.
    void Prepare(int32_t channels, int32_t maxOrder);
    // Every channel state back to zero.
    void Reset();
    // After a design changed the section count or the odd flag: sizes every channel state for it, zeroing
    // the sections that become active and, when the first-order section grows in, its state.
    void UpdateChannelStates();

    Core::Array<CBiquadCascadeState> channelStates;
};

}  // namespace Algorithm
}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
