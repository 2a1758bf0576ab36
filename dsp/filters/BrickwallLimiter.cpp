#include "dsp/filters/BrickwallLimiter.h"

#include <cmath>

#include "core/ModuleUse.h"
#include "datamodel/ParamInfo.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/filters/AttenuationMeter.h"
#include "math/FunctionsLibrary.h"
#include "math/LookupTable.h"

namespace Tarsk::Audio::DSP::Filters
{

namespace
{

using DataModel::Objects::CParamInfo;
using DataModel::Objects::kParamTypeReal;
using Math::FunctionsLibrary;

const CBaseCoreDSPFilter::CParamInfos& LimiterInputs()
{
    static const System::TModuleStatic<CBaseCoreDSPFilter::CParamInfos> list(
        []
        {
            CBaseCoreDSPFilter::CParamInfos infos;
            infos.SetCount(2, true);
            infos.GetItem(0) = CParamInfo(kParamTypeReal, "Decay Time", "ms", "", nullptr, 0, 5000, 800);
            infos.GetItem(1) = CParamInfo(kParamTypeReal, "Knee", "dB", "", nullptr, 0, 30, 0);
            return infos;
        }());
    return list.Get();
}

using CAttenuationTable = Core::TLookupTable<double, Core::TLinearInterpolator<double, double>>;

// 2048 points of TodB over [0.001, 1] (-60 dB to 0 dB) and a guard of 0 dB after them.
const CAttenuationTable& AttenuationTable()
{
    static const System::TModuleStatic<CAttenuationTable> table(
        []
        {
            CAttenuationTable t(2048);
            t.SetRange(0.001, 1);
            t.Fill([](double g) { return FunctionsLibrary::TodB(g); });
            return t;
        }());
    return table.Get();
}

}  // namespace

CBrickwallLimiter::CBrickwallLimiter(const CConfig& config)
    : m_frames(config.channels, config.channels, 0),
      m_processInfo(config.channels, config.channels),
      m_detector(config.channels),
      m_outputValues(1)
{
    // The meter table is built here, never lazily on the audio thread by the first output update.
    (void)AttenuationTable();
    SetInputParams(LimiterInputs());
    if (config.privateOutput)
        CopyInfos(m_privateOutputParams, AttenuationMeterOutputs());
    else
        SetOutputParams(AttenuationMeterOutputs());
}

CBrickwallLimiter::CBrickwallLimiter(const CBrickwallLimiter& other)
    : IFilter(),
      CBaseCoreDSPFilter(other),
      m_frames(other.m_frames),
      m_processInfo(other.m_processInfo),
      m_decaySamples(other.m_decaySamples),
      m_knee(other.m_knee),
      m_steps{other.m_steps[0], other.m_steps[1]},
      m_records(other.m_records),
      m_detector(other.m_detector),
      m_kneeInUse(other.m_kneeInUse),
      m_gain(other.m_gain),
      m_outputValues(other.m_outputValues)
{
}

CBrickwallLimiter::~CBrickwallLimiter() = default;

IFilter* CBrickwallLimiter::Clone() const { return new CBrickwallLimiter(*this); }

const IConstFilterProductInfo& CBrickwallLimiter::GetProductInfo() const
{
    static const System::TModuleStatic<CFilterProductInfo> info("Tarsk", "Brickwall Limiter", "1", "Tarsk",
                                                                "", 13, "");
    return info.Get();
}

int32_t CBrickwallLimiter::GetTailSize() const
{
    return Algorithm::TruncateSamples(m_decaySamples * 4 + 0.5);
}

const IConstParamsValues& CBrickwallLimiter::GetOutputParamsValues() const
{
    return GetOutputParamsInfo().GetCount() > 0 ? m_outputValues : CBaseCoreDSPFilter::GetOutputParamsValues();
}

const IConstParamsValues& CBrickwallLimiter::GetPrivateOutputParamsValues() const
{
    return GetPrivateOutputParamsInfo().GetCount() > 0 ? m_outputValues
                                                       : CBaseCoreDSPFilter::GetPrivateOutputParamsValues();
}

void CBrickwallLimiter::OnInputsChanged(const IConstParamsValues& values)
{
    const double rate = GetSampleRate();
    if (rate == 0)
        return;
    m_decaySamples = values.GetValue(kDecayTime) * 0.001 * rate;
    m_knee = FunctionsLibrary::FromdB(-values.GetValue(kKnee));
    UpdateCoefficients();
}

void CBrickwallLimiter::UpdateCoefficients()
{
    m_kneeInUse = m_knee;
    m_detector.SetTimes(0, m_decaySamples);
}

void CBrickwallLimiter::UpdateOutputParams() { m_outputValues.SetValue(0, GainToAttenuation(m_gain)); }

void CBrickwallLimiter::Prepare(const CFilterInitConfig&, double)
{
    const int32_t inputs = GetInputsCount(), outputs = GetOutputsCount();
    m_frames.SetChannelsCount(inputs, outputs);
    m_detector.SetChannelsCount(inputs > outputs ? inputs : outputs);
}

void CBrickwallLimiter::DoReset()
{
    m_detector.Reset();
    m_gain = 1;
}

void CBrickwallLimiter::DoProcess(const CProcessBlock& block)
{
    m_records = 0;
    m_frames.ProcessFrames(block, *this, *this);
    // A non-finite sample leaves the envelope (and with it the gain) non-finite for good: start afresh.
    if (!m_detector.IsFinite() || !std::isfinite(m_gain))
        DoReset();
}

void CBrickwallLimiter::ProcessBlock(int32_t frames)
{
    if (m_frames.GetInputsCount() != 2 || m_frames.GetOutputsCount() != 2 || m_detector.GetChannelsCount() != 2)
    {
        m_frames.ProcessEachFrame(frames, [this](double* frame) { ProcessFrame(frame); });
        return;
    }
    // The detector's and ProcessFrame's steps with the envelopes and the gain kept in registers.
    const CChannelsFrameBuffer::SStereoStreams io = m_frames.GetStereoStreams();
    double* envelopes = m_detector.envelopes.GetData();
    double envelopeA = envelopes[0], envelopeB = envelopes[1];
    const double attack = m_detector.attackCoefficient, release = m_detector.releaseCoefficient;
    const double knee = m_kneeInUse;
    double gain = m_gain;
    for (int32_t i = 0; i < frames; ++i)
    {
        const double a = io.InputA(size_t(i)), b = io.InputB(size_t(i));
        double level = 0;
        const double xA = std::fabs(a);
        envelopeA = FlushDenormal((envelopeA - xA) * (envelopeA < xA ? attack : release) + xA);
        if (envelopeA > level)
            level = envelopeA;
        const double xB = std::fabs(b);
        envelopeB = FlushDenormal((envelopeB - xB) * (envelopeB < xB ? attack : release) + xB);
        if (envelopeB > level)
            level = envelopeB;
        gain = KneeGain(level, knee);
        io.Write(size_t(i), ToOutputSample(FlushDenormal(a * gain)), ToOutputSample(FlushDenormal(b * gain)));
    }
    envelopes[0] = envelopeA;
    envelopes[1] = envelopeB;
    m_gain = gain;
}

void CBrickwallLimiter::SetRampRecord(int32_t record, const IConstParamsValues& steps)
{
    if (record < 0 || record >= kMaxRecords)
        return;
    m_steps[record].decaySamples = steps.GetValue(kDecayTime) * 0.001 * GetSampleRate();
    m_steps[record].kneeFactor = FunctionsLibrary::FromdB(-steps.GetValue(kKnee));
    m_records = record + 1;
}

void CBrickwallLimiter::AdvanceRamps()
{
    for (int32_t r = m_records - 1; r > 0; --r)
    {
        m_steps[r - 1].decaySamples += m_steps[r].decaySamples;
        m_steps[r - 1].kneeFactor *= m_steps[r].kneeFactor;
    }
    if (m_records > 0)
    {
        m_decaySamples += m_steps[0].decaySamples;
        m_knee *= m_steps[0].kneeFactor;
    }
}

double CBrickwallLimiter::GainToAttenuation(double gain) { return AttenuationTable().Evaluate(gain); }

}  // namespace Tarsk::Audio::DSP::Filters
