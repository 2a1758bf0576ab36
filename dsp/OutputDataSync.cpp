#include "dsp/OutputDataSync.h"

#include <limits>

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

void COutputDataSync::SetRefreshRate(double rate)
{
    m_refreshRate = rate;
    UpdatePeriod();
}

void COutputDataSync::SetSampleRate(double sampleRate)
{
    m_sampleRate = sampleRate;
    UpdatePeriod();
    m_samples = m_period;
}

void COutputDataSync::AddSamples(int32_t samples)
{
    // Saturates: a counter that nobody resets must not wrap around to "not due".
    if (samples > 0 && m_samples > std::numeric_limits<int32_t>::max() - samples)
        m_samples = std::numeric_limits<int32_t>::max();
    else
        m_samples += samples;
}

void COutputDataSync::UpdatePeriod()
{
    const double period = m_refreshRate != 0 ? m_sampleRate / m_refreshRate : 0;
    // Negative, NaN or huge periods have no integer meaning; negative and NaN mean "always due".
    if (!(period > 0))
        m_period = 0;
    else if (period >= double(std::numeric_limits<int32_t>::max()))
        m_period = std::numeric_limits<int32_t>::max();
    else
        m_period = static_cast<int32_t>(period);
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
