/*
 * Stores the coefficients of a first-order section and evaluates its gain and phase lag at a
 * frequency in Hz. The base class handles the stored form, and the two curves derived from it
 * differ only in Evaluate.
 */
#include "dsp/MonoQuadFrequencyResponse.h"

#include <cmath>
#include <numbers>

#include "core/DataStream.h"
#include "dsp/BiquadFrequencyResponse.h"
#include "dsp/DspObjectTypes.h"
#include "math/MathConstants.h"

namespace Tarsk::Audio::DSP::Functions
{

namespace
{


// Exists for its initializer, which registers the types during static initialization.
[[maybe_unused]] const bool monoQuadResponseTypesRegistered = RegisterDspObjectTypes();

}  // namespace

bool CMonoQuadFrequencyResponse::Serialize(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteDouble("inputCoeff0", m_b0);
    // The write stands left of && so that it still runs after an earlier one failed; the reads
    // below follow the same order.
    ok = stream.WriteDouble("inputCoeff1", m_b1) && ok;
    ok = stream.WriteDouble("outputCoeff1", m_c1) && ok;
    ok = stream.WriteDouble("invSampleRate", m_invSampleRate) && ok;
    return ok;
}

bool CMonoQuadFrequencyResponse::DeSerialize(const Serialization::IReadDataStream& stream)
{
    bool all = Serialization::ReadDoubleOrDefault(stream, "inputCoeff0", m_b0, 0.0);
    all = Serialization::ReadDoubleOrDefault(stream, "inputCoeff1", m_b1, 0.0) && all;
    all = Serialization::ReadDoubleOrDefault(stream, "outputCoeff1", m_c1, 0.0) && all;
    all = Serialization::ReadDoubleOrDefault(stream, "invSampleRate", m_invSampleRate, 0.0) && all;
    return all || stream.IsIncremental();
}

double CMonoQuadGain::Evaluate(double x) const
{
    const double f = x * m_invSampleRate;
    // At 48000 Hz, x = 12000 gives f = 0.25 and w = pi / 2, while x = 30000 gives 0.625 and is
    // held at pi.
    const double w = f > 0.5 ? std::numbers::pi : Math::kTwoPi * f;
    const double cw = std::cos(w), sw = std::sin(w);
    const double nRe = m_b0 + m_b1 * cw;
    // The sign of the imaginary part is dropped because it is only squared. At x = 0, b0 = b1 =
    // 0.25 and c1 = 0.5 give 0.5 / 0.5 = 1.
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
    const double w = Math::kTwoPi * f;
    // c1 is negated because the recursion adds it, which makes the denominator polynomial 1 - c1
    // e^-jw.
    return PolynomialPhaseLag(m_b0, m_b1, 0.0, w) - PolynomialPhaseLag(1.0, -m_c1, 0.0, w);
}

}  // namespace Tarsk::Audio::DSP::Functions
