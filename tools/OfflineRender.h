#pragma once
// Renders a sound through an effect block by block, as a host does, and measures what went in and
// came out.
//
// Channel mapping: the effect's first min(inputs, outputs) inputs are its main inputs and take the
// sound's channels (a sound with fewer channels repeats its last one); the remaining inputs (a side
// chain) take the side-chain sound when one is given, else silence.

#include <cstdint>
#include <vector>

#include "tools/SoundFile.h"
#include "tools/VSTHostEffect.h"

namespace Tarsk::Tools
{

// A channel holding NaN measures NaN, one holding infinities (and no NaN) measures +inf, so that a broken
// signal never reads as silence.
struct CChannelMeter
{
    double peak = 0.0;
    double rms = 0.0;
    // Samples that are infinite or NaN.
    int64_t nonFinite = 0;
};

struct CRenderReport
{
    int32_t blocks = 0;
    int32_t frames = 0;
    int32_t mainInputs = 0;
    int32_t latency = 0;
    std::vector<CChannelMeter> input;
    std::vector<CChannelMeter> output;
};

// The effect is resumed at the sound's sample rate when it is not yet. The output has one channel per
// effect output and as many frames as the input. False when the effect is not open or the block size
// is not positive.
bool RenderOffline(CVSTHostEffect& effect, const CAudioBuffer& input, const CAudioBuffer* sideChain,
                   int32_t blockSize, CAudioBuffer& output, CRenderReport& report);

std::vector<CChannelMeter> MeasureChannels(const CAudioBuffer& buffer);
// 20 log10 of a linear level, floored at -200 dB; NaN and +inf stay as they are.
double ToDecibels(double level);

}  // namespace Tarsk::Tools
