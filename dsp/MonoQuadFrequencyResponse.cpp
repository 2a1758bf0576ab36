#include "dsp/MonoQuadFrequencyResponse.h"

#include <cmath>
#include <numbers>

#include "core/DataStream.h"
#include "dsp/BiquadFrequencyResponse.h"
#include "dsp/DspObjectTypes.h"

namespace Tarsk::Audio::DSP::Functions
{

namespace
{

constexpr double kTwoPi = 2.0 * std::numbers::pi;

bool ReadOrDefault(const Serialization::IReadDataStream& stream, const char* name, double& value)
{
    if (stream.ReadDouble(name, value))
        return true;
    if (!stream.IsIncremental())
        value = 0.0;
    return false;
}

[[maybe_unused]] const bool registeredAtLoad = RegisterDspObjectTypes();

}  // namespace

bool CMonoQuadFrequencyResponse::Serialize(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteDouble("inputCoeff0", m_b0);
    ok = stream.WriteDouble("inputCoeff1", m_b1) && ok;
    ok = stream.WriteDouble("outputCoeff1", m_c1) && ok;
    ok = stream.WriteDouble("invSampleRate", m_invSampleRate) && ok;
    return ok;
}

bool CMonoQuadFrequencyResponse::DeSerialize(const Serialization::IReadDataStream& stream)
{
    bool all = ReadOrDefault(stream, "inputCoeff0", m_b0);
    all = ReadOrDefault(stream, "inputCoeff1", m_b1) && all;
    all = ReadOrDefault(stream, "outputCoeff1", m_c1) && all;
    all = ReadOrDefault(stream, "invSampleRate", m_invSampleRate) && all;
    return all || stream.IsIncremental();
}

double CMonoQuadGain::Evaluate(double x) const
{
    const double f = x * m_invSampleRate;
    const double w = f > 0.5 ? std::numbers::pi : kTwoPi * f;
    const double cw = std::cos(w), sw = std::sin(w);
    const double nRe = m_b0 + m_b1 * cw;
    const double nIm = m_b1 * sw;
    const double dRe = 1.0 - m_c1 * cw;
    const double dIm = m_c1 * sw;
    return std::sqrt(nRe * nRe + nIm * nIm) / std::sqrt(dRe * dRe + dIm * dIm);
}

double CMonoQuadPhaseShift::Evaluate(double x) const
{
    const double f = x * m_invSampleRate;
    if (f > 0.5)
        return 0.0;
    const double w = kTwoPi * f;
    return PolynomialPhaseLag(m_b0, m_b1, 0.0, w) - PolynomialPhaseLag(1.0, -m_c1, 0.0, w);
}

}  // namespace Tarsk::Audio::DSP::Functions
