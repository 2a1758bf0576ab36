/*
 * Times what one audio block costs a plug-in host: delaying a bypassed block, recording a
 * processed one into the delay histories, and gathering MIDI events. Both delay benchmarks run on
 * the same filled stereo fixture and configure the line before the timed loop, so Configure is not
 * in the result. Rates are reported in items, which are samples over both channels or single
 * events.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "dsp/DynamicAudioStream.h"
#include "hosting/BufferMIDITarget.h"
#include "hosting/MultiChannelDelayLine.h"

using namespace Tarsk::Audio;
using namespace Tarsk::Audio::DSP;

namespace
{

constexpr int32_t kFrames = 512;

// block points at the inputs and outputs of its own object, so a copy would still refer to the
// streams of its source.
struct CStereoBlock
{
    CStereoBlock()
    {
        SetStreamsCount(inputs, 2);
        SetStreamsCount(outputs, 2);
        SetStreamsLength(inputs, kFrames);
        SetStreamsLength(outputs, kFrames);
        for (int32_t c = 0; c < 2; ++c)
        {
            float* data = inputs.Get(c).GetData();
            // A repeating ramp from 0 to 0.99, one step apart between the channels: i = 15 gives
            // 105 % 100 = 5, so 0.05 in channel 0 and 0.06 in channel 1.
            for (int32_t i = 0; i < kFrames; ++i)
                data[i] = float((i * 7 + c) % 100) * 0.01f;
        }
        block.inputs = &inputs;
        block.outputs = &outputs;
        block.framesCount = kFrames;
    }

    CDynamicAudioStreams inputs;
    CDynamicAudioStreams outputs;
    CProcessBlock block;
};

}  // namespace

// A bypassed stereo block of 512 frames delayed by range(0) samples.
static void BM_DelayLineProcess(benchmark::State& state)
{
    CStereoBlock stereo;
    CMultiChannelDelayLine line;
    line.Configure(int32_t(state.range(0)), 2);
    for (auto _ : state)
    {
        // Set again for each block, so the cost of setting an unchanged delay is timed too.
        line.SetDelay(int32_t(state.range(0)));
        benchmark::DoNotOptimize(line.Process(stereo.block));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames * 2);
}
BENCHMARK(BM_DelayLineProcess)->Arg(0)->Arg(64)->Arg(4096);

// The processed path: a stereo block of 512 frames recorded into the histories.
static void BM_DelayLineFeed(benchmark::State& state)
{
    CStereoBlock stereo;
    CMultiChannelDelayLine line;
    line.Configure(4096, 2);
    line.SetDelay(4096);
    for (auto _ : state)
    {
        line.Feed(stereo.block);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames * 2);
}
BENCHMARK(BM_DelayLineFeed);

// Collecting 64 events one by one and emptying the buffer, as a hosted processor does per block.
static void BM_BufferMIDITargetCollect(benchmark::State& state)
{
    MIDI::CBufferMIDITarget target(2048);
    const MIDI::CMIDIEvent event(0x90, 60, 100, 0.0);
    for (auto _ : state)
    {
        for (int i = 0; i < 64; ++i)
            benchmark::DoNotOptimize(target.SendMIDIEvent(event));
        target.Clear();
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_BufferMIDITargetCollect);
