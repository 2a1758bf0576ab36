#include "dsp/filters/BiquadFilter.h"

#include "core/ModuleUse.h"
#include "dsp/filters/StockFilterDescriptors.h"
#include "math/TFunction.h"

namespace Tarsk::Audio::DSP::Filters
{

namespace
{

using DataModel::Objects::CParamInfo;
using DataModel::Objects::kParamTypeReal;

const CBaseCoreDSPFilter::CCurveInfos& BiquadResponseCurves()
{
    // Destroyed with the library's other static objects, when it is unloaded or the program ends.
    static const System::TModuleStatic<CBaseCoreDSPFilter::CCurveInfos> curves(
        []
        {
            CBaseCoreDSPFilter::CCurveInfos list;
            list.SetCount(3, true);
            list.GetItem(0) = MakeResponseCurveInfo("Frequency Response (Gain)", MakeLinearGainAxis());
            list.GetItem(1) = MakeResponseCurveInfo("Frequency Response (Gain dB)", MakeGaindBAxis());
            list.GetItem(2) = MakeResponseCurveInfo(
                "Frequency Response (Phase)", CParamInfo(kParamTypeReal, "Phase", "", "", nullptr, 0, 1, 0));
            return list;
        }());
    return curves.Get();
}

}  // namespace

CBiquadFilter::CBiquadFilter(int32_t channels)
    : m_frames(channels, channels, 0),
      m_processInfo(channels, channels),
      m_section(channels),
      m_gaindB(2, false),
      m_curveFlags(kCurvesCount),
      m_curves(kCurvesCount)
{
    SetOutputCurves(BiquadResponseCurves());
    BindCurves();
}

CBiquadFilter::CBiquadFilter(const CBiquadFilter& other)
    : IFilter(),
      CBaseCoreDSPFilter(other),
      m_frames(other.m_frames),
      m_processInfo(other.m_processInfo),
      m_section(other.m_section),
      m_invSampleRate(other.m_invSampleRate),
      m_gain(other.m_gain),
      m_gaindB(2, false),
      m_phase(other.m_phase),
      m_curveFlags(kCurvesCount),
      m_curves(kCurvesCount)
{
    BindCurves();
}

CBiquadFilter::~CBiquadFilter() = default;

void CBiquadFilter::BindCurves()
{
    m_gaindB.SetFunction(0, &m_gain);
    m_gaindB.SetFunction(1, Math::GetTodB());
    m_curves.Set(kGainCurve, &m_gain);
    m_curves.Set(kGaindBCurve, &m_gaindB);
    m_curves.Set(kPhaseCurve, &m_phase);
    for (int32_t i = 0; i < kCurvesCount; ++i)
        m_curveFlags.GetItem(i).Clear();
}

void CBiquadFilter::UpdateOutputObjects()
{
    if (!m_coefficientsChanged)
        return;
    m_coefficientsChanged = false;
    const Algorithm::CBiquadCoefficients& c = m_section.coefficients;
    // A new rate moves the curves as much as new coefficients do.
    if (m_gain.DiffersFrom(c) || m_gain.GetInvSampleRate() != m_invSampleRate)
    {
        m_gain.SetCoefficients(c);
        m_gain.SetInvSampleRate(m_invSampleRate);
        m_curveFlags.GetItem(kGainCurve).SetDirty();
        m_curveFlags.GetItem(kGaindBCurve).SetDirty();
    }
    if (m_phase.DiffersFrom(c) || m_phase.GetInvSampleRate() != m_invSampleRate)
    {
        m_phase.SetCoefficients(c);
        m_phase.SetInvSampleRate(m_invSampleRate);
        m_curveFlags.GetItem(kPhaseCurve).SetDirty();
    }
}

void CBiquadFilter::ProcessBlock(int32_t frames)
{
    if (m_frames.GetInputsCount() != 2 || m_frames.GetOutputsCount() != 2 || m_section.GetChannelsCount() != 2)
    {
        m_frames.ProcessEachFrame(frames, [this](double* frame) { m_section.ProcessFrame(frame); });
        return;
    }
    const Algorithm::CBiquadCoefficients& c = m_section.coefficients;
    const DoublePair b0 = {c.b0, c.b0}, b1 = {c.b1, c.b1}, b2 = {c.b2, c.b2}, c1 = {c.c1, c.c1}, c2 = {c.c2, c.c2};
    Algorithm::CBiquadSectionState* states = m_section.states.GetData();
    DoublePair x1 = {states[0].x1, states[1].x1}, x2 = {states[0].x2, states[1].x2};
    DoublePair y1 = {states[0].y1, states[1].y1}, y2 = {states[0].y2, states[1].y2};
    const CChannelsFrameBuffer::SStereoStreams io = m_frames.GetStereoStreams();
    for (int32_t i = 0; i < frames; ++i)
    {
        const DoublePair x = {double(io.InputA(size_t(i))), double(io.InputB(size_t(i)))};
        const DoublePair y = FlushDenormal(b0 * x + b1 * x1 + b2 * x2 + c1 * y1 + c2 * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        io.Write(size_t(i), ToOutputSample(y[0]), ToOutputSample(y[1]));
    }
    for (int32_t ch = 0; ch < 2; ++ch)
    {
        states[ch].x1 = x1[ch];
        states[ch].x2 = x2[ch];
        states[ch].y1 = y1[ch];
        states[ch].y2 = y2[ch];
    }
}

bool CBiquadFilter::FollowBypassedInput(const CProcessBlock& block)
{
    const Algorithm::CBiquadCoefficients& c = m_section.coefficients;
    const bool identity = c.b0 == 1.0 && c.b1 == -c.c1 && c.b2 == -c.c2;
    if (!identity || GetSampleRate() == 0)
        return false;
    if (block.variations)
        SetInputs(block.variations->GetNextProperties());
    const int32_t frames = block.framesCount > 0 ? block.framesCount : 0;
    if (frames == 0)
        return true;
    bool sounded = false;
    for (int32_t ch = 0; ch < m_section.states.GetSize(); ++ch)
    {
        Algorithm::CBiquadSectionState& state = m_section.states[ch];
        double last = 0, beforeLast = frames > 1 ? 0 : state.x1;
        if (block.inputs && ch < block.inputs->GetCount())
        {
            const IAudioStream& stream = block.inputs->Get(ch);
            const float* data = stream.GetConstData();
            if (!stream.IsSilent() && data)
            {
                const size_t stride = size_t(stream.GetStride());
                last = data[size_t(frames - 1) * stride];
                if (frames > 1)
                    beforeLast = data[size_t(frames - 2) * stride];
                sounded = true;
            }
        }
        state.x2 = beforeLast;
        state.x1 = last;
        state.y2 = beforeLast;
        state.y1 = last;
    }
    if (sounded)
        RestartSilentFramesCount();
    return true;
}

void CBiquadFilter::SkipSamples(int32_t frames)
{
    if (frames > 0)
        m_section.Reset();
}

void CBiquadFilter::Prepare(const CFilterInitConfig&, double sampleRate)
{
    m_invSampleRate = sampleRate != 0.0 ? 1.0 / sampleRate : 0.0;
    const int32_t inputs = GetInputsCount();
    const int32_t outputs = GetOutputsCount();
    m_frames.SetChannelsCount(inputs, outputs);
    m_section.SetChannelsCount(inputs < outputs ? inputs : outputs);
    RecomputeFromInputs();
}

void CBiquadFilter::DoReset()
{
    m_section.Reset();
}

}  // namespace Tarsk::Audio::DSP::Filters
