#pragma once
// Flushing of numbers that are about to become denormal. Recursions decay towards zero and would otherwise
// spend their tails in slow denormal arithmetic; only exponent bits are tested, so infinities and NaNs pass
// untouched (this relies on IEEE behaviour: never build with -ffast-math).

#include <bit>
#include <cstdint>

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

// A double whose biased exponent is 0 or 1 (magnitude below 2^-1021, zeros included) becomes +0.
inline double FlushDenormal(double value)
{
    return (std::bit_cast<uint64_t>(value) & 0x7FE0000000000000ull) == 0 ? 0.0 : value;
}

// Narrows a sample for a float output; zeros and denormal floats are written as +0.
inline float ToOutputSample(double value)
{
    const float sample = static_cast<float>(value);
    return (std::bit_cast<uint32_t>(sample) & 0x7F800000u) == 0 ? 0.0f : sample;
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
