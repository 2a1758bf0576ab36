#pragma once
// The gain stage: one "Gain" input in dB applied to every channel, ramped inside a block when the value
// changes so that the change is click-free, and two flat response curves (gain and phase).

#include <cstdint>

#include "core/CharString.h"
#include "dsp/Array.h"
#include "dsp/BaseCoreDSPFilter.h"
#include "dsp/ProcessInfo.h"
#include "math/Constant.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{
namespace Filters
{

class CGain : public CBaseCoreDSPFilter
{
public:
    struct CConfig
    {
        int32_t channelsCount = 1;
        double minGain = -60;
        double maxGain = 60;
        // printf format of the value text.
        Core::CCharString format = "%+.2f";
    };

    // One channel, -60 ... 60 dB, "%+.2f".
    CGain();
    explicit CGain(const CConfig& config);
    CGain(const CGain& other);
    CGain& operator=(const CGain&) = delete;
    ~CGain() override;

    IFilter* Clone() const override { return new CGain(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return m_processInfo; }

    void UpdateOutputObjects() override;
    const IConstCurveValues& GetOutputCurves() const override { return m_curves; }
    IDirtyFlags& GetOutputCurvesDirtyFlags() override { return m_curveFlags; }

    void OnInputsChanged(const IConstParamsValues& values) override;
    void Prepare(const CFilterInitConfig& config, double sampleRate) override;
    void DoProcess(const CProcessBlock& block) override;

    // The linear gain in force.
    float GetCurrentGain() const { return m_gain; }

private:
    void PointCurves();

    CProcessInfo m_processInfo;
    float m_gain = 1;
    // Per-sample factors of the block, one per variation record.
    Core::Array<float> m_factors;
    Math::CConstantFunction m_gainResponse{1};
    Math::CConstantFunction m_phaseResponse{0};
    Containers::TPointersValueVector<Math::IFunction> m_curves{2};
    Core::CDirtyFlags m_curveFlags{2};
    // Frame buffer: per channel data, stride and position, and one frame of floats.
    Core::Array<const float*> m_inputData;
    Core::Array<int32_t> m_inputStrides;
    Core::Array<int32_t> m_inputPositions;
    Core::Array<float*> m_outputData;
    Core::Array<int32_t> m_outputStrides;
    Core::Array<int32_t> m_outputPositions;
    Core::Array<float> m_frame;
};

}  // namespace Filters
}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
