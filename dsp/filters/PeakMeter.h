#pragma once
// Measures the peak level of every input channel and publishes per channel the smoothed peak ("Peak"), a
// peak hold that falls back after its hold time ("Peak Hold"), the maximum since the last reset ("Peak
// Max") and a clip indicator ("Clipped"). Inputs only; the values are read at the output refresh rate.

#include <cmath>
#include <cstdint>

#include "dsp/Array.h"
#include "dsp/BaseCoreDSPFilter.h"
#include "dsp/Denormals.h"
#include "dsp/ParamsValues.h"
#include "dsp/ProcessInfo.h"

namespace Tarsk::Audio::DSP::Filters
{

class CPeakMeter;

// Meters of one effect measured together at the end of its block. A meter's level is a long chain of
// dependent operations per sample; a group runs the chains of all its meters' channels side by side, two
// per vector, which the processor overlaps. A grouped meter keeps a copy of a block it could defer (no
// input changes during it, the usual time constants) until the group measures it, or until anything
// else touches its state; every value comes out as if it had been measured on the spot.
class CPeakMeterGroup
{
public:
    static constexpr int32_t kMaxMeters = 16;

    CPeakMeterGroup() = default;
    CPeakMeterGroup(const CPeakMeterGroup&) = delete;
    CPeakMeterGroup& operator=(const CPeakMeterGroup&) = delete;
    ~CPeakMeterGroup();

    // Meters past kMaxMeters, and meters of another group, stay on their own. A meter leaves its group
    // when either is destroyed.
    bool Add(CPeakMeter& meter);
    void Remove(CPeakMeter& meter);
    int32_t GetCount() const { return m_count; }
    // Measures every deferred block of the members. Allocates nothing.
    void Measure();

private:
    CPeakMeter* m_meters[kMaxMeters] = {};
    int32_t m_count = 0;
};

class CPeakMeter : public CBaseCoreDSPFilter
{
public:
    struct CConfig
    {
        int32_t channels = 1;
        // Lowest value of every level output, dB.
        double floor = -60;
        // Highest value of "Peak" and "Peak Hold", dB.
        double ceiling = 0;
        // Highest value of "Peak Max", dB.
        double maxCeiling = 10;
        // The outputs go to the private list (shown only in the user interface) instead of the public one.
        bool privateOutputs = false;
    };

    enum EParam
    {
        kAttack = 0,
        kHold = 1,
        kRelease = 2,
        kMeterHold = 3,
        kHoldResetSpeed = 4,
        kClipReset = 5,
        kMaxPeakReset = 6
    };

    // Output k of channel i is at index 4i + k.
    enum EOutput
    {
        kPeak = 0,
        kPeakHold = 1,
        kPeakMax = 2,
        kClipped = 3,
        kOutputsPerChannel = 4
    };

    struct CLevelState
    {
        int32_t holdCounter = 0;
        double level = 0;
        bool clipped = false;
        double maximum = 0;
    };

    struct CHoldState
    {
        int32_t counter = 0;
        double value = 0;
    };

    explicit CPeakMeter(const CConfig& config);
    CPeakMeter(const CPeakMeter& other);
    CPeakMeter& operator=(const CPeakMeter&) = delete;
    ~CPeakMeter() override;

    IFilter* Clone() const override;
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    // Long enough for the level to fall from the top of its range to the floor, at most ten seconds.
    int32_t GetTailSize() const override;
    // Computes every channel's four values from its state.
    void UpdateOutputs() override;
    // The values from whichever list holds the outputs; the other answers the base's empty values.
    const IConstParamsValues& GetOutputParamsValues() const override;
    const IConstParamsValues& GetPrivateOutputParamsValues() const override;
    // Ignored while the sample rate is 0.
    void OnInputsChanged(const IConstParamsValues& values) override;
    // Levels and holds fall to 0; clip flags and maxima stay until their reset parameter changes.
    void DoReset() override;
    void DoProcess(const CProcessBlock& block) override;
    // Sizes the copy a grouped meter keeps of a deferred block.
    void Prepare(const CFilterInitConfig& config, double sampleRate) override;

    CPeakMeterGroup* GetGroup() const { return m_group; }
    // Measures a deferred block now; nothing when there is none.
    void MeasurePending();

    const CLevelState& GetLevelState(int32_t channel) const { return m_levels[channel]; }
    const CHoldState& GetHoldState(int32_t channel) const { return m_holds[channel]; }
    double GetAttackCoefficient() const { return m_attackCoefficient; }
    double GetReleaseCoefficient() const { return m_releaseCoefficient; }
    int32_t GetHoldSamples() const { return m_holdSamples; }
    int32_t GetReleaseSamples() const { return m_releaseSamples; }
    int32_t GetMeterHoldSamples() const { return m_meterHoldSamples; }
    int32_t GetDecaySamples() const { return m_decaySamples; }
    double GetHoldDecay() const { return m_holdDecay; }

private:
    friend class CPeakMeterGroup;

    // What the copy of a deferred block says of one channel.
    struct CPendingChannel
    {
        // Still to be measured; false for a channel silent and out of sight, or taken by the group.
        bool waiting = false;
        bool finite = true;
        float largest = 0;  // largest magnitude
    };

    struct CStepConstants
    {
        double attack;
        double release;
        int32_t holdSamples;
        int32_t meterHoldSamples;
        double holdAttack;
        double holdDecay;
    };

    CStepConstants StepConstants() const
    {
        return {m_attackCoefficient, m_releaseCoefficient, m_holdSamples, m_meterHoldSamples, m_holdAttack,
                m_holdDecay};
    }
    // One sample of one channel: the level follows the magnitude, the hold follows the level.
    static void Step(const CStepConstants& k, float sample, CLevelState& state, CHoldState& hold)
    {
        const double x = std::fabs(double(sample));
        if (x > state.level)
        {
            state.holdCounter = 0;
            state.level = x + (state.level - x) * k.attack;
        }
        else if (state.holdCounter < k.holdSamples)
            ++state.holdCounter;
        else
            state.level = x + (state.level - x) * k.release;
        if (x > 1)
            state.clipped = true;
        state.level = FlushDenormal(state.level);
        if (state.level > state.maximum)
            state.maximum = state.level;

        const double e = state.level;
        if (e > hold.value)
        {
            hold.counter = 0;
            hold.value = e + (hold.value - e) * k.holdAttack;
        }
        else if (hold.counter < k.meterHoldSamples)
            ++hold.counter;
        else
            hold.value = e + (hold.value - e) * k.holdDecay;
        hold.value = FlushDenormal(hold.value);
    }
    void ProcessChannel(int32_t channel, const float* data, int32_t stride, int32_t frames);
    void ProcessChannelPair(int32_t channelA, const float* dataA, int32_t strideA, int32_t channelB,
                            const float* dataB, int32_t strideB, int32_t frames);
    double ToDecibels(double value, double ceiling) const;
    // Keeps a copy of the block for the group; false when it must be measured now.
    bool Defer(const CProcessBlock& block, int32_t channels, double threshold);
    // Whether the group's side-by-side form gives this channel of the deferred block the values of Step:
    // instant attack, no level hold, a hold that cannot run out within the block, finite samples and
    // state, and levels that stay clear of the denormal flush.
    bool SuitsTheGroup(int32_t channel, int32_t frames) const;
    void SetPendingCapacity(int32_t frames);

    CProcessInfo m_processInfo;
    Core::Array<CLevelState> m_levels;
    Core::Array<CHoldState> m_holds;
    double m_attackCoefficient = 0;
    double m_releaseCoefficient = 0;
    int32_t m_holdSamples = 0;
    int32_t m_releaseSamples = 0;
    int32_t m_meterHoldSamples = 0;
    int32_t m_decaySamples = 0;
    double m_holdAttack = 0;
    double m_holdDecay = 1;
    bool m_lastClipReset = false;
    bool m_lastMaxReset = false;
    double m_floor;
    double m_ceiling;
    double m_maxCeiling;
    CParamsValues m_outputValues;

    CPeakMeterGroup* m_group = nullptr;
    // The deferred block: channel c's samples at c * m_pendingCapacity, m_pendingFrames of them (0: none).
    Core::Array<float> m_pendingSamples;
    Core::Array<CPendingChannel> m_pendingChannels;
    int32_t m_pendingCapacity = 0;
    int32_t m_pendingFrames = 0;
    // release^m_pendingCapacity: no level of a deferred block falls below its start level times this.
    double m_releaseOverCapacity = 0;
};

}  // namespace Tarsk::Audio::DSP::Filters
