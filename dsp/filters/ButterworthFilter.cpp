#include "dsp/filters/ButterworthFilter.h"

#include <numbers>
#include <string>

#include "core/ModuleUse.h"
#include "datamodel/EnumToText.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/filters/FilterDesign.h"
#include "dsp/filters/StockFilterDescriptors.h"
#include "math/TFunction.h"

namespace Tarsk::Audio::DSP::Filters
{

namespace
{

using DataModel::Objects::CEnumToText;
using DataModel::Objects::CParamInfo;

constexpr int32_t kButterworthCategory = 13;

int32_t ValidMaxOrder(int32_t maxOrder)
{
    return maxOrder > 0 ? maxOrder : 0;
}

// "0;6;12;..." up to 6 x the largest order.
std::string SlopeNames(int32_t maxOrder)
{
    std::string names;
    for (int32_t i = 0; i <= maxOrder; ++i)
    {
        if (i > 0)
            names += ';';
        names += std::to_string(6 * i);
    }
    return names;
}

const CBaseCoreDSPFilter::CCurveInfos& ButterworthResponseCurves()
{
    // Destroyed with the library's other static objects, when it is unloaded or the program ends.
    static const System::TModuleStatic<CBaseCoreDSPFilter::CCurveInfos> curves(
        []
        {
            CBaseCoreDSPFilter::CCurveInfos list;
            list.SetCount(2, true);
            list.GetItem(0) = MakeResponseCurveInfo("Frequency Response (Gain)", MakeLinearGainAxis());
            list.GetItem(1) = MakeResponseCurveInfo("Frequency Response (Gain dB)", MakeGaindBAxis());
            return list;
        }());
    return curves.Get();
}

}  // namespace

CButterworthFilter::CButterworthFilter(const CConfig& config, bool highPass)
    : m_highPass(highPass),
      m_frames(config.channelsCount, config.channelsCount, 0),
      m_processInfo(config.channelsCount, config.channelsCount),
      m_cascade(config.channelsCount, ValidMaxOrder(config.maxOrder)),
      m_maxOrder(ValidMaxOrder(config.maxOrder)),
      m_gaindB(2, false),
      m_curveFlags(kCurvesCount),
      m_curves(kCurvesCount)
{
    // The slope's range follows the largest order, so every instance builds its own list.
    CParamInfos params;
    params.SetCount(kParamsCount, true);
    params.GetItem(kFrequency) = MakeFrequencyParamInfo("Frequency", 20, 22000, 20);
    params.GetItem(kSlope) = CParamInfo(DataModel::Objects::kParamTypeInteger, "Slope", "dB/oct", "",
                                        new CEnumToText(SlopeNames(m_maxOrder).c_str(), 0), 0, m_maxOrder, 0);
    SetInputParams(params);
    SetOutputCurves(ButterworthResponseCurves());
    BindCurves();
}

CButterworthFilter::CButterworthFilter(const CButterworthFilter& other)
    : IFilter(),
      CBaseCoreDSPFilter(other),
      m_highPass(other.m_highPass),
      m_frames(other.m_frames),
      m_processInfo(other.m_processInfo),
      m_cascade(other.m_cascade),
      m_angularFactor(other.m_angularFactor),
      m_values(other.m_values),
      m_rampRecords(other.m_rampRecords),
      m_maxOrder(other.m_maxOrder),
      m_hasInputs(other.m_hasInputs),
      m_response(other.m_response),
      m_gaindB(2, false),
      m_coefficientsChanged(other.m_coefficientsChanged),
      m_curveFlags(kCurvesCount),
      m_curves(kCurvesCount)
{
    m_steps[0] = other.m_steps[0];
    m_steps[1] = other.m_steps[1];
    m_inputs[0] = other.m_inputs[0];
    m_inputs[1] = other.m_inputs[1];
    // Copies hold no spare storage; the clone must be able to ramp without allocating too.
    ReserveForMaxOrder();
    BindCurves();
}

CButterworthFilter::~CButterworthFilter() = default;

void CButterworthFilter::BindCurves()
{
    m_gaindB.SetFunction(0, &m_response);
    m_gaindB.SetFunction(1, Math::GetTodB());
    m_curves.Set(kGainCurve, &m_response);
    m_curves.Set(kGaindBCurve, &m_gaindB);
    m_curveFlags.GetItem(kGainCurve).SetDirty();
    m_curveFlags.GetItem(kGaindBCurve).SetDirty();
}

void CButterworthFilter::ReserveForMaxOrder()
{
    const int32_t sections = m_maxOrder / 2;
    const int32_t active = m_cascade.sections.GetSize();
    if (m_cascade.sections.GetCapacity() < sections)
    {
        m_cascade.sections.SetSize(sections);
        m_cascade.sections.SetSize(active);
    }
    for (int32_t c = 0; c < m_cascade.channelStates.GetSize(); ++c)
    {
        Core::Array<Algorithm::CBiquadSectionState>& states = m_cascade.channelStates[c].sections;
        const int32_t size = states.GetSize();
        if (states.GetCapacity() < sections)
        {
            states.SetSize(sections);
            states.SetSize(size);
        }
    }
    m_response.ReserveSections(sections);
}

void CButterworthFilter::UpdateOutputObjects()
{
    if (!m_coefficientsChanged)
        return;
    m_coefficientsChanged = false;
    m_response.SetSampleRate(GetSampleRate());
    if (m_response.UpdateFromCascade(m_cascade))
    {
        m_curveFlags.GetItem(kGainCurve).SetDirty();
        m_curveFlags.GetItem(kGaindBCurve).SetDirty();
    }
}

void CButterworthFilter::SkipSamples(int32_t frames)
{
    if (frames > 0)
        m_cascade.Reset();
}

void CButterworthFilter::ProcessBlock(int32_t frames)
{
    if (m_frames.GetInputsCount() != 2 || m_frames.GetOutputsCount() != 2 || m_cascade.channelStates.GetSize() != 2)
    {
        m_frames.ProcessEachFrame(frames, [this](double* frame) { ProcessFrame(frame); });
        return;
    }
    constexpr int32_t kRun = 64;
    DoublePair run[kRun];
    const CChannelsFrameBuffer::SStereoStreams io = m_frames.GetStereoStreams();
    for (int32_t start = 0; start < frames; start += kRun)
    {
        const int32_t count = frames - start < kRun ? frames - start : kRun;
        for (int32_t i = 0; i < count; ++i)
        {
            const size_t n = size_t(start + i);
            run[i] = DoublePair{double(io.InputA(n)), double(io.InputB(n))};
        }
        m_cascade.ProcessBlockPair(m_cascade.channelStates[0], m_cascade.channelStates[1], run, count);
        for (int32_t i = 0; i < count; ++i)
        {
            const size_t n = size_t(start + i);
            io.Write(n, ToOutputSample(run[i][0]), ToOutputSample(run[i][1]));
        }
    }
}

void CButterworthFilter::Prepare(const CFilterInitConfig&, double sampleRate)
{
    if (sampleRate != 0.0)
        m_angularFactor = 2.0 * std::numbers::pi / sampleRate;
    const int32_t inputs = GetInputsCount();
    const int32_t outputs = GetOutputsCount();
    m_frames.SetChannelsCount(inputs, outputs);
    m_cascade.Prepare(inputs < outputs ? inputs : outputs, m_maxOrder);
    ReserveForMaxOrder();
    // The reserve leaves every section active; the design puts back the current order's count.
    if (m_hasInputs && sampleRate != 0.0)
    {
        m_values.omega0 = m_inputs[kFrequency] * m_angularFactor;
        m_values.order = m_inputs[kSlope];
        UpdateCoefficients();
    }
}

void CButterworthFilter::DoReset()
{
    m_cascade.Reset();
}

void CButterworthFilter::ReadInputs(const IConstParamsValues& values, int32_t slot)
{
    CValues& target = slot == 0 ? m_values : m_steps[slot - 1];
    target.omega0 = values.GetValue(kFrequency) * m_angularFactor;
    target.order = values.GetValue(kSlope);
}

void CButterworthFilter::OnInputsChanged(const IConstParamsValues& values)
{
    if (GetSampleRate() == 0.0 || values.GetCount() < kParamsCount)
        return;
    m_inputs[kFrequency] = values.GetValue(kFrequency);
    m_inputs[kSlope] = values.GetValue(kSlope);
    m_hasInputs = true;
    ReadInputs(values, 0);
    UpdateCoefficients();
}

void CButterworthFilter::DoProcess(const CProcessBlock& block)
{
    m_frames.ProcessFrames(block, *this, *this);
}

void CButterworthFilter::SetRampRecord(int32_t record, const IConstParamsValues& steps)
{
    // Records arrive in order from 0 at the start of every block that ramps.
    if (record == 0)
        m_rampRecords = 0;
    if (record != m_rampRecords || record >= 2 || steps.GetCount() < kParamsCount)
        return;
    ReadInputs(steps, record + 1);
    m_rampRecords = record + 1;
}

void CButterworthFilter::AdvanceRamps()
{
    for (int32_t r = m_rampRecords - 1; r >= 0; --r)
    {
        CValues& below = r == 0 ? m_values : m_steps[r - 1];
        below.omega0 += m_steps[r].omega0;
        below.order += m_steps[r].order;
    }
}

void CButterworthFilter::UpdateCoefficients()
{
    Algorithm::DesignButterworth(m_cascade, m_values.omega0, m_values.order, m_maxOrder, m_highPass);
    m_coefficientsChanged = true;
}

CButterworthHighPassFilter::CButterworthHighPassFilter(const CConfig& config)
    : CButterworthFilter(config, true)
{
}

const IConstFilterProductInfo& CButterworthHighPassFilter::GetProductInfo() const
{
    static const CFilterProductInfo* info =
        new CFilterProductInfo(nullptr, "Butterworth HP Filter", "1.1", nullptr, nullptr, kButterworthCategory, nullptr);
    return *info;
}

CButterworthLowPassFilter::CButterworthLowPassFilter(const CConfig& config)
    : CButterworthFilter(config, false)
{
    m_inputParams.GetItem(kFrequency).SetDefault(22000);
}

const IConstFilterProductInfo& CButterworthLowPassFilter::GetProductInfo() const
{
    static const CFilterProductInfo* info =
        new CFilterProductInfo(nullptr, "Butterworth LP Filter", "1.1", nullptr, nullptr, kButterworthCategory, nullptr);
    return *info;
}

}  // namespace Tarsk::Audio::DSP::Filters
