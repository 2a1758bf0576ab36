/*
 * Answers transport questions from a single time record that the host supplies. The first question
 * makes Fetch ask the effect's host, and later ones reuse the same pointer. Values that the host
 * marks with a validity flag go through With, which yields null when the flag is missing, so the
 * getters fall back to 0; the sample position and the time in seconds read the record directly.
 * The pointer is kept, not the contents, so an object must not be reused for a later block.
 */
#include "plugin/vst/VSTTransportInfo.h"

#include <cmath>

namespace TarskExt::VSTPlugin
{

const VstTimeInfo* CVSTTransportInfo::Fetch() const
{
    // A separate flag, because null is a legitimate answer: testing the pointer would ask the host
    // again on each question.
    if (!m_fetched)
    {
        m_info = m_effect.getTimeInfo(kTimeInfoFilter);
        m_fetched = true;
    }
    return m_info;
}

const VstTimeInfo* CVSTTransportInfo::With(VstInt32 flags) const
{
    const VstTimeInfo* info = Fetch();
    // Compares against the whole mask, so with several flags requested one missing flag already
    // gives null.
    return info && (info->flags & flags) == flags ? info : nullptr;
}

double CVSTTransportInfo::GetTempo() const
{
    const VstTimeInfo* info = With(kVstTempoValid);
    return info ? info->tempo : 0.0;
}

int32_t CVSTTransportInfo::GetTimeSigNumerator() const
{
    const VstTimeInfo* info = With(kVstTimeSigValid);
    return info ? info->timeSigNumerator : 0;
}

int32_t CVSTTransportInfo::GetTimeSigDenominator() const
{
    const VstTimeInfo* info = With(kVstTimeSigValid);
    return info ? info->timeSigDenominator : 0;
}

bool CVSTTransportInfo::IsPlaying() const
{
    // These are state bits, not validity bits, so a stopped transport and missing time information
    // both read false.
    return With(kVstTransportPlaying) != nullptr;
}

bool CVSTTransportInfo::IsCycleActive() const
{
    return With(kVstTransportCycleActive) != nullptr;
}

bool CVSTTransportInfo::IsRecording() const
{
    return With(kVstTransportRecording) != nullptr;
}

int64_t CVSTTransportInfo::GetSamplePosition() const
{
    const VstTimeInfo* info = Fetch();
    // A position beyond what 64 bits hold (or not a number) reads 0 rather than overflowing.
    if (!info || !(std::fabs(info->samplePos) < 9.2e18))
        return 0;
    return int64_t(std::llround(info->samplePos));
}

double CVSTTransportInfo::GetTimePosition() const
{
    const VstTimeInfo* info = Fetch();
    // The guard avoids a division by zero. A position of 96000 at a rate of 48000 gives 2.0
    // seconds.
    return info && info->sampleRate != 0.0 ? info->samplePos / info->sampleRate : 0.0;
}

double CVSTTransportInfo::GetPPQPosition() const
{
    const VstTimeInfo* info = With(kVstPpqPosValid);
    return info ? info->ppqPos : 0.0;
}

double CVSTTransportInfo::GetBarStartPosition() const
{
    const VstTimeInfo* info = With(kVstBarsValid);
    return info ? info->barStartPos : 0.0;
}

double CVSTTransportInfo::GetCycleStartPosition() const
{
    const VstTimeInfo* info = With(kVstCyclePosValid);
    return info ? info->cycleStartPos : 0.0;
}

double CVSTTransportInfo::GetCycleEndPosition() const
{
    const VstTimeInfo* info = With(kVstCyclePosValid);
    return info ? info->cycleEndPos : 0.0;
}

int32_t CVSTTransportInfo::GetSMPTEFrameRate() const
{
    const VstTimeInfo* info = With(kVstSmpteValid);
    return info ? ToFrameRateCode(info->smpteFrameRate) : 0;
}

// A host offset of 40 gives 40 * 0.0125 = 0.5 frames.
double CVSTTransportInfo::GetSMPTEOffset() const
{
    const VstTimeInfo* info = With(kVstSmpteValid);
    // The host counts in eightieths of a frame.
    return info ? info->smpteOffset * 0.0125 : 0.0;
}

int32_t CVSTTransportInfo::ToFrameRateCode(VstInt32 hostRate)
{
    // Indexed by the host's rate: 3 gives 5 and 4 gives 4, so the order is not monotonic. Rates
    // outside the table give 0, as do its last two entries and missing SMPTE information.
    static const int32_t codes[] = {1, 2, 3, 5, 4, 6, 1, 1, 7, 8, 9, 10, 0, 0};
    return hostRate >= 0 && hostRate < int32_t(sizeof(codes) / sizeof(codes[0])) ? codes[hostRate] : 0;
}

}  // namespace TarskExt::VSTPlugin
