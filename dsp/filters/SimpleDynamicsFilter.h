#pragma once
// The common body of the gate and the compressor: a linked peak detector drives one gain for every channel
// through the block's gain law, and the last frame's gain is published as the private "Attenuation" meter.
// The two blocks differ only in their parameter ranges and their law.

#include <cmath>
#include <cstdint>

#include "dsp/BaseCoreDSPFilter.h"
#include "dsp/ChannelsFrameBuffer.h"
#include "dsp/ParamsValues.h"
#include "dsp/ProcessInfo.h"
#include "dsp/filters/PeakEnvelopeDetector.h"

namespace Tarsk::Audio::DSP::Filters
{

// Downward expansion: below the threshold the output level falls Ratio dB per dB of input.
struct CGateLaw
{
    static double Gain(double level, double threshold, double exponent)
    {
        return level >= threshold ? 1.0 : std::pow(level / threshold, exponent);
    }
};

// Compression: above the threshold the output level rises Ratio dB per dB of input.
struct CCompressorLaw
{
    static double Gain(double level, double threshold, double exponent)
    {
        return level <= threshold ? 1.0 : std::pow(level / threshold, exponent);
    }
};

// The inputs of a gate or a compressor: "Threshold" (dB, thresholdMin to 0), the given "Ratio", and the
// "Attack" and "Release" times (ms) they share.
CBaseCoreDSPFilter::CParamInfos MakeDynamicsInputs(double thresholdMin, double thresholdDefault,
                                                   const DataModel::Objects::CParamInfo& ratio);

// Inputs in this order: "Threshold" (dB), "Ratio", "Attack" (ms), "Release" (ms).
template <class TLaw>
class TSimpleDynamicsFilter : public CBaseCoreDSPFilter
{
public:
    enum EParam
    {
        kThreshold = 0,
        kRatio = 1,
        kAttack = 2,
        kRelease = 3
    };

    TSimpleDynamicsFilter(int32_t channels, const IConstParamInfos& inputs);
    TSimpleDynamicsFilter(const TSimpleDynamicsFilter& other);
    TSimpleDynamicsFilter& operator=(const TSimpleDynamicsFilter&) = delete;
    ~TSimpleDynamicsFilter() override;

    const IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    // Four release times, so that the envelope has fallen well below any threshold before the block is
    // skipped.
    int32_t GetTailSize() const override;
    const IConstParamsValues& GetPrivateOutputParamsValues() const override { return m_outputValues; }
    void OnInputsChanged(const IConstParamsValues& values) override;
    void UpdateOutputParams() override;
    void Prepare(const CFilterInitConfig& config, double sampleRate) override;
    void DoReset() override;
    void DoProcess(const CProcessBlock& block) override;

    // Frame loop callbacks: the threshold ramps by a factor per frame (linear in dB), the other values by
    // increments; at most two step records are followed, further ones are ignored.
    void SetRampRecord(int32_t record, const IConstParamsValues& steps);
    void AdvanceRamps();
    void UpdateCoefficients();
    void ProcessFrame(double* frame)
    {
        const double gain = TLaw::Gain(m_detector.Process(frame), m_thresholdInUse, m_exponent);
        m_gain = gain;
        for (int32_t c = 0; c < m_detector.GetChannelsCount(); ++c)
            frame[c] = FlushDenormal(frame[c] * gain);
    }

    // The gain of the last processed frame.
    double GetGain() const { return m_gain; }
    // The linear threshold the law reads.
    double GetThresholdInUse() const { return m_thresholdInUse; }
    double GetExponent() const { return m_exponent; }
    const Algorithm::CPeakEnvelopeDetector& GetDetector() const { return m_detector; }

private:
    struct CSteps
    {
        double thresholdFactor = 1;
        double ratio = 0;
        double attackSamples = 0;
        double releaseSamples = 0;
    };
    static constexpr int32_t kMaxRecords = 2;

    CChannelsFrameBuffer m_frames;
    CProcessInfo m_processInfo;
    double m_threshold = 1;
    double m_ratio = 0;
    double m_attackSamples = 0;
    double m_releaseSamples = 0;
    CSteps m_steps[kMaxRecords];
    int32_t m_records = 0;
    Algorithm::CPeakEnvelopeDetector m_detector;
    double m_exponent = 1;
    double m_thresholdInUse = 1;
    double m_gain = 1;
    CParamsValues m_outputValues;
};

extern template class TSimpleDynamicsFilter<CGateLaw>;
extern template class TSimpleDynamicsFilter<CCompressorLaw>;

}  // namespace Tarsk::Audio::DSP::Filters
