#include "dsp/filters/CombFilterProc.h"

#include <cmath>

namespace Tarsk::Audio::DSP::Algorithm
{

namespace
{

// ln 10 as the single-precision constant that sets the smoother's speed.
constexpr double kLn10Single = static_cast<double>(2.302585093f);

int32_t LineLengthFor(double sampleRate)
{
    // The rounded number of samples in 50 ms, plus the newest sample.
    double samples = sampleRate * 0.05 + 0.5;
    if (!(samples > 0.0))
        samples = 0.0;
    if (samples > (1 << 29))
        samples = 1 << 29;
    const int32_t e = static_cast<int32_t>(samples);
    int32_t length = 2;
    while (length < e + 1)
        length <<= 1;
    return length;
}

}  // namespace

CCombFilterProc::CCombFilterProc(int32_t channels) : m_lines(channels > 0 ? channels : 0, true) {}

void CCombFilterProc::SetChannelsCount(int32_t channels)
{
    m_lines.SetSize(channels);
    m_lines.Trim();
    // Lines gained take the length of the others when a rate is known already; their content is undefined
    // until the next Reset, like that of every freshly sized line.
    for (int32_t c = 0; c < m_lines.GetSize(); ++c)
        if (m_lineLength > 0 && m_lines[c].length != m_lineLength)
        {
            m_lines[c].samples = Core::Array<double>(m_lineLength);
            m_lines[c].length = m_lineLength;
            m_lines[c].mask = m_lineLength - 1;
            m_lines[c].writePosition = 0;
        }
}

void CCombFilterProc::SetSampleRate(double sampleRate)
{
    m_lineLength = LineLengthFor(sampleRate);
    for (int32_t c = 0; c < m_lines.GetSize(); ++c)
    {
        CDelayLine& line = m_lines[c];
        if (line.length == m_lineLength)
            continue;
        line.samples = Core::Array<double>(m_lineLength);
        line.length = m_lineLength;
        line.mask = m_lineLength - 1;
        line.writePosition &= line.mask;
    }
    // Without a usable rate the delay follows its target at once.
    m_smoothing = sampleRate > 0.0 ? 1.0 - std::exp(kLn10Single / (sampleRate * -0.05)) : 1.0;
    SetTargetDelay(m_targetDelay);
}

void CCombFilterProc::Reset()
{
    for (int32_t c = 0; c < m_lines.GetSize(); ++c)
    {
        CDelayLine& line = m_lines[c];
        for (int32_t i = 0; i < line.length; ++i)
            line.samples[i] = 0.0;
    }
    m_currentDelay = m_targetDelay;
    m_delayInteger = static_cast<int32_t>(m_currentDelay);
    m_delayFraction = m_currentDelay - m_delayInteger;
}

void CCombFilterProc::SetTargetDelay(double delay)
{
    if (!(delay > 0.0))
        delay = 0.0;
    if (delay > MaxDelay())
        delay = MaxDelay();
    m_targetDelay = delay;
}

}  // namespace Tarsk::Audio::DSP::Algorithm
