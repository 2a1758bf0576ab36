/*
 * Times a Butterworth cascade of second-order sections, with a first-order section for odd orders,
 * alone per sample and then between the gathering and scattering of stereo frames. Both benchmarks
 * take their filter from MakeCascade, which computes the coefficients directly. Samples are
 * filtered in place, and each channel is processed with a state of its own.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "dsp/BiquadFiltersCascadeProc.h"
#include "dsp/ChannelsFrameBuffer.h"
#include "dsp/DynamicAudioStream.h"

using namespace Tarsk::Audio::DSP;
using namespace Tarsk::Audio::DSP::Algorithm;

namespace
{

// A stable low-pass cascade of the given order, with the last section and the first-order section faded
// in so that every path of the per-sample code runs.
ButterworthFilterProc<double> MakeCascade(int32_t order)
{
    ButterworthFilterProc<double> proc(1, order);
    proc.Prepare(1, order);
    // Bilinear transform with the cutoff prewarped: 1000 Hz at 48000 Hz gives w = tan(0.0654),
    // about 0.0655.
    const double w = std::tan(std::numbers::pi * 1000.0 / 48000.0);
    for (int32_t i = 0; i < proc.sections.GetSize(); ++i)
    {
        // The sections of a Butterworth filter differ in Q alone: order 8 gives about 2.56 for i =
        // 0 down to 0.51 for i = 3.
        const double q = 1.0 / (2.0 * std::sin(std::numbers::pi * (2 * i + 1) / (2.0 * order)));
        const double norm = 1.0 / (1.0 + w / q + w * w);
        // The last two values are the feedback coefficients with their sign turned; the five
        // together give a gain of 1 at 0 Hz.
        proc.sections[i] = {w * w * norm, 2 * w * w * norm, w * w * norm, -2 * (w * w - 1) * norm,
                            -(1 - w / q + w * w) * norm};
    }
    proc.b0 = proc.b1 = w / (1 + w);
    proc.c1 = (1 - w) / (1 + w);
    proc.lastSectionMix = 0.75;
    proc.firstOrderMix = proc.odd ? 1.0 : 0.0;
    proc.UpdateChannelStates();
    return proc;
}

}  // namespace

// One sample through a cascade of order range(0).
static void BM_CascadeProcessSample(benchmark::State& state)
{
    ButterworthFilterProc<double> proc = MakeCascade(int32_t(state.range(0)));
    CBiquadCascadeState& channel = proc.channelStates[0];
    double x = 0;
    int64_t n = 0;
    for (auto _ : state)
    {
        // A square wave: the sign flips every 64 samples, starting at -1, so the filter keeps
        // getting new steps to respond to.
        double sample = (n++ & 64) ? 1.0 : -1.0;
        proc.ProcessSample(channel, sample);
        x += sample;
    }
    benchmark::DoNotOptimize(x);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CascadeProcessSample)->Arg(2)->Arg(5)->Arg(8)->Arg(20);

// A stereo block of 512 frames through the frame buffer and an order-8 cascade per channel.
static void BM_FrameBufferCascadeBlock(benchmark::State& state)
{
    const int32_t frames = 512;
    ButterworthFilterProc<double> proc = MakeCascade(8);
    proc.Prepare(2, 8);
    CDynamicAudioStreams in(2), out(2);
    for (int32_t c = 0; c < 2; ++c)
    {
        in.GetItem(c).SetLength(frames);
        out.GetItem(c).SetLength(frames);
        for (int32_t i = 0; i < frames; ++i)
            in.GetItem(c).GetData()[i] = float(std::sin(0.05 * i));
    }
    CChannelsFrameBuffer buffer(2, 2, 0);
    for (auto _ : state)
    {
        buffer.BeginBlock(in, out, frames);
        for (int32_t i = 0; i < frames; ++i)
        {
            // The frame is filtered in place, so both channels must be done before ScatterFrame
            // passes it on.
            buffer.GatherFrame();
            double* frame = buffer.GetFrame();
            proc.ProcessSample(proc.channelStates[0], frame[0]);
            proc.ProcessSample(proc.channelStates[1], frame[1]);
            buffer.ScatterFrame();
        }
        benchmark::DoNotOptimize(out.Get(0).GetConstData()[frames - 1]);
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_FrameBufferCascadeBlock);
