// The stereo module at its defaults against a stereo compressor at its defaults (BenchPluginModule.h), both
// loaded with dlopen and driven through processReplacing as a host drives them: 48 kHz, blocks of 512
// frames of noise on the main inputs (the side chain silent). The two alternate in rounds of 64 blocks, so
// that both see the same machine; every round is timed by the thread's CPU clock.
// Counters: "realtime" and "ref_realtime", seconds of audio per CPU second of each (medians of the rounds);
// "vs_ref", the first divided by the second (at least 1 when the effect costs no more than the compressor).

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "BenchPluginModule.h"

#ifdef TARSK_VST_STEREO_MODULE

namespace
{

using TarskBench::CPluginModule;
using TarskBench::kPluginBlockFrames;

constexpr int32_t kBlocksPerRound = 64;

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// One instance with its own buffers: noise on the first two inputs, the rest silent.
class CPluginRunner
{
public:
    explicit CPluginRunner(const CPluginModule& module) : m_effect(module.CreateOpenResume())
    {
        if (!m_effect)
            return;
        const int32_t inputs = std::max(m_effect->numInputs, 0);
        const int32_t outputs = std::max(m_effect->numOutputs, 0);
        m_in.assign(size_t(inputs), std::vector<float>(kPluginBlockFrames * kBlocksPerRound));
        m_out.assign(size_t(outputs), std::vector<float>(kPluginBlockFrames));
        uint32_t seed = 12345;
        for (int32_t c = 0; c < inputs && c < 2; ++c)
            for (float& v : m_in[size_t(c)])
            {
                seed = seed * 1664525u + 1013904223u;
                v = 0.5f * float(int32_t(seed)) * (1.0f / 2147483648.0f);
            }
        m_inPointers.resize(m_in.size());
        for (size_t c = 0; c < m_out.size(); ++c)
            m_outPointers.push_back(m_out[c].data());
        // Past the start-up of both: smoothing, meters, first publications.
        for (int32_t i = 0; i < 4; ++i)
            RunRound();
    }
    ~CPluginRunner()
    {
        if (m_effect)
            CPluginModule::Close(m_effect);
    }
    CPluginRunner(const CPluginRunner&) = delete;
    CPluginRunner& operator=(const CPluginRunner&) = delete;

    bool IsOpen() const { return m_effect != nullptr; }

    // CPU seconds of one round.
    double RunRound()
    {
        const double start = ThreadSeconds();
        for (int32_t block = 0; block < kBlocksPerRound; ++block)
        {
            for (size_t c = 0; c < m_in.size(); ++c)
                m_inPointers[c] = m_in[c].data() + size_t(block) * kPluginBlockFrames;
            m_effect->processReplacing(m_effect, m_inPointers.data(), m_outPointers.data(), kPluginBlockFrames);
        }
        const double elapsed = ThreadSeconds() - start;
        if (!m_outPointers.empty())
            benchmark::DoNotOptimize(m_outPointers[0][kPluginBlockFrames - 1]);
        return elapsed;
    }

private:
    AEffect* m_effect;
    std::vector<std::vector<float>> m_in;
    std::vector<std::vector<float>> m_out;
    std::vector<float*> m_inPointers;
    std::vector<float*> m_outPointers;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

void BM_PluginProcessAgainstCompressor(benchmark::State& state)
{
    if (!TarskBench::StereoModule().IsLoaded() || !TarskBench::ReferenceCompressorModule().IsLoaded())
    {
        state.SkipWithError("a module does not load (set TARSK_BENCH_COMPRESSOR to a stereo compressor)");
        return;
    }
    CPluginRunner effect(TarskBench::StereoModule());
    CPluginRunner reference(TarskBench::ReferenceCompressorModule());
    if (!effect.IsOpen() || !reference.IsOpen())
    {
        state.SkipWithError("an instance does not open");
        return;
    }
    std::vector<double> own, other;
    for (auto _ : state)
    {
        // Which one goes first alternates, so that neither always finds the caches of the other.
        if (own.size() % 2 == 0)
        {
            own.push_back(effect.RunRound());
            other.push_back(reference.RunRound());
        }
        else
        {
            other.push_back(reference.RunRound());
            own.push_back(effect.RunRound());
        }
    }
    const double audioSeconds = double(kBlocksPerRound * kPluginBlockFrames) / TarskBench::kPluginSampleRate;
    const double ownSeconds = Median(own);
    const double otherSeconds = Median(other);
    if (ownSeconds > 0 && otherSeconds > 0)
    {
        state.counters["realtime"] = audioSeconds / ownSeconds;
        state.counters["ref_realtime"] = audioSeconds / otherSeconds;
        state.counters["vs_ref"] = otherSeconds / ownSeconds;
    }
}
BENCHMARK(BM_PluginProcessAgainstCompressor)->MinTime(1.0)->Unit(benchmark::kMillisecond);

}  // namespace

#endif
