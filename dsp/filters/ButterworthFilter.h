#pragma once
// Butterworth high-pass and low-pass blocks whose "Slope" parameter sets the order in 6 dB/oct steps. While
// the order ramps it is fractional and the section being added or removed is cross-faded. The cascade's
// integer-order response is published as two curves (linear gain and gain in dB).

#include <cstdint>

#include "dsp/BaseCoreDSPFilter.h"
#include "dsp/BiquadFiltersCascadeProc.h"
#include "dsp/ChannelsFrameBuffer.h"
#include "dsp/FilterCascadeGainResponse.h"
#include "dsp/ProcessInfo.h"
#include "dsp/ValueVector.h"
#include "math/FunctionsAggregate.h"

namespace Tarsk::Audio::DSP::Filters
{

class CButterworthFilter : public CBaseCoreDSPFilter
{
public:
    struct CConfig
    {
        int32_t channelsCount;
        int32_t maxOrder;
    };

    enum EParam
    {
        kFrequency = 0,
        kSlope = 1,
        kParamsCount = 2
    };

    enum ECurve
    {
        kGainCurve = 0,
        kGaindBCurve = 1,
        kCurvesCount = 2
    };

    CButterworthFilter(const CButterworthFilter& other);
    CButterworthFilter& operator=(const CButterworthFilter&) = delete;
    ~CButterworthFilter() override;

    const IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    // Refreshes the cascade curve after a coefficient change; both flags rise when it really changed.
    void UpdateOutputObjects() override;
    const IConstCurveValues& GetOutputCurves() const override { return m_curves; }
    IDirtyFlags& GetOutputCurvesDirtyFlags() override { return m_curveFlags; }
    void SkipSamples(int32_t frames) override;
    // Reserves the cascade for the largest order, so that ramps never allocate, then redesigns from the
    // last input values.
    void Prepare(const CFilterInitConfig& config, double sampleRate) override;
    void DoReset() override;
    // Ignored while no sample rate is known.
    void OnInputsChanged(const IConstParamsValues& values) override;
    void DoProcess(const CProcessBlock& block) override;

    // Frame-loop processor: records beyond the second are ignored.
    void SetRampRecord(int32_t record, const IConstParamsValues& steps);
    void ProcessFrame(double* frame)
    {
        const int32_t channels = m_cascade.channelStates.GetSize();
        for (int32_t c = 0; c < channels; ++c)
            m_cascade.ProcessSample(m_cascade.channelStates[c], frame[c]);
    }
    void AdvanceRamps();
    void UpdateCoefficients();
    // A block without ramps: the frame loop's results, a stereo pair run section by section over runs of
    // frames with both channels in one vector.
    void ProcessBlock(int32_t frames);

    const Algorithm::ButterworthFilterProc<double>& GetCascade() const { return m_cascade; }
    // Radians per sample.
    double GetOmega0() const { return m_values.omega0; }
    // Fractional while ramping.
    double GetOrder() const { return m_values.order; }
    int32_t GetMaxOrder() const { return m_maxOrder; }

protected:
    CButterworthFilter(const CConfig& config, bool highPass);

private:
    struct CValues
    {
        double omega0 = 0.0;
        double order = 0.0;
    };

    // Values 0 (Frequency) and 1 (Slope) as ω0 and order, into the current values (slot 0) or a step
    // record (slot k >= 1).
    void ReadInputs(const IConstParamsValues& values, int32_t slot);
    void ReserveForMaxOrder();
    void BindCurves();

    bool m_highPass;
    CChannelsFrameBuffer m_frames;
    CProcessInfo m_processInfo;
    Algorithm::ButterworthFilterProc<double> m_cascade;
    double m_angularFactor = 0.0;
    CValues m_values;
    CValues m_steps[2];
    int32_t m_rampRecords = 0;
    int32_t m_maxOrder;
    double m_inputs[kParamsCount] = {0.0, 0.0};
    bool m_hasInputs = false;
    Functions::CFilterCascadeGainResponse m_response;
    Math::CFunctionsComposition m_gaindB;
    bool m_coefficientsChanged = false;
    Core::CDirtyFlags m_curveFlags;
    Containers::TPointersValueVector<Math::IFunction> m_curves;
};

class CButterworthHighPassFilter : public CButterworthFilter
{
public:
    explicit CButterworthHighPassFilter(const CConfig& config);
    CButterworthHighPassFilter(const CButterworthHighPassFilter& other) = default;

    IFilter* Clone() const override { return new CButterworthHighPassFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
};

class CButterworthLowPassFilter : public CButterworthFilter
{
public:
    explicit CButterworthLowPassFilter(const CConfig& config);
    CButterworthLowPassFilter(const CButterworthLowPassFilter& other) = default;

    IFilter* Clone() const override { return new CButterworthLowPassFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
};

}  // namespace Tarsk::Audio::DSP::Filters
