// Real-time factor of the distortion core (stereo, 44.1 kHz, blocks of 512 frames): seconds of audio
// processed per second of CPU, at 1x, 2x and 4x oversampling, with steady parameters and with parameters
// gliding in every block.

#include <benchmark/benchmark.h>

#include <cmath>

#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterPropertiesVariations.h"
#include "effect/FulminorCore.h"

namespace
{

using namespace Tarsk::Audio::DSP;
using namespace PluginsFilters::Fulminor;

constexpr double kSampleRate = 44100;
constexpr int32_t kFrames = 512;

void BM_FulminorCore(benchmark::State& state)
{
    const int32_t oversample = int32_t(state.range(0));
    const bool gliding = state.range(1) != 0;

    PluginsFilters::CFulminorCore core(2);
    core.Initialize(CFilterInitConfig(), kSampleRate);
    CFilterPropertiesVariations variations;
    variations.Reset(core, 1);
    variations.ApplyPendingChanges();
    // A busy setting: asymmetric knees, envelope-controlled blend, phase shift, quantisation, decimation.
    const std::pair<int32_t, double> settings[] = {
        {kOversample, oversample}, {kDynRange, 60},   {kDynThreshold, 10}, {kDynCeiling, 80},
        {kShiftAmount, 6},         {kShiftFreq, 800}, {kXPlusDown, 0.2},   {kYPlusDown, 0.4},
        {kXPlusUp, 0.6},           {kYPlusUp, 0.8},   {kSmooth, 40},       {kSymmetric, 0},
        {kRectify, 20},            {kBitDepth, 12},   {kDrive, 3},         {kDecimation, 1},
        {kAntiAlias, 3},           {kMix, 80},
    };
    for (const auto& s : settings)
        variations.GetNext().SetParam(s.first, s.second);

    CDynamicAudioStreams in(4), out(2);
    for (int32_t c = 0; c < 4; ++c)
    {
        in.GetItem(c).SetLength(kFrames);
        for (int32_t i = 0; i < kFrames; ++i)
            in.GetItem(c).GetData()[i] = float(0.8 * std::sin(0.031 * i * (c + 1)));
    }
    for (int32_t c = 0; c < 2; ++c)
        out.GetItem(c).SetLength(kFrames);
    CProcessBlock block;
    block.inputs = &in;
    block.outputs = &out;
    block.framesCount = kFrames;
    block.variations = &variations;
    // The first block takes the settings over.
    variations.ComputeVariations(kFrames);
    core.Process(block);
    variations.ApplyPendingChanges();

    double drive = 3;
    for (auto _ : state)
    {
        if (gliding)
        {
            drive = drive > 5 ? 1 : drive + 0.5;
            variations.GetNext().SetParam(kDrive, drive);
            variations.GetNext().SetParam(kShiftFreq, 400 * drive);
        }
        variations.ComputeVariations(kFrames);
        core.Process(block);
        variations.ApplyPendingChanges();
        benchmark::DoNotOptimize(out.Get(0).GetConstData()[kFrames - 1]);
    }
    state.counters["realtime"] =
        benchmark::Counter(kFrames / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_FulminorCore)
    ->ArgNames({"oversample", "gliding"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMicrosecond);
