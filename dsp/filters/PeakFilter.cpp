/*
 * Applies a peak equaliser through one biquad section whose coefficients are designed from three
 * values: angular frequency, half bandwidth and amplitude. New inputs are saved raw and converted
 * into those values, so they can be converted again when the sample rate changes. During a ramp,
 * step records move the converted values directly, and a redesign must follow before the section
 * sees the change.
 */
#include "dsp/filters/PeakFilter.h"

#include <numbers>

#include "core/ModuleUse.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/filters/FilterDesign.h"
#include "dsp/filters/StockFilterDescriptors.h"
#include "math/FunctionsLibrary.h"
#include "math/MathConstants.h"

namespace Tarsk::Audio::DSP::Filters
{

namespace
{

using Math::FunctionsLibrary;

constexpr int32_t kPeakCategory = 13;

const CBaseCoreDSPFilter::CParamInfos& PeakParams()
{
    // Destroyed with the library's other static objects, when it is unloaded or the program ends.
    static const System::TModuleStatic<CBaseCoreDSPFilter::CParamInfos> params(
        []
        {
            CBaseCoreDSPFilter::CParamInfos list;
            list.SetCount(CPeakFilter::kParamsCount, true);
            list.GetItem(CPeakFilter::kFrequency) = MakeFrequencyParamInfo("Frequency", 20, 22000, 650);
            list.GetItem(CPeakFilter::kBandwidth) = MakeFrequencyParamInfo("Bandwidth", 0.01, 5, 1);
            list.GetItem(CPeakFilter::kBandwidth).SetUnit("Oct");
            list.GetItem(CPeakFilter::kGain) = MakeGainParamInfo("Gain");
            return list;
        }());
    return params.Get();
}

}  // namespace

CPeakFilter::CPeakFilter(int32_t channels) : CBiquadFilter(channels)
{
    SetInputParams(PeakParams());
}

const IConstFilterProductInfo& CPeakFilter::GetProductInfo() const
{
    // Allocated once and never deleted, so the returned reference stays valid even during static
    // destruction.
    static const CFilterProductInfo* info =
        new CFilterProductInfo(nullptr, "Peak Filter", "1.0", nullptr, nullptr, kPeakCategory, nullptr);
    return *info;
}

void CPeakFilter::OnInputsChanged(const IConstParamsValues& values)
{
    // A set with fewer than three values is dropped whole, leaving the earlier inputs and
    // coefficients in force.
    if (GetSampleRate() == 0.0 || values.GetCount() < kParamsCount)
        return;
    for (int32_t i = 0; i < kParamsCount; ++i)
        m_inputs[i] = values.GetValue(i);
    m_hasInputs = true;
    ApplyInputs();
}

void CPeakFilter::RecomputeFromInputs()
{
    // Without the flag, the zero-filled inputs would be designed as if they had been set.
    if (m_hasInputs && GetSampleRate() != 0.0)
        ApplyInputs();
}

void CPeakFilter::ApplyInputs()
{
    // Overwrites whatever a ramp has reached. For example, 1000 Hz at a rate of 48000 gives about
    // 0.1309.
    m_values.omega0 = m_inputs[kFrequency] * Math::kTwoPi * m_invSampleRate;
    m_values.h = m_inputs[kBandwidth] * 0.5;
    m_values.a = FunctionsLibrary::FromdB(m_inputs[kGain] * 0.5);
    UpdateCoefficients();
}

void CPeakFilter::DoProcess(const CProcessBlock& block)
{
    m_frames.ProcessFrames(block, *this, *this);
}

void CPeakFilter::SetRampRecord(int32_t record, const IConstParamsValues& steps)
{
    // Records arrive in order from 0 at the start of every block that ramps.
    if (record == 0)
        m_rampRecords = 0;
    // A rejected record also blocks the one after it, so the accepted records have no gaps.
    if (record != m_rampRecords || record >= 2 || steps.GetCount() < kParamsCount)
        return;
    CValues& step = m_steps[record];
    step.omega0 = steps.GetValue(kFrequency) * Math::kTwoPi * m_invSampleRate;
    step.h = steps.GetValue(kBandwidth) * 0.5;
    // A step in dB becomes a factor: +2 dB per frame gives FromdB(1), about 1.122.
    step.a = FunctionsLibrary::FromdB(steps.GetValue(kGain) * 0.5);
    m_rampRecords = record + 1;
}

void CPeakFilter::AdvanceRamps()
{
    // Runs from the highest record down, so a step is updated before it is applied: value 10, step
    // 2 and second step 1 give 13, then 17.
    for (int32_t r = m_rampRecords - 1; r >= 0; --r)
    {
        CValues& below = r == 0 ? m_values : m_steps[r - 1];
        below.omega0 += m_steps[r].omega0;
        below.h += m_steps[r].h;
        // Amplitudes multiply where the other two values add, which keeps the gain ramp linear in
        // dB.
        below.a *= m_steps[r].a;
    }
}

void CPeakFilter::UpdateCoefficients()
{
    SetCoefficients(Algorithm::DesignPeak(m_values.omega0, m_values.h, m_values.a));
}

}  // namespace Tarsk::Audio::DSP::Filters
