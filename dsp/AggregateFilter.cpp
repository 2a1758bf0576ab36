/*
 * Presents a row of sub-filters as one filter with its own lists of inputs and outputs. Building
 * comes first: AddFilter appends an item, and the mapping calls after it tie that item's inputs
 * and outputs to entries of the aggregate's lists. Initialize then prepares the sub-filters and
 * the shared scratch sets, SetInputs translates the aggregate's inputs for one item after another,
 * and UpdateOutputs and UpdateOutputObjects gather results by recorded item and output index.
 * Copying clones the sub-filters, then redirects the lists and output values that still name the
 * source's objects.
 */
#include "dsp/AggregateFilter.h"

#include <string>
#include <utility>

#include "datamodel/EnumToText.h"
#include "dsp/IOConfigurationMatching.h"
#include "dsp/LegacyPresets.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

namespace
{

using DataModel::Objects::CCurveInfo;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstCurveInfo;
using DataModel::Objects::IConstParamInfo;

// The copy's input set holds the same values and flags and shares the same object items.
void CopyProperties(CFilterProperties& target, const CFilterProperties& source, const IFilter& shape)
{
    // Resizing to the sub-filter's input lists comes first, as the loops below write into slots by
    // index. They stop at the shorter set, so a source with 3 parameters copied into a shape with
    // 5 fills the first 3 and leaves the others as Resize set them.
    target.Resize(shape);
    const IConstParamsValues& values = source.GetParamsValues();
    for (int32_t i = 0; i < target.GetParams().GetCount() && i < values.GetCount(); ++i)
        target.GetParams().SetValue(i, values.GetValue(i));
    // Both arrays are indexed by input kind, so their order must follow the kind constants. Slot 0
    // is zero because the parameters were already copied by value above.
    const int32_t counts[kInputKindsCount] = {0, source.GetStrings().GetCount(), source.GetCurves().GetCount(),
                                              source.GetSurfaces().GetCount(),
                                              source.GetCustomProperties().GetCount()};
    const int32_t targetCounts[kInputKindsCount] = {0, target.GetStrings().GetCount(), target.GetCurves().GetCount(),
                                                    target.GetSurfaces().GetCount(),
                                                    target.GetCustomProperties().GetCount()};
    for (int32_t kind = kInputStrings; kind < kInputKindsCount; ++kind)
        for (int32_t i = 0; i < counts[kind] && i < targetCounts[kind]; ++i)
            target.ShareItem(kind, i, source);
    for (int32_t kind = 0; kind < kInputKindsCount; ++kind)
    {
        const Containers::IConstVector<Core::IDirty>& from = source.GetChangeFlags(kind);
        Core::CDirtyFlags& to = target.GetFlags(kind);
        for (int32_t i = 0; i < to.GetCount() && i < from.GetCount(); ++i)
        {
            if (from.Get(i).IsDirty())
                to.GetItem(i).SetDirty();
            else
                to.GetItem(i).Clear();
        }
    }
}

// Writes the flag both ways. The scratch set is filled for one sub-filter after another, so a flag
// left raised for the previous one would read as a change in the next.
void SetFlag(Core::CDirtyFlags& flags, int32_t index, bool raised)
{
    if (raised)
        flags.GetItem(index).SetDirty();
    else
        flags.GetItem(index).Clear();
}

// Null parts count as empty text: prefix "L ", name "Gain" and a null suffix give "L Gain".
std::string Concatenate(const char* prefix, const char* name, const char* suffix)
{
    std::string text = prefix ? prefix : "";
    text += name ? name : "";
    text += suffix ? suffix : "";
    return text;
}

// A copy of the descriptor named prefix + name + suffix, with the metadata replaced when one is given.
template <class TInfo, class TInterface>
std::unique_ptr<TInfo> NamedCopy(const TInterface& source, const char* prefix, const char* suffix,
                                 const Runtime::IClonableNamedObjectsFactory* metadata)
{
    auto copy = std::make_unique<TInfo>();
    copy->CopyFrom(source);
    if (metadata)
        copy->SetMetadata(metadata);
    copy->SetName(Concatenate(prefix, source.GetName(), suffix).c_str());
    return copy;
}

template <class TInfo, class TInterface>
std::unique_ptr<TInfo> PlainCopy(const TInterface& source)
{
    auto copy = std::make_unique<TInfo>();
    copy->CopyFrom(source);
    return copy;
}

template <class T>
using CListTable = std::vector<std::pair<const Containers::IConstVector<T>*, const Containers::IConstVector<T>*>>;

// Points every entry that names a list of the source at the corresponding list of the copy.
template <class T>
void Repoint(Containers::TConstVectorMapper<T>& mapper, const CListTable<T>& table)
{
    for (int32_t e = 0; e < mapper.GetCount(); ++e)
    {
        const Containers::IConstVector<T>* list = mapper.GetEntry(e).list;
        // Lists are compared by address, not by content, since the mapper entries hold pointers.
        // The first match ends the search, and an entry that matches no pair keeps its list. Only
        // the list changes, so the entry's index must mean the same descriptor in both lists.
        for (const auto& pair : table)
            if (pair.first == list)
            {
                mapper.SetList(e, pair.second);
                break;
            }
    }
}

// Takes a raised sub-filter flag over into the aggregate's.
void MoveFlag(IDirtyFlags& from, int32_t index, Core::CDirtyFlags& to, int32_t toIndex)
{
    // An index outside the flags is ignored. A flag that is not raised changes nothing either, so
    // an aggregate flag raised earlier stays raised. Clearing the sub-filter's flag afterwards
    // makes a change count once.
    if (index < 0 || index >= from.GetCount() || !from.Get(index).IsDirty())
        return;
    to.GetItem(toIndex).SetDirty();
    from.Get(index).Clear();
}

// Gives 0.0 for an index outside the set: with 3 values, index 2 reads the last one, while 3 and
// -1 both give 0.0.
double ValueAt(const IConstParamsValues& values, int32_t index)
{
    return index >= 0 && index < values.GetCount() ? values.GetValue(index) : 0.0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Items

CAggregateFilter::CFilterItem::CFilterItem() = default;

CAggregateFilter::CFilterItem::CFilterItem(const CFilterItem& other)
    : enableParamIndex(other.enableParamIndex),
      paramMappers(other.paramMappers),
      customPropertiesMap(other.customPropertiesMap),
      forceUpdate(other.forceUpdate),
      bypassed(other.bypassed),
      isEnabled(other.isEnabled)
{
    // The new item owns the clone even where the source item only borrowed its sub-filter. An item
    // without a sub-filter copies to one without.
    IFilter* clone = other.GetFilter() ? other.GetFilter()->Clone() : nullptr;
    filter.Set(clone, true);
    if (other.bypassManager)
    {
        // The copied manager must drive the clone, never the source's sub-filter.
        bypassManager = std::make_unique<CFilterBypassManager>(*other.bypassManager);
        bypassManager->Rebind(clone);
    }
    if (clone)
        CopyProperties(properties, other.properties, *clone);
}

CAggregateFilter::CFilterItem::~CFilterItem()
{
    // The manager works on the sub-filter, so it goes before the filter that this item may own.
    bypassManager.reset();
    filter.Set(nullptr, true);
}

void CAggregateFilter::CFilterItem::SetFilter(IFilter* newFilter, bool owned)
{
    filter.Set(newFilter, owned);
    if (bypassManager)
        bypassManager->Rebind(newFilter);
    if (!newFilter)
    {
        paramMappers.clear();
        customPropertiesMap.clear();
        return;
    }
    const IConstParamInfos& params = newFilter->GetInputParamsInfo();
    // The resize keeps inputIndex in the entries that survive, so a replacement filter inherits
    // mappings by position: going from 3 to 5 parameters leaves the first 3 mapped as before and
    // adds 2 fresh entries. The fixed values are all taken anew from the new filter's defaults.
    paramMappers.resize(size_t(params.GetCount()));
    for (int32_t i = 0; i < params.GetCount(); ++i)
        paramMappers[size_t(i)].value = params.Get(i).GetDefault();
    customPropertiesMap.assign(size_t(newFilter->GetInputCustomPropertiesInfo().GetCount()), -1);
    properties.SetDefaults(*newFilter);
}

void CAggregateFilter::CFilterItem::BuildFilterProperties(const IConstFilterProperties& source,
                                                          CFilterProperties& target, bool bypassAll)
{
    IFilter* subFilter = GetFilter();
    if (!subFilter)
        return;
    if (enableParamIndex != -1 && bypassManager)
    {
        const IConstParamsValues& values = source.GetParamsValues();
        // An enable input the set does not hold leaves the state as it was.
        if (enableParamIndex >= 0 && enableParamIndex < values.GetCount())
        {
            const double value = values.GetValue(enableParamIndex);
            // Without a predicate the threshold is one half: 0.49 bypasses the sub-filter and 0.5
            // enables it. A predicate replaces that test, so one input with several choices can
            // switch several items.
            bypassed = isEnabled ? !isEnabled(value) : value < 0.5;
        }
        // The item's own state and the aggregate-wide one are joined only for this call and not
        // stored together, so lifting the aggregate's bypass brings back what the enable input
        // last said.
        bypassManager->SetBypass(bypassed || bypassAll);
    }

    target.Resize(*subFilter);
    const IConstParamsValues& sourceValues = source.GetParamsValues();
    const Containers::IConstVector<Core::IDirty>& sourceFlags = source.GetChangeFlags(kInputParams);
    double* values = target.GetParams().GetData();
    Core::CDirtyFlags& paramFlags = target.GetFlags(kInputParams);
    const int32_t count = static_cast<int32_t>(paramMappers.size());
    for (int32_t i = 0; i < count && i < target.GetParams().GetCount(); ++i)
    {
        const CFilterParamMapper& mapper = paramMappers[size_t(i)];
        const int32_t k = mapper.inputIndex;
        // An inputIndex of -1 marks a fixed input. Its value is written on each build but flagged
        // as changed only while forceUpdate is set, so the sub-filter is not told again about a
        // value that stands still.
        if (k == -1)
        {
            values[i] = mapper.value;
            SetFlag(paramFlags, i, forceUpdate);
        }
        else if (k >= 0 && k < sourceValues.GetCount())
        {
            // A mapped input passes on both the value and the flag of its aggregate input: with
            // inputIndex 4 it takes value 4 and is dirty when flag 4 is. Where the flag list is
            // shorter than the values, the input reads as unchanged.
            values[i] = sourceValues.GetValue(k);
            SetFlag(paramFlags, i, k < sourceFlags.GetCount() && sourceFlags.Get(k).IsDirty());
        }
        else
        {
            // The source set is too short for this mapping, for example inputIndex 6 in a set of
            // 4. The item's fixed value is used and not reported as a change.
            values[i] = mapper.value;
            SetFlag(paramFlags, i, false);
        }
    }

    // Object inputs always take the item's fixed values.
    const int32_t counts[kInputKindsCount] = {0, properties.GetStrings().GetCount(), properties.GetCurves().GetCount(),
                                              properties.GetSurfaces().GetCount(),
                                              properties.GetCustomProperties().GetCount()};
    for (int32_t kind = kInputStrings; kind < kInputKindsCount; ++kind)
    {
        Core::CDirtyFlags& flags = target.GetFlags(kind);
        for (int32_t i = 0; i < flags.GetCount() && i < counts[kind]; ++i)
        {
            target.ShareItem(kind, i, properties);
            SetFlag(flags, i, forceUpdate);
        }
    }
    // One forced build is enough: from here on fixed inputs are flagged clean until forceUpdate is
    // set again, as Initialize does.
    forceUpdate = false;
}

void CAggregateFilter::CFilterItem::BuildFilterVariations(const IConstFilterPropertiesVariations& source,
                                                          CFilterPropertiesVariations& target, bool bypassAll)
{
    if (!GetFilter())
        return;
    // The order of the two builds counts. A pending forceUpdate marks the fixed inputs of the
    // current set and is spent there, and as both builds set the bypass state, the one from the
    // next set is what remains.
    BuildFilterProperties(source.GetCurrentProperties(), target.GetCurrent(), bypassAll);
    BuildFilterProperties(source.GetNextProperties(), target.GetNext(), bypassAll);

    const IConstVariations& steps = source.GetVariations(kInputParams);
    CFilterPropertiesVariations::CVariations& records = target.GetVariationsList(kInputParams);
    const int32_t recordsCount = steps.GetCount();
    const int32_t count = static_cast<int32_t>(paramMappers.size());
    records.SetCount(recordsCount, false);
    for (int32_t r = 0; r < recordsCount; ++r)
    {
        const IConstParamsValues& from = steps.Get(r);
        CDynamicParamsValues& to = records.GetItem(r);
        to.SetCount(count);
        double* values = to.GetData();
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t k = paramMappers[size_t(i)].inputIndex;
            // Each record is rearranged from the aggregate's input order to the sub-filter's: with
            // inputIndex values 3 and -1, a record of 10, 20, 30, 40 becomes 40, 0.0. A fixed
            // input has no entry in the source record, hence the zero.
            values[i] = k >= 0 && k < from.GetCount() ? from.GetValue(k) : 0.0;
        }
    }
    CFilterPropertiesVariations::TrimVariations(records);
    // Object inputs come from the item's fixed values, so there are no steps to pass on. The count
    // is still set, to drop records left from an earlier build.
    for (int32_t kind = kInputStrings; kind < kInputKindsCount; ++kind)
        target.GetVariationsList(kind).SetCount(0, false);
}

void CAggregateFilter::CFilterItem::Process(const CProcessBlock& block)
{
    IFilter* subFilter = GetFilter();
    if (!subFilter)
        return;
    // Going through the manager is what lets the bypass state set in BuildFilterProperties take
    // effect; an item without one calls its sub-filter directly.
    if (bypassManager)
        bypassManager->Process(block);
    else
        subFilter->Process(block);
}

bool CAggregateFilter::CFilterItem::ProcessSilence(const CProcessBlock& block)
{
    IFilter* subFilter = GetFilter();
    if (!subFilter)
        return false;
    return bypassManager ? bypassManager->ProcessSilence(block) : subFilter->ProcessSilence(block);
}

// ---------------------------------------------------------------------------------------------------------
// Aggregate

CAggregateFilter::CAggregateFilter(int32_t reservedItems)
    : m_productInfo(nullptr, nullptr, nullptr, nullptr, nullptr, 13, nullptr)
{
    // A negative count is cut to zero before the cast, since -1 as size_t would ask for the
    // largest possible capacity.
    m_items.reserve(size_t(reservedItems > 0 ? reservedItems : 0));
}

// The member copies leave the lists and output values naming objects of the source aggregate; the
// body then clones the items and redirects those names. The variations scratch is not copied, so a
// copy has that room only after its own Initialize.
CAggregateFilter::CAggregateFilter(const CAggregateFilter& other)
    : IFilter(),
      m_bypassed(other.m_bypassed),
      m_ownParams(other.m_ownParams),
      m_ownStrings(other.m_ownStrings),
      m_ownCurves(other.m_ownCurves),
      m_ownSurfaces(other.m_ownSurfaces),
      m_ownCustomProperties(other.m_ownCustomProperties),
      m_processInfo(other.m_processInfo),
      m_autoProcessInfo(other.m_autoProcessInfo),
      m_configurationIndex(other.m_configurationIndex),
      m_productInfo(other.m_productInfo),
      m_bypassRampTime(other.m_bypassRampTime),
      m_inputParams(other.m_inputParams),
      m_inputStrings(other.m_inputStrings),
      m_inputCurves(other.m_inputCurves),
      m_inputSurfaces(other.m_inputSurfaces),
      m_inputCustomProperties(other.m_inputCustomProperties),
      m_outputParams(other.m_outputParams),
      m_outputParamSources(other.m_outputParamSources),
      m_privateOutputParams(other.m_privateOutputParams),
      m_privateOutputParamSources(other.m_privateOutputParamSources),
      m_outputStrings(other.m_outputStrings),
      m_outputStringSources(other.m_outputStringSources),
      m_outputCurves(other.m_outputCurves),
      m_outputCurveSources(other.m_outputCurveSources),
      m_outputSurfaces(other.m_outputSurfaces),
      m_outputSurfaceSources(other.m_outputSurfaceSources),
      m_outputCustomProperties(other.m_outputCustomProperties),
      m_outputCustomPropertySources(other.m_outputCustomPropertySources),
      m_privateOutputValues(other.m_privateOutputValues),
      m_outputValues(other.m_outputValues),
      m_outputStringValues(other.m_outputStringValues),
      m_outputCurveValues(other.m_outputCurveValues),
      m_outputSurfaceValues(other.m_outputSurfaceValues),
      m_outputCustomPropertyValues(other.m_outputCustomPropertyValues),
      m_outputStringFlags(other.m_outputStringFlags),
      m_outputCurveFlags(other.m_outputCurveFlags),
      m_outputSurfaceFlags(other.m_outputSurfaceFlags),
      m_outputCustomPropertyFlags(other.m_outputCustomPropertyFlags),
      m_inputsCount(other.m_inputsCount),
      m_outputsCount(other.m_outputsCount)
{
    m_items.reserve(other.m_items.capacity());
    for (const std::unique_ptr<CFilterItem>& item : other.m_items)
    {
        m_items.push_back(std::make_unique<CFilterItem>(*item));
        if (IFilter* clone = m_items.back()->GetFilter())
            m_inputScratch.Resize(*clone);
    }
    // Lists go before values: RetakeOutputObjects recognises an own curve by comparing its list
    // with this object's m_ownCurves, which can match only after the repointing.
    RepointCopiedLists(other);
    RetakeOutputObjects();
}

CAggregateFilter::~CAggregateFilter()
{
    // Sub-filters and bypass managers go first; the lists that named them follow.
    m_items.clear();
}

void CAggregateFilter::RepointCopiedLists(const CAggregateFilter& source)
{
    CListTable<IConstParamInfo> params;
    CListTable<DataModel::Objects::IConstStringInfo> strings;
    CListTable<IConstCurveInfo> curves;
    CListTable<DataModel::Objects::IConstSurfaceInfo> surfaces;
    CListTable<DataModel::Objects::IConstCustomPropertyInfo> customProperties;
    // Items are paired by position, which holds because the copy constructor clones them in order.
    for (size_t i = 0; i < m_items.size() && i < source.m_items.size(); ++i)
    {
        const IFilter* from = source.m_items[i]->GetFilter();
        const IFilter* to = m_items[i]->GetFilter();
        if (!from || !to)
            continue;
        params.emplace_back(&from->GetInputParamsInfo(), &to->GetInputParamsInfo());
        params.emplace_back(&from->GetOutputParamsInfo(), &to->GetOutputParamsInfo());
        params.emplace_back(&from->GetPrivateOutputParamsInfo(), &to->GetPrivateOutputParamsInfo());
        strings.emplace_back(&from->GetOutputStringsInfo(), &to->GetOutputStringsInfo());
        curves.emplace_back(&from->GetOutputCurvesInfo(), &to->GetOutputCurvesInfo());
        surfaces.emplace_back(&from->GetOutputSurfacesInfo(), &to->GetOutputSurfacesInfo());
        customProperties.emplace_back(&from->GetOutputCustomPropertiesInfo(), &to->GetOutputCustomPropertiesInfo());
    }
    // The own lists are members, so the copy has them at new addresses and they need pairs as
    // well. Entries for renamed, replaced or added descriptors point to these lists.
    params.emplace_back(&source.m_ownParams, &m_ownParams);
    strings.emplace_back(&source.m_ownStrings, &m_ownStrings);
    curves.emplace_back(&source.m_ownCurves, &m_ownCurves);
    surfaces.emplace_back(&source.m_ownSurfaces, &m_ownSurfaces);
    customProperties.emplace_back(&source.m_ownCustomProperties, &m_ownCustomProperties);

    Repoint(m_inputParams, params);
    Repoint(m_outputParams, params);
    Repoint(m_privateOutputParams, params);
    Repoint(m_inputStrings, strings);
    Repoint(m_outputStrings, strings);
    Repoint(m_inputCurves, curves);
    Repoint(m_outputCurves, curves);
    Repoint(m_inputSurfaces, surfaces);
    Repoint(m_outputSurfaces, surfaces);
    Repoint(m_inputCustomProperties, customProperties);
    Repoint(m_outputCustomProperties, customProperties);
}

// Values copied from the source aggregate still name objects held by its sub-filters. Each output
// with a producing item is fetched again from that item's clone. Output parameters are plain
// numbers and need none of this, and the dirty flags stay as copied.
void CAggregateFilter::RetakeOutputObjects()
{
    auto producer = [this](const MappedFilterItem& source) -> IFilter* {
        if (source.filterIndex < 0 || size_t(source.filterIndex) >= m_items.size())
            return nullptr;
        return m_items[size_t(source.filterIndex)]->GetFilter();
    };
    for (size_t i = 0; i < m_outputStringSources.size(); ++i)
        if (IFilter* f = producer(m_outputStringSources[i]))
            m_outputStringValues.SetItem(int32_t(i), f->GetOutputStrings().GetValue(m_outputStringSources[i].outputIndex));
    for (size_t i = 0; i < m_outputCurveSources.size(); ++i)
    {
        if (IFilter* f = producer(m_outputCurveSources[i]))
        {
            m_outputCurveValues.Set(int32_t(i), &f->GetOutputCurves().GetValue(m_outputCurveSources[i].outputIndex));
        }
        else
        {
            // An own curve starts again from the copy's own default; a derived composite puts its own
            // curve objects back in its copy.
            const auto& entry = m_outputCurves.GetEntry(int32_t(i));
            if (entry.list == &m_ownCurves)
                m_outputCurveValues.Set(int32_t(i), &m_ownCurves.Get(entry.index).GetDefaultFunction());
        }
    }
    for (size_t i = 0; i < m_outputSurfaceSources.size(); ++i)
        if (IFilter* f = producer(m_outputSurfaceSources[i]))
            m_outputSurfaceValues.Set(int32_t(i),
                                      &f->GetOutputSurfaces().GetValue(m_outputSurfaceSources[i].outputIndex));
    for (size_t i = 0; i < m_outputCustomPropertySources.size(); ++i)
        if (IFilter* f = producer(m_outputCustomPropertySources[i]))
            m_outputCustomPropertyValues.Set(
                int32_t(i), &f->GetOutputCustomProperties().GetValue(m_outputCustomPropertySources[i].outputIndex));
}

// Index 1 of 2 configurations gives the second; -1, or an index past the end, falls back to the
// process info itself, which serves as a configuration too. The result refers into m_processInfo,
// so it should not be kept over SetProcessInfo.
const IIOConfiguration& CAggregateFilter::GetCurrentIOConfiguration() const
{
    const Containers::IConstVector<IIOConfiguration>& configurations = m_processInfo.GetIOConfigurations();
    if (m_configurationIndex >= 0 && m_configurationIndex < configurations.GetCount())
        return configurations.Get(m_configurationIndex);
    return m_processInfo;
}

void CAggregateFilter::Initialize(const CFilterInitConfig& config, double sampleRate)
{
    // The index is stored before anything else because GetCurrentIOConfiguration reads it, both
    // just below and again in AdjustInitConfig for each sub-filter.
    m_configurationIndex = config.configurationIndex;
    m_inputsCount = config.inputsCount;
    m_outputsCount = config.outputsCount;
    const IIOConfiguration& current = GetCurrentIOConfiguration();
    // A negative count leaves the choice to the configuration: -1 with a configuration of 2 inputs
    // becomes 2.
    if (m_inputsCount < 0)
        m_inputsCount = current.GetInputsInfo().GetCount();
    if (m_outputsCount < 0)
        m_outputsCount = current.GetOutputsInfo().GetCount();

    int32_t largestParams = 0;
    for (size_t i = 0; i < m_items.size(); ++i)
    {
        CFilterItem& item = *m_items[i];
        // Makes the next build flag the fixed inputs as changed, so that the freshly initialized
        // sub-filter takes them up.
        item.forceUpdate = true;
        IFilter* subFilter = item.GetFilter();
        if (!subFilter)
            continue;
        CFilterInitConfig itemConfig = config;
        // The index counts in the aggregate's configurations and means nothing in the sub-filter's
        // own list, so it is dropped before the config is fitted.
        itemConfig.configurationIndex = -1;
        AdjustInitConfig(itemConfig, static_cast<int32_t>(i));
        subFilter->Initialize(itemConfig, sampleRate);
        if (item.bypassManager)
        {
            // The manager is set up after the sub-filter's own Initialize. One made by the
            // enable-input calls is not given a filter there, so this Init is what ties the two
            // together.
            item.bypassManager->Init(subFilter, config.maxBlockSize, sampleRate);
            item.bypassManager->SetRampTime(m_bypassRampTime);
        }
        const int32_t params = static_cast<int32_t>(item.paramMappers.size());
        if (params > largestParams)
            largestParams = params;
        // Room for every sub-filter's inputs, so that the builds of a block never allocate.
        m_variationsScratch.GetCurrent().Resize(*subFilter);
        m_variationsScratch.GetNext().Resize(*subFilter);
    }
    // At least one record is prepared: 0 or 1 variation frames give 1, and 64 give 64. Each
    // parameter record is stretched to the largest sub-filter, so with 3, 8 and 5 parameters it
    // gets 8 places.
    const int32_t records = config.variationFrames > 1 ? config.variationFrames : 1;
    for (int32_t kind = 0; kind < kInputKindsCount; ++kind)
    {
        CFilterPropertiesVariations::CVariations& variations = m_variationsScratch.GetVariationsList(kind);
        variations.SetCount(records, false);
        for (int32_t r = 0; r < records; ++r)
            variations.GetItem(r).SetCount(kind == kInputParams ? largestParams : 0);
        variations.SetCount(0, false);
    }
    m_variationsScratch.ReleaseObjects();

    if (config.applyDefaults)
    {
        // The defaults take the ordinary SetInputs path, which spends forceUpdate and sets the
        // enable switches. Without applyDefaults the forced build waits for the next call that
        // builds properties.
        CFilterProperties defaults;
        defaults.SetDefaults(*this);
        SetInputs(defaults);
        // The default switch states hold from the first block: a fresh start has nothing to fade from.
        for (const std::unique_ptr<CFilterItem>& item : m_items)
            if (item->bypassManager)
                item->bypassManager->ResetRamp();
    }
}

void CAggregateFilter::Terminate()
{
    for (const std::unique_ptr<CFilterItem>& item : m_items)
        if (IFilter* subFilter = item->GetFilter())
            subFilter->Terminate();
}

// A single scratch set serves all items, so each sub-filter is given its inputs before the next
// item's are built. A sub-filter must not rely on the set after its own SetInputs returns, because
// the objects are released and the values overwritten.
void CAggregateFilter::SetInputs(const IConstFilterProperties& properties)
{
    for (const std::unique_ptr<CFilterItem>& item : m_items)
    {
        IFilter* subFilter = item->GetFilter();
        if (!subFilter)
            continue;
        item->BuildFilterProperties(properties, m_inputScratch, m_bypassed);
        subFilter->SetInputs(m_inputScratch);
        // No value object stays alive because of the aggregate.
        m_inputScratch.ReleaseObjects();
    }
}

void CAggregateFilter::Reset()
{
    for (const std::unique_ptr<CFilterItem>& item : m_items)
    {
        if (IFilter* subFilter = item->GetFilter())
            subFilter->Reset();
        if (item->bypassManager)
            item->bypassManager->ResetRamp();
    }
}

void CAggregateFilter::SetBypass(bool bypassed)
{
    // Stored for the bypass managers, which are not told here: they get it, joined with the item's
    // own switch, at the next build. The sub-filters are told at once.
    m_bypassed = bypassed;
    for (const std::unique_ptr<CFilterItem>& item : m_items)
        if (IFilter* subFilter = item->GetFilter())
            subFilter->SetBypass(bypassed);
}

void CAggregateFilter::UpdateOutputs()
{
    // The sub-filters all refresh before any value is fetched, so the aggregate's outputs come
    // from the same round.
    for (const std::unique_ptr<CFilterItem>& item : m_items)
        if (IFilter* subFilter = item->GetFilter())
            subFilter->UpdateOutputs();
    for (size_t i = 0; i < m_outputParamSources.size(); ++i)
    {
        const MappedFilterItem& source = m_outputParamSources[i];
        // An index outside the items marks an output without a producing sub-filter; its stored
        // value stays as it is.
        if (source.filterIndex < 0 || size_t(source.filterIndex) >= m_items.size())
            continue;
        if (const IFilter* subFilter = m_items[size_t(source.filterIndex)]->GetFilter())
            m_outputValues.SetValue(int32_t(i), ValueAt(subFilter->GetOutputParamsValues(), source.outputIndex));
    }
    for (size_t i = 0; i < m_privateOutputParamSources.size(); ++i)
    {
        const MappedFilterItem& source = m_privateOutputParamSources[i];
        if (source.filterIndex < 0 || size_t(source.filterIndex) >= m_items.size())
            continue;
        if (const IFilter* subFilter = m_items[size_t(source.filterIndex)]->GetFilter())
            m_privateOutputValues.SetValue(int32_t(i),
                                           ValueAt(subFilter->GetPrivateOutputParamsValues(), source.outputIndex));
    }
}

void CAggregateFilter::UpdateOutputObjects()
{
    for (const std::unique_ptr<CFilterItem>& item : m_items)
        if (IFilter* subFilter = item->GetFilter())
            subFilter->UpdateOutputObjects();

    // Gives null both for an output the aggregate feeds itself, whose filterIndex is -1, and for
    // an item without a filter, so the loops below skip them.
    auto producer = [this](const MappedFilterItem& source) -> IFilter* {
        if (source.filterIndex < 0 || size_t(source.filterIndex) >= m_items.size())
            return nullptr;
        return m_items[size_t(source.filterIndex)]->GetFilter();
    };
    for (size_t i = 0; i < m_outputStringSources.size(); ++i)
        if (IFilter* f = producer(m_outputStringSources[i]))
        {
            const int32_t k = m_outputStringSources[i].outputIndex;
            m_outputStringValues.SetItem(int32_t(i), f->GetOutputStrings().GetValue(k));
            // The flag moves only after the value is in place. Moving it clears it in the
            // sub-filter, so from then on the change is reported by the aggregate alone.
            MoveFlag(f->GetOutputStringsDirtyFlags(), k, m_outputStringFlags, int32_t(i));
        }
    for (size_t i = 0; i < m_outputCurveSources.size(); ++i)
        if (IFilter* f = producer(m_outputCurveSources[i]))
        {
            const int32_t k = m_outputCurveSources[i].outputIndex;
            // Curves, surfaces and custom properties are set by address, so each pass fetches them
            // anew in case the sub-filter now answers with another object.
            m_outputCurveValues.Set(int32_t(i), &f->GetOutputCurves().GetValue(k));
            MoveFlag(f->GetOutputCurvesDirtyFlags(), k, m_outputCurveFlags, int32_t(i));
        }
    for (size_t i = 0; i < m_outputSurfaceSources.size(); ++i)
        if (IFilter* f = producer(m_outputSurfaceSources[i]))
        {
            const int32_t k = m_outputSurfaceSources[i].outputIndex;
            m_outputSurfaceValues.Set(int32_t(i), &f->GetOutputSurfaces().GetValue(k));
            MoveFlag(f->GetOutputSurfacesDirtyFlags(), k, m_outputSurfaceFlags, int32_t(i));
        }
    for (size_t i = 0; i < m_outputCustomPropertySources.size(); ++i)
        if (IFilter* f = producer(m_outputCustomPropertySources[i]))
        {
            const int32_t k = m_outputCustomPropertySources[i].outputIndex;
            m_outputCustomPropertyValues.Set(int32_t(i), &f->GetOutputCustomProperties().GetValue(k));
            MoveFlag(f->GetOutputCustomPropertiesDirtyFlags(), k, m_outputCustomPropertyFlags, int32_t(i));
        }
}

const ILegacyPresets& CAggregateFilter::GetLegacyPresets() const { return CLegacyPresets::GetEmpty(); }

void CAggregateFilter::SetProductInfo(const IConstFilterProductInfo& info) { m_productInfo.Assign(info); }

void CAggregateFilter::SetProcessInfo(const IProcessInfo& info)
{
    // An explicit process info also ends the automatic widening in AddFilter for sub-filters added
    // later.
    m_processInfo = CProcessInfo(info);
    m_autoProcessInfo = false;
}

// Fits the config to the process info of the sub-filter at itemIndex. Negative counts are first
// filled from the aggregate's configuration, so that FitInitConfig starts from real channel
// counts. An index outside the items, or an item without a filter, leaves the config unchanged.
void CAggregateFilter::AdjustInitConfig(CFilterInitConfig& config, int32_t itemIndex)
{
    if (itemIndex < 0 || size_t(itemIndex) >= m_items.size())
        return;
    const IFilter* subFilter = m_items[size_t(itemIndex)]->GetFilter();
    if (!subFilter)
        return;
    const IIOConfiguration& current = GetCurrentIOConfiguration();
    if (config.inputsCount < 0)
        config.inputsCount = current.GetInputsInfo().GetCount();
    if (config.outputsCount < 0)
        config.outputsCount = current.GetOutputsInfo().GetCount();
    FitInitConfig(subFilter->GetProcessInfo(), config);
}

// ---------------------------------------------------------------------------------------------------------
// Builder

void CAggregateFilter::AddFilter(IFilter* filter, bool owned)
{
    if (!filter)
        return;
    // Items are held by pointer: adding beyond the reserved room never moves or clones the caller's
    // sub-filters.
    m_items.push_back(std::make_unique<CFilterItem>());
    m_items.back()->SetFilter(filter, owned);
    m_inputScratch.Resize(*filter);
    // Until SetProcessInfo is called, the aggregate takes the widest counts among its sub-filters:
    // one with 1 input and 2 outputs followed by one with 2 inputs and 1 output gives 2 and 2.
    // Counts never shrink here.
    if (m_autoProcessInfo)
    {
        const IIOConfiguration& main = filter->GetProcessInfo();
        const int32_t inputs = main.GetInputsInfo().GetCount();
        const int32_t outputs = main.GetOutputsInfo().GetCount();
        if (m_processInfo.GetInputInfos().GetCount() < inputs)
            m_processInfo.GetInputInfos().SetCount(inputs, false);
        if (m_processInfo.GetOutputInfos().GetCount() < outputs)
            m_processInfo.GetOutputInfos().SetCount(outputs, false);
    }
}

int32_t CAggregateFilter::AddFilterEnableParam(const char* name, bool defaultOn, const IMetadata* metadata)
{
    CFilterItem* item = GetLastItem();
    // An item has one switch at most: a second enable input is refused with -1, as is a call
    // before any AddFilter.
    if (!item || item->enableParamIndex != -1)
        return -1;
    // Read before the append below, while the count still equals the index the new input will get.
    item->enableParamIndex = m_inputParams.GetCount();
    if (!item->bypassManager)
        item->bypassManager = std::make_unique<CFilterBypassManager>();
    auto info = std::make_unique<CParamInfo>(DataModel::Objects::kParamTypeBoolean, name, "", "",
                                             new DataModel::Objects::CEnumToText("Off;On", 0), 0.0, 1.0,
                                             defaultOn ? 1.0 : 0.0);
    if (metadata)
        info->SetMetadata(metadata);
    // Two indices are in play, the place in m_ownParams and the place in m_inputParams. The first
    // own descriptor added after 5 directly mapped inputs has own index 0 and input index 5, and
    // callers get the latter.
    const int32_t own = m_ownParams.Append(std::move(info));
    return m_inputParams.Append(&m_ownParams, own);
}

// Lets an input that already exists drive the switch, so several items can share it. With a mode
// input, a predicate that tests for the value 2 enables its item only in that mode. Passing -1 as
// the index leaves the item without a switch input, since -1 means none.
void CAggregateFilter::BindFilterEnableParam(int32_t inputIndex, IsEnabledFunction isEnabled)
{
    CFilterItem* item = GetLastItem();
    if (!item || item->enableParamIndex != -1)
        return;
    item->enableParamIndex = inputIndex;
    item->isEnabled = std::move(isEnabled);
    if (!item->bypassManager)
        item->bypassManager = std::make_unique<CFilterBypassManager>();
}

// The callers check the item, its filter and the index; nothing is checked here. A copied
// descriptor goes into m_ownParams, otherwise the entry points straight at the sub-filter's list,
// which must then live as long as the entry is used.
int32_t CAggregateFilter::MapInput(int32_t paramIndex, std::unique_ptr<CParamInfo> copy)
{
    CFilterItem* item = GetLastItem();
    const IFilter* subFilter = item->GetFilter();
    int32_t index;
    if (copy)
        index = m_inputParams.Append(&m_ownParams, m_ownParams.Append(std::move(copy)));
    else
        index = m_inputParams.Append(&subFilter->GetInputParamsInfo(), paramIndex);
    // Mapping the same sub-filter input twice adds two aggregate inputs, but the mapper remembers
    // only the later one, so the earlier one no longer reaches the sub-filter.
    item->paramMappers[size_t(paramIndex)].inputIndex = index;
    return index;
}

int32_t CAggregateFilter::MapInputParam(int32_t paramIndex, const IConstParamInfo* replacement)
{
    CFilterItem* item = GetLastItem();
    if (!item || !item->GetFilter())
        return -1;
    // An index the sub-filter does not have would name no descriptor: refused like the prefix form.
    if (paramIndex < 0 || paramIndex >= item->GetFilter()->GetInputParamsInfo().GetCount())
        return -1;
    return MapInput(paramIndex, replacement ? PlainCopy<CParamInfo>(*replacement) : nullptr);
}

int32_t CAggregateFilter::MapInputParam(int32_t paramIndex, const char* prefix, const char* suffix,
                                        const IMetadata* metadata)
{
    CFilterItem* item = GetLastItem();
    if (!item || !item->GetFilter())
        return -1;
    const IConstParamInfos& params = item->GetFilter()->GetInputParamsInfo();
    if (paramIndex < 0 || paramIndex >= params.GetCount())
        return -1;
    if (!prefix && !suffix && !metadata)
        return MapInput(paramIndex, nullptr);
    return MapInput(paramIndex, NamedCopy<CParamInfo>(params.Get(paramIndex), prefix, suffix, metadata));
}

int32_t CAggregateFilter::MapInputParams(const char* prefix, const char* suffix, const IMetadata* metadata)
{
    CFilterItem* item = GetLastItem();
    if (!item || !item->GetFilter())
        return -1;
    int32_t last = -1;
    const int32_t count = item->GetFilter()->GetInputParamsInfo().GetCount();
    // Inputs are appended in order, so the last index also gives the first: mapping 3 inputs after
    // 4 existing ones makes 4, 5 and 6, returns 6, and the first is 6 - 3 + 1 = 4. A sub-filter
    // without inputs gives -1.
    for (int32_t p = 0; p < count; ++p)
        last = MapInputParam(p, prefix, suffix, metadata);
    return last;
}

// Sets the fixed value, which is used while the input is unmapped or its mapping lies past the end
// of the given set. The result is the item's index, not a parameter index.
int32_t CAggregateFilter::SetFilterParamValue(int32_t paramIndex, double value)
{
    CFilterItem* item = GetLastItem();
    if (!item || paramIndex < 0 || size_t(paramIndex) >= item->paramMappers.size())
        return -1;
    item->paramMappers[size_t(paramIndex)].value = value;
    return GetItemsCount() - 1;
}

// Adds an input that no sub-filter parameter is mapped to. Its index can be handed to
// BindFilterEnableParam.
int32_t CAggregateFilter::AddInputParam(const IConstParamInfo& descriptor)
{
    return m_inputParams.Append(&m_ownParams, m_ownParams.Append(PlainCopy<CParamInfo>(descriptor)));
}

int32_t CAggregateFilter::MapParamOutput(Containers::TConstVectorMapper<IConstParamInfo>& list,
                                         std::vector<MappedFilterItem>& sources, CDynamicParamsValues& values,
                                         bool isPrivate, int32_t outputIndex, std::unique_ptr<CParamInfo> copy)
{
    CFilterItem* item = GetLastItem();
    if (!item || !item->GetFilter())
        return -1;
    const IFilter* subFilter = item->GetFilter();
    const IConstParamInfos& subList = isPrivate ? subFilter->GetPrivateOutputParamsInfo() : subFilter->GetOutputParamsInfo();
    if (outputIndex < 0 || outputIndex >= subList.GetCount())
        return -1;
    // The descriptor list, the sources and the values share one index, so all three grow together.
    // The source records the last item's position and its output number, from which UpdateOutputs
    // later fetches the value.
    const int32_t index = copy ? list.Append(&m_ownParams, m_ownParams.Append(std::move(copy)))
                               : list.Append(&subList, outputIndex);
    sources.push_back({GetItemsCount() - 1, outputIndex});
    values.SetCount(index + 1);
    // Until the first refresh the output shows what the sub-filter shows.
    values.SetValue(index, ValueAt(isPrivate ? subFilter->GetPrivateOutputParamsValues() : subFilter->GetOutputParamsValues(),
                                   outputIndex));
    return index;
}

int32_t CAggregateFilter::MapParamOutputs(bool isPrivate, const char* prefix, const char* suffix)
{
    CFilterItem* item = GetLastItem();
    if (!item || !item->GetFilter())
        return -1;
    const IFilter* subFilter = item->GetFilter();
    const IConstParamInfos& subList = isPrivate ? subFilter->GetPrivateOutputParamsInfo() : subFilter->GetOutputParamsInfo();
    int32_t last = -1;
    for (int32_t k = 0; k < subList.GetCount(); ++k)
    {
        std::unique_ptr<CParamInfo> copy;
        if (prefix || suffix)
            copy = NamedCopy<CParamInfo>(subList.Get(k), prefix, suffix, nullptr);
        last = isPrivate ? MapParamOutput(m_privateOutputParams, m_privateOutputParamSources, m_privateOutputValues,
                                          true, k, std::move(copy))
                         : MapParamOutput(m_outputParams, m_outputParamSources, m_outputValues, false, k,
                                          std::move(copy));
    }
    return last;
}

int32_t CAggregateFilter::MapOutputParam(int32_t outputIndex, const IConstParamInfo* replacement)
{
    return MapParamOutput(m_outputParams, m_outputParamSources, m_outputValues, false, outputIndex,
                          replacement ? PlainCopy<CParamInfo>(*replacement) : nullptr);
}

int32_t CAggregateFilter::MapOutputParams(const char* prefix, const char* suffix)
{
    return MapParamOutputs(false, prefix, suffix);
}

int32_t CAggregateFilter::MapPrivateOutputParam(int32_t outputIndex, const IConstParamInfo* replacement)
{
    return MapParamOutput(m_privateOutputParams, m_privateOutputParamSources, m_privateOutputValues, true,
                          outputIndex, replacement ? PlainCopy<CParamInfo>(*replacement) : nullptr);
}

int32_t CAggregateFilter::MapPrivateOutputParams(const char* prefix, const char* suffix)
{
    return MapParamOutputs(true, prefix, suffix);
}

int32_t CAggregateFilter::MapCurve(int32_t curveIndex, std::unique_ptr<CCurveInfo> copy)
{
    CFilterItem* item = GetLastItem();
    if (!item || !item->GetFilter())
        return -1;
    IFilter* subFilter = item->GetFilter();
    const IConstCurveInfos& subList = subFilter->GetOutputCurvesInfo();
    const IConstCurveValues& subValues = subFilter->GetOutputCurves();
    if (curveIndex < 0 || curveIndex >= subList.GetCount() || curveIndex >= subValues.GetCount())
        return -1;
    const int32_t index = copy ? m_outputCurves.Append(&m_ownCurves, m_ownCurves.Append(std::move(copy)))
                               : m_outputCurves.Append(&subList, curveIndex);
    m_outputCurveSources.push_back({GetItemsCount() - 1, curveIndex});
    m_outputCurveValues.SetCount(index + 1);
    m_outputCurveValues.Set(index, &subValues.GetValue(curveIndex));
    m_outputCurveFlags.SetSize(index + 1);
    // A change pending in the sub-filter is taken over at once, so it is not lost between building
    // and the first refresh.
    MoveFlag(subFilter->GetOutputCurvesDirtyFlags(), curveIndex, m_outputCurveFlags, index);
    return index;
}

int32_t CAggregateFilter::MapOutputCurve(int32_t curveIndex, const IConstCurveInfo* replacement)
{
    return MapCurve(curveIndex, replacement ? PlainCopy<CCurveInfo>(*replacement) : nullptr);
}

int32_t CAggregateFilter::MapOutputCurves(const char* prefix, const char* suffix)
{
    CFilterItem* item = GetLastItem();
    if (!item || !item->GetFilter())
        return -1;
    const IConstCurveInfos& subList = item->GetFilter()->GetOutputCurvesInfo();
    int32_t last = -1;
    for (int32_t k = 0; k < subList.GetCount(); ++k)
    {
        std::unique_ptr<CCurveInfo> copy;
        if (prefix || suffix)
            copy = NamedCopy<CCurveInfo>(subList.Get(k), prefix, suffix, nullptr);
        last = MapCurve(k, std::move(copy));
    }
    return last;
}

int32_t CAggregateFilter::AddOutputCurve(const IConstCurveInfo& descriptor)
{
    const int32_t own = m_ownCurves.Append(PlainCopy<CCurveInfo>(descriptor));
    const int32_t index = m_outputCurves.Append(&m_ownCurves, own);
    // The pair of -1 marks a curve without a producing sub-filter. UpdateOutputObjects passes over
    // it, and SetOwnOutputCurve accepts only such curves.
    m_outputCurveSources.push_back({-1, -1});
    m_outputCurveValues.SetCount(index + 1);
    // The default is read from the own copy, not from the caller's descriptor, whose lifetime is
    // not tied to the aggregate.
    m_outputCurveValues.Set(index, &m_ownCurves.Get(own).GetDefaultFunction());
    m_outputCurveFlags.SetSize(index + 1);
    m_outputCurveFlags.GetItem(index).SetDirty();
    return index;
}

void CAggregateFilter::SetOwnOutputCurve(int32_t curveIndex, const Math::IFunction* curve)
{
    // A curve mapped from a sub-filter is refused, as the next UpdateOutputObjects would overwrite
    // it. A null curve or an unknown index leaves the present curve and its flag alone.
    if (curveIndex < 0 || size_t(curveIndex) >= m_outputCurveSources.size() ||
        m_outputCurveSources[size_t(curveIndex)].filterIndex >= 0 || !curve)
        return;
    m_outputCurveValues.Set(curveIndex, curve);
    // Raised even when the same pointer is set again, so a curve changed in place is reported too.
    m_outputCurveFlags.GetItem(curveIndex).SetDirty();
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
