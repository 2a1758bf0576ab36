#include "dsp/filters/BiquadFilter.h"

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
    static const CBaseCoreDSPFilter::CCurveInfos curves = []
    {
        CBaseCoreDSPFilter::CCurveInfos list;
        list.SetCount(3, true);
        list.GetItem(0) = MakeResponseCurveInfo("Frequency Response (Gain)", MakeLinearGainAxis());
        list.GetItem(1) = MakeResponseCurveInfo("Frequency Response (Gain dB)", MakeGaindBAxis());
        list.GetItem(2) = MakeResponseCurveInfo(
            "Frequency Response (Phase)", CParamInfo(kParamTypeReal, "Phase", "", "", nullptr, 0, 1, 0));
        return list;
    }();
    return curves;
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
