/*
 * Turns Freq and Mix into the target delay and wet gain of m_comb and publishes the resulting
 * response. New inputs, ramp steps and a changed sample rate all end in m_values, from which
 * UpdateCoefficients sets m_comb. UpdateOutputObjects then carries the gains and target delay into
 * m_gain, the function behind both curves. The raw inputs are kept beside the converted ones so
 * that Prepare can convert them again for a new rate.
 */
#include "dsp/filters/CombFilter.h"

#include "core/ModuleUse.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/filters/StockFilterDescriptors.h"
#include "math/FunctionsLibrary.h"
#include "math/TFunction.h"

namespace Tarsk::Audio::DSP::Filters
{

namespace
{

using DataModel::Objects::CParamInfo;
using DataModel::Objects::CParamValueToText;
using DataModel::Objects::kParamTypeReal;

const CBaseCoreDSPFilter::CParamInfos& CombParams()
{
    // Destroyed with the library's other static objects, when it is unloaded or the program ends.
    static const System::TModuleStatic<CBaseCoreDSPFilter::CParamInfos> params(
        []
        {
            CBaseCoreDSPFilter::CParamInfos list;
            list.SetCount(CCombFilter::kParamsCount, true);
            // A 20 Hz setting asks for a delay of 50 ms, the span for which m_comb sizes its
            // lines, so a lower limit here would need longer lines too.
            list.GetItem(CCombFilter::kFreq) = MakeFrequencyParamInfo("Freq", 20, 22000, 20);
            list.GetItem(CCombFilter::kMix) =
                CParamInfo(kParamTypeReal, "Mix", "%", "", new CParamValueToText("%+.0f", false, "{value}"),
                           -100, 100, 0);
            return list;
        }());
    return params.Get();
}

const CBaseCoreDSPFilter::CCurveInfos& CombCurves()
{
    // Destroyed with the library's other static objects, when it is unloaded or the program ends.
    static const System::TModuleStatic<CBaseCoreDSPFilter::CCurveInfos> curves(
        []
        {
            CBaseCoreDSPFilter::CCurveInfos list;
            list.SetCount(CCombFilter::kCurvesCount, true);
            // The dry gain is fixed at 1 and the wet gain spans -1 to 1, so the linear response
            // lies between 0 and 2.
            list.GetItem(CCombFilter::kGainCurve) = MakeResponseCurveInfo(
                "Frequency Response (Gain)",
                CParamInfo(kParamTypeReal, "Gain", "", "", nullptr, 0, 2, Math::FunctionsLibrary::FromdB(0)));
            list.GetItem(CCombFilter::kGaindBCurve) =
                MakeResponseCurveInfo("Frequency Response (Gain dB)", MakeGaindBAxis());
            return list;
        }());
    return curves.Get();
}

}  // namespace

CCombFilter::CCombFilter(int32_t channels)
    : m_processInfo(channels, channels),
      m_comb(channels),
      m_frames(channels, channels, 0),
      m_gaindB(2, false),
      m_curveFlags(kCurvesCount),
      m_curves(kCurvesCount)
{
    SetInputParams(CombParams());
    BindCurves();
}

// m_gaindB and m_curves hold pointers into the object they belong to, so they are built afresh and
// bound to this copy's m_gain; taken from the source, they would point into that filter.
CCombFilter::CCombFilter(const CCombFilter& other)
    : IFilter(),
      CBaseCoreDSPFilter(other),
      m_processInfo(other.m_processInfo),
      m_comb(other.m_comb),
      m_frames(other.m_frames),
      m_values(other.m_values),
      m_rampRecords(other.m_rampRecords),
      m_hasInputs(other.m_hasInputs),
      m_gain(other.m_gain),
      m_gaindB(2, false),
      m_curveFlags(kCurvesCount),
      m_curves(kCurvesCount)
{
    m_steps[0] = other.m_steps[0];
    m_steps[1] = other.m_steps[1];
    m_inputs[0] = other.m_inputs[0];
    m_inputs[1] = other.m_inputs[1];
    BindCurves();
}

CCombFilter::~CCombFilter() = default;

void CCombFilter::BindCurves()
{
    m_gaindB.SetFunction(0, &m_gain);
    m_gaindB.SetFunction(1, Math::GetTodB());
    m_curves.Set(kGainCurve, &m_gain);
    m_curves.Set(kGaindBCurve, &m_gaindB);
    m_curveFlags.GetItem(kGainCurve).Clear();
    m_curveFlags.GetItem(kGaindBCurve).Clear();
}

const IConstFilterProductInfo& CCombFilter::GetProductInfo() const
{
    static const CFilterProductInfo* info =
        new CFilterProductInfo(nullptr, "Comb Filter", "1.0", nullptr, nullptr, 13, nullptr);
    return *info;
}

int32_t CCombFilter::GetTailSize() const
{
    return static_cast<int32_t>(m_comb.GetCurrentDelay());
}

void CCombFilter::UpdateOutputObjects()
{
    const double dry = m_comb.GetDry();
    const double wet = m_comb.GetWet();
    const double delay = m_comb.GetTargetDelay();
    // m_gain doubles as the record of what was last published. It takes the target delay, not the
    // gliding one, so the curve moves once to the final response instead of following the glide.
    if (dry == m_gain.GetDry() && wet == m_gain.GetWet() && delay == m_gain.GetDelay())
        return;
    m_gain.Set(dry, wet, delay);
    m_curveFlags.GetItem(kGainCurve).SetDirty();
    m_curveFlags.GetItem(kGaindBCurve).SetDirty();
}

const IConstCurveInfos& CCombFilter::GetOutputCurvesInfo() const
{
    return CombCurves();
}

void CCombFilter::OnInputsChanged(const IConstParamsValues& values)
{
    if (GetSampleRate() == 0.0 || values.GetCount() < kParamsCount)
        return;
    m_inputs[kFreq] = values.GetValue(kFreq);
    m_inputs[kMix] = values.GetValue(kMix);
    m_hasInputs = true;
    // 1000 Hz at a rate of 48000 becomes 1/48 cycle per sample, and a mix of -50 becomes -0.5.
    m_values.frequency = m_inputs[kFreq] / GetSampleRate();
    m_values.mix = m_inputs[kMix] * 0.01;
    UpdateCoefficients();
}

void CCombFilter::Prepare(const CFilterInitConfig&, double sampleRate)
{
    const int32_t inputs = GetInputsCount();
    const int32_t outputs = GetOutputsCount();
    m_frames.SetChannelsCount(inputs, outputs);
    // Channels come before the rate: on the first call added lines have no storage until
    // SetSampleRate sizes them. The delay comes last, because SetTargetDelay clamps it to the line
    // length.
    m_comb.SetChannelsCount(inputs < outputs ? inputs : outputs);
    m_comb.SetSampleRate(sampleRate);
    m_gain.SetInvSampleRate(sampleRate != 0.0 ? 1.0 / sampleRate : 0.0);
    // The delay in samples depends on the rate: retune it before any input moves.
    if (m_hasInputs && sampleRate != 0.0)
    {
        m_values.frequency = m_inputs[kFreq] / sampleRate;
        m_values.mix = m_inputs[kMix] * 0.01;
        UpdateCoefficients();
    }
}

void CCombFilter::DoReset()
{
    m_comb.Reset();
}

void CCombFilter::DoProcess(const CProcessBlock& block)
{
    m_frames.ProcessFrames(block, *this, *this);
}

namespace
{
// Channels a switched-off comb follows; wider layouts fall back to running on silence.
constexpr int32_t kCombFollowChannels = 16;
}  // namespace

bool CCombFilter::FollowBypassedInput(const CProcessBlock& block)
{
    if (GetSampleRate() == 0.0 || m_comb.GetWet() != 0.0 || m_comb.GetDry() != 1.0)
        return false;
    // Taken before Follow, so that the smoother already heads for the new delay during this block.
    if (block.variations)
        SetInputs(block.variations->GetNextProperties());
    const int32_t frames = block.framesCount > 0 ? block.framesCount : 0;
    const int32_t channels = m_comb.GetChannelsCount();
    if (channels > kCombFollowChannels)
        return false;
    // Entries left null mean silence to Follow, which writes zeros for them, so the line of a
    // missing or silent channel still moves on with the others.
    const float* data[kCombFollowChannels] = {};
    size_t strides[kCombFollowChannels] = {};
    bool sounded = false;
    for (int32_t c = 0; c < channels; ++c)
    {
        if (!block.inputs || c >= block.inputs->GetCount())
            continue;
        const IAudioStream& stream = block.inputs->Get(c);
        if (stream.IsSilent() || !stream.GetConstData())
            continue;
        data[c] = stream.GetConstData();
        strides[c] = size_t(stream.GetStride());
        sounded = true;
    }
    m_comb.Follow(data, strides, frames);
    if (sounded)
        RestartSilentFramesCount();
    return true;
}

// Steps are differences in the units of m_values. A refused record 0 also shuts out record 1,
// whose number then no longer matches the count.
void CCombFilter::SetRampRecord(int32_t record, const IConstParamsValues& steps)
{
    // Records arrive in order from 0 at the start of every block that ramps.
    if (record == 0)
        m_rampRecords = 0;
    if (record != m_rampRecords || record >= 2 || steps.GetCount() < kParamsCount || GetSampleRate() == 0.0)
        return;
    m_steps[record].frequency = steps.GetValue(kFreq) / GetSampleRate();
    m_steps[record].mix = steps.GetValue(kMix) * 0.01;
    m_rampRecords = record + 1;
}

// Runs from the highest record down, so a step is itself updated before it is added to the value.
// With a value of 0, a step of 0.1 and a second-order step of 0.02, two calls give 0.12 and then
// 0.26.
void CCombFilter::AdvanceRamps()
{
    for (int32_t r = m_rampRecords - 1; r >= 0; --r)
    {
        CValues& below = r == 0 ? m_values : m_steps[r - 1];
        below.frequency += m_steps[r].frequency;
        below.mix += m_steps[r].mix;
    }
}

void CCombFilter::UpdateCoefficients()
{
    // The delay is one period in samples: 0.01 cycle per sample gives 100. A frequency of 0 has no
    // period, so the last target stays.
    if (m_values.frequency != 0.0)
        m_comb.SetTargetDelay(1.0 / m_values.frequency);
    m_comb.SetGains(1.0, m_values.mix);
}

}  // namespace Tarsk::Audio::DSP::Filters
