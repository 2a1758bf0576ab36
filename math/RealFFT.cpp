#include "math/RealFFT.h"

#include <cmath>
#include <cstring>

// The real transform of n doubles runs a complex transform of N = n/2 numbers (interleaved re, im) followed by
// (forward) or preceded by (backward) a real post-/pre-processing pass.
//
// Work tables in w: w[0 .. nw) holds twiddle tables for every split-radix stage length, w[nw .. nw + nc) the
// cosine table of the real pass. A stage over N' complex numbers reads the table of L = N'/4 entries that starts
// at w[nw - N'/2]: entry 1 is cos(pi/4); for L > 4 entries 2 and 3 are 0.5 / cos(2 pi / N') and
// 0.5 / cos(6 pi / N') (used to interpolate the odd twiddles from their even neighbours), and entries j = 4, 8, ...
// below L hold cos, sin of (2 pi / N') * (j/2) and cos, -sin of three times that angle. The largest table fills
// w[0 .. nw/2) and each halved one follows the previous, so every shorter length finds its table in place.
// ip[2 ..] holds the block index table of the bit reversal (callers size ip for it); the permutation below
// derives its indexes directly.

namespace Tarsk::Math
{
namespace
{

constexpr double kQuarterPi = 0.78539816339744830961566084581987572;

void MakeBitReversalTable(int32_t nw, int32_t* ip)
{
    ip[2] = 0;
    ip[3] = 16;
    int32_t m = 2;
    for (int32_t l = nw; l > 32; l >>= 2)
    {
        const int32_t m2 = m << 1;
        const int32_t q = m2 << 3;
        for (int32_t j = m; j < m2; ++j)
        {
            const int32_t p = ip[j] << 2;
            ip[m + j] = p;
            ip[m2 + j] = p + q;
        }
        m = m2;
    }
}

void MakeTwiddles(int32_t nw, int32_t* ip, double* w)
{
    ip[0] = nw;
    ip[1] = 1;  // the cosine table sits behind the twiddles: it has to be rebuilt as well
    if (nw <= 2)
        return;
    int32_t nwh = nw >> 1;
    const double delta = kQuarterPi / nwh;
    const double wn4r = std::cos(delta * nwh);
    w[0] = 1;
    w[1] = wn4r;
    if (nwh == 4)
    {
        w[2] = std::cos(delta * 2);
        w[3] = std::sin(delta * 2);
    }
    else if (nwh > 4)
    {
        MakeBitReversalTable(nw, ip);
        w[2] = 0.5 / std::cos(delta * 2);
        w[3] = 0.5 / std::cos(delta * 6);
        for (int32_t j = 4; j < nwh; j += 4)
        {
            w[j] = std::cos(delta * j);
            w[j + 1] = std::sin(delta * j);
            w[j + 2] = std::cos(3 * delta * j);
            w[j + 3] = -std::sin(3 * delta * j);
        }
    }
    // Each shorter stage length takes every other entry of the table above it.
    int32_t nw0 = 0;
    while (nwh > 2)
    {
        const int32_t nw1 = nw0 + nwh;
        nwh >>= 1;
        w[nw1] = 1;
        w[nw1 + 1] = wn4r;
        if (nwh == 4)
        {
            w[nw1 + 2] = w[nw0 + 4];
            w[nw1 + 3] = w[nw0 + 5];
        }
        else if (nwh > 4)
        {
            w[nw1 + 2] = 0.5 / w[nw0 + 4];
            w[nw1 + 3] = 0.5 / w[nw0 + 6];
            for (int32_t j = 4; j < nwh; j += 4)
            {
                w[nw1 + j] = w[nw0 + 2 * j];
                w[nw1 + j + 1] = w[nw0 + 2 * j + 1];
                w[nw1 + j + 2] = w[nw0 + 2 * j + 2];
                w[nw1 + j + 3] = w[nw0 + 2 * j + 3];
            }
        }
        nw0 = nw1;
    }
}

void MakeCosines(int32_t nc, int32_t* ip, double* c)
{
    ip[1] = nc;
    if (nc <= 1)
        return;
    const int32_t nch = nc >> 1;
    const double delta = kQuarterPi / nch;
    c[0] = std::cos(delta * nch);
    c[nch] = 0.5 * c[0];
    for (int32_t j = 1; j < nch; ++j)
    {
        c[j] = 0.5 * std::cos(delta * j);
        c[nc - j] = 0.5 * std::sin(delta * j);
    }
}

// A complex number (re, im) in one SSE2 register; every x86-64 processor has it, and the compiler keeps the
// arithmetic IEEE-exact (no reassociation).
typedef double Complex __attribute__((vector_size(16)));

inline Complex Load(const double* p)
{
    Complex v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(double* p, Complex v) { std::memcpy(p, &v, sizeof v); }

// i * x
inline Complex TimesI(Complex x)
{
    const Complex swapped = __builtin_shufflevector(x, x, 1, 0);
    return swapped * Complex{-1.0, 1.0};
}

// x * (wr + i wi)
inline Complex Rotate(Complex x, double wr, double wi)
{
    const Complex swapped = __builtin_shufflevector(x, x, 1, 0);
    return x * Complex{wr, wr} + swapped * Complex{-wi, wi};
}

// One radix-2/4 split of a block of 4 quarters at the same index k: the first half receives the sums (input of
// the half-length transform of the even outputs), the third and fourth quarters the differences rotated by
// W^k and W^3k (inputs of the quarter-length transforms of the outputs 4m+1 and 4m+3). W = exp(+2 pi i / N').
inline void Butterfly(double* a0, double* a1, double* a2, double* a3, double w1r, double w1i, double w3r,
                      double w3i)
{
    const Complex x0 = Load(a0), x1 = Load(a1), x2 = Load(a2), x3 = Load(a3);
    const Complex d02 = x0 - x2;
    const Complex id13 = TimesI(x1 - x3);
    Store(a0, x0 + x2);
    Store(a1, x1 + x3);
    Store(a2, Rotate(d02 + id13, w1r, w1i));
    Store(a3, Rotate(d02 - id13, w3r, w3i));
}

inline void ButterflyUnit(double* a0, double* a1, double* a2, double* a3)
{
    const Complex x0 = Load(a0), x1 = Load(a1), x2 = Load(a2), x3 = Load(a3);
    const Complex d02 = x0 - x2;
    const Complex id13 = TimesI(x1 - x3);
    Store(a0, x0 + x2);
    Store(a1, x1 + x3);
    Store(a2, d02 + id13);
    Store(a3, d02 - id13);
}

// The small kernels leave their outputs in bit-reversed order, like the recursion above them.
inline void Kernel2(double* a)
{
    const Complex x0 = Load(a), x1 = Load(a + 2);
    Store(a, x0 + x1);
    Store(a + 2, x0 - x1);
}

inline void Kernel4(double* a)
{
    ButterflyUnit(a, a + 2, a + 4, a + 6);
    Kernel2(a);
}

inline void Kernel8(double* a, double wn4r)
{
    ButterflyUnit(a, a + 4, a + 8, a + 12);
    Butterfly(a + 2, a + 6, a + 10, a + 14, wn4r, wn4r, -wn4r, wn4r);
    Kernel4(a);
    Kernel2(a + 8);
    Kernel2(a + 12);
}

// t: the stage table of 16 points (t[1] = cos(pi/4), t[2] = cos(pi/8), t[3] = sin(pi/8)).
inline void Kernel16(double* a, const double* t)
{
    const double c4 = t[1], c8 = t[2], s8 = t[3];
    ButterflyUnit(a, a + 8, a + 16, a + 24);
    Butterfly(a + 2, a + 10, a + 18, a + 26, c8, s8, s8, c8);
    Butterfly(a + 4, a + 12, a + 20, a + 28, c4, c4, -c4, c4);
    Butterfly(a + 6, a + 14, a + 22, a + 30, s8, c8, -c8, -s8);
    Kernel8(a, c4);
    Kernel4(a + 16);
    Kernel4(a + 24);
}

// First split of a block of N >= 32 complex numbers with the stage table t (L = N/4 entries, see above).
void SplitStage(double* a, int32_t N, const double* t)
{
    const int32_t q = N >> 2;
    const int32_t e = N >> 3;
    double* a1 = a + 2 * q;
    double* a2 = a1 + 2 * q;
    double* a3 = a2 + 2 * q;
    const double wn4r = t[1], csc1 = t[2], csc3 = t[3];

    ButterflyUnit(a, a1, a2, a3);
    // Twiddles at even k come from the table, at odd k from the mean of both neighbours; the indexes above N/8
    // mirror those below it (W^(q-k) = i conj(W^k), W^3(q-k) = -i conj(W^3k)).
    double p1r = 1, p1i = 0, p3r = 1, p3i = 0;
    for (int32_t k = 1; k < e; k += 2)
    {
        double n1r, n1i, n3r, n3i;
        const bool evenInTable = k + 1 < e;
        if (evenInTable)
        {
            const double* tk = t + 2 * (k + 1);
            n1r = tk[0];
            n1i = tk[1];
            n3r = tk[2];
            n3i = -tk[3];
        }
        else
        {
            n1r = wn4r;
            n1i = wn4r;
            n3r = -wn4r;
            n3i = wn4r;
        }
        const double w1r = csc1 * (p1r + n1r), w1i = csc1 * (p1i + n1i);
        const double w3r = csc3 * (p3r + n3r), w3i = csc3 * (p3i + n3i);
        int32_t i = 2 * k;
        Butterfly(a + i, a1 + i, a2 + i, a3 + i, w1r, w1i, w3r, w3i);
        i = 2 * (q - k);
        Butterfly(a + i, a1 + i, a2 + i, a3 + i, w1i, w1r, -w3i, -w3r);
        if (evenInTable)
        {
            i = 2 * (k + 1);
            Butterfly(a + i, a1 + i, a2 + i, a3 + i, n1r, n1i, n3r, n3i);
            i = 2 * (q - k - 1);
            Butterfly(a + i, a1 + i, a2 + i, a3 + i, n1i, n1r, -n3i, -n3r);
        }
        p1r = n1r;
        p1i = n1i;
        p3r = n3r;
        p3i = n3i;
    }
    const int32_t i = 2 * e;
    Butterfly(a + i, a1 + i, a2 + i, a3 + i, wn4r, wn4r, -wn4r, wn4r);
}

// Unscaled transform with the kernel exp(+2 pi i j k / N), outputs in bit-reversed order. Depth first, so that
// the blocks of the later stages stay in cache.
void SplitRadix(double* a, int32_t N, int32_t nw, const double* w)
{
    switch (N)
    {
        case 1:
            return;
        case 2:
            Kernel2(a);
            return;
        case 4:
            Kernel4(a);
            return;
        case 8:
            Kernel8(a, w[1]);
            return;
        case 16:
            Kernel16(a, w + nw - 8);
            return;
        default:
            break;
    }
    SplitStage(a, N, w + nw - N / 2);
    SplitRadix(a, N / 2, nw, w);
    SplitRadix(a + N, N / 4, nw, w);
    SplitRadix(a + N + N / 2, N / 4, nw, w);
}

// Puts the N complex numbers back in natural order; the backward transform conjugates them on the way.
template <bool Conjugate>
void BitReverse(double* a, int32_t N)
{
    int32_t j = 0;
    for (int32_t i = 0; i < N; ++i)
    {
        if (i < j)
        {
            double* x = a + 2 * i;
            double* y = a + 2 * j;
            const double xr = x[0], xi = x[1];
            x[0] = y[0];
            x[1] = Conjugate ? -y[1] : y[1];
            y[0] = xr;
            y[1] = Conjugate ? -xi : xi;
        }
        else if (Conjugate && i == j)
        {
            a[2 * i + 1] = -a[2 * i + 1];
        }
        int32_t bit = N >> 1;
        while (j & bit)
        {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
}

void ComplexForward(double* a, int32_t N, int32_t nw, const double* w)
{
    SplitRadix(a, N, nw, w);
    BitReverse<false>(a, N);
}

// exp(-2 pi i j k / N) as the conjugate of the forward transform of the conjugate.
void ComplexBackward(double* a, int32_t N, int32_t nw, const double* w)
{
    for (int32_t i = 1; i < 2 * N; i += 2)
        a[i] = -a[i];
    SplitRadix(a, N, nw, w);
    BitReverse<true>(a, N);
}

void RealPostProcess(int32_t n, double* a, int32_t nc, const double* c)
{
    const int32_t m = n >> 1;
    const int32_t ks = 2 * nc / m;
    int32_t kk = 0;
    for (int32_t j = 2; j < m; j += 2)
    {
        const int32_t k = n - j;
        kk += ks;
        const double wkr = 0.5 - c[nc - kk];
        const double wki = c[kk];
        const double xr = a[j] - a[k];
        const double xi = a[j + 1] + a[k + 1];
        const double yr = wkr * xr - wki * xi;
        const double yi = wkr * xi + wki * xr;
        a[j] -= yr;
        a[j + 1] -= yi;
        a[k] += yr;
        a[k + 1] -= yi;
    }
}

void RealPreProcess(int32_t n, double* a, int32_t nc, const double* c)
{
    const int32_t m = n >> 1;
    const int32_t ks = 2 * nc / m;
    int32_t kk = 0;
    for (int32_t j = 2; j < m; j += 2)
    {
        const int32_t k = n - j;
        kk += ks;
        const double wkr = 0.5 - c[nc - kk];
        const double wki = c[kk];
        const double xr = a[j] - a[k];
        const double xi = a[j + 1] + a[k + 1];
        const double yr = wkr * xr + wki * xi;
        const double yi = wkr * xi - wki * xr;
        a[j] -= yr;
        a[j + 1] -= yi;
        a[k] += yr;
        a[k + 1] -= yi;
    }
}

}  // namespace

void RealFFT(int32_t n, int32_t direction, double* a, int32_t* ip, double* w)
{
    if (n < 2 || (n & (n - 1)) != 0 || !a || !ip || !w)
        return;

    int32_t nw = ip[0];
    if (int64_t(n) > 4 * int64_t(nw))
    {
        nw = n >> 2;
        MakeTwiddles(nw, ip, w);
    }
    int32_t nc = ip[1];
    if (int64_t(n) > 4 * int64_t(nc))
    {
        nc = n >> 2;
        MakeCosines(nc, ip, w + nw);
    }

    const int32_t N = n >> 1;
    if (direction >= 0)
    {
        if (n >= 4)
            ComplexForward(a, N, nw, w);
        if (n > 4)
            RealPostProcess(n, a, nc, w + nw);
        const double xi = a[0] - a[1];
        a[0] += a[1];
        a[1] = xi;
    }
    else
    {
        a[1] = 0.5 * (a[0] - a[1]);
        a[0] -= a[1];
        if (n > 4)
            RealPreProcess(n, a, nc, w + nw);
        if (n >= 4)
            ComplexBackward(a, N, nw, w);
    }
}

}  // namespace Tarsk::Math
