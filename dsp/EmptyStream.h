#pragma once
// Channels that read as silence without any buffer: the silence path hands them to blocks as inputs.
// They live on the caller's stack for one block and share one zero sample.

#include <cstdint>

#include "dsp/AudioStream.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

class CEmptyStream : public virtual IAudioStream
{
public:
    explicit CEmptyStream(int32_t length = 0) : m_length(length) {}

    const float* GetConstData() const override { return &m_sample; }
    // A block that writes here writes into the one sample.
    float* GetData() override { return &m_sample; }
    int32_t GetLength() const override { return m_length; }
    int32_t GetStride() const override { return 0; }
    bool IsSilent() const override { return m_sample == 0; }
    void SetSilent(bool silent) override
    {
        if (silent)
            m_sample = 0;
    }

private:
    float m_sample = 0;
    int32_t m_length;
};

// Every index answers the same empty stream.
class CEmptyStreams : public virtual IAudioStreams
{
public:
    CEmptyStreams(int32_t channels, int32_t frames) : m_stream(frames), m_count(channels > 0 ? channels : 0) {}

    int32_t GetCount() const override { return m_count; }
    const IAudioStream& Get(int32_t) const override { return m_stream; }
    IAudioStream& Get(int32_t) override { return m_stream; }

private:
    CEmptyStream m_stream;
    int32_t m_count;
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
