#pragma once
// A channel that owns its samples: the working channels of composites and of the bypass manager.

#include <cstdint>

#include "core/DynamicCollection.h"
#include "core/DynamicVector.h"
#include "dsp/AudioStream.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

class CDynamicAudioStream : public virtual IAudioStream
{
public:
    using Samples = Core::TDynamicVector<float, Core::CStepGrowthStrategy, Core::TMemoryCopier<float>>;

    CDynamicAudioStream() = default;
    explicit CDynamicAudioStream(int32_t length);
    CDynamicAudioStream(const CDynamicAudioStream& other);
    // Copies the samples (growing as needed) and the silent mark.
    CDynamicAudioStream& operator=(const CDynamicAudioStream& other);
    ~CDynamicAudioStream() override;

    const float* GetConstData() const override { return m_samples.m_data; }
    float* GetData() override
    {
        m_silent = false;
        return m_samples.m_data;
    }
    int32_t GetLength() const override { return m_samples.m_size; }
    int32_t GetStride() const override { return 1; }
    bool IsSilent() const override { return m_silent; }
    void SetSilent(bool silent) override;

    // Frames gained are zero, so a silent stream stays silent while it grows. Storage is only given back
    // when allowShrink is set; growing beyond the storage allocates.
    void SetLength(int32_t length, bool allowShrink = false);

    // The samples, for owners that need the vector itself.
    Samples& GetSamples() { return m_samples; }
    const Samples& GetSamples() const { return m_samples; }

private:
    Samples m_samples;
    bool m_silent = false;
};

using CDynamicAudioStreams = CoreUtilities::TDynamicCollection<CDynamicAudioStream, IAudioStream, IAudioStreams>;

// Sets the number of channels; channels gained are new empty ones, never stale channels left in the
// storage. Storage is kept when the count drops.
void SetStreamsCount(CDynamicAudioStreams& streams, int32_t count);
// Gives every stream of the collection the length (new frames are zero).
void SetStreamsLength(CDynamicAudioStreams& streams, int32_t length);

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
