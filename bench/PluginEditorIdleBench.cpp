// What an instance of the stereo module costs while nothing happens, through its binary interface and a host
// window of the bench's own X connection (BenchEditorHost.h): its editor never opened (0), open in a mapped
// window (1), open in a window the host has hidden (2, unmapped, as hosts that hide rather than close editor
// windows do) and opened once, then closed (3). For 10 s of real time (TARSK_BENCH_IDLE_SECONDS) the bench
// plays a host at rest: a block of 512 frames of silence every 10.7 ms and an effEditIdle call every 20 ms.
// Counters: "cpu_percent", the CPU time of the whole process over that time (the host's thread with its
// block and idle calls, the instance's message loop, the editor's) per wall time; the durations of the idle
// calls, "idle_p50_ms", "idle_p99_ms" and "idle_max_ms". BM_EditorWithSound plays a swelling sine instead of
// silence.
// Needs an X display (run under Xvfb).

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BenchEditorHost.h"

#ifdef TARSK_VST_STEREO_MODULE

namespace
{

using TarskBench::CEditorBenchHost;
using Clock = std::chrono::steady_clock;

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

double IdleSeconds()
{
    const char* text = std::getenv("TARSK_BENCH_IDLE_SECONDS");
    const double seconds = text ? std::atof(text) : 10.0;
    return seconds > 0 ? seconds : 10.0;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

enum EEditor
{
    kNeverOpened = 0,
    kOpen = 1,
    kHidden = 2,
    kClosed = 3
};

void RunEditor(benchmark::State& state, bool sound)
{
    const auto scenario = EEditor(state.range(0));
    CEditorBenchHost host;
    std::string error;
    if (!host.Start(error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    AEffect* effect = host.GetEffect();
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.Dispatch(effSetBlockSize, 0, 512);
    host.Dispatch(effMainsChanged, 0, 1);
    if (scenario != kNeverOpened && !host.Open())
    {
        state.SkipWithError("the editor did not open and paint");
        return;
    }
    if (scenario == kHidden)
        host.Hide();
    if (scenario == kClosed)
        host.Close();

    std::vector<std::vector<float>> buffers(size_t(effect->numInputs + effect->numOutputs), std::vector<float>(512));
    std::vector<float*> inputs, outputs;
    for (int32_t c = 0; c < effect->numInputs; ++c)
        inputs.push_back(buffers[size_t(c)].data());
    for (int32_t c = 0; c < effect->numOutputs; ++c)
        outputs.push_back(buffers[size_t(effect->numInputs + c)].data());
    // With sound: a sine of 375 Hz (four periods a block) on the main inputs whose level swells and
    // fades once a second between -40 and -6 dB, so that the meters move all the time.
    std::vector<float> sine(512);
    for (int32_t i = 0; i < 512; ++i)
        sine[size_t(i)] = float(std::sin(2 * 3.141592653589793 * 4.0 * i / 512.0));
    auto fill = [&](int64_t block) {
        if (!sound)
            return;
        const double phase = 2 * 3.141592653589793 * double(block % 94) / 94.0;
        const float gain = float(std::pow(10.0, (-23.0 + 17.0 * std::sin(phase)) / 20.0));
        for (int32_t c = 0; c < effect->numInputs && c < 2; ++c)
            for (int32_t i = 0; i < 512; ++i)
                buffers[size_t(c)][size_t(i)] = gain * sine[size_t(i)];
    };
    const bool editing = scenario == kOpen || scenario == kHidden;

    // A second of it first, so that the figures begin at rest.
    const auto blockPeriod = std::chrono::microseconds(10667);
    auto rest = [&](double seconds, std::vector<double>* idleCalls) {
        const auto start = Clock::now();
        auto nextBlock = start;
        int64_t blocks = 0;
        while (std::chrono::duration<double>(Clock::now() - start).count() < seconds)
        {
            std::this_thread::sleep_until(nextBlock);
            fill(blocks);
            effect->processReplacing(effect, inputs.data(), outputs.data(), 512);
            if (editing && blocks % 2 == 0)
            {
                const auto before = Clock::now();
                host.Dispatch(effEditIdle);
                if (idleCalls)
                    idleCalls->push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            }
            ++blocks;
            nextBlock += blockPeriod;
        }
    };
    rest(1.0, nullptr);

    const double seconds = IdleSeconds();
    std::vector<double> idleCalls;
    double cpu = 0, wall = 0;
    for (auto _ : state)
    {
        const double cpuStart = ProcessSeconds();
        const auto start = Clock::now();
        rest(seconds, &idleCalls);
        cpu = ProcessSeconds() - cpuStart;
        wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(wall);
    }
    state.counters["cpu_percent"] = wall > 0 ? 100 * cpu / wall : 0;
    state.counters["idle_p50_ms"] = Percentile(idleCalls, 0.5);
    state.counters["idle_p99_ms"] = Percentile(idleCalls, 0.99);
    state.counters["idle_max_ms"] = idleCalls.empty() ? 0 : *std::max_element(idleCalls.begin(), idleCalls.end());
    if (scenario == kHidden)
        host.Show();
    host.Dispatch(effMainsChanged, 0, 0);
}
void BM_EditorAtRest(benchmark::State& state)
{
    RunEditor(state, false);
}
BENCHMARK(BM_EditorAtRest)
    ->ArgName("editor")
    ->DenseRange(kNeverOpened, kClosed)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The editor open or hidden while the instance plays a sine: what drawing the moving meters and curves
// costs, and that a hidden editor draws none of it.
void BM_EditorWithSound(benchmark::State& state)
{
    RunEditor(state, true);
}
BENCHMARK(BM_EditorWithSound)
    ->ArgName("editor")
    ->Arg(kNeverOpened)
    ->Arg(kOpen)
    ->Arg(kHidden)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

#endif
