#pragma once
// Two channels' samples in one SSE2 register (every x86-64 processor has it). Each lane goes through the
// same IEEE operations in the same order as the scalar code, so a pair of channels run side by side gets
// the results each channel gets alone, bit for bit (no reassociation, no fused multiply-add: never build
// with -ffast-math or -ffp-contract=fast).

#include <cstdint>
#include <cstring>

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

typedef double DoublePair __attribute__((vector_size(16)));
typedef int64_t Int64Pair __attribute__((vector_size(16)));

inline DoublePair MakePair(double a, double b) { return DoublePair{a, b}; }

// FlushDenormal lane by lane: a lane whose biased exponent is 0 or 1 becomes +0. The masked exponent is
// itself a double that is +0 exactly when the scalar test flushes (never a NaN), so a double comparison
// does it without 64-bit integer compares, which SSE2 lacks.
inline DoublePair FlushDenormal(DoublePair value)
{
    const Int64Pair exponent = {0x7FE0000000000000ll, 0x7FE0000000000000ll};
    const DoublePair masked = (DoublePair)((Int64Pair)value & exponent);
    const Int64Pair tiny = (Int64Pair)(masked == DoublePair{0.0, 0.0});
    return (DoublePair)((Int64Pair)value & ~tiny);
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
