/*
 * Scales every channel by one linear gain converted from a dB parameter. Prepare sizes the work
 * arrays, and DoProcess then either applies a constant gain or, when the block carries variation
 * records, multiplies the gain forward frame by frame. The member m_gain links the parts:
 * parameter changes set it, a ramp advances it, and UpdateOutputObjects publishes it as a flat
 * response curve. Both paths finish by taking over the block's next properties, so the following
 * block starts from the exact value.
 */
#include "dsp/filters/Gain.h"

#include <cstring>

#include "core/ModuleUse.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamValueToText.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/FilterPropertiesVariations.h"
#include "math/FunctionsLibrary.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{
namespace Filters
{

namespace
{

using DataModel::Objects::CCurveInfo;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::kParamTypeReal;

// Shared by every gain stage; created on first use and kept until the library is unloaded.
const CBaseCoreDSPFilter::CCurveInfos& GainResponseCurves()
{
    static const System::TModuleStatic<CBaseCoreDSPFilter::CCurveInfos> curves(
        []
        {
            const CParamInfo frequency(kParamTypeReal, "Frequency", "Hz", "", nullptr, 20, 22000, 20);
            // The linear factors of -40 dB and +40 dB.
            const CParamInfo gain(kParamTypeReal, "Gain", "dB", "", nullptr, 0.01, 100, 1);
            const CParamInfo phase(kParamTypeReal, "Phase", "", "", nullptr, 0, 1, 0);
            CBaseCoreDSPFilter::CCurveInfos list;
            // The order is shared with PointCurves and the dirty flags: index 0 is gain, index 1
            // is phase.
            list.SetCount(2, true);
            list.GetItem(0) = CCurveInfo("Frequency Response (Gain)", "", frequency, gain, nullptr);
            list.GetItem(1) = CCurveInfo("Frequency Response (Phase)", "", frequency, phase, nullptr);
            return list;
        }());
    return curves.Get();
}

// Zero and denormal products (all exponent bits clear) are written as 0.
inline float Flush(float value)
{
    // Copying the bits avoids an aliasing violation. 1e-40f has a zero exponent field and becomes
    // 0, and -0.0f becomes +0.0f; infinities and NaNs have that field full and pass through.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7F800000u) == 0 ? 0.0f : value;
}

}  // namespace

CGain::CGain() : CGain(CConfig()) {}

CGain::CGain(const CConfig& config) : m_processInfo(config.channelsCount, config.channelsCount)
{
    m_inputParams.SetCount(1, true);
    m_inputParams.GetItem(0) =
        CParamInfo(kParamTypeReal, "Gain", "dB", "",
                   new DataModel::Objects::CParamValueToText(config.format.GetCString(), false, "{value}"),
                   config.minGain, config.maxGain, 0);
    SetOutputCurves(GainResponseCurves());
    PointCurves();
}

// IFilter is a virtual base, so this class has to initialize it itself. The pointer vector
// m_curves is left out on purpose: copied entries would lead to the source's response functions,
// so PointCurves fills it with this object's own. The copied stream pointers are stale until
// DoProcess overwrites them, which it does before reading.
CGain::CGain(const CGain& other)
    : IFilter(),
      CBaseCoreDSPFilter(other),
      m_processInfo(other.m_processInfo),
      m_gain(other.m_gain),
      m_factors(other.m_factors),
      m_gainResponse(other.m_gainResponse),
      m_phaseResponse(0),
      m_inputData(other.m_inputData),
      m_inputStrides(other.m_inputStrides),
      m_inputPositions(other.m_inputPositions),
      m_outputData(other.m_outputData),
      m_outputStrides(other.m_outputStrides),
      m_outputPositions(other.m_outputPositions),
      m_frame(other.m_frame)
{
    PointCurves();
}

CGain::~CGain() = default;

// The vector holds addresses of members of this same object, so every constructor that builds its
// own members has to call this.
void CGain::PointCurves()
{
    m_curves.Set(0, &m_gainResponse);
    m_curves.Set(1, &m_phaseResponse);
}

const IConstFilterProductInfo& CGain::GetProductInfo() const
{
    static const System::TModuleStatic<CFilterProductInfo> info("Tarsk", "Gain", "2.0", "Tarsk", "", 13, "");
    return info.Get();
}

void CGain::OnInputsChanged(const IConstParamsValues& values)
{
    // Until a sample rate is set, or when the count is not one, the gain in force stays as it was.
    // -20 dB gives 0.1.
    if (GetSampleRate() != 0 && values.GetCount() == 1)
        m_gain = static_cast<float>(Math::FunctionsLibrary::FromdB(values.GetValue(0)));
}

// Does the sizing that DoProcess relies on; before this call the arrays are empty and a filter
// with channels returns from DoProcess without writing. At least one factor is kept, and the
// factor count caps the records a ramp can use.
void CGain::Prepare(const CFilterInitConfig& config, double)
{
    const int32_t inputs = GetInputsCount();
    const int32_t outputs = GetOutputsCount();
    m_inputData.SetSize(inputs);
    m_inputStrides.SetSize(inputs);
    m_inputPositions.SetSize(inputs);
    m_outputData.SetSize(outputs);
    m_outputStrides.SetSize(outputs);
    m_outputPositions.SetSize(outputs);
    m_frame.SetSize(inputs > outputs ? inputs : outputs);
    for (int32_t c = 0; c < m_frame.GetSize(); ++c)
        m_frame[c] = 0;
    m_factors.SetSize(config.variationFrames > 1 ? config.variationFrames : 1);
}

void CGain::DoProcess(const CProcessBlock& block)
{
    const int32_t inputs = GetInputsCount();
    const int32_t outputs = GetOutputsCount();
    if (!block.inputs || !block.outputs || block.inputs->GetCount() < inputs ||
        block.outputs->GetCount() < outputs || m_outputData.GetSize() < outputs ||
        m_inputData.GetSize() < inputs)
        return;

    // Stays 0 without variations or when they hold no record, which selects the steady path.
    int32_t records = 0;
    if (block.variations)
    {
        // The ramp multiplies onward from m_gain, so the block's starting value has to be in force
        // first.
        SetInputs(block.variations->GetCurrentProperties());
        const IConstVariations& variations = block.variations->GetVariations(kInputParams);
        records = variations.GetCount() < m_factors.GetSize() ? variations.GetCount() : m_factors.GetSize();
        for (int32_t r = 0; r < records; ++r)
        {
            const IConstParamsValues& record = variations.Get(r);
            // A sum of dB steps becomes a product of factors. A record without exactly one value
            // counts as 1, which changes nothing.
            m_factors[r] = record.GetCount() == 1
                               ? static_cast<float>(Math::FunctionsLibrary::FromdB(record.GetValue(0)))
                               : 1.0f;
        }
    }

    // Never walk past the end of a stream that is shorter than the block.
    int32_t frames = block.framesCount;
    for (int32_t c = 0; c < inputs; ++c)
    {
        const IAudioStream& stream = block.inputs->Get(c);
        m_inputData[c] = stream.GetConstData();
        m_inputStrides[c] = stream.GetStride();
        m_inputPositions[c] = 0;
        // A stride of 0 rereads one sample, so its length sets no limit. Otherwise the shortest
        // stream decides for all channels: a 512-frame block with one stream of 480 runs 480
        // frames. A null data pointer makes it 0, and the parameters still move on at the end.
        if (stream.GetStride() != 0 && stream.GetLength() < frames)
            frames = stream.GetLength();
        if (!m_inputData[c])
            frames = 0;
    }
    for (int32_t c = 0; c < outputs; ++c)
    {
        IAudioStream& stream = block.outputs->Get(c);
        m_outputData[c] = stream.GetData();
        m_outputStrides[c] = stream.GetStride();
        m_outputPositions[c] = 0;
        if (stream.GetStride() != 0 && stream.GetLength() < frames)
            frames = stream.GetLength();
        if (!m_outputData[c])
            frames = 0;
    }

    // A steady gain touches each channel on its own: a plain loop per channel instead of the frame walk.
    if (records == 0)
    {
        // A local copy: writes through the float output pointer could alias the member and force a
        // reload at every frame.
        const float gain = m_gain;
        for (int32_t c = 0; c < outputs; ++c)
        {
            float* out = m_outputData[c];
            const int32_t outStride = m_outputStrides[c];
            if (c >= inputs)
            {
                for (int32_t i = 0; i < frames; ++i)
                    out[int64_t(i) * outStride] = 0.0f;
                continue;
            }
            const float* in = m_inputData[c];
            const int32_t inStride = m_inputStrides[c];
            if (inStride == 1 && outStride == 1 && in == out)
            {
                // In place (every stage of a chain but the first): a loop on one pointer runs on whole
                // vectors without the overlap check that sends equal pointers to the scalar loop.
                for (int32_t i = 0; i < frames; ++i)
                    out[i] = Flush(out[i] * gain);
            }
            else if (inStride == 1 && outStride == 1)
            {
                for (int32_t i = 0; i < frames; ++i)
                    out[i] = Flush(in[i] * gain);
            }
            else
            {
                // The index is widened before multiplying, so that a large stride cannot overflow
                // 32 bits.
                for (int32_t i = 0; i < frames; ++i)
                    out[int64_t(i) * outStride] = Flush(in[int64_t(i) * inStride] * gain);
            }
        }
        // The steady block played the current value throughout; the next value takes effect from
        // the following block.
        if (block.variations)
            SetInputs(block.variations->GetNextProperties());
        return;
    }

    // A ramp: the gain of each frame is worked out for a stretch of frames, then every channel is scaled by
    // that sequence on its own.
    constexpr int32_t kStretch = 64;
    // A fixed stack buffer serves any block length without allocating: 100 frames run as stretches
    // of 64 and 36. Since the gains are stored first, m_gain advances once per frame and not once
    // per channel.
    float gains[kStretch];
    for (int32_t start = 0; start < frames; start += kStretch)
    {
        const int32_t count = frames - start < kStretch ? frames - start : kStretch;
        for (int32_t k = 0; k < count; ++k)
        {
            gains[k] = m_gain;
            // Forward differences in dB, done as products. Each record multiplies the one below
            // it, highest first, before the gain takes its step. With records of 0.1 and 0.01 dB
            // the steps are 0.11, then 0.12, so the frames play at 0, 0.11 and 0.23 dB from the
            // start value.
            for (int32_t r = records - 1; r > 0; --r)
                m_factors[r - 1] *= m_factors[r];
            m_gain *= m_factors[0];
        }
        for (int32_t c = 0; c < outputs; ++c)
        {
            float* out = m_outputData[c];
            const int64_t outStride = m_outputStrides[c];
            if (c >= inputs)
            {
                for (int32_t k = 0; k < count; ++k)
                    out[(start + k) * outStride] = 0.0f;
                continue;
            }
            const float* in = m_inputData[c];
            const int64_t inStride = m_inputStrides[c];
            for (int32_t k = 0; k < count; ++k)
                out[(start + k) * outStride] = Flush(in[(start + k) * inStride] * gains[k]);
        }
    }

    // Ends exactly on the new value, free of the rounding of the repeated products.
    if (block.variations)
        SetInputs(block.variations->GetNextProperties());
}

void CGain::UpdateOutputObjects()
{
    // The curve is marked dirty only when the gain differs from the last one published. Phase is
    // constant at 0, so its flag is not touched here.
    if (m_gainResponse.GetValue() != m_gain)
    {
        m_gainResponse.SetValue(m_gain);
        m_curveFlags.GetItem(0).SetDirty();
    }
    m_phaseResponse.SetValue(0);
}

}  // namespace Filters
}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
