// Nanoseconds per stereo block of 512 frames through a filter chain of six gain stages, each with an
// enable switch: with static settings, with every gain ramping every block, and with every stage
// switching on or off every block (the bypass fades running).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterChain.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/filters/Gain.h"

using namespace Tarsk::Audio::DSP;
using Tarsk::Audio::DSP::Filters::CGain;

namespace
{

constexpr int32_t kFrames = 512;
constexpr int32_t kStages = 6;

class CGainChain : public CFilterChain
{
public:
    CGainChain() : CFilterChain(kStages)
    {
        for (int32_t i = 0; i < kStages; ++i)
        {
            // Each gain is a heap object of its own, so the raw pointer handed to AddFilter stays
            // valid while the vector grows and moves its elements.
            m_gains.push_back(std::make_unique<CGain>(CGain::CConfig{2, -40, 40, "%+.1f"}));
            AddFilter(m_gains.back().get(), false);
            gains.push_back(MapInputParam(0));
            switches.push_back(AddFilterEnableParam("On", true));
        }
    }
    std::vector<int32_t> gains;
    std::vector<int32_t> switches;

private:
    std::vector<std::unique_ptr<CGain>> m_gains;
};

// Brings the chain and its parameter variations to a common start, then times one block per
// iteration. The three benchmarks make the same calls around Process, so they differ by the
// parameter changes alone, the writing of the new values included.
void RunChain(benchmark::State& state, bool ramp, bool toggle)
{
    CGainChain chain;
    CFilterInitConfig config;
    config.maxBlockSize = kFrames;
    chain.Initialize(config, 48000);
    CFilterPropertiesVariations variations;
    variations.Reset(chain, 1);
    chain.SetInputs(variations.GetCurrentProperties());
    variations.ApplyPendingChanges();

    CDynamicAudioStreams in(2), out(2);
    SetStreamsLength(in, kFrames);
    SetStreamsLength(out, kFrames);
    for (int32_t i = 0; i < kFrames; ++i)
        in.GetItem(0).GetData()[i] = in.GetItem(1).GetData()[i] = static_cast<float>(0.5 * std::sin(0.03 * i));
    CProcessBlock block;
    block.inputs = &in;
    block.outputs = &out;
    block.framesCount = kFrames;
    block.variations = &variations;

    int64_t count = 0;
    for (auto _ : state)
    {
        // Raised before its use, so the first block has count 1 and sends the gains to 6 or the
        // switches to 0; the second sends them to -6 or 1. Each block thus gets a target other
        // than the one before.
        ++count;
        if (ramp)
            for (int32_t index : chain.gains)
                variations.GetNext().SetParam(index, count % 2 ? 6.0 : -6.0);
        if (toggle)
            for (int32_t index : chain.switches)
                variations.GetNext().SetParam(index, count % 2 ? 0.0 : 1.0);
        // The new values are written to GetNext() before this call, which takes the block's
        // length; ApplyPendingChanges follows Process, once the block has used the variations.
        variations.ComputeVariations(kFrames);
        chain.Process(block);
        variations.ApplyPendingChanges();
        benchmark::DoNotOptimize(out.GetItem(0).GetData()[kFrames - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_GainChainStatic(benchmark::State& state) { RunChain(state, false, false); }
void BM_GainChainRamping(benchmark::State& state) { RunChain(state, true, false); }
void BM_GainChainSwitching(benchmark::State& state) { RunChain(state, false, true); }

}  // namespace

BENCHMARK(BM_GainChainStatic);
BENCHMARK(BM_GainChainRamping);
BENCHMARK(BM_GainChainSwitching);
