#pragma once
// The base of the second-order equalizer blocks (peak and shelves): one section per channel, walked frame
// by frame, and the section's response published as three curves (linear gain, gain in dB, phase). A
// derived block declares its parameters, designs the coefficients and ramps its own values.

#include <cstdint>

#include "dsp/BaseCoreDSPFilter.h"
#include "dsp/BiquadFrequencyResponse.h"
#include "dsp/ChannelsFrameBuffer.h"
#include "dsp/ProcessInfo.h"
#include "dsp/ValueVector.h"
#include "dsp/filters/BiquadProc.h"
#include "math/FunctionsAggregate.h"

namespace Tarsk::Audio::DSP::Filters
{

class CBiquadFilter : public CBaseCoreDSPFilter
{
public:
    enum ECurve
    {
        kGainCurve = 0,
        kGaindBCurve = 1,
        kPhaseCurve = 2,
        kCurvesCount = 3
    };

    explicit CBiquadFilter(int32_t channels);
    // Copies the section (coefficients and states) and the responses; the copy's curves are its own, clean.
    CBiquadFilter(const CBiquadFilter& other);
    CBiquadFilter& operator=(const CBiquadFilter&) = delete;
    ~CBiquadFilter() override;

    const IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    // Copies the section into the curves after a coefficient change, raising the flags of the curves that
    // really changed.
    void UpdateOutputObjects() override;
    const IConstCurveValues& GetOutputCurves() const override { return m_curves; }
    IDirtyFlags& GetOutputCurvesDirtyFlags() override { return m_curveFlags; }
    // At coefficients that make the section an exact identity (0 dB), takes the input changes and leaves
    // every channel's state as running on the block would have: the last two inputs, which are then also the
    // last two outputs. The section picks up from there when it is switched on again.
    bool FollowBypassedInput(const CProcessBlock& block) override;
    void SkipSamples(int32_t frames) override;
    void Prepare(const CFilterInitConfig& config, double sampleRate) override;
    void DoReset() override;

    const Algorithm::CBiquadProc& GetSection() const { return m_section; }
    double GetInvSampleRate() const { return m_invSampleRate; }

    // Frame-loop processor for a block without ramps: the frame loop's results, a stereo pair with both
    // channels in one vector straight from and to the streams.
    void ProcessBlock(int32_t frames);

protected:
    // Stores a design and marks the curves for the next refresh.
    void SetCoefficients(const Algorithm::CBiquadCoefficients& coefficients)
    {
        m_section.coefficients = coefficients;
        m_coefficientsChanged = true;
    }
    // Redesigns from the last input values, so that a block prepared again (new rate, resumed host) runs
    // right before any input moves. Does nothing before the first input values.
    virtual void RecomputeFromInputs() = 0;

    CChannelsFrameBuffer m_frames;
    CProcessInfo m_processInfo;
    Algorithm::CBiquadProc m_section;
    double m_invSampleRate = 0.0;

private:
    void BindCurves();

    Functions::CBiquadGain m_gain;
    Math::CFunctionsComposition m_gaindB;
    Functions::CBiquadPhaseShift m_phase;
    bool m_coefficientsChanged = false;
    Core::CDirtyFlags m_curveFlags;
    Containers::TPointersValueVector<Math::IFunction> m_curves;
};

}  // namespace Tarsk::Audio::DSP::Filters
