#pragma once
// One channel of audio: 32-bit float samples with a stride, a length in frames and a silent mark that lets
// later stages skip work. CAudioStream views a foreign (or owned) buffer, as the host's channel buffers.

#include <cstdint>

#include "core/Vector.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

class IAudioStream
{
public:
    // Sample i of the channel is at index i x stride.
    virtual const float* GetConstData() const = 0;
    // Whoever asks for write access is assumed to write sound: this clears the silent mark.
    virtual float* GetData() = 0;
    virtual int32_t GetLength() const = 0;
    // Floats between consecutive frames; 0 means every frame reads the same sample.
    virtual int32_t GetStride() const = 0;
    virtual bool IsSilent() const = 0;
    // Marking a stream silent zeroes its samples, so that a silent stream really holds zeros.
    virtual void SetSilent(bool silent) = 0;
    virtual ~IAudioStream() = default;
};

using IAudioStreams = Containers::IVector<IAudioStream>;
using IConstAudioStreams = Containers::IConstVector<IAudioStream>;

// Writes zeros into the first `frames` frames of a raw strided channel (stride 0: the one sample).
void ZeroSamples(float* data, int32_t stride, int32_t frames);

class CAudioStream : public virtual IAudioStream
{
public:
    CAudioStream() = default;
    // bufferLength counts floats from data; frame 0 is at data + startOffset. An owned buffer is freed
    // with array delete.
    CAudioStream(float* data, int32_t bufferLength, int32_t startOffset, int32_t stride, bool ownsBuffer);
    CAudioStream(const CAudioStream&) = delete;
    CAudioStream& operator=(const CAudioStream&) = delete;
    ~CAudioStream() override;

    // Points the view at another buffer (freeing an owned one); the silent mark is cleared.
    void SetBuffer(float* data, int32_t bufferLength, int32_t startOffset, int32_t stride, bool ownsBuffer);

    const float* GetConstData() const override;
    float* GetData() override;
    // The frames that fit in the buffer after the start offset: buffer length / stride for the usual
    // interleaved layouts; stride 0 gives the buffer length.
    int32_t GetLength() const override;
    int32_t GetStride() const override { return m_stride; }
    bool IsSilent() const override { return m_silent; }
    void SetSilent(bool silent) override;

private:
    void FreeBuffer();

    float* m_data = nullptr;
    int32_t m_startOffset = 0;
    int32_t m_bufferLength = 0;
    int32_t m_stride = 1;
    bool m_ownsBuffer = false;
    bool m_silent = false;
};

// A vector view over an array of streams, owned or not. Indexes are trusted.
class CAudioStreams : public virtual IAudioStreams
{
public:
    CAudioStreams(CAudioStream* streams, int32_t count, bool ownsArray);
    CAudioStreams(const CAudioStreams&) = delete;
    CAudioStreams& operator=(const CAudioStreams&) = delete;
    ~CAudioStreams() override;

    int32_t GetCount() const override { return m_count; }
    const IAudioStream& Get(int32_t index) const override { return m_streams[index]; }
    IAudioStream& Get(int32_t index) override { return m_streams[index]; }

private:
    CAudioStream* m_streams;
    bool m_ownsArray;
    int32_t m_count;
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
