/*
 * Implements the gain control shared by the gate and the compressor. Inputs become a linear
 * threshold, a ratio and times in samples; UpdateCoefficients passes these to the detector and the
 * law, and ProcessFrame turns the detected level into one gain for all channels. While values
 * ramp, AdvanceRamps changes only the stored values, so UpdateCoefficients has to run after it for
 * a frame to use them. The last gain stays in m_gain, from which UpdateOutputParams derives the
 * meter.
 */
#include "dsp/filters/SimpleDynamicsFilter.h"

#include <cmath>

#include "datamodel/ParamInfo.h"
#include "datamodel/ParamValueToText.h"
#include "datamodel/PositionMappers.h"
#include "dsp/filters/AttenuationMeter.h"
#include "math/FunctionsLibrary.h"
#include "math/TFunction.h"

namespace Tarsk::Audio::DSP::Filters
{

namespace
{

using DataModel::Objects::CParamInfo;
using DataModel::Objects::kParamTypeReal;
using Math::FunctionsLibrary;

DataModel::Objects::CParamValueToText* NewNumberText()
{
    return new DataModel::Objects::CParamValueToText("%.1f", false, "{value}");
}

// Times are mapped so that short times get most of a control's travel.
DataModel::Objects::CFunctionPositionMapper* NewTimeMapper()
{
    return new DataModel::Objects::CFunctionPositionMapper(kParamTypeReal, Math::GetNormExp3()->Clone(),
                                                           Math::GetNormLog3()->Clone(), 0, 1000);
}

}  // namespace

// The positions must match EParam of the filter template, which reads the values by index: the
// caller's ratio has to be item 1.
CBaseCoreDSPFilter::CParamInfos MakeDynamicsInputs(double thresholdMin, double thresholdDefault,
                                                   const DataModel::Objects::CParamInfo& ratio)
{
    CBaseCoreDSPFilter::CParamInfos infos;
    infos.SetCount(4, true);
    infos.GetItem(0) =
        CParamInfo(kParamTypeReal, "Threshold", "dB", "", NewNumberText(), thresholdMin, 0, thresholdDefault);
    infos.GetItem(1) = ratio;
    infos.GetItem(2) =
        CParamInfo(kParamTypeReal, "Attack", "ms", "", NewNumberText(), 0, 1000, 10, NewTimeMapper());
    infos.GetItem(3) =
        CParamInfo(kParamTypeReal, "Release", "ms", "", NewNumberText(), 0, 1000, 400, NewTimeMapper());
    return infos;
}

template <class TLaw>
TSimpleDynamicsFilter<TLaw>::TSimpleDynamicsFilter(int32_t channels, const IConstParamInfos& inputs)
    : m_frames(channels, channels, 0), m_processInfo(channels, channels), m_detector(channels), m_outputValues(1)
{
    SetInputParams(inputs);
    // The list's first entry is the value UpdateOutputParams writes at index 0.
    CopyInfos(m_privateOutputParams, AttenuationMeterOutputs());
}

// The detector and the last gain are copied as well, so a clone continues from the current
// envelope instead of starting at rest.
template <class TLaw>
TSimpleDynamicsFilter<TLaw>::TSimpleDynamicsFilter(const TSimpleDynamicsFilter& other)
    : IFilter(),
      CBaseCoreDSPFilter(other),
      m_frames(other.m_frames),
      m_processInfo(other.m_processInfo),
      m_threshold(other.m_threshold),
      m_ratio(other.m_ratio),
      m_attackSamples(other.m_attackSamples),
      m_releaseSamples(other.m_releaseSamples),
      m_steps{other.m_steps[0], other.m_steps[1]},
      m_records(other.m_records),
      m_detector(other.m_detector),
      m_exponent(other.m_exponent),
      m_thresholdInUse(other.m_thresholdInUse),
      m_gain(other.m_gain),
      m_outputValues(other.m_outputValues)
{
}

template <class TLaw>
TSimpleDynamicsFilter<TLaw>::~TSimpleDynamicsFilter() = default;

template <class TLaw>
int32_t TSimpleDynamicsFilter<TLaw>::GetTailSize() const
{
    // Multiplied in 64 bits so that a very long release is clamped to INT32_MAX instead of
    // overflowing. A release of 19200 samples gives a tail of 76800.
    const int64_t tail = int64_t(m_detector.releaseSamples) * 4;
    return tail > INT32_MAX ? INT32_MAX : (tail < 0 ? 0 : int32_t(tail));
}

template <class TLaw>
void TSimpleDynamicsFilter<TLaw>::OnInputsChanged(const IConstParamsValues& values)
{
    const double rate = GetSampleRate();
    // Without a rate the times cannot be converted to samples, so all the former values stay in
    // force.
    if (rate == 0)
        return;
    // Milliseconds to samples: 10 ms at 48000 Hz is 480.
    m_attackSamples = values.GetValue(kAttack) * 0.001 * rate;
    m_releaseSamples = values.GetValue(kRelease) * 0.001 * rate;
    m_threshold = FunctionsLibrary::FromdB(values.GetValue(kThreshold));
    m_ratio = values.GetValue(kRatio);
    UpdateCoefficients();
}

template <class TLaw>
void TSimpleDynamicsFilter<TLaw>::UpdateCoefficients()
{
    m_detector.SetTimes(m_attackSamples, m_releaseSamples);
    // The output is to be threshold * (level / threshold)^ratio, and dividing by the level leaves
    // the power ratio - 1 for the gain. With Ratio 0.5 a level of 4 times the threshold gets
    // 4^-0.5 = 0.5 and leaves at twice the threshold.
    m_exponent = m_ratio - 1;
    m_thresholdInUse = m_threshold;
}

template <class TLaw>
void TSimpleDynamicsFilter<TLaw>::UpdateOutputParams()
{
    double meter = 0;
    // An exponent of 0 makes the gain 1 at every level, so the meter shows 0 dB without looking at
    // m_gain.
    if (m_exponent != 0)
    {
        meter = -60;
        // A gain of 0 has no logarithm and reads as the floor of -60 dB; a gain of 0.5 reads as
        // about -6 dB.
        if (m_gain > 0)
        {
            meter = FunctionsLibrary::TodB(m_gain);
            meter = meter < -60 ? -60 : (meter > 0 ? 0 : meter);
        }
    }
    m_outputValues.SetValue(0, meter);
}

template <class TLaw>
void TSimpleDynamicsFilter<TLaw>::Prepare(const CFilterInitConfig&, double)
{
    const int32_t inputs = GetInputsCount(), outputs = GetOutputsCount();
    m_frames.SetChannelsCount(inputs, outputs);
    // ProcessFrame applies the gain to as many channels as the detector has, so the detector takes
    // the larger of the two counts.
    m_detector.SetChannelsCount(inputs > outputs ? inputs : outputs);
}

template <class TLaw>
void TSimpleDynamicsFilter<TLaw>::DoReset()
{
    m_detector.Reset();
    m_gain = 1;
}

template <class TLaw>
void TSimpleDynamicsFilter<TLaw>::DoProcess(const CProcessBlock& block)
{
    // m_steps still holds the steps of an earlier block; with a count of 0 AdvanceRamps leaves the
    // values alone until new records arrive.
    m_records = 0;
    m_frames.ProcessFrames(block, *this, *this);
    // A non-finite sample leaves the envelope (and with it the gain) non-finite for good: start afresh.
    if (!m_detector.IsFinite() || !std::isfinite(m_gain))
        DoReset();
}

template <class TLaw>
void TSimpleDynamicsFilter<TLaw>::SetRampRecord(int32_t record, const IConstParamsValues& steps)
{
    if (record < 0 || record >= kMaxRecords)
        return;
    const double rate = GetSampleRate();
    CSteps& s = m_steps[record];
    // A step in dB becomes a factor, because the threshold is stored as a linear value: repeated
    // multiplication moves it evenly in dB.
    s.thresholdFactor = FunctionsLibrary::FromdB(steps.GetValue(kThreshold));
    s.ratio = steps.GetValue(kRatio);
    s.attackSamples = steps.GetValue(kAttack) * 0.001 * rate;
    s.releaseSamples = steps.GetValue(kRelease) * 0.001 * rate;
    // The count follows the latest record, so records must come in ascending order from 0;
    // otherwise a lower entry would still hold old steps.
    m_records = record + 1;
}

template <class TLaw>
void TSimpleDynamicsFilter<TLaw>::AdvanceRamps()
{
    // Higher records go first, so that the first-order step is up to date when the values take it:
    // ratio steps of 0.01 and 0.001 move the ratio by 0.011, then by 0.012.
    for (int32_t r = m_records - 1; r > 0; --r)
    {
        m_steps[r - 1].thresholdFactor *= m_steps[r].thresholdFactor;
        m_steps[r - 1].ratio += m_steps[r].ratio;
        m_steps[r - 1].attackSamples += m_steps[r].attackSamples;
        m_steps[r - 1].releaseSamples += m_steps[r].releaseSamples;
    }
    if (m_records > 0)
    {
        m_threshold *= m_steps[0].thresholdFactor;
        m_ratio += m_steps[0].ratio;
        m_attackSamples += m_steps[0].attackSamples;
        m_releaseSamples += m_steps[0].releaseSamples;
    }
}

// The member definitions are visible only in this source, and the header declares these two
// instances extern. Another law needs a line in both places, or its users will not link.
template class TSimpleDynamicsFilter<CGateLaw>;
template class TSimpleDynamicsFilter<CCompressorLaw>;

}  // namespace Tarsk::Audio::DSP::Filters
