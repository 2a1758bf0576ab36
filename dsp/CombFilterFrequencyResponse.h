#pragma once
// Frequency response of a feed-forward comb, dry x + wet x[n - delay], as a curve of frequency in Hz.

#include "math/Function.h"

namespace Tarsk::Audio::DSP::Functions
{

// Stored as "dry" (1 by default), "wet", "delay" (in samples) and "invSampleRate".
class CCombFilterFrequencyResponse : public virtual Math::IFunction
{
public:
    CCombFilterFrequencyResponse() = default;
    CCombFilterFrequencyResponse(const CCombFilterFrequencyResponse& other) = default;
    CCombFilterFrequencyResponse& operator=(const CCombFilterFrequencyResponse& other) = default;

    // True only when every value was written.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // A missing value takes its default on a complete stream and stays on an incremental one. True only
    // when all four values were read, whatever the stream.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    double GetDry() const { return m_dry; }
    double GetWet() const { return m_wet; }
    double GetDelay() const { return m_delay; }
    void Set(double dry, double wet, double delay)
    {
        m_dry = dry;
        m_wet = wet;
        m_delay = delay;
    }

    double GetInvSampleRate() const { return m_invSampleRate; }
    void SetInvSampleRate(double invSampleRate) { m_invSampleRate = invSampleRate; }

protected:
    double m_dry = 1.0;
    double m_wet = 0.0;
    double m_delay = 0.0;
    double m_invSampleRate = 0.0;
};

// |dry + wet e^(-jw delay)|. No Nyquist limit: the curve repeats every 1 / (invSampleRate delay) Hz.
class CCombFilterGain : public CCombFilterFrequencyResponse
{
public:
    static constexpr const char* kTypeId = "{79A2BB67-F753-4ab1-AB12-B4F6B41116AD}";

    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x) const override;
    Math::IFunction* Clone() const override { return new CCombFilterGain(*this); }
};

}  // namespace Tarsk::Audio::DSP::Functions
