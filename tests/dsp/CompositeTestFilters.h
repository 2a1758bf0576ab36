/*
 * Multiplies input samples by a scale, adds an offset and notes what each processing call was
 * handed. DoProcess records the block, passes the parameters of the block's variations to
 * SetInputs and then writes audio. OnInputsChanged caches the two values it receives, and the
 * output updates publish those cached values as meters and as a constant curve. The helper
 * functions build filled streams, an init configuration and a process block that only points at
 * its streams, so the caller must keep them alive while the block is in use.
 */
#pragma once
// Leaf blocks and helpers for the composite and bypass tests: a probe whose output is a known function of
// its input (so processed and dry signals can be told apart), with settable tail, latency and channel
// counts, and records of what it was handed.

#include <cstdint>
#include <vector>

#include "datamodel/CurveInfo.h"
#include "datamodel/ParamInfo.h"
#include "dsp/BaseCoreDSPFilter.h"
#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/ProcessInfo.h"
#include "math/Constant.h"

namespace TarskDspTest
{

using namespace Tarsk::Audio::DSP;
using Tarsk::DataModel::Objects::CCurveInfo;
using Tarsk::DataModel::Objects::CParamInfo;

// One function-local instance serves all probes and lives until the program ends, so
// GetProductInfo can hand out a reference to it.
inline const CFilterProductInfo& ProbeProductInfo()
{
    static const CFilterProductInfo info("Tests", "Probe", "1.0", nullptr, nullptr, 0, nullptr);
    return info;
}

// out[c] = in[min(c, inputs - 1)] x scale + offset. Inputs "Amount" (0..1, default 0.5) and "Level"
// (-10..10, default 0); public output "Peak", private output "Meter" and output curve "Response".
class CProbeFilter : public CBaseCoreDSPFilter
{
public:
    explicit CProbeFilter(int32_t inputs = 2, int32_t outputs = 2) : m_processInfo(inputs, outputs)
    {
        // The slots must exist before GetItem can fill them. Their order fixes the indices that
        // OnInputsChanged reads: 0 is Amount, 1 is Level.
        m_inputParams.SetCount(2, true);
        m_inputParams.GetItem(0) = CParamInfo(2, "Amount", "", "", nullptr, 0, 1, 0.5);
        m_inputParams.GetItem(1) = CParamInfo(2, "Level", "dB", "", nullptr, -10, 10, 0);
        m_outputParams.SetCount(1, true);
        m_outputParams.GetItem(0) = CParamInfo(2, "Peak", "", "", nullptr, 0, 1, 0);
        m_privateOutputParams.SetCount(1, true);
        m_privateOutputParams.GetItem(0) = CParamInfo(2, "Meter", "", "", nullptr, 0, 1, 0);
        m_outputCurves.SetCount(1, true);
        m_outputCurves.GetItem(0) = CCurveInfo("Response", "");
        Point();
    }
    // Copies the settings, the channel layout and the curve, while counters, records and the
    // cached amount and level start again from their defaults. IFilter is not a direct base, so it
    // can be named here only as a virtual base, which the most derived class has to construct
    // itself.
    CProbeFilter(const CProbeFilter& other)
        : IFilter(),
          CBaseCoreDSPFilter(other),
          scale(other.scale),
          offset(other.offset),
          tail(other.tail),
          m_processInfo(other.m_processInfo),
          m_curve(other.m_curve)
    {
        // The copy's list must point at its own curve; a pointer to the source's curve would
        // dangle once the source is destroyed.
        Point();
    }

    // The caller owns the returned object and must delete it.
    IFilter* Clone() const override { return new CProbeFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override { return ProbeProductInfo(); }
    const IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    CProcessInfo& GetProcessInfoList() { return m_processInfo; }
    int32_t GetTailSize() const override { return tail; }
    void SetLatencySamples(int32_t latency) { SetLatency(latency); }

    void SetBypass(bool bypassed) override
    {
        CBaseCoreDSPFilter::SetBypass(bypassed);
        ++bypassCalls;
    }
    void OnInputsChanged(const IConstParamsValues& values) override
    {
        amount = values.GetValue(0);
        level = values.GetValue(1);
        ++inputChanges;
    }
    void SetInputs(const IConstFilterProperties& properties) override
    {
        // The flags are noted before the base class handles the properties. With a single flag
        // only lastFlags[0] is updated, and the other entry keeps its earlier value.
        const auto& flags = properties.GetChangeFlags(kInputParams);
        for (int32_t i = 0; i < flags.GetCount() && i < 2; ++i)
            lastFlags[i] = flags.Get(i).IsDirty();
        CBaseCoreDSPFilter::SetInputs(properties);
    }
    void DoProcess(const CProcessBlock& block) override
    {
        ++processed;
        lastMidiInput = block.midiInput;
        lastMidiOutput = block.midiOutput;
        // -1 means the block came without variations, which keeps it distinct from 0, variations
        // that hold no input parameter records.
        lastVariationRecords = block.variations ? block.variations->GetVariations(kInputParams).GetCount() : -1;
        // The final values apply to the whole block, with no ramp. This happens before the stream
        // check, so a block without audio still delivers its parameter change.
        if (block.variations)
            SetInputs(block.variations->GetNextProperties());
        if (!block.inputs || !block.outputs)
            return;
        const int32_t inputs = GetInputsCount() < block.inputs->GetCount() ? GetInputsCount() : block.inputs->GetCount();
        // Cleared first so that a block with no input channels or no frames reads as 0 and not as
        // the previous block's samples.
        firstInput = lastInput = 0;
        if (inputs > 0 && block.framesCount > 0)
        {
            const IAudioStream& in0 = block.inputs->Get(0);
            firstInput = in0.GetConstData()[0];
            // Widening before the multiplication keeps a large frame count times the stride from
            // overflowing 32 bits.
            lastInput = in0.GetConstData()[int64_t(block.framesCount - 1) * in0.GetStride()];
        }
        for (int32_t c = 0; c < GetOutputsCount() && c < block.outputs->GetCount(); ++c)
        {
            IAudioStream& out = block.outputs->Get(c);
            // Outputs beyond the last input repeat it: 2 inputs and 3 outputs read channels 0, 1,
            // 1. With no input at all the source counts as 0, so the output is the bare offset.
            const IAudioStream* in = inputs > 0 ? &block.inputs->Get(c < inputs ? c : inputs - 1) : nullptr;
            const float* source = in ? in->GetConstData() : nullptr;
            const int32_t stride = in ? in->GetStride() : 0;
            float* target = out.GetData();
            for (int32_t i = 0; i < block.framesCount; ++i)
                target[int64_t(i) * out.GetStride()] = (source ? source[int64_t(i) * stride] : 0.0f) * scale + offset;
        }
    }
    void UpdateOutputParams() override
    {
        m_outputValues.SetValue(0, amount);
        m_privateValues.SetValue(0, level);
    }
    void UpdateOutputObjects() override
    {
        // The curve is flagged only when its value really changes, so repeated updates with the
        // same amount leave the flag as it was.
        if (m_curve.GetValue() != amount)
        {
            m_curve.SetValue(amount);
            m_curveFlags.GetItem(0).SetDirty();
        }
    }
    const IConstParamsValues& GetOutputParamsValues() const override { return m_outputValues; }
    const IConstParamsValues& GetPrivateOutputParamsValues() const override { return m_privateValues; }
    const IConstCurveValues& GetOutputCurves() const override { return m_curves; }
    IDirtyFlags& GetOutputCurvesDirtyFlags() override { return m_curveFlags; }

    const Tarsk::Math::CConstantFunction& GetCurve() const { return m_curve; }

    float scale = 1;
    float offset = 0;
    int32_t tail = 0;
    double amount = 0;
    double level = 0;
    int inputChanges = 0;
    int processed = 0;
    int bypassCalls = 0;
    bool lastFlags[2] = {false, false};
    int32_t lastVariationRecords = -1;
    float firstInput = 0;
    float lastInput = 0;
    // These are borrowed pointers from the last block, kept for comparing identity; the probe does
    // not own what they point at.
    const Tarsk::Containers::IConstVector<Tarsk::Audio::MIDI::IConstMIDIEvent>* lastMidiInput = nullptr;
    Tarsk::Audio::MIDI::IMIDITarget* lastMidiOutput = nullptr;

private:
    // m_curves holds a raw pointer to a member of this same object, which is why both constructors
    // call this.
    void Point() { m_curves.Set(0, &m_curve); }

    CProcessInfo m_processInfo;
    // The sizes of one here and below match the descriptor counts set in the constructor, and
    // index 0 is the one the updates write.
    CParamsValues m_outputValues{1};
    CParamsValues m_privateValues{1};
    Tarsk::Math::CConstantFunction m_curve{0};
    Tarsk::Containers::TPointersValueVector<Tarsk::Math::IFunction> m_curves{1};
    Tarsk::Core::CDirtyFlags m_curveFlags{1};
};

// Channels of `frames` frames, every sample `value`.
inline CDynamicAudioStreams MakeStreams(int32_t channels, int32_t frames, float value = 0)
{
    CDynamicAudioStreams streams(channels);
    for (int32_t c = 0; c < channels; ++c)
    {
        streams.GetItem(c).SetLength(frames);
        for (int32_t i = 0; i < frames; ++i)
            streams.GetItem(c).GetData()[i] = value;
    }
    return streams;
}

inline CFilterInitConfig InitConfig(int32_t maxBlockSize = -1, bool applyDefaults = true)
{
    CFilterInitConfig config;
    config.applyDefaults = applyDefaults;
    config.maxBlockSize = maxBlockSize;
    return config;
}

inline CProcessBlock MakeBlock(IAudioStreams* inputs, IAudioStreams* outputs, int32_t frames)
{
    CProcessBlock block;
    block.inputs = inputs;
    block.outputs = outputs;
    block.framesCount = frames;
    return block;
}

}  // namespace TarskDspTest
