#pragma once
// A bell boost or cut: "Frequency" (Hz), "Bandwidth" (taken as 1/Q) and "Gain" (dB). Frequency and
// bandwidth ramp linearly, the gain linearly in dB, with the coefficients redesigned at every frame.

#include <cstdint>

#include "dsp/filters/BiquadFilter.h"

namespace Tarsk::Audio::DSP::Filters
{

class CPeakFilter : public CBiquadFilter
{
public:
    enum EParam
    {
        kFrequency = 0,
        kBandwidth = 1,
        kGain = 2,
        kParamsCount = 3
    };

    explicit CPeakFilter(int32_t channels);
    CPeakFilter(const CPeakFilter& other) = default;

    IFilter* Clone() const override { return new CPeakFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    // Ignored while no sample rate is known.
    void OnInputsChanged(const IConstParamsValues& values) override;
    void DoProcess(const CProcessBlock& block) override;

    // Frame-loop processor: records beyond the second are ignored.
    void SetRampRecord(int32_t record, const IConstParamsValues& steps);
    void ProcessFrame(double* frame) { m_section.ProcessFrame(frame); }
    void AdvanceRamps();
    void UpdateCoefficients();

    // Radians per sample.
    double GetOmega0() const { return m_values.omega0; }
    double GetHalfBandwidth() const { return m_values.h; }
    // 10^(gain / 40).
    double GetAmplitude() const { return m_values.a; }

protected:
    void RecomputeFromInputs() override;

private:
    struct CValues
    {
        double omega0 = 0.0;
        double h = 0.0;
        double a = 1.0;
    };

    void ApplyInputs();

    CValues m_values;
    CValues m_steps[2];
    int32_t m_rampRecords = 0;
    double m_inputs[kParamsCount] = {0.0, 0.0, 0.0};
    bool m_hasInputs = false;
};

}  // namespace Tarsk::Audio::DSP::Filters
