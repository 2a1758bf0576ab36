/*
 * Manages the array of 2x stages, whose size is the number of active stages. SetChannels sizes
 * both stages for the channels and leaves both active. SetType then picks how many run and their
 * coefficients; it configures no channels, so it comes second.
 */
#include "effect/OversamplerProc.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{
namespace Algorithm
{

OversamplerProc::OversamplerProc(int32_t channels, int32_t count) : stages(count < 0 ? 0 : count)
{
    for (int32_t i = 0; i < stages.GetSize(); ++i)
    {
        stages[i] = Resampler2xStage(1, kSections);
        stages[i].Configure(kSections, channels);
    }
}

void OversamplerProc::SetChannels(int32_t channels)
{
    SetStagesCount(kMaxStages);
    for (int32_t i = 0; i < stages.GetSize(); ++i)
        stages[i].Configure(kSections, channels);
}

void OversamplerProc::SetType(int32_t active, int32_t count, bool steep)
{
    if (active < 0)
        active = 0;
    else if (active > kMaxStages)
        active = kMaxStages;
    // Read before the resize, so that only added stages are cleared: going from 1 to 2 resets
    // stage 1, while stage 0 keeps its filter history.
    const int32_t previous = stages.GetSize();
    SetStagesCount(active);
    for (int32_t i = previous; i < active; ++i)
        stages[i].Reset();
    for (int32_t i = 0; i < active; ++i)
    {
        stages[i].up.SetType(count, steep);
        stages[i].down.SetType(count, steep);
    }
}

void OversamplerProc::SetStagesCount(int32_t count)
{
    stages.SetSize(count);
}

void OversamplerProc::Reset()
{
    for (int32_t i = 0; i < stages.GetSize(); ++i)
        stages[i].Reset();
}

}  // namespace Algorithm
}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
