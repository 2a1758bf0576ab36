#pragma once
// The gain-reduction meter published by the dynamics blocks (gate, compressor, limiter).

#include "dsp/BaseCoreDSPFilter.h"

namespace Tarsk::Audio::DSP::Filters
{

// One output, "Attenuation" in dB from -60 to 0; one list for every dynamics block of the process.
const CBaseCoreDSPFilter::CParamInfos& AttenuationMeterOutputs();

}  // namespace Tarsk::Audio::DSP::Filters
