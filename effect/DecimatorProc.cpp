/*
 * Runs a cascade of halving stages down and back up within one call per sample. Process carries a
 * sample down as far as complete pairs allow; on reaching the lowest rate, the result is expanded
 * level by level into the stage rings, from which each call takes one value at stage 0 if there is
 * one.
 */
#include "effect/DecimatorProc.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{
namespace Algorithm
{

DecimatorProc::DecimatorProc()
{
    // The stages start with zero coefficients (pure delays) until an anti-alias strength is chosen.
    Reset();
}

void DecimatorProc::SetAntiAlias(int32_t strength)
{
    antiAlias = strength > 0;
    if (!antiAlias)
        return;
    const int32_t count = strength < kMaxAntiAlias ? strength : kMaxAntiAlias;
    for (Resampler2xStage& stage : stages)
    {
        stage.up.SetType(count, false);
        stage.down.SetType(count, false);
    }
}

void DecimatorProc::SetActiveStages(int32_t count)
{
    if (count < 0)
        count = 0;
    else if (count > kStages)
        count = kStages;
    // Zero available values make leftovers in the dropped stages' rings unreachable, and a stage
    // enabled again later starts with a fresh pair.
    for (int32_t k = count; k < activeStages; ++k)
        phases[k] = available[k] = 0;
    activeStages = count;
}

void DecimatorProc::Reset()
{
    for (int32_t k = 0; k < kStages; ++k)
    {
        stages[k].Reset();
        pairBuffers[k].SetSize(2);
        // With all 8 stages, one lowest-rate sample becomes 2 values at stage 7 and 256 at stage
        // 0, so each ring holds exactly one full expansion.
        stageBuffers[k].SetSize(1 << (kStages - k));
        phases[k] = 0;
        available[k] = 0;
    }
}

void DecimatorProc::PushPair(int32_t stage, double first, double second)
{
    Core::TCircularBuffer<double>& buffer = stageBuffers[stage];
    buffer.Push(first);
    buffer.Push(second);
    // Never count more than the ring holds: older entries have been overwritten.
    available[stage] = available[stage] + 2 < buffer.size ? available[stage] + 2 : buffer.size;
}

// With two stages, calls 1 to 3 stop before the bottom and return their input, as nothing is
// stored yet. Call 4 reaches it and leaves 4 values at stage 0; it returns one and calls 5 to 7
// the rest, before call 8 refills the ring.
double DecimatorProc::Process(double x)
{
    const int32_t n = activeStages;
    if (n == 0)
        return x;

    // Down: each stage passes on one sample of every pair it receives.
    double v = x;
    bool reachedBottom = true;
    for (int32_t k = 0; k < n; ++k)
    {
        Core::TCircularBuffer<double>& pair = pairBuffers[k];
        pair.Push(v);
        if (++phases[k] != 2)
        {
            reachedBottom = false;
            break;
        }
        phases[k] = 0;
        v = pair.Back(0);
        if (antiAlias)
        {
            // Both samples pass through the filter, older first, so that its state advances at the
            // stage's input rate.
            double older = pair.Back(1), newer = pair.Back(0);
            stages[k].down.ProcessSample(0, older);
            stages[k].down.ProcessSample(0, newer);
            v = older;
        }
    }

    // Up: the lowest rate sample spreads back over every level.
    if (reachedBottom)
    {
        for (int32_t c = n - 1; c >= 0; --c)
        {
            if (c == n - 1)
            {
                double u0 = v, u1 = 0;
                stages[c].up.ProcessSample(0, u0);
                stages[c].up.ProcessSample(0, u1);
                PushPair(c, u0, u1);
                continue;
            }
            Core::TCircularBuffer<double>& above = stageBuffers[c + 1];
            while (available[c + 1] > 0)
            {
                // Back counts from the newest value, so this index is the oldest unread one and
                // the order is kept.
                const double s = above.Back(available[c + 1] - 1);
                --available[c + 1];
                double u0 = s, u1 = s;
                if (antiAlias)
                {
                    u1 = 0;
                    stages[c].up.ProcessSample(0, u0);
                    stages[c].up.ProcessSample(0, u1);
                }
                PushPair(c, u0, u1);
            }
        }
    }

    if (available[0] > 0)
    {
        x = stageBuffers[0].Back(available[0] - 1);
        --available[0];
    }
    return x;
}

}  // namespace Algorithm
}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
