/*
 * Designs and runs a low or a high shelf, the side being fixed at construction. Inputs in Hz and
 * dB are stored as given and turned into an angular frequency and a gain factor, from which the
 * biquad coefficients are designed. For a block, this object is itself the frame loop's processor:
 * SetRampRecord stores the per-frame steps, AdvanceRamps moves the two values on, and
 * UpdateCoefficients must follow before a move is heard.
 */
#include "dsp/filters/ShelfFilter.h"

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

constexpr int32_t kShelfCategory = 13;

const CBaseCoreDSPFilter::CParamInfos& ShelfParams()
{
    // Destroyed with the library's other static objects, when it is unloaded or the program ends.
    static const System::TModuleStatic<CBaseCoreDSPFilter::CParamInfos> params(
        []
        {
            CBaseCoreDSPFilter::CParamInfos list;
            list.SetCount(CShelfFilter::kParamsCount, true);
            list.GetItem(CShelfFilter::kFrequency) = MakeFrequencyParamInfo("Frequency", 10, 22000, 500);
            list.GetItem(CShelfFilter::kGain) = MakeGainParamInfo("Gain");
            return list;
        }());
    return params.Get();
}

}  // namespace

CShelfFilter::CShelfFilter(int32_t channels, bool highShelf) : CBiquadFilter(channels), m_highShelf(highShelf)
{
    SetInputParams(ShelfParams());
}

void CShelfFilter::OnInputsChanged(const IConstParamsValues& values)
{
    if (GetSampleRate() == 0.0 || values.GetCount() < kParamsCount)
        return;
    // Kept in Hz and dB because omega0 depends on the sample rate: RecomputeFromInputs can then
    // convert them again at another rate.
    for (int32_t i = 0; i < kParamsCount; ++i)
        m_inputs[i] = values.GetValue(i);
    m_hasInputs = true;
    ApplyInputs();
}

void CShelfFilter::RecomputeFromInputs()
{
    // Before the first inputs m_inputs holds zeros, which would design a shelf at 0 Hz.
    if (m_hasInputs && GetSampleRate() != 0.0)
        ApplyInputs();
}

void CShelfFilter::ApplyInputs()
{
    m_values.omega0 = m_inputs[kFrequency] * Math::kTwoPi * m_invSampleRate;
    // A quarter of the dB value gives 10^(gain / 80): 12 dB becomes 3 dB, a factor of about 1.41.
    m_values.s = FunctionsLibrary::FromdB(m_inputs[kGain] * 0.25);
    UpdateCoefficients();
}

void CShelfFilter::DoProcess(const CProcessBlock& block)
{
    m_frames.ProcessFrames(block, *this, *this);
}

void CShelfFilter::SetRampRecord(int32_t record, const IConstParamsValues& steps)
{
    // Records arrive in order from 0 at the start of every block that ramps.
    if (record == 0)
        m_rampRecords = 0;
    // A refused record leaves the count unchanged, so its successors are refused too: if record 0
    // has too few values, record 1 finds a count of 0.
    if (record != m_rampRecords || record >= 2 || steps.GetCount() < kParamsCount)
        return;
    CValues& step = m_steps[record];
    step.omega0 = steps.GetValue(kFrequency) * Math::kTwoPi * m_invSampleRate;
    step.s = FunctionsLibrary::FromdB(steps.GetValue(kGain) * 0.25);
    m_rampRecords = record + 1;
}

void CShelfFilter::AdvanceRamps()
{
    // Highest record first, so that a step has grown before it is applied: frequency steps of 2
    // and 1 move the frequency by 3, then by 4. Gain steps multiply, since adding dB multiplies
    // factors.
    for (int32_t r = m_rampRecords - 1; r >= 0; --r)
    {
        CValues& below = r == 0 ? m_values : m_steps[r - 1];
        below.omega0 += m_steps[r].omega0;
        below.s *= m_steps[r].s;
    }
}

void CShelfFilter::UpdateCoefficients()
{
    SetCoefficients(m_highShelf ? Algorithm::DesignHighShelf(m_values.omega0, m_values.s)
                                : Algorithm::DesignLowShelf(m_values.omega0, m_values.s));
}

const IConstFilterProductInfo& CLowShelfFilter::GetProductInfo() const
{
    static const CFilterProductInfo* info =
        new CFilterProductInfo(nullptr, "Low Shelf Filter", "1.0", nullptr, nullptr, kShelfCategory, nullptr);
    return *info;
}

const IConstFilterProductInfo& CHighShelfFilter::GetProductInfo() const
{
    static const CFilterProductInfo* info =
        new CFilterProductInfo(nullptr, "High Shelf Filter", "1.0", nullptr, nullptr, kShelfCategory, nullptr);
    return *info;
}

}  // namespace Tarsk::Audio::DSP::Filters
