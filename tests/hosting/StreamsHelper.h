/*
 * Builds the channel buffers a test passes to a processor: CChannels allocates the streams and
 * enters each one in its CStreamList, which a process block can point to. A test fills inputs
 * through Set, lets the processor run, then copies the results out with Samples. The list holds
 * bare pointers, so it must not be used after its CChannels is gone.
 */
#pragma once
// Channel buffers for the hosting tests: streams filled from lists of samples, and a list view over them.

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/AudioStream.h"
#include "dsp/DynamicAudioStream.h"

namespace HostingTest
{

// A vector of borrowed streams.
class CStreamList : public virtual Tarsk::Audio::DSP::IAudioStreams
{
public:
    void Add(Tarsk::Audio::DSP::IAudioStream& stream) { m_streams.push_back(&stream); }
    int32_t GetCount() const override { return static_cast<int32_t>(m_streams.size()); }
    const Tarsk::Audio::DSP::IAudioStream& Get(int32_t index) const override { return *m_streams[size_t(index)]; }
    Tarsk::Audio::DSP::IAudioStream& Get(int32_t index) override { return *m_streams[size_t(index)]; }

private:
    std::vector<Tarsk::Audio::DSP::IAudioStream*> m_streams;
};

// Owned channels of one length and the list over them.
class CChannels
{
public:
    CChannels(int32_t count, int32_t frames)
    {
        for (int32_t c = 0; c < count; ++c)
        {
            // Each stream has its own heap allocation, so the pointer given to the list stays
            // valid when the vector grows.
            m_streams.push_back(std::make_unique<Tarsk::Audio::DSP::CDynamicAudioStream>(frames));
            m_list.Add(*m_streams.back());
        }
    }

    // Resizes this one channel to the sample count: three samples set on a 256-frame channel leave
    // it three frames long, its neighbours still 256.
    void Set(int32_t channel, const std::vector<float>& samples)
    {
        auto& stream = *m_streams[size_t(channel)];
        stream.SetLength(static_cast<int32_t>(samples.size()));
        float* data = stream.GetData();
        for (size_t i = 0; i < samples.size(); ++i)
            data[i] = samples[i];
    }
    std::vector<float> Samples(int32_t channel) const
    {
        const auto& stream = *m_streams[size_t(channel)];
        return std::vector<float>(stream.GetConstData(), stream.GetConstData() + stream.GetLength());
    }
    Tarsk::Audio::DSP::CDynamicAudioStream& Stream(int32_t channel) { return *m_streams[size_t(channel)]; }
    CStreamList& List() { return m_list; }

private:
    std::vector<std::unique_ptr<Tarsk::Audio::DSP::CDynamicAudioStream>> m_streams;
    CStreamList m_list;
};

}  // namespace HostingTest
