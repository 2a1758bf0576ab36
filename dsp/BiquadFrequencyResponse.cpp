/*
 * Evaluates one second-order section on the unit circle, as a linear gain and as a phase lag, and
 * stores its coefficients with the inverse sample rate. Both curves multiply the frequency in Hz
 * by that inverse rate to get cycles per sample, so while it is 0 every finite frequency reads as
 * DC. The phase curve subtracts the denominator's lag from the numerator's, both taken from
 * PolynomialPhaseLag; the gain curve works out the two polynomials itself.
 */
#include "dsp/BiquadFrequencyResponse.h"

#include <cmath>
#include <numbers>

#include "core/DataStream.h"
#include "dsp/DspObjectTypes.h"
#include "math/MathConstants.h"

namespace Tarsk::Audio::DSP::Functions
{

namespace
{


// Stored objects name these kinds by class id, so they must be known to the factory as soon as anything
// that uses them is loaded.
[[maybe_unused]] const bool biquadResponseTypesRegistered = RegisterDspObjectTypes();

}  // namespace

double PolynomialPhaseLag(double p0, double p1, double p2, double omega)
{
    const double re = p0 + p1 * std::cos(omega) + p2 * std::cos(2.0 * omega);
    // This is the negated imaginary part, because z^-1 is cos - j sin; the angle of (re, im) is
    // therefore a lag, not a lead.
    const double im = p1 * std::sin(omega) + p2 * std::sin(2.0 * omega);
    const double r = std::sqrt(re * re + im * im);
    if (r == 0.0)
        return 0.0;
    double ratio = re / r;
    // Rounding can push the ratio a hair outside acos's domain.
    if (ratio > 1.0)
        ratio = 1.0;
    else if (ratio < -1.0)
        ratio = -1.0;
    const double t = std::acos(ratio) / Math::kTwoPi;
    // acos covers only half a turn, so the sign of im picks the half. With p1 = 1 alone at omega =
    // pi/2 the result is 0.25; with p1 = -1, im is negative and it is 0.75.
    return im >= 0.0 ? t : 1.0 - t;
}

bool CBiquadFrequencyResponse::Serialize(Serialization::IWriteDataStream& stream) const
{
    bool ok = stream.WriteDouble("inputCoeff0", m_coefficients.b0);
    // The write stands before && so that a failed earlier value does not skip it.
    ok = stream.WriteDouble("inputCoeff1", m_coefficients.b1) && ok;
    ok = stream.WriteDouble("inputCoeff2", m_coefficients.b2) && ok;
    ok = stream.WriteDouble("outputCoeff1", m_coefficients.c1) && ok;
    ok = stream.WriteDouble("outputCoeff2", m_coefficients.c2) && ok;
    ok = stream.WriteDouble("invSampleRate", m_invSampleRate) && ok;
    return ok;
}

bool CBiquadFrequencyResponse::DeSerialize(const Serialization::IReadDataStream& stream)
{
    // Each read likewise runs whatever the earlier ones gave, so every field gets its value or its
    // default handling.
    bool all = Serialization::ReadDoubleOrDefault(stream, "inputCoeff0", m_coefficients.b0, 1.0);
    all = Serialization::ReadDoubleOrDefault(stream, "inputCoeff1", m_coefficients.b1, 0.0) && all;
    all = Serialization::ReadDoubleOrDefault(stream, "inputCoeff2", m_coefficients.b2, 0.0) && all;
    all = Serialization::ReadDoubleOrDefault(stream, "outputCoeff1", m_coefficients.c1, 0.0) && all;
    all = Serialization::ReadDoubleOrDefault(stream, "outputCoeff2", m_coefficients.c2, 0.0) && all;
    all = Serialization::ReadDoubleOrDefault(stream, "invSampleRate", m_invSampleRate, 0.0) && all;
    return all || stream.IsIncremental();
}

bool CBiquadFrequencyResponse::DiffersFrom(const Algorithm::CBiquadCoefficients& c) const
{
    return m_coefficients.b0 != c.b0 || m_coefficients.b1 != c.b1 || m_coefficients.b2 != c.b2 ||
           m_coefficients.c1 != c.c1 || m_coefficients.c2 != c.c2;
}

double CBiquadGain::Evaluate(double x) const
{
    double f = x * m_invSampleRate;
    if (f > 0.5)
        f = 0.5;
    const double w = Math::kTwoPi * f;
    const double cw = std::cos(w), sw = std::sin(w);
    const double c2w = std::cos(2.0 * w), s2w = std::sin(2.0 * w);
    const Algorithm::CBiquadCoefficients& c = m_coefficients;
    const double nRe = c.b0 + c.b1 * cw + c.b2 * c2w;
    const double nIm = c.b1 * sw + c.b2 * s2w;
    // The feedback terms are added in the recursion, so the denominator is 1 - c1 z^-1 - c2 z^-2.
    // For b0 = 0.5 and c1 = 0.5 at DC this gives 0.5 / 0.5 = 1.
    const double dRe = 1.0 - c.c1 * cw - c.c2 * c2w;
    const double dIm = c.c1 * sw + c.c2 * s2w;
    return std::sqrt(nRe * nRe + nIm * nIm) / std::sqrt(dRe * dRe + dIm * dIm);
}

double CBiquadPhaseShift::Evaluate(double x) const
{
    const double f = x * m_invSampleRate;
    if (f > 0.5)
        return 0.0;
    const double w = Math::kTwoPi * f;
    const Algorithm::CBiquadCoefficients& c = m_coefficients;
    return PolynomialPhaseLag(c.b0, c.b1, c.b2, w) - PolynomialPhaseLag(1.0, -c.c1, -c.c2, w);
}

}  // namespace Tarsk::Audio::DSP::Functions
