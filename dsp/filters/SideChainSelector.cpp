/*
 * Copies a main and an aux bus of equal width to the outputs, or sends the main inputs to both
 * output buses. OnInputsChanged turns the single parameter into m_selected, and DoProcess tests
 * that flag once per block, after setting the block's current values and before setting its next
 * ones, so a block is routed one way from start to end.
 */
#include "dsp/filters/SideChainSelector.h"

#include "core/ModuleUse.h"
#include "datamodel/ParamInfo.h"
#include "dsp/AudioStreamFunctions.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/FilterPropertiesVariations.h"

namespace Tarsk::Audio::DSP::Filters
{

namespace
{

using DataModel::Objects::CParamInfo;
using DataModel::Objects::kParamTypeBoolean;

const CBaseCoreDSPFilter::CParamInfos& SelectorInputs()
{
    static const System::TModuleStatic<CBaseCoreDSPFilter::CParamInfos> list(
        []
        {
            CBaseCoreDSPFilter::CParamInfos infos;
            infos.SetCount(1, true);
            infos.GetItem(0) = CParamInfo(kParamTypeBoolean, "Side Chain", "", "", nullptr, 0, 1, 0);
            return infos;
        }());
    return list.Get();
}

// A "Main" and an "Aux" bus of `channels` channels each.
CProcessInfo MakeProcessInfo(int32_t channels)
{
    // The aux bus starts where the main bus ends: with 2 channels each, main is streams 0 and 1,
    // aux is 2 and 3.
    const CBusInfo buses[2] = {CBusInfo("Main", 0, channels), CBusInfo("Aux", channels, channels)};
    CProcessInfo info(2 * channels, 2 * channels, nullptr, nullptr, 2, 2, buses, buses);
    // The narrower layouts a host may ask for.
    if (channels > 1)
        for (int32_t k = 1; k <= channels; ++k)
        {
            // Both buses shrink together, which DoProcess relies on when it halves the input
            // count. With 2 channels per bus the loop adds layouts of 1 + 1 and 2 + 2 streams.
            const CBusInfo narrow[2] = {CBusInfo("Main", 0, k), CBusInfo("Aux", k, k)};
            info.AddIOConfiguration(CIOConfiguration(2 * k, 2 * k, "", nullptr, nullptr, 2, 2, narrow, narrow));
        }
    return info;
}

}  // namespace

CSideChainSelector::CSideChainSelector(const CConfig& config)
    : m_processInfo(MakeProcessInfo(config.channels > 1 ? config.channels : 1))
{
    SetInputParams(SelectorInputs());
}

// IFilter is a virtual base, so the most derived class constructs it; it starts fresh while the
// rest is copied, the current choice included.
CSideChainSelector::CSideChainSelector(const CSideChainSelector& other)
    : IFilter(), CBaseCoreDSPFilter(other), m_processInfo(other.m_processInfo), m_selected(other.m_selected)
{
}

CSideChainSelector::~CSideChainSelector() = default;

IFilter* CSideChainSelector::Clone() const { return new CSideChainSelector(*this); }

const IConstFilterProductInfo& CSideChainSelector::GetProductInfo() const
{
    static const System::TModuleStatic<CFilterProductInfo> info("Tarsk", "Side Chain selector", "1.0",
                                                                "Tarsk", "", 13, "");
    return info.Get();
}

void CSideChainSelector::OnInputsChanged(const IConstParamsValues& values) { m_selected = values.GetValue(0) > 0.5; }

void CSideChainSelector::DoProcess(const CProcessBlock& block)
{
    // A change that starts with this block applies to all of it.
    if (block.variations)
        SetInputs(block.variations->GetCurrentProperties());
    if (block.inputs && block.outputs)
    {
        IAudioStreams& outputs = *block.outputs;
        const IAudioStreams& inputs = *block.inputs;
        if (m_selected)
            CopyAudioStreams(inputs, outputs, block.framesCount);
        else
        {
            // Taken from the layout in use, which may be narrower than the widest one: with 4
            // inputs half is 2, so input 0 goes to outputs 0 and 2, and input 1 to outputs 1 and
            // 3. The aux inputs are not read here.
            const int32_t half = GetCurrentIOConfiguration().GetInputsInfo().GetCount() / 2;
            // Streams the block record does not hold are left alone rather than read past its end.
            for (int32_t i = 0; i < half && i < inputs.GetCount(); ++i)
            {
                if (i < outputs.GetCount())
                    CopyAudioStream(inputs.Get(i), outputs.Get(i), block.framesCount);
                if (half + i < outputs.GetCount())
                    CopyAudioStream(inputs.Get(i), outputs.Get(half + i), block.framesCount);
            }
        }
    }
    // Set only after the copying, so that a choice made during this block first applies to the
    // next one.
    if (block.variations)
        SetInputs(block.variations->GetNextProperties());
}

}  // namespace Tarsk::Audio::DSP::Filters
