#pragma once
// The host's transport for one block, read from the VST time information. The host is asked at most once
// per block, and only when the effect asks a transport question.

#include <cstdint>

#include "dsp/TransportInfo.h"
#include "plugin/vst/AudioEffect.h"

namespace TarskExt::VSTPlugin
{

class CVSTTransportInfo : public virtual Tarsk::Audio::DSP::ITransportInfo
{
public:
    // The filter of the time request: every position, tempo, meter, SMPTE and clock.
    static constexpr VstInt32 kTimeInfoFilter = 0xfe00;

    // Built on the stack for one block; the effect asks its host through getTimeInfo.
    explicit CVSTTransportInfo(AudioEffectX& effect) : m_effect(effect) {}

    double GetTempo() const override;
    int32_t GetTimeSigNumerator() const override;
    int32_t GetTimeSigDenominator() const override;
    bool IsPlaying() const override;
    bool IsCycleActive() const override;
    bool IsRecording() const override;
    // Rounded half away from zero.
    int64_t GetSamplePosition() const override;
    double GetTimePosition() const override;
    double GetPPQPosition() const override;
    double GetBarStartPosition() const override;
    double GetCycleStartPosition() const override;
    double GetCycleEndPosition() const override;
    int32_t GetSMPTEFrameRate() const override;
    double GetSMPTEOffset() const override;

    // The framework's code of a host SMPTE frame rate.
    static int32_t ToFrameRateCode(VstInt32 hostRate);

private:
    // The host's answer for this block, null included.
    const VstTimeInfo* Fetch() const;
    // The time information when it carries all the given flags, else null.
    const VstTimeInfo* With(VstInt32 flags) const;

    AudioEffectX& m_effect;
    mutable const VstTimeInfo* m_info = nullptr;
    mutable bool m_fetched = false;
};

}  // namespace TarskExt::VSTPlugin
