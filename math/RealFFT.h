#pragma once
// In-place real DFT of a power-of-two block, with work tables that the caller keeps between calls so that a
// steady stream of frames of one length costs no table work (and no trigonometry) after the first call.

#include <cstdint>

namespace Tarsk::Math
{

// Transforms the n doubles of a in place; n must be a power of two of at least 2 (any other length, or a null
// array, leaves everything untouched).
//
// direction >= 0, forward: with R(k) = sum x(j) cos(2 pi j k / n) and I(k) = sum x(j) sin(2 pi j k / n),
//   a[2k] = R(k) for 0 <= k < n/2, a[2k+1] = I(k) for 0 < k < n/2, and a[1] = R(n/2). Unscaled.
// direction < 0, backward: reads R and I in the same packing and writes
//   a[j] = (R(0) + R(n/2) cos(pi j)) / 2 + sum_{k=1}^{n/2-1} (R(k) cos(2 pi j k / n) + I(k) sin(2 pi j k / n)),
//   so forward, backward and a multiplication by 2/n give the input back.
//
// ip: at least 2 + sqrt(n/2) ints; w: at least n/2 doubles. Set ip[0] = 0 before the first call (and whenever the
// tables should be rebuilt); otherwise leave both untouched. ip[0] and ip[1] count the twiddle and cosine entries
// built in w; a call with a longer n rebuilds them, a shorter n reuses them. One pair of work areas serves one
// transform at a time. No allocation.
void RealFFT(int32_t n, int32_t direction, double* a, int32_t* ip, double* w);

}  // namespace Tarsk::Math
