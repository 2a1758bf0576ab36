#include "dsp/CombFilterFrequencyResponse.h"

#include <cmath>
#include <numbers>

#include "core/DataStream.h"
#include "dsp/DspObjectTypes.h"

namespace Tarsk::Audio::DSP::Functions
{

namespace
{

bool ReadOrDefault(const Serialization::IReadDataStream& stream, const char* name, double& value,
                   double fallback)
{
    if (stream.ReadDouble(name, value))
        return true;
    if (!stream.IsIncremental())
        value = fallback;
    return false;
}

[[maybe_unused]] const bool registeredAtLoad = RegisterDspObjectTypes();

}  // namespace

bool CCombFilterFrequencyResponse::Serialize(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteDouble("dry", m_dry);
    ok = stream.WriteDouble("wet", m_wet) && ok;
    ok = stream.WriteDouble("delay", m_delay) && ok;
    ok = stream.WriteDouble("invSampleRate", m_invSampleRate) && ok;
    return ok;
}

bool CCombFilterFrequencyResponse::DeSerialize(const Serialization::IReadDataStream& stream)
{
    bool all = ReadOrDefault(stream, "dry", m_dry, 1.0);
    all = ReadOrDefault(stream, "wet", m_wet, 0.0) && all;
    all = ReadOrDefault(stream, "delay", m_delay, 0.0) && all;
    all = ReadOrDefault(stream, "invSampleRate", m_invSampleRate, 0.0) && all;
    return all;
}

double CCombFilterGain::Evaluate(double x) const
{
    const double phase = 2.0 * std::numbers::pi * x * m_invSampleRate * m_delay;
    const double squared = m_dry * m_dry + m_wet * m_wet + 2.0 * m_dry * m_wet * std::cos(phase);
    // Rounding can leave a tiny negative value at a full notch.
    return squared > 0.0 ? std::sqrt(squared) : 0.0;
}

}  // namespace Tarsk::Audio::DSP::Functions
