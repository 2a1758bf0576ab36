/*
 * Presents a float buffer as one channel, laid out by a start offset and a stride, with a flag for
 * known silence. Raising the flag zeroes the frames once; asking for writable data lowers it,
 * while const access leaves it. Streams and stream arrays delete their storage only when flagged
 * as its owner.
 */
#include "dsp/AudioStream.h"

#include <cstring>

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

void ZeroSamples(float* data, int32_t stride, int32_t frames)
{
    if (!data || frames <= 0)
        return;
    // With stride 0 all frames share one sample. The loop below ends on equality, so a negative
    // stride works too.
    if (stride == 0)
        data[0] = 0;
    else if (stride == 1)
        std::memset(data, 0, sizeof(float) * size_t(frames));
    else
        for (int64_t i = 0, end = int64_t(frames) * stride; i != end; i += stride)
            data[i] = 0;
}

CAudioStream::CAudioStream(float* data, int32_t bufferLength, int32_t startOffset, int32_t stride, bool ownsBuffer)
{
    SetBuffer(data, bufferLength, startOffset, stride, ownsBuffer);
}

CAudioStream::~CAudioStream() { FreeBuffer(); }

void CAudioStream::FreeBuffer()
{
    if (m_ownsBuffer)
        delete[] m_data;
    m_data = nullptr;
    m_ownsBuffer = false;
}

void CAudioStream::SetBuffer(float* data, int32_t bufferLength, int32_t startOffset, int32_t stride,
                             bool ownsBuffer)
{
    // Setting the same pointer again keeps the storage and replaces only the layout and ownership.
    if (data != m_data)
        FreeBuffer();
    m_data = data;
    m_bufferLength = bufferLength;
    m_startOffset = startOffset;
    m_stride = stride;
    m_ownsBuffer = ownsBuffer;
    m_silent = false;
}

const float* CAudioStream::GetConstData() const { return m_data ? m_data + m_startOffset : nullptr; }

float* CAudioStream::GetData()
{
    // The caller may write through the pointer, so a later SetSilent(true) must zero again instead
    // of returning early.
    m_silent = false;
    return m_data ? m_data + m_startOffset : nullptr;
}

int32_t CAudioStream::GetLength() const
{
    if (m_stride == 0)
        return m_bufferLength;
    // Counting from the start offset keeps every frame inside the buffer, whatever offset the caller gave;
    // for offsets below the stride this is the buffer length divided by the stride.
    const int64_t available = int64_t(m_bufferLength) - (m_startOffset > 0 ? m_startOffset : 0);
    if (available <= 0 || m_stride < 0)
        return 0;
    // Rounds up: length 10, offset 1, stride 4 leaves 9 samples, hence 3 frames at 1, 5 and 9.
    return static_cast<int32_t>((available + m_stride - 1) / m_stride);
}

void CAudioStream::SetSilent(bool silent)
{
    if (silent == m_silent)
        return;
    m_silent = silent;
    if (silent && m_data)
        ZeroSamples(m_data + m_startOffset, m_stride, GetLength());
}

CAudioStreams::CAudioStreams(CAudioStream* streams, int32_t count, bool ownsArray)
    : m_streams(streams), m_ownsArray(ownsArray), m_count(streams && count > 0 ? count : 0)
{
}

CAudioStreams::~CAudioStreams()
{
    if (m_ownsArray)
        delete[] m_streams;
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
