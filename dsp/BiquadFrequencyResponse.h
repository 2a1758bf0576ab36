#pragma once
// Frequency response of one second-order section as curves of frequency in Hz: its linear gain and its
// phase lag in turns. The filter blocks embed them, copy their section's coefficients in when outputs are
// refreshed, and hand them out as output curves; readers clone them.
//
// Coefficients follow the cascades' convention: y = b0 x + b1 x1 + b2 x2 + c1 y1 + c2 y2 (c1, c2 added).

#include "dsp/BiquadFiltersCascadeProc.h"
#include "math/Function.h"

namespace Tarsk::Audio::DSP::Functions
{

// Phase lag in turns, in [0, 1), of p0 + p1 z^-1 + p2 z^-2 at the angular frequency omega; 0 when the
// polynomial vanishes there.
double PolynomialPhaseLag(double p0, double p1, double p2, double omega);

// Stored as "inputCoeff0" (b0), "inputCoeff1", "inputCoeff2", "outputCoeff1" (c1), "outputCoeff2" and
// "invSampleRate". The default section passes everything through.
class CBiquadFrequencyResponse : public virtual Math::IFunction
{
public:
    CBiquadFrequencyResponse() = default;
    CBiquadFrequencyResponse(const CBiquadFrequencyResponse& other) = default;
    CBiquadFrequencyResponse& operator=(const CBiquadFrequencyResponse& other) = default;

    // True only when every value was written.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // A missing value takes its default on a complete stream and stays on an incremental one. True when
    // every value was read, otherwise the stream's incremental flag.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    const Algorithm::CBiquadCoefficients& GetCoefficients() const { return m_coefficients; }
    void SetCoefficients(const Algorithm::CBiquadCoefficients& coefficients)
    {
        m_coefficients = coefficients;
    }
    // True when any of the five coefficients differs from the given ones.
    bool DiffersFrom(const Algorithm::CBiquadCoefficients& coefficients) const;

    double GetInvSampleRate() const { return m_invSampleRate; }
    void SetInvSampleRate(double invSampleRate) { m_invSampleRate = invSampleRate; }

protected:
    Algorithm::CBiquadCoefficients m_coefficients{1.0, 0.0, 0.0, 0.0, 0.0};
    double m_invSampleRate = 0.0;
};

// |N| / |D| of the section; frequencies above Nyquist read as Nyquist.
class CBiquadGain : public CBiquadFrequencyResponse
{
public:
    static constexpr const char* kTypeId = "{F5A5C4CC-51D6-49ec-A269-A3B2B1E8037E}";

    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x) const override;
    Math::IFunction* Clone() const override { return new CBiquadGain(*this); }
};

// lag(N) - lag(D) in turns, in (-1, 1) and not wrapped; 0 above Nyquist.
class CBiquadPhaseShift : public CBiquadFrequencyResponse
{
public:
    static constexpr const char* kTypeId = "{EAC674E4-4C25-46bd-8D83-F9BB83604BA7}";

    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x) const override;
    Math::IFunction* Clone() const override { return new CBiquadPhaseShift(*this); }
};

}  // namespace Tarsk::Audio::DSP::Functions
