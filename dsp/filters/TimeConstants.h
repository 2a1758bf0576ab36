#pragma once
// Time constants of followers and smoothers: a time in samples becomes the one-pole coefficient that covers
// 90 % of a step (-20 dB of the remaining distance) in that many samples.

#include <cmath>
#include <cstdint>

namespace Tarsk::Audio::DSP::Algorithm
{

// ln 10, as every follower uses it.
inline constexpr double kLn10 = 2.302585092994046;

// exp(-ln 10 / samples); 0 (immediate) for a time of 0. Negative or NaN times count as 0, so that no
// follower can be given a coefficient of 1 or more and run away.
inline double OnePoleCoefficient(double samples)
{
    return samples > 0 ? std::exp(-kLn10 / samples) : 0.0;
}

// The integer part of a sample count, kept inside int32 (NaN gives 0), so that no out-of-range time can make
// the conversion undefined.
inline int32_t TruncateSamples(double samples)
{
    if (!(samples > -2147483648.0))
        return samples < 0 ? INT32_MIN : 0;
    if (samples >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(samples);
}

}  // namespace Tarsk::Audio::DSP::Algorithm
