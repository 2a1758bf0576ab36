#pragma once
// The bypass path of a hosted processor whose plug-in cannot bypass itself: the inputs reach the outputs
// delayed by the plug-in's latency, so that switching bypass keeps the signal in time with the processed
// path. Every channel keeps one history, fed on every block whichever path runs, so a switch continues from
// the latest input.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/CircularBuffer.h"
#include "dsp/Filter.h"

namespace Tarsk::Audio::DSP
{

class CMultiChannelDelayLine
{
public:
    // That many channels of capacity 1, delays 0.
    explicit CMultiChannelDelayLine(int32_t channelCount = 1);

    // Sizes the histories for maxDelay and clears them. A negative channel count keeps the channels.
    void Configure(int32_t maxDelay, int32_t channelCount);
    // Sizes the histories for maxDelay (never smaller) keeping what they recorded, so that a longer delay
    // continues the recorded signal. For the owner's configuring thread, like Configure.
    void Grow(int32_t maxDelay);
    // The delay of every channel. Grows (and then clears) a history that cannot hold it; that is the only
    // allocation once configured, so the owner sizes the line for the largest latency it expects.
    void SetDelay(int32_t delay);

    // The inputs delayed to the outputs; a block without inputs flushes and answers that (true while delayed
    // signal may still come out), otherwise the answer is true.
    bool Process(const CProcessBlock& block);
    // Records the inputs and writes nothing: the path where the plug-in itself produces the outputs.
    void Feed(const CProcessBlock& block);
    // Emits what is left in the histories, reading silence in; false once every delay has come out.
    bool Flush(const CProcessBlock& block);

    int32_t GetChannelsCount() const { return static_cast<int32_t>(m_channels.size()); }
    int32_t GetMaxDelay() const { return m_maxDelay; }
    // The history of a channel, for owners and tests that look at it.
    const Core::TCircularBuffer<float>& GetChannel(int32_t index) const { return m_channels[size_t(index)]; }
    int32_t GetDelay(int32_t index) const { return m_delays[size_t(index)]; }

private:
    static void Clear(Core::TCircularBuffer<float>& channel);

    std::vector<Core::TCircularBuffer<float>> m_channels;
    std::vector<int32_t> m_delays;
    int32_t m_maxDelay = 0;
    // Samples emitted by Flush since the last block that had inputs.
    int32_t m_flushed = 0;
};

}  // namespace Tarsk::Audio::DSP
