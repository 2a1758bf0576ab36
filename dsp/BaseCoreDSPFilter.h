#pragma once
// The base of every leaf DSP block: sample rate, channel counts, tail and latency, the bypass flag, the
// descriptor lists that declare the block's inputs and outputs, and the silence bookkeeping. A leaf block
// fills its lists in its constructor and overrides a few hooks.

#include <cstdint>

#include "core/DynamicCollection.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"
#include "dsp/Filter.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

class CBaseCoreDSPFilter : public virtual IFilter
{
public:
    using CParamInfos = CoreUtilities::TDynamicCollection<DataModel::Objects::CParamInfo,
                                                          DataModel::Objects::IConstParamInfo>;
    using CStringInfos = CoreUtilities::TDynamicCollection<DataModel::Objects::CStringInfo,
                                                           DataModel::Objects::IConstStringInfo>;
    using CCurveInfos = CoreUtilities::TDynamicCollection<DataModel::Objects::CCurveInfo,
                                                          DataModel::Objects::IConstCurveInfo>;
    using CSurfaceInfos = CoreUtilities::TDynamicCollection<DataModel::Objects::CSurfaceInfo,
                                                            DataModel::Objects::IConstSurfaceInfo>;
    using CCustomPropertyInfos = CoreUtilities::TDynamicCollection<DataModel::Objects::CCustomPropertyInfo,
                                                                   DataModel::Objects::IConstCustomPropertyInfo>;

    CBaseCoreDSPFilter();
    CBaseCoreDSPFilter(const CBaseCoreDSPFilter& other);
    CBaseCoreDSPFilter& operator=(const CBaseCoreDSPFilter&) = delete;
    ~CBaseCoreDSPFilter() override;

    // Stores the channel counts (taken from and clamped to the current configuration) and the rate, calls
    // Prepare, applies the defaults when asked, and ends with DoReset.
    void Initialize(const CFilterInitConfig& config, double sampleRate) override;
    void Terminate() override;

    const IConstParamInfos& GetInputParamsInfo() const override { return m_inputParams; }
    const IConstStringInfos& GetInputStringsInfo() const override { return m_inputStrings; }
    const IConstCurveInfos& GetInputCurvesInfo() const override { return m_inputCurves; }
    const IConstSurfaceInfos& GetInputSurfacesInfo() const override { return m_inputSurfaces; }
    const IConstCustomPropertyInfos& GetInputCustomPropertiesInfo() const override
    {
        return m_inputCustomProperties;
    }
    // Reaches OnInputsChanged only when a parameter changed; blocks with object inputs override it.
    void SetInputs(const IConstFilterProperties& properties) override;

    // The supported configuration chosen at initialisation, or the main configuration.
    const IIOConfiguration& GetCurrentIOConfiguration() const override;
    int32_t GetTailSize() const override { return m_tailSize; }
    int32_t GetLatency() const override { return m_latency; }

    void Process(const CProcessBlock& block) override;
    // Skips the block (outputs cleared, answer false) once the silence has outlasted a non-negative tail,
    // unless the block keeps processing when silent; otherwise processes empty inputs and answers true.
    bool ProcessSilence(const CProcessBlock& block) override;
    void Reset() override;
    bool HandlesOwnBypass() const override { return false; }
    void SetBypass(bool bypassed) override { m_bypassed = bypassed; }
    Serialization::ISerializable* GetInternalState() override { return nullptr; }
    IOutputDataSync* GetOutputDataSync() override { return nullptr; }
    void UpdateOutputs() override;
    void UpdateOutputObjects() override;

    const IConstParamInfos& GetOutputParamsInfo() const override { return m_outputParams; }
    const IConstParamsValues& GetOutputParamsValues() const override;
    const IConstParamInfos& GetPrivateOutputParamsInfo() const override { return m_privateOutputParams; }
    const IConstParamsValues& GetPrivateOutputParamsValues() const override;
    const IConstStringInfos& GetOutputStringsInfo() const override { return m_outputStrings; }
    const IConstStringValues& GetOutputStrings() const override;
    IDirtyFlags& GetOutputStringsDirtyFlags() override;
    const IConstCurveInfos& GetOutputCurvesInfo() const override { return m_outputCurves; }
    const IConstCurveValues& GetOutputCurves() const override;
    IDirtyFlags& GetOutputCurvesDirtyFlags() override;
    const IConstSurfaceInfos& GetOutputSurfacesInfo() const override { return m_outputSurfaces; }
    const IConstSurfaceValues& GetOutputSurfaces() const override;
    IDirtyFlags& GetOutputSurfacesDirtyFlags() override;
    const IConstCustomPropertyInfos& GetOutputCustomPropertiesInfo() const override
    {
        return m_outputCustomProperties;
    }
    const IConstCustomPropertyValues& GetOutputCustomProperties() const override;
    IDirtyFlags& GetOutputCustomPropertiesDirtyFlags() override;
    const ILegacyPresets& GetLegacyPresets() const override;

    // Hooks.
    virtual void OnInputsChanged(const IConstParamsValues& values);
    virtual void SkipSamples(int32_t frames);
    virtual void UpdateOutputParams();
    virtual void UpdateOutputCurves();
    // After counts and rate are stored.
    virtual void Prepare(const CFilterInitConfig& config, double sampleRate);
    virtual void DoReset();
    virtual void DoProcess(const CProcessBlock& block);
    virtual bool KeepsProcessingWhenSilent() const;
    // Before DoProcess; where blocks that only observe their input do their work.
    virtual void Analyze(const IAudioStreams& inputs, const IAudioStreams& outputs, int32_t frames,
                         const IConstFilterPropertiesVariations* variations);

    double GetSampleRate() const { return m_sampleRate; }
    int32_t GetInputsCount() const { return m_inputsCount; }
    int32_t GetOutputsCount() const { return m_outputsCount; }
    bool IsBypassed() const { return m_bypassed; }
    int64_t GetSilentFramesCount() const { return m_silentFramesCount; }
    // For blocks that follow their input while switched off: the frames since the last sound start again.
    void RestartSilentFramesCount() { m_silentFramesCount = 0; }
    int32_t GetCurrentConfigurationIndex() const { return m_configurationIndex; }

protected:
    void SetTailSize(int32_t tailSize) { m_tailSize = tailSize; }
    void SetLatency(int32_t latency) { m_latency = latency; }

    // Copy every descriptor of a list into the block's own list.
    void SetInputParams(const IConstParamInfos& params) { CopyInfos(m_inputParams, params); }
    void SetOutputParams(const IConstParamInfos& params) { CopyInfos(m_outputParams, params); }
    void SetOutputCurves(const IConstCurveInfos& curves) { CopyInfos(m_outputCurves, curves); }

    template <class TCollection, class TInterface>
    static void CopyInfos(TCollection& target, const Containers::IConstVector<TInterface>& source)
    {
        target.SetCount(source.GetCount(), true);
        for (int32_t i = 0; i < source.GetCount(); ++i)
            target.GetItem(i) = source.Get(i);
    }

    double m_sampleRate = 0;
    int32_t m_tailSize = 0;
    int32_t m_latency = 0;
    bool m_bypassed = false;
    int32_t m_inputsCount = 0;
    int32_t m_outputsCount = 0;
    CParamInfos m_inputParams;
    CStringInfos m_inputStrings;
    CCurveInfos m_inputCurves;
    CSurfaceInfos m_inputSurfaces;
    CCustomPropertyInfos m_inputCustomProperties;
    CParamInfos m_outputParams;
    CParamInfos m_privateOutputParams;
    CStringInfos m_outputStrings;
    CCurveInfos m_outputCurves;
    CSurfaceInfos m_outputSurfaces;
    CCustomPropertyInfos m_outputCustomProperties;
    int64_t m_silentFramesCount = 0;
    int32_t m_configurationIndex = -1;
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
