#pragma once
// Frequency response of one first-order section, y = b0 x + b1 x1 + c1 y1 (c1 added), as curves of
// frequency in Hz: linear gain and phase lag in turns. The Butterworth blocks publish odd orders with it.

#include "math/Function.h"

namespace Tarsk::Audio::DSP::Functions
{

// Stored as "inputCoeff0" (b0), "inputCoeff1" (b1), "outputCoeff1" (c1) and "invSampleRate", all 0 by
// default (unlike the second-order section, whose b0 defaults to 1).
class CMonoQuadFrequencyResponse : public virtual Math::IFunction
{
public:
    CMonoQuadFrequencyResponse() = default;
    CMonoQuadFrequencyResponse(const CMonoQuadFrequencyResponse& other) = default;
    CMonoQuadFrequencyResponse& operator=(const CMonoQuadFrequencyResponse& other) = default;

    // True only when every value was written.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // A missing value takes its default on a complete stream and stays on an incremental one. True when
    // every value was read, otherwise the stream's incremental flag.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    double GetB0() const { return m_b0; }
    double GetB1() const { return m_b1; }
    double GetC1() const { return m_c1; }
    void SetCoefficients(double b0, double b1, double c1)
    {
        m_b0 = b0;
        m_b1 = b1;
        m_c1 = c1;
    }
    bool DiffersFrom(double b0, double b1, double c1) const { return m_b0 != b0 || m_b1 != b1 || m_c1 != c1; }

    double GetInvSampleRate() const { return m_invSampleRate; }
    void SetInvSampleRate(double invSampleRate) { m_invSampleRate = invSampleRate; }

protected:
    double m_b0 = 0.0;
    double m_b1 = 0.0;
    double m_c1 = 0.0;
    double m_invSampleRate = 0.0;
};

// |b0 + b1 e^-jw| / |1 - c1 e^-jw|; frequencies above Nyquist read as Nyquist.
class CMonoQuadGain : public CMonoQuadFrequencyResponse
{
public:
    static constexpr const char* kTypeId = "{6B11EF2E-A2FC-461f-8775-5CAA554B2F35}";

    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x) const override;
    Math::IFunction* Clone() const override { return new CMonoQuadGain(*this); }
};

// lag(N) - lag(D) in turns, not wrapped; 0 above Nyquist.
class CMonoQuadPhaseShift : public CMonoQuadFrequencyResponse
{
public:
    static constexpr const char* kTypeId = "{48B0C70A-D795-4688-B588-A030C7283963}";

    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x) const override;
    Math::IFunction* Clone() const override { return new CMonoQuadPhaseShift(*this); }
};

}  // namespace Tarsk::Audio::DSP::Functions
