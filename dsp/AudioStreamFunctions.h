#pragma once
// Copy, mix, clear and cross-fade helpers over audio streams, used by every composite. They run on the
// audio thread once per block and channel and allocate nothing. Frame counts beyond a destination's length
// are not written.

#include <cstdint>

#include "dsp/AudioStream.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

// Copies `frames` frames; a silent source of a destination's exact length just marks it silent. A source
// without data reads as zeros. Copying a stream onto itself does nothing.
void CopyAudioStream(const IAudioStream& source, IAudioStream& destination, int32_t frames);

// Destination i receives source i; destinations past the last source receive the last source.
void CopyAudioStreams(const IConstAudioStreams& sources, IAudioStreams& destinations, int32_t frames);

// Destination i += source i (silent sources are skipped); destinations past the last source have the
// last source added. A destination's silent mark is cleared only when something is added to it.
void MixAudioStreams(const IConstAudioStreams& sources, IAudioStreams& destinations, int32_t frames);

// A whole stream is marked silent (which zeroes it); a shorter run is zeroed and the stream counts as
// written.
void ClearAudioStream(IAudioStream& stream, int32_t frames);

// Zeroes every stream and marks it silent.
void ClearAudioStreams(IAudioStreams& streams);

// out = a + (b - a) x g per frame, g then moving by `step` within [0, 1]. Every channel starts from the
// gain passed in; a shorter input vector repeats its last channel; maxChannels < 0 means no limit. The gain
// reached is written back; answers true while it is strictly between 0 and 1.
bool CrossFadeAudioStreams(const IConstAudioStreams& a, const IConstAudioStreams& b, IAudioStreams& outputs,
                           int32_t frames, float& gain, int32_t maxChannels, float step);

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
