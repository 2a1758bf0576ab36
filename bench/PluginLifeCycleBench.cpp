// The stereo plug-in module driven as a host drives it, through its binary interface only: the module is
// loaded with dlopen and every instance is created through VSTPluginMain and its dispatcher.
// - create + open + resume: entry point, effOpen, sample rate, block size, effMainsChanged(1);
// - close: effMainsChanged(0), effClose (also after a state chunk was set);
// - chunk get / set: the default state, as a host takes it for every undo point and gives it back.
// Absolute times move a lot on shared machines, so every case also reports "x_ref": its time per
// operation divided by the time of a fixed reference measured in the same run (a plain stereo biquad over
// one block of 512 frames).

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BenchReference.h"
#include "plugin/vst/VSTInterface.h"

#ifdef TARSK_VST_STEREO_MODULE

namespace
{

constexpr int32_t kFrames = 512;
constexpr float kSampleRate = 48000.0f;

VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

double ReferenceBlockSeconds() { return TarskBench::ReferenceBiquadBlockSeconds(); }

struct CModule
{
    void* handle = nullptr;
    VSTPluginMainProc entry = nullptr;
    CModule()
    {
        handle = dlopen(TARSK_VST_STEREO_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (handle)
            entry = reinterpret_cast<VSTPluginMainProc>(dlsym(handle, "VSTPluginMain"));
    }
    ~CModule()
    {
        if (handle)
            dlclose(handle);
    }
};

CModule& Module()
{
    static CModule module;
    return module;
}

VstIntPtr Dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                   void* ptr = nullptr, float opt = 0.0f)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

AEffect* CreateOpenResume()
{
    AEffect* effect = Module().entry(HostCallback);
    if (!effect)
        return nullptr;
    Dispatch(effect, effOpen);
    Dispatch(effect, effSetSampleRate, 0, 0, nullptr, kSampleRate);
    Dispatch(effect, effSetBlockSize, 0, kFrames);
    Dispatch(effect, effMainsChanged, 0, 1);
    return effect;
}

void Close(AEffect* effect)
{
    Dispatch(effect, effMainsChanged, 0, 0);
    Dispatch(effect, effClose);
}

void ReportRatio(benchmark::State& state, double seconds, int64_t operations)
{
    if (operations > 0)
        state.counters["x_ref"] = seconds / double(operations) / ReferenceBlockSeconds();
}

using Clock = std::chrono::steady_clock;

void BM_PluginCreateOpenResume(benchmark::State& state)
{
    if (!Module().entry)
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
    if (!Module().entry)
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

// Argument: 0 the bank chunk, 1 the program chunk.
void BM_PluginChunkGet(benchmark::State& state)
{
    AEffect* effect = Module().entry ? CreateOpenResume() : nullptr;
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
    AEffect* effect = Module().entry ? CreateOpenResume() : nullptr;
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
