/*
 * Times a gate, a compressor, a limiter, a peak meter and a spectrum analyser on one fixed stereo
 * block. Each benchmark constructs and initialises its filter before setting any parameter, and
 * most hand filter and block to RunBlocks; the last one times the refresh of the analyser's curves
 * instead. One filter object serves all iterations of a run and is fed the same burst again every
 * 512 frames.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterProperties.h"
#include "dsp/filters/BrickwallLimiter.h"
#include "dsp/filters/PeakMeter.h"
#include "dsp/filters/SimpleCompressor.h"
#include "dsp/filters/SimpleGate.h"
#include "dsp/filters/SpectrumAnalyzer.h"

using namespace Tarsk::Audio::DSP;
using namespace Tarsk::Audio::DSP::Filters;

namespace
{

constexpr int32_t kFrames = 512;
constexpr double kRate = 48000;

// A stereo block of a decaying tone burst, loud enough to move every detector.
struct CStereoBlock
{
    // The block member points at the streams of this same object, so a copy would still refer to
    // the original's streams; pass it by reference.
    CStereoBlock() : inputs(2), outputs(2)
    {
        SetStreamsLength(inputs, kFrames);
        SetStreamsLength(outputs, kFrames);
        for (int32_t i = 0; i < kFrames; ++i)
        {
            // Reaches about 1.29 near frame 29, while the envelope has fallen to about 0.12 at the
            // end, so one block goes from above full scale to well below it.
            const float x = float(1.5 * std::exp(-i / 200.0) * std::sin(0.05 * i));
            inputs.GetItem(0).GetData()[i] = x;
            // Half the level, about 6 dB lower, so the two channels are not the same to a
            // detector.
            inputs.GetItem(1).GetData()[i] = 0.5f * x;
        }
        block.inputs = &inputs;
        block.outputs = &outputs;
        block.framesCount = kFrames;
    }

    CDynamicAudioStreams inputs;
    CDynamicAudioStreams outputs;
    CProcessBlock block;
};

// Sends a complete set of inputs: each parameter at the default the filter reports, with the one
// at index replaced.
void SetParam(IFilter& filter, int32_t index, double value)
{
    CFilterProperties properties;
    properties.Resize(filter);
    for (int32_t i = 0; i < filter.GetInputParamsInfo().GetCount(); ++i)
        properties.GetParams().SetValue(i, filter.GetInputParamsInfo().Get(i).GetDefault());
    properties.SetParam(index, value);
    filter.SetInputs(properties);
}

void RunBlocks(benchmark::State& state, IFilter& filter, CStereoBlock& block)
{
    for (auto _ : state)
    {
        filter.Process(block.block);
        benchmark::DoNotOptimize(block.outputs.Get(0).GetConstData()[kFrames - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

}  // namespace

// A stereo block of 512 frames through each dynamics block; items are frames.
static void BM_GateBlock(benchmark::State& state)
{
    CSimpleGate gate(2);
    gate.Initialize(CFilterInitConfig(), kRate);
    SetParam(gate, 1, 4);  // ratio 4: the law's pow runs below the threshold
    CStereoBlock block;
    RunBlocks(state, gate, block);
}
BENCHMARK(BM_GateBlock);

static void BM_CompressorBlock(benchmark::State& state)
{
    CSimpleCompressor compressor(2);
    compressor.Initialize(CFilterInitConfig(), kRate);
    SetParam(compressor, 0, -30);
    SetParam(compressor, 1, 0.25);
    CStereoBlock block;
    RunBlocks(state, compressor, block);
}
BENCHMARK(BM_CompressorBlock);

static void BM_LimiterBlock(benchmark::State& state)
{
    CBrickwallLimiter limiter({2, 1});
    limiter.Initialize(CFilterInitConfig(), kRate);
    SetParam(limiter, CBrickwallLimiter::kKnee, 6);
    CStereoBlock block;
    RunBlocks(state, limiter, block);
}
BENCHMARK(BM_LimiterBlock);

// No parameter is set here: the meter runs with what its construction and Initialize leave.
static void BM_PeakMeterBlock(benchmark::State& state)
{
    CPeakMeter::CConfig config;
    config.channels = 2;
    CPeakMeter meter(config);
    meter.Initialize(CFilterInitConfig(), kRate);
    CStereoBlock block;
    RunBlocks(state, meter, block);
}
BENCHMARK(BM_PeakMeterBlock);

// The spectrum analyser merging a stereo block, at Precision range(0) and the default Speed.
static void BM_SpectrumAnalyzerBlock(benchmark::State& state)
{
    CSpectrumAnalyzer::CConfig config;
    config.channels = 2;
    config.mergeChannels = true;
    CSpectrumAnalyzer analyzer(config);
    analyzer.Initialize(CFilterInitConfig(), kRate);
    SetParam(analyzer, CSpectrumAnalyzer::kPrecision, double(state.range(0)));
    CStereoBlock block;
    RunBlocks(state, analyzer, block);
}
BENCHMARK(BM_SpectrumAnalyzerBlock)->Arg(7)->Arg(10);

// Rebuilding and publishing the curves of a 16384-point analysis, as at every output refresh.
static void BM_SpectrumCurvesRefresh(benchmark::State& state)
{
    CSpectrumAnalyzer::CConfig config;
    config.channels = 1;
    CSpectrumAnalyzer analyzer(config);
    analyzer.Initialize(CFilterInitConfig(), kRate);
    SetParam(analyzer, CSpectrumAnalyzer::kPrecision, 10);
    CStereoBlock block;
    // 40 · 512 = 20480 frames exceed the 16384 points of the analysis, so enough audio for a full
    // one has passed before the timing starts; 32 blocks would be just enough.
    for (int i = 0; i < 40; ++i)
        analyzer.Process(block.block);
    for (auto _ : state)
    {
        // No audio is fed inside the loop, so the processing of blocks stays out of the time.
        analyzer.Reset();  // marks the analysis as new
        analyzer.UpdateOutputs();
        analyzer.UpdateOutputObjects();
    }
}
BENCHMARK(BM_SpectrumCurvesRefresh);
