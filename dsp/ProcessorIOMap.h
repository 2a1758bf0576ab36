#pragma once
// The stored routing of a processor's inputs and outputs to the channels of the audio it is given: which
// channel feeds each processor input, which channel each processor output goes to, and whether unused
// channels are muted. The hosting code keeps one per hosted processor and applies it while processing.

#include <cstdint>
#include <vector>

#include "core/DataStream.h"
#include "dsp/AudioStream.h"
#include "dsp/EmptyStream.h"
#include "dsp/VectorMapper.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

class CProcessorIOMap : public virtual Serialization::ISerializable
{
public:
    // Bounds used until the owner gives the processor's own channel counts.
    static constexpr int32_t kDefaultChannelsLimit = 256;

    CProcessorIOMap();
    CProcessorIOMap(const CProcessorIOMap& other);
    CProcessorIOMap& operator=(const CProcessorIOMap& other);
    ~CProcessorIOMap() override;

    // Compares the counts, the maps and the mute flag only.
    bool operator==(const CProcessorIOMap& other) const;
    bool operator!=(const CProcessorIOMap& other) const { return !(*this == other); }

    // True when either side is set (its count is not -1).
    bool IsSet() const { return m_inputsCount != -1 || m_outputsCount != -1; }

    int32_t GetInputsCount() const { return m_inputsCount; }
    int32_t GetOutputsCount() const { return m_outputsCount; }
    // -1 unsets the side. A side set for the first time maps input (output) i to channel i. Counts below
    // -1 or above the limit are ignored.
    void SetInputsCount(int32_t count);
    void SetOutputsCount(int32_t count);

    // The channel of processor input (output) i; -1 when the side is unset, i is not mapped or names
    // no entry.
    int32_t GetInputMapping(int32_t input) const;
    int32_t GetOutputMapping(int32_t output) const;
    // Ignored for an input without an entry and for a channel outside -1 .. channels limit - 1.
    void SetInputMapping(int32_t input, int32_t channel);
    void SetOutputMapping(int32_t output, int32_t channel);

    bool GetMuteUnusedChannels() const { return m_muteUnusedChannels; }
    void SetMuteUnusedChannels(bool mute) { m_muteUnusedChannels = mute; }

    // The processor's own channel counts: they bound the counts of each side, and the larger one bounds
    // the channel numbers. A stored map beyond them is refused, so a hostile state can never make the map
    // allocate more than the processor could use.
    void SetLimits(int32_t maxInputs, int32_t maxOutputs);
    int32_t GetMaxInputs() const { return m_maxInputs; }
    int32_t GetMaxOutputs() const { return m_maxOutputs; }
    int32_t GetChannelsLimit() const { return m_maxInputs > m_maxOutputs ? m_maxInputs : m_maxOutputs; }

    // The processor input fed by a channel, or the processor output going to it; -1 when none.
    int32_t GetInputOfChannel(int32_t channel) const;
    int32_t GetOutputOfChannel(int32_t channel) const;
    int32_t GetInputChannelsTableLength() const { return static_cast<int32_t>(m_reverseInputs.size()); }
    int32_t GetOutputChannelsTableLength() const { return static_cast<int32_t>(m_reverseOutputs.size()); }

    // Working views for the hosting code: one slot per mapped input (output), one empty stream per
    // mapped output.
    Containers::TVectorMapper<IAudioStream>& GetInputStreamMapper() { return m_inputMapper; }
    Containers::TVectorMapper<IAudioStream>& GetOutputStreamMapper() { return m_outputMapper; }
    std::vector<CEmptyStream>& GetEmptyStreams() { return m_emptyStreams; }

    // "inputsCount", "outputsCount", "inputsMap" and "outputsMap" (when their side is set) and
    // "muteUnusedChannels"; true when every write succeeded.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // False, with the map unchanged, for counts or channels beyond the limits. Otherwise true when every
    // due value was read, or when the stream is incremental (missing values keep theirs).
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    using CMap = std::vector<int32_t>;

    void SizeWorkingViews();
    static void Rebuild(const CMap& map, int32_t count, CMap& reverse);
    static void SetCount(int32_t count, int32_t& current, CMap& map, CMap& reverse);
    static void SetMapping(int32_t index, int32_t channel, CMap& map, int32_t count, CMap& reverse);

    int32_t m_inputsCount = -1;
    int32_t m_outputsCount = -1;
    CMap m_inputsMap;
    CMap m_outputsMap;
    bool m_muteUnusedChannels = false;
    Containers::TVectorMapper<IAudioStream> m_inputMapper;
    Containers::TVectorMapper<IAudioStream> m_outputMapper;
    std::vector<CEmptyStream> m_emptyStreams;
    CMap m_reverseInputs;
    CMap m_reverseOutputs;
    int32_t m_maxInputs = kDefaultChannelsLimit;
    int32_t m_maxOutputs = kDefaultChannelsLimit;
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
