// Real-time factor of the whole stereo effect (48 kHz, blocks of 512 frames): seconds of audio processed
// per second of CPU. Axes: oversampling 1x, 2x, 4x; scenario 0 every input at its default, 1 every stage
// switched on with "Shift Amount" 100, 2 as 1 with a busy core; inputs static, or every real-valued input
// gliding to a new value in every block.
// Outputs are published at 50 Hz as the plug-in core does. A last case measures silent blocks once the
// effect's tail has passed.
// Absolute figures move a lot on shared machines, so every case also reports "x_ref": its time per block
// divided by the time of a plain stereo biquad over a block of the same size measured in the same run
// (BenchReference.h). A real-time factor of 400 is an x_ref of 4444 / 400 = 11.1 when the reference runs
// 4444 times faster than real time (2.4 us per block).

#include <benchmark/benchmark.h>

#include <chrono>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "datamodel/ParamInfo.h"
#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterPropertiesVariations.h"
#include "effect/Fulminor.h"

#include "BenchReference.h"

namespace
{

using namespace Tarsk::Audio::DSP;
using PluginsFilters::CStereoFulminor;
using Tarsk::DataModel::Objects::IConstParamInfo;

constexpr double kSampleRate = 48000;
constexpr int32_t kFrames = 512;
// The plug-in core publishes outputs 50 times a second.
constexpr int32_t kRefreshFrames = 960;

constexpr int32_t kOversample = 41;
constexpr int32_t kPostOffset = 53;

// Inputs whose value decides whether a stage runs: gate and compressor ratios, band gains and comb mixes.
bool SwitchesAStage(int32_t input)
{
    for (int32_t pre : {15, 18, 21, 24, 26, 30})
        if (input == pre || input == pre + kPostOffset)
            return true;
    return input == 3 || input == 7;
}

// Every stage on: gate and compressor working, every band of both equalizers, both analysers, the side
// chain taken after the pre-distortion equalizer, and the longest phase-shift cascade; the core's other
// inputs at their defaults.
const std::vector<std::pair<int32_t, double>>& EveryStage()
{
    static const std::vector<std::pair<int32_t, double>> settings = [] {
        std::vector<std::pair<int32_t, double>> s = {{1, 3}, {2, -40}, {3, 4}, {6, -18}, {7, 0.5}, {43, 100}};
        // Both equalizers: every band, the comb and the analyser.
        const std::pair<int32_t, double> bands[] = {{13, 2},  {15, 3},  {18, 4},    {21, -3}, {24, 2},
                                                    {26, -2}, {27, 9000}, {28, 3}, {30, 20},  {32, 1}};
        for (const auto& band : bands)
        {
            s.push_back(band);
            s.push_back({band.first + kPostOffset, band.second});
        }
        return s;
    }();
    return settings;
}

// On top of every stage, a busy core: an envelope-driven blend, asymmetric knees, rectification, bit
// reduction, drive, decimation with anti-aliasing and a dry/wet mix.
const std::vector<std::pair<int32_t, double>>& BusyCore()
{
    static const std::vector<std::pair<int32_t, double>> settings = {
        {34, 60}, {39, 10},  {40, 80}, {42, 800}, {44, 0.2}, {45, 0.4}, {46, 0.6}, {47, 0.8},
        {54, 0},  {55, 40},  {56, 20}, {57, 12},  {59, 3},   {60, 1},   {61, 3},   {62, 80},
    };
    return settings;
}

enum EScenario : int32_t
{
    kDefaults = 0,
    kEveryStage = 1,
    kEveryStageBusyCore = 2
};

class CEffectRunner
{
public:
    CEffectRunner(int32_t oversample, int32_t scenario) : m_in(4), m_out(2)
    {
        CFilterInitConfig config;
        config.maxBlockSize = kFrames;
        m_fx.Initialize(config, kSampleRate);
        m_variations.Reset(m_fx, 1);
        m_variations.ApplyPendingChanges();

        const IConstParamInfos& inputs = m_fx.GetInputParamsInfo();
        m_base.resize(size_t(inputs.GetCount()));
        for (int32_t i = 0; i < inputs.GetCount(); ++i)
            m_base[size_t(i)] = inputs.Get(i).GetDefault();
        if (scenario != kDefaults)
            for (const auto& s : EveryStage())
                m_base[size_t(s.first)] = s.second;
        if (scenario == kEveryStageBusyCore)
            for (const auto& s : BusyCore())
                m_base[size_t(s.first)] = s.second;
        m_base[kOversample] = oversample;
        for (int32_t i = 0; i < inputs.GetCount(); ++i)
        {
            const IConstParamInfo& info = inputs.Get(i);
            // Real values glide; switches, sources and step counts keep the scenario's structure.
            if (info.GetType() == Tarsk::DataModel::Objects::kParamTypeReal &&
                (scenario != kDefaults || !SwitchesAStage(i)))
                m_moving.push_back(i);
        }

        for (int32_t c = 0; c < 4; ++c)
        {
            m_in.GetItem(c).SetLength(kFrames);
            float* data = m_in.GetItem(c).GetData();
            for (int32_t i = 0; i < kFrames; ++i)
                data[i] = c < 2 ? float(0.5 * std::sin(0.031 * i * (c + 1))) : float(0.3 * std::sin(0.007 * i));
        }
        for (int32_t c = 0; c < 2; ++c)
            m_out.GetItem(c).SetLength(kFrames);

        for (size_t i = 0; i < m_base.size(); ++i)
            m_variations.GetNext().SetParam(int32_t(i), m_base[i]);
        // Past the switch fades of the settings above.
        for (int32_t block = 0; block < 8; ++block)
            Process(false);
    }

    void Process(bool moving)
    {
        if (moving)
        {
            m_sign = -m_sign;
            const IConstParamInfos& inputs = m_fx.GetInputParamsInfo();
            for (int32_t i : m_moving)
            {
                const IConstParamInfo& info = inputs.Get(i);
                // 2 % of the range either side of the scenario's value: stages keep their state.
                double value = m_base[size_t(i)] + m_sign * 0.02 * (info.GetMax() - info.GetMin());
                value = value < info.GetMin() ? info.GetMin() : (value > info.GetMax() ? info.GetMax() : value);
                m_variations.GetNext().SetParam(i, value);
            }
        }
        const bool changed = m_variations.GetNext().HasParamChanges();
        if (changed)
            m_variations.ComputeVariations(kFrames);
        CProcessBlock block;
        block.inputs = &m_in;
        block.outputs = &m_out;
        block.framesCount = kFrames;
        if (changed)
            block.variations = &m_variations;
        m_fx.Process(block);
        if (changed)
            m_variations.ApplyPendingChanges();
        Publish();
    }

    void ProcessSilence()
    {
        CProcessBlock block;
        block.outputs = &m_out;
        block.framesCount = kFrames;
        m_fx.ProcessSilence(block);
        Publish();
    }

    const CDynamicAudioStreams& Outputs() const { return m_out; }
    int32_t GetTailSize() const { return m_fx.GetTailSize(); }

private:
    void Publish()
    {
        m_sinceRefresh += kFrames;
        if (m_sinceRefresh < kRefreshFrames)
            return;
        m_sinceRefresh -= kRefreshFrames;
        m_fx.UpdateOutputs();
        m_fx.UpdateOutputObjects();
    }

    CStereoFulminor m_fx;
    CFilterPropertiesVariations m_variations;
    CDynamicAudioStreams m_in;
    CDynamicAudioStreams m_out;
    std::vector<double> m_base;
    std::vector<int32_t> m_moving;
    double m_sign = 1;
    int32_t m_sinceRefresh = 0;
};

void SetRealTimeFactor(benchmark::State& state, double seconds)
{
    state.counters["realtime"] =
        benchmark::Counter(kFrames / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
    if (state.iterations() > 0)
        state.counters["x_ref"] =
            seconds / double(state.iterations()) / TarskBench::ReferenceBiquadBlockSeconds();
}

using BenchClock = std::chrono::steady_clock;

double SecondsSince(BenchClock::time_point start)
{
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

void BM_Fulminor(benchmark::State& state)
{
    const bool moving = state.range(2) != 0;
    auto runner = std::make_unique<CEffectRunner>(int32_t(state.range(0)), int32_t(state.range(1)));
    TarskBench::ReferenceBiquadBlockSeconds();
    const auto start = BenchClock::now();
    for (auto _ : state)
    {
        runner->Process(moving);
        benchmark::DoNotOptimize(runner->Outputs().Get(0).GetConstData()[kFrames - 1]);
    }
    SetRealTimeFactor(state, SecondsSince(start));
}

void BM_FulminorSilencePastTail(benchmark::State& state)
{
    auto runner = std::make_unique<CEffectRunner>(2, kEveryStageBusyCore);
    const int32_t tailBlocks = runner->GetTailSize() / kFrames + 2;
    for (int32_t block = 0; block < tailBlocks; ++block)
        runner->ProcessSilence();
    TarskBench::ReferenceBiquadBlockSeconds();
    const auto start = BenchClock::now();
    for (auto _ : state)
    {
        runner->ProcessSilence();
        benchmark::DoNotOptimize(runner->Outputs().Get(0).GetConstData()[kFrames - 1]);
    }
    SetRealTimeFactor(state, SecondsSince(start));
}

}  // namespace

BENCHMARK(BM_Fulminor)
    ->ArgNames({"oversample", "scenario", "moving"})
    ->ArgsProduct({{0, 1, 2}, {kDefaults, kEveryStage, kEveryStageBusyCore}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FulminorSilencePastTail)->Unit(benchmark::kMicrosecond);
