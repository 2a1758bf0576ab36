#pragma once
// The fixed unit that benchmarks on a shared machine divide their times by: a plain direct-form I stereo
// biquad (low-pass) over one block of 512 frames of noise, best of 200 rounds, measured once per run.
// Figures of different runs compare through this ratio far better than through their absolute times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace TarskBench
{

inline double ReferenceBiquadBlockSeconds()
{
    static const double seconds = [] {
        constexpr int32_t kReferenceFrames = 512;
        std::vector<float> in(kReferenceFrames * 2), out(kReferenceFrames * 2);
        uint32_t seed = 1;
        for (float& v : in)
        {
            seed = seed * 1664525u + 1013904223u;
            v = float(int32_t(seed)) * (1.0f / 2147483648.0f);
        }
        const double b0 = 0.0675, b1 = 0.135, b2 = 0.0675, a1 = -1.143, a2 = 0.413;
        double state[2][4] = {};
        double best = 1e9;
        for (int round = 0; round < 200; ++round)
        {
            const auto start = std::chrono::steady_clock::now();
            for (int repeat = 0; repeat < 20; ++repeat)
                for (int c = 0; c < 2; ++c)
                {
                    double* s = state[c];
                    for (int i = 0; i < kReferenceFrames; ++i)
                    {
                        const double x = in[size_t(i * 2 + c)];
                        const double y = b0 * x + b1 * s[0] + b2 * s[1] - a1 * s[2] - a2 * s[3];
                        s[1] = s[0];
                        s[0] = x;
                        s[3] = s[2];
                        s[2] = y;
                        out[size_t(i * 2 + c)] = float(y);
                    }
                }
            benchmark::DoNotOptimize(out.data());
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            best = std::min(best, elapsed / 20);
        }
        return best;
    }();
    return seconds;
}

}  // namespace TarskBench
