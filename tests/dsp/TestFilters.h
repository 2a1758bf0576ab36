/*
 * Gives tests two concrete filters whose inner state can be read from outside. The recording block
 * turns the hook calls made by its base class into public lists, counters and last-seen values,
 * and some of its public fields steer what it answers. The gain block does real arithmetic: input
 * changes set the gain, Prepare sizes the frame buffer and the cascade, and DoProcess hands each
 * block to a frame loop that calls back into the same object. Both declare their inputs in the
 * constructor and share one product description.
 */
#pragma once
// Leaf blocks for the tests: one that records every hook call, one that runs the frame loop with a ramped
// gain followed by a filter cascade.

#include <vector>

#include "datamodel/CurveInfo.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/StringInfo.h"
#include "dsp/BaseCoreDSPFilter.h"
#include "dsp/BiquadFiltersCascadeProc.h"
#include "dsp/ChannelsFrameBuffer.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/ProcessInfo.h"

namespace TarskDspTest
{

using namespace Tarsk::Audio::DSP;
using namespace Tarsk::Audio::DSP::Algorithm;
using Tarsk::DataModel::Objects::CCurveInfo;
using Tarsk::DataModel::Objects::CParamInfo;
using Tarsk::DataModel::Objects::CStringInfo;

// The static is built on the first call, so the returned reference stays valid for filters that
// keep asking for it.
inline const CFilterProductInfo& TestProductInfo()
{
    static const CFilterProductInfo info("Tests", "Test block", "1.0", nullptr, nullptr, 0, nullptr);
    return info;
}

// Two parameters ("Gain" 0..1 default 0.5, "Cutoff" 20..20000 default 100), a string and a curve input;
// main configuration 2 in / 2 out, alternatives "Mono" (1/1) and "Quad" (4/4).
class CRecordingFilter : public CBaseCoreDSPFilter
{
public:
    CRecordingFilter() : m_processInfo(2, 2)
    {
        m_processInfo.AddIOConfiguration(CIOConfiguration(1, 1, "Mono"));
        m_processInfo.AddIOConfiguration(CIOConfiguration(4, 4, "Quad"));
        // The count is set before the items, because GetItem hands back an existing slot to assign
        // to.
        m_inputParams.SetCount(2, true);
        m_inputParams.GetItem(0) = CParamInfo(2, "Gain", "", "", nullptr, 0, 1, 0.5);
        m_inputParams.GetItem(1) = CParamInfo(2, "Cutoff", "Hz", "", nullptr, 20, 20000, 100);
        m_inputStrings.SetCount(1, true);
        m_inputStrings.GetItem(0) = CStringInfo("Label", "", "abc");
        m_inputCurves.SetCount(1, true);
        m_inputCurves.GetItem(0) = CCurveInfo("Shape", "");
    }

    // The copy takes the public fields along, so a clone starts with the history recorded so far,
    // and the caller receives a newly allocated object.
    IFilter* Clone() const override { return new CRecordingFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override { return TestProductInfo(); }
    const IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    int32_t GetTailSize() const override { return tail; }

    void OnInputsChanged(const IConstParamsValues& values) override
    {
        // The numbers are copied one by one, so a record still shows what this call delivered
        // after the caller changes its set.
        std::vector<double> copy;
        for (int32_t i = 0; i < values.GetCount(); ++i)
            copy.push_back(values.GetValue(i));
        inputs.push_back(copy);
    }
    void SkipSamples(int32_t frames) override { skipped.push_back(frames); }
    void Prepare(const CFilterInitConfig&, double rate) override
    {
        preparedCounts = {GetInputsCount(), GetOutputsCount()};
        preparedRate = rate;
    }
    void DoReset() override { ++resets; }
    void DoProcess(const CProcessBlock& block) override
    {
        ++processed;
        // Only the address is kept; it tells a test which streams object came in, or null when the
        // block had none.
        lastInputs = block.inputs;
        if (block.inputs && block.inputs->GetCount() > 0)
        {
            lastInputStride = block.inputs->Get(0).GetStride();
            lastInputCount = block.inputs->GetCount();
        }
        // A block without outputs ends the loop at once. Otherwise a 1 in the first sample of each
        // channel shows that the block was processed, so at least one frame is expected.
        for (int32_t c = 0; block.outputs && c < block.outputs->GetCount(); ++c)
            block.outputs->Get(c).GetData()[0] = 1;
    }
    bool KeepsProcessingWhenSilent() const override { return keepProcessing; }
    void Analyze(const IAudioStreams&, const IAudioStreams&, int32_t, const IConstFilterPropertiesVariations*) override
    {
        ++analyzed;
    }

    int32_t tail = 0;
    bool keepProcessing = false;
    std::vector<std::vector<double>> inputs;
    std::vector<int32_t> skipped;
    std::vector<int32_t> preparedCounts;
    double preparedRate = 0;
    int resets = 0;
    int processed = 0;
    int analyzed = 0;
    const IAudioStreams* lastInputs = nullptr;
    // The value -1 means that no block with input channels has been seen yet.
    int32_t lastInputStride = -1;
    int32_t lastInputCount = -1;

private:
    CProcessInfo m_processInfo;
};

// A gain ("Gain", 0..2, default 1) that glides by the per-sample steps, followed by a first-order
// smoothing cascade per channel, walked with the frame loop.
class CRampedGainFilter : public CBaseCoreDSPFilter
{
public:
    explicit CRampedGainFilter(int32_t channels, int32_t recomputeExponent = 0)
        : m_frames(channels, channels, recomputeExponent), m_processInfo(channels, channels), m_cascade(channels, 3)
    {
        m_inputParams.SetCount(1, true);
        m_inputParams.GetItem(0) = CParamInfo(2, "Gain", "", "", nullptr, 0, 2, 1);
    }

    IFilter* Clone() const override { return new CRampedGainFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override { return TestProductInfo(); }
    const IProcessInfo& GetProcessInfo() const override { return m_processInfo; }

    // New values take effect at once: the gain jumps to the target and is applied without waiting
    // for the next recompute.
    void OnInputsChanged(const IConstParamsValues& values) override
    {
        m_gain = values.GetValue(0);
        UpdateCoefficients();
    }
    void Prepare(const CFilterInitConfig&, double) override
    {
        m_frames.SetChannelsCount(GetInputsCount(), GetOutputsCount());
        // The cascade covers only channels that exist on both sides, so 2 inputs and 1 output give
        // 1 channel.
        const int32_t channels = GetInputsCount() < GetOutputsCount() ? GetInputsCount() : GetOutputsCount();
        m_cascade.Prepare(channels, 3);
        // One plain section and the first-order section: a gentle low-pass.
        m_cascade.sections[0] = {0.25, 0.5, 0.25, 0, 0};
        m_cascade.b0 = 0.5;
        m_cascade.c1 = 0.5;
        m_cascade.firstOrderMix = 1;
    }
    void DoReset() override { m_cascade.Reset(); }
    // Skipped audio breaks the continuity of the signal, so the old filter history is dropped; a
    // skip of 0 frames keeps it.
    void SkipSamples(int32_t frames) override
    {
        if (frames > 0)
            m_cascade.Reset();
    }
    void DoProcess(const CProcessBlock& block) override { m_frames.ProcessFrames(block, *this, *this); }

    // Frame loop processor.
    void SetRampRecord(int32_t record, const IConstParamsValues& steps)
    {
        // Record 0 carries the per-sample steps of the parameters, and its value 0 belongs to the
        // gain. Other records are ignored.
        if (record == 0)
            m_step = steps.GetValue(0);
    }
    void ProcessFrame(double* frame)
    {
        for (int32_t c = 0; c < m_cascade.channelStates.GetSize(); ++c)
        {
            frame[c] *= m_appliedGain;
            m_cascade.ProcessSample(m_cascade.channelStates[c], frame[c]);
        }
    }
    // Moves only the target gain. The frames keep using m_appliedGain until UpdateCoefficients
    // copies it over: from 0 with a step of 0.01, four calls bring m_gain to 0.04 while the
    // applied gain is still 0.
    void AdvanceRamps() { m_gain += m_step; }
    void UpdateCoefficients()
    {
        m_appliedGain = m_gain;
        // Counts the call from OnInputsChanged as well as those from the frame loop.
        ++recomputes;
    }

    void SetTail(int32_t tail) { SetTailSize(tail); }
    double GetGain() const { return m_gain; }
    const ButterworthFilterProc<double>& GetCascade() const { return m_cascade; }
    int recomputes = 0;

private:
    CChannelsFrameBuffer m_frames;
    CProcessInfo m_processInfo;
    ButterworthFilterProc<double> m_cascade;
    double m_gain = 1;
    double m_appliedGain = 1;
    double m_step = 0;
};

}  // namespace TarskDspTest
