#pragma once
// Drives one leaf block the way the plug-in core does: initialisation, input changes carried as the
// variations of the next block, and blocks of float samples in and out.

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "dsp/DynamicAudioStream.h"
#include "dsp/Filter.h"
#include "dsp/FilterProperties.h"
#include "dsp/FilterPropertiesVariations.h"

namespace TarskDspTest
{

using Tarsk::Audio::DSP::CDynamicAudioStreams;
using Tarsk::Audio::DSP::CFilterInitConfig;
using Tarsk::Audio::DSP::CFilterProperties;
using Tarsk::Audio::DSP::CFilterPropertiesVariations;
using Tarsk::Audio::DSP::CProcessBlock;
using Tarsk::Audio::DSP::IFilter;

using CChannels = std::vector<std::vector<float>>;

class CBlockHarness
{
public:
    CBlockHarness(IFilter& filter, double sampleRate, int32_t inputs = -1, int32_t outputs = -1)
        : m_filter(filter), m_rate(sampleRate)
    {
        CFilterInitConfig config;
        config.inputsCount = inputs;
        config.outputsCount = outputs;
        m_filter.Initialize(config, sampleRate);
        m_variations.Reset(m_filter, 1);
        m_variations.ApplyPendingChanges();
    }

    // Drives a block that is initialised already (a clone), leaving its state alone.
    struct SAttach
    {
    };
    CBlockHarness(IFilter& filter, double sampleRate, SAttach) : m_filter(filter), m_rate(sampleRate)
    {
        m_variations.Reset(m_filter, 1);
        m_variations.ApplyPendingChanges();
    }

    // The change reaches the block with the next Process, as a ramp over that block.
    void Change(int32_t param, double value)
    {
        m_variations.GetNext().SetParam(param, value);
        m_pending = true;
    }

    // Sets the values at once, as the plug-in core does after restoring a state.
    void Apply(const std::vector<std::pair<int32_t, double>>& values)
    {
        CFilterProperties properties;
        properties.Resize(m_filter);
        for (int32_t i = 0; i < m_filter.GetInputParamsInfo().GetCount(); ++i)
            properties.GetParams().SetValue(i, m_variations.GetCurrent().GetParamsValues().GetValue(i));
        for (const auto& [index, value] : values)
        {
            properties.SetParam(index, value);
            m_variations.GetCurrent().GetParams().SetValue(index, value);
            m_variations.GetNext().GetParams().SetValue(index, value);
        }
        m_filter.SetInputs(properties);
    }

    // One block; outputs start filled with `fill` so that unwritten outputs show.
    CChannels Process(const CChannels& inputs, int32_t outputs, float fill = 12345.0f)
    {
        const int32_t frames = inputs.empty() ? 0 : static_cast<int32_t>(inputs[0].size());
        CDynamicAudioStreams in(static_cast<int32_t>(inputs.size()));
        for (size_t c = 0; c < inputs.size(); ++c)
        {
            in.GetItem(static_cast<int32_t>(c)).SetLength(frames);
            for (int32_t i = 0; i < frames; ++i)
                in.GetItem(static_cast<int32_t>(c)).GetData()[i] = inputs[c][i];
        }
        CDynamicAudioStreams out(outputs);
        for (int32_t c = 0; c < outputs; ++c)
        {
            out.GetItem(c).SetLength(frames);
            for (int32_t i = 0; i < frames; ++i)
                out.GetItem(c).GetData()[i] = fill;
        }
        CProcessBlock block;
        block.inputs = &in;
        block.outputs = &out;
        block.framesCount = frames;
        if (m_pending)
        {
            m_variations.ComputeVariations(frames);
            block.variations = &m_variations;
        }
        m_filter.Process(block);
        if (m_pending)
        {
            m_variations.ApplyPendingChanges();
            m_pending = false;
        }
        CChannels result(outputs);
        for (int32_t c = 0; c < outputs; ++c)
            result[c].assign(out.Get(c).GetConstData(), out.Get(c).GetConstData() + frames);
        return result;
    }

    std::vector<float> ProcessMono(const std::vector<float>& input) { return Process({input}, 1)[0]; }

    // The gain at hz: a cosine through the block (in blocks of 480 frames), measured over 4800 frames after
    // `settle` frames; 4800 frames hold whole periods of every multiple of 10 Hz at 48 kHz.
    double MeasureGain(double hz, int settle = 4800)
    {
        const double w = 2.0 * std::numbers::pi * hz / m_rate;
        std::complex<double> in, out;
        int n = 0;
        const int total = settle + 4800;
        while (n < total)
        {
            std::vector<float> x(480);
            for (int i = 0; i < 480; ++i)
                x[i] = static_cast<float>(0.5 * std::cos(w * (n + i)));
            const std::vector<float> y = ProcessMono(x);
            for (int i = 0; i < 480; ++i, ++n)
                if (n >= settle)
                {
                    const std::complex<double> rotor = std::polar(1.0, -w * n);
                    in += static_cast<double>(x[i]) * rotor;
                    out += static_cast<double>(y[i]) * rotor;
                }
        }
        return std::abs(out) / std::abs(in);
    }

private:
    IFilter& m_filter;
    double m_rate;
    CFilterPropertiesVariations m_variations;
    bool m_pending = false;
};

inline double TodB(double gain)
{
    return 20.0 * std::log10(gain);
}

inline std::vector<float> Impulse(int frames, int at = 0, float height = 1.0f)
{
    std::vector<float> x(frames, 0.0f);
    x[at] = height;
    return x;
}

inline std::vector<float> Noise(int frames, unsigned seed = 1)
{
    std::vector<float> x(frames);
    for (int i = 0; i < frames; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        x[i] = static_cast<float>((seed >> 8) * (1.0 / 16777216.0) - 0.5);
    }
    return x;
}

}  // namespace TarskDspTest
