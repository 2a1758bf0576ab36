/*
 * Manages the storage and silent mark of a channel that owns its samples, and resizes whole
 * collections of them. Frames gained are zeroed here, which lets a silent stream grow without
 * losing its mark.
 */
#include "dsp/DynamicAudioStream.h"

#include <cstring>

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

CDynamicAudioStream::CDynamicAudioStream(int32_t length) { SetLength(length); }

CDynamicAudioStream::CDynamicAudioStream(const CDynamicAudioStream& other)
    : IAudioStream(), m_samples(other.m_samples), m_silent(other.m_silent)
{
}

CDynamicAudioStream& CDynamicAudioStream::operator=(const CDynamicAudioStream& other)
{
    if (this != &other)
    {
        m_samples.SetSize(other.m_samples.m_size, false);
        // An empty source may have no array at all, so nothing is copied from it.
        if (other.m_samples.m_size > 0)
            std::memcpy(m_samples.m_data, other.m_samples.m_data, sizeof(float) * size_t(other.m_samples.m_size));
        m_silent = other.m_silent;
    }
    return *this;
}

CDynamicAudioStream::~CDynamicAudioStream() = default;

void CDynamicAudioStream::SetSilent(bool silent)
{
    // A stream already marked silent is not cleared again; GetData drops the mark, so the next
    // request after a write does clear.
    if (silent == m_silent)
        return;
    m_silent = silent;
    if (silent)
        ZeroSamples(m_samples.m_data, 1, m_samples.m_size);
}

void CDynamicAudioStream::SetLength(int32_t length, bool allowShrink)
{
    const int32_t before = m_samples.m_size;
    if (length > m_samples.m_capacity)
    {
        // Growing storage: the vector would clear the new array before the kept samples are copied in and
        // the gained frames cleared below; an uninitialised array spares that pass.
        const int32_t capacity = m_samples.m_strategy.TargetCapacity(length, m_samples.m_capacity);
        // Allocated before the old array is released, so a failed allocation leaves the stream as
        // it was.
        float* data = new float[size_t(capacity)];
        if (before > 0)
            std::memcpy(data, m_samples.m_data, sizeof(float) * size_t(before));
        delete[] m_samples.m_data;
        m_samples.m_data = data;
        m_samples.m_capacity = capacity;
        m_samples.m_size = length;
    }
    else
    {
        m_samples.SetSize(length, allowShrink);
    }
    // Growing from 64 to 96 frames clears frames 64 to 95. This also wipes samples left in kept
    // storage by an earlier, longer length.
    if (m_samples.m_size > before)
        ZeroSamples(m_samples.m_data + before, 1, m_samples.m_size - before);
}

void SetStreamsCount(CDynamicAudioStreams& streams, int32_t count)
{
    const int32_t before = streams.GetCount();
    streams.SetCount(count, false);
    for (int32_t i = before; i < streams.GetCount(); ++i)
    {
        // A reused item may still hold an old length and mark. At length 0, the next SetLength
        // clears it from its first frame.
        CDynamicAudioStream& stream = streams.GetItem(i);
        stream.SetLength(0);
        stream.SetSilent(false);
    }
}

void SetStreamsLength(CDynamicAudioStreams& streams, int32_t length)
{
    for (int32_t i = 0; i < streams.GetCount(); ++i)
        streams.GetItem(i).SetLength(length);
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
