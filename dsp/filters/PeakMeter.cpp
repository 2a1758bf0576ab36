#include "dsp/filters/PeakMeter.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "datamodel/EnumToText.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamValueToText.h"
#include "dsp/Denormals.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/filters/TimeConstants.h"

namespace Tarsk::Audio::DSP::Filters
{

namespace
{

using namespace DataModel::Objects;
using Algorithm::TruncateSamples;

constexpr double kLnTenth = -2.302585092994046;

const CBaseCoreDSPFilter::CParamInfos& MeterInputs()
{
    static const CBaseCoreDSPFilter::CParamInfos list = [] {
        auto number = [] { return new CParamValueToText("%.0f", false, "{value}"); };
        CBaseCoreDSPFilter::CParamInfos infos;
        infos.SetCount(7, true);
        infos.GetItem(0) = CParamInfo(kParamTypeReal, "Attack", "ms", "", number(), 0, 1000, 0);
        infos.GetItem(1) = CParamInfo(kParamTypeReal, "Hold", "ms", "", number(), 0, 500, 0);
        infos.GetItem(2) = CParamInfo(kParamTypeReal, "Release", "ms", "", number(), 0, 3000, 400);
        infos.GetItem(3) = CParamInfo(kParamTypeReal, "Meter Hold", "ms", "", number(), 0, 3000, 1500);
        infos.GetItem(4) = CParamInfo(kParamTypeReal, "Hold Reset Speed", "dB/s", "", number(), 0, 60, 15);
        infos.GetItem(5) = CParamInfo(kParamTypeBoolean2, "Clip Reset", "",
                                      "Resets the Clip Memory when value changes", nullptr, 0, 1, 0);
        infos.GetItem(6) = CParamInfo(kParamTypeBoolean2, "Max Peak Reset", "",
                                      "Resets the Max Value Memory when value changes", nullptr, 0, 1, 0);
        return infos;
    }();
    return list;
}

// The four outputs of one channel, named as templates.
void MakeOutputTemplates(CParamInfo (&outputs)[CPeakMeter::kOutputsPerChannel], double floor, double ceiling,
                         double maxCeiling)
{
    auto level = [] { return new CParamValueToText("%+.1f", false, "{value}"); };
    outputs[0] = CParamInfo(kParamTypeReal, "Peak", "dB", "", level(), floor, ceiling, floor);
    outputs[1] = CParamInfo(kParamTypeReal, "Peak Hold", "dB", "", level(), floor, ceiling, floor);
    outputs[2] = CParamInfo(kParamTypeReal, "Peak Max", "dB", "", level(), floor, maxCeiling, floor);
    outputs[3] = CParamInfo(kParamTypeBoolean, "Clipped", "", "", new CEnumToText("No Clip;Clip", 0), 0, 1, 0);
}

// A quick 10^(dB / 20) from the exponent bits: good enough to tell whether a level can still be seen.
double SkipThreshold(double floor)
{
    const double high = floor * 174164.70370123055 + 1072632447;
    const uint64_t bits = uint64_t(uint32_t(TruncateSamples(high))) << 32;
    return std::bit_cast<double>(bits);
}

}  // namespace

CPeakMeter::CPeakMeter(const CConfig& config)
    : m_processInfo(config.channels, 0),
      m_levels(config.channels > 0 ? config.channels : 0),
      m_holds(config.channels > 0 ? config.channels : 0),
      m_floor(config.floor),
      m_ceiling(config.ceiling),
      m_maxCeiling(config.maxCeiling),
      m_outputValues(kOutputsPerChannel * (config.channels > 0 ? config.channels : 0))
{
    SetInputParams(MeterInputs());

    const int32_t channels = config.channels > 0 ? config.channels : 0;
    CParamInfo templates[kOutputsPerChannel];
    MakeOutputTemplates(templates, m_floor, m_ceiling, m_maxCeiling);
    CParamInfos& outputs = config.privateOutputs ? m_privateOutputParams : m_outputParams;
    outputs.SetCount(kOutputsPerChannel * channels, true);
    for (int32_t i = 0; i < channels; ++i)
        for (int32_t k = 0; k < kOutputsPerChannel; ++k)
        {
            CParamInfo& output = outputs.GetItem(kOutputsPerChannel * i + k);
            output = templates[k];
            if (channels > 1)
            {
                char name[64];
                std::snprintf(name, sizeof name, "%s(%d)", templates[k].GetName(), int(i + 1));
                output.SetName(name);
            }
        }
    for (int32_t i = 0; i < m_outputValues.GetCount(); ++i)
        m_outputValues.SetValue(i, (i % kOutputsPerChannel) == kClipped ? 0 : m_floor);
}

CPeakMeter::CPeakMeter(const CPeakMeter& other)
    : IFilter(),
      CBaseCoreDSPFilter(other),
      m_processInfo(other.m_processInfo),
      m_levels(other.m_levels),
      m_holds(other.m_holds),
      m_attackCoefficient(other.m_attackCoefficient),
      m_releaseCoefficient(other.m_releaseCoefficient),
      m_holdSamples(other.m_holdSamples),
      m_releaseSamples(other.m_releaseSamples),
      m_meterHoldSamples(other.m_meterHoldSamples),
      m_decaySamples(other.m_decaySamples),
      m_holdAttack(other.m_holdAttack),
      m_holdDecay(other.m_holdDecay),
      m_lastClipReset(other.m_lastClipReset),
      m_lastMaxReset(other.m_lastMaxReset),
      m_floor(other.m_floor),
      m_ceiling(other.m_ceiling),
      m_maxCeiling(other.m_maxCeiling),
      m_outputValues(other.m_outputValues)
{
}

CPeakMeter::~CPeakMeter() = default;

IFilter* CPeakMeter::Clone() const { return new CPeakMeter(*this); }

const IConstFilterProductInfo& CPeakMeter::GetProductInfo() const
{
    static const CFilterProductInfo info("Tarsk", "Peak Meter", "1.0", "Tarsk", "Peak Level Meter", 13, "");
    return info;
}

int32_t CPeakMeter::GetTailSize() const
{
    // In doubles: long times at high rates must not overflow before the ten-second cap.
    const double range = std::fabs(m_ceiling - m_floor);
    double a = m_holdSamples;
    if (m_releaseSamples != 0)
        a += std::trunc(m_releaseSamples * 0.05 * std::fabs(m_ceiling + 10 - m_floor));
    double b = m_meterHoldSamples;
    if (m_decaySamples != 0)
        b += std::trunc(m_decaySamples * 0.05 * range);
    const double tail = a > b ? a : b;
    const double cap = std::trunc(GetSampleRate() * 10);
    return TruncateSamples(tail < cap ? tail : cap);
}

double CPeakMeter::ToDecibels(double value, double ceiling) const
{
    double dB = m_floor;
    if (value > 0)
    {
        dB = 20 * std::log10(value);
        if (!(dB >= m_floor))
            dB = m_floor;
    }
    if (dB > ceiling)
        dB = ceiling;
    return dB < m_floor ? m_floor : dB;
}

void CPeakMeter::UpdateOutputs()
{
    const int32_t channels = m_processInfo.GetInputsInfo().GetCount();
    for (int32_t i = 0; i < channels; ++i)
    {
        const int32_t base = kOutputsPerChannel * i;
        m_outputValues.SetValue(base + kPeak, ToDecibels(m_levels[i].level, m_ceiling));
        m_outputValues.SetValue(base + kPeakHold, ToDecibels(m_holds[i].value, m_ceiling));
        m_outputValues.SetValue(base + kPeakMax, ToDecibels(m_levels[i].maximum, m_maxCeiling));
        m_outputValues.SetValue(base + kClipped, m_levels[i].clipped ? 1 : 0);
    }
}

const IConstParamsValues& CPeakMeter::GetOutputParamsValues() const
{
    return GetOutputParamsInfo().GetCount() > 0 ? m_outputValues : CBaseCoreDSPFilter::GetOutputParamsValues();
}

const IConstParamsValues& CPeakMeter::GetPrivateOutputParamsValues() const
{
    return GetPrivateOutputParamsInfo().GetCount() > 0 ? m_outputValues
                                                       : CBaseCoreDSPFilter::GetPrivateOutputParamsValues();
}

void CPeakMeter::OnInputsChanged(const IConstParamsValues& values)
{
    const double rate = GetSampleRate();
    if (rate == 0)
        return;
    const double attack = values.GetValue(kAttack) * 0.001 * rate;
    m_attackCoefficient = attack != 0 ? std::exp(kLnTenth / attack) : 0;
    m_holdSamples = TruncateSamples(values.GetValue(kHold) * 0.001 * rate + 0.5);
    const double release = values.GetValue(kRelease) * 0.001 * rate;
    m_releaseSamples = TruncateSamples(release);
    m_releaseCoefficient = release != 0 ? std::exp(kLnTenth / release) : 0;
    m_meterHoldSamples = TruncateSamples(values.GetValue(kMeterHold) * 0.001 * rate);
    const double f = values.GetValue(kHoldResetSpeed) / (rate * 20);
    m_decaySamples = f != 0 ? TruncateSamples(1 / f) : 0;
    m_holdDecay = f != 0 ? std::exp(f * kLnTenth) : 1;
    m_holdAttack = 0;

    // Any change of a reset parameter, up or down, clears its memory.
    const bool clipReset = values.GetValue(kClipReset) > 0.5;
    if (clipReset != m_lastClipReset)
    {
        m_lastClipReset = clipReset;
        for (int32_t i = 0; i < m_levels.GetSize(); ++i)
            m_levels[i].clipped = false;
    }
    const bool maxReset = values.GetValue(kMaxPeakReset) > 0.5;
    if (maxReset != m_lastMaxReset)
    {
        m_lastMaxReset = maxReset;
        for (int32_t i = 0; i < m_levels.GetSize(); ++i)
            m_levels[i].maximum = 0;
    }
}

void CPeakMeter::DoReset()
{
    for (int32_t i = 0; i < m_levels.GetSize(); ++i)
    {
        m_levels[i].holdCounter = 0;
        m_levels[i].level = 0;
        m_holds[i].counter = 0;
        m_holds[i].value = 0;
    }
}

void CPeakMeter::DoProcess(const CProcessBlock& block)
{
    const int32_t channels = GetInputsCount() < m_levels.GetSize() ? GetInputsCount() : m_levels.GetSize();
    bool served = block.inputs && block.outputs && block.inputs->GetCount() >= GetInputsCount();
    for (int32_t i = 0; served && i < channels; ++i)
    {
        const IAudioStream& stream = block.inputs->Get(i);
        served = stream.GetConstData() && stream.GetLength() >= block.framesCount;
    }
    if (!served)
    {
        // Nothing to measure, but the block's input changes are not lost.
        if (block.variations)
            SetInputs(block.variations->GetNextProperties());
        return;
    }
    if (block.variations)
        SetInputs(block.variations->GetCurrentProperties());

    const double threshold = SkipThreshold(m_floor);
    // Channels are measured two at a time: their recursions are independent, so the processor overlaps them.
    int32_t pending = -1;
    for (int32_t i = 0; i < channels; ++i)
    {
        const IAudioStream& stream = block.inputs->Get(i);
        // A silent channel whose meter is already out of sight costs nothing.
        if (stream.IsSilent() && m_levels[i].level <= threshold && m_holds[i].value <= threshold)
            continue;
        if (pending < 0)
        {
            pending = i;
            continue;
        }
        const IAudioStream& first = block.inputs->Get(pending);
        ProcessChannelPair(pending, first.GetConstData(), first.GetStride(), i, stream.GetConstData(),
                           stream.GetStride(), block.framesCount);
        pending = -1;
    }
    if (pending >= 0)
    {
        const IAudioStream& stream = block.inputs->Get(pending);
        ProcessChannel(pending, stream.GetConstData(), stream.GetStride(), block.framesCount);
    }

    if (block.variations)
        SetInputs(block.variations->GetNextProperties());
}

void CPeakMeter::ProcessChannel(int32_t channel, const float* data, int32_t stride, int32_t frames)
{
    CLevelState state = m_levels[channel];
    CHoldState hold = m_holds[channel];
    const CStepConstants constants = StepConstants();
    for (int32_t n = 0, position = 0; n < frames; ++n, position += stride)
        Step(constants, data[position], state, hold);
    m_levels[channel] = state;
    m_holds[channel] = hold;
}

void CPeakMeter::ProcessChannelPair(int32_t channelA, const float* dataA, int32_t strideA, int32_t channelB,
                                    const float* dataB, int32_t strideB, int32_t frames)
{
    CLevelState stateA = m_levels[channelA], stateB = m_levels[channelB];
    CHoldState holdA = m_holds[channelA], holdB = m_holds[channelB];
    const CStepConstants constants = StepConstants();
    for (int32_t n = 0, a = 0, b = 0; n < frames; ++n, a += strideA, b += strideB)
    {
        Step(constants, dataA[a], stateA, holdA);
        Step(constants, dataB[b], stateB, holdB);
    }
    m_levels[channelA] = stateA;
    m_holds[channelA] = holdA;
    m_levels[channelB] = stateB;
    m_holds[channelB] = holdB;
}

}  // namespace Tarsk::Audio::DSP::Filters
