#pragma once
// Sample-rate reduction by 2^n (n up to 8) brought back to the input rate: every stage keeps one sample of
// each pair on the way down, and on the way up each kept sample is held (or, with anti-aliasing,
// interpolated by the stage's up-sampling filter) over the samples it stands for. One decimator serves one
// channel; all buffers are sized at construction, so processing never allocates.

#include <cstdint>

#include "core/CircularBuffer.h"
#include "effect/HalfBandFilterProc.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{
namespace Algorithm
{

class DecimatorProc
{
public:
    static constexpr int32_t kStages = 8;
    // The strongest anti-aliasing: the soft six-coefficient set.
    static constexpr int32_t kMaxAntiAlias = 6;

    // No active stage, anti-aliasing off, every stage with zero coefficients and cleared buffers.
    DecimatorProc();

    // Strength 0 (off) to 6; a positive strength selects the soft set of that count on every stage.
    void SetAntiAlias(int32_t strength);
    // 0 to 8 stages (clamped); stages dropped by a lower count forget their pending samples.
    void SetActiveStages(int32_t count);
    int32_t GetActiveStages() const { return activeStages; }
    // Clears every stage's filters, buffers and counters.
    void Reset();

    double Process(double x);

    int32_t activeStages = 0;
    bool antiAlias = false;
    Resampler2xStage stages[kStages];
    // The last input pair of each stage.
    Core::TCircularBuffer<double> pairBuffers[kStages];
    // The up-sampled output of each stage: stage k holds 2^(8 - k) values.
    Core::TCircularBuffer<double> stageBuffers[kStages];
    int32_t phases[kStages] = {};
    // Samples of each stage buffer not yet taken by the stage below (or the output).
    int32_t available[kStages] = {};

private:
    void PushPair(int32_t stage, double first, double second);
};

}  // namespace Algorithm
}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
