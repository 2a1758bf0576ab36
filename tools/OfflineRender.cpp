/*
 * Pulls a whole sound through an open effect block by block and reduces input and output to peak
 * and RMS figures. RenderOffline copies interleaved samples into one buffer per effect channel,
 * has the effect process them and interleaves the result again; MeasureChannels then runs over
 * both complete buffers. An effect that is already resumed keeps its sample rate and block size,
 * so a caller who resumes it first must have set both to suit.
 */
#include "tools/OfflineRender.h"

#include <algorithm>
#include <cmath>

namespace Tarsk::Tools
{

std::vector<CChannelMeter> MeasureChannels(const CAudioBuffer& buffer)
{
    std::vector<CChannelMeter> meters(size_t(std::max(buffer.channels, 0)));
    for (int32_t c = 0; c < buffer.channels; ++c)
    {
        double peak = 0.0, energy = 0.0;
        int64_t nonFinite = 0;
        bool sawNaN = false;
        for (int32_t i = 0; i < buffer.frames; ++i)
        {
            const double v = buffer.At(c, i);
            if (!std::isfinite(v))
            {
                // Left out of the sums, as a single NaN or infinity would swallow the energy of
                // the whole channel.
                ++nonFinite;
                sawNaN = sawNaN || std::isnan(v);
                continue;
            }
            peak = std::max(peak, std::fabs(v));
            energy += v * v;
        }
        CChannelMeter& meter = meters[size_t(c)];
        meter.nonFinite = nonFinite;
        if (nonFinite > 0)
            meter.peak = meter.rms = sawNaN ? std::nan("") : HUGE_VAL;
        else
        {
            meter.peak = peak;
            // Samples 0.5 and -0.5 give energy 0.5 and an RMS of sqrt(0.5 / 2) = 0.5; an empty
            // buffer gives 0 instead of dividing by zero.
            meter.rms = buffer.frames ? std::sqrt(energy / buffer.frames) : 0.0;
        }
    }
    return meters;
}

double ToDecibels(double level)
{
    if (std::isnan(level) || level == HUGE_VAL)
        return level;
    // 0.5 gives about -6.02 dB. The logarithm reaches -200 exactly at 1e-10, so the curve meets
    // the floor without a step.
    return level > 1e-10 ? 20.0 * std::log10(level) : -200.0;
}

bool RenderOffline(CVSTHostEffect& effect, const CAudioBuffer& input, const CAudioBuffer* sideChain,
                   int32_t blockSize, CAudioBuffer& output, CRenderReport& report)
{
    if (!effect.IsOpen() || blockSize <= 0 || input.channels <= 0)
        return false;
    const int32_t inputs = effect.GetNumInputs();
    const int32_t outputs = effect.GetNumOutputs();
    if (inputs < 0 || outputs < 0)
        return false;
    if (!effect.IsResumed())
    {
        effect.SetSampleRate(input.sampleRate);
        effect.SetBlockSize(blockSize);
        effect.Resume();
    }

    report = CRenderReport();
    report.mainInputs = std::min(inputs, std::max(outputs, 1));
    output.sampleRate = input.sampleRate;
    output.Resize(outputs, input.frames);

    // Non-interleaved channel buffers, as hosts hand them over.
    std::vector<std::vector<float>> in(size_t(inputs), std::vector<float>(size_t(blockSize), 0.0f));
    std::vector<std::vector<float>> out(size_t(outputs), std::vector<float>(size_t(blockSize), 0.0f));
    // The spare slot keeps both arrays non-empty for an effect without inputs or outputs.
    std::vector<float*> inPointers(size_t(inputs) + 1), outPointers(size_t(outputs) + 1);
    for (int32_t c = 0; c < inputs; ++c)
        inPointers[size_t(c)] = in[size_t(c)].data();
    for (int32_t c = 0; c < outputs; ++c)
        outPointers[size_t(c)] = out[size_t(c)].data();

    for (int32_t start = 0; start < input.frames; start += blockSize)
    {
        // 1000 frames in blocks of 512 run as 512 and 488.
        const int32_t frames = std::min(blockSize, input.frames - start);
        for (int32_t c = 0; c < inputs; ++c)
        {
            float* channel = in[size_t(c)].data();
            for (int32_t i = 0; i < frames; ++i)
            {
                const int32_t frame = start + i;
                if (c < report.mainInputs)
                    channel[i] = input.At(std::min(c, input.channels - 1), frame);
                else if (sideChain && sideChain->channels > 0 && frame < sideChain->frames)
                    channel[i] =
                        sideChain->At(std::min(c - report.mainInputs, sideChain->channels - 1), frame);
                else
                    channel[i] = 0.0f;
            }
        }
        effect.ProcessReplacing(inPointers.data(), outPointers.data(), frames);
        for (int32_t c = 0; c < outputs; ++c)
            for (int32_t i = 0; i < frames; ++i)
                output.At(c, start + i) = out[size_t(c)][size_t(i)];
        ++report.blocks;
        report.frames += frames;
    }
    // Only reported: the output is not shifted by it, and a tail beyond the input's last frame is
    // not rendered.
    report.latency = effect.GetInitialDelay();
    report.input = MeasureChannels(input);
    report.output = MeasureChannels(output);
    return true;
}

}  // namespace Tarsk::Tools
