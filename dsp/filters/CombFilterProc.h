#pragma once
// A feed-forward comb per channel: each sample is mixed with a copy of itself from `delay` samples ago. The
// delay glides to its target with a one-pole smoother and is read with linear interpolation, so that
// frequency changes sweep without clicks.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dsp/Array.h"
#include "dsp/Denormals.h"

namespace Tarsk::Audio::DSP::Algorithm
{

// A ring whose length is a power of two, so that positions wrap with the mask.
struct CDelayLine
{
    Core::Array<double> samples;
    int32_t mask = 0;
    int32_t writePosition = 0;
    int32_t length = 0;
};

class CCombFilterProc
{
public:
    // One empty line per channel, dry 1, wet 0, no delay.
    explicit CCombFilterProc(int32_t channels);

    // Lines for the channels processed; lines added are empty until SetSampleRate gives them storage.
    void SetChannelsCount(int32_t channels);
    int32_t GetChannelsCount() const { return m_lines.GetSize(); }
    // Sizes every line for 50 ms at the rate (a power of two, at least 2) and sets the smoother to cover 90 %
    // of a step in 50 ms. A line that already has that length keeps its storage and content.
    void SetSampleRate(double sampleRate);
    // Silent lines; the delay jumps to its target.
    void Reset();

    // Kept within what the lines hold (a NaN gives 0), so that reads never pass the oldest sample.
    void SetTargetDelay(double delay);
    double GetTargetDelay() const { return m_targetDelay; }
    double GetCurrentDelay() const { return m_currentDelay; }
    void SetGains(double dry, double wet)
    {
        m_dry = dry;
        m_wet = wet;
    }
    double GetDry() const { return m_dry; }
    double GetWet() const { return m_wet; }
    double GetSmoothingCoefficient() const { return m_smoothing; }
    int32_t GetLineLength() const { return m_lineLength; }
    const CDelayLine& GetLine(int32_t channel) const { return m_lines[channel]; }

    // One step of the delay smoother, then frame values 0 .. channels - 1 combed in place.
    void ProcessFrame(double* frame)
    {
        double delay = FlushDenormal((m_targetDelay - m_currentDelay) * m_smoothing + m_currentDelay);
        m_currentDelay = delay;
        m_delayInteger = static_cast<int32_t>(delay);
        m_delayFraction = delay - m_delayInteger;
        const int32_t i = m_delayInteger;
        const double f = m_delayFraction;

        CDelayLine* lines = m_lines.GetData();
        const int32_t channels = m_lines.GetSize();
        for (int32_t c = 0; c < channels; ++c)
        {
            CDelayLine& line = lines[c];
            if (line.length == 0)
                continue;
            double* samples = line.samples.GetData();
            const double x = frame[c];
            line.writePosition = (line.writePosition + 1) & line.mask;
            samples[line.writePosition] = x;
            const double e = samples[(line.writePosition - i) & line.mask];
            const double g = samples[(line.writePosition - i - 1) & line.mask];
            frame[c] = x * m_dry + ((g - e) * f + e) * m_wet;
        }
    }

    // Leaves the lines and the delay smoother as `frames` calls of ProcessFrame would, without combing: the
    // samples of channel c are data[c][i * strides[c]] (a null channel is silence). The smoother stops
    // stepping once it sits on its target, where a step changes nothing.
    void Follow(const float* const* data, const size_t* strides, int32_t frames)
    {
        if (frames <= 0)
            return;
        double delay = m_currentDelay;
        for (int32_t i = 0; i < frames && delay != m_targetDelay; ++i)
        {
            // Rounding can leave the smoother an ulp away from its target for good: a step that changes
            // nothing changes nothing ever after.
            const double next = FlushDenormal((m_targetDelay - delay) * m_smoothing + delay);
            if (next == delay)
                break;
            delay = next;
        }
        m_currentDelay = delay;
        m_delayInteger = static_cast<int32_t>(delay);
        m_delayFraction = delay - m_delayInteger;

        CDelayLine* lines = m_lines.GetData();
        for (int32_t c = 0; c < m_lines.GetSize(); ++c)
        {
            CDelayLine& line = lines[c];
            if (line.length == 0)
                continue;
            double* samples = line.samples.GetData();
            const float* in = data[c];
            const size_t stride = strides[c];
            // The frames go to positions writePosition + 1 onwards, in stretches that end where the ring
            // wraps.
            int32_t position = (line.writePosition + 1) & line.mask;
            for (int32_t i = 0; i < frames;)
            {
                const int32_t room = line.mask + 1 - position;
                const int32_t count = frames - i < room ? frames - i : room;
                double* to = samples + position;
                if (!in)
                    std::fill(to, to + count, 0.0);
                else if (stride == 1)
                    for (int32_t k = 0; k < count; ++k)
                        to[k] = double(in[i + k]);
                else
                    for (int32_t k = 0; k < count; ++k)
                        to[k] = double(in[size_t(i + k) * stride]);
                i += count;
                position = (position + count) & line.mask;
            }
            line.writePosition = (position - 1) & line.mask;
        }
    }

private:
    // The longest delay the lines can interpolate: the sample i + 1 behind must still be in the line.
    double MaxDelay() const { return m_lineLength >= 2 ? m_lineLength - 2 : 0; }

    double m_dry = 1.0;
    double m_wet = 0.0;
    int32_t m_delayInteger = 0;
    double m_delayFraction = 0.0;
    Core::Array<CDelayLine> m_lines;
    int32_t m_lineLength = 0;
    double m_smoothing = 0.0;
    double m_currentDelay = 0.0;
    double m_targetDelay = 0.0;
};

}  // namespace Tarsk::Audio::DSP::Algorithm
