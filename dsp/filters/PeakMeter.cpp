#include "dsp/filters/PeakMeter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <emmintrin.h>

#include "core/ModuleUse.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamValueToText.h"
#include "dsp/Denormals.h"
#include "dsp/DoublePair.h"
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
    static const System::TModuleStatic<CBaseCoreDSPFilter::CParamInfos> list(
        []
        {
            auto number = [] { return new CParamValueToText("%.0f", false, "{value}"); };
            CBaseCoreDSPFilter::CParamInfos infos;
            infos.SetCount(7, true);
            infos.GetItem(0) = CParamInfo(kParamTypeReal, "Attack", "ms", "", number(), 0, 1000, 0);
            infos.GetItem(1) = CParamInfo(kParamTypeReal, "Hold", "ms", "", number(), 0, 500, 0);
            infos.GetItem(2) = CParamInfo(kParamTypeReal, "Release", "ms", "", number(), 0, 3000, 400);
            infos.GetItem(3) = CParamInfo(kParamTypeReal, "Meter Hold", "ms", "", number(), 0, 3000, 1500);
            infos.GetItem(4) =
                CParamInfo(kParamTypeReal, "Hold Reset Speed", "dB/s", "", number(), 0, 60, 15);
            infos.GetItem(5) = CParamInfo(kParamTypeBoolean2, "Clip Reset", "",
                                          "Resets the Clip Memory when value changes", nullptr, 0, 1, 0);
            infos.GetItem(6) = CParamInfo(kParamTypeBoolean2, "Max Peak Reset", "",
                                          "Resets the Max Value Memory when value changes", nullptr, 0, 1, 0);
            return infos;
        }());
    return list.Get();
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
      m_outputValues(other.m_outputValues),
      m_pendingSamples(other.m_pendingSamples),
      m_pendingChannels(other.m_pendingChannels),
      m_pendingCapacity(other.m_pendingCapacity),
      m_pendingFrames(other.m_pendingFrames),
      m_releaseOverCapacity(other.m_releaseOverCapacity)
{
    // A copy belongs to no group; a block the original deferred is measured at the copy's first use.
}

CPeakMeter::~CPeakMeter()
{
    if (m_group)
        m_group->Remove(*this);
}

IFilter* CPeakMeter::Clone() const { return new CPeakMeter(*this); }

const IConstFilterProductInfo& CPeakMeter::GetProductInfo() const
{
    static const System::TModuleStatic<CFilterProductInfo> info("Tarsk", "Peak Meter", "1.0", "Tarsk",
                                                                "Peak Level Meter", 13, "");
    return info.Get();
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
    MeasurePending();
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
    MeasurePending();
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
    m_releaseOverCapacity = std::pow(m_releaseCoefficient, double(m_pendingCapacity));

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
    MeasurePending();
    for (int32_t i = 0; i < m_levels.GetSize(); ++i)
    {
        m_levels[i].holdCounter = 0;
        m_levels[i].level = 0;
        m_holds[i].counter = 0;
        m_holds[i].value = 0;
    }
}

void CPeakMeter::Prepare(const CFilterInitConfig& config, double)
{
    MeasurePending();
    SetPendingCapacity(config.maxBlockSize > 0 ? config.maxBlockSize : 0);
}

void CPeakMeter::SetPendingCapacity(int32_t frames)
{
    const int32_t channels = m_levels.GetSize();
    m_pendingCapacity = frames;
    m_pendingSamples.SetSize(frames * channels);
    m_pendingChannels.SetSize(channels);
    m_releaseOverCapacity = std::pow(m_releaseCoefficient, double(frames));
}

void CPeakMeter::DoProcess(const CProcessBlock& block)
{
    MeasurePending();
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
    const double threshold = SkipThreshold(m_floor);
    if (block.variations)
        SetInputs(block.variations->GetCurrentProperties());
    else if (Defer(block, channels, threshold))
        return;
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

// ---- Deferred blocks
// -------------------------------------------------------------------------------------------

bool CPeakMeter::Defer(const CProcessBlock& block, int32_t channels, double threshold)
{
    const int32_t frames = block.framesCount;
    if (!m_group || frames <= 0 || frames > m_pendingCapacity || m_pendingChannels.GetSize() < channels)
        return false;
    for (int32_t i = 0; i < channels; ++i)
    {
        CPendingChannel& pending = m_pendingChannels[i];
        const IAudioStream& stream = block.inputs->Get(i);
        // The same test as on the spot, on the same state.
        pending.waiting =
            !(stream.IsSilent() && m_levels[i].level <= threshold && m_holds[i].value <= threshold);
        if (!pending.waiting)
            continue;
        const float* from = stream.GetConstData();
        const size_t stride = size_t(stream.GetStride());
        float* to = m_pendingSamples.GetData() + size_t(i) * size_t(m_pendingCapacity);
        // Magnitudes: NaN is told by an unordered compare, infinity by the largest, which skips NaN. Two
        // sets of accumulators, so that the loop does not wait on its own maxima.
        const __m128 magnitudeMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        __m128 largest[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
        __m128 unordered[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
        auto take = [&](__m128 samples, int32_t set)
        {
            const __m128 magnitude = _mm_and_ps(samples, magnitudeMask);
            largest[set] = _mm_max_ps(magnitude, largest[set]);
            unordered[set] = _mm_or_ps(unordered[set], _mm_cmpunord_ps(magnitude, magnitude));
        };
        int32_t n = 0;
        if (stride == 1)
            for (; n + 8 <= frames; n += 8)
            {
                const __m128 first = _mm_loadu_ps(from + n);
                const __m128 second = _mm_loadu_ps(from + n + 4);
                _mm_storeu_ps(to + n, first);
                _mm_storeu_ps(to + n + 4, second);
                take(first, 0);
                take(second, 1);
            }
        for (; n < frames; ++n)
        {
            const float sample = from[size_t(n) * stride];
            to[n] = sample;
            take(_mm_set1_ps(sample), 0);
        }
        alignas(16) float lanes[2][4];
        _mm_store_ps(lanes[0], _mm_max_ps(largest[0], largest[1]));
        _mm_store_ps(lanes[1], _mm_and_ps(_mm_or_ps(unordered[0], unordered[1]), _mm_set1_ps(1.0f)));
        pending.largest = std::max({lanes[0][0], lanes[0][1], lanes[0][2], lanes[0][3]});
        pending.finite = lanes[1][0] + lanes[1][1] + lanes[1][2] + lanes[1][3] == 0 &&
                         pending.largest <= std::numeric_limits<float>::max();
    }
    m_pendingFrames = frames;
    return true;
}

bool CPeakMeter::SuitsTheGroup(int32_t channel, int32_t frames) const
{
    const CPendingChannel& pending = m_pendingChannels[channel];
    const CLevelState& state = m_levels[channel];
    const CHoldState& hold = m_holds[channel];
    if (m_attackCoefficient != 0 || m_holdSamples != 0 || m_holdAttack != 0 || state.holdCounter != 0)
        return false;
    if (!pending.finite || !std::isfinite(state.level) || !std::isfinite(hold.value) ||
        !std::isfinite(state.maximum))
        return false;
    // The hold only follows rises while its counter cannot reach the hold time.
    if (double(hold.counter) + double(frames) > double(m_meterHoldSamples))
        return false;
    // A level never falls below the sample nor faster than the release, rounding included (a margin of
    // two), so either keeps it a normal number the flush leaves alone.
    constexpr double kSmallestNormalLevel = 0x1p-1020;
    if (state.level * m_releaseOverCapacity >= kSmallestNormalLevel)
        return true;
    const float* samples = m_pendingSamples.GetData() + size_t(channel) * size_t(m_pendingCapacity);
    for (int32_t n = 0; n < frames; ++n)
        if (std::fabs(double(samples[n])) < kSmallestNormalLevel)
            return false;
    return true;
}

void CPeakMeter::MeasurePending()
{
    if (m_pendingFrames <= 0)
        return;
    const int32_t frames = m_pendingFrames;
    m_pendingFrames = 0;
    auto samples = [this](int32_t channel)
    { return m_pendingSamples.GetData() + size_t(channel) * size_t(m_pendingCapacity); };
    // Two channels at a time, as on the spot.
    int32_t first = -1;
    for (int32_t i = 0; i < m_pendingChannels.GetSize(); ++i)
    {
        if (!m_pendingChannels[i].waiting)
            continue;
        m_pendingChannels[i].waiting = false;
        if (first < 0)
        {
            first = i;
            continue;
        }
        ProcessChannelPair(first, samples(first), 1, i, samples(i), 1, frames);
        first = -1;
    }
    if (first >= 0)
        ProcessChannel(first, samples(first), 1, frames);
}

CPeakMeterGroup::~CPeakMeterGroup()
{
    for (int32_t i = 0; i < m_count; ++i)
        m_meters[i]->m_group = nullptr;
}

bool CPeakMeterGroup::Add(CPeakMeter& meter)
{
    if (meter.m_group || m_count >= kMaxMeters)
        return meter.m_group == this;
    m_meters[m_count++] = &meter;
    meter.m_group = this;
    return true;
}

void CPeakMeterGroup::Remove(CPeakMeter& meter)
{
    if (meter.m_group != this)
        return;
    meter.MeasurePending();
    meter.m_group = nullptr;
    int32_t k = 0;
    for (int32_t i = 0; i < m_count; ++i)
        if (m_meters[i] != &meter)
            m_meters[k++] = m_meters[i];
    m_count = k;
}

namespace
{

// One channel of a deferred block, measured by the group.
struct SGroupLane
{
    const float* samples;
    CPeakMeter::CLevelState* level;
    CPeakMeter::CHoldState* hold;
    double release;
};

// What a lane's block did: the last level, the hold's running maximum, the largest level (or the hold's
// maximum where that is the same for the lane's maximum) and the position after the hold's last rise (0
// for none).
struct SLaneResult
{
    double level;
    double holdMax;
    double largest;
    int32_t lastRise;
};

// Lanes 2p and 2p + 1 share vector p. For each lane, per sample, what Step does with an instant attack and
// no level hold: the level jumps to a larger magnitude x, else falls as x + (level - x) * release; the
// larger of x and the fallen value is exactly that (a fall from above x never ends below x, a fall from
// below ends below x). Beside it, with no arithmetic of their own, the hold's running maximum from its start
// value and, with kLargestLevel, the largest level (for a maximum below the hold's start value). The levels
// of a stretch are kept, so that where the hold rose the position of its last rise is looked up afterwards
// instead of tracked at every sample: it is the first place of the stretch's new maximum.
template <int32_t kPairs, bool kLargestLevel>
void MeasureLanes(const SGroupLane* lanes, int32_t frames, SLaneResult* results)
{
    using Tarsk::Audio::DSP::DoublePair;
    constexpr int32_t kStretch = 32;
    const DoublePair magnitudeMask = (DoublePair)(Int64Pair{INT64_MAX, INT64_MAX});
    DoublePair level[kPairs], release[kPairs], holdMax[kPairs], levelMax[kPairs];
    DoublePair kept[kStretch][kPairs];
    int32_t lastRise[kPairs][2] = {};  // position + 1, 0 for none
    const float* a[kPairs];
    const float* b[kPairs];
    for (int32_t p = 0; p < kPairs; ++p)
    {
        const SGroupLane& first = lanes[2 * p];
        const SGroupLane& second = lanes[2 * p + 1];
        a[p] = first.samples;
        b[p] = second.samples;
        level[p] = DoublePair{first.level->level, second.level->level};
        release[p] = DoublePair{first.release, second.release};
        holdMax[p] = DoublePair{first.hold->value, second.hold->value};
        levelMax[p] = DoublePair{-HUGE_VAL, -HUGE_VAL};
    }
    for (int32_t start = 0; start < frames; start += kStretch)
    {
        const int32_t length = frames - start < kStretch ? frames - start : kStretch;
        DoublePair before[kPairs];
        for (int32_t p = 0; p < kPairs; ++p)
            before[p] = holdMax[p];
        for (int32_t i = 0; i < length; ++i)
        {
            const int32_t n = start + i;
#pragma GCC unroll 8
            for (int32_t p = 0; p < kPairs; ++p)
            {
                const DoublePair x = (DoublePair)((Int64Pair)DoublePair{double(a[p][n]), double(b[p][n])} &
                                                  (Int64Pair)magnitudeMask);
                const DoublePair fallen = x + (level[p] - x) * release[p];
                level[p] = _mm_max_pd(x, fallen);  // x > fallen ? x : fallen
                kept[i][p] = level[p];
                holdMax[p] = _mm_max_pd(level[p], holdMax[p]);  // a rise: level > hold
                if constexpr (kLargestLevel)
                    levelMax[p] = _mm_max_pd(level[p], levelMax[p]);
            }
        }
        for (int32_t p = 0; p < kPairs; ++p)
            for (int32_t k = 0; k < 2; ++k)
                if (holdMax[p][k] > before[p][k])
                {
                    int32_t i = 0;
                    while (i < length - 1 && kept[i][p][k] != holdMax[p][k])
                        ++i;
                    lastRise[p][k] = start + i + 1;
                }
    }
    for (int32_t p = 0; p < kPairs; ++p)
        for (int32_t k = 0; k < 2; ++k)
            // Without kLargestLevel every hold started at or below its maximum, so its maximum is the levels'.
            results[2 * p + k] = SLaneResult{level[p][k], holdMax[p][k], kLargestLevel ? levelMax[p][k] : holdMax[p][k],
                                             lastRise[p][k]};
}

template <int32_t kPairs>
void MeasureLanes(const SGroupLane* lanes, int32_t frames, SLaneResult* results)
{
    bool holdAboveMaximum = false;
    for (int32_t l = 0; l < 2 * kPairs; ++l)
        holdAboveMaximum = holdAboveMaximum || lanes[l].hold->value > lanes[l].level->maximum;
    if (holdAboveMaximum)
        MeasureLanes<kPairs, true>(lanes, frames, results);
    else
        MeasureLanes<kPairs, false>(lanes, frames, results);
}

// A lane's states after its block.
void ApplyLaneResult(const SLaneResult& result, int32_t frames, CPeakMeter::CLevelState& level,
                     CPeakMeter::CHoldState& hold)
{
    level.level = result.level;
    if (result.largest > level.maximum)
        level.maximum = result.largest;
    if (result.lastRise > 0)
    {
        // The hold took the rise's level and counted from there.
        hold.value = result.holdMax;
        hold.counter = frames - result.lastRise;
    }
    else
        hold.counter += frames;
}

// Whether lane b's block takes the steps of lane a's: the same samples from the same level, hold and
// release, and a maximum on the same side of the hold (which decides what the lane's largest level means).
// The hold counters may differ: the group only takes blocks their holds cannot run out in.
bool SameSteps(const SGroupLane& a, const SGroupLane& b, int32_t frames)
{
    return a.release == b.release && a.level->level == b.level->level && a.hold->value == b.hold->value &&
           (a.hold->value > a.level->maximum) == (b.hold->value > b.level->maximum) &&
           std::memcmp(a.samples, b.samples, sizeof(float) * size_t(frames)) == 0;
}

}  // namespace

void CPeakMeterGroup::Measure()
{
    constexpr int32_t kMaxLanes = 16;
    SGroupLane lanes[kMaxLanes + 1];
    SLaneResult results[kMaxLanes + 1];
    // Channels whose block repeats a lane's (meters of one signal, as stages in between that pass it on
    // unchanged leave it): measured once, their states follow that lane.
    struct SFollower
    {
        int32_t lane;
        CPeakMeter::CLevelState* level;
        CPeakMeter::CHoldState* hold;
    };
    constexpr int32_t kMaxFollowers = 2 * kMaxMeters;
    SFollower followers[kMaxFollowers];
    int32_t followerCount = 0;
    int32_t count = 0;
    int32_t frames = 0;
    CPeakMeter::CLevelState spareLevel;
    CPeakMeter::CHoldState spareHold;
    auto run = [&]
    {
        const int32_t own = count;
        if (count % 2 != 0)
        {
            // An odd lane out gets a partner whose results are thrown away.
            spareLevel = *lanes[0].level;
            spareHold = *lanes[0].hold;
            lanes[count++] = SGroupLane{lanes[0].samples, &spareLevel, &spareHold, lanes[0].release};
        }
        switch (count / 2)
        {
            case 1:
                MeasureLanes<1>(lanes, frames, results);
                break;
            case 2:
                MeasureLanes<2>(lanes, frames, results);
                break;
            case 3:
                MeasureLanes<3>(lanes, frames, results);
                break;
            case 4:
                MeasureLanes<4>(lanes, frames, results);
                break;
            case 5:
                MeasureLanes<5>(lanes, frames, results);
                break;
            case 6:
                MeasureLanes<6>(lanes, frames, results);
                break;
            case 7:
                MeasureLanes<7>(lanes, frames, results);
                break;
            case 8:
                MeasureLanes<8>(lanes, frames, results);
                break;
            default:
                break;
        }
        // Followers first: their steps were taken from the lane's states before the block.
        for (int32_t f = 0; f < followerCount; ++f)
            ApplyLaneResult(results[followers[f].lane], frames, *followers[f].level, *followers[f].hold);
        for (int32_t l = 0; l < own; ++l)
            ApplyLaneResult(results[l], frames, *lanes[l].level, *lanes[l].hold);
        count = 0;
        followerCount = 0;
    };
    for (int32_t m = 0; m < m_count; ++m)
    {
        CPeakMeter& meter = *m_meters[m];
        if (meter.m_pendingFrames <= 0)
            continue;
        if (frames != 0 && meter.m_pendingFrames != frames)
        {
            meter.MeasurePending();  // lanes run over one length
            continue;
        }
        frames = meter.m_pendingFrames;
        for (int32_t i = 0; i < meter.m_pendingChannels.GetSize(); ++i)
        {
            CPeakMeter::CPendingChannel& pending = meter.m_pendingChannels[i];
            if (!pending.waiting || !meter.SuitsTheGroup(i, frames))
                continue;
            pending.waiting = false;
            if (pending.largest > 1)
                meter.m_levels[i].clipped = true;
            if (count == kMaxLanes)
                run();
            const SGroupLane lane{meter.m_pendingSamples.GetData() + size_t(i) * size_t(meter.m_pendingCapacity),
                                  &meter.m_levels[i], &meter.m_holds[i], meter.m_releaseCoefficient};
            int32_t leader = 0;
            while (leader < count && !SameSteps(lanes[leader], lane, frames))
                ++leader;
            if (leader < count && followerCount < kMaxFollowers)
                followers[followerCount++] = SFollower{leader, lane.level, lane.hold};
            else
                lanes[count++] = lane;
        }
        // The channels the group cannot take, measured by the meter itself.
        meter.MeasurePending();
    }
    if (count > 0)
        run();
}

}  // namespace Tarsk::Audio::DSP::Filters
