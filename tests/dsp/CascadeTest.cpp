/*
 * Checks the per-sample and block paths of a biquad cascade against impulse responses worked out
 * by hand and against each other. Coefficients live in the cascade and histories in separate
 * states, so one cascade can drive several channels, and a state's own section count decides how
 * many sections run for it. Small results are flushed to zero on the way into the state, so the
 * flush rule is pinned first and the recursions later rely on it. The block and pair runs must
 * then reproduce the single-sample path, which serves as the reference, down to the last bit.
 */
#include "dsp/BiquadFiltersCascadeProc.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/Denormals.h"
#include "tests/support/BitPattern.h"

using namespace Tarsk::Audio::DSP;
using namespace Tarsk::Audio::DSP::Algorithm;
using TarskTest::BitsOf;

namespace
{

// ProcessSample overwrites its argument, so the sample is taken by value and the result returned,
// leaving the caller's variable untouched. Each call advances the state by one sample, which makes
// the order of calls part of every expected value.
double Filter(const BiquadFiltersCascadeProc<double>& cascade, CBiquadCascadeState& state, double x)
{
    cascade.ProcessSample(state, x);
    return x;
}

CBiquadCascadeState StateFor(const BiquadFiltersCascadeProc<double>& cascade)
{
    CBiquadCascadeState state;
    // The order 2n + 1 gives the state n sections: a cascade with two sections asks for order 5.
    // Without this call the state has no sections and the cascade's sections would not run for it.
    state.SetOrder(2 * cascade.sections.GetSize() + 1);
    return state;
}

}  // namespace

// The threshold lies above the denormal range: 2^-1021 is about 4.45e-308 while the smallest
// normal double is about 2.2e-308. So 3e-308 is a normal number and still becomes zero, whereas
// 5e-308 is kept. The last two table entries pin the edge itself: exactly 2^-1021 stays and the
// next double below it goes.
TEST(FlushRule, DoublesBelowTwoToTheMinus1021BecomeZero)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double in;
        double out;
    } cases[] = {{3e-308, 0},       {-3e-308, 0},   {5e-308, 5e-308}, {-5e-308, -5e-308},
                 {4.9e-324, 0},     {-0.0, 0},      {1.0, 1.0},       {inf, inf},
                 {-inf, -inf},      {std::ldexp(1.0, -1021), std::ldexp(1.0, -1021)},
                 {std::nextafter(std::ldexp(1.0, -1021), 0.0), 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        const double flushed = FlushDenormal(c.in);
        EXPECT_EQ(c.out, flushed);
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign needs its own check. Inputs such as
        // -3e-308 and -0.0 must come out as positive zero.
        EXPECT_EQ(std::signbit(c.out), std::signbit(flushed));
    }
    // NaN compares unequal to itself and so cannot sit in the table. It must pass through the
    // flush and not be turned into zero.
    EXPECT_TRUE(std::isnan(FlushDenormal(std::numeric_limits<double>::quiet_NaN())));
}

TEST(FlushRule, FloatOutputsWriteZerosAndDenormalsAsPositiveZero)
{
    const double subnormalFloat = std::numeric_limits<float>::denorm_min();
    // These inputs reach zero by different ways: 1e-40 is a denormal as a float, while 5e-308
    // survives the double flush and is far too small for a float.
    for (double in : {0.0, -0.0, subnormalFloat, -subnormalFloat, 1e-40, 5e-308})
    {
        SCOPED_TRACE(in);
        const float out = ToOutputSample(in);
        EXPECT_EQ(0.0f, out);
        EXPECT_FALSE(std::signbit(out));
    }
    EXPECT_EQ(0.5f, ToOutputSample(0.5));
    // The smallest normal float is the first magnitude that has to survive, here with its negative
    // sign.
    EXPECT_EQ(-std::numeric_limits<float>::min(), ToOutputSample(-double(std::numeric_limits<float>::min())));
    EXPECT_TRUE(std::isinf(ToOutputSample(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(ToOutputSample(std::numeric_limits<double>::quiet_NaN())));
}

TEST(BiquadCascade, ConstructionAndSetOrder)
{
    // Order 7 splits into three second-order sections and one first-order stage, which the odd
    // flag records. Both mixes start at 0.
    BiquadFiltersCascadeProc<double> cascade(7);
    EXPECT_EQ(3, cascade.sections.GetSize());
    EXPECT_TRUE(cascade.odd);
    EXPECT_DOUBLE_EQ(std::numbers::pi / 7, cascade.piOverOrder);
    EXPECT_EQ(0, cascade.lastSectionMix);
    EXPECT_EQ(0, cascade.firstOrderMix);
    EXPECT_EQ(0, cascade.sections[2].b0);

    cascade.SetOrder(4);
    EXPECT_EQ(2, cascade.sections.GetSize());
    // Three sections were held before, so a capacity of 2 means that the storage shrinks to the
    // exact size instead of keeping the larger block.
    EXPECT_EQ(2, cascade.sections.GetCapacity());
    EXPECT_TRUE(cascade.odd);  // SetOrder leaves the flag to the designers
    // Cleared by hand before an odd order is set: if SetOrder derived the flag, order 9 would turn
    // it on again.
    cascade.odd = false;
    cascade.SetOrder(9);
    EXPECT_EQ(4, cascade.sections.GetSize());
    EXPECT_FALSE(cascade.odd);
}

TEST(BiquadCascade, WithoutActiveStagesTheCascadeIsTheIdentity)
{
    BiquadFiltersCascadeProc<double> empty(0);
    BiquadFiltersCascadeProc<double> mixedButEmpty(0);
    mixedButEmpty.lastSectionMix = 0.5;  // the mixed step needs at least one section
    BiquadFiltersCascadeProc<double> sectionsWithNoState(4);
    // A gain of 2 would show in the output if the section ran. The default state below has no
    // sections, so the coefficient is never applied.
    sectionsWithNoState.sections[0].b0 = 2;
    CBiquadCascadeState state;
    for (const BiquadFiltersCascadeProc<double>* cascade : {&empty, &mixedButEmpty, &sectionsWithNoState})
        for (double x : {0.0, 1.0, -0.25, 1e300, 3e-308})
            EXPECT_EQ(x, Filter(*cascade, state, x));
}

// With lastSectionMix at 0 the last section is not faded out but runs in full like the others.
// Traced for n = 2: the first section gives 1, 0.5, 0.25, and the second gives 1, 0.5 + 0.5 = 1,
// 0.25 + 0.5 = 0.75, which is 3 / 4.
TEST(BiquadCascade, SectionsRunInSeries)
{
    // y = x + 0.5 y1 twice: the impulse response of the product is (n + 1) / 2^n.
    BiquadFiltersCascadeProc<double> cascade(4);
    for (int32_t i = 0; i < 2; ++i)
    {
        cascade.sections[i].b0 = 1;
        cascade.sections[i].c1 = 0.5;
    }
    CBiquadCascadeState state = StateFor(cascade);
    for (int32_t n = 0; n < 10; ++n)
        EXPECT_DOUBLE_EQ((n + 1) / std::ldexp(1.0, n), Filter(cascade, state, n == 0 ? 1.0 : 0.0)) << n;
}

TEST(BiquadCascade, AllFiveTermsAreAdded)
{
    BiquadFiltersCascadeProc<double> cascade(2);
    // The initializer order is b0, b1, b2, c1, c2. The feedback terms c1 and c2 are added, not
    // subtracted, so a design with the usual denominator signs has to negate them.
    cascade.sections[0] = {1, 2, 3, 0.5, 0.25};
    CBiquadCascadeState state = StateFor(cascade);
    // x: 1, 0, 0 -> y0 = 1; y1 = 2 + 0.5 = 2.5; y2 = 3 + 1.25 + 0.25 = 4.5.
    EXPECT_DOUBLE_EQ(1, Filter(cascade, state, 1));
    EXPECT_DOUBLE_EQ(2.5, Filter(cascade, state, 0));
    EXPECT_DOUBLE_EQ(4.5, Filter(cascade, state, 0));
    // Index 1 is the newest value and index 2 the one before it. After the inputs 1, 0, 0 the
    // input history is already empty, while the outputs 4.5 and 2.5 remain.
    EXPECT_DOUBLE_EQ(0, state.sections[0].x1);
    EXPECT_DOUBLE_EQ(0, state.sections[0].x2);
    EXPECT_DOUBLE_EQ(4.5, state.sections[0].y1);
    EXPECT_DOUBLE_EQ(2.5, state.sections[0].y2);
}

// For a nonzero mix m the last section gets u = m x c, where c is the output of the sections
// before it, and the result is (1 - m) x c + y. The fade is therefore applied ahead of the
// section's history, not to its output.
TEST(BiquadCascade, MixedLastSectionIsFedAndStoresTheScaledInput)
{
    BiquadFiltersCascadeProc<double> cascade(4);
    cascade.sections[0].b0 = 2;                  // plain section
    cascade.sections[1] = {1, 0, 0, 0.5, 0};     // y = u + 0.5 y1
    cascade.lastSectionMix = 0.25;
    CBiquadCascadeState state = StateFor(cascade);

    // c = 2 x 4 = 8; u = 2; y = 2; out = 0.75 x 8 + 2 = 8.
    EXPECT_DOUBLE_EQ(8, Filter(cascade, state, 4));
    // The history holds the scaled 2, not the 8 that arrived. Any other path that runs this
    // section has to store the same value or the states drift apart.
    EXPECT_DOUBLE_EQ(2, state.sections[1].x1);
    // c = 0; u = 0; y = 0.5 x 2 = 1; out = 1.
    EXPECT_DOUBLE_EQ(1, Filter(cascade, state, 0));

    cascade.lastSectionMix = 1;  // the last section fully applied
    // The used state still holds y1 = 1 in the last section, which would add 0.5 and give 8.5.
    CBiquadCascadeState fresh = StateFor(cascade);
    EXPECT_DOUBLE_EQ(8, Filter(cascade, fresh, 4));
    EXPECT_DOUBLE_EQ(8, fresh.sections[1].x1);
}

// The odd flag plays no part while samples are processed: the cascade has order 0 and the flag is
// false, yet the stage runs because firstOrderMix is nonzero. Its history sits directly in the
// state, so no SetOrder call is needed. The fade follows the same formula as the last section's.
TEST(BiquadCascade, FirstOrderSectionRunsWheneverItsMixIsSet)
{
    BiquadFiltersCascadeProc<double> cascade(0);
    ASSERT_FALSE(cascade.odd);
    cascade.b0 = 0.5;
    cascade.b1 = 0.25;
    cascade.c1 = 0.5;
    cascade.firstOrderMix = 0.5;
    CBiquadCascadeState state;

    // r = 4: u = 2, y = 1, out = 2 + 1 = 3.
    EXPECT_DOUBLE_EQ(3, Filter(cascade, state, 4));
    EXPECT_DOUBLE_EQ(2, state.x1);
    EXPECT_DOUBLE_EQ(1, state.y1);
    // r = 0: u = 0, y = 0.25 x 2 + 0.5 x 1 = 1, out = 1.
    EXPECT_DOUBLE_EQ(1, Filter(cascade, state, 0));
}

TEST(BiquadCascade, DecayingRecursionsEndInExactZeros)
{
    BiquadFiltersCascadeProc<double> cascade(3);
    cascade.sections[0] = {1, 0, 0, 0.5, 0};
    cascade.b0 = 1;
    cascade.c1 = 0.25;
    cascade.firstOrderMix = 1;
    CBiquadCascadeState state = StateFor(cascade);

    double y = Filter(cascade, state, 1);
    int32_t n = 1;
    // The output roughly halves with each sample, so it falls below 2^-1021 after a little more
    // than a thousand steps. The bound of 5000 ends the loop if the output never reaches zero.
    while (y != 0 && n < 5000)
    {
        y = Filter(cascade, state, 0);
        ++n;
        // Checking each step matters because plain halving would also end at zero, only after
        // passing through the denormals that the flush has to keep out.
        ASSERT_TRUE(y == 0 || std::fabs(y) >= std::ldexp(1.0, -1021)) << n;
    }
    EXPECT_EQ(0, y);
    EXPECT_EQ(0, state.sections[0].y1);
    EXPECT_EQ(0, state.y1);

    // A single result of 1e-309 is flushed before it reaches the state.
    CBiquadCascadeState tiny = StateFor(cascade);
    // With the first-order stage off, the result comes from the section alone.
    cascade.firstOrderMix = 0;
    EXPECT_EQ(0, Filter(cascade, tiny, 1e-309));
    EXPECT_EQ(0, tiny.sections[0].y1);
}

// Channel states are sized from the design: UpdateChannelStates sets each order to twice the
// section count, plus one if the odd flag is set. Stages that stay active keep their history, and
// stages that return start from zero, so stale values cannot sound again.
TEST(ButterworthProc, StatesFollowChannelsAndDesigns)
{
    ButterworthFilterProc<double> proc(2, 5);
    EXPECT_EQ(2, proc.sections.GetSize());
    EXPECT_TRUE(proc.odd);
    ASSERT_EQ(2, proc.channelStates.GetSize());
    EXPECT_EQ(2, proc.channelStates[1].sections.GetSize());
    EXPECT_EQ(5, proc.channelStates[1].order);

    proc.Prepare(3, 5);
    ASSERT_EQ(3, proc.channelStates.GetSize());
    EXPECT_EQ(3, proc.channelStates.GetCapacity());
    for (int32_t c = 0; c < 3; ++c)
    {
        EXPECT_EQ(2, proc.channelStates[c].sections.GetSize());
        EXPECT_EQ(5, proc.channelStates[c].order);
    }

    // A design of one section without the first-order stage, then back to the full order.
    proc.channelStates[0].sections[0].y1 = 1;
    proc.channelStates[0].sections[1].y1 = 2;
    proc.channelStates[0].y1 = 3;
    // The design is changed directly, and UpdateChannelStates then brings the states in line: one
    // section and no first-order stage give order 2. The values 2 and 3 now belong to inactive
    // stages.
    proc.sections.SetSize(1);
    proc.odd = false;
    proc.UpdateChannelStates();
    EXPECT_EQ(2, proc.channelStates[0].order);
    EXPECT_EQ(1, proc.channelStates[0].sections[0].y1);

    proc.sections.SetSize(2);
    proc.odd = true;
    proc.UpdateChannelStates();
    EXPECT_EQ(5, proc.channelStates[0].order);
    EXPECT_EQ(1, proc.channelStates[0].sections[0].y1);  // stayed active: kept
    EXPECT_EQ(0, proc.channelStates[0].sections[1].y1);  // became active: zeroed
    EXPECT_EQ(0, proc.channelStates[0].y1);              // first-order stage grew in: zeroed

    // Channel 2 was added by Prepare, so Reset has to reach beyond the two channels the processor
    // was built with.
    proc.channelStates[2].sections[1].x2 = 4;
    proc.Reset();
    EXPECT_EQ(0, proc.channelStates[2].sections[1].x2);
}

TEST(Cascade, TwoChannelsSideBySideMatchOneAtATime)
{
    // Mixes on and off, and states of different sizes: the shorter one runs only its own sections.
    struct Case
    {
        double lastSectionMix, firstOrderMix;
        int32_t orderA, orderB;
    };
    const Case cases[] = {{0, 0, 9, 9}, {0.3, 0, 9, 9}, {0, 0.6, 9, 9}, {0.4, 0.7, 9, 5}, {0.5, 0, 2, 9}, {0, 0, 0, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lastSectionMix << " " << c.firstOrderMix << " " << c.orderA << "/"
                                        << c.orderB);
        BiquadFiltersCascadeProc<double> cascade(9);
        for (int32_t i = 0; i < cascade.sections.GetSize(); ++i)
            cascade.sections[i] = {0.2 + 0.01 * i, -0.3, 0.1, 0.5 - 0.02 * i, -0.25};
        cascade.b0 = 0.4;
        cascade.b1 = 0.2;
        cascade.c1 = 0.3;
        cascade.lastSectionMix = c.lastSectionMix;
        cascade.firstOrderMix = c.firstOrderMix;
        // Each path needs its own pair of states. A shared one would be advanced twice per sample
        // and the recursions would part at once.
        CBiquadCascadeState pairA, pairB, singleA, singleB;
        pairA.SetOrder(c.orderA);
        singleA.SetOrder(c.orderA);
        pairB.SetOrder(c.orderB);
        singleB.SetOrder(c.orderB);
        for (int32_t n = 0; n < 200; ++n)
        {
            // The channels get unlike signals, a sine and a pulse every 13 samples over an offset,
            // so swapped or mixed channels cannot match.
            double a = std::sin(0.1 * n), b = n % 13 == 0 ? 1.0 : -0.2;
            // The expected values come first because ProcessSamplePair overwrites a and b, while
            // Filter works on copies.
            const double expectedA = Filter(cascade, singleA, a), expectedB = Filter(cascade, singleB, b);
            cascade.ProcessSamplePair(pairA, a, pairB, b);
            ASSERT_EQ(a, expectedA) << n;
            ASSERT_EQ(b, expectedB) << n;
        }
    }
}

namespace
{

// An allpass cascade like the phase shifter's, with the given fades.
BiquadFiltersCascadeProc<double> BlockTestCascade(int32_t sections, double lastMix, double firstMix)
{
    // The order is even, so the odd flag stays false and the first-order stage depends on firstMix
    // alone. With zero sections the loop does not run and the division by the section count is
    // never reached.
    BiquadFiltersCascadeProc<double> cascade(2 * sections);
    const double cosW = std::cos(0.3), sinW = std::sin(0.3);
    for (int32_t k = 0; k < sections; ++k)
    {
        // The angle stays between 0 and pi / 2, so r is positive and b0 stays below 1, which keeps
        // the feedback decaying. The feedback mirrors the feedforward, c1 = -b1 and c2 = -b0 with
        // b2 = 1, and that is what makes the section an allpass.
        const double r = sinW * std::sin((k + 0.5) * std::numbers::pi / (2 * sections));
        CBiquadCoefficients& c = cascade.sections[k];
        c.b0 = (1 - r) / (1 + r);
        c.b1 = -2 * cosW / (1 + r);
        c.b2 = 1;
        c.c1 = 2 * cosW / (1 + r);
        c.c2 = -(1 - r) / (1 + r);
    }
    cascade.lastSectionMix = lastMix;
    cascade.firstOrderMix = firstMix;
    // The same mirroring in first order: b1 = 1 and c1 = -b0.
    cascade.b0 = -0.4;
    cascade.b1 = 1;
    cascade.c1 = 0.4;
    return cascade;
}

// Compares bit patterns, so 0.0 and -0.0 count as different and equal NaN patterns as the same.
// The size check comes first because the loop indexes both states by the length of a.
bool SameState(const CBiquadCascadeState& a, const CBiquadCascadeState& b)
{
    if (a.sections.GetSize() != b.sections.GetSize() || BitsOf(a.x1) != BitsOf(b.x1) ||
        BitsOf(a.y1) != BitsOf(b.y1))
        return false;
    for (int32_t i = 0; i < a.sections.GetSize(); ++i)
    {
        const CBiquadSectionState& s = a.sections[i];
        const CBiquadSectionState& t = b.sections[i];
        if (BitsOf(s.x1) != BitsOf(t.x1) || BitsOf(s.x2) != BitsOf(t.x2) || BitsOf(s.y1) != BitsOf(t.y1) ||
            BitsOf(s.y2) != BitsOf(t.y2))
            return false;
    }
    return true;
}

}  // namespace

// The block runs (section groups a sample apart, both channels in one vector, the faded and first-order
// sections over the block) give ProcessSample's results and states to the last bit, in runs of any length,
// also when one channel's state has fewer sections.
TEST(BiquadCascade, BlockRunsMatchSampleBySampleBitForBit)
{
    struct CCase
    {
        int32_t sections;
        double lastMix;
        double firstMix;
        int32_t sectionsB;
    };
    // The list covers no sections at all, odd and even counts, a long cascade of 50, and second
    // channels with fewer sections, such as 5 of 7 and 2 of 6.
    const CCase cases[] = {{0, 0, 0, 0},   {0, 0, 0.6, 0},  {1, 0, 0, 1},    {3, 0.3, 0, 3},  {4, 0, 0.6, 4},
                           {5, 1, 0, 5},   {9, 0.3, 0.6, 9}, {50, 1, 0, 50}, {7, 0, 0, 5},   {6, 0.5, 0.2, 2}};
    // The states carry over from run to run, so a run of 1 or 3 also has to leave a history from
    // which the next, longer run can continue.
    const int32_t runs[] = {1, 3, 64, 77, 2, 5, 200};
    for (const CCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sections << " sections, mixes " << c.lastMix << " / " << c.firstMix
                                        << ", second channel " << c.sectionsB);
        const BiquadFiltersCascadeProc<double> cascade = BlockTestCascade(c.sections, c.lastMix, c.firstMix);
        CBiquadCascadeState refA, refB, single, pairA, pairB;
        refA.SetOrder(2 * c.sections + 1);
        single.SetOrder(2 * c.sections + 1);
        pairA.SetOrder(2 * c.sections + 1);
        refB.SetOrder(2 * c.sectionsB + 1);
        pairB.SetOrder(2 * c.sectionsB + 1);
        // Counts on across the runs, which keeps the input signal continuous where one run meets
        // the next.
        int32_t n = 0;
        for (int32_t run : runs)
        {
            std::vector<double> a(static_cast<size_t>(run)), b(static_cast<size_t>(run)), singleRun(static_cast<size_t>(run));
            std::vector<DoublePair> pairRun(static_cast<size_t>(run));
            for (int32_t i = 0; i < run; ++i, ++n)
            {
                a[size_t(i)] = std::sin(0.05 * n) + (n % 7 == 3 ? 0.5 : 0.0);
                b[size_t(i)] = std::cos(0.11 * n) * 0.7;
                // The block inputs are copied before the reference calls below, which replace a
                // and b with their outputs.
                singleRun[size_t(i)] = a[size_t(i)];
                pairRun[size_t(i)] = DoublePair{a[size_t(i)], b[size_t(i)]};
                cascade.ProcessSample(refA, a[size_t(i)]);
                cascade.ProcessSample(refB, b[size_t(i)]);
            }
            cascade.ProcessBlock(single, singleRun.data(), run);
            cascade.ProcessBlockPair(pairA, pairB, pairRun.data(), run);
            for (int32_t i = 0; i < run; ++i)
            {
                ASSERT_EQ(BitsOf(singleRun[size_t(i)]), BitsOf(a[size_t(i)])) << i;
                ASSERT_EQ(BitsOf(pairRun[size_t(i)][0]), BitsOf(a[size_t(i)])) << i;
                ASSERT_EQ(BitsOf(pairRun[size_t(i)][1]), BitsOf(b[size_t(i)])) << i;
            }
            // States are compared after each run, so a wrong history is caught where it arises and
            // not one run later as a wrong sample.
            EXPECT_TRUE(SameState(single, refA));
            EXPECT_TRUE(SameState(pairA, refA));
            EXPECT_TRUE(SameState(pairB, refB));
        }
    }
}
