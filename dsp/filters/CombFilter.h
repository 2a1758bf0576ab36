#pragma once
// A feed-forward comb block: each channel gets a copy of itself delayed by one period of "Freq", mixed in
// by "Mix" (%; negative values turn the peaks into notches). The delay glides to new values, so frequency
// sweeps do not click. Its response is published as two curves.

#include <cstdint>

#include "dsp/BaseCoreDSPFilter.h"
#include "dsp/ChannelsFrameBuffer.h"
#include "dsp/CombFilterFrequencyResponse.h"
#include "dsp/ProcessInfo.h"
#include "dsp/ValueVector.h"
#include "dsp/filters/CombFilterProc.h"
#include "math/FunctionsAggregate.h"

namespace Tarsk::Audio::DSP::Filters
{

class CCombFilter : public CBaseCoreDSPFilter
{
public:
    enum EParam
    {
        kFreq = 0,
        kMix = 1,
        kParamsCount = 2
    };

    enum ECurve
    {
        kGainCurve = 0,
        kGaindBCurve = 1,
        kCurvesCount = 2
    };

    explicit CCombFilter(int32_t channels);
    // Copies everything, delay-line contents included; the copy's curves are its own, clean.
    CCombFilter(const CCombFilter& other);
    CCombFilter& operator=(const CCombFilter&) = delete;
    ~CCombFilter() override;

    IFilter* Clone() const override { return new CCombFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    // The whole samples of the current delay.
    int32_t GetTailSize() const override;
    // Copies dry, wet and the target delay into the curve when any differs, raising both flags.
    void UpdateOutputObjects() override;
    const IConstCurveInfos& GetOutputCurvesInfo() const override;
    const IConstCurveValues& GetOutputCurves() const override { return m_curves; }
    IDirtyFlags& GetOutputCurvesDirtyFlags() override { return m_curveFlags; }
    // Ignored while no sample rate is known.
    void OnInputsChanged(const IConstParamsValues& values) override;
    // Sizes the lines for 50 ms, sets the smoother and retunes the delay from the last input values.
    void Prepare(const CFilterInitConfig& config, double sampleRate) override;
    // Silent lines; the delay jumps to its target.
    void DoReset() override;
    void DoProcess(const CProcessBlock& block) override;

    // Frame-loop processor: records beyond the second are ignored.
    void SetRampRecord(int32_t record, const IConstParamsValues& steps);
    // At a mix of 0, where the comb gives its input back unchanged, takes the input changes and runs the
    // delay lines and the delay smoother on the block's input, leaving the output alone: switched on again,
    // the comb goes on from where running all along would have left it.
    bool FollowBypassedInput(const CProcessBlock& block) override;
    void ProcessFrame(double* frame) { m_comb.ProcessFrame(frame); }
    void AdvanceRamps();
    void UpdateCoefficients();

    const Algorithm::CCombFilterProc& GetComb() const { return m_comb; }
    // Freq / sample rate.
    double GetNormalizedFrequency() const { return m_values.frequency; }
    // Mix / 100.
    double GetMixValue() const { return m_values.mix; }

private:
    struct CValues
    {
        double frequency = 0.0;
        double mix = 0.0;
    };

    void BindCurves();

    CProcessInfo m_processInfo;
    Algorithm::CCombFilterProc m_comb;
    CChannelsFrameBuffer m_frames;
    CValues m_values;
    CValues m_steps[2];
    int32_t m_rampRecords = 0;
    double m_inputs[kParamsCount] = {0.0, 0.0};
    bool m_hasInputs = false;
    Functions::CCombFilterGain m_gain;
    Math::CFunctionsComposition m_gaindB;
    Core::CDirtyFlags m_curveFlags;
    Containers::TPointersValueVector<Math::IFunction> m_curves;
};

}  // namespace Tarsk::Audio::DSP::Filters
