#pragma once
// An envelope follower whose attack and release follow power laws: each step closes the distance to the
// input by coefficient x distance^shape (shape 1: the usual one-pole law, below 1 closer to a linear ramp,
// above 1 slower at the start). The level between a threshold and a ceiling then sets an amount.

#include <cmath>
#include <cstdint>
#include <cstring>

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
class ShapedEnvelopeProc;

template <>
class ShapedEnvelopeProc<double>
{
public:
    // Settings.
    double releaseCoefficient = 0;
    double attackCoefficient = 0;
    double attackShape = 1;
    double releaseShape = 1;
    // Samples the level is held before a release starts.
    int32_t holdLength = 0;
    // How much of the amount the level controls (0: none, the amount is always `largestAmount`).
    double range = 0;
    double threshold = 0;
    double ceiling = 0;
    double largestAmount = 0;

    // State.
    int32_t holdCounter = 0;
    double level = 0;

    // 1 - exp(-ln 10 / length): with shape 1 the level closes 90 % of a step in `length` samples; a length
    // of 0 jumps at once.
    static double CoefficientFor(double lengthInSamples)
    {
        return lengthInSamples != 0 ? 1.0 - std::exp(-2.302585092994046 / lengthInSamples) : 1.0;
    }

    // pow with the linear law (the default shape) taken directly: pow(d, 1) is d exactly, and a call per
    // sample is the largest cost of a resting envelope.
    static double Power(double d, double shape) { return shape == 1.0 ? d : std::pow(d, shape); }

    void Reset()
    {
        level = 0;
        holdCounter = 0;
    }

    // Follows one input level (>= 0) and answers the amount.
    double Process(double x) { return Amount(Follow(x)); }

    // Process over a run, in place: levels in, amounts out. The level is followed with the state in
    // registers, then the amounts of the whole run are worked out in a loop of their own, which has no
    // dependence from one sample to the next; every value goes through the same steps as in Process.
    void ProcessRun(double* values, int32_t count)
    {
        ShapedEnvelopeProc run = *this;
        for (int32_t i = 0; i < count; ++i)
            values[i] = run.Follow(values[i]);
        level = run.level;
        holdCounter = run.holdCounter;
        const double lowest = threshold, span = ceiling - threshold;
        const double scaled = range, fixed = 1 - range, largest = largestAmount;
        // Two amounts at a time with masks in place of branches (NaN and above 1 read as 1, below 0 as 0);
        // each lane takes the steps of the scalar loop below.
        const DoublePair lowestPair = {lowest, lowest}, spanPair = {span, span}, onePair = {1.0, 1.0},
                         zeroPair = {0.0, 0.0}, scaledPair = {scaled, scaled}, fixedPair = {fixed, fixed},
                         largestPair = {largest, largest};
        int32_t i = 0;
        for (; i + 1 < count; i += 2)
        {
            DoublePair v;
            std::memcpy(&v, values + i, sizeof(v));
            DoublePair ratio = (v - lowestPair) / spanPair;
            const Int64Pair inRange = (Int64Pair)(ratio <= onePair);
            ratio = (DoublePair)(((Int64Pair)ratio & inRange) | ((Int64Pair)onePair & ~inRange));
            const Int64Pair negative = (Int64Pair)(ratio < zeroPair);
            ratio = (DoublePair)((Int64Pair)ratio & ~negative);
            v = largestPair * (fixedPair + scaledPair * ratio);
            std::memcpy(values + i, &v, sizeof(v));
        }
        for (; i < count; ++i)
        {
            double ratio = (values[i] - lowest) / span;
            if (ratio != ratio || ratio > 1)
                ratio = 1;
            else if (ratio < 0)
                ratio = 0;
            values[i] = largest * (fixed + scaled * ratio);
        }
    }

private:
    // One step of the level; answers the new level.
    double Follow(double x)
    {
        double e = level;
        if (x > e)
        {
            holdCounter = 0;
            e = e + attackCoefficient * Power(x - e, attackShape);
            if (e > x)
                e = x;
        }
        else if (holdCounter < holdLength)
        {
            ++holdCounter;
        }
        else
        {
            e = e - releaseCoefficient * Power(e - x, releaseShape);
            if (e < 0)
                e = 0;
        }
        e = FlushDenormal(e);
        // A NaN or infinite input would otherwise stick in the level for good (inf - inf on the release).
        if (!std::isfinite(e))
            e = 0;
        level = e;
        return e;
    }

    // The amount for a level.
    double Amount(double e) const
    {
        double ratio = (e - threshold) / (ceiling - threshold);
        if (ratio != ratio || ratio > 1)
            ratio = 1;
        else if (ratio < 0)
            ratio = 0;
        return largestAmount * ((1 - range) + range * ratio);
    }
};

}  // namespace Algorithm
}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
