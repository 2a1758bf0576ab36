#pragma once
// The abstract composite block: sub-filters presented as one block. Each item holds a sub-filter (owned or
// not), says how each of its input parameters is fed (from an input of the aggregate or a fixed value),
// and may carry an enable parameter that switches it through a bypass manager. The aggregate dispatches
// input values and life-cycle calls to its sub-filters and gathers their outputs into lists of its own,
// built by a derived composite's constructor with the builder operations below. Processing, tail and
// latency belong to the concrete composite (the filter chain).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"
#include "dsp/ConstVectorMapper.h"
#include "dsp/Filter.h"
#include "dsp/FilterBypassManager.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/FilterProperties.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/ProcessInfo.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

// Descriptors owned one by one, so that their addresses never move while the list grows: output values
// may point at objects the descriptors hold (the default function of an own curve).
template <class TItem, class TInterface>
class TOwnedInfos : public virtual Containers::IConstVector<TInterface>
{
public:
    TOwnedInfos() = default;
    TOwnedInfos(const TOwnedInfos& other) : Containers::IConstCount(), Containers::IConstVector<TInterface>()
    {
        for (const std::unique_ptr<TItem>& item : other.m_items)
            m_items.push_back(std::make_unique<TItem>(*item));
    }
    TOwnedInfos& operator=(const TOwnedInfos&) = delete;

    int32_t GetCount() const override { return static_cast<int32_t>(m_items.size()); }
    const TInterface& Get(int32_t index) const override { return *m_items[size_t(index)]; }
    TItem& GetItem(int32_t index) { return *m_items[size_t(index)]; }

    // Takes the descriptor over and answers its index.
    int32_t Append(std::unique_ptr<TItem> item)
    {
        m_items.push_back(std::move(item));
        return GetCount() - 1;
    }

private:
    std::vector<std::unique_ptr<TItem>> m_items;
};

class CAggregateFilter : public virtual IFilter
{
public:
    // Decides from the enable parameter's value whether the sub-filter is on.
    using IsEnabledFunction = std::function<bool(double)>;
    using IMetadata = Runtime::IClonableNamedObjectsFactory;

    struct CFilterParamMapper
    {
        // The aggregate input whose value the sub-filter parameter receives; -1 for the fixed value.
        int32_t inputIndex = -1;
        double value = 0.0;
    };

    // The source of one aggregate output: the item whose sub-filter produces it and its position there;
    // {-1, -1} for an output the aggregate produces itself.
    struct MappedFilterItem
    {
        int32_t filterIndex = 0;
        int32_t outputIndex = 0;
    };

    class CFilterItem
    {
    public:
        CFilterItem();
        // The copy owns a fresh clone of the sub-filter, owned or not by the source, and its own bypass
        // manager bound to that clone.
        CFilterItem(const CFilterItem& other);
        CFilterItem& operator=(const CFilterItem&) = delete;
        // Deletes the bypass manager, and the sub-filter when owned.
        ~CFilterItem();

        IFilter* GetFilter() const { return filter.m_object; }
        // Deletes an owned previous sub-filter; every parameter takes its default as fixed value and the
        // fixed object values are the sub-filter's defaults.
        void SetFilter(IFilter* filter, bool owned);
        // The sub-filter's input set from the aggregate's, with the switched-off state evaluated.
        void BuildFilterProperties(const IConstFilterProperties& source, CFilterProperties& target, bool bypassAll);
        // The sub-filter's variations from the aggregate's; a sub-filter none of whose mapped inputs moves
        // gets no parameter variation record.
        void BuildFilterVariations(const IConstFilterPropertiesVariations& source, CFilterPropertiesVariations& target,
                                   bool bypassAll);
        // Through the bypass manager when there is one.
        void Process(const CProcessBlock& block);
        bool ProcessSilence(const CProcessBlock& block);

        int32_t enableParamIndex = -1;
        std::unique_ptr<CFilterBypassManager> bypassManager;
        std::vector<CFilterParamMapper> paramMappers;
        // One entry per input custom property of the sub-filter; -1: the fixed value.
        std::vector<int32_t> customPropertiesMap;
        // Fixed values go out flagged as changed at the next build.
        bool forceUpdate = true;
        bool bypassed = false;
        IsEnabledFunction isEnabled;
        // The fixed values of the sub-filter's inputs.
        CFilterProperties properties;
        Core::TOwnership<IFilter> filter;
    };

    // Reserves room for the number of sub-filters the composite will hold.
    explicit CAggregateFilter(int32_t reservedItems);
    CAggregateFilter& operator=(const CAggregateFilter&) = delete;
    ~CAggregateFilter() override;

    const IConstFilterProductInfo& GetProductInfo() const override { return m_productInfo; }
    // Initializes every sub-filter (its record fitted by AdjustInitConfig) and its bypass manager.
    void Initialize(const CFilterInitConfig& config, double sampleRate) override;
    void Terminate() override;

    const IConstParamInfos& GetInputParamsInfo() const override { return m_inputParams; }
    // An aggregate exposes only parameters as inputs: these stay empty.
    const IConstStringInfos& GetInputStringsInfo() const override { return m_inputStrings; }
    const IConstCurveInfos& GetInputCurvesInfo() const override { return m_inputCurves; }
    const IConstSurfaceInfos& GetInputSurfacesInfo() const override { return m_inputSurfaces; }
    const IConstCustomPropertyInfos& GetInputCustomPropertiesInfo() const override
    {
        return m_inputCustomProperties;
    }
    void SetInputs(const IConstFilterProperties& properties) override;

    const IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    const IIOConfiguration& GetCurrentIOConfiguration() const override;
    void Reset() override;
    bool HandlesOwnBypass() const override { return false; }
    // Every sub-filter follows at once; items with an enable parameter ramp at the next input build.
    void SetBypass(bool bypassed) override;
    Serialization::ISerializable* GetInternalState() override { return nullptr; }
    IOutputDataSync* GetOutputDataSync() override { return nullptr; }
    void UpdateOutputs() override;
    // Moves each raised sub-filter flag to the aggregate; the reader clears the aggregate's flags.
    void UpdateOutputObjects() override;

    const IConstParamInfos& GetOutputParamsInfo() const override { return m_outputParams; }
    const IConstParamsValues& GetOutputParamsValues() const override { return m_outputValues; }
    const IConstParamInfos& GetPrivateOutputParamsInfo() const override { return m_privateOutputParams; }
    const IConstParamsValues& GetPrivateOutputParamsValues() const override { return m_privateOutputValues; }
    const IConstStringInfos& GetOutputStringsInfo() const override { return m_outputStrings; }
    const IConstStringValues& GetOutputStrings() const override { return m_outputStringValues; }
    IDirtyFlags& GetOutputStringsDirtyFlags() override { return m_outputStringFlags; }
    const IConstCurveInfos& GetOutputCurvesInfo() const override { return m_outputCurves; }
    const IConstCurveValues& GetOutputCurves() const override { return m_outputCurveValues; }
    IDirtyFlags& GetOutputCurvesDirtyFlags() override { return m_outputCurveFlags; }
    const IConstSurfaceInfos& GetOutputSurfacesInfo() const override { return m_outputSurfaces; }
    const IConstSurfaceValues& GetOutputSurfaces() const override { return m_outputSurfaceValues; }
    IDirtyFlags& GetOutputSurfacesDirtyFlags() override { return m_outputSurfaceFlags; }
    const IConstCustomPropertyInfos& GetOutputCustomPropertiesInfo() const override
    {
        return m_outputCustomProperties;
    }
    const IConstCustomPropertyValues& GetOutputCustomProperties() const override
    {
        return m_outputCustomPropertyValues;
    }
    IDirtyFlags& GetOutputCustomPropertiesDirtyFlags() override { return m_outputCustomPropertyFlags; }
    const ILegacyPresets& GetLegacyPresets() const override;

    virtual void SetProductInfo(const IConstFilterProductInfo& info);
    // Replaces the automatic process information (widened by every added sub-filter) by a copy.
    virtual void SetProcessInfo(const IProcessInfo& info);
    // Fills unset channel counts from the aggregate's current configuration, then fits the record to the
    // sub-filter's supported configurations.
    virtual void AdjustInitConfig(CFilterInitConfig& config, int32_t itemIndex);

    // Builder, for a derived composite's constructor. Operations on "the last item" answer -1 (or do
    // nothing) when there is none; a -1 leaves every list unchanged. Texts: a null prefix or suffix adds
    // nothing, an empty one is given and makes a copy.

    // Appends an item holding the sub-filter; a null sub-filter is refused.
    void AddFilter(IFilter* filter, bool owned);
    // A new own on/off input ("Off;On") that switches the last item; -1 when it already has one.
    int32_t AddFilterEnableParam(const char* name, bool defaultOn, const IMetadata* metadata = nullptr);
    // An existing input switches the last item (a null function: on from 0.5); ignored when the item
    // already has an enable parameter.
    void BindFilterEnableParam(int32_t inputIndex, IsEnabledFunction isEnabled = nullptr);
    // Exposes sub-filter parameter p of the last item, as a copy of the replacement when one is given.
    int32_t MapInputParam(int32_t paramIndex, const DataModel::Objects::IConstParamInfo* replacement = nullptr);
    // The same as a copy named prefix + name + suffix when any of the three is given.
    int32_t MapInputParam(int32_t paramIndex, const char* prefix, const char* suffix, const IMetadata* metadata);
    // Every input parameter of the last item, in order; the index of the last one added.
    int32_t MapInputParams(const char* prefix = nullptr, const char* suffix = nullptr,
                           const IMetadata* metadata = nullptr);
    // The fixed value of a sub-filter parameter (used while it is not mapped); the last item's index.
    int32_t SetFilterParamValue(int32_t paramIndex, double value);
    // An input of the aggregate's own that drives no sub-filter parameter by itself.
    int32_t AddInputParam(const DataModel::Objects::IConstParamInfo& descriptor);
    int32_t MapOutputParam(int32_t outputIndex, const DataModel::Objects::IConstParamInfo* replacement = nullptr);
    int32_t MapOutputParams(const char* prefix = nullptr, const char* suffix = nullptr);
    int32_t MapPrivateOutputParam(int32_t outputIndex,
                                  const DataModel::Objects::IConstParamInfo* replacement = nullptr);
    int32_t MapPrivateOutputParams(const char* prefix = nullptr, const char* suffix = nullptr);
    int32_t MapOutputCurve(int32_t curveIndex, const DataModel::Objects::IConstCurveInfo* replacement = nullptr);
    int32_t MapOutputCurves(const char* prefix = nullptr, const char* suffix = nullptr);
    // An output curve the composite produces itself; its value starts as the descriptor's default
    // function and its flag raised. The composite may put its own curve there (SetOwnOutputCurve).
    int32_t AddOutputCurve(const DataModel::Objects::IConstCurveInfo& descriptor);

    // Puts an object of the composite's at an own output curve and raises its flag.
    void SetOwnOutputCurve(int32_t curveIndex, const Math::IFunction* curve);

    int32_t GetItemsCount() const { return static_cast<int32_t>(m_items.size()); }
    CFilterItem& GetItem(int32_t index) { return *m_items[size_t(index)]; }
    const CFilterItem& GetItem(int32_t index) const { return *m_items[size_t(index)]; }
    const std::vector<MappedFilterItem>& GetOutputParamSources() const { return m_outputParamSources; }
    const std::vector<MappedFilterItem>& GetOutputCurveSources() const { return m_outputCurveSources; }
    bool IsBypassed() const { return m_bypassed; }
    double GetBypassRampTime() const { return m_bypassRampTime; }
    // Channel counts in use after the last Initialize, stored before the sub-filters are initialized.
    int32_t GetInputsCount() const { return m_inputsCount; }
    int32_t GetOutputsCount() const { return m_outputsCount; }

protected:
    // Copies every item with a clone of its sub-filter and every list, re-pointed at the copies. A derived
    // composite that put its own objects at own output curves puts its copies there again.
    CAggregateFilter(const CAggregateFilter& other);

    CFilterItem* GetLastItem() { return m_items.empty() ? nullptr : m_items.back().get(); }

    using COwnParams = TOwnedInfos<DataModel::Objects::CParamInfo, DataModel::Objects::IConstParamInfo>;
    using COwnStrings = TOwnedInfos<DataModel::Objects::CStringInfo, DataModel::Objects::IConstStringInfo>;
    using COwnCurves = TOwnedInfos<DataModel::Objects::CCurveInfo, DataModel::Objects::IConstCurveInfo>;
    using COwnSurfaces = TOwnedInfos<DataModel::Objects::CSurfaceInfo, DataModel::Objects::IConstSurfaceInfo>;
    using COwnCustomProperties =
        TOwnedInfos<DataModel::Objects::CCustomPropertyInfo, DataModel::Objects::IConstCustomPropertyInfo>;

    std::vector<std::unique_ptr<CFilterItem>> m_items;
    CFilterProperties m_inputScratch;
    CFilterPropertiesVariations m_variationsScratch;
    bool m_bypassed = false;
    COwnParams m_ownParams;
    COwnStrings m_ownStrings;
    COwnCurves m_ownCurves;
    COwnSurfaces m_ownSurfaces;
    COwnCustomProperties m_ownCustomProperties;
    CProcessInfo m_processInfo;
    bool m_autoProcessInfo = true;
    int32_t m_configurationIndex = -1;
    CFilterProductInfo m_productInfo;
    double m_bypassRampTime = 20.0;

    Containers::TConstVectorMapper<DataModel::Objects::IConstParamInfo> m_inputParams;
    Containers::TConstVectorMapper<DataModel::Objects::IConstStringInfo> m_inputStrings;
    Containers::TConstVectorMapper<DataModel::Objects::IConstCurveInfo> m_inputCurves;
    Containers::TConstVectorMapper<DataModel::Objects::IConstSurfaceInfo> m_inputSurfaces;
    Containers::TConstVectorMapper<DataModel::Objects::IConstCustomPropertyInfo> m_inputCustomProperties;
    Containers::TConstVectorMapper<DataModel::Objects::IConstParamInfo> m_outputParams;
    std::vector<MappedFilterItem> m_outputParamSources;
    Containers::TConstVectorMapper<DataModel::Objects::IConstParamInfo> m_privateOutputParams;
    std::vector<MappedFilterItem> m_privateOutputParamSources;
    Containers::TConstVectorMapper<DataModel::Objects::IConstStringInfo> m_outputStrings;
    std::vector<MappedFilterItem> m_outputStringSources;
    Containers::TConstVectorMapper<DataModel::Objects::IConstCurveInfo> m_outputCurves;
    std::vector<MappedFilterItem> m_outputCurveSources;
    Containers::TConstVectorMapper<DataModel::Objects::IConstSurfaceInfo> m_outputSurfaces;
    std::vector<MappedFilterItem> m_outputSurfaceSources;
    Containers::TConstVectorMapper<DataModel::Objects::IConstCustomPropertyInfo> m_outputCustomProperties;
    std::vector<MappedFilterItem> m_outputCustomPropertySources;
    CDynamicParamsValues m_privateOutputValues;
    CDynamicParamsValues m_outputValues;
    Containers::CTextsValueVector m_outputStringValues;
    Containers::TPointersValueVector<Math::IFunction> m_outputCurveValues;
    Containers::TPointersValueVector<Math::IBinaryFunction> m_outputSurfaceValues;
    Containers::TPointersValueVector<DataModel::Objects::IDynamicPropertyValue> m_outputCustomPropertyValues;
    Core::CDirtyFlags m_outputStringFlags;
    Core::CDirtyFlags m_outputCurveFlags;
    Core::CDirtyFlags m_outputSurfaceFlags;
    Core::CDirtyFlags m_outputCustomPropertyFlags;
    int32_t m_inputsCount = 0;
    int32_t m_outputsCount = 0;

private:
    int32_t MapParamOutput(Containers::TConstVectorMapper<DataModel::Objects::IConstParamInfo>& list,
                           std::vector<MappedFilterItem>& sources, CDynamicParamsValues& values, bool isPrivate,
                           int32_t outputIndex, std::unique_ptr<DataModel::Objects::CParamInfo> copy);
    int32_t MapParamOutputs(bool isPrivate, const char* prefix, const char* suffix);
    int32_t MapCurve(int32_t curveIndex, std::unique_ptr<DataModel::Objects::CCurveInfo> copy);
    int32_t MapInput(int32_t paramIndex, std::unique_ptr<DataModel::Objects::CParamInfo> copy);
    void RepointCopiedLists(const CAggregateFilter& source);
    void RetakeOutputObjects();
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
