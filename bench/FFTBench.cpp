#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "math/RealFFT.h"

// Steady state of the spectrum analysis: one frame length, tables built once and reused.
static void BM_RealFFTForward(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<double> frame(n), a(n), w(n / 2);
    std::vector<int32_t> ip(2 + static_cast<size_t>(std::ceil(std::sqrt(n / 2.0))));
    for (int32_t i = 0; i < n; ++i)
        frame[i] = std::sin(0.01 * i) + 0.25 * std::cos(0.37 * i);
    ip[0] = 0;
    Tarsk::Math::RealFFT(n, 1, a.data(), ip.data(), w.data());
    // The frame copy (a few hundred ns at 4096) stays in the loop: the analyser copies each frame as well.
    for (auto _ : state)
    {
        std::copy(frame.begin(), frame.end(), a.begin());
        Tarsk::Math::RealFFT(n, 1, a.data(), ip.data(), w.data());
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RealFFTForward)->Arg(1024)->Arg(4096)->Arg(16384);

// Forward then backward on the same block: values stay bounded because the pair only scales by n/2, undone here.
static void BM_RealFFTRoundTrip(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<double> a(n), w(n / 2);
    std::vector<int32_t> ip(2 + static_cast<size_t>(std::ceil(std::sqrt(n / 2.0))));
    for (int32_t i = 0; i < n; ++i)
        a[i] = std::sin(0.01 * i);
    ip[0] = 0;
    const double scale = 2.0 / n;
    for (auto _ : state)
    {
        Tarsk::Math::RealFFT(n, 1, a.data(), ip.data(), w.data());
        Tarsk::Math::RealFFT(n, -1, a.data(), ip.data(), w.data());
        for (double& v : a)
            v *= scale;
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_RealFFTRoundTrip)->Arg(4096);
