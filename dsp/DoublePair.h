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

// Code written once for one channel (a double) and for two (a DoublePair lane each): values and record
// members go in and out lane by lane.
template <int Lanes>
struct TLanes;

template <>
struct TLanes<1>
{
    using V = double;
    static V Splat(double v) { return v; }
    template <class TRecord>
    static V Get(TRecord* const* records, int32_t k, double TRecord::*member)
    {
        return records[0][k].*member;
    }
    template <class TRecord>
    static void Put(TRecord* const* records, int32_t k, double TRecord::*member, V v)
    {
        records[0][k].*member = v;
    }
    static V Get(double* const* values) { return *values[0]; }
    static void Put(double* const* values, V v) { *values[0] = v; }
};

template <>
struct TLanes<2>
{
    using V = DoublePair;
    static V Splat(double v) { return DoublePair{v, v}; }
    template <class TRecord>
    static V Get(TRecord* const* records, int32_t k, double TRecord::*member)
    {
        return DoublePair{records[0][k].*member, records[1][k].*member};
    }
    template <class TRecord>
    static void Put(TRecord* const* records, int32_t k, double TRecord::*member, V v)
    {
        records[0][k].*member = v[0];
        records[1][k].*member = v[1];
    }
    static V Get(double* const* values) { return DoublePair{*values[0], *values[1]}; }
    static void Put(double* const* values, V v)
    {
        *values[0] = v[0];
        *values[1] = v[1];
    }
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
