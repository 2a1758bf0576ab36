// The stereo plug-in module driven as a host drives it, through its binary interface only: the module is
// loaded with dlopen and every instance is created through VSTPluginMain and its dispatcher.
// - create + open + resume: entry point, effOpen, sample rate, block size, effMainsChanged(1);
// - close: effMainsChanged(0), effClose;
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

// A direct-form I stereo biquad (low-pass) over one block of noise: the unit every figure is divided by.
double ReferenceBlockSeconds()
{
    static const double seconds = [] {
        std::vector<float> in(kFrames * 2), out(kFrames * 2);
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
                    for (int i = 0; i < kFrames; ++i)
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

void BM_PluginClose(benchmark::State& state)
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
        const auto start = Clock::now();
        Close(effect);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        total += elapsed;
    }
    ReportRatio(state, total, state.iterations());
}
BENCHMARK(BM_PluginClose)->UseManualTime()->Unit(benchmark::kMillisecond);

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
