#pragma once
// Keeps the linked peak level of its channels at or below full scale: instant attack, an adjustable
// release ("Decay Time") and an optional quadratic soft knee below 0 dBFS. No look-ahead, no latency.

#include <cstdint>

#include "dsp/BaseCoreDSPFilter.h"
#include "dsp/ChannelsFrameBuffer.h"
#include "dsp/ParamsValues.h"
#include "dsp/ProcessInfo.h"
#include "dsp/filters/PeakEnvelopeDetector.h"

namespace Tarsk::Audio::DSP::Filters
{

class CBrickwallLimiter : public CBaseCoreDSPFilter
{
public:
    struct CConfig
    {
        int32_t channels = 1;
        // Not 0: the "Attenuation" meter is a private output instead of a public one.
        int32_t privateOutput = 0;
    };

    enum EParam
    {
        kDecayTime = 0,
        kKnee = 1
    };

    explicit CBrickwallLimiter(const CConfig& config);
    CBrickwallLimiter(const CBrickwallLimiter& other);
    CBrickwallLimiter& operator=(const CBrickwallLimiter&) = delete;
    ~CBrickwallLimiter() override;

    IFilter* Clone() const override;
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    // Four decay times, rounded.
    int32_t GetTailSize() const override;
    // The meter from whichever list holds it; the other answers the base's empty values.
    const IConstParamsValues& GetOutputParamsValues() const override;
    const IConstParamsValues& GetPrivateOutputParamsValues() const override;
    void OnInputsChanged(const IConstParamsValues& values) override;
    void UpdateOutputParams() override;
    void Prepare(const CFilterInitConfig& config, double sampleRate) override;
    void DoReset() override;
    void DoProcess(const CProcessBlock& block) override;

    // Frame loop callbacks: the decay ramps by increments, the knee value by factors (linear in dB); at most
    // two step records are followed, further ones are ignored.
    void SetRampRecord(int32_t record, const IConstParamsValues& steps);
    void AdvanceRamps();
    void UpdateCoefficients();
    // A block without ramps: the frame loop's results, for a stereo pair straight from and to the streams.
    void ProcessBlock(int32_t frames);
    void ProcessFrame(double* frame)
    {
        const double gain = KneeGain(m_detector.Process(frame), m_kneeInUse);
        m_gain = gain;
        for (int32_t c = 0; c < m_detector.GetChannelsCount(); ++c)
            frame[c] = FlushDenormal(frame[c] * gain);
    }

    // The gain that brings a level to at most 1: 1 up to the knee k, a quadratic knee from k to 2 - k
    // where the output reaches 1 with slope 0, 1 / level above.
    static double KneeGain(double level, double knee)
    {
        if (level > 2 - knee)
            return 1 / level;
        if (level > knee)
            return (level + (level - knee) * (level - knee) / (4 * (knee - 1))) / level;
        return 1;
    }

    // A gain as a reduction in dB within [-60, 0], read from a table shared by every limiter instead of a
    // logarithm; NaN reads as the largest reduction.
    static double GainToAttenuation(double gain);

    double GetGain() const { return m_gain; }
    double GetKneeInUse() const { return m_kneeInUse; }
    const Algorithm::CPeakEnvelopeDetector& GetDetector() const { return m_detector; }

private:
    struct CSteps
    {
        double decaySamples = 0;
        double kneeFactor = 1;
    };
    static constexpr int32_t kMaxRecords = 2;

    CChannelsFrameBuffer m_frames;
    CProcessInfo m_processInfo;
    double m_decaySamples = 0;
    double m_knee = 1;
    CSteps m_steps[kMaxRecords];
    int32_t m_records = 0;
    Algorithm::CPeakEnvelopeDetector m_detector;
    double m_kneeInUse = 1;
    double m_gain = 1;
    CParamsValues m_outputValues;
};

}  // namespace Tarsk::Audio::DSP::Filters
