/*
 * Runs a list of filters in series, each stage after the first working in place on the block's
 * outputs. Two mappers present the block's channels, and spare intermediate streams for channels
 * the chain itself lacks, as one set of streams. Initialize must come first: it sizes the mappers
 * and spare streams and remembers each stage's channel counts. For each block the mappers are
 * filled once, narrowed to the stage about to run, and widened again afterwards. The silent path
 * asks the stages in turn until one sounds, then processes the rest normally.
 */
#include "dsp/FilterChain.h"

#include <limits>

#include "dsp/AudioStreamFunctions.h"
#include "dsp/EmptyStream.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

namespace
{

constexpr int32_t kDefaultBlockSize = 256;

// Summing in 64 bits and clamping here avoids signed overflow: two values of 2000000000 give
// 2147483647. Only the upper end is clamped.
int32_t SaturatingSum(int64_t sum) { return sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(sum); }

}  // namespace

CFilterChain::CFilterChain(int32_t reservedItems) : CAggregateFilter(reservedItems) {}

// Beyond what the base copies, only the channel count is carried over here; Initialize is what
// sizes the mappers and the intermediate streams.
CFilterChain::CFilterChain(const CFilterChain& other)
    : IFilter(), CAggregateFilter(other), m_channelsCount(other.m_channelsCount)
{
}

CFilterChain::~CFilterChain() = default;

void CFilterChain::Initialize(const CFilterInitConfig& config, double sampleRate)
{
    CAggregateFilter::Initialize(config, sampleRate);

    const IIOConfiguration& current = GetCurrentIOConfiguration();
    const int32_t inCount = current.GetInputsInfo().GetCount();
    const int32_t outCount = current.GetOutputsInfo().GetCount();
    // Ends up as the widest count of the chain and its stages: a 2-in, 2-out chain with a stage of
    // 4 outputs works on 4 channels.
    int32_t channels = inCount > outCount ? inCount : outCount;
    m_stageChannels.assign(m_items.size(), CStageChannels());
    for (size_t i = 0; i < m_items.size(); ++i)
    {
        const IFilter* stage = m_items[i]->GetFilter();
        if (!stage)
            continue;
        const IIOConfiguration& stageConfiguration = stage->GetCurrentIOConfiguration();
        CStageChannels& counts = m_stageChannels[i];
        // Remembered so that BuildStageBlock can tell whether these counts still belong to the
        // filter now in the item.
        counts.filter = stage;
        counts.inputs = stageConfiguration.GetInputsInfo().GetCount();
        counts.outputs = stageConfiguration.GetOutputsInfo().GetCount();
        if (counts.inputs > channels)
            channels = counts.inputs;
        if (counts.outputs > channels)
            channels = counts.outputs;
    }
    m_channelsCount = channels;
    m_inputMapper.SetCount(channels);
    m_outputMapper.SetCount(channels);

    // Inputs past inCount and outputs past outCount both index these streams from 0, so the
    // smaller count decides the size. With 1 input, 2 outputs and 4 channels, the inputs need 3
    // streams and the outputs 2, so 3 are made.
    const int32_t shared = inCount < outCount ? inCount : outCount;
    m_intermediate.SetCount(channels > shared ? channels - shared : 0, true);
    SetStreamsLength(m_intermediate, config.maxBlockSize > 0 ? config.maxBlockSize : kDefaultBlockSize);
}

int32_t CFilterChain::GetTailSize() const
{
    int64_t sum = 0;
    for (const std::unique_ptr<CFilterItem>& item : m_items)
    {
        const IFilter* stage = item->GetFilter();
        if (!stage)
            continue;
        const int32_t tail = stage->GetTailSize();
        // -1 is passed on as the answer for the whole chain instead of being added: tails of 100,
        // -1 and 50 give -1, not 149.
        if (tail == -1)
            return -1;
        sum += tail;
    }
    return SaturatingSum(sum);
}

// Stages run one after another, so their delays add up: 64 and 128 samples give 192. Items without
// a filter add nothing.
int32_t CFilterChain::GetLatency() const
{
    int64_t sum = 0;
    for (const std::unique_ptr<CFilterItem>& item : m_items)
        if (const IFilter* stage = item->GetFilter())
            sum += stage->GetLatency();
    return SaturatingSum(sum);
}

// Limited to the chain's own outputs: a stage with 4 outputs in a 2-output chain counts as 2. A
// bad index or an item without a filter gives 0.
int32_t CFilterChain::GetStageOutputsCount(int32_t itemIndex) const
{
    if (itemIndex < 0 || itemIndex >= GetItemsCount() || !GetItem(itemIndex).GetFilter())
        return 0;
    const int32_t stageOutputs = GetItem(itemIndex).GetFilter()->GetCurrentIOConfiguration().GetOutputsInfo().GetCount();
    const int32_t chainOutputs = GetCurrentIOConfiguration().GetOutputsInfo().GetCount();
    return stageOutputs < chainOutputs ? stageOutputs : chainOutputs;
}

bool CFilterChain::PrepareBlock(const CProcessBlock& block, int32_t& inCount, int32_t& outCount)
{
    const IIOConfiguration& current = GetCurrentIOConfiguration();
    inCount = current.GetInputsInfo().GetCount();
    outCount = current.GetOutputsInfo().GetCount();
    // A block without all of the chain's outputs cannot be processed in place: it gets silence.
    if (!block.outputs || block.outputs->GetCount() < outCount)
    {
        if (block.outputs)
            ClearAudioStreams(*block.outputs);
        return false;
    }
    // The length is set before clearing so that the whole block is covered. Without the clearing,
    // sound from the previous block would enter through the channels the chain has no input for.
    SetStreamsLength(m_intermediate, block.framesCount);
    ClearAudioStreams(m_intermediate);
    return true;
}

// The item must hold a filter; both callers check this first. They must also call RestoreMappers
// after the stage has run, since the mappers are left narrowed to it.
void CFilterChain::BuildStageBlock(int32_t stage, const CProcessBlock& block, CProcessBlock& stageBlock,
                                   bool silentInputs)
{
    CFilterItem& item = GetItem(stage);
    stageBlock = block;
    // With no channels there is nothing to map, so the stage gets the block's own streams.
    if (m_channelsCount == 0)
    {
        stageBlock.inputs = silentInputs ? block.inputs : block.outputs;
        stageBlock.outputs = block.outputs;
    }
    else
    {
        const IFilter* filter = item.GetFilter();
        if (size_t(stage) < m_stageChannels.size() && m_stageChannels[size_t(stage)].filter == filter)
        {
            // Narrowing shows the stage exactly its own channel counts. The mappings beyond the
            // count must survive it, because they are used again after RestoreMappers without
            // being set anew.
            m_inputMapper.SetCount(m_stageChannels[size_t(stage)].inputs);
            m_outputMapper.SetCount(m_stageChannels[size_t(stage)].outputs);
        }
        else
        {
            // A stage set after Initialize.
            const IIOConfiguration& configuration = filter->GetCurrentIOConfiguration();
            m_inputMapper.SetCount(configuration.GetInputsInfo().GetCount());
            m_outputMapper.SetCount(configuration.GetOutputsInfo().GetCount());
        }
        stageBlock.inputs = silentInputs ? block.inputs : &m_inputMapper;
        stageBlock.outputs = &m_outputMapper;
    }
    stageBlock.variations = nullptr;
    if (block.variations)
    {
        // One scratch object serves every stage, so a stage block's variations hold only until the
        // next stage block is built.
        item.BuildFilterVariations(*block.variations, m_variationsScratch, m_bypassed);
        stageBlock.variations = &m_variationsScratch;
    }
}

void CFilterChain::RestoreMappers()
{
    m_inputMapper.SetCount(m_channelsCount);
    m_outputMapper.SetCount(m_channelsCount);
}

void CFilterChain::RunStage(int32_t stage, const CProcessBlock& block)
{
    CFilterItem& item = GetItem(stage);
    if (!item.GetFilter())
        return;
    CProcessBlock stageBlock;
    BuildStageBlock(stage, block, stageBlock, false);
    item.Process(stageBlock);
    RestoreMappers();
    // The channels the stage does not produce pass through (in place after the first stage: nothing).
    bool inPlace = true;
    // Needs the full channel count back, so it runs after RestoreMappers. One channel with a
    // different source or index is enough to require the copying below.
    for (int32_t i = 0; i < m_channelsCount && inPlace; ++i)
        inPlace = m_inputMapper.GetItem(i).source == m_outputMapper.GetItem(i).source &&
                  m_inputMapper.GetItem(i).index == m_outputMapper.GetItem(i).index;
    if (inPlace)
        return;
    // In a 2-in, 2-out chain whose first stage has one output, channel 1 is copied from the
    // block's input 1 to its output 1.
    for (int32_t i = GetStageOutputsCount(stage); i < m_channelsCount; ++i)
        CopyAudioStream(m_inputMapper.Get(i), m_outputMapper.Get(i), block.framesCount);
}

void CFilterChain::Process(const CProcessBlock& block)
{
    int32_t inCount = 0, outCount = 0;
    if (!PrepareBlock(block, inCount, outCount))
        return;
    // Inputs the block does not provide read as silence.
    CEmptyStreams missing(1, block.framesCount);
    const int32_t provided = block.inputs ? block.inputs->GetCount() : 0;
    for (int32_t i = 0; i < m_channelsCount; ++i)
    {
        if (i < inCount)
        {
            // A single silent channel stands in for every missing input: with 2 chain inputs and 1
            // provided, input 1 reads from it.
            if (i < provided)
                m_inputMapper.Map(i, block.inputs, i);
            else
                m_inputMapper.Map(i, &missing, 0);
        }
        else
        {
            m_inputMapper.Map(i, &m_intermediate, i - inCount);
        }
        if (i < outCount)
            m_outputMapper.Map(i, block.outputs, i);
        else
            m_outputMapper.Map(i, &m_intermediate, i - outCount);
    }
    for (int32_t d = 0; d < GetItemsCount(); ++d)
    {
        // From the second stage on, every stage works in place on the outputs.
        if (d == 1)
            for (int32_t i = 0; i < m_channelsCount; ++i)
                m_inputMapper.Map(i, m_outputMapper.GetItem(i).source, m_outputMapper.GetItem(i).index);
        RunStage(d, block);
    }
    if (block.variations)
        m_variationsScratch.ReleaseObjects();
}

bool CFilterChain::ProcessSilence(const CProcessBlock& block)
{
    int32_t inCount = 0, outCount = 0;
    if (!PrepareBlock(block, inCount, outCount))
        return false;
    // Both mappers get identical entries, so a stage run later through RunStage is found to be in
    // place and copies nothing. Stages asked about silence read the block's own inputs instead.
    for (int32_t i = 0; i < m_channelsCount; ++i)
    {
        if (i < outCount)
        {
            m_inputMapper.Map(i, block.outputs, i);
            m_outputMapper.Map(i, block.outputs, i);
        }
        else
        {
            m_inputMapper.Map(i, &m_intermediate, i - outCount);
            m_outputMapper.Map(i, &m_intermediate, i - outCount);
        }
    }
    bool sounded = false;
    int32_t d = 0;
    // The increment still happens after the stage that sounds, so d then names the one behind it.
    // If stage 1 of 4 is the first to sound, the loop ends with d at 2, and stages 2 and 3 are run
    // normally.
    for (; d < GetItemsCount() && !sounded; ++d)
    {
        CFilterItem& item = GetItem(d);
        if (!item.GetFilter())
            continue;
        CProcessBlock stageBlock;
        BuildStageBlock(d, block, stageBlock, true);
        sounded = item.ProcessSilence(stageBlock);
        RestoreMappers();
        // Channels the first stage does not produce would pass silent inputs through.
        if (d == 0)
            for (int32_t i = GetStageOutputsCount(0); i < m_channelsCount; ++i)
                ClearAudioStream(m_outputMapper.Get(i), block.framesCount);
    }
    // The stages behind the first one that still sounds process its output.
    for (; d < GetItemsCount(); ++d)
        RunStage(d, block);
    // Done only after the last stage, which may still use the scratch variations; they are filled
    // only when the block brings some.
    if (block.variations)
        m_variationsScratch.ReleaseObjects();
    // Tells whether some stage sounded from silence. What the later stages made of that sound is
    // not taken into account.
    return sounded;
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
