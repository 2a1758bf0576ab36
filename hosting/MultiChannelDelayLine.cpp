/*
 * Delays audio by running each channel through a ring of past samples. Process, Feed and Flush all
 * go through Run, which stores one input sample per frame and can fetch an older one; they differ
 * in where the input comes from and whether output is written. Configure or Grow sizes the rings
 * ahead of time, and SetDelay then picks how far back to read. Blocks with input reset the
 * m_flushed counter that Flush uses to tell when the delayed signal has run out.
 */
#include "hosting/MultiChannelDelayLine.h"

#include <algorithm>

#include "dsp/AudioStreamFunctions.h"

namespace Tarsk::Audio::DSP
{

namespace
{

// A block may lack either side; a null counts as no channels, so the callers' minimum becomes 0.
int32_t CountOf(const IAudioStreams* streams)
{
    return streams ? streams->GetCount() : 0;
}

// The frames of a block that a stream can give or take: a stride-0 stream has one sample, which every
// frame reads and the last frame written leaves.
int32_t UsableFrames(const IAudioStream& stream, int32_t frames)
{
    if (stream.GetStride() == 0)
        return frames;
    return std::min(frames, stream.GetLength());
}

// Reads the input samples (zeros past the input's end) into the history, and when `output` is given writes
// each sample d frames later to it. In-place blocks work: each input sample is read before its frame is
// written.
void Run(Core::TCircularBuffer<float>& history, int32_t delay, const IAudioStream* input, IAudioStream* output,
         int32_t frames)
{
    // Without input, readable stays 0 and the loop records zeros, which is how Flush pushes the
    // remaining signal out.
    const float* in = input ? input->GetConstData() : nullptr;
    const int32_t inStride = in ? input->GetStride() : 0;
    const int32_t readable = in ? UsableFrames(*input, frames) : 0;
    float* out = nullptr;
    int32_t outStride = 0;
    int32_t writable = 0;
    if (output)
    {
        writable = UsableFrames(*output, frames);
        if (writable > 0)
        {
            out = output->GetData();
            outStride = output->GetStride();
        }
    }

    float* data = history.data;
    const int32_t mask = history.mask;
    int32_t position = history.position;
    for (int32_t i = 0; i < frames; ++i)
    {
        const float sample = i < readable ? in[int64_t(i) * inStride] : 0.0f;
        // position is the newest sample, so this is the one from d frames before the current
        // frame. The mask wraps negative indexes: position 1, delay 4 and mask 7 give -2 & 7 = 6.
        // Reading before the write below lets a ring of 8 hold a delay of 8, whose sample sits in
        // the slot about to be overwritten.
        const float delayed = data[(position - delay + 1) & mask];
        position = (position + 1) & mask;
        data[position] = sample;
        if (out && i < writable)
            out[int64_t(i) * outStride] = delayed;
    }
    history.position = position;
}

// Records without producing output.
void Record(Core::TCircularBuffer<float>& history, const IAudioStream& input, int32_t frames)
{
    Run(history, 0, &input, nullptr, frames);
}

}  // namespace

// Negative counts become 0 before the cast, as size_t would turn them into a huge size.
CMultiChannelDelayLine::CMultiChannelDelayLine(int32_t channelCount)
    : m_channels(size_t(std::max(channelCount, 0))), m_delays(size_t(std::max(channelCount, 0)), 0)
{
}

void CMultiChannelDelayLine::Clear(Core::TCircularBuffer<float>& channel)
{
    channel.Fill(0.0f);
    channel.position = 0;
}

void CMultiChannelDelayLine::Configure(int32_t maxDelay, int32_t channelCount)
{
    if (channelCount >= 0)
    {
        m_channels.resize(size_t(channelCount));
        m_delays.resize(size_t(channelCount), 0);
    }
    m_maxDelay = maxDelay;
    for (auto& channel : m_channels)
    {
        // A ring already large enough keeps its size, so configuring for a smaller delay does not
        // allocate; it is cleared either way.
        if (channel.GetSize() < maxDelay)
            channel.SetSize(maxDelay);
        Clear(channel);
    }
}

void CMultiChannelDelayLine::Grow(int32_t maxDelay)
{
    if (maxDelay <= m_maxDelay)
        return;
    m_maxDelay = maxDelay;
    for (auto& channel : m_channels)
    {
        if (channel.GetSize() >= maxDelay)
            continue;
        Core::TCircularBuffer<float> grown;
        grown.SetSize(maxDelay);
        // Oldest first, so that the newest sample ends at the grown history's position.
        const int32_t kept = channel.GetSize();
        // With 4 samples kept, ages 3, 2, 1, 0 land in slots 0 to 3 and position is 3, the newest.
        // The delays are not touched, so the output goes on unchanged until SetDelay.
        grown.position = kept - 1;
        for (int32_t age = kept - 1; age >= 0; --age)
            grown.data[kept - 1 - age] = channel.Back(age);
        channel = std::move(grown);
    }
}

void CMultiChannelDelayLine::SetDelay(int32_t delay)
{
    const bool beyondMaximum = delay > m_maxDelay;
    for (size_t c = 0; c < m_channels.size(); ++c)
    {
        m_delays[c] = delay;
        auto& channel = m_channels[c];
        if (channel.GetSize() < delay || beyondMaximum)
        {
            const int32_t before = channel.GetSize();
            channel.SetSize(delay);
            // Clears only when the ring really changed size; otherwise the recorded signal stays
            // and the new delay reads on from it.
            if (channel.GetSize() != before)
                Clear(channel);
        }
    }
}

void CMultiChannelDelayLine::Feed(const CProcessBlock& block)
{
    if (!block.inputs || !block.outputs)
        return;
    m_flushed = 0;
    // The same channel count as in Process, so a channel's history gets the same input whichever
    // of the two runs.
    const int32_t count = std::min({CountOf(block.inputs), CountOf(block.outputs), GetChannelsCount()});
    for (int32_t c = 0; c < count; ++c)
        Record(m_channels[size_t(c)], block.inputs->Get(c), block.framesCount);
}

bool CMultiChannelDelayLine::Process(const CProcessBlock& block)
{
    if (!block.inputs)
        return Flush(block);
    if (!block.outputs)
        return false;

    m_flushed = 0;
    const int32_t frames = block.framesCount;
    const int32_t used = std::min({CountOf(block.inputs), CountOf(block.outputs), GetChannelsCount()});
    for (int32_t c = 0; c < used; ++c)
    {
        const IAudioStream& input = block.inputs->Get(c);
        IAudioStream& output = block.outputs->Get(c);
        const int32_t delay = m_delays[size_t(c)];
        // Run cannot serve delay 0: it would fetch the oldest slot, as the current sample is not
        // stored yet. The input is still recorded, so that a later, longer delay finds it.
        if (delay < 1)
        {
            Record(m_channels[size_t(c)], input, frames);
            CopyAudioStream(input, output, frames);
        }
        else
        {
            Run(m_channels[size_t(c)], delay, &input, &output, frames);
        }
    }

    const int32_t outputs = std::min(CountOf(block.outputs), GetChannelsCount());
    // Outputs without a matching input are marked silent, and their histories do not advance.
    for (int32_t c = used; c < outputs; ++c)
        block.outputs->Get(c).SetSilent(true);
    return true;
}

bool CMultiChannelDelayLine::Flush(const CProcessBlock& block)
{
    if (!block.outputs)
        return false;

    const int32_t frames = block.framesCount;
    const int32_t outputs = std::min(CountOf(block.outputs), GetChannelsCount());
    bool pending = false;
    for (int32_t c = 0; c < outputs; ++c)
    {
        IAudioStream& output = block.outputs->Get(c);
        const int32_t delay = m_delays[size_t(c)];
        if (delay < 1)
        {
            ClearAudioStream(output, frames);
            continue;
        }
        Run(m_channels[size_t(c)], delay, nullptr, &output, frames);
        // Tests the count from before this block, so the block that emits the last samples still
        // answers true. With delay 100 and blocks of 64 the counts are 0, 64 and 128: true, true,
        // then false.
        if (m_flushed < delay)
            pending = true;
    }
    // Advanced after the loop because all channels share the counter and must be compared with the
    // same value. The 64-bit sum is capped so that it cannot overflow.
    if (pending && frames > 0)
        m_flushed = int32_t(std::min<int64_t>(int64_t(m_flushed) + frames, INT32_MAX));
    return pending;
}

}  // namespace Tarsk::Audio::DSP
