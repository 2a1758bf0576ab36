#pragma once
// The serial composite: sub-filters process a block one after the other, the first reading the chain's
// inputs and writing its outputs, every later one working in place on the outputs. Stages with more
// channels than the chain (a side-chain input, for instance) get the extra channels as internal working
// streams. Tail and latency of the chain are the sums over its stages.

#include <cstdint>
#include <vector>

#include "dsp/AggregateFilter.h"
#include "dsp/DynamicAudioStream.h"
#include "dsp/VectorMapper.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

class CFilterChain : public CAggregateFilter
{
public:
    // Reserves room for the number of stages the chain will hold.
    explicit CFilterChain(int32_t reservedItems);
    CFilterChain& operator=(const CFilterChain&) = delete;
    ~CFilterChain() override;

    // Every stage cloned; the working streams are sized again by Initialize.
    IFilter* Clone() const override { return new CFilterChain(*this); }
    void Initialize(const CFilterInitConfig& config, double sampleRate) override;
    // -1 as soon as one stage never decays; saturates instead of overflowing.
    int32_t GetTailSize() const override;
    int32_t GetLatency() const override;
    void Process(const CProcessBlock& block) override;
    // Runs stages on silence up to the first one that still sounds; the stages behind it process its
    // output. False when every stage was skipped or silent (the outputs then hold silence).
    bool ProcessSilence(const CProcessBlock& block) override;

    // The output channels stage i produces itself: by default the smaller of its current output count and
    // the chain's. The chain passes the other channels through.
    virtual int32_t GetStageOutputsCount(int32_t itemIndex) const;

    // The largest channel count seen by any stage; 0 until Initialize.
    int32_t GetChannelsCount() const { return m_channelsCount; }
    int32_t GetIntermediateStreamsCount() const { return m_intermediate.GetCount(); }

protected:
    CFilterChain(const CFilterChain& other);

private:
    // The stage record: the mappers shortened to the stage's counts and the stage's own variations.
    void BuildStageBlock(int32_t stage, const CProcessBlock& block, CProcessBlock& stageBlock, bool silentInputs);
    void RestoreMappers();
    void RunStage(int32_t stage, const CProcessBlock& block);
    // The chain's channels a block must provide, or false (outputs cleared) when it provides fewer.
    bool PrepareBlock(const CProcessBlock& block, int32_t& inCount, int32_t& outCount);

    // The channel counts of each stage's configuration, read at Initialize: the block loop then needs no
    // lookup through the stage's configuration lists. An entry serves only the filter it was read from.
    struct CStageChannels
    {
        const IFilter* filter = nullptr;
        int32_t inputs = 0;
        int32_t outputs = 0;
    };

    CDynamicAudioStreams m_intermediate;
    std::vector<CStageChannels> m_stageChannels;
    Containers::TVectorMapper<IAudioStream> m_inputMapper;
    Containers::TVectorMapper<IAudioStream> m_outputMapper;
    int32_t m_channelsCount = 0;
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
