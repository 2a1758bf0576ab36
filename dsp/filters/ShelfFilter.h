#pragma once
// Low and high shelves with slope 1: "Frequency" (Hz) and "Gain" (dB). The frequency ramps linearly, the
// gain linearly in dB, with the coefficients redesigned at every frame.

#include <cstdint>

#include "dsp/filters/BiquadFilter.h"

namespace Tarsk::Audio::DSP::Filters
{

// What the two shelves share; only the design differs.
class CShelfFilter : public CBiquadFilter
{
public:
    enum EParam
    {
        kFrequency = 0,
        kGain = 1,
        kParamsCount = 2
    };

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
    // 10^(gain / 80).
    double GetShelfFactor() const { return m_values.s; }

protected:
    CShelfFilter(int32_t channels, bool highShelf);
    CShelfFilter(const CShelfFilter& other) = default;

    void RecomputeFromInputs() override;

private:
    struct CValues
    {
        double omega0 = 0.0;
        double s = 1.0;
    };

    void ApplyInputs();

    bool m_highShelf;
    CValues m_values;
    CValues m_steps[2];
    int32_t m_rampRecords = 0;
    double m_inputs[kParamsCount] = {0.0, 0.0};
    bool m_hasInputs = false;
};

class CLowShelfFilter : public CShelfFilter
{
public:
    explicit CLowShelfFilter(int32_t channels) : CShelfFilter(channels, false) {}
    CLowShelfFilter(const CLowShelfFilter& other) = default;

    IFilter* Clone() const override { return new CLowShelfFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
};

class CHighShelfFilter : public CShelfFilter
{
public:
    explicit CHighShelfFilter(int32_t channels) : CShelfFilter(channels, true) {}
    CHighShelfFilter(const CHighShelfFilter& other) = default;

    IFilter* Clone() const override { return new CHighShelfFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
};

}  // namespace Tarsk::Audio::DSP::Filters
