/*
 * Moves samples between strided channels, trimming each run to the destination's length, and keeps
 * silent marks intact where nothing is written. Copying and mixing over vectors pair channels by
 * index and hand each pair to a single-stream routine, which ends in a loop over raw pointers. The
 * order of calls matters: GetData clears a stream's silent mark, so exits that must leave the mark
 * alone come before write access is requested. Copying fills missing source frames with zeros,
 * while mixing stops at the source's end.
 */
#include "dsp/AudioStreamFunctions.h"

#include <cstring>

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

namespace
{

// Clamps to 0 .. length, so a negative count or length gives 0: Limit(512, 480) is 480 and
// Limit(-3, 480) is 0.
int32_t Limit(int32_t frames, int32_t length)
{
    if (frames > length)
        frames = length;
    return frames > 0 ? frames : 0;
}

// Frames actually written into a destination: a stride-0 destination has one sample.
int32_t WritableFrames(const IAudioStream& destination, int32_t frames)
{
    frames = Limit(frames, destination.GetLength());
    return destination.GetStride() == 0 && frames > 1 ? 1 : frames;
}

// Copies what the source can supply, then zeroes the rest: 512 frames from a 480-frame source copy
// 480 and clear 32. A stride-0 source never runs out, as its one sample serves each frame. The
// caller must already have trimmed frames to the destination.
void CopySamples(const float* source, int32_t sourceStride, int32_t sourceLength, float* destination,
                 int32_t destinationStride, int32_t frames)
{
    // Frames past the source's end (or of a source without data) read as zeros.
    const int32_t readable = source ? Limit(frames, sourceStride == 0 ? frames : sourceLength) : 0;
    if (sourceStride == 1 && destinationStride == 1)
    {
        // The two ranges may overlap, which memcpy does not allow. The check also keeps a null
        // source, whose readable count is 0, away from memmove.
        if (readable > 0)
            std::memmove(destination, source, sizeof(float) * size_t(readable));
    }
    else
    {
        // The index is widened to 64 bits first, since frame x stride can exceed 32 bits.
        for (int32_t i = 0; i < readable; ++i)
            destination[int64_t(i) * destinationStride] = source[int64_t(i) * sourceStride];
    }
    for (int32_t i = readable; i < frames; ++i)
        destination[int64_t(i) * destinationStride] = 0;
}

// Each exit for nothing to add comes before GetData, so a silent destination that receives no
// sound keeps its mark.
void MixStream(const IAudioStream& source, IAudioStream& destination, int32_t frames)
{
    const float* in = source.GetConstData();
    if (source.IsSilent() || !in)
        return;
    frames = WritableFrames(destination, frames);
    const int32_t sourceStride = source.GetStride();
    // Frames past the source's end would add zero, so the loop is shortened instead; a stride-0
    // source has no end to respect.
    if (sourceStride != 0)
        frames = Limit(frames, source.GetLength());
    if (frames <= 0)
        return;
    float* out = destination.GetData();
    if (!out)
        return;
    const int32_t outStride = destination.GetStride();
    for (int32_t i = 0; i < frames; ++i)
        out[int64_t(i) * outStride] += in[int64_t(i) * sourceStride];
}

// Reads as zero past the end or without data, so the cross-fade can use inputs shorter than the
// block.
inline float Sample(const float* data, int32_t stride, int32_t length, int32_t frame)
{
    return data && (stride == 0 || frame < length) ? data[int64_t(frame) * stride] : 0.0f;
}

}  // namespace

void CopyAudioStream(const IAudioStream& source, IAudioStream& destination, int32_t frames)
{
    if (&source == &destination)
        return;
    const float* in = source.GetConstData();
    const int32_t sourceStride = source.GetStride();
    // Both views already show the same samples. Comparing through GetConstData leaves the
    // destination's mark untouched.
    if (in && in == destination.GetConstData() && sourceStride == destination.GetStride())
        return;
    // SetSilent zeroes the whole stream, so the destination must be exactly as long as the copy:
    // with 256 frames into a 512-frame destination, the mark would wipe the other 256.
    if (source.GetLength() >= frames && destination.GetLength() == frames && source.IsSilent())
    {
        destination.SetSilent(true);
        return;
    }
    float* out = destination.GetData();
    const int32_t outStride = destination.GetStride();
    if (!out || (out == in && outStride == sourceStride))
        return;
    CopySamples(in, sourceStride, source.GetLength(), out, outStride, WritableFrames(destination, frames));
}

void CopyAudioStreams(const IConstAudioStreams& sources, IAudioStreams& destinations, int32_t frames)
{
    // Without sources the destinations keep their contents; they are not cleared. The exit also
    // keeps the index sourceCount - 1 from becoming -1.
    const int32_t sourceCount = sources.GetCount();
    if (sourceCount <= 0)
        return;
    for (int32_t i = 0; i < destinations.GetCount(); ++i)
        CopyAudioStream(sources.Get(i < sourceCount ? i : sourceCount - 1), destinations.Get(i), frames);
}

void MixAudioStreams(const IConstAudioStreams& sources, IAudioStreams& destinations, int32_t frames)
{
    const int32_t sourceCount = sources.GetCount();
    if (sourceCount <= 0)
        return;
    for (int32_t i = 0; i < destinations.GetCount(); ++i)
        MixStream(sources.Get(i < sourceCount ? i : sourceCount - 1), destinations.Get(i), frames);
}

void ClearAudioStream(IAudioStream& stream, int32_t frames)
{
    // Only an exact match may set the mark. A count above the length is cut to the length and
    // zeroed through GetData, which leaves the stream unmarked.
    if (frames == stream.GetLength())
    {
        stream.SetSilent(true);
        return;
    }
    frames = WritableFrames(stream, frames);
    if (frames > 0)
        ZeroSamples(stream.GetData(), stream.GetStride(), frames);
}

void ClearAudioStreams(IAudioStreams& streams)
{
    // Dropping the mark first makes SetSilent zero the samples even when a stale mark said silent.
    for (int32_t i = 0; i < streams.GetCount(); ++i)
    {
        IAudioStream& stream = streams.Get(i);
        stream.SetSilent(false);
        stream.SetSilent(true);
    }
}

bool CrossFadeAudioStreams(const IConstAudioStreams& a, const IConstAudioStreams& b, IAudioStreams& outputs,
                           int32_t frames, float& gain, int32_t maxChannels, float step)
{
    const int32_t countA = a.GetCount();
    const int32_t countB = b.GetCount();
    int32_t channels = outputs.GetCount();
    if (maxChannels >= 0 && channels > maxChannels)
        channels = maxChannels;
    if (countA > 0 && countB > 0)
    {
        // The gain reached is held here until the channels are done; writing it to gain inside the
        // loop would make the next channel start its ramp too late.
        float reached = gain;
        for (int32_t c = 0; c < channels; ++c)
        {
            const IAudioStream& streamA = a.Get(c < countA ? c : countA - 1);
            const IAudioStream& streamB = b.Get(c < countB ? c : countB - 1);
            // Read everything needed before GetData: the output may be one of the inputs.
            const float* dataA = streamA.GetConstData();
            const float* dataB = streamB.GetConstData();
            const int32_t strideA = streamA.GetStride(), lengthA = streamA.GetLength();
            const int32_t strideB = streamB.GetStride(), lengthB = streamB.GetLength();
            IAudioStream& output = outputs.Get(c);
            const int32_t n = Limit(frames, output.GetLength());
            float* out = n > 0 ? output.GetData() : nullptr;
            const int32_t outStride = output.GetStride();
            float g = gain;
            // The ramp covers every frame of the block even where a short output has no room.
            for (int32_t i = 0; i < frames; ++i)
            {
                if (out && i < n)
                {
                    // Both inputs are read before the frame is written, so an output sharing an
                    // input's samples and stride can be faded in place.
                    const float va = Sample(dataA, strideA, lengthA, i);
                    const float vb = Sample(dataB, strideB, lengthB, i);
                    out[int64_t(i) * outStride] = va + (vb - va) * g;
                }
                // The gain moves after use: from 0 with step 0.25, four frames are weighted 0,
                // 0.25, 0.5 and 0.75, and 1 is written back.
                g += step;
                g = g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g);
            }
            reached = g;
        }
        if (channels > 0)
            gain = reached;
    }
    // Exact comparison works because the clamp stores exactly 0 or 1 at the ends of the ramp.
    return gain != 0.0f && gain != 1.0f;
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
