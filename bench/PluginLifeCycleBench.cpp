// The stereo plug-in module driven as a host drives it, through its binary interface only: the module is
// loaded with dlopen and every instance is created through VSTPluginMain and its dispatcher.
// - create + open + resume: entry point, effOpen, sample rate, block size, effMainsChanged(1);
// - close: effMainsChanged(0), effClose (also after a state chunk was set, and of thirty instances open);
// - chunk get / set: the default state, as a host takes it for every undo point and gives it back.
// Absolute times move a lot on shared machines, so every case also reports "x_ref": its time per
// operation divided by the time of a fixed reference measured in the same run (a plain stereo biquad over
// one block of 512 frames).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BenchPluginModule.h"
#include "BenchReference.h"

#ifdef TARSK_VST_STEREO_MODULE

namespace
{

using TarskBench::CPluginModule;

double ReferenceBlockSeconds() { return TarskBench::ReferenceBiquadBlockSeconds(); }

CPluginModule& Module() { return TarskBench::StereoModule(); }

VstIntPtr Dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                   void* ptr = nullptr, float opt = 0.0f)
{
    return CPluginModule::Dispatch(effect, opcode, index, value, ptr, opt);
}

AEffect* CreateOpenResume() { return Module().CreateOpenResume(); }

void Close(AEffect* effect) { CPluginModule::Close(effect); }

void ReportRatio(benchmark::State& state, double seconds, int64_t operations)
{
    if (operations > 0)
        state.counters["x_ref"] = seconds / double(operations) / ReferenceBlockSeconds();
}

using Clock = std::chrono::steady_clock;

void BM_PluginCreateOpenResume(benchmark::State& state)
{
    if (!Module().IsLoaded())
    {
        state.SkipWithError("the plug-in module does not load");
        return;
    }
    ReferenceBlockSeconds();
    double total = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        AEffect* effect = CreateOpenResume();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        total += elapsed;
        if (effect)
            Close(effect);
    }
    ReportRatio(state, total, state.iterations());
}
BENCHMARK(BM_PluginCreateOpenResume)->UseManualTime()->Unit(benchmark::kMillisecond);

// Times the close of fresh instances; with a chunk, the host first hands each its own state back, as when
// a session is restored and closed again.
void TimeClose(benchmark::State& state, bool afterChunkSet)
{
    if (!Module().IsLoaded())
    {
        state.SkipWithError("the plug-in module does not load");
        return;
    }
    ReferenceBlockSeconds();
    double total = 0;
    for (auto _ : state)
    {
        AEffect* effect = CreateOpenResume();
        if (!effect)
        {
            state.SkipWithError("no effect");
            return;
        }
        if (afterChunkSet)
        {
            void* data = nullptr;
            const VstIntPtr bytes = Dispatch(effect, effGetChunk, 0, 0, &data);
            std::vector<char> chunk(static_cast<const char*>(data), static_cast<const char*>(data) + bytes);
            Dispatch(effect, effSetChunk, 0, VstIntPtr(chunk.size()), chunk.data());
        }
        const auto start = Clock::now();
        Close(effect);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        total += elapsed;
    }
    ReportRatio(state, total, state.iterations());
}

void BM_PluginClose(benchmark::State& state)
{
    TimeClose(state, false);
}
BENCHMARK(BM_PluginClose)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PluginCloseAfterChunkSet(benchmark::State& state)
{
    TimeClose(state, true);
}
BENCHMARK(BM_PluginCloseAfterChunkSet)->UseManualTime()->Unit(benchmark::kMillisecond);

// Thirty instances open, as in a session, then closed one after the other: the time of each close (the
// process keeps the module's shared threads and caches alive for the others, and the allocator holds
// thirty instances' worth of memory). The instances are made again, untimed, between rounds.
void BM_PluginCloseAmongThirty(benchmark::State& state)
{
    constexpr int32_t kInstances = 30;
    if (!Module().IsLoaded())
    {
        state.SkipWithError("the plug-in module does not load");
        return;
    }
    ReferenceBlockSeconds();
    double total = 0;
    int64_t closes = 0;
    std::vector<AEffect*> effects;
    for (auto _ : state)
    {
        state.PauseTiming();
        effects.clear();
        for (int32_t i = 0; i < kInstances; ++i)
            if (AEffect* effect = CreateOpenResume())
                effects.push_back(effect);
        state.ResumeTiming();
        double round = 0;
        for (AEffect* effect : effects)
        {
            const auto start = Clock::now();
            Close(effect);
            round += std::chrono::duration<double>(Clock::now() - start).count();
        }
        state.SetIterationTime(effects.empty() ? 0 : round / double(effects.size()));
        total += round;
        closes += int64_t(effects.size());
    }
    ReportRatio(state, total, closes);
}
BENCHMARK(BM_PluginCloseAmongThirty)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Argument: 0 the bank chunk, 1 the program chunk.
void BM_PluginChunkGet(benchmark::State& state)
{
    AEffect* effect = Module().IsLoaded() ? CreateOpenResume() : nullptr;
    if (!effect)
    {
        state.SkipWithError("no effect");
        return;
    }
    ReferenceBlockSeconds();
    const VstInt32 index = VstInt32(state.range(0));
    VstIntPtr bytes = 0;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        void* data = nullptr;
        bytes = Dispatch(effect, effGetChunk, index, 0, &data);
        benchmark::DoNotOptimize(data);
    }
    ReportRatio(state, std::chrono::duration<double>(Clock::now() - start).count(), state.iterations());
    state.counters["bytes"] = double(bytes);
    Close(effect);
}
BENCHMARK(BM_PluginChunkGet)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PluginChunkSet(benchmark::State& state)
{
    AEffect* effect = Module().IsLoaded() ? CreateOpenResume() : nullptr;
    if (!effect)
    {
        state.SkipWithError("no effect");
        return;
    }
    ReferenceBlockSeconds();
    const VstInt32 index = VstInt32(state.range(0));
    void* data = nullptr;
    const VstIntPtr bytes = Dispatch(effect, effGetChunk, index, 0, &data);
    std::vector<char> chunk(static_cast<const char*>(data), static_cast<const char*>(data) + bytes);
    const auto start = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(Dispatch(effect, effSetChunk, index, VstIntPtr(chunk.size()), chunk.data()));
    ReportRatio(state, std::chrono::duration<double>(Clock::now() - start).count(), state.iterations());
    state.counters["bytes"] = double(bytes);
    Close(effect);
}
BENCHMARK(BM_PluginChunkSet)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The reference itself, for the record.
void BM_PluginReferenceBiquadBlock(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(ReferenceBlockSeconds());
}
BENCHMARK(BM_PluginReferenceBiquadBlock)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

#endif
