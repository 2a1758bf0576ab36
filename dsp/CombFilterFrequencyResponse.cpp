/*
 * Gives the gain of a signal summed with one delayed copy of itself, and stores the two amounts,
 * the delay and the inverse sample rate. The delay counts in samples, since it multiplies a
 * frequency already scaled to cycles per sample.
 */
#include "dsp/CombFilterFrequencyResponse.h"

#include <cmath>
#include <numbers>

#include "core/DataStream.h"
#include "dsp/DspObjectTypes.h"

namespace Tarsk::Audio::DSP::Functions
{

namespace
{

[[maybe_unused]] const bool combResponseTypesRegistered = RegisterDspObjectTypes();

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
    bool all = Serialization::ReadDoubleOrDefault(stream, "dry", m_dry, 1.0);
    all = Serialization::ReadDoubleOrDefault(stream, "wet", m_wet, 0.0) && all;
    all = Serialization::ReadDoubleOrDefault(stream, "delay", m_delay, 0.0) && all;
    all = Serialization::ReadDoubleOrDefault(stream, "invSampleRate", m_invSampleRate, 0.0) && all;
    return all;
}

double CCombFilterGain::Evaluate(double x) const
{
    const double phase = 2.0 * std::numbers::pi * x * m_invSampleRate * m_delay;
    // Squared length of dry + wet e^(-j phase). With dry = wet = 1 and a delay of 100 samples,
    // 0.005 cycles per sample gives phase pi and a notch; 0.01 gives a full turn and a gain of 2.
    const double squared = m_dry * m_dry + m_wet * m_wet + 2.0 * m_dry * m_wet * std::cos(phase);
    // Rounding can leave a tiny negative value at a full notch.
    return squared > 0.0 ? std::sqrt(squared) : 0.0;
}

}  // namespace Tarsk::Audio::DSP::Functions
